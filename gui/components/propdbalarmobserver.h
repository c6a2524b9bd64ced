// The event history: every new alarm becomes one entry in the settings of
// the connector "PropConnector", under "events/msg_<n>" with n counted from
// 1 in "events/index"; the confirmation time is added when the alarm is
// confirmed. The entry is the alarm's text form (GuiAlarmElement), followed,
// for an alarm to be confirmed, by "|0", which becomes "|hh:mm:ss" with the
// confirmation. Entries are never removed here.
//
// Alarms raised before "PropConnector" is registered are not recorded.
// Event-loop thread only (the receiver of GuiAlarmObserver::alarmUpdated).
#pragma once

#include <QObject>
#include <QString>

#include "alarmmanager.h"

class GuiAlarmElement;

class PropDbAlarmObserver : public QObject {
    Q_OBJECT

public:
    // Creates the one instance, the first receiver of
    // GuiAlarmObserver::alarmUpdated and a child of that observer; a second
    // call logs and does nothing.
    static void create();
    static PropDbAlarmObserver *instance() { return m_pInstance; }
    ~PropDbAlarmObserver() override;

public slots:
    void alarmUpdated(ALARM_EVENT event, GuiAlarmElement *element);

private:
    PropDbAlarmObserver();

    void insertInDB(GuiAlarmElement *element);
    void confirmInDB(GuiAlarmElement *element);
    // Counts events/index up and gives the key of the new entry.
    QString nextKey();

    static PropDbAlarmObserver *m_pInstance;
};
