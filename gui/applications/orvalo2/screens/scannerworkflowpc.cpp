/*
 * Follows a capture controlled from a PC: the system state found at opening picks the first child
 * screen, and later changes reach propertyChanged(), which requests a state through
 * WorkflowRequest instead of assigning m_state. When the child closes, screenChildClosed() takes
 * the requested state over and nextScreen() opens the matching screen or reports the end. m_state
 * doubles as the closed flag, since notifications are ignored once it is STATE_END.
 */
#include "scannerworkflowpc.h"

#include <QDebug>

#include "messagescreen.h"
#include "propertydatabase.h"
#include "workflowrequest.h"
#include "screenmanager.h"

REGISTER_SCREEN(ScannerWorkflowPc)

namespace {

int ID_STATE()
{
    static const int id = PropertyDatabase::getInstance()->id(QStringLiteral("SystemState"));
    return id;
}

int ID_USERID()
{
    static const int id = PropertyDatabase::getInstance()->id(QStringLiteral("UserId"));
    return id;
}

// Changes between these three states request nothing while scanning, so the scanning screen stays
// open through them.
bool isCapturing(int state)
{
    return state == 4 || state == 5 || state == 6;
}

} // namespace

ScannerWorkflowPc::ScannerWorkflowPc(QWidget *parent) : OperativeScreen(parent)
{
    connect(PropertyDatabase::getInstance(), &PropertyDatabase::changed, this, &ScannerWorkflowPc::propertyChanged);
    setMarker(QStringLiteral("scannerworkflow"), true);
}

QString ScannerWorkflowPc::messageText(const QString &userId)
{
    return WorkflowRequest::plainLines(tr("PC Verbunden.") + QLatin1Char('\n') + userId);
}

void ScannerWorkflowPc::screenInit(const QVariantMap &params)
{
    OperativeScreen::screenInit(params);
    initWorkflow();
}

bool ScannerWorkflowPc::initWorkflow()
{
    // Opened in the middle of a capture, the workflow skips the message; otherwise m_state keeps
    // its initial STATE_PCMESSAGE.
    if (isCapturing(PropertyDatabase::getInstance()->find(ID_STATE()).value.toInt(nullptr, 10)))
        m_state = STATE_SCANNING;
    return nextScreen();
}

bool ScannerWorkflowPc::nextScreen()
{
    switch (m_state) {
    case STATE_PCMESSAGE: {
        qDebug() << Q_FUNC_INFO << "STATE_PCMESSAGE";
        const QString userId = PropertyDatabase::getInstance()->find(ID_USERID()).value;
        openScreen(QStringLiteral("MessageScreen"),
                   {{QStringLiteral("importance"), 6}, {QStringLiteral("text"), messageText(userId)}});
        return false;
    }
    case STATE_SCANNING:
        qDebug() << Q_FUNC_INFO << "STATE_SCANNING";
        openScreen(QStringLiteral("ScannerWorkflowOnline"), QVariantMap());
        return false;
    default:
        return true;
    }
}

void ScannerWorkflowPc::propertyChanged(int id)
{
    // Closed (or closing): nothing reaches the stack from here any more.
    if (m_state != STATE_PCMESSAGE && m_state != STATE_SCANNING)
        return;
    if (id == ID_STATE()) {
        const int v = PropertyDatabase::getInstance()->find(id).value.toInt(nullptr, 10);
        if (WorkflowRequest::isErrorState(v)) {
            WorkflowRequest::closeChildren(this);
            return;
        }
        if (m_state == STATE_PCMESSAGE) {
            if (isCapturing(v))
                WorkflowRequest::request(this, STATE_SCANNING);
            else if (v == 1)
                WorkflowRequest::request(this, STATE_END);
        } else if (v == 2) {
            WorkflowRequest::request(this, STATE_PCMESSAGE);
        } else if (v == 1) {
            WorkflowRequest::request(this, STATE_END);
        }
    } else if (id == ID_USERID() && m_state == STATE_PCMESSAGE) {
        // Requests the state it is already in: the user id is read only when nextScreen() opens
        // the message, so the message has to be opened anew.
        WorkflowRequest::request(this, STATE_PCMESSAGE);
    }
}

void ScannerWorkflowPc::screenChildClosed(const QVariantMap &result)
{
    const int r = result.value(QStringLiteral("requestedState")).toInt();
    const QString b = result.value(QStringLiteral("button")).toString();
    qDebug() << Q_FUNC_INFO << result.value(QStringLiteral("screenname")).toString() << m_state << "\"" + b + "\"" << r;
    // A result with neither button nor requested state ends the workflow. Here m_state is set
    // before closeScreen(), so that notifications during the closing are ignored.
    if (b == QLatin1String("ButtonAbort") || (b.isEmpty() && r == 0)) {
        m_state = STATE_END;
        closeScreen(QVariantMap());
        return;
    }
    // Wins over a requested state: after "ButtonForward" in the scanning step the workflow ends,
    // even if a return to the message was asked for.
    if (m_state == STATE_SCANNING && b == QLatin1String("ButtonForward"))
        m_state = STATE_END;
    else if (r != 0)
        m_state = r;
    if (nextScreen())
        closeScreen(QVariantMap());
}

void ScannerWorkflowPc::screenDeinit()
{
    // Set before the base class tears down, for the same reason as in screenChildClosed().
    m_state = STATE_END;
    OperativeScreen::screenDeinit();
}
