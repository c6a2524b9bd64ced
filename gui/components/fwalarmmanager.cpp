/*
 * Turns alarm list text into alarm elements and compares them with the copies kept in knownAlarms,
 * so that the alarm container gets only the differences. A database change, the first read in
 * setDatabaseId and a list of error codes all end in the text form of putActiveAlarms, which
 * parses and hands over to the list form. Identity rests on descriptor addresses, so elements to
 * be compared have to come from createAlarm and its pool. In the other direction, alarmUpdated
 * finds the known copy of an alarm confirmed in the user interface and passes it to confirmAlarm.
 */
#include "fwalarmmanager.h"

#include <cstdint>
#include <vector>

#include <QByteArray>
#include <QDebug>
#include <QStringList>

#include "alarmrecord.h"
#include "guialarmelement.h"
#include "guialarmobserver.h"
#include "propertydatabase.h"

namespace {

// The record's fields as signed 32-bit numbers: a signature of importance 8
// or more, or a facility number, action or sound beyond that range is no
// record of the controller.
bool fitsSigned(const AlarmRecord &r)
{
    return r.importance() <= 7 && r.facilityNo >= 0 && r.action >= 0 && r.sound >= 0;
}

// Keeps the low 32 bits and reads them as unsigned: 4294967301 (2^32 + 5) becomes 5. Where long
// has 64 bits, the result is never negative.
long time32(long long t)
{
    return static_cast<long>(static_cast<std::uint32_t>(t));
}

} // namespace

FwAlarmManager::FwAlarmManager()
{
    connect(GuiAlarmObserver::getInstance(), &GuiAlarmObserver::alarmUpdated, this, &FwAlarmManager::alarmUpdated);
}

FwAlarmManager::~FwAlarmManager()
{
    // The container's alarms refer to the pooled descriptors, which go with
    // the bridge: take them out first.
    AlarmManager *manager = AlarmManager::getInstance();
    for (IAlarmElement *known : knownAlarms) {
        manager->erase(known);
        delete known;
    }
    knownAlarms.clear();
}

void FwAlarmManager::setDatabaseId(int id)
{
    qDebug() << "setDatabaseId"
             << "setting Id of PropertyDatabase for serialized alarms: " << id;
    if (databaseId != -1) {
        qCritical() << "setDatabaseId"
                    << "Id for alarms already exists with id=" << databaseId << ". No change is done.";
        return;
    }
    // The id is stored before propertyChanged() runs, because that method drops every id that
    // differs from databaseId. The direct call fetches the value the record already has, for which
    // no change signal would come.
    databaseId = id;
    connect(PropertyDatabase::getInstance(), &PropertyDatabase::changed, this, &FwAlarmManager::propertyChanged);
    propertyChanged(id);
}

// The signal arrives for other records of the database too, so everything but the watched id is
// dropped here.
void FwAlarmManager::propertyChanged(int id)
{
    if (id != databaseId || databaseId == -1)
        return;
    const GenericValueRecord record = PropertyDatabase::getInstance()->find(id);
    qDebug() << "FwAlarmManager::propertyChanged: ActiveAlarms: " << record.value;
    putActiveAlarms(record.value);
}

void FwAlarmManager::putActiveAlarms(const QString &text)
{
    const QByteArray list = text.trimmed().toUtf8();
    std::vector<AlarmRecord> records;
    parseAlarmList(list.constData(), &records);

    QList<IAlarmElement *> parsed;
    for (const AlarmRecord &r : records) {
        if (!fitsSigned(r))
            continue;
        // The elements belong to this method until qDeleteAll below. The list form clones what it
        // keeps, so nothing in knownAlarms points to them afterwards.
        parsed.append(createAlarm(r.importance(), r.facility(), r.problem(), GuiAlarmElement::FirmwareAlarmText,
                                  r.action, r.sound, r.facilityNo, r.creationTime, r.confirmTime));
    }
    putActiveAlarms(parsed);
    qDeleteAll(parsed);
}

// The first pass raises and confirms, the second removes what is no longer reported. An alarm that
// is new and already confirmed takes only the insert branch. One that stays confirmed is passed to
// confirm() again with each new list.
void FwAlarmManager::putActiveAlarms(const QList<IAlarmElement *> &alarms)
{
    AlarmManager *manager = AlarmManager::getInstance();
    for (IAlarmElement *alarm : alarms) {
        if (!contains(knownAlarms, alarm)) {
            manager->insert(static_cast<const IAlarmElement *>(alarm));
            // The copy is appended within the loop, so a duplicate later in the same list counts
            // as known and is not inserted twice.
            knownAlarms.append(alarm->clone());
        } else if (alarm->isConfirmed()) {
            qDebug() << "putActiveAlarms"
                     << "confirming alarm " << alarm->getProblem();
            manager->confirm(alarm);
        }
    }
    // The index advances only past an alarm that stays: after removeAt(i) the next one has moved
    // to position i. The container lets go of the alarm before the copy is deleted.
    for (int i = 0; i < knownAlarms.size();) {
        IAlarmElement *known = knownAlarms[i];
        if (contains(alarms, known)) {
            ++i;
            continue;
        }
        manager->erase(known);
        knownAlarms.removeAt(i);
        delete known;
    }
}

