/*
 * Gives every slot widget its background and number label and fits them at each resize. Visibility
 * of the number is applied there too, so a change of m_showNumber shows at the next resize.
 */
#include "isingleslot.h"

#include <QLabel>
#include <QResizeEvent>

#include "screengeometrymanager.h"

int FRAME_OFFSET()
{
    // Worked out at the first call and then kept; a later change of the scale does not reach it.
    static const int value = ScreenGeometryManager::getInstance()->scaleX(2);
    return value;
}

ISingleSlot::ISingleSlot(QWidget *parent)
    : QWidget(parent), m_background(new QLabel(this)), m_number(new QLabel(QStringLiteral("?"), this)),
      m_geometry(ScreenGeometryManager::getInstance())
{
    m_background->setObjectName(QStringLiteral("slotBackground"));
    m_background->setStyleSheet(QStringLiteral("background:rgb(255,255,255);"));
    m_background->move(0, 0);
    m_number->setObjectName(QStringLiteral("slotNumber"));
    m_number->raise();
}

ISingleSlot::~ISingleSlot() = default;

void ISingleSlot::setNumber(int number)
{
    m_number->setText(QString::number(number));
}

void ISingleSlot::animate(int) {}

void ISingleSlot::setSlotState(int) {}

void ISingleSlot::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_background->setGeometry(0, 0, width(), height());
    m_number->setGeometry(0, 0, 20, 20);
    m_number->setVisible(m_showNumber);
}
