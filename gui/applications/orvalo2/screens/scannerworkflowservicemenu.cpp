/*
 * Opens the technician's menu as soon as it is initialised and drops the result the menu closes
 * with, so whoever opened this frame learns only that it ended.
 */
#include "scannerworkflowservicemenu.h"

#include "screenmanager.h"

REGISTER_SCREEN(ScannerWorkflowServiceMenu)

ScannerWorkflowServiceMenu::ScannerWorkflowServiceMenu(QWidget *parent) : OperativeScreen(parent)
{
    setObjectName(QStringLiteral("ScannerWorkflowServiceMenu"));
}

void ScannerWorkflowServiceMenu::screenInit(const QVariantMap &params)
{
    OperativeScreen::screenInit(params);
    openScreen(QStringLiteral("ScanServiceMenu"), QVariantMap());
}

void ScannerWorkflowServiceMenu::screenChildClosed(const QVariantMap &)
{
    closeScreen(QVariantMap());
}
