/*
 * Spreads one state text and one timer over a row of LEDs and the slot widgets below them.
 * setSlotState() stores the states in the children, and each timer event then passes them the same
 * tick, so they move in step. resizeEvent() does all the placing, LEDs first, because the widgets
 * below take their position from them.
 */
#include "slotinformation.h"

#include <QResizeEvent>
#include <QStringList>
#include <QTimerEvent>

#include "scanpreview.h"
#include "screengeometrymanager.h"
#include "slotstatusled.h"

int SLOT_DISTANCE()
{
    // Computed on the first call and kept, so a later change of the scale has no effect; the other
    // two sizes work the same way.
    static const int value = ScreenGeometryManager::getInstance()->scaleX(18);
    return value;
}

int ANIMATION_HEIGHT()
{
    static const int value = ScreenGeometryManager::getInstance()->scaleY(116);
    return value;
}

int LED_HEIGHT()
{
    static const int value = ScreenGeometryManager::getInstance()->scaleY(10);
    return value;
}

namespace {

const int TickMs = 200;

int entryState(const QStringList &entries, int index)
{
    if (index >= entries.size())
        return 0;
    bool ok = false;
    const int state = entries.at(index).toInt(&ok, 10);
    return ok ? state : 0;
}

} // namespace

SlotInformation::SlotInformation(QWidget *parent, int slotCount, bool reversed) : QWidget(parent), m_reversed(reversed)
{
    for (int i = 0; i < slotCount; ++i)
        m_leds.append(new SlotStatusLed(this));
    const QSize preview = ScanPreview::getPreviewSize();
    setGeometry(0, 0, preview.width() + 2 * FRAME_OFFSET(), preview.height() + 4 * FRAME_OFFSET() + LED_HEIGHT());
    m_tick = 0;
    m_timerId = startTimer(TickMs);
}

SlotInformation::~SlotInformation() = default;

void SlotInformation::addAnimation(ISingleSlot *slot)
{
    if (!slot)
        return;
    // Changing the parent hides a widget, so a slot added to a display already on screen also
    // needs to be shown.
    slot->setParent(this);
    m_animations.append(slot);
}

void SlotInformation::setSlotState(const QString &text)
{
    // Empty parts are kept so that later entries stay with their slots: "1,,64" gives the states
    // 1, 0 and 64.
    const QStringList entries = text.split(QLatin1Char(','), Qt::KeepEmptyParts);
    for (int i = 0; i < m_leds.size(); ++i)
        m_leds[i]->setSlotState(entryState(entries, i));
    for (int j = 0; j < m_animations.size(); ++j)
        m_animations[j]->setSlotState(entryState(entries, j));
    // The next timer event hands out tick 1, which starts every animation cycle afresh.
    m_tick = 0;
}

void SlotInformation::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_timerId) {
        QWidget::timerEvent(event);
        return;
    }
    ++m_tick;
    for (SlotStatusLed *led : m_leds)
        led->animate(m_tick);
    for (ISingleSlot *slot : m_animations)
        slot->animate(m_tick);
}

void SlotInformation::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int W = width();
    const int H = height();
    const int n = m_leds.size();
    const int m = m_animations.size();

    int w = W;
    int g = 0;
    if (n > 1) {
        // With W 600, a distance of 18 and two LEDs, two animations give w = 273 and g = 54, a
        // single one w = 282 and g = 36.
        w = n == m ? (W - 3 * SLOT_DISTANCE()) / n : W / n - SLOT_DISTANCE();
        g = (W - n * w) / (n - 1);
    }
    const int ledHeight = 2 * FRAME_OFFSET() + LED_HEIGHT();
    for (int i = 0; i < n; ++i) {
        // Reversing changes only the place; the number below follows the index.
        SlotStatusLed *led = m_leds[m_reversed ? n - 1 - i : i];
        led->move(i * (w + g), 0);
        led->resize(w, ledHeight);
        m_leds[i]->setNumber(i + 1);
    }

    // Without LEDs the first animation takes the whole display.
    const int top = n > 0 ? m_leds.first()->height() : 0;
    const int a = H - top;
    if (m == 0)
        return;
    if (m == n) {
        for (int j = 0; j < m; ++j) {
            // Placed by the LED of the same index, so a reversed row carries its animations along.
            m_animations[j]->move(m_leds[j]->x(), m_leds[j]->height());
            m_animations[j]->resize(w, a);
            m_animations[j]->setNumber(j + 1);
        }
    } else {
        // The leftmost LED, whichever end of the list it is. Only the first animation is placed in
        // this case.
        const int x = n > 0 ? m_leds[m_reversed ? n - 1 : 0]->x() : 0;
        m_animations.first()->move(x, top);
        m_animations.first()->resize(W, a);
        m_animations.first()->setNumber(0);
    }
}
