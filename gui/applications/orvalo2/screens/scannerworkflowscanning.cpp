/*
 * Carries out one scan, from waiting for the plate to the end of reading, using two variables:
 * m_step selects the child screen, and m_startStop records whether the scan is started, running or
 * stopped. nextScreen starts the scan if needed and opens the child for the step. A change of
 * SystemState reaches propertyChanged, which turns it into a requestedState; screenChildClosed
 * takes that or the child's button, sets m_step and calls nextScreen again. The step closes with
 * ButtonForward, ButtonBack or ButtonAbort for the screen below. The two subclasses keep the same
 * states but replace what starting and stopping do.
 */
#include "scannerworkflowscanning.h"

#include <QDebug>

#include "dcpvrocommand.h"
#include "imagedata.h"
#include "propertydatabase.h"
#include "scanpreview.h"
#include "scanpreviewscreen.h"
#include "scannermodemanager.h"
#include "screengeometrymanager.h"
#include "screenmanager.h"

REGISTER_SCREEN(ScannerWorkflowScanning)
REGISTER_SCREEN(ScannerWorkflowOnline)
REGISTER_SCREEN(ScannerWorkflowScanManager)

namespace {

const int WarningImportance = 4;

int ID_STATE()
{
    // The id is looked up at the first call and kept for the life of the process, so later
    // property changes cost only a comparison.
    static const int id = PropertyDatabase::getInstance()->id(QStringLiteral("SystemState"));
    return id;
}

int ID_ACQUISITION_MODE()
{
    static const int id = PropertyDatabase::getInstance()->id(QStringLiteral("imagedata/AcquisitionModeID"));
    return id;
}

int systemState()
{
    // An empty or non-numeric value reads as 0, which none of the state checks here match, so it
    // causes no transition.
    return PropertyDatabase::getInstance()->find(ID_STATE()).value.toInt(nullptr, 10);
}

bool isErrorState(int s)
{
    return s >= 100 && s <= 200;
}

// Appends the text after ", " when both sides have one.
void appendPart(QString &line, const QString &part)
{
    if (!line.isEmpty() && !part.isEmpty())
        line += QStringLiteral(", ");
    line += part;
}

} // namespace

ScannerWorkflowScanning::ScannerWorkflowScanning(QWidget *parent) : OperativeScreen(parent)
{
    setMarker(QStringLiteral("scannerscanning"), true);
    connect(PropertyDatabase::getInstance(), &PropertyDatabase::changed, this,
            &ScannerWorkflowScanning::propertyChanged);
}

void ScannerWorkflowScanning::screenInit(const QVariantMap &params)
{
    OperativeScreen::screenInit(params);
    m_backText = params.value(QStringLiteral("buttonback")).toString();
    m_earlyStop = params.value(QStringLiteral("earlystop")).toBool();
    // Must come before nextScreen, which may already start the scan.
    Scanner()->setPreviewSize(ScanPreview::getPreviewSize());
    nextScreen();
}

