// What the scan workflows (the full scan and the quick scans) share: the
// steps around the scanning step and the storage card, for a conductor
// screen that opens its states above itself.
//
// Event-loop thread only.
#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>

class BaseScreen;
class DcpVroCommand;
class ImageData;

namespace ScanWorkflowSteps {

// The id of the controller property "StoragePath" (empty: no card).
int storagePathId();
bool cardPresent();
// An existing settings key's new text (update never creates a key).
void updateSetting(const QString &key, const QString &text);
// A settings key's new text; a key not there yet is created through
// "PropConnector".
void storeSetting(const QString &key, const QString &text);
// The chosen mode's id text as the job's mode ("imagedata/AcquisitionModeID")
// and, when given, under the existing key lastKey: the text, or an empty
// one for uuid 0 (nothing written).
QString takeMode(quint32 uuid, const QString &lastKey);

// The no-card message (importance 6) above the workflow; its close ends
// the workflow ("closeWorkflow").
void openNoCardMessage(BaseScreen *workflow, const QString &text);
// The card went away: every screen above the workflow closes with
// {"noSDCard": true}, which reaches its screenChildClosed (at once when
// nothing is above it).
void cardRemoved(BaseScreen *workflow);
// A change of property `id` while the workflow watches the card (not
// while it scans, the scanning step watches it then): the card's removal
// is handed to cardRemoved.
void watchCard(BaseScreen *workflow, int id, bool watching);

// Sends the job's metadata. Metadata the controller refuses opens no
// scanning step (the images would carry the last job's patient): a warning
// (importance 4) instead, false. True once the scanning step is open with
// the back button's text key.
bool startScanning(BaseScreen *workflow, const ImageData &metaData, const QString &backText);
// The step a closed child's result asks for: -1 for "ButtonBack" (and for
// the refused metadata's warning), +1 for any other button and for a
// requested state without one; 0 ends the workflow: "ButtonAbort", neither
// button nor requested state, or "closeWorkflow".
int stepOf(const QVariantMap &result);

// The states whose closed child a scan workflow follows alike.
struct SharedStates {
    // The mode choice: its no-mode message leads one state back.
    int mode;
    // The session's images: their close ends the workflow, whatever they
    // return.
    int imageProcessing;
    int ended;
};

// What a scan workflow's screenChildClosed does around what its own states
// take from the closed child's result: a removed card ("noSDCard") shows
// the no-card message through noCard; a result that ends the workflow
// (stepOf 0) closes it. Otherwise the states of `states` move as described
// there, and any other state's answer goes to take(child's name, step),
// which may change the step. A "requestedState" then takes the place of
// the step; next(step) shows the state, and the workflow closes when it
// returns true.
void followChild(BaseScreen *workflow, const QVariantMap &result, int &state, const SharedStates &states,
                 const std::function<void()> &noCard, const std::function<void(const QString &, int &)> &take,
                 const std::function<bool(int)> &next);

// The browser with the images of the current session whose metadata could
// be read ("single" in the PemoView layout, else "multiple"); without a
// command layer the list is empty.
void openSessionBrowser(BaseScreen *workflow, DcpVroCommand *command);

} // namespace ScanWorkflowSteps
