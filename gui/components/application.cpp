#include "application.h"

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
    return QApplication::notify(receiver, event);
}
