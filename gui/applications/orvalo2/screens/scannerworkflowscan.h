// The full scan workflow: from a home-screen button through the job's
// description to scanning and the scan's images. A conductor screen
// (markers "scannerworkflow" and "breadcrumb") without widgets of its own;
// each state is a screen above it, and the child's result moves it on:
//   STATE_PATIENT          the patient values switched on in "JobDescription"
//                          ("GenericValueRecordScreen"); the first visit
//                          starts empty with a button that restores the
//                          last job's values;
//   STATE_OBJECT           the imaged objects ("ScannerObjectSelectionScreen");
//                          passed over when the tree leaves no choice;
//   STATE_MODE             the scan mode among those of the objects' class
//                          ("ScannerModeSelectionScreen"); a single mode is
//                          taken without asking, no mode is a message that
//                          leads back;
//   STATE_XRAYLOCATION     the X-ray station ("GenericValueSelectScreen"),
//                          when switched on and more than one is defined;
//                          a station taken copies its exposure values;
//   STATE_XRAYSETTINGS     the exposure values ("GenericValueRecordScreen"),
//                          when switched on;
//   STATE_SCANNING         the job's metadata to the controller, then the
//                          scanning step ("ScannerWorkflowScanning");
//   STATE_IMAGEPROCESSING  the session's images in the browser
//                          ("ImageProcessorScreen", "single" in the PemoView
//                          layout); its close ends the workflow.
// States that leave nothing to choose are passed over in the direction of
// travel. "ButtonBack" steps back, "ButtonAbort" ends, a child's
// "requestedState" shows that state (or the next applicable one).
//
// The job is kept in the settings group "imagedata"; the mode last used in
// "Job/AcquisitionModeIDLast" (created through "PropConnector" when
// missing), which every start copies into "imagedata/AcquisitionModeID".
//
// Without a storage card ("StoragePath" empty) the workflow shows "Keine
// Speicherkarte vorhanden." and ends; the card going away outside scanning
// does the same. Metadata the controller refuses opens no scanning step: a
// warning, whose close counts as "ButtonBack" from scanning (the images
// would carry the last job's patient).
//
// Event-loop thread only.
#pragma once

#include <QMap>
#include <QString>

#include "operativescreen.h"
#include "scannerxrayloceditscreen.h"

class DcpVroCommand;
class PropertyDatabase;

class ScannerWorkflowScan : public OperativeScreen {
    Q_OBJECT

public:
    enum State {
        STATE_PATIENT = 1,
        STATE_OBJECT = 2,
        STATE_MODE = 3,
        STATE_XRAYLOCATION = 4,
        STATE_XRAYSETTINGS = 5,
        STATE_SCANNING = 6,
        STATE_IMAGEPROCESSING = 7,
        STATE_ENDED = 8
    };

    explicit ScannerWorkflowScan(QWidget *parent = nullptr);

    QString getScreenHeadline() const override;
    void screenInit(const QVariantMap &params) override;
    void screenChildClosed(const QVariantMap &result) override;
    void screenDeinit() override;

    // Prepares the job keys and shows the first applicable state.
    bool initWorkflow();
    // Moves the state by the step (+1, -1, 0: the current one) and shows the
    // first applicable state from there; true when the workflow ran past its
    // first or last state and must close.
    bool nextScreen(int step);

    int state() const { return m_state; }
    quint32 modeFlags() const { return m_modeFlags; }

public slots:
    void propertyChanged(const int id);

private:
    // Each opens the state's screen (true) or finds the state to be passed
    // over (false).
    bool enterState();
    bool enterPatient();
    bool enterObject();
    bool enterMode();
    bool enterXRayLocation();
    bool enterXRaySettings();
    bool enterScanning();
    bool enterImageProcessing();
    // The result of the object and station states; the step may change.
    void objectChosen(const QVariantMap &result, int step);
    void stationChosen(const QVariantMap &result);
    // The station's name and four exposure values into the job.
    void copyStation(const XRayLocation &station);
    void showNoCard();

    int m_state = STATE_PATIENT;
    bool m_patientDataEnabled = false;
    DcpVroCommand *m_command = nullptr;
    QMap<int, XRayLocation> m_xrayLocations;
    quint32 m_modeFlags = 0xffffff;
    QString m_restoreButtonText;
    PropertyDatabase *m_database = nullptr;
    QString m_patientHeadline;
};
