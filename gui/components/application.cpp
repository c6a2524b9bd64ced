#include "application.h"

#include "threadhandoff.h"

Application::Application(int &argc, char **argv) : QApplication(argc, argv) {}

bool Application::isWindowSystemFocusEvent(QEvent::Type type, bool spontaneous)
{
    if (!spontaneous)
        return false;
    switch (type) {
    case QEvent::FocusIn:
    case QEvent::FocusOut:
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
    case QEvent::ActivationChange:
        return true;
    default:
        return false;
    }
}

bool Application::notify(QObject *receiver, QEvent *event)
{
    if (event && isWindowSystemFocusEvent(event->type(), event->spontaneous()))
        return true;
    // Every event of every thread passes here: the receiver takes over what
    // the sender handed over before it posted (as in the test programs).
    threadHandoffAcquire();
    const bool result = QApplication::notify(receiver, event);
    threadHandoffRelease();
    return result;
}
