// The home screen of the scanner application, "ScannerStartScreen": the
// bottom screen of the stack for the whole run, above the start-up screen.
//
// It shows one button per workflow of the registry (ScannerWorkflowManager,
// five at a time, arrows for more) and "Einstellungen" in the menu bar. A
// workflow button connects the scanner ("Connect" as "StandAlone") and,
// only when the controller accepts, opens the workflow by name;
// "Einstellungen" does the same for "ScannerWorkflowServiceMenu". A name
// that no screen is registered for is logged and neither connects nor
// opens. When the workflow closes the scanner is disconnected, unless a
// capture is still running or ending (SystemState 4, 5 or 6): then
// "Bitte warten..." stays (no buttons) until the state has left them.
//
// Between workflows it watches the controller through the property
// database (SystemState, SmJobCount, ConfigurationChangeCount):
//   - another client took the scanner (after idle or an error state):
//     every screen above home closes and "ScannerWorkflowPc" opens,
//     without a connection of its own;
//   - jobs wait in the job list while the controller is idle:
//     "ScannerWorkflowMC", likewise;
//   - the configuration changed (and once after start): "Synchronisation.
//     Bitte warten..." while the scan modes and the network settings are
//     reloaded and a few settings are polled again. The counter is polled only while home is
//     uncovered, so a change made under a workflow is seen when home shows
//     again;
//   - an error state or an unconfirmed error or warning alarm shows the
//     alarm screen, except while the cleaning or the service menu runs.
// A lost controller link raises FirmwareConnectionLost and puts
// SystemState to "100". Returning from the service menu resets
// "gui/user_level" to "0" (unless fixed).
//
// Event-loop thread only.
#pragma once

#include "alarmdescriptor.h"
#include "alarmmanager.h"
#include "operativescreen.h"

class GuiAlarmElement;
class HButtonGroupWidget;

extern const BasicAlarmDescriptor FirmwareConnectionLost;

class ScannerStartScreen : public OperativeScreen {
    Q_OBJECT

public:
    explicit ScannerStartScreen(QWidget *parent = nullptr);

    QString getHelpText() const override;
    void changeLanguage() override;
    void screenInit(const QVariantMap &params) override;
    void screenChildClosed(const QVariantMap &result) override;

    // Opens the service menu without a connection; the alarm screen calls
    // it once every screen above home has closed.
    void openMenuScreenFromAlarm();

    HButtonGroupWidget *buttonGroup() const { return buttonGroupWidget; }

protected:
    void timerEvent(QTimerEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

protected slots:
    void on_ButtonSettings_clicked();
    void buttonPressed(int id);
    void firmwareValueChanged(int dbid);
    void firmwareConnectionLost();
    void alarmUpdated(ALARM_EVENT event, GuiAlarmElement *element);

private:
    void createButtons();
    bool connectScanner();
    void disconnectScanner();
    void openWorkflow(const QString &name, bool connect);
    void checkState();
    void checkAlarmScreen();

    HButtonGroupWidget *buttonGroupWidget = nullptr;
    bool scannerConnected = false;
    bool closingToHome = false;
    bool configurationChanged = true;
    int lastSystemState = 1;
    // 0 nothing, 1 a workflow is open, 4 a synchronisation is announced.
    int activity = 0;
    BaseScreen *waitMessage = nullptr;
    BaseScreen *syncMessage = nullptr;
    bool alarmsChanged = false;
    bool alarmScreenAllowed = true;
};
