/*
 * Turns the opening parameters into two parallel lists, texts and values, and shows them as check
 * boxes of which one is chosen for a record. screenInit fills the lists and calls createButtons,
 * which builds the boxes and brings the record in line with the checked one. A tap arrives as a
 * row number and changes only the record held here; a menu bar button arrives as a text id, may
 * write the record to the property database and closes the screen. Text, value and row number
 * belong together by position, so both lists must change together and createButtons must run after
 * a change.
 */
#include "genericvalueselectscreen.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QDebug>

#include "checkbox.h"
#include "contentrealm.h"
#include "defaultpagescroller.h"
#include "guialarmobserver.h"
#include "languagemanager.h"
#include "menubar.h"
#include "propertydatabase.h"
#include "screenmanager.h"
#include "scrolllist.h"
#include "valuerow.h"

REGISTER_SCREEN(GenericValueSelectScreen)

namespace {

const char *const SourceName = "screens/GenericValueSelectScreen";

// A decimal integer; 0 for a text that is no number.
int numberOf(const QString &text)
{
    bool ok = false;
    const int n = text.toInt(&ok, 10);
    return ok ? n : 0;
}

} // namespace

GenericValueSelectScreen::GenericValueSelectScreen(QWidget *parent) : OperativeScreen(parent)
{
    setObjectName(QStringLiteral("GenericValueSelectScreen"));
    list = new ScrollList(centralArea);
}

void GenericValueSelectScreen::parseList(const QVariant &list, QStringList &texts, QStringList &values)
{
    QStringList items;
    const int type = list.metaType().id();
    if (type == QMetaType::QVariantList || type == QMetaType::QStringList) {
        items = list.toStringList();
    } else {
        const QString text = list.toString();
        // The first and last characters are cut off unchecked, as the outer quotes, so that
        // "a=1","b" splits at quote-comma-quote into a=1 and b. A blank after the comma would
        // prevent the split. A text shorter than two characters gives one empty item, because
        // empty parts are kept.
        const QString inner = text.size() >= 2 ? text.mid(1, text.size() - 2) : QString();
        items = inner.split(QStringLiteral("\",\""), Qt::KeepEmptyParts);
    }
    for (const QString &item : std::as_const(items)) {
        const QStringList parts = item.split(QLatin1Char('='), Qt::KeepEmptyParts);
        // Exactly one "=" makes a pair: a=1 gives text a and value 1, a= gives a for both. With
        // a=b=c there are three parts, and the whole item serves as text and value.
        if (parts.size() == 2) {
            texts.append(parts.at(0));
            values.append(parts.at(1).isEmpty() ? parts.at(0) : parts.at(1));
        } else {
            texts.append(item);
            values.append(item);
        }
    }
}

void GenericValueSelectScreen::parseGroup(const QString &group, QStringList &texts, QStringList &values)
{
    PropertyDatabase *db = PropertyDatabase::getInstance();
    QStringList keys = db->allKeys(group);
    // Sorted while the keys still carry their numbers, which are dropped below. The comparison is
    // by text, so 02_ comes before 10_, but 10_ comes before 2_.
    keys.sort(Qt::CaseSensitive);
    for (const QString &key : std::as_const(keys)) {
        QString name = key.mid(group.size() + 1);
        const qsizetype underscore = name.indexOf(QLatin1Char('_'));
        if (underscore >= 0) {
            bool number = false;
            // Only a prefix that reads completely as a number is dropped; UK_English keeps its
            // name, and so does a name that begins with the underscore, as an empty prefix is no
            // number.
            name.left(underscore).toInt(&number, 10);
            if (number)
                name = name.mid(underscore + 1);
        }
        const QString value = db->find(key).value;
        texts.append(name);
        values.append(value.isEmpty() ? name : value);
    }
}

void GenericValueSelectScreen::screenInit(const QVariantMap &params)
{
    BaseScreen::screenInit(params);
    QList<MenuEntry> entries = MenuBar::createMenuEntryList(params);
    menuBar->setButtons(entries);
    connect(menuBar, qOverload<const QString &>(&AutoConnectableBar::buttonClicked), this,
            qOverload<const QString &>(&GenericValueSelectScreen::buttonClicked), Qt::UniqueConnection);

    // The map iterates in ascending key order, not in the opener's order. This is what lets
    // "record" replace the result of "key" and puts the entries of "list" before those of
    // "listgroup".
    for (auto it = params.constBegin(); it != params.constEnd(); ++it) {
        const QString &name = it.key();
        if (name == QLatin1String("key"))
            record = PropertyDatabase::getInstance()->find(it.value().toString());
        else if (name == QLatin1String("list"))
            parseList(it.value(), txts, values);
        else if (name == QLatin1String("listgroup"))
            parseGroup(it.value().toString(), txts, values);
        else if (name == QLatin1String("record"))
            record = recordFromVariant(it.value());
        else if (name == QLatin1String("select"))
            preselect = it.value().toBool();
        else if (name == QLatin1String("storeIndex"))
            storeIndex = it.value().toBool();
    }
    // Must come before createButtons, which can overwrite the record's value with that of the
    // first entry.
    parameters.insert(QStringLiteral("valueInit"), record.value);
    createButtons();
}

