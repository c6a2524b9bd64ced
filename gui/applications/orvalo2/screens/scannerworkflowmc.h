// The job-list workflow "ScannerWorkflowMC": PCs post scan jobs to the
// controller's scan manager ("SmJobList", "SmJobCount", "SmJobChangeCount");
// the user picks one at the panel, the controller makes it its active job
// ("SmActiveJob"), the PC that posted it starts the capture, and the
// panel follows the capture. A conductor screen (marker "scannerworkflow")
// with three states, each a screen above it:
//   STATE_SELECTION  the job selection ("ScannerMultiConnectScreen"); the
//                    active job is cleared, a confirmed deletion writes
//                    the uid of the job asked about to "SmJobRemove";
//   STATE_PCMESSAGE  the chosen job and "Warte auf PC ..." with "ButtonBack";
//                    the job is written to "SmActiveJob";
//   STATE_SCANNING   the scan-manager variant of the scanning step
//                    ("ScannerWorkflowScanManager").
// While the workflow is open "SmJobChangeCount" is polled once a second;
// each change has the list re-read ("SmJobList"). A single job left while
// the list shows is activated without a tap, and withdrawn again when the
// list changes before a plate is read. The workflow closes when the list
// is empty (at once on a new list, or 500 ms after the counter moved or
// after an opening on an empty list), when
// the user aborts the scanning step, or from the selection on a controller
// error (SystemState 100 to 200).
//
// The job texts come from a PC: they are shown exactly as they are, and no
// patient value of them reaches the log.
//
// Texts in the translation context "ScannerWorkflowMC". Event-loop thread
// only.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "operativescreen.h"

class QJsonValue;
class ScannerMultiConnectScreen;

// One job of the list, as the panel shows it.
struct MCJobData {
    QString jobUid;      // "AcquisitionJobUID"
    QString stationName; // "StationName"
    QString lastName;    // "PatientName" up to the first "^"
    QString firstName;   // "PatientName" after it, up to the next
    QString patientId;   // "PatientID"
    QString displayText; // the job's line in the list

    // A job from its JSON value; a value that is no object gives a job with
    // every field empty.
    static MCJobData fromJson(const QJsonValue &job);
    // Last name, then ", " first name, ", " patient id and " - " station,
    // each part only when it has a text, its separator only after a text.
    static QString displayTextOf(const MCJobData &job);
    // The jobs of a "SmJobList" text in member-name order (an array gives
    // none); false, and the list untouched, for an empty text or one that
    // is not JSON.
    static bool parseList(const QByteArray &text, QList<MCJobData> &jobs);
};

class ScannerWorkflowMC : public OperativeScreen {
    Q_OBJECT

public:
    enum State { STATE_SELECTION = 1, STATE_PCMESSAGE = 2, STATE_SCANNING = 3, STATE_END = 4 };

    explicit ScannerWorkflowMC(QWidget *parent = nullptr);

    void screenInit(const QVariantMap &params) override;
    void screenChildClosed(const QVariantMap &result) override;
    void screenDeinit() override;

    // The waiting message of a job: the name, then patient id and station
    // on lines of their own, a blank line and "Warte auf PC ..." translated
    // (plain text with line feeds).
    static QString waitingText(const MCJobData &job);

    int state() const { return m_state; }
    bool autoActivated() const { return m_autoActivated; }
    const QList<MCJobData> &jobs() const { return m_jobs; }
    const MCJobData &currentJob() const { return m_currentJob; }

    // Reads "SmJobList" into the job list (kept when the text is empty or
    // not JSON).
    void updateJobList();
    // Opens the screen of the current state; true when the workflow has
    // ended.
    bool nextScreen();
    bool initWorkflow();

public slots:
    void propertyChanged(int id);
    void joblistTimeout();

private:
    QStringList displayTexts() const;
    QStringList jobUids() const;
    void selectionClosed(const QVariantMap &result);

    MCJobData m_currentJob;
    int m_state = STATE_SELECTION;
    bool m_autoActivated = false;
    QList<MCJobData> m_jobs;
    QPointer<ScannerMultiConnectScreen> m_selectionScreen; // not owned
    bool m_refreshPending = false;
    // screenDeinit has run: notifications and time-outs are ignored.
    bool m_closed = false;
};
