// The user interface's side of the alarm container: its alarm catalogue,
// the one observer of the container, and printCritical, the one way in
// which the user interface reports an internal error.
//
// GuiAlarmObserver mirrors every alarm that enters the container as a
// GuiAlarmElement and re-emits each change as alarmUpdated(event, element):
//   ALARM_ADD      the new element;
//   ALARM_REMOVE   the element of the removed alarm, deleted as soon as the
//                  signal returns (receivers must not keep the pointer);
//   ALARM_CONFIRM  the element after its confirmation data was refreshed.
// The container calls the observer while it holds its (recursive) lock, so
// the receivers run inside the change and may raise alarms themselves.
//
// Threads: the user interface changes its alarm container in the event-loop
// thread only, so alarmUpdated and its receivers run there. printCritical
// may be called from any thread: from another one it logs at once and
// raises the alarm in the event-loop thread.
#pragma once

#include <QList>
#include <QMetaType>
#include <QWidget>

#include "alarmdescriptor.h"
#include "alarmmanager.h"

class GuiAlarmElement;

// The user interface's alarm catalogue. ApplicationStartFailed is raised by
// the start-up, InternalGuiError by printCritical.
extern const BasicAlarmDescriptor TestAlarm;
extern const BasicAlarmDescriptor WriteToFileFailed;
extern const BasicAlarmDescriptor TestError;
extern const BasicAlarmDescriptor NoModesForClass;
extern const BasicAlarmDescriptor ApplicationStartFailed;
extern const BasicAlarmDescriptor FirmwareNotFound;
extern const BasicAlarmDescriptor InternalGuiError;

// Logs the critical message "Critical" file line expression "text" (the
// text built from the format by the rules of printf) and raises
// InternalGuiError with instance 0; while that alarm is active, further
// reports only log. Callers name their source file relative to the source
// tree ("components/ScreenManager"), the condition that failed ("false"
// when the branch itself is the error) and a message. Always false, so a
// caller that tests the result goes on to its failure path.
bool printCritical(const char *file, int line, const char *expression, const char *format, ...)
    __attribute__((format(printf, 4, 5)));

class GuiAlarmObserver : public QWidget, public IAlarmObserver {
    Q_OBJECT

public:
    // The one observer, created on the first call (which also creates the
    // alarm container) and attached to the container. Event-loop thread.
    static GuiAlarmObserver *getInstance();
    // Detaches from the container and drops the elements.
    ~GuiAlarmObserver() override;

    // Called by the container.
    void update(ALARM_EVENT event, const IAlarmElement *alarm) override;
    using QWidget::update;

    // The elements of the alarms now in the container, in the order in
    // which they were added.
    const QList<GuiAlarmElement *> &elements() const { return m_elements; }

signals:
    void alarmUpdated(ALARM_EVENT event, GuiAlarmElement *element);

public slots:
    // Confirms the element's alarm in the container. An element without a
    // source alarm (read from the history), or one whose alarm has left the
    // container, confirms nothing.
    void confirmAlarm(GuiAlarmElement *element);

private:
    GuiAlarmObserver();
    // The live element whose source is this alarm object, or -1.
    int indexOf(const IAlarmElement *alarm) const;

    QList<GuiAlarmElement *> m_elements;

    static GuiAlarmObserver *m_pInstance;
};

Q_DECLARE_METATYPE(ALARM_EVENT)