QString GenericValueSelectScreen::translateTextKey(const QString &key)
{
    return LanguageManager::getInstance()->translateCommon(key);
}

int GenericValueSelectScreen::createButtons()
{
    // Only a carrier for handing the boxes to the list: it ends with this call, and a QButtonGroup
    // does not own its buttons.
    QButtonGroup group;
    group.setExclusive(true);
    int checked = -1;
    if (txts.size() != values.size()) {
        printCritical(SourceName, __LINE__, "txts.size() == values.size()", " ");
    } else {
        for (int i = 0; i < txts.size(); ++i) {
            auto *box = new CheckBox(this);
            box->setText(translateTextKey(txts.at(i)));
            box->setObjectName(txts.at(i));
            group.addButton(box, i);
            if (!preselect)
                continue;
            // In index mode a record value of "2" matches the third entry, and a text that is no
            // number counts as 0 and matches the first. If several entries hold the same value,
            // the last one stays checked, since the group is exclusive and checked is overwritten.
            const bool match = storeIndex ? numberOf(record.value) == i : record.value == values.at(i);
            if (match) {
                box->setChecked(true);
                checked = i;
            }
        }
        if (checked < 0 && !txts.isEmpty()) {
            group.button(0)->setChecked(true);
            checked = 0;
            // The record holds what is checked, so that an accepting
            // button stores it.
            if (record.modifier != ZQUi::Fixed)
                record.value = storeIndex ? QStringLiteral("0") : values.at(0);
        }
    }
    list->setItems(&group);
    if (list->buttons().size() != values.size() && txts.size() == values.size())
        printCritical(SourceName, __LINE__, "buttons.size() == values.size()", " ");
    // The list numbers its buttons; the entries are found by their keys.
    for (int i = 0; i < txts.size(); ++i)
        if (QAbstractButton *button = list->item(i))
            button->setObjectName(txts.at(i));
    // createButtons runs again for new entries on the same list; without the unique connection
    // each tap would then be handled several times.
    connect(list, &ScrollList::buttonClicked, this, qOverload<int>(&GenericValueSelectScreen::buttonClicked),
            Qt::UniqueConnection);
    list->scroller->setCurrentRow(checked);
    return checked;
}

void GenericValueSelectScreen::changeList(const QVariantMap &dataIn)
{
    qDebug() << "GenericValueSelectScreen::changeList";
    QStringList newTexts;
    QStringList newValues;
    const auto found = dataIn.constFind(QStringLiteral("list"));
    if (found != dataIn.constEnd())
        parseList(found.value(), newTexts, newValues);
    // Both lists are replaced together, because parseList only appends and the old entries would
    // otherwise remain.
    txts = newTexts;
    values = newValues;
    createButtons();
}

void GenericValueSelectScreen::buttonClicked(int id)
{
    if (txts.size() != values.size()) {
        printCritical(SourceName, __LINE__, "txts.size() == values.size()", " ");
        return;
    }
    if (record.modifier == ZQUi::Fixed)
        return;
    // With the values 1 and 5, a tap on row 1 stores "5", or "1" in index mode. An id past the end
    // empties the record.
    if (id < values.size())
        record.value = storeIndex ? QString::number(id) : (id < 0 ? QString() : values.at(id));
    else
        record.value.clear();
}

void GenericValueSelectScreen::buttonClicked(const QString &id)
{
    QVariantMap result;
    if (isAcceptingButton(id)) {
        // An id of -1 marks a record without a property, so there is nothing to update. An invalid
        // record is not stored either, but it still goes back to the opener in the result.
        if (record.id != -1 && !parameters.value(QStringLiteral("doNotSaveToDatabase")).toBool() &&
            record.isValueValid())
            PropertyDatabase::getInstance()->update(record);
        result.insert(QStringLiteral("value"), record.value);
        result.insert(QStringLiteral("record"), QVariant::fromValue(record));
    }
    result.insert(QStringLiteral("button"), id);
    closeScreen(result);
}
