// The drawing pad "ScribbleScreen": a white surface inside the content area
// with a margin of 10 pixels, "Clear" to wipe it and "Back" to leave. The
// drawing is not kept; the screen returns an empty result.
//
// Texts in the translation context "ScribbleScreen". Event-loop thread only.
#pragma once

#include "operativescreen.h"

class ScribbleArea;

class ScribbleScreen : public OperativeScreen {
    Q_OBJECT

public:
    explicit ScribbleScreen(QWidget *parent = nullptr);

    void screenInit(const QVariantMap &params) override;

    ScribbleArea *area() const { return m_area; }

public slots:
    void on_ButtonClear_clicked();
    void on_ButtonOk_clicked();

private:
    ScribbleArea *m_area = nullptr;
};