bool ScannerWorkflowScanning::nextScreen()
{
    if (m_step != STATE_SCANPREPARE && m_step != STATE_SCANREADY && m_step != STATE_PROBLEMSOLVE) {
        qDebug() << Q_FUNC_INFO << "last state reached, ending the workflow";
        return true;
    }
    if (m_step == STATE_PROBLEMSOLVE) {
        qDebug() << Q_FUNC_INFO << "STATE_PROBLEMSOLVE";
        openScreen(QStringLiteral("ScannerProblemSolveScreen"));
        return false;
    }
    if (m_step == STATE_SCANREADY)
        qDebug() << Q_FUNC_INFO << "STATE_SCANREADY";
    const int state = systemState();
    // The scanner may already be in state 4 or 5 when the step opens, with no further change to
    // report it, so the state is read here as well as in propertyChanged.
    if (m_step == STATE_SCANPREPARE && (state == 4 || state == 5)) {
        m_step = STATE_SCANREADY;
        qDebug() << Q_FUNC_INFO << "STATE_SCANREADY";
    }
    // Only STARTSTOP_INIT starts a scan. The later passes through here, one for each new child
    // screen, find another value and leave the running scan alone.
    if (m_startStop == STARTSTOP_INIT) {
        startScanning();
        if (m_startRefused) {
            QVariantMap warning;
            warning.insert(QStringLiteral("text"), startRefusedText());
            warning.insert(QStringLiteral("importance"), WarningImportance);
            warning.insert(QStringLiteral("buttons"), QStringList{QStringLiteral("ButtonOk")});
            openScreen(QStringLiteral("MessageScreen"), warning);
            return false;
        }
    }
    if (m_step == STATE_SCANREADY && m_startStop == STARTSTOP_STARTED) {
        // The change to STARTSTOP_SCANNING has to precede the early stop: from STARTSTOP_STARTED,
        // stopScanning would fall back to STARTSTOP_INIT, and the next pass would start another
        // scan. Both come before setupButtons, which reads the result.
        m_startStop = STARTSTOP_SCANNING;
        if (m_earlyStop)
            stopScanning();
    }
    QList<QVariant> buttons;
    setupButtons(buttons);

    ImageData data;
    // After a failed read the data is emptied, so the name line shows nothing rather than a partly
    // filled record.
    if (Scanner()->getMetaData(data) != 0)
        data = ImageData();

    unsigned long uuid = 0;
    if (Scanner()->getScanMode(uuid) != 0)
        uuid = 0;
    const ScanMode *mode = ScannerModeManager::getInstance()->getMode(quint32(uuid));
    // Without a known mode the flags are 0, which gives the single-foil animation outside the
    // PemoView layout, and the preview gets neither a mode name nor a waiting text.
    const quint32 flags = mode ? ScannerModeManager::modeFlags(*mode) : 0;
    const Animation animation = modeAnimation(ScreenGeometryManager::getInstance()->applicationLayout(), flags);

    QVariantMap params;
    if (m_step == STATE_SCANPREPARE)
        params.insert(QStringLiteral("txtHelp"), QStringLiteral("TXT_HELP_SCANPREPARESCREEN"));
    params.insert(QStringLiteral("numSlots"), animation.numSlots);
    params.insert(QStringLiteral("singleAnimationWidget"), animation.single);
    params.insert(QStringLiteral("modus"), mode ? mode->getNameLanguage(QString()) : QString());
    // What the waiting scan wants: the plate of its mode, where it goes.
    if (m_step == STATE_SCANPREPARE && mode)
        params.insert(QStringLiteral("waiting"), animation.numSlots == 1 ? tr("Platte in den Einzug einfuehren")
                                                 : animation.single
                                                     ? tr("Kanvo-Platte mittig ueber die zwei mittleren Einzuege")
                                                     : tr("Platte in einen Einzug einfuehren"));
    params.insert(QStringLiteral("scanning"), m_step == STATE_SCANREADY);
    params.insert(QStringLiteral("stopping"), m_startStop == STARTSTOP_STOPPED);
    params.insert(QStringLiteral("name"), nameLine(data));
    params.insert(QStringLiteral("namelabel"), QStringLiteral("TXT_PREVIEW_NAME"));
    params.insert(QStringLiteral("buttons"), buttons);
    qDebug() << Q_FUNC_INFO << "Buttons: " << buttons;
    // The cast gives null when no preview was opened; the step then runs on without a stop button.
    // Each preview is a new object and needs its own connection.
    if (auto *preview = qobject_cast<ScanPreviewScreen *>(openScreen(QStringLiteral("ScanPreviewScreen"), params)))
        connect(preview, &ScanPreviewScreen::stopRequest, this, &ScannerWorkflowScanning::requestStop);
    return false;
}

ScannerWorkflowScanning::Animation ScannerWorkflowScanning::modeAnimation(int appType, quint32 modeFlags)
{
    if (appType == APP_PEMOVIEW)
        return {1, false};
    // The intra animation needs an empty top byte and bit 0 or bit 12 set. Flags 0x1 give {4,
    // false}; 0x10 has neither bit and 0x01000001 has a filled top byte, so both give {4, true}.
    if ((modeFlags >> 24) == 0 && (modeFlags & 0x1001) != 0) {
        qDebug() << Q_FUNC_INFO << "using intra foil animations for mode flags" << Qt::hex << modeFlags;
        return {4, false};
    }
    qDebug() << Q_FUNC_INFO << "using single foil animation for mode category" << Qt::hex << modeFlags;
    return {4, true};
}

QString ScannerWorkflowScanning::startRefusedText()
{
    return tr("Der Scan konnte nicht gestartet werden.");
}

QString ScannerWorkflowScanning::nameLine(const ImageData &data)
{
    // Empty parts leave no stray separator: last name "Muster", no first name and id "17" give
    // "Muster, 17".
    QString line = data.patientLastName.getRecord().value;
    appendPart(line, data.patientFirstName.getRecord().value);
    appendPart(line, data.patientId.getRecord().value);
    return line;
}

