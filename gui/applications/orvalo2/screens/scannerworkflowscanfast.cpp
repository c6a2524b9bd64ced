#include "scannerworkflowscanfast.h"

#include <QDebug>

#include "abstractconnector.h"
#include "dcpvrocommand.h"
#include "imagedata.h"
#include "propertydatabase.h"
#include "scannermodemanager.h"
#include "scannerworkflowscanning.h"
#include "screengeometrymanager.h"
#include "screenmanager.h"

REGISTER_SCREEN(ScannerWorkflowScanQuickAll)
REGISTER_SCREEN(ScannerWorkflowScanQuickIntra)
REGISTER_SCREEN(ScannerWorkflowScanQuickOpg)
REGISTER_SCREEN(ScannerWorkflowScanService)

namespace {

const QString AcquisitionModeKey = QStringLiteral("imagedata/AcquisitionModeID");
// Carried by the warning of refused metadata, so that its close is known.
const QString MetaDataRefused = QStringLiteral("metaDataRefused");

int ID_SDCARD_PATH()
{
    static const int id = PropertyDatabase::getInstance()->id(QStringLiteral("StoragePath"));
    return id;
}

// An existing key's new text (update never creates a key).
void updateSetting(const QString &key, const QString &text)
{
    PropertyDatabase *db = PropertyDatabase::getInstance();
    db->update(db->find(key), text);
}

} // namespace

ScannerWorkflowScanQuick::ScannerWorkflowScanQuick(QWidget *parent) : OperativeScreen(parent)
{
    connect(PropertyDatabase::getInstance(), &PropertyDatabase::changed, this, &ScannerWorkflowScanQuick::propertyChanged);
    updateSetting(QStringLiteral("imagedata/LegacyObjectTypeID"), QString());
    setMarker(QStringLiteral("scannerworkflow"), true);
}

QString ScannerWorkflowScanQuick::getScreenHeadline() const
{
    return QString();
}

int ScannerWorkflowScanQuick::getModeCategory() const
{
    return ScreenManager::getInstance()->getUserLevel() < 2 ? 127 : 255;
}

void ScannerWorkflowScanQuick::screenInit(const QVariantMap &params)
{
    OperativeScreen::screenInit(params);
    if (!PropertyDatabase::getInstance()->find(ID_SDCARD_PATH()).value.isEmpty())
        initWorkflow();
    else
        showNoCard();
}

void ScannerWorkflowScanQuick::showNoCard()
{
    openScreen(QStringLiteral("MessageScreen"), {{QStringLiteral("text"), tr("Keine Speicherkarte vorhanden.")},
                                                 {QStringLiteral("importance"), 6},
                                                 {QStringLiteral("buttons"), QStringLiteral("ButtonOk")},
                                                 {QStringLiteral("closeWorkflow"), true}});
}

bool ScannerWorkflowScanQuick::initWorkflow()
{
    PropertyDatabase *db = PropertyDatabase::getInstance();
    const QString key = getLastAcquisitionMode();
    const int id = key.isEmpty() ? -1 : db->id(key);
    if (id >= 0 && !db->find(id).value.isEmpty()) {
        m_state = STATE_SCANNING;
        updateSetting(AcquisitionModeKey, db->find(id).value);
    }
    qDebug() << Q_FUNC_INFO << "initWorkflow state" << m_state;
    return nextScreen(0);
}

