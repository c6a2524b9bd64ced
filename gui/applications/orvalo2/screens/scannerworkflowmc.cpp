/*
 * Runs the job list workflow as a small state machine: m_state names the step, nextScreen() opens
 * the child screen for it, and screenChildClosed() turns the child's result into the next state
 * and calls nextScreen() again. Changes reported by the property database do not assign m_state;
 * they ask for a state through WorkflowRequest, and a non-zero "requestedState" in a child's
 * result is taken over there. m_jobs is the last list that could be read, m_refreshPending
 * remembers a re-read put off until the selection opens, and m_autoActivated marks a job that a
 * changed list may still withdraw.
 */
#include "scannerworkflowmc.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QTimer>

#include "abstractconnector.h"
#include "dcpvrocommand.h"
#include "propertydatabase.h"
#include "scannermulticonnectscreen.h"
#include "screenmanager.h"
#include "workflowrequest.h"

REGISTER_SCREEN(ScannerWorkflowMC)

namespace {

const QString JobList = QStringLiteral("SmJobList");
const QString JobChangeCount = QStringLiteral("SmJobChangeCount");
// Time a re-read of the list is given before an empty list ends the workflow.
const int EmptyListTimeoutMs = 500;

PropertyDatabase *db()
{
    return PropertyDatabase::getInstance();
}

// The name is looked up on the first call and the id kept from then on; the other ID_ functions
// work the same way.
int ID_JOBLIST()
{
    static const int id = db()->id(JobList);
    return id;
}

int ID_JOBCHANGECOUNT()
{
    static const int id = db()->id(JobChangeCount);
    return id;
}

int ID_JOBCOUNT()
{
    static const int id = db()->id(QStringLiteral("SmJobCount"));
    return id;
}

int ID_STATE()
{
    static const int id = db()->id(QStringLiteral("SystemState"));
    return id;
}

// Text that is no decimal number gives 0, which matches none of the system states tested in this
// workflow.
int intValue(int id)
{
    return db()->find(id).value.toInt(nullptr, 10);
}

AbstractConnector *globalDcp()
{
    AbstractConnector *dcp = AbstractConnector::instance(QStringLiteral("GlobalDcp"));
    if (!dcp)
        qCritical() << "Connector "
                    << "GlobalDcp"
                    << " does not exist. The job list is not read again.";
    return dcp;
}

// Returns nothing to the caller: the fresh text is picked up in propertyChanged() when the
// database reports ID_JOBLIST.
void rereadJobList()
{
    if (AbstractConnector *dcp = globalDcp())
        dcp->updateProperty(JobList);
}

// A member as text: missing or of another kind empty, a number in decimals.
QString memberText(const QJsonObject &job, const char *name)
{
    const QJsonValue v = job.value(QLatin1String(name));
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return v.toVariant().toString();
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return QString();
}

// Appends the part after the separator when both have a text.
void appendPart(QString &text, const QString &separator, const QString &part)
{
    if (part.isEmpty())
        return;
    if (!text.isEmpty())
        text += separator;
    text += part;
}

} // namespace

MCJobData MCJobData::fromJson(const QJsonValue &value)
{
    MCJobData job;
    if (!value.isObject())
        return job;
    const QJsonObject o = value.toObject();
    job.jobUid = memberText(o, "AcquisitionJobUID");
    job.stationName = memberText(o, "StationName");
    job.patientId = memberText(o, "PatientID");
    // "Muster^Anna^Maria" gives "Muster" and "Anna", further parts are dropped. value() returns an
    // empty text for a missing part, so a name without "^" is all last name.
    const QStringList name = memberText(o, "PatientName").split(QLatin1Char('^'));
    job.lastName = name.value(0);
    job.firstName = name.value(1);
    // Built from the fields above, so it has to come after them.
    job.displayText = displayTextOf(job);
    return job;
}

// Last name "Muster", no first name, id "17" and station "PC1" give "Muster, 17 - PC1"; a job with
// a station alone gives "PC1" without a leading separator.
QString MCJobData::displayTextOf(const MCJobData &job)
{
    QString text = job.lastName;
    appendPart(text, QStringLiteral(", "), job.firstName);
    appendPart(text, QStringLiteral(", "), job.patientId);
    appendPart(text, QStringLiteral(" - "), job.stationName);
    return text;
}

