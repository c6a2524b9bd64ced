/*
 * Leads from the choice of a scan mode through scanning to the images, with m_state telling which
 * child screen stands above. screenInit looks for the card and calls initWorkflow, which picks the
 * first state; after that the closing of a child runs screenChildClosed, which keeps a chosen mode
 * and has nextScreen make the step. The subclasses differ only in the mode flags and in the key of
 * the remembered mode. The mode travels in the setting imagedata/AcquisitionModeID, which must be
 * written before the scanning step opens, because that step reads it from there.
 */
#include "scannerworkflowscanfast.h"

#include <QDebug>

#include <algorithm>

#include "dcpvrocommand.h"
#include "imagedata.h"
#include "propertydatabase.h"
#include "scannermodemanager.h"
#include "scanworkflowsteps.h"
#include "screenmanager.h"

// Only the four subclasses can be registered: the base leaves getLastAcquisitionMode and
// getModeFlags pure virtual and cannot be created.
REGISTER_SCREEN(ScannerWorkflowScanQuickAll)
REGISTER_SCREEN(ScannerWorkflowScanQuickIntra)
REGISTER_SCREEN(ScannerWorkflowScanQuickOpg)
REGISTER_SCREEN(ScannerWorkflowScanService)

using namespace ScanWorkflowSteps;

namespace {

const QString AcquisitionModeKey = QStringLiteral("imagedata/AcquisitionModeID");

} // namespace

ScannerWorkflowScanQuick::ScannerWorkflowScanQuick(QWidget *parent) : OperativeScreen(parent)
{
    connect(PropertyDatabase::getInstance(), &PropertyDatabase::changed, this,
            &ScannerWorkflowScanQuick::propertyChanged);
    // No imaged object is asked for in a quick scan, so an object type from an earlier job is
    // emptied here.
    updateSetting(QStringLiteral("imagedata/LegacyObjectTypeID"), QString());
    setMarker(QStringLiteral("scannerworkflow"), true);
}

QString ScannerWorkflowScanQuick::getScreenHeadline() const
{
    return QString();
}

int ScannerWorkflowScanQuick::getModeCategory() const
{
    // The callers cast the result to quint8, so an override has to stay within 0 to 255.
    return ScreenManager::getInstance()->getUserLevel() < 2 ? 127 : 255;
}

void ScannerWorkflowScanQuick::screenInit(const QVariantMap &params)
{
    OperativeScreen::screenInit(params);
    if (cardPresent())
        initWorkflow();
    else
        showNoCard();
}

void ScannerWorkflowScanQuick::showNoCard()
{
    openNoCardMessage(this, tr("Keine Speicherkarte vorhanden."));
}

bool ScannerWorkflowScanQuick::initWorkflow()
{
    PropertyDatabase *db = PropertyDatabase::getInstance();
    const QString key = getLastAcquisitionMode();
    // An empty key gives -1 without a lookup. The service workflow takes this path: remembered
    // stays empty, m_state stays STATE_MODE, and the mode is asked for at each start.
    const int id = key.isEmpty() ? -1 : db->id(key);
    const QString remembered = id >= 0 ? db->find(id).value : QString();
    if (!remembered.isEmpty()) {
        // The all-class and the intraoral workflow share their key: a mode
        // chosen in one need not be one that the other offers.
        const quint32 uuid = ScannerModeManager::modeNumber(remembered);
        const QList<const ScanMode *> modes = ScannerModeManager::getInstance()->getOfferedModes(
            quint8(getModeCategory()), getModeFlags());
        if (std::any_of(modes.cbegin(), modes.cend(), [uuid](const ScanMode *mode) { return mode->uuid == uuid; })) {
            // The mode choice is passed over but stays reachable: a step back from scanning gives
            // 2 - 1 = 1, STATE_MODE.
            m_state = STATE_SCANNING;
            updateSetting(AcquisitionModeKey, remembered);
        } else {
            qDebug() << Q_FUNC_INFO << "the remembered mode" << remembered << "is not one of the workflow's modes";
        }
    }
    qDebug() << Q_FUNC_INFO << "initWorkflow state" << m_state;
    return nextScreen(0);
}

