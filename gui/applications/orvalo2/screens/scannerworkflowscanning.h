// The scanning step of the acquisition workflows: a conductor screen
// without widgets of its own that keeps a scan preview ("ScanPreviewScreen")
// open above itself, one per phase, follows the controller's
// "SystemState" and closes itself with {"button": ...}:
//   "ButtonForward"  the scan ended (the controller went back to idle, or
//                    to connected after this step's stop request),
//   "ButtonBack"     the back button while waiting for the first plate, or
//                    the warning after a start the controller refused,
//   "ButtonAbort"    the user aborted, or a child closed without a button
//                    and without a requested state (a controller error,
//                    SystemState 100 to 200, closes everything above).
//
// Three classes, each registered under its class name:
//   ScannerWorkflowScanning     selects the mode of "imagedata/
//                               AcquisitionModeID", starts and stops the
//                               scanner itself;
//   ScannerWorkflowOnline       a PC drives the scanner: no command, no
//                               abort and no end button;
//   ScannerWorkflowScanManager  the controller scans a job of its list: no
//                               command except that a step that read
//                               plates removes the active job when it stops.
//
// A start the controller refuses (SelectMode or Start failing) sends
// nothing further, leaves the start/stop state at STARTSTOP_INIT and shows
// a warning instead of the preview; its close ends the step with
// "ButtonBack".
//
// Parameters: "buttonback" (translation key of the back button's text; no
// back button without it), "earlystop" (stop as soon as the first plate is
// read). Marker "scannerscanning".
//
// Event-loop thread only.
#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include "operativescreen.h"

class ImageData;

class ScannerWorkflowScanning : public OperativeScreen {
    Q_OBJECT

public:
    enum Step { STATE_SCANPREPARE = 1, STATE_SCANREADY = 2, STATE_PROBLEMSOLVE = 4, STATE_END = 5 };
    enum StartStop { STARTSTOP_INIT = 0, STARTSTOP_STARTED = 1, STARTSTOP_SCANNING = 2, STARTSTOP_STOPPED = 3 };

    explicit ScannerWorkflowScanning(QWidget *parent = nullptr);

    void screenInit(const QVariantMap &params) override;
    void screenChildClosed(const QVariantMap &result) override;
    void screenDeinit() override;

    virtual void startScanning();
    virtual void stopScanning();
    // Appends the preview's bar buttons for the current step and start/stop
    // state.
    virtual void setupButtons(QList<QVariant> &buttons);

    // The patient line: last name, first name and patient id, joined by
    // ", " where both sides are non-empty.
    static QString nameLine(const ImageData &data);
    // The preview's slots for a mode's flags in an application layout:
    // single is the one wide insert-plate animation.
    struct Animation {
        int numSlots;
        bool single;
    };
    static Animation modeAnimation(int appType, quint32 modeFlags);
    // The warning shown when the controller refuses to start a scan.
    static QString startRefusedText();

    int step() const { return m_step; }
    int startStopState() const { return m_startStop; }

public slots:
    void propertyChanged(int id);
    void requestStop();

protected:
    // True when the step has ended.
    bool nextScreen();

    int m_step = STATE_SCANPREPARE;
    int m_startStop = STARTSTOP_INIT;
    QString m_backText;
    bool m_earlyStop = false;
    bool m_abortAllowed = true;
    bool m_endAllowed = true;
    // The controller refused the mode or the start: the warning is shown.
    bool m_startRefused = false;
};

class ScannerWorkflowOnline : public ScannerWorkflowScanning {
    Q_OBJECT

public:
    explicit ScannerWorkflowOnline(QWidget *parent = nullptr);

    void startScanning() override;
    void stopScanning() override;
};

class ScannerWorkflowScanManager : public ScannerWorkflowOnline {
    Q_OBJECT

public:
    explicit ScannerWorkflowScanManager(QWidget *parent = nullptr);

    void stopScanning() override;
};
