/*
 * Keeps a list of GuiAlarmElement objects in step with the alarm container and passes each change
 * on as a signal. The container calls update() with the alarm object, whose address finds the
 * element; the list or element is changed before the signal goes out, so receivers see the new
 * state. Confirmation runs the other way: confirmAlarm() only asks the container, and the element
 * is refreshed in update(). printCritical() feeds the same loop through the alarm it raises.
 */
#include "guialarmobserver.h"

#include <cstdarg>

#include <QCoreApplication>
#include <QDebug>
#include <QThread>

#include "guialarmelement.h"

//                                               importance facility problem message action sound
const BasicAlarmDescriptor TestAlarm(6, 0x101, 3, "This alarm is a test only", 0, 0);
const BasicAlarmDescriptor WriteToFileFailed(4, 0x11B, 15, "Could not write to file", 0, 0);
const BasicAlarmDescriptor TestError(3, 0x121, 10, "No scanner modes for class available", 1, 0);
const BasicAlarmDescriptor NoModesForClass(4, 0x121, 10, "No scanner modes for class available", 1, 0);
const BasicAlarmDescriptor ApplicationStartFailed(3, 0x121, 2,
                                                  "The system could not be started due to an internal error", 0, 0);
const BasicAlarmDescriptor FirmwareNotFound(3, 0x600, 15, "Firmware is not running", 0, 0);
const BasicAlarmDescriptor InternalGuiError(3, 0x101, 1, "Internal GUI error", 0, 0);

GuiAlarmObserver *GuiAlarmObserver::m_pInstance = nullptr;

namespace {

const char *const SourceName = "components/GuiAlarmObserver";

// Registered by name while the program loads, so that a queued connection can carry an
// ALARM_EVENT.
const int RegisteredEvent = qRegisterMetaType<ALARM_EVENT>("ALARM_EVENT");

void raiseInternalGuiError()
{
    AlarmManager::getInstance()->insert(InternalGuiError, 0);
}

} // namespace

bool printCritical(const char *file, int line, const char *expression, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const QString text = QString::vasprintf(format ? format : "", args);
    va_end(args);
    qCritical() << QStringLiteral("Critical") << (file ? file : "") << line << (expression ? expression : "") << text;

    // The container is changed in the event-loop thread only: a report from
    // another thread raises the alarm there.
    QCoreApplication *app = QCoreApplication::instance();
    // Without an application object there is no event loop to post to, so the alarm is raised
    // directly in the calling thread.
    if (app && QThread::currentThread() != app->thread())
        QMetaObject::invokeMethod(app, &raiseInternalGuiError, Qt::QueuedConnection);
    else
        raiseInternalGuiError();
    return false;
}

GuiAlarmObserver *GuiAlarmObserver::getInstance()
{
    if (!m_pInstance)
        m_pInstance = new GuiAlarmObserver;
    return m_pInstance;
}

GuiAlarmObserver::GuiAlarmObserver() : QWidget(nullptr)
{
    Q_UNUSED(RegisteredEvent);
    AlarmManager::getInstance()->attach(this);
}

GuiAlarmObserver::~GuiAlarmObserver()
{
    // Detached first, so that no update() can reach the observer while its elements are being
    // deleted.
    AlarmManager::detachObserver(this);
    qDeleteAll(m_elements);
    m_elements.clear();
    if (m_pInstance == this)
        m_pInstance = nullptr;
}

// Compares addresses, not contents. The address of a deleted alarm can be given to a new one,
// which is why confirmAlarm() checks more than this index.
int GuiAlarmObserver::indexOf(const IAlarmElement *alarm) const
{
    for (int i = 0; i < m_elements.size(); ++i) {
        if (m_elements.at(i)->alarmElement() == alarm)
            return i;
    }
    return -1;
}

void GuiAlarmObserver::update(ALARM_EVENT event, const IAlarmElement *alarm)
{
    if (!alarm)
        return;
    if (QThread::currentThread() != thread())
        qWarning() << "GuiAlarmObserver::update(): the alarm container was changed outside the event-loop thread";

    switch (event) {
    case ALARM_ADD: {
        auto *element = new GuiAlarmElement(alarm);
        m_elements.append(element);
        emit alarmUpdated(ALARM_ADD, element);
        return;
    }
    case ALARM_REMOVE:
    case ALARM_CONFIRM: {
        const int index = indexOf(alarm);
        // The report raises an alarm itself, which on the event-loop thread re-enters update() as
        // ALARM_ADD before the call returns, unless InternalGuiError is already active.
        if (index < 0) {
            printCritical(SourceName, __LINE__, "false", "alarm not found. Operation %d.", static_cast<int>(event));
            return;
        }
        GuiAlarmElement *element = m_elements.at(index);
        if (event == ALARM_REMOVE) {
            // Taken off the list before the signal: a receiver may raise alarms, which re-enters
            // update() and changes m_elements, so the index must not be used after this point.
            m_elements.removeAt(index);
            emit alarmUpdated(ALARM_REMOVE, element);
            delete element;
        } else {
            element->update();
            emit alarmUpdated(ALARM_CONFIRM, element);
        }
        return;
    }
    }
    printCritical(SourceName, __LINE__, "false", "unknown operation %d", static_cast<int>(event));
}

void GuiAlarmObserver::confirmAlarm(GuiAlarmElement *element)
{
    if (!element || !element->alarmElement())
        return;
    // Screens keep copies of elements, whose source may have left the
    // container (and been deleted) since: only a source that is still
    // mirrored here, for the same alarm, is handed to the container.
    const int index = indexOf(element->alarmElement());
    if (index < 0 || m_elements.at(index)->signature() != element->signature() ||
        m_elements.at(index)->facilityNo() != element->facilityNo()) {
        qDebug() << "GuiAlarmObserver::confirmAlarm(): the alarm is no longer active";
        return;
    }
    AlarmManager::getInstance()->confirm(const_cast<IAlarmElement *>(m_elements.at(index)->alarmElement()));
}