bool ScannerWorkflowScanQuick::nextScreen(int step)
{
    // The loop runs until a state opens a screen or the number leaves the range 1 to 3. With a
    // single offered mode, a step of -1 from scanning goes 2 to 1, takes the mode, goes on to 0
    // and returns true, so the workflow ends instead of bouncing forward into scanning again.
    m_state += step;
    for (;;) {
        switch (m_state) {
        case STATE_SCANNING: {
            qDebug() << Q_FUNC_INFO << "STATE_SCANNING";
            // The metadata is a default ImageData, since this workflow collects no patient values.
            startScanning(this, ImageData(), QStringLiteral("TXT_BUTTONBACK_SCANFAST"));
            return false;
        }
        case STATE_IMAGEPROCESSING: {
            qDebug() << Q_FUNC_INFO << "STATE_IMAGEPROCESSING";
            openSessionBrowser(this, Scanner());
            return false;
        }
        case STATE_MODE: {
            qDebug() << Q_FUNC_INFO << "STATE_MODE";
            const unsigned int flags = getModeFlags();
            const QList<const ScanMode *> modes = ScannerModeManager::getInstance()->getOfferedModes(
                quint8(getModeCategory()), flags);
            if (modes.isEmpty()) {
                qDebug() << Q_FUNC_INFO << "no scanmodes with mode flags=" << Qt::hex << flags << "found.";
                openScreen(
                    QStringLiteral("MessageScreen"),
                    {{QStringLiteral("text"), tr("No scanner modes for class available")},
                     {QStringLiteral("importance"), 5},
                     {QStringLiteral("buttons"), QStringList{QString(), QString(), QStringLiteral("ButtonOk")}}});
                return false;
            }
            if (modes.size() == 1) {
                const quint32 uuid = modes.first()->uuid;
                qDebug() << Q_FUNC_INFO << "autoselecting scanmode " << Qt::hex << uuid
                         << ", the only one with mode flags=" << flags;
                takeMode(uuid, QStringLiteral("Job/AcquisitionModeIDLast"));
                // Skipped in the direction of travel; the start counts as forward.
                m_state += step < 0 ? step : (step == 0 ? 1 : step);
                continue;
            }
            // The job's present mode goes along, so that the selection screen knows it when the
            // user steps back from scanning.
            const quint32 current = ScannerModeManager::modeNumber(
                PropertyDatabase::getInstance()->find(AcquisitionModeKey).value);
            openScreen(QStringLiteral("ScannerModeSelectionScreen"),
                       {{QStringLiteral("buttons"),
                         QStringList{QStringLiteral("ButtonAbort"), QString(), QStringLiteral("ButtonForward")}},
                        {QStringLiteral("screenheadline"), QStringLiteral("TXT_INFO_SCANPROJECT_MODUS")},
                        {QStringLiteral("txtHelp"), QStringLiteral("TXT_HELP_MODESELECTIONSCREEN")},
                        {QStringLiteral("modeUuid"), current},
                        {QStringLiteral("modeFlags"), flags},
                        {QStringLiteral("modeCategory"), getModeCategory()}});
            return false;
        }
        default:
            qDebug() << Q_FUNC_INFO << "last state reached, ending the workflow";
            return true;
        }
    }
}

void ScannerWorkflowScanQuick::screenChildClosed(const QVariantMap &result)
{
    // The middle lambda handles the result of the state being left, the last one makes the step.
    // The middle one holds result by reference, so it must not be kept beyond this call.
    followChild(
        this, result, m_state, {STATE_MODE, STATE_IMAGEPROCESSING, STATE_ENDED}, [this] { showNoCard(); },
        [this, &result](const QString &, int &step) {
            if (m_state == STATE_SCANNING) {
                qDebug() << Q_FUNC_INFO << "returning from STATE_SCANNING with button text "
                         << result.value(QStringLiteral("button")).toString() << step;
            } else if (m_state == STATE_MODE) {
                // A result without modeUuid reads as 0. Only a mode that takeMode answers with a
                // text is remembered, and an empty key, as in the service workflow, stores
                // nothing.
                const QString text = takeMode(result.value(QStringLiteral("modeUuid")).toUInt(), QString());
                const QString key = getLastAcquisitionMode();
                if (!text.isEmpty() && !key.isEmpty())
                    storeSetting(key, text);
            }
        },
        [this](int step) { return nextScreen(step); });
}

void ScannerWorkflowScanQuick::propertyChanged(const int id)
{
    // The card is watched in states 1 and 3 only. Scanning is left out, and STATE_ENDED lies
    // outside the range, so a closed workflow no longer reacts.
    watchCard(this, id, m_state >= STATE_MODE && m_state <= STATE_IMAGEPROCESSING && m_state != STATE_SCANNING);
}

void ScannerWorkflowScanQuick::screenDeinit()
{
    // Set before the base class cleans up, so that a property change arriving meanwhile finds the
    // card watch off.
    m_state = STATE_ENDED;
    OperativeScreen::screenDeinit();
}

QString ScannerWorkflowScanQuickAll::getLastAcquisitionMode() const
{
    return QStringLiteral("Job/AcquisitionModeIDQuickLast");
}

QString ScannerWorkflowScanQuickIntra::getLastAcquisitionMode() const
{
    return QStringLiteral("Job/AcquisitionModeIDQuickLast");
}

QString ScannerWorkflowScanQuickOpg::getLastAcquisitionMode() const
{
    // A key of its own: a quick scan of the other kinds does not replace the mode remembered here.
    return QStringLiteral("Job/AcquisitionModeIDQuickOpgLast");
}