bool MCJobData::parseList(const QByteArray &text, QList<MCJobData> &jobs)
{
    // The controller's buffer may end in its terminating zero.
    const QByteArray bytes = text.left(text.indexOf('\0') >= 0 ? text.indexOf('\0') : text.size());
    if (bytes.trimmed().isEmpty())
        return false;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return false;
    // Cleared only once the text has parsed, so a failed read keeps the old jobs. The text "{}"
    // gets this far and returns true with no jobs, which is how an emptied list differs from an
    // unreadable one.
    jobs.clear();
    // QJsonObject keeps its members sorted by name.
    const QJsonObject list = document.object();
    // Names sort as text: "1", "2" and "10" come out as "1", "10", "2". A member that is no object
    // still takes a place in the list, with empty fields.
    for (auto it = list.constBegin(); it != list.constEnd(); ++it)
        jobs.append(fromJson(it.value()));
    return true;
}

ScannerWorkflowMC::ScannerWorkflowMC(QWidget *parent) : OperativeScreen(parent)
{
    connect(db(), &PropertyDatabase::changed, this, &ScannerWorkflowMC::propertyChanged);
    setMarker(QStringLiteral("scannerworkflow"), true);
}

QString ScannerWorkflowMC::waitingText(const MCJobData &job)
{
    QString text = job.lastName;
    appendPart(text, QStringLiteral(", "), job.firstName);
    appendPart(text, QStringLiteral("\n"), job.patientId);
    appendPart(text, QStringLiteral("\n"), job.stationName);
    appendPart(text, QStringLiteral("\n\n"), tr("Warte auf PC ..."));
    return text;
}

// Walks m_jobs in the same order as jobUids(). The two lists must stay parallel, because the
// selection answers with a position that selectionClosed() looks up in m_jobs.
QStringList ScannerWorkflowMC::displayTexts() const
{
    QStringList texts;
    for (const MCJobData &job : m_jobs)
        texts.append(job.displayText);
    return texts;
}

QStringList ScannerWorkflowMC::jobUids() const
{
    QStringList uids;
    for (const MCJobData &job : m_jobs)
        uids.append(job.jobUid);
    return uids;
}

void ScannerWorkflowMC::screenInit(const QVariantMap &params)
{
    // Starts the polling of the counter that propertyChanged() reacts to; screenDeinit() takes the
    // registration back.
    if (AbstractConnector *dcp = globalDcp())
        dcp->registerProperty(JobChangeCount, Poll1s);
    OperativeScreen::screenInit(params);
    initWorkflow();
}

bool ScannerWorkflowMC::initWorkflow()
{
    // The count goes to the log only; what happens next depends on the parsed list.
    const int count = intValue(ID_JOBCOUNT());
    updateJobList();
    qDebug() << Q_FUNC_INFO << "jobs read" << m_jobs.size() << "SmJobCount" << count;
    // Must be set before nextScreen(), which uses it up in STATE_SELECTION: the list read above is
    // what the database already held, and the selection then asks for a fresh one.
    m_refreshPending = true;
    // Opened on a job count the list does not bear out: an empty list that
    // the re-read leaves empty closes the workflow as a change of the
    // counter would, instead of a selection without a way out.
    if (m_jobs.isEmpty())
        QTimer::singleShot(EmptyListTimeoutMs, this, &ScannerWorkflowMC::joblistTimeout);
    return nextScreen();
}

void ScannerWorkflowMC::updateJobList()
{
    const QByteArray data = db()->find(ID_JOBLIST()).value.toUtf8();
    qDebug() << "getJobList data.size()= " << data.size();
    // An empty property keeps the jobs already known instead of counting as an empty list.
    if (data.isEmpty())
        return;
    // The list holds patients' names and ids: the log gets sizes and job
    // ids only.
    if (!MCJobData::parseList(data, m_jobs)) {
        qDebug() << "getJobList parsing failed";
        return;
    }
    for (const MCJobData &job : std::as_const(m_jobs))
        qDebug() << "ID" << job.jobUid;
    qDebug() << "getJobList parsing is done, " << m_jobs.size() << " Jobs found.";
}

