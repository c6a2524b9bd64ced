#include "guialarmobserver.h"

#include <QDebug>

GuiAlarmObserver *GuiAlarmObserver::m_pInstance = nullptr;

GuiAlarmObserver *GuiAlarmObserver::getInstance()
{
    if (m_pInstance == nullptr)
        m_pInstance = new GuiAlarmObserver;
    return m_pInstance;
}

GuiAlarmObserver::GuiAlarmObserver() : QWidget(nullptr)
{
    AlarmManager::getInstance()->attach(this);
}

GuiAlarmObserver::~GuiAlarmObserver()
{
    AlarmManager::detachObserver(this);
    qDeleteAll(m_elements);
    m_elements.clear();
    if (m_pInstance == this)
        m_pInstance = nullptr;
}

void GuiAlarmObserver::update(ALARM_EVENT event, const IAlarmElement *alarm)
{
    if (alarm == nullptr)
        return;
    if (event == ALARM_ADD) {
        GuiAlarmElement *element = new GuiAlarmElement(alarm);
        m_elements.append(element);
        emit alarmUpdated(event, element);
        return;
    }
    if (event != ALARM_REMOVE && event != ALARM_CONFIRM) {
        qCritical() << "unknown operation" << int(event);
        return;
    }
    for (int i = 0; i < m_elements.size(); ++i) {
        GuiAlarmElement *element = m_elements[i];
        if (element->m_alarmElement != alarm)
            continue;
        if (event == ALARM_REMOVE) {
            m_elements.removeAt(i);
            emit alarmUpdated(event, element);
            delete element;
        } else {
            element->update();
            emit alarmUpdated(event, element);
        }
        return;
    }
    qCritical() << "alarm not found. Operation" << int(event);
}

void GuiAlarmObserver::confirmAlarm(GuiAlarmElement *element)
{
    if (element == nullptr || element->m_alarmElement == nullptr)
        return;
    // The container's own alarm: it confirms the one that equals it.
    AlarmManager::getInstance()->confirm(const_cast<IAlarmElement *>(element->m_alarmElement));
}
