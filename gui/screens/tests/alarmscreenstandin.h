// The stand-in of the alarm screen "AlarmScreen" for the tests of the
// screens that open it: the message stand-in (it records its opening with
// its parameters, "alarm" among them, and closes with {"button": id} for
// any of its "buttons"), registered under the name "AlarmScreen" once per
// program, by the one instance below.
#pragma once

#include "screenmanager.h"
#include "standinscreens.h"

class AlarmScreenStandInFactory : public IScreenFactory
{
public:
    AlarmScreenStandInFactory() { ScreenManager::getInstance()->registerScreen(QStringLiteral("AlarmScreen"), this); }
    BaseScreen *createScreen(QWidget *parent) override
    {
        auto *screen = new StandInScreen(parent, StandInScreen::Message);
        screen->setObjectName(QStringLiteral("AlarmScreen"));
        return screen;
    }
};

inline AlarmScreenStandInFactory g_AlarmScreenStandInFactory;
