/*
 * Turns touches into a value within a range and keeps the handle, the arrow buttons and the
 * reported value in step. Page steps, the repeat timer and arrow taps change m_value without a
 * range check and then call setSliderValue(), which clamps it in showValue() and emits
 * valueChanged(); a drag goes the other way, from pixel to value, in setSliderPos(). The composite
 * widgets forward calls down to their sliders and pass the signals back up, so their labels change
 * only when a slider reports. Handle positions depend on the track's width and are therefore
 * worked out again in resizeEvent().
 */
#include "slider.h"

#include <QLocale>

#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "icontextbutton.h"
#include "screengeometrymanager.h"
#include "timeoutsetting.h"

namespace {

// The number label of the labelled sliders.
QLabel *valueLabel(QWidget *parent)
{
    auto *label = new QLabel(QStringLiteral("0"), parent);
    QFont font = label->font();
    if (parent)
        font.setFamily(parent->font().family());
    font.setPointSize((*ScreenGeometryManager::getInstance())(FontSize(7)));
    label->setFont(font);
    label->setAlignment(Qt::AlignBottom | Qt::AlignHCenter);
    return label;
}

QVBoxLayout *centredColumn(QWidget *widget)
{
    auto *layout = new QVBoxLayout(widget);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setAlignment(Qt::AlignCenter);
    return layout;
}

} // namespace

// ---------------------------------------------------------------------------
// Slider

Slider::Slider(QWidget *parent, int minimum, int maximum, int timeout)
    : QWidget(parent), m_timeout(timeout), m_minimum(minimum), m_maximum(maximum), m_buttons(new QButtonGroup)
{
    ScreenGeometryManager *geo = ScreenGeometryManager::getInstance();
    // The setting lookup gets the caller's time-out and its result replaces it; timeout() returns
    // this final value.
    m_timeout = timeoutSetting("Slider", timeout);
    m_hideTimer = new QTimer(this);
    m_hideTimer->setInterval(m_timeout);
    m_hideTimer->stop();
    m_repeatTimer = new QTimer(this);
    // Only a starting interval: the press handler starts this timer with 500 ms and touchRepeat()
    // goes on with 100 ms.
    m_repeatTimer->setInterval(m_timeout);
    m_repeatTimer->stop();

    m_background = new QLabel(this);
    m_background->setObjectName(QStringLiteral("sliderBackground"));
    m_background->setFrameShape(QFrame::Box);

    m_leftButton = new IconTextButton(m_background, false);
    m_leftButton->setIcon(arrowButtonIcon(QStringLiteral("LEFT")));
    m_leftButton->move(geo->scaleY(2), geo->scaleY(2));
    // The ids 0 and 1 are what buttonClicked() uses to tell left from right.
    m_buttons->addButton(m_leftButton, 0);
    m_rightButton = new IconTextButton(m_background, false);
    m_rightButton->setIcon(arrowButtonIcon(QStringLiteral("RIGHT")));
    m_buttons->addButton(m_rightButton, 1);
    for (IconTextButton *button : {m_leftButton, m_rightButton}) {
        // With auto-repeat a held arrow keeps clicking, so the single step repeats without the
        // repeat timer.
        button->setAutoRepeat(true);
        button->resize(button->sizeHint());
    }

    // sizeBar() measures the left button, so this has to come after the button is created.
    setMinimumSize(minimumSizeHint());
    const int bar = sizeBar().height();
    m_background->setStyleSheet(QStringLiteral("#sliderBackground {background:rgb(50,115,138);border-color:black;"
                                               "border-width:1px;border-style:solid;border-radius:%1;}")
                                    .arg(bar / 2));
    m_track = new QLabel(m_background);
    m_track->setFrameShape(QFrame::Box);
    m_handle = new QLabel(m_background);
    m_handle->setFrameShape(QFrame::Box);
    m_handle->setStyleSheet(
        QStringLiteral("background:rgb(255,255,255);border-color:black;border-width:1px;border-style:solid;"));
    // A bar 40 high gives a handle of 10 by 30; moveHandle() puts it 5 down, which centres it.
    m_handle->resize(int(bar * 0.25), int(bar * 0.75));

    // hide() calls the virtual setVisible(false), so a time-out also stops the timer and emits
    // deactivated().
    connect(m_hideTimer, &QTimer::timeout, this, &QWidget::hide);
    connect(m_repeatTimer, &QTimer::timeout, this, &Slider::touchRepeat);
    connect(m_buttons, &QButtonGroup::idClicked, this, &Slider::buttonClicked);
}

