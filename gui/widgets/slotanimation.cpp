/*
 * Moves two hand pictures and an arrow behind a fixed foreground, one step for each tick handed to
 * animate(). resizeEvent() works out the horizontal positions, setSlotState() decides whether
 * ticks have an effect, and animate() derives the vertical positions from the tick alone. A new
 * size therefore reaches the hands and the arrow with the next moving tick.
 */
#include "slotanimation.h"

#include <QLabel>
#include <QPixmap>
#include <QResizeEvent>

#include "screengeometrymanager.h"
#include "slotinformation.h"

namespace {

const int StateHidden = 0x40;
const int CycleTicks = 22;
// Narrow hands sit this far right of the centre (screen pixels).
const int NarrowHandShift = 24;

struct AnimationPictures {
    QPixmap foreground;
    QPixmap arrow;
    QPixmap hand1Narrow;
    QPixmap hand2Narrow;
    QPixmap hand1Wide;
    QPixmap hand2Wide;
};

const AnimationPictures &pictures()
{
    // Loaded inside the function because a QPixmap needs the running GUI application. The values
    // are matched to the fields by position, so both lists must keep the same order; the first
    // hand takes the ANIMATION2 pictures.
    static const AnimationPictures p{
        QPixmap(QStringLiteral("icons:scanner/WAITFOIL_FOREGROUND_WIDE.PNG")),
        QPixmap(QStringLiteral("icons:scanner/WAITFOIL_ARROW.PNG")),
        QPixmap(QStringLiteral("icons:scanner/WAITFOIL_ANIMATION2.PNG")),
        QPixmap(QStringLiteral("icons:scanner/WAITFOIL_ANIMATION1.PNG")),
        QPixmap(QStringLiteral("icons:scanner/WAITFOIL_ANIMATION2_WIDE.PNG")),
        QPixmap(QStringLiteral("icons:scanner/WAITFOIL_ANIMATION1_WIDE.PNG")),
    };
    return p;
}

int pictureWidth(const QLabel *label)
{
    return label->pixmap().width();
}

} // namespace

// The labels are created in the order of their declaration, and later siblings lie on top, so the
// foreground covers the hands and the arrow.
SlotAnimation::SlotAnimation(QWidget *parent, int kind)
    : ISingleSlot(parent), m_hand1(new QLabel(this)), m_hand2(new QLabel(this)), m_arrow(new QLabel(this)),
      m_foreground(new QLabel(this))
{
    const AnimationPictures &p = pictures();
    const bool wide = kind == 1;
    m_width = p.foreground.width() + 2 * FRAME_OFFSET();
    m_handShift = wide ? 0 : NarrowHandShift;
    resize(m_width, ANIMATION_HEIGHT());

    m_hand1->setObjectName(QStringLiteral("firstHand"));
    m_hand2->setObjectName(QStringLiteral("secondHand"));
    m_arrow->setObjectName(QStringLiteral("arrow"));
    m_foreground->setObjectName(QStringLiteral("foreground"));
    for (QLabel *label : {m_hand1, m_hand2, m_arrow, m_foreground})
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    m_hand1->setPixmap(wide ? p.hand1Wide : p.hand1Narrow);
    m_hand2->setPixmap(wide ? p.hand2Wide : p.hand2Narrow);
    m_arrow->setPixmap(p.arrow);
    m_foreground->setPixmap(p.foreground);
    // The label is made larger than its picture so that it does not crop it; the top-left
    // alignment keeps the picture at the label's origin.
    m_foreground->setGeometry(FRAME_OFFSET(), ANIMATION_HEIGHT() - p.foreground.height() - FRAME_OFFSET(), 1000, 1000);

    m_hand1->hide();
    m_hand2->hide();
    m_arrow->hide();
}

SlotAnimation::~SlotAnimation() = default;

void SlotAnimation::resizeEvent(QResizeEvent *event)
{
    ISingleSlot::resizeEvent(event);
    const int w = width();
    m_arrowX = (w - pictureWidth(m_arrow)) / 2;
    // Both hands share this position, which is centred by the width of the first picture.
    m_handX = m_handShift + (w - pictureWidth(m_hand1)) / 2;
    m_foreground->move((w - pictureWidth(m_foreground)) / 2, m_foreground->y());
}

void SlotAnimation::setSlotState(int state)
{
    m_state = state;
    // Leaving the hidden state shows nothing yet; the next animate() call does. State 0 leaves the
    // last picture standing.
    if (state & StateHidden) {
        m_hand1->hide();
        m_hand2->hide();
        m_arrow->hide();
    }
}

void SlotAnimation::animate(int tick)
{
    if ((m_state & StateHidden) || m_state == 0)
        return;
    const int phase = tick % CycleTicks;
    // Holds the final position of phase 17 for three ticks. Phase 21 then counts as 0 below, so
    // the starting picture lasts two ticks.
    if (phase >= 18 && phase <= 20) {
        m_hand1->hide();
        m_hand2->show();
        m_arrow->show();
        return;
    }
    const int p = phase <= 17 ? phase : 0;
    const int top = 2 * FRAME_OFFSET();
    m_arrow->setGeometry(m_arrowX, top + m_geometry->scaleY(p), 1000, 1000);
    m_hand1->setGeometry(m_handX, top + m_geometry->scaleY(2 * p), 1000, 1000);
    // Hands move twice as fast as the arrow. At phase 8 the first hand is 16 units down; at phase
    // 9 the second takes over at 2 * 9 - 6 = 12.
    m_hand2->setGeometry(m_handX, top + m_geometry->scaleY(2 * p - 6), 1000, 1000);
    m_hand1->setVisible(p <= 8);
    m_hand2->setVisible(p > 8);
    m_arrow->show();
}
