// What the workflows driven from outside (the PC and the job-list
// workflows) share: how a notification moves the workflow, and how a text
// from a PC reaches a message.
//
// A state change from a notification closes every screen above the nearest
// screen with the marker "scannerworkflow" with {"requestedState": n}; the
// workflow sees it as a child closing. With nothing above the workflow the
// result goes to the workflow's screenChildClosed directly, so that no
// request can close screens below it.
//
// Event-loop thread only.
#pragma once

#include <QString>

class BaseScreen;

namespace WorkflowRequest {

// The controller's error, recovery and service states, 100 to 200.
bool isErrorState(int systemState);
// Closes the screens above the workflow with {"requestedState": state}.
void request(BaseScreen *workflow, int state);
// Closes the screens above the workflow with an empty result.
void closeChildren(BaseScreen *workflow);
// Rich text that shows the text as it is, each line feed as "<br>": no
// markup and no "$prop(...)" reference of a PC's text takes effect.
QString plainLines(const QString &text);

} // namespace WorkflowRequest
