/*
 * Lists the stored operating times as check boxes, one for each weekday of an entry, and edits the
 * database directly when boxes are deleted. Each box carries the property id and the weekday, so a
 * click leads from the list position to the box, into m_selection and from there to
 * deleteTimeItem(). Before a value is changed it goes into m_original, and for a new entry the
 * fact that it did not exist; leaving by "Abbrechen" plays this back, leaving by "OK" forgets it.
 * m_boxes and the scroll list must keep the same order, because positions in one are used in the
 * other.
 */
#include "operatingtimeowersetter.h"

#include <QButtonGroup>
#include <QDebug>

#include "abstractconnector.h"
#include "contentrealm.h"
#include "guialarmobserver.h"
#include "menubar.h"
#include "operatingtimes.h"
#include "propertydatabase.h"
#include "screenmanager.h"
#include "scrolllist.h"

REGISTER_SCREEN(OperatingTimeOwerSetter)

namespace {

const char *const Source = "screens/OperatingTimeOwerSetter";

} // namespace

IndexedCheckBox::IndexedCheckBox(IndexedString s, QWidget *parent)
    : CheckBox(s.text, parent), index(s.index), day(s.day)
{}

OperatingTimeOwerSetter::OperatingTimeOwerSetter(QWidget *parent) : OperativeScreen(parent)
{
    setObjectName(QStringLiteral("OperatingTimeOwerSetter"));
    if (parent)
        setFont(parent->font());
    setBar(false);
    // The list must exist before createMembers(), which hands it the boxes and connects its
    // signal.
    m_list = new ScrollList(centralArea);
    createMembers();
}

QString OperatingTimeOwerSetter::weekdayName(int day)
{
    // The names are only marked for translation here; tr() looks them up at each call, so the
    // static table holds no translated text.
    static const char *const names[] = {QT_TR_NOOP("Montag"),     QT_TR_NOOP("Dienstag"), QT_TR_NOOP("Mittwoch"),
                                        QT_TR_NOOP("Donnerstag"), QT_TR_NOOP("Freitag"),  QT_TR_NOOP("Samstag"),
                                        QT_TR_NOOP("Sonntag")};
    if (day < 1 || day > 7)
        return QString();
    // The day stands indented before its times; the long Donnerstag keeps
    // one blank less.
    return QStringLiteral("    ") + tr(names[day - 1]) + (day == 4 ? QStringLiteral(" ") : QStringLiteral("  "));
}

void OperatingTimeOwerSetter::setBar(bool withDelete)
{
    m_menu.clear();
    m_menu.append(MenuEntry(QStringLiteral("ButtonExit"), tr("Abbrechen"), QString()));
    m_menu.append(MenuEntry(QStringLiteral("ButtonExit1"), tr("Neu"), QString()));
    if (withDelete)
        m_menu.append(MenuEntry(QStringLiteral("ButtonExit2"), tr("Loeschen"), QString()));
    m_menu.append(MenuEntry(QStringLiteral("ButtonExit3"), tr("OK"), QString()));
    menuBar->setButtons(m_menu);
}

void OperatingTimeOwerSetter::createMembers()
{
    PropertyDatabase *db = PropertyDatabase::getInstance();
    const QStringList keys = db->allKeys(OperatingTimes::group());
    for (const QString &key : keys) {
        // The index lies in the same group as the entries but holds a number, not days and times.
        if (key == OperatingTimes::indexKey())
            continue;
        createNewButtons(db->id(key), db->find(key).value);
    }
    // The group only carries the boxes into setItems() and ends with this method. A QButtonGroup
    // does not own its buttons, so the boxes outlive it.
    QButtonGroup group;
    group.setExclusive(false);
    for (IndexedCheckBox *box : std::as_const(m_boxes))
        group.addButton(box);
    m_list->setItems(&group);
    connect(m_list, &ScrollList::buttonClicked, this, &OperatingTimeOwerSetter::buttonClicked);
    m_list->show();
}

