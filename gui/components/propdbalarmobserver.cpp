/*
 * Keeps a text history of alarms in the property database. Each alarm signal lands in
 * alarmUpdated(): an added alarm takes the next number from a counter kept in the database and is
 * created as a new property through the connector, while a confirmation searches the stored
 * entries for the alarm's open text and overwrites it. No link between alarm and key is held in
 * memory, so the text itself is what ties the two together.
 */
#include "propdbalarmobserver.h"

#include <QDebug>
#include <QStringList>

#include "abstractconnector.h"
#include "guialarmelement.h"
#include "guialarmobserver.h"
#include "propertydatabase.h"

PropDbAlarmObserver *PropDbAlarmObserver::m_pInstance = nullptr;

namespace {

const char *const SourceName = "components/PropDbAlarmObserver";
const char *const ConnectorName = "PropConnector";
const char *const IndexKey = "events/index";
const char *const EntryPrefix = "events/msg_";
const char *const TimeFormat = "hh:mm:ss";

} // namespace

void PropDbAlarmObserver::create()
{
    if (m_pInstance) {
        qCritical() << "static void PropDbAlarmObserver::create()"
                    << "tried to create second instance of PropDbAlarmObserver";
        return;
    }
    m_pInstance = new PropDbAlarmObserver;
}

PropDbAlarmObserver::PropDbAlarmObserver()
{
    GuiAlarmObserver *observer = GuiAlarmObserver::getInstance();
    connect(observer, &GuiAlarmObserver::alarmUpdated, this, &PropDbAlarmObserver::alarmUpdated);
    // Ownership passes to the observer, whose destruction deletes this object; the destructor then
    // clears m_pInstance, after which create() works again.
    setParent(observer);
}

PropDbAlarmObserver::~PropDbAlarmObserver()
{
    if (m_pInstance == this)
        m_pInstance = nullptr;
}

void PropDbAlarmObserver::alarmUpdated(ALARM_EVENT event, GuiAlarmElement *element)
{
    if (!element)
        return;
    switch (event) {
    case ALARM_ADD:
        insertInDB(element);
        return;
    case ALARM_REMOVE:
        // The history keeps the entry.
        return;
    case ALARM_CONFIRM:
        confirmInDB(element);
        return;
    }
    // Reached only by a value outside the three cases, since each of them returns.
    printCritical(SourceName, __LINE__, "false", "unknown operation %d", static_cast<int>(event));
}

QString PropDbAlarmObserver::nextKey()
{
    PropertyDatabase *db = PropertyDatabase::getInstance();
    const GenericValueRecord index = db->find(QString::fromLatin1(IndexKey));
    bool ok = false;
    // A stored "7" yields "events/msg_8" and leaves 8 in the index; a text that is no number
    // counts as 0 and yields "events/msg_1".
    unsigned n = index.value.toUInt(&ok);
    if (!ok)
        n = 0;
    // Stored before the report: the alarm that the report raises is
    // recorded from inside it and takes the number after this one.
    db->update(index, QString::number(n + 1));
    if (!ok)
        printCritical(SourceName, __LINE__, "ok", "value of index %s corrupted", index.value.toUtf8().constData());
    return QString::fromLatin1(EntryPrefix) + QString::number(n + 1);
}

void PropDbAlarmObserver::insertInDB(GuiAlarmElement *element)
{
    qDebug() << "void PropDbAlarmObserver::insertInDB(GuiAlarmElement*)";
    AbstractConnector *connector = AbstractConnector::instance(QString::fromLatin1(ConnectorName));
    if (!connector) {
        qCritical() << "Connector " << ConnectorName << " does not exist. Cannot insert alarms to DB.";
        return;
    }
    // The number is taken only once the connector is known to exist, so an alarm that cannot be
    // stored uses none up.
    const QString key = nextKey();
    QString entry = element->formatStringForDB();
    qDebug() << "void PropDbAlarmObserver::insertInDB(GuiAlarmElement*)" << entry;
    // An alarm already confirmed when it is added gets its time at once, such as "text|14:05:09",
    // and an open one gets "text|0".
    if (GuiAlarmElement::needsConfirmation(element->action())) {
        entry += QLatin1Char('|');
        entry += element->isConfirmed() ? element->confirmationDate().time().toString(QString::fromLatin1(TimeFormat))
                                        : QStringLiteral("0");
    }
    connector->createNewProperty(key, entry);
}

void PropDbAlarmObserver::confirmInDB(GuiAlarmElement *element)
{
    qDebug() << "confirmAlarm"
             << "adding confirm information";
    PropertyDatabase *db = PropertyDatabase::getInstance();
    const QString text = element->formatStringForDB();
    const QString confirmed = text + QLatin1Char('|') +
                              element->confirmationDate().time().toString(QString::fromLatin1(TimeFormat));
    // The comparison is exact, so formatStringForDB() has to give the same text here as it gave in
    // insertInDB(), and the "|0" has to match the suffix written there.
    const QString wanted = text + QStringLiteral("|0");
    const QStringList keys = db->allKeys(QStringLiteral("events"));
    for (int position = 0; position < keys.size(); ++position) {
        if (keys.at(position) == QLatin1String(IndexKey))
            continue;
        const GenericValueRecord record = db->find(keys.at(position));
        if (record.value == wanted) {
            qDebug() << "confirmAlarm"
                     << "found alarm at index " << position;
            db->update(record, confirmed);
            // One confirmation closes one entry. If two open entries have the same text, the next
            // confirmation finds the other, because the first no longer ends in "|0".
            return;
        }
    }
    qDebug() << "confirmAlarm"
             << "alarm NOT FOUND ";
    printCritical(SourceName, __LINE__, "false", "record not found");
}
