#include "guialarmelement.h"

#include <QDateTime>
#include <QDebug>

#include "alarmelement.h"

namespace {

QString isoLocal(long seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds).toString(Qt::ISODate);
}

} // namespace

GuiAlarmElement::GuiAlarmElement() = default;

GuiAlarmElement::GuiAlarmElement(const IAlarmElement *alarm) : m_alarmElement(alarm)
{
    update();
}

GuiAlarmElement::GuiAlarmElement(const GuiAlarmElement &other)
    : QObject(nullptr), m_msg(other.m_msg), m_creationDate(other.m_creationDate),
      m_confirmationDate(other.m_confirmationDate), m_importance(other.m_importance),
      m_signature(other.m_signature), m_facilityNo(other.m_facilityNo), m_action(other.m_action),
      m_confirmed(other.m_confirmed), m_alarmElement(other.m_alarmElement)
{
}

GuiAlarmElement &GuiAlarmElement::operator=(const GuiAlarmElement &other)
{
    m_msg = other.m_msg;
    m_creationDate = other.m_creationDate;
    m_confirmationDate = other.m_confirmationDate;
    m_importance = other.m_importance;
    m_signature = other.m_signature;
    m_facilityNo = other.m_facilityNo;
    m_action = other.m_action;
    m_confirmed = other.m_confirmed;
    m_alarmElement = other.m_alarmElement;
    return *this;
}

GuiAlarmElement::~GuiAlarmElement() = default;

void GuiAlarmElement::update()
{
    if (m_alarmElement == nullptr) {
        qWarning() << "update" << "alarm pointer corrupted (null)";
        return;
    }
    const char *msg = m_alarmElement->getMsg();
    m_msg = msg != nullptr ? QString::fromUtf8(msg) : QStringLiteral("Sorry, no further information available");
    m_creationDate = isoLocal(m_alarmElement->getCreationTime());
    qDebug() << "void GuiAlarmElement::update()" << m_creationDate;
    if (m_alarmElement->isConfirmed()) {
        m_confirmationDate = isoLocal(m_alarmElement->getConfirmTime());
        qDebug() << "void GuiAlarmElement::update()" << m_confirmationDate;
    }
    m_importance = m_alarmElement->getImportance();
    m_signature = m_alarmElement->getSignature();
    m_facilityNo = static_cast<unsigned int>(m_alarmElement->getFacilityNo());
    m_action = m_alarmElement->getAction();
    m_confirmed = m_alarmElement->isConfirmed();
}
