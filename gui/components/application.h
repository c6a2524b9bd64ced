// The Qt application object of lantgui. It drops the window system's focus
// events before Qt handles them: the panel has one full-screen window, and
// the window system giving or taking its focus must not move the keyboard
// focus between the screen's fields. (On the old embedded window system
// these came as the server's focus events; with Qt 6 they arrive as
// spontaneous window activation and window focus events.)
//
// Event-loop thread only.
#pragma once

#include <QApplication>
#include <QEvent>

class Application : public QApplication {
    Q_OBJECT

public:
    Application(int &argc, char **argv);

    // True for the events the application drops: focus and activation
    // events that come from the window system.
    static bool isWindowSystemFocusEvent(QEvent::Type type, bool spontaneous);

    bool notify(QObject *receiver, QEvent *event) override;
};
