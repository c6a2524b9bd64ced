// ScreenWalkScreen, a start screen of the program tests that looks at every
// screen of the application folder as a user would. Once the connector
// "PropConnector" of the folder's connector list has read its files it
// reports success, then opens one screen after the other (the menus, the
// value list, keyboard, value selection, help, event history with its
// filter, date and time, the operating times, the touch calibration and
// the network performance), each as its menu row opens it, and for each:
//   saves the screen as "walk_<step>.png" in the folder of "test/grabs";
//   checks every visible label and button with a text: the text fits its
//   widget or is elided ("…"), it is no raw translation key (TXT_...), no
//   two texts overlap, and text and background differ by a contrast ratio
//   of at least 4.5:1; each fault is logged as "walk fault <step>: ...";
//   logs "walk screen <step> <class> texts <n>".
// After the last screen it asks the HTTP settings page that the folder's
// connector list started for its first page ("walk http ..."), logs
// "walk done" and closes every screen, which ends the program. A screen that does not come up logs
// "walk fault <step>: not opened".
#pragma once

#include <functional>
#include <vector>

#include "baseinitscreen.h"

class QImage;

// The checks of the walk on one screen and its picture: each fault logged
// as "walk fault <step>: ..."; the number of texts looked at. With
// `targets` also every touch target (each shown button) at least as large
// on either side as the layout's smallest buttons, the status bar's, and
// every text at least as large as the layout's smallest labels (FontSize
// 1, the status bar's and the value lists'), the texts that widgets paint
// themselves (paintedtext.h) judged as labels are, every button named (a
// text, a text of its labels, or a picture with an accessible name unless
// the control's picture is its meaning), and no button showing the
// style's checkerboard.
int checkScreenTexts(const char *step, QWidget *screen, const QImage &picture, bool targets = false);

class ScreenWalkScreen : public BaseInitScreen {
    Q_OBJECT

public:
    explicit ScreenWalkScreen(QWidget *parent);
    void screenInit(const QVariantMap &params) override;

private:
    struct Step {
        const char *name;
        std::function<BaseScreen *()> open;
    };

    void start();
    void runStep(size_t index);
    void look(size_t index, BaseScreen *screen);
    // Asks the settings page of the connector list ("HttpMonitor") for its
    // first page and logs "walk http <address> <port> title <title>".
    void askSettingsPage();

    std::vector<Step> m_steps;
};
