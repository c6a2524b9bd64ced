// MenuWalkScreen, a start screen of the program tests: it registers the
// settings-file connector "PropConnector" over prop.ini and prop_user.ini
// of the application folder (unless the folder's connector list made one),
// reports success once the connector has read them, and then walks through the menu "WalkMenu" as a user would, with
// the self-test hook clickButton, the stand-in of the spin-box screen and
// the message screen:
//   the rows at the user levels 0, 2 and 1 ("walk rows <level>: ..."), the
//   geometry of the first rows ("walk geometry ...") and a picture of the
//   menu ("walk_menu.png" in the application folder);
//   a tap on the switch row "TXT_LIGHT";
//   the spin-box row "TXT_PAUSE" accepted with 9, then with the invalid
//   value x9 and the message that answers it, closed with its OK;
//   the row "TXT_SUBMENU" and the submenu's Back, then again and its Home.
// Each step logs "walk <step> ..."; once prop_user.ini holds both changes
// every screen closes, which ends the program. A step that does not come about within 5 s logs
// "walk: timed out at <step>" and ends the program with exit code 4.
// A derived walk screen replaces walk() with steps of its own.
#pragma once

#include <functional>
#include <vector>

#include "baseinitscreen.h"

class MenuScreen;

class MenuWalkScreen : public BaseInitScreen {
    Q_OBJECT

public:
    explicit MenuWalkScreen(QWidget *parent);
    void screenInit(const QVariantMap &params) override;

protected:
    struct Step {
        const char *name;
        std::function<void()> action;
        std::function<bool()> done;
        // Checks of done, 20 ms apart, before the step counts as timed out.
        int tries = 250;
    };

    void start();
    virtual void walk();
    void runStep(size_t index);
    void waitFor(size_t index, int tries);

    std::vector<Step> m_steps;
    MenuScreen *m_menu = nullptr;
    // How often a step's end is looked for, 20 ms apart.
    int m_stepTries = 250;
};
