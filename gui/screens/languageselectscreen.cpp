/*
 * Offers the languages of one property group and edits the property UI/locale with the choice.
 * screenInit has the base class set up the menu bar and the record from a copy of the parameters
 * without entries, then fills the lists itself and builds the boxes again. Taps, storing and
 * closing stay with the base class.
 */
#include "languageselectscreen.h"

#include <QRegularExpression>

#include "languagemanager.h"
#include "propertydatabase.h"
#include "screenmanager.h"

REGISTER_SCREEN(LanguageSelectScreen)

namespace {

const QString Group = QStringLiteral("languages");

} // namespace

LanguageSelectScreen::LanguageSelectScreen(QWidget *parent) : GenericValueSelectScreen(parent)
{
    setObjectName(QStringLiteral("LanguageSelectScreen"));
}

void LanguageSelectScreen::languagesOf(const QString &group, QStringList &texts, QStringList &values)
{
    static const QRegularExpression prefix(QStringLiteral("^[0-9]+_"));
    PropertyDatabase *db = PropertyDatabase::getInstance();
    QStringList keys = db->allKeys(group);
    keys.sort();
    for (const QString &key : keys) {
        // The key supplies the value and the property supplies the text: languages/01_de with the
        // content Deutsch gives the value de, shown as Deutsch.
        QString value = key.mid(group.size() + 1);
        value.remove(prefix);
        const QString name = db->find(key).value;
        values.append(value);
        texts.append(name.isEmpty() ? value : name);
    }
}

void LanguageSelectScreen::screenInit(const QVariantMap &params)
{
    QVariantMap copy = params;
    copy.insert(QStringLiteral("record"),
                QVariant::fromValue(PropertyDatabase::getInstance()->find(QStringLiteral("UI/locale"))));
    copy.insert(QStringLiteral("key"), QStringLiteral("UI/locale"));
    copy.insert(QStringLiteral("buttons"), QStringLiteral("ButtonAbort,ButtonOk"));
    // The base reads a group's entries the other way round (text = key):
    // the entries are built here.
    copy.remove(QStringLiteral("listgroup"));
    copy.remove(QStringLiteral("list"));
    GenericValueSelectScreen::screenInit(copy);
    // The base class has already called createButtons, but without entries, which leaves the
    // record unchanged. Entries that did not match would have put their first value into it.
    txts.clear();
    values.clear();
    languagesOf(Group, txts, values);
    createButtons();
}

QString LanguageSelectScreen::translateTextKey(const QString &key)
{
    return LanguageManager::getInstance()->translateTechnical(key);
}

QString LanguageSelectScreen::getScreenHeadline() const
{
    // The row's text that opened it ("Sprache"), so that the breadcrumb
    // names the screen the user is on.
    return GenericValueSelectScreen::getScreenHeadline();
}