void OperatingTimeOwerSetter::createNewButtons(int id, QString value)
{
    // A damaged entry comes from the settings files: it is logged, and each
    // of its weekdays gets a box marked as not valid, so the user can
    // delete it; a weekday that is none gets no box.
    const OperatingTimes::Entry entry = OperatingTimes::parseEntry(value);
    if (!entry.problem.isEmpty())
        qWarning().noquote() << "OperatingTimeOwerSetter: entry" << id << "damaged (" + entry.problem + "):" << value;
    const qsizetype point = value.indexOf(QLatin1Char('.'));
    if (point < 0)
        return;
    QString times = OperatingTimes::shownTimes(value.mid(point + 1));
    if (!entry.timesValid)
        times += QLatin1Char(' ') + tr("(ungueltig)");
    // All boxes of an entry share its id and differ in the day: entry 7 with the days "1:3" gives
    // two boxes, (7, 1) and (7, 3).
    for (int day : entry.days)
        m_boxes.append(new IndexedCheckBox(IndexedString{id, day, weekdayName(day) + times}, this));
}

void OperatingTimeOwerSetter::buttonClicked(int btnNr)
{
    auto *box = dynamic_cast<IndexedCheckBox *>(m_list->item(btnNr));
    if (!box) {
        printCritical(Source, __LINE__, "pCheckBox != NULL", "dynamic casting failure");
        return;
    }
    if (box->isChecked()) {
        addMenuItems();
        m_selection.append(box);
        return;
    }
    // The box leaves the selection first, because deleteMenuItems() takes "Loeschen" away only
    // when the selection is empty.
    if (m_selection.removeOne(box))
        deleteMenuItems();
}

void OperatingTimeOwerSetter::addMenuItems()
{
    // Buttons are counted, not entries: the template may add gaps.
    if (OperatingTimes::countButtons(m_menu) > 3)
        return;
    setBar(true);
}

void OperatingTimeOwerSetter::deleteMenuItems()
{
    if (!m_selection.isEmpty() || OperatingTimes::countButtons(m_menu) <= 3)
        return;
    setBar(false);
}

bool OperatingTimeOwerSetter::deleteTimeItem(int id, int day)
{
    PropertyDatabase *db = PropertyDatabase::getInstance();
    GenericValueRecord record = db->find(id);
    const QString value = record.value;
    const int point = value.indexOf(QLatin1Char('.'));
    if (point < 0) {
        printCritical(Source, __LINE__, "false", "format of value failure");
        return false;
    }
    // This must come before any write. When a second day of the same entry is deleted, remember()
    // keeps the first value: after "1:3:5" has lost 3 and then 1, cancelling still brings back
    // "1:3:5".
    remember(db->keyFromId(id), value);
    QString days = value.left(point);
    const QString times = value.mid(point + 1);
    const QString d = QString::number(day);
    const QString before = QLatin1Char(':') + d;
    const QString after = d + QLatin1Char(':');
    // One colon has to go with the day. From "1:3:5", day 3 is removed as ":3" and leaves "1:5";
    // day 1 has no colon before it, so "1:" is removed and leaves "3:5". A day standing alone
    // leaves an empty text, and the whole entry is destroyed below.
    if (days.contains(before)) {
        days.remove(before);
    } else if (days.contains(after)) {
        days.remove(after);
    } else if (days.contains(d)) {
        days.remove(d);
    } else {
        printCritical(Source, __LINE__, "false", "format of value failure");
        return false;
    }

    if (!days.isEmpty()) {
        const QString changed = days + QLatin1Char('.') + times;
        if (record.modifier != ZQUi::Fixed)
            record.value = changed;
        db->update(record);
        // Reading the value back shows whether the update took effect; a fixed record, whose value
        // was not changed above, ends here as a failure.
        if (db->find(id).value != changed) {
            qWarning() << "OperatingTimeOwerSetter: entry" << id << "kept its value" << value;
            return false;
        }
        return true;
    }

    AbstractConnector *connector = AbstractConnector::instance(OperatingTimes::connectorName());
    if (!connector) {
        qCritical().noquote() << QStringLiteral("Connector %1 does not exist. Cannot remove operation-times from DB.")
                                     .arg(OperatingTimes::connectorName());
        return false;
    }
    if (!connector->destroyProperty(id)) {
        qWarning() << "OperatingTimeOwerSetter: entry" << id << "could not be removed";
        return false;
    }
    return true;
}