Slider::~Slider()
{
    // Set to null after the delete because keepSliderVisible() and setVisible() test the pointer
    // before they use it.
    delete m_hideTimer;
    m_hideTimer = nullptr;
    // The group was created without a parent, so nothing else deletes it.
    delete m_buttons;
}

QSize Slider::sizeBar() const
{
    return QSize(width(), m_leftButton->sizeHint().height() + ScreenGeometryManager::getInstance()->scaleY(4));
}

QSize Slider::sizeHint() const
{
    // The huge width makes a layout give the slider all the width there is; only the height is a
    // real wish.
    return QSize(100000, sizeBar().height());
}

QSize Slider::minimumSizeHint() const
{
    return QSize(0, sizeBar().height());
}

void Slider::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_background->resize(size());
    const int bh = m_background->height();
    const int bw = m_background->width();
    // Leaves 1.25 bar heights on either side for the arrows. A bar of 400 by 40 gives a track at x
    // 50, y 16, 300 wide and 8 high.
    m_track->setGeometry(int(1.25 * bh), int(0.4 * bh), int(bw - 2.5 * bh), int(0.2 * bh));
    m_track->setStyleSheet(QStringLiteral("background:rgb(255,255,255);border-color:black;border-width:1px;"
                                          "border-style:solid;border-radius:%1;")
                               .arg(m_track->height() / 2));
    const int g = ScreenGeometryManager::getInstance()->scaleY(2);
    m_rightButton->move(width() - m_leftButton->sizeHint().height() - g, g);
    // The handle's pixel position belongs to the old track width and is computed anew from the
    // value. This also emits valueChanged(), so listeners hear from the slider on a resize even if
    // the value stays the same.
    setSliderValue(m_value);
}

int Slider::travel() const
{
    // The number of pixels the handle's left edge can move; zero or negative when the track is no
    // wider than the handle.
    return m_track->width() - m_handle->width();
}

void Slider::moveHandle()
{
    m_handle->move(m_handleX, int(0.125 * m_background->height()));
}

void Slider::showValue(int value)
{
    if (value >= m_maximum) {
        m_value = m_maximum;
        m_rightButton->setEnabled(false);
        m_leftButton->setEnabled(true);
    } else if (value <= m_minimum) {
        m_value = m_minimum;
        m_leftButton->setEnabled(false);
        m_rightButton->setEnabled(true);
    } else {
        m_value = value;
        m_leftButton->setEnabled(true);
        m_rightButton->setEnabled(true);
    }
    // No range or no room to move: the handle stays at the track's start.
    // A value set by the program is kept, so the next size shows it.
    const int t = travel();
    if (m_maximum == m_minimum || t <= 0)
        m_handleX = m_track->x();
    else
        m_handleX = m_track->x() + int(qint64(m_value - m_minimum) * t / (m_maximum - m_minimum));
    moveHandle();
}

// Reports the clamped value, and does so even if it did not change. SliderMinMax relies on these
// reports to keep both of its sliders visible.
void Slider::setSliderValue(int value)
{
    showValue(value);
    emit valueChanged(m_value);
}

void Slider::setMinimum(int minimum)
{
    m_minimum = minimum;
    // Clamps against the maximum as it is now. When both ends change, the value may be clamped to
    // a mix of old and new range in between, so set the value after both calls.
    showValue(m_value);
}