// Each button has a place of its own, so that a tap keeps its meaning when
// the bar changes under the finger as the plate goes in: "Abbrechen" the
// first, "Zurück" the second, "Beenden" the third (where "Weiter" stands
// in the workflows), "Problembehebung" the fourth; a place without its
// button stays empty.
void ScannerWorkflowScanning::setupButtons(QList<QVariant> &buttons)
{
    const auto endAt = [&buttons] {
        buttons.append(QString());
        buttons.append(QString());
        buttons.append(QStringLiteral("ButtonEnd"));
    };
    if (m_step == STATE_SCANPREPARE) {
        switch (m_startStop) {
        case STARTSTOP_STARTED:
            if (m_abortAllowed)
                buttons.append(QStringLiteral("ButtonAbort"));
            if (!m_backText.isEmpty()) {
                // Without "Abbrechen" an empty entry holds the first place, so that the back
                // button still lands in the second.
                if (!m_abortAllowed)
                    buttons.append(QString());
                buttons.append(QStringLiteral("ButtonBack=") + m_backText);
            }
            break;
        case STARTSTOP_SCANNING:
            if (m_endAllowed)
                endAt();
            break;
        case STARTSTOP_STOPPED:
            buttons.append(QString());
            break;
        default:
            break;
        }
        return;
    }
    if (m_startStop == STARTSTOP_SCANNING && m_endAllowed)
        endAt();
    if (ScreenGeometryManager::getInstance()->applicationLayout() == APP_ORVALO2) {
        // Fills up to three entries, so the problem button becomes the fourth. With "Beenden"
        // present the list already has three and nothing is added.
        while (buttons.size() < 3)
            buttons.append(QString());
        buttons.append(QStringLiteral("ButtonProblem"));
    }
}

void ScannerWorkflowScanning::startScanning()
{
    if (m_startStop != STARTSTOP_INIT)
        return;
    const quint32 mode = ScannerModeManager::modeNumber(
        PropertyDatabase::getInstance()->find(ID_ACQUISITION_MODE()).value);
    // A refused mode must not scan in the mode the controller had before.
    int rc = Scanner()->SelectMode(mode);
    if (rc == 0)
        rc = Scanner()->Start();
    if (rc != 0) {
        qWarning() << Q_FUNC_INFO << "the controller refused the scan in mode" << Qt::hex << mode << Qt::dec << "rc"
                   << rc;
        // m_startStop stays STARTSTOP_INIT, so the cleanup in screenDeinit sends no stop request
        // for a scan that never began.
        m_startRefused = true;
        return;
    }
    m_startStop = STARTSTOP_STARTED;
}

void ScannerWorkflowScanning::stopScanning()
{
    // A scan stopped before any plate went in returns to STARTSTOP_INIT, a running one goes to
    // STARTSTOP_STOPPED. The other two values do nothing, so a stop by the user followed by
    // screenDeinit sends a single request.
    if (m_startStop == STARTSTOP_STARTED) {
        Scanner()->StopRequest();
        m_startStop = STARTSTOP_INIT;
    } else if (m_startStop == STARTSTOP_SCANNING) {
        Scanner()->StopRequest();
        m_startStop = STARTSTOP_STOPPED;
    }
}

void ScannerWorkflowScanning::requestStop()
{
    stopScanning();
}

void ScannerWorkflowScanning::propertyChanged(int id)
{
    // A negative id is turned away so that an unresolved SystemState cannot match, and a finished
    // step ignores late changes.
    if (id != ID_STATE() || id < 0 || m_step == STATE_END)
        return;
    const int state = systemState();
    qDebug() << Q_FUNC_INFO << "scanner state=" << state;
    const bool onTop = ScreenManager::getInstance()->getActiveScreen() == this;
    if (isErrorState(state)) {
        // Nothing above (no preview could be opened): the step aborts itself.
        if (onTop)
            closeScreen({{QStringLiteral("button"), QStringLiteral("ButtonAbort")}});
        else
            ScreenManager::getInstance()->closeScreensToScreen(this);
        return;
    }
    int requested = 0;
    // States 4 and 5 move from preparing to ready, and 6 moves back to waiting for the next plate.
    // State 1 ends the step, but state 2 does so only after a stop; while the scan is merely
    // started or running it is ignored. During problem solving nothing is requested, as the state
    // is read again when that screen closes.
    if (m_step == STATE_SCANPREPARE && (state == 4 || state == 5))
        requested = STATE_SCANREADY;
    else if (m_step == STATE_SCANREADY && state == 6)
        requested = STATE_SCANPREPARE;
    else if ((m_step == STATE_SCANPREPARE || m_step == STATE_SCANREADY) &&
             (state == 1 || (state == 2 && m_startStop == STARTSTOP_STOPPED)))
        requested = STATE_END;
    if (requested == 0)
        return;
    const QVariantMap result{{QStringLiteral("requestedState"), requested}};
    // With no child above, the result is handled directly. Otherwise the children are closed down
    // to the marker set in the constructor, so both strings must stay equal.
    if (onTop)
        screenChildClosed(result);
    else
        ScreenManager::getInstance()->closeScreensToMarker(QStringLiteral("scannerscanning"), result);
}