bool ScannerWorkflowScanQuick::nextScreen(int step)
{
    m_state += step;
    for (;;) {
        switch (m_state) {
        case STATE_SCANNING: {
            qDebug() << Q_FUNC_INFO << "STATE_SCANNING";
            // Images without this job's metadata would carry the last job's
            // patient: no scan then.
            const int rc = Scanner()->setMetaData(ImageData());
            if (rc != 0) {
                qWarning() << Q_FUNC_INFO << "the controller refused the metadata, rc" << rc;
                openScreen(QStringLiteral("MessageScreen"),
                           {{QStringLiteral("text"), ScannerWorkflowScanning::startRefusedText()},
                            {QStringLiteral("importance"), 4},
                            {QStringLiteral("buttons"), QStringLiteral("ButtonOk")},
                            {MetaDataRefused, true}});
                return false;
            }
            openScreen(QStringLiteral("ScannerWorkflowScanning"),
                       {{QStringLiteral("buttonback"), QStringLiteral("TXT_BUTTONBACK_SCANFAST")}});
            return false;
        }
        case STATE_IMAGEPROCESSING: {
            qDebug() << Q_FUNC_INFO << "STATE_IMAGEPROCESSING";
            QList<unsigned long> ids;
            Scanner()->getSessionImageList(ids);
            QList<ImageData> images;
            for (unsigned long id : std::as_const(ids)) {
                ImageData data;
                if (Scanner()->getImageMetaData(id, data) == 0)
                    images.append(data);
            }
            const bool single = ScreenGeometryManager::getInstance()->applicationLayout() == APP_PEMOVIEW;
            openScreen(QStringLiteral("ImageProcessorScreen"),
                       {{QStringLiteral("imagelist"), QVariant::fromValue(images)},
                        {QStringLiteral("mode"), single ? QStringLiteral("single") : QStringLiteral("multiple")}});
            return false;
        }
        case STATE_MODE: {
            qDebug() << Q_FUNC_INFO << "STATE_MODE";
            const unsigned int flags = getModeFlags();
            const QList<const ScanMode *> modes =
                ScannerModeManager::getInstance()->getModes(quint8(getModeCategory()), flags);
            if (modes.isEmpty()) {
                qDebug() << Q_FUNC_INFO << "no scanmodes with mode flags=" << Qt::hex << flags << "found.";
                openScreen(QStringLiteral("MessageScreen"),
                           {{QStringLiteral("text"), tr("No scanner modes for class available")},
                            {QStringLiteral("importance"), 5},
                            {QStringLiteral("buttons"), QStringList{QString(), QString(), QStringLiteral("ButtonOk")}}});
                return false;
            }
            if (modes.size() == 1) {
                const quint32 uuid = modes.first()->uuid;
                qDebug() << Q_FUNC_INFO << "autoselecting scanmode " << Qt::hex << uuid << ", the only one with mode flags="
                         << flags;
                if (uuid != 0) {
                    const QString text = ScannerModeManager::modeIdText(uuid);
                    updateSetting(AcquisitionModeKey, text);
                    updateSetting(QStringLiteral("Job/AcquisitionModeIDLast"), text);
                }
                // Skipped in the direction of travel; the start counts as forward.
                m_state += step < 0 ? step : (step == 0 ? 1 : step);
                continue;
            }
            const quint32 current = ScannerModeManager::modeNumber(PropertyDatabase::getInstance()->find(AcquisitionModeKey).value);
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
    const QString child = result.value(QStringLiteral("screenname")).toString();
    qDebug() << Q_FUNC_INFO << "from " << child;
    if (result.value(QStringLiteral("noSDCard")).toBool()) {
        showNoCard();
        return;
    }
    const int requested = result.value(QStringLiteral("requestedState")).toInt();
    QString button = result.value(QStringLiteral("button")).toString();
    if (result.value(MetaDataRefused).toBool())
        button = QStringLiteral("ButtonBack");

    auto endNow = [this, &button] {
        qDebug() << Q_FUNC_INFO << "closing screen buttonName=" << button;
        closeScreen();
    };
    int step = 1;
    if (button == QLatin1String("ButtonBack")) {
        step = -1;
    } else if (button == QLatin1String("ButtonAbort") || (button.isEmpty() && requested == 0)) {
        endNow();
        return;
    }
    if (result.value(QStringLiteral("closeWorkflow")).toBool()) {
        endNow();
        return;
    }

    switch (m_state) {
    case STATE_SCANNING:
        qDebug() << Q_FUNC_INFO << "returning from STATE_SCANNING with button text " << button << step;
        break;
    case STATE_IMAGEPROCESSING:
        m_state = STATE_ENDED;
        step = 0;
        break;
    case STATE_MODE: {
        if (child == QLatin1String("MessageScreen")) {
            step = -1;
            break;
        }
        const quint32 uuid = result.value(QStringLiteral("modeUuid")).toUInt();
        if (uuid == 0)
            break;
        const QString text = ScannerModeManager::modeIdText(uuid);
        updateSetting(AcquisitionModeKey, text);
        const QString key = getLastAcquisitionMode();
        if (key.isEmpty())
            break;
        if (PropertyDatabase::getInstance()->id(key) >= 0) {
            updateSetting(key, text);
        } else if (AbstractConnector *props = AbstractConnector::instance(QStringLiteral("PropConnector"))) {
            props->createNewProperty(key, text);
        } else {
            qCritical() << "Connector " << "PropConnector" << " does not exist. Cannot insert last scanmode to DB.";
        }
        break;
    }
    default:
        break;
    }
    if (requested != 0) {
        m_state = requested;
        step = 0;
    }
    if (nextScreen(step))
        closeScreen();
}

void ScannerWorkflowScanQuick::propertyChanged(const int id)
{
    if (id < 0 || id != ID_SDCARD_PATH() || m_state < STATE_MODE || m_state > STATE_IMAGEPROCESSING)
        return;
    if (!PropertyDatabase::getInstance()->find(id).value.isEmpty() || m_state == STATE_SCANNING)
        return;
    const QVariantMap result{{QStringLiteral("noSDCard"), true}};
    if (ScreenManager::getInstance()->getActiveScreen() == this)
        screenChildClosed(result);
    else
        ScreenManager::getInstance()->closeScreensToScreen(this, result);
}

void ScannerWorkflowScanQuick::screenDeinit()
{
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
    return QStringLiteral("Job/AcquisitionModeIDQuickOpgLast");
}
