/*
 * Hands a result to a workflow whether or not screens lie above it: those are closed through the
 * screen manager with the result, otherwise screenChildClosed is called directly.
 */
#include "workflowrequest.h"

#include "basescreen.h"
#include "messagescreen.h"
#include "screenmanager.h"

namespace {

bool hasChild(BaseScreen *workflow)
{
    ScreenManager *manager = ScreenManager::getInstance();
    const int own = manager->lastIndexOfScreen(workflow);
    // A workflow at index 2 with the active screen at 4 has a child; one that is not found has
    // none.
    return own >= 0 && manager->lastIndexOfScreen(manager->getActiveScreen()) > own;
}

} // namespace

namespace WorkflowRequest {

bool isErrorState(int systemState)
{
    // Both ends count: 100 and 200 are error states.
    return systemState >= 100 && systemState <= 200;
}

void request(BaseScreen *workflow, int state)
{
    const QVariantMap result{{QStringLiteral("requestedState"), state}};
    if (hasChild(workflow))
        ScreenManager::getInstance()->closeScreensToMarker(QStringLiteral("scannerworkflow"), result);
    else
        workflow->screenChildClosed(result);
}

void closeChildren(BaseScreen *workflow)
{
    if (hasChild(workflow))
        ScreenManager::getInstance()->closeScreensToScreen(workflow, QVariantMap());
    else
        workflow->screenChildClosed(QVariantMap());
}

QString plainLines(const QString &text)
{
    // The breaks go in after plain(), so that it does not treat them as part of the text.
    return MessageScreen::plain(text).replace(QLatin1Char('\n'), QLatin1String("<br>"));
}

} // namespace WorkflowRequest