bool ScannerWorkflowMC::nextScreen()
{
    qDebug() << Q_FUNC_INFO << "State: " << m_state;
    switch (m_state) {
    case STATE_SELECTION: {
        qDebug() << Q_FUNC_INFO << "STATE_SELECTION";
        if (m_refreshPending) {
            // Cleared before the re-read, so that later counter changes are again handled at once
            // by propertyChanged().
            m_refreshPending = false;
            rereadJobList();
        }
        // Runs each time the selection opens, so a way back into this state needs no clearing of
        // its own.
        Scanner()->setActiveMCJob(QString());
        // A list of variants: the screen manager leaves it as it is (no
        // "$prop(...)" of a PC's text is replaced on the way).
        QVariantList texts;
        for (const QString &text : displayTexts())
            texts.append(text);
        QVariantList uids;
        for (const QString &uid : jobUids())
            uids.append(uid);
        // The cast gives null if another kind of screen was opened, and the QPointer turns null
        // when the screen is destroyed; propertyChanged() tests it before updating the list.
        m_selectionScreen = qobject_cast<ScannerMultiConnectScreen *>(
            openScreen(QStringLiteral("ScannerMultiConnectScreen"),
                       {{QStringLiteral("list"), texts},
                        {QStringLiteral("uids"), uids},
                        {QStringLiteral("screenheadline"), QStringLiteral("TXT_INFO_SCANMANAGER_JOBS")}}));
        return false;
    }
    case STATE_PCMESSAGE:
        qDebug() << Q_FUNC_INFO << "STATE_PCMESSAGE";
        Scanner()->setActiveMCJob(m_currentJob.jobUid);
        openScreen(QStringLiteral("MessageScreen"),
                   {{QStringLiteral("importance"), 6},
                    {QStringLiteral("text"), WorkflowRequest::plainLines(waitingText(m_currentJob))},
                    {QStringLiteral("buttons"), QStringList{QStringLiteral("ButtonBack")}}});
        return false;
    case STATE_SCANNING:
        qDebug() << Q_FUNC_INFO << "STATE_SCANNING";
        openScreen(QStringLiteral("ScannerWorkflowScanManager"),
                   {{QStringLiteral("buttonback"), QStringLiteral("TXT_BUTTONBACK_SCANMANAGER")}});
        return false;
    // Reached with STATE_END. The caller closes this screen on true.
    default:
        qDebug() << Q_FUNC_INFO << "last state reached, ending the workflow";
        return true;
    }
}

void ScannerWorkflowMC::propertyChanged(int id)
{
    // Negative ids are dropped before they can equal one of the cached ids.
    if (m_closed || id < 0)
        return;
    if (id == ID_JOBCHANGECOUNT()) {
        // A job picked by hand is not disturbed: the re-read waits until the selection opens
        // again. An auto-activated job needs the new list at once, since that list decides whether
        // it is withdrawn.
        if ((m_state == STATE_PCMESSAGE || m_state == STATE_SCANNING) && !m_autoActivated) {
            m_refreshPending = true;
        } else if (!m_refreshPending) {
            // Covers a re-read after which no change of the list is reported, when the branch for
            // ID_JOBLIST would not run.
            QTimer::singleShot(EmptyListTimeoutMs, this, &ScannerWorkflowMC::joblistTimeout);
            rereadJobList();
        }
    } else if (id == ID_JOBLIST()) {
        qDebug() << Q_FUNC_INFO << "Job list hast changed. State=" << m_state
                 << " autoactive job: " << (m_autoActivated ? "true" : "false");
        if (m_state == STATE_SELECTION) {
            updateJobList();
            if (m_jobs.isEmpty()) {
                WorkflowRequest::request(this, STATE_END);
            } else if (m_jobs.size() == 1) {
                // Set before the request, because STATE_PCMESSAGE takes the uid and the message
                // text from m_currentJob.
                m_currentJob = m_jobs.first();
                m_autoActivated = true;
                WorkflowRequest::request(this, STATE_PCMESSAGE);
            } else if (m_selectionScreen) {
                // The open selection is refreshed in place, texts and uids together.
                QStringList texts = displayTexts();
                m_selectionScreen->updateList(texts, jobUids());
            }
        } else if ((m_state == STATE_PCMESSAGE || m_state == STATE_SCANNING) && m_autoActivated) {
            updateJobList();
            // Auto-activation holds only for a single job: with a second one the user has to
            // choose, with none there is nothing left to wait for.
            if (m_jobs.size() != 1) {
                Scanner()->setActiveMCJob(QString());
                // Reset before the request, so that another list change on the way to the
                // selection does not withdraw the job twice.
                m_autoActivated = false;
                WorkflowRequest::request(this, STATE_SELECTION);
            }
        }
    } else if (id == ID_STATE()) {
        const int v = intValue(id);
        if (WorkflowRequest::isErrorState(v)) {
            // No state is requested with this close; from the selection, a result without a number
            // then ends the workflow in selectionClosed().
            WorkflowRequest::closeChildren(this);
        } else if (m_state == STATE_PCMESSAGE) {
            // The same three states that isCapturing() tests in the PC workflow. 1 goes back to
            // the selection, other values leave the message up.
            if (v == 4 || v == 5 || v == 6)
                WorkflowRequest::request(this, STATE_SCANNING);
            else if (v == 1)
                WorkflowRequest::request(this, STATE_SELECTION);
        } else if (m_state == STATE_SCANNING) {
            qDebug() << Q_FUNC_INFO << "STATE_SCANNING state=" << v;
            // State 6 opens the scanning step but is left out here: until 4 or 5 is reported, a
            // changed list can still withdraw an auto-activated job.
            if (v == 4 || v == 5) {
                qDebug() << Q_FUNC_INFO << "STATE_SCANNING a foil is scanning, no autodeactivation is possible anymore";
                m_autoActivated = false;
            }
        }
    }
}

