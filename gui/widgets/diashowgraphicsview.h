// The view of the slide show: a tap reports clicked(), a press held for two
// seconds reports exit() (and its release nothing). Presses and releases
// do not reach the items of the scene.
//
// Event-loop thread only.
#pragma once

#include <QGraphicsView>

class DiashowGraphicsView : public QGraphicsView {
    Q_OBJECT

public:
    explicit DiashowGraphicsView(QWidget *parent);
    ~DiashowGraphicsView() override;

    // The running press timer, 0 when none runs.
    int pressTimerId() const { return m_pressTimer; }

signals:
    void clicked();
    void exit();

protected:
    void timerEvent(QTimerEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void stopPressTimer();

    int m_pressTimer = 0;
};
