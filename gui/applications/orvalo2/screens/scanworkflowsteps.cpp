/*
 * Holds no workflow state of its own: the calling workflow passes in its screen, its state
 * variable and its callbacks. The path through it starts with startScanning(), and each closed
 * child comes back through followChild(), where stepOf() turns the result into a direction and the
 * workflow's own callbacks do the rest. Messages opened here carry marker keys in their
 * parameters, which are looked for again in the result of their close. Card presence is read from
 * the property database at each call, so there is no copy to keep in step.
 */
#include "scanworkflowsteps.h"

#include <QDebug>

#include "abstractconnector.h"
#include "basescreen.h"
#include "dcpvrocommand.h"
#include "imagedata.h"
#include "propertydatabase.h"
#include "scannermodemanager.h"
#include "scannerworkflowscanning.h"
#include "screengeometrymanager.h"
#include "screenmanager.h"

namespace ScanWorkflowSteps {

namespace {

// Carried by the warning of refused metadata, so that its close is known.
const QString MetaDataRefused = QStringLiteral("metaDataRefused");

} // namespace

int storagePathId()
{
    static const int id = PropertyDatabase::getInstance()->id(QStringLiteral("StoragePath"));
    return id;
}

bool cardPresent()
{
    return !PropertyDatabase::getInstance()->find(storagePathId()).value.isEmpty();
}

void updateSetting(const QString &key, const QString &text)
{
    PropertyDatabase *db = PropertyDatabase::getInstance();
    db->update(db->find(key), text);
}

void storeSetting(const QString &key, const QString &text)
{
    // A negative id means the key does not exist yet. If the connector is missing as well, the
    // text is not stored and only the log tells of it.
    if (PropertyDatabase::getInstance()->id(key) >= 0)
        updateSetting(key, text);
    else if (AbstractConnector *props = AbstractConnector::instance(QStringLiteral("PropConnector")))
        props->createNewProperty(key, text);
    else
        qCritical() << "Connector PropConnector does not exist: cannot create" << key;
}

QString takeMode(quint32 uuid, const QString &lastKey)
{
    // Leaves both settings as they were, so an empty return value tells the caller that the
    // earlier choice still stands.
    if (uuid == 0)
        return QString();
    const QString text = ScannerModeManager::modeIdText(uuid);
    updateSetting(QStringLiteral("imagedata/AcquisitionModeID"), text);
    if (!lastKey.isEmpty())
        updateSetting(lastKey, text);
    return text;
}

void openNoCardMessage(BaseScreen *workflow, const QString &text)
{
    // "closeWorkflow" is what makes stepOf() return 0 when this message closes; its "ButtonOk"
    // alone would count as a step forward.
    workflow->openScreen(QStringLiteral("MessageScreen"), {{QStringLiteral("text"), text},
                                                           {QStringLiteral("importance"), 6},
                                                           {QStringLiteral("buttons"), QStringLiteral("ButtonOk")},
                                                           {QStringLiteral("closeWorkflow"), true}});
}

void cardRemoved(BaseScreen *workflow)
{
    const QVariantMap result{{QStringLiteral("noSDCard"), true}};
    // With the workflow itself on top there is no screen whose closing could deliver the result,
    // so it is handed over directly. Both ways end in screenChildClosed().
    if (ScreenManager::getInstance()->getActiveScreen() == workflow)
        workflow->screenChildClosed(result);
    else
        ScreenManager::getInstance()->closeScreensToScreen(workflow, result);
}

void watchCard(BaseScreen *workflow, int id, bool watching)
{
    // The test for a negative id keeps an unknown property from matching an unknown "StoragePath".
    // A card being inserted changes the same property but is ignored, because a card is then
    // present.
    if (watching && id >= 0 && id == storagePathId() && !cardPresent())
        cardRemoved(workflow);
}

bool startScanning(BaseScreen *workflow, const ImageData &metaData, const QString &backText)
{
    // The metadata has to be accepted before the scanning step opens, since that step starts the
    // scanner itself.
    const int rc = Scanner()->setMetaData(metaData);
    if (rc != 0) {
        qWarning() << Q_FUNC_INFO << "the controller refused the metadata, rc" << rc;
        workflow->openScreen(QStringLiteral("MessageScreen"),
                             {{QStringLiteral("text"), ScannerWorkflowScanning::startRefusedText()},
                              {QStringLiteral("importance"), 4},
                              {QStringLiteral("buttons"), QStringLiteral("ButtonOk")},
                              {MetaDataRefused, true}});
        return false;
    }
    workflow->openScreen(QStringLiteral("ScannerWorkflowScanning"), {{QStringLiteral("buttonback"), backText}});
    return true;
}

int stepOf(const QVariantMap &result)
{
    // The warning closes with "ButtonOk", which would otherwise give +1 and lead on as if a scan
    // had taken place; the marker turns it into a step back.
    const QString button = result.value(MetaDataRefused).toBool() ? QStringLiteral("ButtonBack")
                                                                  : result.value(QStringLiteral("button")).toString();
    const int requested = result.value(QStringLiteral("requestedState")).toInt();
    // An empty result gives 0, {"requestedState": 3} alone gives 1, and "ButtonAbort" gives 0 even
    // with a requested state beside it.
    if (button == QLatin1String("ButtonAbort") || (button.isEmpty() && requested == 0) ||
        result.value(QStringLiteral("closeWorkflow")).toBool()) {
        qDebug() << Q_FUNC_INFO << "closing screen buttonName=" << button;
        return 0;
    }
    return button == QLatin1String("ButtonBack") ? -1 : 1;
}

void followChild(BaseScreen *workflow, const QVariantMap &result, int &state, const SharedStates &states,
                 const std::function<void()> &noCard, const std::function<void(const QString &, int &)> &take,
                 const std::function<bool(int)> &next)
{
    const QString child = result.value(QStringLiteral("screenname")).toString();
    qDebug() << Q_FUNC_INFO << "from " << child << "in state" << state;
    // Has to come before stepOf(): the result of a removed card has neither button nor requested
    // state, so it would close the workflow without the message.
    if (result.value(QStringLiteral("noSDCard")).toBool()) {
        noCard();
        return;
    }
    const int requested = result.value(QStringLiteral("requestedState")).toInt();
    int step = stepOf(result);
    if (step == 0) {
        workflow->closeScreen();
        return;
    }
    // The direction is forced here, because the message's own button would otherwise count as a
    // step forward from a mode that was not chosen.
    if (state == states.mode && child == QLatin1String("MessageScreen")) {
        step = -1;
    } else if (state == states.imageProcessing) {
        // The state is set outright and the step is 0, so take() is not asked and the button that
        // closed the browser does not matter.
        state = states.ended;
        step = 0;
    } else {
        take(child, step);
    }
    // Applied last, so it also overrides the two special cases above. The step is cleared because
    // otherwise it would come on top of the requested state: a request for 4 with a forward button
    // must show 4, not 5.
    if (requested != 0) {
        state = requested;
        step = 0;
    }
    // next() may already have opened the following screen; the workflow closes only when it
    // reports the end.
    if (next(step))
        workflow->closeScreen();
}

void openSessionBrowser(BaseScreen *workflow, DcpVroCommand *command)
{
    QList<unsigned long> ids;
    if (command)
        command->getSessionImageList(ids);
    QList<ImageData> images;
    // Without a command layer the list is empty, so the loop body, which uses the pointer
    // unchecked, is not entered. std::as_const keeps the loop from detaching the list.
    for (unsigned long id : std::as_const(ids)) {
        ImageData data;
        // An image whose metadata cannot be read is left out without a message: five ids with one
        // failure give a browser with four images, and the browser opens even when none remain.
        if (command->getImageMetaData(id, data) == 0)
            images.append(data);
    }
    const bool single = ScreenGeometryManager::getInstance()->applicationLayout() == APP_PEMOVIEW;
    workflow->openScreen(QStringLiteral("ImageProcessorScreen"),
                         {{QStringLiteral("imagelist"), QVariant::fromValue(images)},
                          {QStringLiteral("mode"), single ? QStringLiteral("single") : QStringLiteral("multiple")}});
}

} // namespace ScanWorkflowSteps
