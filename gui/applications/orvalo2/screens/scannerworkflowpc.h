// The PC workflow "ScannerWorkflowPc": while a PC on the network drives the
// scanner, the panel offers nothing of its own and shows what goes on. A
// conductor screen (marker "scannerworkflow") without widgets, opened by the
// home screen without a connection of its own. Two states, each a screen
// above it:
//   STATE_PCMESSAGE  "PC Verbunden." and the user id the PC announced
//                    ("UserId"), a message without buttons;
//   STATE_SCANNING   the PC variant of the scanning step
//                    ("ScannerWorkflowOnline") while the controller captures.
// It follows "SystemState": 4, 5 or 6 go to scanning, 2 back to the message,
// 1 ends the workflow, 100 to 200 (the controller's errors) close everything
// above it and so the workflow itself. A new user id shows the message
// again. It sends no command to the controller.
//
// The user id comes from the PC: it is shown exactly as it is, never read
// as markup or as a "$prop(...)" reference.
//
// Event-loop thread only.
#pragma once

#include <QString>
#include <QVariantMap>

#include "operativescreen.h"

class ScannerWorkflowPc : public OperativeScreen {
    Q_OBJECT

public:
    enum State { STATE_PCMESSAGE = 1, STATE_SCANNING = 2, STATE_END = 3 };

    explicit ScannerWorkflowPc(QWidget *parent = nullptr);

    void screenInit(const QVariantMap &params) override;
    void screenChildClosed(const QVariantMap &result) override;
    void screenDeinit() override;

    int state() const { return m_state; }

    // The message of a connected PC: "PC Verbunden." translated and, on the
    // next line, the user id, as rich text that shows the id as it is.
    static QString messageText(const QString &userId);

    // Opens the screen of the current state; true when the workflow has
    // ended.
    bool nextScreen();
    // The first state from the controller's state, then nextScreen().
    bool initWorkflow();

public slots:
    void propertyChanged(int id);

private:
    int m_state = STATE_PCMESSAGE;
};
