// The technician's repair workflow, "WorkflowFactoryTechnician": after a
// unit was replaced its counters start again from 0. The opening parameter
// "action" (a number or its text) names the unit by its service action:
//   601 the transport unit, 602 the eraser, 603 the plate entry.
// The screen shows nothing itself: it asks (a yes/no message screen whose
// "action" names the unit), sends the unit's action on "ButtonYes" and
// closes with an empty result; a refused action is then told by a message.
// Any other "action" closes at once.
//
// Event-loop thread only.
#pragma once

#include "operativescreen.h"

class WorkflowFactoryTechnician : public OperativeScreen {
    Q_OBJECT

public:
    explicit WorkflowFactoryTechnician(QWidget *parent = nullptr);

    void screenInit(const QVariantMap &params) override;
    void screenChildClosed(const QVariantMap &result) override;
};