void ScannerWorkflowScanning::screenChildClosed(const QVariantMap &result)
{
    // A missing requestedState reads as 0, meaning no request, so no step may have the value 0.
    const int requested = result.value(QStringLiteral("requestedState")).toInt();
    const QString button = result.value(QStringLiteral("button")).toString();
    if (button == QLatin1String("ButtonAbort") || (button.isEmpty() && requested == 0)) {
        closeScreen({{QStringLiteral("button"), QStringLiteral("ButtonAbort")}});
        return;
    }
    // The closed warning is reported as a step back. Going on to nextScreen would try the refused
    // start again, since m_startStop is still STARTSTOP_INIT.
    if (m_startRefused) {
        closeScreen({{QStringLiteral("button"), QStringLiteral("ButtonBack")}});
        return;
    }
    switch (m_step) {
    case STATE_SCANREADY:
        if (button == QLatin1String("ButtonProblem"))
            m_step = STATE_PROBLEMSOLVE;
        break;
    case STATE_PROBLEMSOLVE: {
        // The scanner may have moved on while the problem screen was open, so the step is derived
        // from its present state: 4 or 5 is ready, 1 or 2 is the end, and anything else waits for
        // a plate.
        m_step = STATE_SCANPREPARE;
        const int state = systemState();
        if (state == 4 || state == 5)
            m_step = STATE_SCANREADY;
        else if (state == 1 || state == 2)
            m_step = STATE_END;
        break;
    }
    case STATE_SCANPREPARE:
        if (button == QLatin1String("ButtonBack")) {
            closeScreen({{QStringLiteral("button"), QStringLiteral("ButtonBack")}});
            return;
        }
        break;
    default:
        break;
    }
    // A state requested by the scanner overrides the step derived from the button.
    if (requested != 0)
        m_step = requested;
    if (nextScreen())
        closeScreen({{QStringLiteral("button"), QStringLiteral("ButtonForward")}});
}

void ScannerWorkflowScanning::screenDeinit()
{
    // Set before stopping, so that state changes caused by the stop are ignored by
    // propertyChanged.
    m_step = STATE_END;
    stopScanning();
    OperativeScreen::screenDeinit();
}

ScannerWorkflowOnline::ScannerWorkflowOnline(QWidget *parent) : ScannerWorkflowScanning(parent)
{
    m_abortAllowed = false;
    m_endAllowed = false;
}

void ScannerWorkflowOnline::startScanning()
{
    qDebug() << Q_FUNC_INFO;
    if (m_startStop != STARTSTOP_INIT)
        return;
    // Only the record changes; no mode is selected and the controller is not told to start. This
    // start therefore never sets m_startRefused, and the refusal warning does not appear.
    m_startStop = STARTSTOP_STARTED;
    qDebug() << Q_FUNC_INFO << "STARTSTOP_STARTED";
}

void ScannerWorkflowOnline::stopScanning()
{
    qDebug() << Q_FUNC_INFO;
    if (m_startStop == STARTSTOP_STARTED) {
        m_startStop = STARTSTOP_INIT;
        qDebug() << Q_FUNC_INFO << "STARTSTOP_INIT";
    } else if (m_startStop == STARTSTOP_SCANNING) {
        m_startStop = STARTSTOP_STOPPED;
        qDebug() << Q_FUNC_INFO << "STARTSTOP_STOPPED";
    }
}

ScannerWorkflowScanManager::ScannerWorkflowScanManager(QWidget *parent) : ScannerWorkflowOnline(parent)
{
    // Runs after the base constructor, which had switched "Beenden" off; "Abbrechen" stays off.
    m_endAllowed = true;
}

void ScannerWorkflowScanManager::stopScanning()
{
    qDebug() << Q_FUNC_INFO;
    if (m_startStop == STARTSTOP_STARTED) {
        // Nothing was read: the job stays in the list.
        m_startStop = STARTSTOP_INIT;
        qDebug() << Q_FUNC_INFO << "STARTSTOP_INIT";
    } else if (m_startStop == STARTSTOP_SCANNING) {
        // The job's name has to be fetched first, because the next call clears the active job and
        // the removal still needs it.
        const QString job = Scanner()->getActiveMCJob();
        Scanner()->setActiveMCJob(QString());
        Scanner()->removeMCJob(job);
        m_startStop = STARTSTOP_STOPPED;
        qDebug() << Q_FUNC_INFO << "STARTSTOP_STOPPED";
    }
}
