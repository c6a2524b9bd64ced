/*
 * A tapped list entry becomes an edit of one database property, made on a copy. buttonClicked maps
 * the row to a kind, prepares a copy of the stored record and hands it to the spin box screen. The
 * answer comes back through screenChildClosed, which checks it and moves only the value into a
 * freshly read record. m_kinds must therefore be filled in the same order as the buttons, which
 * initMembers does in one go.
 */
#include "datetimesettingscreen.h"

#include <QButtonGroup>
#include <QDateTime>
#include <QDebug>
#include <QPushButton>

#include "contentrealm.h"
#include "genericvaluerecord.h"
#include "menubar.h"
#include "messagescreen.h"
#include "propertydatabase.h"
#include "screenmanager.h"
#include "scrolllist.h"

REGISTER_SCREEN(DateTimeSettingScreen)

namespace {

const QString SpinBoxName = QStringLiteral("SpinBoxScreen");
const int KindDate = 1;
const int KindTime = 2;

} // namespace

int ID_SETTIMEDATE()
{
    // Kept only once the key was found: a lookup before the settings were
    // read must not leave the screen without its property for good.
    static int id = -1;
    // A negative id means the key is still unknown, so each call asks the database again until one
    // succeeds; later calls skip the lookup.
    if (id < 0)
        id = PropertyDatabase::getInstance()->id(QStringLiteral("variables/SetDateTime"));
    return id;
}

DateTimeSettingScreen::DateTimeSettingScreen(QWidget *parent) : OperativeScreen(parent)
{
    setObjectName(QStringLiteral("DateTimeSettingScreen"));
    QList<MenuEntry> entries{MenuEntry(QStringLiteral("ButtonBack"), tr("Zurueck"), QString()),
                             MenuEntry(QStringLiteral("ButtonHome"), tr("Home"), QString())};
    menuBar->setButtons(entries);
    m_list = new ScrollList(centralArea);
    initMembers();
}

void DateTimeSettingScreen::initMembers()
{
    m_kinds.clear();
    // The group only carries the buttons into the list. It ends with this call, and a QButtonGroup
    // does not delete its buttons when it is destroyed.
    QButtonGroup group;
    group.addButton(new QPushButton(tr("Datum")));
    m_kinds.append(KindDate);
    group.addButton(new QPushButton(tr("Uhrzeit")));
    m_kinds.append(KindTime);
    m_list->setItems(&group);
    connect(m_list, &ScrollList::buttonClicked, this, &DateTimeSettingScreen::buttonClicked);
    m_list->show();
}

void DateTimeSettingScreen::buttonClicked(int index)
{
    // The row number indexes m_kinds: row 0 gives KindDate and row 1 gives KindTime. Any other
    // number is ignored before at() could run out of range.
    if (index < 0 || index >= m_kinds.size())
        return;
    const int kind = m_kinds.at(index);
    const int id = ID_SETTIMEDATE();
    if (id < 0) {
        qDebug() << "DateTimeSettingScreen: the property variables/SetDateTime is missing";
        MessageScreen::open(tr("Datum und Uhrzeit koennen nicht eingestellt werden: die Einstellung fehlt."), 6,
                            QStringLiteral(",,ButtonOk"));
        return;
    }
    GenericValueRecord record = PropertyDatabase::getInstance()->find(id);
    record.announcement = kind == KindTime ? ZQUi::Time : ZQUi::Date;
    record.initAnnouncement();
    // A fixed record keeps its stored value as the starting point; any other starts from the
    // current time, written in the record's own format.
    if (record.modifier != ZQUi::Fixed)
        record.value = QDateTime::currentDateTime().toString(record.format);
    QVariantMap params;
    params.insert(QStringLiteral("record"), QVariant::fromValue(record));
    params.insert(QStringLiteral("screenheadline"), kind == KindDate ? tr("Datum") : tr("Uhrzeit"));
    openScreen(SpinBoxName, params);
}

void DateTimeSettingScreen::screenChildClosed(const QVariantMap &result)
{
    // Results of other child screens end here, and so does a spin box closed without "ok", because
    // a missing entry reads as false.
    if (result.value(QStringLiteral("screenname")).toString() != SpinBoxName ||
        !result.value(QStringLiteral("ok")).toBool())
        return;
    const QVariant returned = result.value(QStringLiteral("record"));
    // Without a record there is no value: an empty text must not become
    // the request.
    const bool isRecord = returned.userType() == qMetaTypeId<GenericValueRecord>();
    if (!isRecord)
        qDebug() << "DateTimeSettingScreen: the spin box returned no record";
    // The default record only fills the variable when none came back; the test below checks
    // isRecord first and never judges it.
    const GenericValueRecord edited = isRecord ? returned.value<GenericValueRecord>() : GenericValueRecord();
    if (!isRecord || !edited.isValueValid()) {
        MessageScreen::open(
            tr("Wert fuer %1 ist ungueltig").arg(result.value(QStringLiteral("screenheadline")).toString()), 6,
            QStringLiteral(",,ButtonOk"));
        return;
    }
    qDebug() << "DateTimeSettingScreen new: " << edited.value;
    PropertyDatabase *db = PropertyDatabase::getInstance();
    // The record is read again because the edited copy had its announcement changed for the spin
    // box. Taking over only the value keeps that change out of the database.
    GenericValueRecord stored = db->find(ID_SETTIMEDATE());
    if (stored.modifier != ZQUi::Fixed)
        stored.value = edited.value;
    db->update(stored);
}

void DateTimeSettingScreen::on_ButtonBack_clicked()
{
    closeScreen(QVariantMap());
}

void DateTimeSettingScreen::on_ButtonHome_clicked()
{
    closeScreensToMarker(QStringLiteral("home"), QVariantMap());
}