// Builds list text instead of elements, so that parsing gives these alarms pooled descriptors like
// the controller's own. "1F, 64" gives the codes 31 and 100, of which only 100 is above 99 and
// gets action 1. An empty input is put as an empty list, so the reconciliation runs for it too.
void FwAlarmManager::putActiveErrorCodes(const QString &codes)
{
    QString text = codes.simplified();
    text.remove(QLatin1Char(' '));
    QString result;
    if (!text.isEmpty()) {
        for (const QString &part : text.split(QLatin1Char(','))) {
            bool ok = false;
            int code = part.toInt(&ok, 16);
            // A part that is no hexadecimal number, such as the empty one in "1F,,64", still
            // yields an alarm, with code 0.
            if (!ok)
                code = 0;
            // This descriptor lives only for one pass of the loop and serves to produce the text;
            // no alarm keeps its address.
            const BasicAlarmDescriptor descriptor(4, 257, code, "This is a firmware alarm", code > 99 ? 1 : 0, 0);
            const BasicAlarmElement element(descriptor, 0);
            char buffer[256];
            unsigned length = 0;
            if (!element.serialize(buffer, sizeof buffer, &length))
                continue;
            if (!result.isEmpty())
                result += QLatin1Char('|');
            result += QString::fromLatin1(buffer, static_cast<qsizetype>(length));
        }
    }
    putActiveAlarms(result);
}

// A null alarm is accepted and logged with signature 0.
void FwAlarmManager::confirmAlarm(const IAlarmElement *alarm)
{
    const unsigned signature = alarm != nullptr ? alarm->getSignature() : 0u;
    qDebug() << "confirmAlarm"
             << " is not implemented. Signature: " << QString::number(signature, 16);
    qDebug() << "virtual void FwAlarmManager::confirmAlarm(const IAlarmElement*)"
             << "Please implement your own method to confirm a firmware alarm. Do this by subclassing and "
                "overwriting this method. ";
}

// The message is used only when the key is new; later calls with another text get the descriptor
// with the first one. The facility number and the times belong to the element, so alarms that
// differ only in these share one descriptor. Map nodes do not move when others are added, which
// keeps the addresses held by earlier elements valid.
IAlarmElement *FwAlarmManager::createAlarm(AM::IMPORTANCE importance, FACILITY facility, AM::PROBLEM problem,
                                           const char *msg, int action, int sound, int facilityNo,
                                           long long creationTime, long long confirmTime)
{
    const DescriptorKey key(importance, facility, problem, action, sound);
    auto it = descriptorPool.find(key);
    if (it == descriptorPool.end())
        it = descriptorPool.try_emplace(key, importance, facility, problem, msg, action, sound).first;
    BasicAlarmElement *element = new BasicAlarmElement(it->second.descriptor, facilityNo);
    element->setCreationTime(time32(creationTime));
    element->setConfirmTime(time32(confirmTime));
    return element;
}

bool FwAlarmManager::contains(const QList<IAlarmElement *> &list, const IAlarmElement *alarm)
{
    // IsIdentical takes the descriptor by reference, so a missing one has to be ruled out before
    // it is dereferenced.
    if (alarm == nullptr || alarm->getAlarmDescriptor() == nullptr)
        return false;
    for (const IAlarmElement *e : list)
        if (e->IsIdentical(*alarm->getAlarmDescriptor(), alarm->getFacilityNo()))
            return true;
    return false;
}

void FwAlarmManager::alarmUpdated(ALARM_EVENT event, GuiAlarmElement *element)
{
    if (element == nullptr || event != ALARM_CONFIRM || element->alarmElement() == nullptr)
        return;
    const BasicAlarmDescriptor *descriptor = element->alarmElement()->getAlarmDescriptor();
    if (descriptor == nullptr)
        return;
    const int facilityNo = static_cast<int>(element->facilityNo());
    for (int i = 0; i < knownAlarms.size(); ++i) {
        if (knownAlarms[i]->IsIdentical(*descriptor, facilityNo)) {
            qDebug() << "alarmUpdated: found identical alarm at index " << i;
            // The subclass gets the bridge's own copy, which it must not delete. The method
            // returns right after the call, so the loop does not touch knownAlarms again even if
            // the override changed it.
            confirmAlarm(knownAlarms[i]);
            return;
        }
    }
}
