// The base of every widget that sits in the slot status display: a white
// background over the whole widget and a number label in its top left
// corner (hidden unless the number display is switched on). The display
// calls animate() once per tick of its 200 ms timer and setSlotState() with
// the slot's entry of the controller's LED text; both do nothing here.
//
// Event-loop thread only.
#pragma once

#include <QWidget>

class QLabel;
class ScreenGeometryManager;

// The border around the content of every slot widget: design 2, scaled
// horizontally.
int FRAME_OFFSET();

class ISingleSlot : public QWidget {
    Q_OBJECT

public:
    explicit ISingleSlot(QWidget *parent);
    ~ISingleSlot() override;

    // The number label shows the number in decimal.
    void setNumber(int number);

    virtual void animate(int tick);
    virtual void setSlotState(int state);

    QLabel *backgroundLabel() const { return m_background; }
    QLabel *numberLabel() const { return m_number; }

protected:
    void resizeEvent(QResizeEvent *event) override;

    QLabel *m_background = nullptr;
    QLabel *m_number = nullptr;
    ScreenGeometryManager *m_geometry = nullptr;
    bool m_showNumber = false;
};
