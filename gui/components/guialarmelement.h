// The user interface's copyable view of one alarm: made from an alarm of the
// alarm container by the alarm observer, or read back from an entry of the
// event history. It holds the alarm's data as plain values and a pointer to
// the container's alarm it was made from, and gives the alarm's texts
// (translated, in the service language English, as HTML) and its one-line
// text form for the event history.
//
// A history entry is one line of fields separated by "|":
//   creation date (2014-03-03) | creation time (14:05:09) | importance |
//   signature | facility number | text in the service language
// followed, for an alarm to be confirmed (action bit 0), by "0" while it is
// not confirmed, else the confirmation time of day. A "|" inside the text is
// written as U+00A6 (broken bar), so the line keeps its fields.
//
// Event-loop thread only.
#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QObject>
#include <QString>

#include "alarmdescriptor.h"

class IAlarmElement;

class GuiAlarmElement : public QObject {
public:
    // An empty element without an alarm behind it.
    GuiAlarmElement();
    // An element of a container alarm (not owned; it must stay in the
    // container while the element refers to it).
    explicit GuiAlarmElement(const IAlarmElement *alarm);
    // Every member, the source pointer too; the copy has no parent.
    GuiAlarmElement(const GuiAlarmElement &other);
    GuiAlarmElement &operator=(const GuiAlarmElement &other);
    ~GuiAlarmElement() override;

    // Refreshes the members from the source alarm (a warning and nothing
    // changed without one).
    void update();

    // The creation and confirmation times; invalid when not set.
    QDateTime creationDate() const;
    QDateTime confirmationDate() const;

    // The alarm text in the current language, and in the service language.
    QString text() const;
    QString textInServiceLanguage() const;
    // The name of the module kind that raised the alarm, or the facility in
    // decimal.
    QString facilityText() const;
    // The first six fields of the history entry.
    QString formatStringForDB() const;
    // Fills the element from a history entry; fewer than six fields change
    // nothing.
    GuiAlarmElement &operator<<(const QString &entry);

    // The alarm as simple HTML for the message screen: long form with the
    // problem code, module and signature for layouts 3 and 4.
    static QString asSimpleHtml(const GuiAlarmElement &element);

    // The text the firmware alarm manager gives every controller alarm (the
    // controller sends no text). It is kept as the alarm's message and in
    // the history; shown in the current language when no text of the code
    // is known.
    static const char *const FirmwareAlarmText;

    // Whether an alarm of this action word is to be confirmed.
    static bool needsConfirmation(int action) { return (action & 1) != 0; }

    const IAlarmElement *alarmElement() const { return m_alarmElement; }
    const QString &msg() const { return m_msg; }
    AM::IMPORTANCE importance() const { return m_importance; }
    unsigned signature() const { return m_signature; }
    unsigned facilityNo() const { return m_facilityNo; }
    int action() const { return m_action; }
    bool isConfirmed() const { return m_confirmed; }
    // Bits 16 to 27 of the signature, and bits 0 to 15 as a signed number.
    int facility() const { return static_cast<int>((m_signature >> 16) & 0xFFFu); }
    int problemCode() const { return static_cast<qint16>(m_signature & 0xFFFFu); }

private:
    // The message text of the signature by one lookup (translated or in
    // the service language), with the controller's error-code fallback,
    // the alarm's own text (as given) and the last fallback.
    QString lookUpText(QString (*lookup)(unsigned long), const QString &ownText, const QString &lastFallback) const;

    QString m_msg;
    QString m_creationDate;
    QString m_confirmationDate;
    AM::IMPORTANCE m_importance = 0;
    quint32 m_signature = 0;
    unsigned m_facilityNo = 0;
    int m_action = 0;
    bool m_confirmed = false;
    const IAlarmElement *m_alarmElement = nullptr;
};

Q_DECLARE_METATYPE(GuiAlarmElement)
