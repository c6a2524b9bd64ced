// The firmware alarm bridge: mirrors the controller's alarm list (the
// property "ActiveAlarms", alarm text records joined by "|") into the user
// interface's alarm container, and hands the user's confirmation of such an
// alarm to the virtual confirmAlarm, which a subclass implements to tell
// the controller.
//
// Every new value of the watched database record is parsed whole: alarms
// that are new are raised, alarms reported as confirmed are confirmed and
// alarms no longer reported are removed. Malformed records are skipped.
// The same controller alarm in two values is the same alarm: every record
// with the same importance, facility, problem, action and sound gets the
// same pooled descriptor, which the container compares by address. The
// pooled descriptors live as long as the bridge; destroying the bridge
// removes the alarms it raised from the container first.
//
// Event-loop thread only.
#pragma once

#include <map>
#include <string>
#include <tuple>

#include <QList>
#include <QObject>
#include <QString>

#include "alarmdescriptor.h"
#include "alarmelement.h"
#include "alarmmanager.h"
#include "guialarmobserver.h" // ALARM_EVENT as a Qt meta type

class GuiAlarmElement;

class FwAlarmManager : public QObject {
    Q_OBJECT

public:
    // Listens to the user interface's alarm observer.
    FwAlarmManager();
    ~FwAlarmManager() override;

    // Starts watching the database record with that id and takes its
    // current value; a second call is refused (critical message).
    void setDatabaseId(int id);

    // Parses an alarm list text and reconciles the container with it.
    void putActiveAlarms(const QString &text);
    // Reconciles the container with a list of parsed alarms (not taken).
    void putActiveAlarms(const QList<IAlarmElement *> &alarms);
    // A comma-separated list of hexadecimal error codes as warnings of
    // facility 257 (codes above 99 confirmable), put as the alarm list.
    void putActiveErrorCodes(const QString &codes);

    // Called with the bridge's copy of a controller alarm that was
    // confirmed in the user interface. This one only logs.
    virtual void confirmAlarm(const IAlarmElement *alarm);

    // A new element on the pooled descriptor of the key (importance,
    // facility, problem, action, sound); the times are kept as 32-bit
    // times. The caller owns the element.
    IAlarmElement *createAlarm(AM::IMPORTANCE importance, FACILITY facility, AM::PROBLEM problem, const char *msg,
                               int action, int sound, int facilityNo, long long creationTime, long long confirmTime);

    // Whether the list holds an element on the same descriptor object with
    // the same facility number as the alarm.
    static bool contains(const QList<IAlarmElement *> &list, const IAlarmElement *alarm);

public slots:
    void propertyChanged(int id);
    void alarmUpdated(ALARM_EVENT event, GuiAlarmElement *element);

protected:
    // A descriptor with its own copy of the message. Built in place in the
    // pool and never moved, so the descriptor's text stays valid.
    struct PooledDescriptor {
        PooledDescriptor(AM::IMPORTANCE importance, FACILITY facility, AM::PROBLEM problem, const char *msg, int action,
                         int sound)
            : text(msg != nullptr ? msg : ""), descriptor(importance, facility, problem, text.c_str(), action, sound)
        {}
        PooledDescriptor(const PooledDescriptor &) = delete;
        PooledDescriptor &operator=(const PooledDescriptor &) = delete;

        std::string text;
        BasicAlarmDescriptor descriptor;
    };
    // importance, facility, problem, action, sound
    using DescriptorKey = std::tuple<int, int, int, int, int>;

    // -1 until setDatabaseId.
    int databaseId = -1;
    std::map<DescriptorKey, PooledDescriptor> descriptorPool;
    // Copies of the controller's alarms raised and not yet removed, in the
    // order in which they were first reported; owned.
    QList<IAlarmElement *> knownAlarms;
};
