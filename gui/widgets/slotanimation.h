// The animation of a hand feeding an image plate into a slot, shown in the
// slot status display while no scan runs. Kind 1 is the wide animation
// across the whole display, any other kind the narrow one under one slot.
// It runs while its slot state is neither 0 (still) nor has bit 0x40
// (hands and arrow hidden, still); one cycle is 22 ticks of the display.
//
// The six pictures are loaded once, on the first construction, and shared.
//
// Event-loop thread only.
#pragma once

#include "isingleslot.h"

class SlotAnimation : public ISingleSlot {
    Q_OBJECT

public:
    SlotAnimation(QWidget *parent, int kind);
    ~SlotAnimation() override;

    void animate(int tick) override;
    void setSlotState(int state) override;

    int state() const { return m_state; }
    int arrowX() const { return m_arrowX; }
    int handX() const { return m_handX; }
    QLabel *firstHandLabel() const { return m_hand1; }
    QLabel *secondHandLabel() const { return m_hand2; }
    QLabel *arrowLabel() const { return m_arrow; }
    QLabel *foregroundLabel() const { return m_foreground; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QLabel *m_hand1 = nullptr;
    QLabel *m_hand2 = nullptr;
    QLabel *m_arrow = nullptr;
    QLabel *m_foreground = nullptr;
    int m_arrowX = 0;
    int m_handX = 0;
    int m_state = 0;
    int m_width = 0;
    int m_handShift = 0;
};
