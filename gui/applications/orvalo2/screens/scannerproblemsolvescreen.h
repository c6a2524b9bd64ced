// Moving a jammed plate by hand during a scan ("ScannerProblemSolveScreen",
// opened by the scanning step without parameters): a row of three transport
// buttons, backwards while held (action 202, 200 at the release), forwards
// (201) and stop (200). "Zurueck" sends the recover action (101) once and
// closes the screen with {"button": "ButtonBack"}. A screen that goes while
// the backwards button is still held stops the transport (200), so the
// plate does not run on backwards.
//
// Event-loop thread only; each action is one synchronous command.
#pragma once

#include "operativescreen.h"

class HButtonGroupWidget;

class ScannerProblemSolveScreen : public OperativeScreen {
    Q_OBJECT

public:
    explicit ScannerProblemSolveScreen(QWidget *parent = nullptr);

    void screenDeinit() override;

    HButtonGroupWidget *buttonGroup() const { return buttonGroupWidget; }

public slots:
    void on_ButtonBack_clicked();
    void buttonPressed(int id);
    void on_ButtonTransport_pressed();
    void on_ButtonTransport_released();

private:
    void createButtons();

    HButtonGroupWidget *buttonGroupWidget = nullptr;
    bool recoverOnBack = false;
    // The backwards button is held: the transport runs backwards.
    bool reverseRunning = false;
    bool deinitDone = false;
};
