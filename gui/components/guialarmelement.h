// The user interface's copyable view of one alarm of the alarm container:
// its data as plain values and a pointer to the container's alarm it was
// made from (valid only while that alarm is in the container).
#pragma once

#include <QObject>
#include <QString>

class IAlarmElement;

class GuiAlarmElement : public QObject
{
    Q_OBJECT

public:
    // An empty element: empty texts, zero numbers, no source alarm.
    GuiAlarmElement();
    // An element of a container alarm; reads its data at once (update()).
    explicit GuiAlarmElement(const IAlarmElement *alarm);
    GuiAlarmElement(const GuiAlarmElement &other);
    GuiAlarmElement &operator=(const GuiAlarmElement &other);
    ~GuiAlarmElement() override;

    // Refreshes the data from the source alarm; without one, a warning and
    // nothing changes.
    void update();

    // The alarm's own message text (UTF-8 of the descriptor's text).
    QString m_msg;
    // Creation and confirmation time, ISO 8601 local date and time without
    // zone; the confirmation stays empty while the alarm is not confirmed.
    QString m_creationDate;
    QString m_confirmationDate;
    int m_importance = 0;
    unsigned m_signature = 0;
    unsigned int m_facilityNo = 0;
    int m_action = 0;
    bool m_confirmed = false;
    // The container's alarm (not owned); null for an empty element.
    const IAlarmElement *m_alarmElement = nullptr;
};
