/*
 * Turns a press on the target into an averaged raw touch point. One timer serves two phases: its
 * repeated ticks take samples during the press, and after the release it runs as the delay before
 * the report; m_state tells timeout() which of them is due. The press clears the sums, sample()
 * adds to them, and report() divides them and emits done().
 */
#include "calibcrosshair.h"

#include <QLabel>
#include <QPixmap>

#include "rawtouch.h"

namespace {

const QString IdlePicture = QStringLiteral("buttons:CALIBRATION_SMALL.PNG");
const QString SamplingPicture = QStringLiteral("buttons:CALIBRATION.PNG");
const QString DonePicture = QStringLiteral("buttons:CALIBRATION_4.PNG");

} // namespace

CalibCrossHair::CalibCrossHair(tsdev *device, QWidget *parent) : QWidget(parent), m_device(device)
{
    setObjectName(QStringLiteral("CalibCrossHair"));
    m_iconLabel = new QLabel(this);
    m_iconLabel->setObjectName(QStringLiteral("calibrationTarget"));
    connect(&m_timer, &QTimer::timeout, this, &CalibCrossHair::timeout);
}

void CalibCrossHair::setMiddlePoint(const QPoint &point)
{
    m_middlePoint = point;
    m_state = Idle;
    if (QWidget *parent = parentWidget())
        resize(parent->size());
    move(0, 0);
    setIcon(IdlePicture);
}

void CalibCrossHair::setIcon(const QString &path)
{
    m_iconPath = path;
    m_iconLabel->setPixmap(QPixmap(path));
    m_iconLabel->resize(m_iconLabel->sizeHint());
    m_iconLabel->move(m_middlePoint.x() - m_iconLabel->width() / 2, m_middlePoint.y() - m_iconLabel->height() / 2);
}

void CalibCrossHair::mousePressEvent(QMouseEvent *)
{
    if (m_state != Idle || !m_device)
        return;
    m_sampleCount = 0;
    m_tickCount = 0;
    m_rawXSum = 0;
    m_rawYSum = 0;
    m_state = Sampling;
    m_timer.start(TickPeriod);
    timeout();
}

void CalibCrossHair::mouseReleaseEvent(QMouseEvent *)
{
    if (!m_device)
        return;
    // Done whatever the state, so that samples left over from this touch are not counted by the
    // next press.
    drain();
    if (m_state == Sampling && m_sampleCount < MinSamples) {
        m_state = Idle;
        m_timer.stop();
        setIcon(IdlePicture);
    } else if (m_state == Sampling || m_state == Sampled) {
        setIcon(DonePicture);
        m_state = Reporting;
        // start() sets the new interval whether or not the timer still runs; report() has to stop
        // it, as it would fire again.
        m_timer.start(ReportDelay);
    }
}

void CalibCrossHair::timeout()
{
    if (m_state == Sampling)
        sample();
    else if (m_state == Reporting)
        report();
}

void CalibCrossHair::sample()
{
    ts_sample raw{};
    if (rawTouchSource()->readRaw(m_device, &raw, 1) == 1 && raw.pressure != 0) {
        m_rawXSum += raw.x;
        m_rawYSum += raw.y;
        ++m_sampleCount;
    }
    switch (m_sampleCount) {
    case 0:
        setIcon(SamplingPicture);
        break;
    case 5:
        setIcon(QStringLiteral("buttons:CALIBRATION_1.PNG"));
        break;
    case 10:
        setIcon(QStringLiteral("buttons:CALIBRATION_2.PNG"));
        break;
    case 15:
        setIcon(QStringLiteral("buttons:CALIBRATION_3.PNG"));
        break;
    default:
        break;
    }
    // Ticks without an accepted sample count too, so a press that gives no pressure readings ends
    // after 400 ticks of 20 ms, about 8 seconds.
    ++m_tickCount;
    if (m_tickCount >= MaxTicks || m_sampleCount >= MaxSamples) {
        setIcon(DonePicture);
        m_state = Sampled;
        m_timer.stop();
    }
}

void CalibCrossHair::report()
{
    QPoint devPoint;
    // Sampling that ended by the tick limit can have no sample at all; the test keeps the division
    // from running with 0.
    const bool ok = m_sampleCount > 0;
    if (ok)
        devPoint = QPoint(m_rawXSum / m_sampleCount, m_rawYSum / m_sampleCount);
    // Idle and stopped before the signal, so a directly connected slot can already set the next
    // target.
    m_state = Idle;
    m_timer.stop();
    emit done(m_middlePoint, devPoint, ok);
}

void CalibCrossHair::drain()
{
    for (int i = 0; i < MaxDrain; ++i) {
        ts_sample raw{};
        if (rawTouchSource()->readRaw(m_device, &raw, 1) != 1 || raw.pressure == 0)
            break;
    }
}
