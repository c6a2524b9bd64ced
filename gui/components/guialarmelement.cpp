/*
 * Copies an alarm's data into plain members, finds its text and converts it to and from a history
 * line. update() fills the members from the container's alarm, operator<< from a stored line;
 * afterwards the getters work alike for both. Texts are looked up by signature when asked for, so
 * they follow the current language, and the kept message serves when no text is found. Except for
 * update() and the creation time in formatStringForDB(), the methods read the copied members and
 * not the source alarm.
 */
#include "guialarmelement.h"

#include <cstdlib>

#include <QCoreApplication>
#include <QDebug>
#include <QStringList>

#include "alarmelement.h"
#include "alarmentities.h"
#include "languagemanager.h"
#include "screengeometrymanager.h"

namespace {

// The translation context of the texts below. Catalogue entries are found by context and source
// text together, so changing either loses their translations.
const char *const ContextElement = "GuiAlarmElement";
const QLatin1String MessageKeyPrefix("TXT_MSG_");

// Stands for a "|" inside a history field, which would split the field.
const QChar FieldSeparator(QLatin1Char('|'));
const QChar SeparatorStandIn(0x00A6);

// Local date and time in ISO 8601 without zone, 2014-03-03T14:05:09.
QString isoText(long secondsSince1970)
{
    return QDateTime::fromSecsSinceEpoch(secondsSince1970).toString(Qt::ISODate);
}

QString translated(unsigned long number)
{
    return LanguageManager::getInstance()->translateMessage(number);
}

QString inServiceLanguage(unsigned long number)
{
    return LanguageManager::getInstance()->messageToEnglish(number);
}

// A lookup result that still begins with the key prefix is a message key and not a text, so it
// counts as missing just like an empty one.
bool untranslated(const QString &text)
{
    return text.isEmpty() || text.startsWith(MessageKeyPrefix);
}

// The message kept with the alarm, as the user is to see it: the firmware
// manager's fixed English text in the current language, any other unchanged.
QString shownMessage(const QString &msg)
{
    if (msg == QLatin1String(GuiAlarmElement::FirmwareAlarmText))
        return QCoreApplication::translate(ContextElement, GuiAlarmElement::FirmwareAlarmText);
    return msg;
}

// Registered during static initialisation, so that queued signals can carry elements by value.
const int RegisteredType = qRegisterMetaType<GuiAlarmElement>("GuiAlarmElement");

} // namespace

const char *const GuiAlarmElement::FirmwareAlarmText = "Alarm from Firmware. No further information available.";

GuiAlarmElement::GuiAlarmElement() : QObject(nullptr)
{
    Q_UNUSED(RegisteredType);
}

// With a null alarm, update() logs a warning and the element keeps its default values.
GuiAlarmElement::GuiAlarmElement(const IAlarmElement *alarm) : QObject(nullptr), m_alarmElement(alarm)
{
    update();
}

// QObject cannot be copied, so the base starts afresh and the assignment brings over the data
// alone.
GuiAlarmElement::GuiAlarmElement(const GuiAlarmElement &other) : QObject(nullptr)
{
    *this = other;
}

// Written by hand because QObject disables the generated one. A new member has to be added here,
// or copies silently lose it. Both elements then point to the same container alarm, so its
// lifetime matters to the copy as well.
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

// Takes a snapshot: later changes of the alarm, such as its confirmation, show up in the members
// after another call.
void GuiAlarmElement::update()
{
    if (!m_alarmElement) {
        qWarning() << "update"
                   << "alarm pointer corrupted (null)";
        return;
    }
    const char *msg = m_alarmElement->getMsg();
    m_msg = msg ? QString::fromUtf8(msg) : QStringLiteral("Sorry, no further information available");
    m_creationDate = isoText(m_alarmElement->getCreationTime());
    qDebug() << "void GuiAlarmElement::update()" << m_creationDate;
    if (m_alarmElement->isConfirmed()) {
        m_confirmationDate = isoText(m_alarmElement->getConfirmTime());
        qDebug() << "void GuiAlarmElement::update()" << m_confirmationDate;
    }
    m_importance = m_alarmElement->getImportance();
    m_signature = m_alarmElement->getSignature();
    m_facilityNo = static_cast<unsigned>(m_alarmElement->getFacilityNo());
    m_action = m_alarmElement->getAction();
    m_confirmed = m_alarmElement->isConfirmed();
}

// The history reads these for every stored entry whenever it opens: they
// write no log line.
QDateTime GuiAlarmElement::creationDate() const
{
    return QDateTime::fromString(m_creationDate, Qt::ISODate);
}

QDateTime GuiAlarmElement::confirmationDate() const
{
    return QDateTime::fromString(m_confirmationDate, Qt::ISODate);
}

// Tries the full signature, then the bare error code, then the alarm's own text, then the last
// fallback. Signature 0x0005FFF4 has facility 5 and problem code -12, so when 0x0005FFF4 has no
// text, message 12 is looked up. The lookup is a parameter so that both languages go through the
// same steps.
QString GuiAlarmElement::lookUpText(QString (*lookup)(unsigned long), const QString &ownText,
                                    const QString &lastFallback) const
{
    QString result = lookup(m_signature);
    // The controller's modules (entity ids up to 255) raise their negative
    // error codes: -n has the text of "TXT_MSG_n".
    if (facility() <= 255 && untranslated(result))
        result = lookup(static_cast<unsigned long>(std::abs(problemCode())));
    if (untranslated(result))
        result = ownText;
    // Tests for emptiness alone: the alarm's own text is shown as given, even if it looks like a
    // key.
    if (result.isEmpty())
        result = lastFallback;
    return result;
}