void Slider::setMaximum(int maximum)
{
    m_maximum = maximum;
    showValue(m_value);
}

// Takes the wanted left edge of the handle in the slider's own coordinates, which are also the
// track's because the background starts at 0,0. The handle stays on the exact pixel here, and the
// value is derived from it.
void Slider::setSliderPos(int x)
{
    const int start = m_track->x();
    const int t = travel();
    // No range or no room to move: the handle stays at the track's start
    // and the value at the minimum.
    if (m_maximum == m_minimum || t <= 0) {
        m_handleX = start;
        m_value = m_minimum;
        m_leftButton->setEnabled(false);
        m_rightButton->setEnabled(true);
        moveHandle();
        emit valueChanged(m_value);
        return;
    }
    if (x <= start) {
        m_handleX = start;
        m_leftButton->setEnabled(false);
        m_rightButton->setEnabled(true);
    } else if (x >= start + t) {
        m_handleX = start + t;
        m_leftButton->setEnabled(true);
        m_rightButton->setEnabled(false);
    } else {
        m_handleX = x;
        m_leftButton->setEnabled(true);
        m_rightButton->setEnabled(true);
    }
    // The reverse of the formula in showValue(): with a range of 0 to 200, start 50 and travel
    // 290, a handle at 195 gives 145 * 200 / 290 = 100. The division truncates; t is above zero
    // here because of the early return.
    m_value = int(qint64(m_handleX - start) * (m_maximum - m_minimum) / t) + m_minimum;
    moveHandle();
    emit valueChanged(m_value);
}

void Slider::mousePressEvent(QMouseEvent *event)
{
    QWidget::mousePressEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const int x = event->position().toPoint().x();
    const double h = m_background->height();
    m_dragging = false;
    m_lastTouchX = x;
    // The handle is 0.25 bar heights wide and can be grabbed 0.2 beyond either edge. With a bar of
    // 40 and the handle at 122, a press from 114 to 140 starts a drag; outside of that it is a
    // page step.
    if (x > m_handleX + 0.25 * h + 0.2 * h) {
        m_value += m_pageStep;
        // The first repeat waits half a second, so a short tap moves by one page step only.
        m_repeatTimer->start(500);
        keepSliderVisible();
        setSliderValue(m_value);
    } else if (x < m_handleX - 0.2 * h) {
        m_value -= m_pageStep;
        m_repeatTimer->start(500);
        keepSliderVisible();
        setSliderValue(m_value);
    } else {
        m_dragging = true;
        // Keeps the touched spot of the handle under the finger, so the handle does not jump when
        // the drag begins.
        m_grabOffset = x - m_handleX;
    }
}

void Slider::mouseMoveEvent(QMouseEvent *event)
{
    QWidget::mouseMoveEvent(event);
    const int x = event->position().toPoint().x();
    // Recorded without a drag as well, because touchRepeat() compares the handle with where the
    // finger is now.
    m_lastTouchX = x;
    if (m_dragging) {
        keepSliderVisible();
        setSliderPos(x - m_grabOffset);
    }
}

void Slider::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    m_repeatTimer->stop();
    keepSliderVisible();
    // After a drag this moves the handle from the finger's pixel to the one that belongs to the
    // value, and reports the value once more.
    setSliderValue(m_value);
}

// Steps towards the finger until the handle lies under it, then stops; only a new press starts the
// repeat again. The grab margin of the press does not count here. A finger beyond the track's end
// keeps the timer going at the clamped value, which also keeps the slider from hiding.
void Slider::touchRepeat()
{
    const double h = m_background->height();
    if (m_lastTouchX > m_handleX + 0.25 * h) {
        m_value += m_pageStep;
        m_repeatTimer->start(100);
    } else if (m_lastTouchX < m_handleX) {
        m_value -= m_pageStep;
        m_repeatTimer->start(100);
    } else {
        m_repeatTimer->stop();
    }
    keepSliderVisible();
    setSliderValue(m_value);
}

