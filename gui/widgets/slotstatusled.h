// The LED bar of one plate slot in the slot status display. Its colour
// follows the slot's LED state from the controller: bit 0x40 blinks grey
// and green with the display's tick, 0x04 is red, 0x01 or 0x10 orange,
// 0x02 green, anything else grey (the first rule that holds wins).
//
// Event-loop thread only.
#pragma once

#include "isingleslot.h"

class SlotStatusLed : public ISingleSlot {
    Q_OBJECT

public:
    explicit SlotStatusLed(QWidget *parent);
    ~SlotStatusLed() override;

    // Blinking: green when tick mod 6 is 3, grey when it is 0.
    void animate(int tick) override;
    void setSlotState(int state) override;

    int state() const { return m_state; }
    QLabel *ledLabel() const { return m_led; }

    // The whole style sheets of the LED label.
    static const QString &styleGrey();
    static const QString &styleRed();
    static const QString &styleOrange();
    static const QString &styleGreen();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QLabel *m_led = nullptr;
    int m_state = 0;
};
