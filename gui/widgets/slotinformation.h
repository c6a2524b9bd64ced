// The slot status display: one LED bar per plate slot in a row at the top,
// and under it the added slot widgets ("animations"): the scan preview, one
// wide plate-feeding animation, or one narrow animation per slot. Its
// 200 ms timer drives every LED, animation and preview; setSlotState()
// hands each of them its entry of the controller's LED text.
//
// The display sizes itself for the preview (getPreviewSize() with a border
// of FRAME_OFFSET() around it and the LED row above it); its owner places
// it. Reversed, LED number 1 is the rightmost.
//
// Event-loop thread only.
#pragma once

#include <QString>
#include <QVector>
#include <QWidget>

class ISingleSlot;
class SlotStatusLed;

// Design 18, scaled horizontally: the room between slots.
int SLOT_DISTANCE();
// Design 116, scaled vertically: the height of a slot animation.
int ANIMATION_HEIGHT();
// Design 10, scaled vertically: the height of the LED bar.
int LED_HEIGHT();

class SlotInformation : public QWidget {
    Q_OBJECT

public:
    // slotCount LEDs (none below 1); the timer runs from here on.
    SlotInformation(QWidget *parent, int slotCount, bool reversed);
    ~SlotInformation() override;

    // The display takes the slot over as its child; the next resize places
    // it.
    void addAnimation(ISingleSlot *slot);

    // Comma-separated decimal LED states, one per slot: LED i and
    // animation j get entries i and j; an entry that is missing or not a
    // number is state 0. Restarts the tick count.
    void setSlotState(const QString &text);

    int tick() const { return m_tick; }
    int tickTimerId() const { return m_timerId; }
    bool isReversed() const { return m_reversed; }
    const QVector<SlotStatusLed *> &leds() const { return m_leds; }
    const QVector<ISingleSlot *> &animations() const { return m_animations; }

protected:
    void timerEvent(QTimerEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int m_tick = 0;
    QVector<SlotStatusLed *> m_leds;
    QVector<ISingleSlot *> m_animations;
    bool m_reversed = false;
    int m_timerId = 0;
};