void Slider::buttonClicked(int id)
{
    if (id == 0)
        m_value -= m_singleStep;
    else if (id == 1)
        m_value += m_singleStep;
    keepSliderVisible();
    setSliderValue(m_value);
}

void Slider::keepSliderVisible()
{
    // Starting a running timer begins its full interval again. A slider that is not on screen gets
    // no timer, so it cannot time out unseen.
    if (isVisible() && m_hideTimer)
        m_hideTimer->start();
}

void Slider::setVisible(bool visible)
{
    // Read before the change, so that deactivated() reports only a real disappearance. If the
    // parent was hidden first, this is already false and the slider stays silent.
    const bool wasVisible = isVisible();
    QWidget::setVisible(visible);
    if (visible) {
        keepSliderVisible();
    } else {
        // Also when a hidden parent hides it: a stopped timer cannot fire
        // on a slider nobody sees.
        if (m_hideTimer && m_hideTimer->isActive())
            m_hideTimer->stop();
        if (wasVisible)
            emit deactivated();
    }
}

// ---------------------------------------------------------------------------
// SliderWithLabel

SliderWithLabel::SliderWithLabel(QWidget *parent, int minimum, int maximum, int timeout) : QWidget(parent)
{
    // Created under the outer parent to take over its font family, then moved into this widget.
    m_label = valueLabel(parent);
    m_label->setParent(this);
    m_slider = new Slider(this, minimum, maximum, timeout);
    connect(m_slider, &Slider::valueChanged, this, &SliderWithLabel::valueChangedSlider);
    connect(m_slider, &Slider::deactivated, this, &QWidget::hide);
    QVBoxLayout *layout = centredColumn(this);
    layout->addWidget(m_label);
    layout->addWidget(m_slider);
    setMinimumSize(minimumSizeHint());
}

void SliderWithLabel::valueChangedSlider(int value)
{
    // A position of 250 with divisor 100 and 2 decimals reads 2.50 in a locale with a decimal
    // point. The signal below still carries the plain position.
    m_label->setText(m_divisor == 1 && m_decimals == 0
                         ? QString::number(value)
                         : QLocale().toString(double(value) / m_divisor, 'f', m_decimals));
    emit valueChanged(value);
}

void SliderWithLabel::setLabelScale(int divisor, int decimals)
{
    // A divisor of zero or less falls back to 1, which keeps the label's division defined. The
    // text itself changes with the next report of the slider.
    m_divisor = divisor > 0 ? divisor : 1;
    m_decimals = decimals > 0 ? decimals : 0;
}

void SliderWithLabel::setSliderValue(int value)
{
    m_slider->setSliderValue(value);
}

void SliderWithLabel::setVisible(bool visible)
{
    const bool wasVisible = isVisible();
    // This widget goes first in both directions. On showing, the slider is then really visible and
    // starts its hide timer; on hiding, the slider finds itself invisible already and emits
    // nothing, so only this widget reports.
    QWidget::setVisible(visible);
    m_slider->setVisible(visible);
    if (!visible && wasVisible)
        emit deactivated();
}

// ---------------------------------------------------------------------------
// SliderMinMax

SliderMinMax::SliderMinMax(QWidget *parent, int minimum, int maximum, int distance, int timeout)
    : QWidget(parent), m_distance(distance)
{
    m_min = new Slider(this, minimum, maximum, timeout);
    connect(m_min, &Slider::valueChanged, this, &SliderMinMax::valueChangedSliderMin);
    m_max = new Slider(this, minimum, maximum, timeout);
    connect(m_max, &Slider::valueChanged, this, &SliderMinMax::valueChangedSliderMax);
    // The upper slider alone hides the pair. That is enough because a report from either slider
    // restarts the hide timers of both.
    connect(m_max, &Slider::deactivated, this, &QWidget::hide);
    QVBoxLayout *layout = centredColumn(this);
    layout->addWidget(m_max);
    layout->addSpacing(10);
    layout->addWidget(m_min);
    setMinimumSize(minimumSizeHint());
}