// Several of these timers may be running, and none is cancelled. Each looks at the state and the
// list when it fires, so one started before jobs arrived does nothing.
void ScannerWorkflowMC::joblistTimeout()
{
    if (m_closed)
        return;
    qDebug() << Q_FUNC_INFO << "job size: " << m_jobs.size();
    if (m_state == STATE_SELECTION && m_jobs.isEmpty()) {
        qDebug() << Q_FUNC_INFO << "Job list is empty after timeout, closing workflow";
        WorkflowRequest::request(this, STATE_END);
    }
}

void ScannerWorkflowMC::selectionClosed(const QVariantMap &result)
{
    // From here on a changed list must not be sent to the closed screen.
    m_selectionScreen = nullptr;
    bool ok = false;
    const int i = result.value(QStringLiteral("value")).toString().toInt(&ok);
    // An answer without a number counts as leaving the selection, even when there are jobs in the
    // list.
    if (m_jobs.isEmpty() || !ok) {
        qDebug() << Q_FUNC_INFO << "STATE_SELECTION"
                 << "joblist is empty, closing workflow";
        m_state = STATE_END;
        return;
    }
    // The list may have changed since the screen was given it: a position
    // outside it names no job, the selection is shown again.
    if (i < 0 || i >= m_jobs.size()) {
        qDebug() << Q_FUNC_INFO << "STATE_SELECTION"
                 << "id=" << i << "outside the list of" << m_jobs.size();
        return;
    }
    qDebug() << Q_FUNC_INFO << "STATE_SELECTION"
             << "id=" << i;
    m_currentJob = m_jobs.at(i);
    if (result.value(QStringLiteral("removejob")).toBool()) {
        // The job the question was about, by its uid: the list may have
        // moved it, and another job may show the same text.
        const QString uid = result.value(QStringLiteral("jobuid"), m_currentJob.jobUid).toString();
        Scanner()->removeMCJob(uid);
        // m_state stays STATE_SELECTION, so the list opens again; the removed job leaves it when
        // the re-read is reported.
        rereadJobList();
    } else if (intValue(ID_STATE()) == 1) {
        // Reached only in system state 1; in another state m_state is unchanged and the selection
        // opens again. The user picked this job, so a changed list must not withdraw it.
        m_autoActivated = false;
        m_state = STATE_PCMESSAGE;
    }
}

void ScannerWorkflowMC::screenChildClosed(const QVariantMap &result)
{
    const int r = result.value(QStringLiteral("requestedState")).toInt();
    const QString b = result.value(QStringLiteral("button")).toString();
    qDebug() << Q_FUNC_INFO << result.value(QStringLiteral("screenname")).toString() << m_state << "\"" + b + "\"" << r;
    if (b.isEmpty() && r == 0)
        qDebug() << Q_FUNC_INFO << "***** button is empty, no state was requested. *****";
    // Checked first, so an abort closes the workflow in whatever state it is, even if a state was
    // requested as well.
    if (b == QLatin1String("ButtonAbort")) {
        qDebug() << Q_FUNC_INFO << "ButtonAbort was pressed, closing screen.";
        closeScreen(QVariantMap());
        return;
    }
    if (m_state == STATE_PCMESSAGE) {
        if (b == QLatin1String("ButtonBack"))
            m_state = STATE_SELECTION;
    } else if (m_state == STATE_SCANNING) {
        if (b == QLatin1String("ButtonBack")) {
            Scanner()->setActiveMCJob(QString());
            m_state = STATE_SELECTION;
        } else if (b == QLatin1String("ButtonForward")) {
            m_state = STATE_SELECTION;
        }
    } else if (m_state == STATE_SELECTION) {
        selectionClosed(result);
    }
    // Applied last so that a request wins over the handling above. When a job is auto-activated,
    // the selection closes without a number, selectionClosed() sets STATE_END, and the requested
    // STATE_PCMESSAGE replaces it here.
    if (r != 0)
        m_state = r;
    if (nextScreen())
        closeScreen(QVariantMap());
}

void ScannerWorkflowMC::screenDeinit()
{
    // Set first, so that a timer still running or a notification during the teardown finds the
    // workflow closed.
    m_closed = true;
    if (AbstractConnector *dcp = globalDcp())
        dcp->unregisterProperty(JobChangeCount);
    OperativeScreen::screenDeinit();
}