// The signature is tried before the kept message, so a history entry stored in the service
// language still appears in the current one when its code has a text.
QString GuiAlarmElement::text() const
{
    return lookUpText(&translated, shownMessage(m_msg),
                      QCoreApplication::translate(ContextElement, "Unbekannter Fehlertext"));
}

// Passes the message without shownMessage(), so the firmware's fixed text reaches the history in
// English. Read back, it still equals FirmwareAlarmText and can be translated for display.
QString GuiAlarmElement::textInServiceLanguage() const
{
    return lookUpText(&inServiceLanguage, m_msg, QStringLiteral("Sorry, no text information available."));
}

QString GuiAlarmElement::facilityText() const
{
    if (const char *name = entityNameOf(facility()))
        return QString::fromLatin1(name);
    return QString::number(facility());
}

// The field order must match what operator<< reads. The confirmation field is not part of the
// result; it belongs behind these six as the seventh.
QString GuiAlarmElement::formatStringForDB() const
{
    // An element read from the history has no source alarm: its stored
    // creation time stands in.
    const long raw = m_alarmElement ? m_alarmElement->getCreationTime()
                                    : static_cast<long>(creationDate().toSecsSinceEpoch());
    const QDateTime created = QDateTime::fromSecsSinceEpoch(raw);
    qDebug() << "formatStringForDB"
             << "creationTime: " << raw;
    qDebug() << "formatStringForDB"
             << "timestamp: " << created.toString(Qt::ISODate);
    QString serviceText = textInServiceLanguage();
    // The other fields are numbers, dates and times and cannot contain the separator; the free
    // text can. operator<< does not turn the broken bar back.
    serviceText.replace(FieldSeparator, SeparatorStandIn);
    return created.date().toString(Qt::ISODate) + FieldSeparator + created.time().toString(QStringLiteral("hh:mm:ss")) +
           FieldSeparator + QString::number(m_importance) + FieldSeparator + QString::number(m_signature) +
           FieldSeparator + QString::number(m_facilityNo) + FieldSeparator + serviceText;
}

// Reads the line by position. The length is checked before anything is assigned, so a short line
// leaves the element untouched. A number field that does not convert becomes 0.
GuiAlarmElement &GuiAlarmElement::operator<<(const QString &entry)
{
    // Parsed for every stored entry whenever the history opens: only an
    // entry that cannot be read is logged.
    const QStringList parts = entry.split(FieldSeparator, Qt::KeepEmptyParts);
    if (parts.size() < 6) {
        qDebug() << "operator<<"
                 << "alarm has too less fields " << parts.size();
        return *this;
    }
    // The element no longer stands for a container alarm. With the old pointer left in place,
    // update() would overwrite the entry's data and formatStringForDB() would write the old
    // alarm's creation time.
    m_alarmElement = nullptr;
    m_confirmationDate.clear();
    m_creationDate = parts.at(0) + QLatin1Char('T') + parts.at(1);
    m_importance = static_cast<AM::IMPORTANCE>(parts.at(2).toUInt());
    m_signature = parts.at(3).toUInt();
    m_facilityNo = parts.at(4).toUInt();
    m_msg = parts.at(5);
    m_action = 0;
    m_confirmed = false;
    if (parts.size() > 6) {
        // The presence of a seventh field is what marks an alarm to be confirmed, so bit 0 is set
        // again for needsConfirmation(). Other bits of the action word are not in the line and
        // stay 0.
        m_action = 1;
        // Length tells the two forms apart: "0" has one character and means not confirmed, a time
        // such as "14:07:30" has eight.
        m_confirmed = parts.at(6).size() > 1;
        if (m_confirmed)
            m_confirmationDate = parts.at(0) + QLatin1Char('T') + parts.at(6);
    }
    return *this;
}

// Signature 0x0005FFF4 gives the text followed by " (5FFF4)" in the short form. The long form
// breaks it down into problem code -12, the module's name and the same hexadecimal signature in
// small print.
QString GuiAlarmElement::asSimpleHtml(const GuiAlarmElement &element)
{
    const QString signature = QString::number(element.m_signature, 16).toUpper();
    const AppType layout = ScreenGeometryManager::getInstance()->applicationLayout();
    if (layout != APP_ORVALO2 && layout != APP_PEMOVIEW)
        return element.text() + QStringLiteral(" (") + signature + QLatin1Char(')');

    QString html = element.text() + QStringLiteral("<br><small><br>") +
                   QCoreApplication::translate(ContextElement, "Internal Informations:");
    // The names of the codes in the screen's language, like the text above.
    auto name = [](const char *source) { return QCoreApplication::translate(ContextElement, source); };
    html += QStringLiteral("<br>") + name("Problemcode:") + QLatin1Char(' ') + QString::number(element.problemCode());
    html += QStringLiteral("<br>") + name("Modul:") + QLatin1Char(' ') + element.facilityText();
    // A facility number of 0 is left out; number 2 appends "-2" to the module's name.
    if (element.m_facilityNo != 0)
        html += QLatin1Char('-') + QString::number(element.m_facilityNo);
    html += QStringLiteral("<br>") + name("Signature:") + QLatin1Char(' ') + signature + QStringLiteral("</small>");
    return html;
}
