/*
 * Takes the workflow from the card check through an optional cache refresh to startWorkflow, with
 * timerEvent continuing what screenInit began. Every close of a screen above arrives in
 * screenChildClosed, where the marker NoWorkflowClose separates the closes made here from those
 * that end the workflow. The card can go at any moment, so its presence is tested at the start,
 * after the wait and on each change of its path.
 */
#include "scannerworkflowimage.h"

#include <QDebug>
#include <QTimerEvent>

#include "messagescreen.h"
#include "propertydatabase.h"
#include "scannerimagecache.h"
#include "screenmanager.h"

REGISTER_SCREEN(ScannerWorkflowImageProcessing)
REGISTER_SCREEN(ScannerWorkflowImagePatient)

namespace {

const QString StoragePath = QStringLiteral("StoragePath");
const QString NoWorkflowClose = QStringLiteral("noWorkflowClose");
const int WaitMs = 100;

// The key's id, kept once the mirror has filed the key.
int storagePathId()
{
    static int id = -1;
    if (id < 0)
        id = PropertyDatabase::getInstance()->id(StoragePath);
    return id;
}

bool cardPresent()
{
    return !PropertyDatabase::getInstance()->find(StoragePath).value.isEmpty();
}

} // namespace

ScannerWorkflowImage::ScannerWorkflowImage(QWidget *parent) : OperativeScreen(parent)
{
    connect(PropertyDatabase::getInstance(), &PropertyDatabase::changed, this, &ScannerWorkflowImage::propertyChanged);
}

void ScannerWorkflowImage::screenInit(const QVariantMap &params)
{
    BaseScreen::screenInit(params);
    storagePathId();
    if (!cardPresent()) {
        showNoCard();
        return;
    }
    if (ScannerImageCache::getInstance()->testIfChanged()) {
        MessageScreen::open(tr("Bitte warten..."), 6, QString());
        // The refresh waits 100 ms so that the event loop can show the message first;
        // startWorkflow is then called from timerEvent.
        m_timer = startTimer(WaitMs);
        return;
    }
    startWorkflow();
}

void ScannerWorkflowImage::screenDeinit()
{
    stopTimer();
    disconnect(PropertyDatabase::getInstance(), nullptr, this, nullptr);
    OperativeScreen::screenDeinit();
}

void ScannerWorkflowImage::stopTimer()
{
    if (m_timer != 0) {
        killTimer(m_timer);
        m_timer = 0;
    }
}

void ScannerWorkflowImage::timerEvent(QTimerEvent *event)
{
    // Timers started elsewhere on this object are passed on; only the wait timer may start the
    // refresh.
    if (event->timerId() != m_timer) {
        OperativeScreen::timerEvent(event);
        return;
    }
    stopTimer();
    // The card may have gone during the wait.
    if (!cardPresent()) {
        showNoCard();
        return;
    }
    ScannerImageCache::getInstance()->refresh();
    // Removes the wait message before the browsing screen opens; the marker keeps this close from
    // ending the workflow.
    closeScreensAbove();
    startWorkflow();
}

void ScannerWorkflowImage::closeScreensAbove()
{
    ScreenManager *manager = ScreenManager::getInstance();
    // With nothing above, the manager would close down to the bottom.
    if (manager->getActiveScreen() != this)
        manager->closeScreensToScreen(this, {{NoWorkflowClose, true}});
}

void ScannerWorkflowImage::startWorkflow()
{
    openScreen(getWorkflowScreenName(),
               {{QStringLiteral("imagelist"), QVariant::fromValue(ScannerImageCache::getInstance()->getImageList())}});
}

void ScannerWorkflowImage::showNoCard()
{
    // A wait still running would otherwise fire later and could open the browsing screen over this
    // message.
    stopTimer();
    closeScreensAbove();
    // Its OK carries no marker, so screenChildClosed then closes the workflow as well.
    openScreen(QStringLiteral("MessageScreen"), {{QStringLiteral("text"), tr("Keine Speicherkarte vorhanden.")},
                                                 {QStringLiteral("importance"), 6},
                                                 {QStringLiteral("buttons"), QStringLiteral("ButtonOk")}});
}

void ScannerWorkflowImage::propertyChanged(int id)
{
    // Only a path that has become empty matters here; a new, non-empty path leaves the open
    // browsing screen as it is.
    if (id < 0 || id != storagePathId() || cardPresent())
        return;
    qDebug() << "ScannerWorkflowImage: the card is gone";
    showNoCard();
}

void ScannerWorkflowImage::screenChildClosed(const QVariantMap &result)
{
    if (result.value(NoWorkflowClose).toBool())
        return;
    closeScreen();
}
