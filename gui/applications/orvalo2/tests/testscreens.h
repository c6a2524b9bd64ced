// Screens of the program tests, in a library of their own: they register
// from static initialisers and reach the program only when their objects
// are linked whole.
//
// TestInitScreen, the start screen: after its first event-loop turn it
// reports the verdict the property "test/result" asks for ("fail": false,
// "fatal": a fatal message, else true, with a warning and a critical
// message that carry "%" characters); with "test/userlevel" set it then
// writes that level into "gui/user_level" and closes itself once the
// screen manager hands the level on, which ends the program.
// With "test/result" "help" it walks through the menu "HelpMenu" as a user
// would, tapping through the self-test hook clickButton: the row that opens
// "HelpScreen" by name, the help screen's OK, the row of an unregistered
// name; it logs what each tap brought up ("walk ...") and then closes every
// screen, which ends the program.
// With "test/result" "optimes" it registers the settings-file connector
// "PropConnector" over prop.ini and prop_user.ini of the application folder
// and walks the operating times: the week overview, "Bearbeiten" to the
// list, "Neu" to the new entry, taps on Monday, Friday and a digit arrow,
// "OK" back to the list, "Abbrechen" back to the overview; it logs each
// screen ("walk ...") and the week's intervals ("week ..."), then closes
// every screen.
//
// TestAlarmScreen (also registered as ActiveMessageScreen): logs each
// opening with the worst alarm's text; closes itself after the first
// opening and ends the program with exit code 3 at the second.
#pragma once

#include "baseinitscreen.h"

class TestInitScreen : public BaseInitScreen
{
    Q_OBJECT

public:
    explicit TestInitScreen(QWidget *parent);
    void screenInit(const QVariantMap &params) override;
    void changeUserLevel(int level) override;

private:
    void start();
    void walkHelpMenu();
    void walkOperatingTimes();
};

class TestAlarmScreen : public BaseScreen
{
    Q_OBJECT

public:
    explicit TestAlarmScreen(QWidget *parent);
    void screenInit(const QVariantMap &params) override;
};

class ActiveMessageScreen : public TestAlarmScreen
{
    Q_OBJECT

public:
    explicit ActiveMessageScreen(QWidget *parent) : TestAlarmScreen(parent) {}
};