void SliderMinMax::valueChangedSliderMin(int value)
{
    m_min->keepSliderVisible();
    m_max->keepSliderVisible();
    // With distance 10 and the upper value at 60, a lower value of 55 is set back to 50; that call
    // enters this slot again and emits 50. The second test ends the recursion near the minimum:
    // with the upper value at 5 and a minimum of 0, the correction to -5 would be clamped to 0 and
    // come back here endlessly.
    if (value > m_max->value() - m_distance && value >= m_min->minimum() + m_distance)
        m_min->setSliderValue(m_max->value() - m_distance);
    else
        emit valueChangedMin(value);
}

void SliderMinMax::valueChangedSliderMax(int value)
{
    m_min->keepSliderVisible();
    m_max->keepSliderVisible();
    // The mirror case: with distance 10 and the lower value at 50, an upper value of 55 becomes
    // 60, and the second test stops the recursion near the maximum.
    if (value < m_min->value() + m_distance && value <= m_max->maximum() - m_distance)
        m_max->setSliderValue(m_min->value() + m_distance);
    else
        emit valueChangedMax(value);
}

void SliderMinMax::setSliderValues(int min, int max)
{
    // The order keeps one slider from being pushed back by the other's old value. Going from 10/20
    // to 50/80 at distance 5, the upper one must move first, or the lower would be set back to 15.
    // Going down from 50/80 to 10/20, the lower one moves first.
    if (m_max->value() > min) {
        m_min->setSliderValue(min);
        m_max->setSliderValue(max);
    } else {
        m_max->setSliderValue(max);
        m_min->setSliderValue(min);
    }
}

void SliderMinMax::setVisible(bool visible)
{
    const bool wasVisible = isVisible();
    QWidget::setVisible(visible);
    m_min->setVisible(visible);
    m_max->setVisible(visible);
    if (!visible && wasVisible)
        emit deactivated();
}

// ---------------------------------------------------------------------------
// SliderMinMaxWithLabel

SliderMinMaxWithLabel::SliderMinMaxWithLabel(QWidget *parent, int minimum, int maximum, int distance, int timeout)
    : QWidget(parent)
{
    m_minLabel = valueLabel(parent);
    m_minLabel->setParent(this);
    m_maxLabel = valueLabel(parent);
    m_maxLabel->setParent(this);
    m_pair = new SliderMinMax(this, minimum, maximum, distance, timeout);
    connect(m_pair, &SliderMinMax::valueChangedMin, this, &SliderMinMaxWithLabel::valueChangedSliderMin);
    connect(m_pair, &SliderMinMax::valueChangedMax, this, &SliderMinMaxWithLabel::valueChangedSliderMax);
    connect(m_pair, &SliderMinMax::deactivated, this, &QWidget::hide);
    QVBoxLayout *layout = centredColumn(this);
    layout->addWidget(m_maxLabel);
    layout->addWidget(m_pair);
    layout->addWidget(m_minLabel);
    setMinimumSize(minimumSizeHint());
}

void SliderMinMaxWithLabel::valueChangedSliderMin(int value)
{
    // The labels show the values after the pair has applied its distance, since a value it sets
    // back is not passed on.
    m_minLabel->setText(QString::number(value));
    emit valueChangedMin(value);
}

void SliderMinMaxWithLabel::valueChangedSliderMax(int value)
{
    m_maxLabel->setText(QString::number(value));
    emit valueChangedMax(value);
}

void SliderMinMaxWithLabel::setSliderValues(int min, int max)
{
    m_pair->setSliderValues(min, max);
}

void SliderMinMaxWithLabel::setVisible(bool visible)
{
    const bool wasVisible = isVisible();
    QWidget::setVisible(visible);
    m_pair->setVisible(visible);
    if (!visible && wasVisible)
        emit deactivated();
}
