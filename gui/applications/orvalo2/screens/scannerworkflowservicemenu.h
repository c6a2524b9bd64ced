// The service-menu workflow, "ScannerWorkflowServiceMenu": the frame around
// the technician's menu "ScanServiceMenu" of the menu file. It opens the
// menu at once and closes with an empty result as soon as the menu returns,
// whichever button left it (the start screen then resets the user level).
//
// Event-loop thread only.
#pragma once

#include "operativescreen.h"

class ScannerWorkflowServiceMenu : public OperativeScreen {
    Q_OBJECT

public:
    explicit ScannerWorkflowServiceMenu(QWidget *parent = nullptr);

    void screenInit(const QVariantMap &params) override;
    void screenChildClosed(const QVariantMap &result) override;
};
