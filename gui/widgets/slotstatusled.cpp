/*
 * Turns a slot's state bits into one of four fixed style sheets on a child label. setSlotState
 * stores the state and sets the matching colour at once; animate later reads the stored state and
 * changes the label only while the blink bit is set. The style sheets are function-local statics
 * returned by reference, so a blink step builds no string.
 */
#include "slotstatusled.h"

#include <QLabel>
#include <QResizeEvent>

#include "slotinformation.h"

namespace {

const int StateBlink = 0x40;
const int StateRed = 0x04;
const int StateOrange = 0x01 | 0x10;
const int StateGreen = 0x02;

} // namespace

const QString &SlotStatusLed::styleGrey()
{
    static const QString style = QStringLiteral(
        "background: qlineargradient(spread:pad, x1:0, y1:1, x2:0, y2:0, stop:0 rgb(150,150,150), "
        "stop:0.8 rgb(200, 200, 200), stop:1 rgb(210, 210, 210)); border-radius: 2px;");
    return style;
}

const QString &SlotStatusLed::styleRed()
{
    static const QString style = QStringLiteral(
        "background: qlineargradient(spread:pad, x1:0, y1:1, x2:0, y2:0, stop:0 rgb(200, 50, 0), "
        "stop:0.8 rgb(255,80,0), stop:1 rgb(255,80,0)); border-radius: 2px;");
    return style;
}

const QString &SlotStatusLed::styleOrange()
{
    static const QString style = QStringLiteral(
        "background: qlineargradient(spread:pad, x1:0, y1:1, x2:0, y2:0, stop:0 rgb(255,143,0), "
        "stop:0.8 rgb(255, 200, 0), stop:1 rgb(255, 200, 0)); border-radius: 2px;");
    return style;
}

const QString &SlotStatusLed::styleGreen()
{
    static const QString style = QStringLiteral(
        "background: qlineargradient(spread:pad, x1:0, y1:1, x2:0, y2:0, stop:0 rgb(124, 210, 0), "
        "stop:0.8 rgb(165,255,31), stop:1 rgb(165,255,31)); border-radius: 2px;");
    return style;
}

SlotStatusLed::SlotStatusLed(QWidget *parent) : ISingleSlot(parent), m_led(new QLabel(this))
{
    m_led->setObjectName(QStringLiteral("slotLed"));
    m_led->move(FRAME_OFFSET(), FRAME_OFFSET());
}

SlotStatusLed::~SlotStatusLed() = default;

void SlotStatusLed::setSlotState(int state)
{
    m_state = state;
    // The order of the tests is the priority. State 0x44 has the red bit too but starts grey and
    // blinks; 0x06 is red, not green. Either bit of StateOrange is enough for orange.
    if (state & StateBlink)
        m_led->setStyleSheet(styleGrey());
    else if (state & StateRed)
        m_led->setStyleSheet(styleRed());
    else if (state & StateOrange)
        m_led->setStyleSheet(styleOrange());
    else if (state & StateGreen)
        m_led->setStyleSheet(styleGreen());
    else
        m_led->setStyleSheet(styleGrey());
}

void SlotStatusLed::animate(int tick)
{
    if (!(m_state & StateBlink))
        return;
    // Only two of the six phases touch the label, so the colour holds for three ticks: green for
    // phases 3 to 5, grey for 0 to 2. A blinking state set at tick 4 starts grey and first turns
    // green at tick 9.
    const int phase = tick % 6;
    if (phase == 3)
        m_led->setStyleSheet(styleGreen());
    else if (phase == 0)
        m_led->setStyleSheet(styleGrey());
}

void SlotStatusLed::resizeEvent(QResizeEvent *event)
{
    ISingleSlot::resizeEvent(event);
    m_led->resize(width() - 2 * FRAME_OFFSET(), LED_HEIGHT() + 2 * FRAME_OFFSET());
}
