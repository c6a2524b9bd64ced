// The factory reset, registered as "FactorySettingsScreen": asks whether
// all settings go back to their delivered values ("ButtonNo,ButtonYes").
// "ButtonYes" has the connector "PropConnector" clear its output file
// (prop_user.ini) in its own thread; once the connector reports the file
// written, the restart request follows, whose OK ends the program through
// the event loop with the status -1. When the connector could not write
// the file, a message says so and the program goes on. "ButtonNo" closes
// the screen and changes nothing.
//
// Event-loop thread only.
#pragma once

#include "basescreen.h"

class FactorySettingsScreen : public BaseScreen {
    Q_OBJECT

public:
    explicit FactorySettingsScreen(QWidget *parent = nullptr);

    void screenInit(const QVariantMap &params) override;
    void screenChildClosed(const QVariantMap &result) override;

    // Queues the clearing of the connector's output file; false when there
    // is no connector "PropConnector" (nothing to wait for).
    virtual bool doFactoryReset();

private slots:
    void resetDone(bool success);

private:
    void openMessage(const QString &action, int importance, const QString &text, const QStringList &buttons);
};
