// ScannerInitScreen, the start screen of the scanner application
// (config/startscreen): it brings the user interface up against the scanner
// controller in numbered steps while its pie turns, and then stays below
// every other screen for the whole run.
//
// Steps (each started by the end of the one before, `nextStep`):
//   0  the settings files: "PropConnector" over config/propini and
//      config/propini_user (default prop.ini, prop_user.ini)
//   1  the controller's property tree: "GlobalDcp" at config/firmware_url
//   2  the headline from DeviceId; the command layer "Command"
//   3  the HTTP settings page "HttpMonitor" (port config/httpmonitor_port,
//      default 8080); the controller properties to poll
//   4  waits until SystemState is 1, 2, 4, 6 or above 99; the controller's
//      alarms mirrored; the property watch begins
//   5  device identity and variant, scan modes, WLAN, network, imaged
//      objects and workflows
//   6  the message the controller left in /opt/message, shown once
//   7  the question whether the controller's fair mode (DemoMode 1) is to
//      be switched off
//   8  the home screen "ScannerStartScreen"; the start reported a success
// When the controller cannot be reached (step 1) or its command link fails
// (step 2) and config/allow_demomode is above 0, step 11 puts a file
// connector over config/demoini in the place of "GlobalDcp" and step 12 the
// simulated scanner in the place of "Command"; without that allowance the
// start fails. The screen owns the connectors and deletes them when it is
// destroyed at the end of the application.
//
// Event-loop thread only; the connectors report from their own threads
// through queued connections.
#pragma once

#include <QList>
#include <QTimer>
#include <QVariantMap>

#include "baseinitscreen.h"

class AbstractConnector;
class FwAlarmManager;
class WlanAntenna;

class ScannerInitScreen : public BaseInitScreen {
    Q_OBJECT

public:
    explicit ScannerInitScreen(QWidget *parent = nullptr);
    ~ScannerInitScreen() override;

    void screenInit(const QVariantMap &params) override;
    void screenChildClosed(const QVariantMap &result) override;
    void screenDeinit() override;

    // The step now running (-1 before the first).
    int currentStep() const { return step; }
    // The WLAN refresh timer (tests fire it).
    QTimer *wlanRefreshTimer() { return &wlanTimer; }

    // The device name of a DeviceId text: the blank-separated fields but
    // the last two (article and serial number), with the blanks between.
    static QString deviceName(const QString &deviceId);

signals:
    // A step that waits on a timer or a message screen is complete.
    void initDoneInternal(bool success);

protected:
    void timerEvent(QTimerEvent *event) override;

    // Step 5: the device's identity and the user interface's version; the
    // switches of the device variant; the dealer address moved from its
    // old keys to Marketeer/Line_1..5.
    void initStaticVariables();
    void initDeviceVariant();
    void checkForFirmwareUpdateChanges();

private slots:
    void nextStep(bool lastStepSucceeded);
    // The standing watches over the property database and the screens.
    void propertyChanged(int id);
    void screenChanged(BaseScreen *activeScreen);

private:
    // The controller's standby time in the settings' form (step 3), and back.
    void updateStandbyOnMinute();
    void updateBeamDeflectorTimeout();
    // "INTERFACE", "WLAN" and "SDCARD" on the active and the top-most
    // screen's status bar.
    void updateStatusBarText();
    // The WLAN quality read into the antenna; the refresh timer runs while
    // the WLAN is on.
    void updateWlanState();
    // A date and time entered in the settings, sent to the controller.
    void sendDateTime(int id);
    // The user interface's locale from the controller's language.
    void followControllerLanguage();

    // Registers and starts a connector whose initDone drives the next step.
    void startConnector(AbstractConnector *connector, const QString &name, const QString &connection);
    // Removes a registered connector of that name and deletes it.
    static void dropConnector(const QString &name);
    void waitForStepTimer();
    void showControllerMessage();
    void askFairMode();
    void registerPolling();
    void runStep();

    AbstractConnector *pendingConnector = nullptr;
    int step = -1;
    int firmwareTimerId = -1;
    int messageTimerId = -1;
    FwAlarmManager *fwAlarmManager = nullptr;
    QTimer wlanTimer;
    WlanAntenna *wlanAntenna = nullptr;
};
