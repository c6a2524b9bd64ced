// The touch target of the touch-screen calibration. It covers its whole
// parent, so a press anywhere counts; its picture, centred on the middle
// point, shows where to press. While the screen is pressed it reads raw
// samples from the touch device every 20 ms (the first at the press),
// one per tick, and sums those with pressure; sampling ends after 20
// accepted samples or 400 ticks. A release with at least 10 accepted
// samples (or after sampling ended) reports done() 100 ms later with the
// middle point and the average raw point; a shorter press reports nothing
// and shows the idle target again.
//
// States: 0 idle, 1 sampling, 2 sampled (sampling over, still pressed),
// 3 reporting (released, report pending). A press outside idle is ignored.
//
// Pictures ("buttons:" search prefix): CALIBRATION_SMALL.PNG idle,
// CALIBRATION.PNG sampling, CALIBRATION_1/_2/_3.PNG at 5, 10 and 15
// samples, CALIBRATION_4.PNG when sampling ended or the report is pending.
//
// The device is the owner's (opened non-blocking, so a read never waits);
// without one the target takes no samples and a press does nothing.
//
// Event-loop thread only.
#pragma once

#include <QPoint>
#include <QString>
#include <QTimer>
#include <QWidget>

struct tsdev;
class QLabel;

class CalibCrossHair : public QWidget {
    Q_OBJECT

public:
    enum State : int { Idle = 0, Sampling = 1, Sampled = 2, Reporting = 3 };

    CalibCrossHair(tsdev *device, QWidget *parent);

    // The target at the point (this widget's coordinates, which are the
    // parent's): idle, the parent's size at (0, 0), the small picture.
    void setMiddlePoint(const QPoint &point);
    // Loads the picture and centres it on the middle point.
    void setIcon(const QString &path);

    int state() const { return m_state; }
    QPoint middlePoint() const { return m_middlePoint; }
    int sampleCount() const { return m_sampleCount; }
    int tickCount() const { return m_tickCount; }
    QString iconPath() const { return m_iconPath; }
    QLabel *iconLabel() const { return m_iconLabel; }
    QTimer *samplingTimer() { return &m_timer; }

    // Ticks and samples of one press.
    static const int TickPeriod = 20;
    static const int ReportDelay = 100;
    static const int MaxTicks = 400;
    static const int MaxSamples = 20;
    static const int MinSamples = 10;
    static const int MaxDrain = 100;

signals:
    // devPoint: the average of the accepted raw samples, (0, 0) without
    // any; ok: at least one sample was accepted.
    void done(const QPoint &midPoint, const QPoint &devPoint, bool ok);

public slots:
    // One sampling tick, or the delayed report.
    void timeout();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void sample();
    void report();
    // Reads and drops what the device still holds after a release.
    void drain();

    QTimer m_timer;
    tsdev *m_device = nullptr;
    int m_state = Idle;
    QLabel *m_iconLabel = nullptr;
    int m_tickCount = 0;
    QPoint m_middlePoint;
    int m_rawXSum = 0;
    int m_rawYSum = 0;
    int m_sampleCount = 0;
    QString m_iconPath;
};
