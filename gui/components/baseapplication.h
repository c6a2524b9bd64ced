// The start-up and top-level control of lantgui.
//
// Command line: "-appini=<folder>" names the application folder (the
// current folder otherwise), "-unittest=<file>,<file>..." runs those test
// files after the start and quits; every other argument is Qt's.
//
// Start-up: construction reads "config/propinfo" and
// "config/buttontemplate" straight from app.ini, registers the settings
// connector "ApplicationConnector" over app.ini and app_user.ini and shows
// the full-screen main widget; do_setup() starts the connector; once it has
// loaded (do_setup_done), init() sets up screen geometry, style sheet,
// menus, the screen manager and the languages from the database and opens
// the start screen "config/startscreen", a BaseInitScreen, with the marker
// "home". Its verdict (do_init_done) either runs the user interface (the
// version is stored, "gui/user_level" is reset and then followed), runs the
// self-tests and quits, or enters the error state: the alarm screen
// ("config/alarmscreen") stays on top, reopened whenever it is closed.
// A failing connector (no app.ini) still runs init() with the defaults and
// then enters the error state.
//
// Before the start screen opens, the connectors named in the group
// "connectors" of the configuration are registered and started, in the
// order of their names: "file <settings files>" a settings-file connector
// over those files (writeable), "http <address>:<port>" the HTTP settings
// page.
//
// Closing the last screen quits the application.
//
// Event-loop thread only.
#pragma once

#include <QMap>
#include <QObject>
#include <QString>

class AbstractConnector;
class QWidget;

class BaseApplication : public QObject {
    Q_OBJECT

public:
    static const char *const Version;

    explicit BaseApplication(QObject *parent = nullptr);
    ~BaseApplication() override;

    // Ends the program through the event loop with the status, so that the
    // connectors stop and write as at every end. A self-test run plays no
    // further step and ends with this status, not with its own.
    static void exitProgram(int status);
    // True once exitProgram has been called.
    static bool exitRequested();

    static void LoadGuiStyleSheet(const QString &fileName);
    static void showAlarmScreen();
    static void hideAlarmScreen();

    QWidget *mainWidget() const { return m_pMainWidget; }
    const QString &appPath() const { return m_appPath; }
    const QString &unitTests() const { return m_unitTests; }

signals:
    void initDone();
    void initFailure();

protected slots:
    virtual void do_init();
    virtual void do_init_done(bool succeeded);
    virtual void do_run();
    virtual void do_exit();
    void do_setup();
    void do_setup_done(bool succeeded);
    void do_error();
    void init();
    void startTest();
    void propertyChanged(int id);

private:
    QWidget *m_pMainWidget = nullptr;
    // The connectors of the group "connectors" of the configuration, by
    // name: "<name>=file <files>" or "<name>=http <address>:<port>".
    void startConnectors();

    AbstractConnector *m_appConnector = nullptr;
    QMap<QString, AbstractConnector *> m_connectors;
    QString m_appPath;
    QString m_unitTests;
    int m_localeId = -1;
    int m_userLevelId = -1;
};
