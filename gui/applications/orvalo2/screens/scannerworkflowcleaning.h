// The cleaning workflow, "ScannerWorkflowCleaning": the controller is in
// its service mode exactly while the message "Reinigungsposition anfahren."
// shows; the message's OK (or any close of it) takes it out again and ends
// the workflow with an empty result. Without the connector "Command" the
// message still shows and no mode is sent.
//
// Texts in the translation context "ScannerWorkflowCleaning". Event-loop
// thread only.
#pragma once

#include "operativescreen.h"

class ScannerWorkflowCleaning : public OperativeScreen {
    Q_OBJECT

public:
    explicit ScannerWorkflowCleaning(QWidget *parent = nullptr);

    void screenInit(const QVariantMap &params) override;
    void screenChildClosed(const QVariantMap &result) override;
};
