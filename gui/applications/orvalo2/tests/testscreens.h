// Screens of the program tests, in a library of their own: they register
// from static initialisers and reach the program only when their objects
// are linked whole.
//
// TestInitScreen, the start screen: after its first event-loop turn it
// reports the verdict the property "test/result" asks for ("fail": false,
// "fatal": a fatal message, else true, with a warning and a critical
// message that carry "%" characters); with "test/userlevel" set it then
// writes that level into "gui/user_level" and closes itself once the
// screen manager hands the level on, which ends the program. With
// "test/open" set it opens that screen above itself once it reported
// success, as a real start opens the home screen, for the self-tests of
// "-unittest=" to begin on. With "test/touch" "scripted" the touch
// calibration reads a scripted device without samples, and what it asked of
// the device is logged at the end ("TestInitScreen touch opened ...").
// With "test/propconnector" "1" it registers the settings-file connector
// "PropConnector" over prop.ini and prop_user.ini of the application
// folder first and reports success once the connector is ready.
// With "test/wlan" "standin" it starts the stand-in supplicant on the WLAN
// client's socket and switches the client on: a scan that runs until it is
// let end, then the open, WPA and WEP networks of the tests. Setting
// "test/wlanstep" drives it: "settle <n>" lets the scan end after one more
// poll (running, then completed) and fires the search screen's poll and
// settling timers through their signals until the results show,
// "tap <name>" taps that network's row, "empty <n>" lets the next scans
// find nothing. The commands the stand-in got are written, one a line, to
// the file of "test/wlancommands" at the end. With
// "test/controller" set to a controller's URL it registers "GlobalDcp" and
// "Command" there and loads the scan modes first, as the scanner's start
// screen does (a failure is reported as a failed start).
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
// PieInitScreen, a start screen that shows its pie at work, for the
// pictures of the program tests: after its first event-loop turn it logs
// where its headline, status line and pie are and saves the screen into
// the folder of "test/grabs" ("start.png"), sets the separators 0, 25, 50,
// 75 and 100 percent and reports 60 percent ("progress.png"), fires ticks
// through the tick timer's signal (5, then 5 after a report of 50 percent,
// then 400: "full.png"), logging the pie's value after each, and then
// reports the verdict of "test/result" with finalInit. After a success it
// closes itself, which ends the program; with "test/menu" set it opens
// that menu instead, taps its first row and, when that opened the network
// performance screen, logs its gauges and saves them ("gauges.png"),
// changes "properties/fifo" to 45 and then "properties/other" from a
// thread of its own ("gauges_fifo.png", "gauges_other.png"), taps Home,
// logs the active screen and ends the program.
//
// TestAlarmScreen: logs each opening with the worst alarm's text; closes
// itself after the first opening and ends the program with exit code 3 at
// the second.
//
// The real alarm screen ("ActiveMessageScreen" or a screen derived from it,
// such as the scanner's "ScannerAlarmScreen") is watched the same way
// (unless "test/walk" names a walk of its own): each
// time it is shown on top, "AlarmScreenWatch <name> opened <n>" is logged
// with its texts and buttons; the first time its "ButtonOk" is tapped, the
// second time the program ends with exit code 3.
#pragma once

#include "baseinitscreen.h"

class TestInitScreen : public BaseInitScreen {
    Q_OBJECT

public:
    explicit TestInitScreen(QWidget *parent);
    void screenInit(const QVariantMap &params) override;
    void changeUserLevel(int level) override;

private:
    void start();
    void walkHelpMenu();
    void walkOperatingTimes();
    void useScriptedTouch();
    void succeed();
    void connectController(const QString &url);
};

class PieInitScreen : public BaseInitScreen {
    Q_OBJECT

public:
    explicit PieInitScreen(QWidget *parent);
    void screenInit(const QVariantMap &params) override;

private:
    void start();
    void openMenu();
    void gaugesChanged(int id);
    void logGauges(const char *when);

    BaseScreen *m_gauges = nullptr;
    int m_step = 0;
};

class TestAlarmScreen : public BaseScreen {
    Q_OBJECT

public:
    explicit TestAlarmScreen(QWidget *parent);
    void screenInit(const QVariantMap &params) override;
};
