// The reset of one group of scanner settings, "ScannerResetSettingsScreen",
// chosen by the opening parameter "action":
//   "Scanmode"      the controller's scan modes back to the delivered ones
//                   (service action 50), then reloaded into the mode store;
//   "ScanWorkflow"  the capture-workflow settings (nothing to restore yet);
// any other value (compared whole, case-sensitive) closes at once.
// The screen shows nothing itself: a yes/no question, then a notice (the
// failure when the controller refused the reset, or that nothing was reset
// when the group has nothing to restore), both message screens; it closes
// with an empty result.
//
// Texts in the translation context "ScannerResetSettingsScreen".
// Event-loop thread only.
#pragma once

#include "basescreen.h"

class ScannerResetSettingsScreen : public BaseScreen {
    Q_OBJECT

public:
    explicit ScannerResetSettingsScreen(QWidget *parent = nullptr);

    void screenInit(const QVariantMap &params) override;
    void screenChildClosed(const QVariantMap &result) override;

    enum ResetResult { ResetDone, ResetFailed, NothingReset };

    virtual ResetResult resetScanModes();
    virtual ResetResult resetWorkflowSettings();
};