void OperatingTimeOwerSetter::remember(const QString &key, const std::optional<QString> &value)
{
    if (!key.isEmpty() && !m_original.contains(key))
        m_original.insert(key, value);
}

bool OperatingTimeOwerSetter::discardChanges()
{
    PropertyDatabase *db = PropertyDatabase::getInstance();
    AbstractConnector *connector = AbstractConnector::instance(OperatingTimes::connectorName());
    bool all = true;
    // Three cases put a key back. One that did not exist before is destroyed, or counts as done if
    // it is gone already. One that still exists gets its old value, checked by reading it back.
    // One that was destroyed is created again under the same key. A failure does not stop the
    // loop, and only creating and destroying need the connector.
    for (auto it = m_original.cbegin(); it != m_original.cend(); ++it) {
        const QString &key = it.key();
        const int id = db->id(key);
        bool done = false;
        if (!it.value()) {
            done = id < 0 || (connector && connector->destroyProperty(id));
        } else if (id >= 0) {
            GenericValueRecord record = db->find(id);
            if (record.modifier != ZQUi::Fixed)
                record.value = *it.value();
            db->update(record);
            done = db->find(id).value == *it.value();
        } else {
            done = connector && connector->createNewProperty(key, *it.value());
        }
        if (!done) {
            qWarning().noquote() << "OperatingTimeOwerSetter: the change of" << key << "could not be undone";
            all = false;
        }
    }
    m_original.clear();
    return all;
}

void OperatingTimeOwerSetter::on_ButtonExit_clicked()
{
    discardChanges();
    closeScreen({{QStringLiteral("ok"), true}});
}

void OperatingTimeOwerSetter::on_ButtonExit3_clicked()
{
    // The changes are in the database already, so keeping them only means dropping the record of
    // the old values.
    m_original.clear();
    closeScreen({{QStringLiteral("ok"), true}});
}

void OperatingTimeOwerSetter::on_ButtonExit1_clicked()
{
    openScreen(QStringLiteral("OperatingTimeConfigScreen"));
}

void OperatingTimeOwerSetter::on_ButtonExit2_clicked()
{
    // A weekday that could not be removed keeps its box shown, checked and
    // selected, so the user sees it is still there and may try again.
    QList<IndexedCheckBox *> kept;
    for (IndexedCheckBox *box : std::as_const(m_selection)) {
        // The position in m_boxes serves as the position in the list. This holds because boxes are
        // added to both in the same order and a deleted one is hidden, not taken out of m_boxes;
        // removing it there would shift the positions of all later boxes.
        const int j = int(m_boxes.indexOf(box));
        if (j < 0)
            continue;
        if (deleteTimeItem(box->index, box->day))
            m_list->hideItem(j);
        else
            kept.append(box);
    }
    m_selection = kept;
    deleteMenuItems();
}

void OperatingTimeOwerSetter::screenChildClosed(const QVariantMap &result)
{
    if (!result.value(QStringLiteral("ok")).toBool())
        return;
    const int id = result.value(QStringLiteral("id"), -1).toInt();
    if (id < 0)
        return;
    // Marks the new entry as absent before, so that cancelling destroys it. If this screen had
    // earlier deleted an entry with the same key, the value remembered then stays and is the one
    // put back.
    remember(PropertyDatabase::getInstance()->keyFromId(id), std::nullopt);
    const QString value = PropertyDatabase::getInstance()->find(id).value;
    // Only the boxes appended from here on are new to the list. With five boxes before and an
    // entry of two days, positions 5 and 6 are added.
    const qsizetype first = m_boxes.size();
    createNewButtons(id, value);
    qDebug() << "!!!! id=" << id << "    value=" << value;
    for (qsizetype i = first; i < m_boxes.size(); ++i)
        m_list->addItem(m_boxes.at(i));
}
