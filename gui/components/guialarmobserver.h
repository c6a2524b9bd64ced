// The one observer of the alarm container in the user interface: it keeps
// a GuiAlarmElement for every alarm the container announces and turns each
// notification into the signal alarmUpdated, which screens and the
// firmware alarm bridge receive.
//
// The user interface changes the container only in the event-loop thread;
// the container calls update() there, inside its lock, and the signal's
// receivers (direct connections) run inside that notification.
#pragma once

#include <QList>
#include <QWidget>

#include "alarmmanager.h"
#include "guialarmelement.h"

class GuiAlarmObserver : public QWidget, public IAlarmObserver
{
    Q_OBJECT

public:
    // The observer, created on the first call (with the container) and
    // attached to the container.
    static GuiAlarmObserver *getInstance();

    ~GuiAlarmObserver() override;

    // From the container: ADD makes a new element and emits it; REMOVE
    // emits the alarm's element and deletes it afterwards; CONFIRM
    // refreshes the element and emits it.
    void update(ALARM_EVENT event, const IAlarmElement *alarm) override;

public slots:
    // Confirms the element's alarm in the container (which announces the
    // confirmation when it changed the alarm). An element without a source
    // alarm confirms nothing.
    void confirmAlarm(GuiAlarmElement *element);

signals:
    // For REMOVE the element is deleted as soon as the signal returns.
    void alarmUpdated(ALARM_EVENT event, GuiAlarmElement *element);

private:
    GuiAlarmObserver();

    // In the order in which the container announced the alarms.
    QList<GuiAlarmElement *> m_elements;

    static GuiAlarmObserver *m_pInstance;
};
