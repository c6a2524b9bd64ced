#include "scannerworkflowcleaning.h"

#include "dcpvrocommand.h"
#include "screenmanager.h"

REGISTER_SCREEN(ScannerWorkflowCleaning)

namespace {

// The command layer, null without the connector "Command".
DcpVroCommand *command()
{
    return qobject_cast<DcpVroCommand *>(AbstractConnector::instance(QStringLiteral("Command")));
}

} // namespace

ScannerWorkflowCleaning::ScannerWorkflowCleaning(QWidget *parent) : OperativeScreen(parent)
{
    setObjectName(QStringLiteral("ScannerWorkflowCleaning"));
}

void ScannerWorkflowCleaning::screenInit(const QVariantMap &params)
{
    OperativeScreen::screenInit(params);
    // Service mode: the controller moves to its cleaning position.
    if (DcpVroCommand *scanner = command())
        scanner->setOpmode(1);
    openScreen(QStringLiteral("MessageScreen"), {{QStringLiteral("text"), tr("Reinigungsposition anfahren.")},
                                                 {QStringLiteral("importance"), 6},
                                                 {QStringLiteral("buttons"), QStringList{QStringLiteral("ButtonOk")}}});
}

void ScannerWorkflowCleaning::screenChildClosed(const QVariantMap &)
{
    // Back from service mode (the mode set before was 1).
    if (DcpVroCommand *scanner = command())
        scanner->setOpmode(0);
    closeScreen(QVariantMap());
}
