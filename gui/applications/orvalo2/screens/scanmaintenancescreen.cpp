/*
 * Reads maintenance limits and usage counters from the controller and shows what is left of each
 * limit, with an indicator. updateMaintenanceData collects the raw words and their read flags in a
 * Counters record, and the static functions rowsOf, dateOf and remaining turn that record into
 * text without touching the controller or the widgets. The reset runs through a child message
 * screen: the button only asks, and screenChildClosed sends the action once the answer comes back.
 * The labels and the list must exist before the first update, so screenInit calls it last.
 */
#include "scanmaintenancescreen.h"

#include <algorithm>

#include <QDateTime>
#include <QDebug>
#include <QLabel>

#include "autoconnectablebar.h"
#include "contentrealm.h"
#include "dcpvrocommand.h"
#include "languagemanager.h"
#include "menubar.h"
#include "messagescreen.h"
#include "namevaluelistwidget.h"
#include "screengeometrymanager.h"
#include "screenmanager.h"

REGISTER_SCREEN(ScanMaintenanceScreen)

namespace {

const QString Good = QStringLiteral("icon:icons:INDIKATOR_GOOD.PNG");
const QString Warn = QStringLiteral("icon:icons:INDIKATOR_WARN.PNG");
const QString Bad = QStringLiteral("icon:icons:INDIKATOR_BAD.PNG");
const QString NoValue = QStringLiteral("---");
const QString Question = QStringLiteral("QuestionMaintenance");

const QRect &GEO_TEXT()
{
    // Scaled on the first call and then kept. Being a function and not a namespace constant, it
    // asks the geometry manager only when a screen needs the place, not during static
    // initialization.
    static const QRect value = (*ScreenGeometryManager::getInstance())(QRect(63, 10, 174, 40));
    return value;
}

const QRect &GEO_VALUE()
{
    static const QRect value = (*ScreenGeometryManager::getInstance())(QRect(184, 10, 374, 40));
    return value;
}

const QRect &GEO_FRAME()
{
    static const QRect value = (*ScreenGeometryManager::getInstance())(QRect(53, 80, 374, 100));
    return value;
}

QString indicator(qint32 amount, quint32 warning)
{
    // The sign is tested first because a negative amount cast to quint32 would be huge and pass as
    // good. With a warning limit of 50, an amount of 49 warns, 50 is good, and 0 still warns.
    if (amount < 0)
        return Bad;
    return quint32(amount) < warning ? Warn : Good;
}

// One counter as an unsigned word; false when it could not be selected or
// read.
bool readCounter(DcpVroCommand *scanner, const char *name, quint32 *value)
{
    // Selecting comes first, since the read names no property itself. If selecting fails, the
    // target keeps its old value; callers go by the returned flag and not by the number.
    if (scanner->chooseDiagnosticProperty(QString::fromLatin1(name)) != 0)
        return false;
    int status = 0;
    *value = quint32(scanner->getDiagnosticPropertyValue(&status));
    return status == 0;
}

} // namespace

ScanMaintenanceScreen::ScanMaintenanceScreen(QWidget *parent) : OperativeScreen(parent)
{
    setObjectName(QStringLiteral("ScanMaintenanceScreen"));
}

void ScanMaintenanceScreen::screenInit(const QVariantMap &params)
{
    BaseScreen::screenInit(params);
    ScreenGeometryManager &geometry = *ScreenGeometryManager::getInstance();
    m_caption = new QLabel(centralArea);
    QFont captionFont = m_caption->font();
    captionFont.setFamily(font().family());
    captionFont.setPointSize(geometry(FontSize(1)));
    m_caption->setFont(captionFont);
    m_caption->setGeometry(GEO_TEXT());
    m_value = new QLabel(centralArea);
    m_value->setObjectName(QStringLiteral("Value"));
    QFont valueFont = captionFont;
    valueFont.setPointSize(geometry(FontSize(7)));
    m_value->setFont(valueFont);
    m_value->setGeometry(GEO_VALUE());

    const int left = Qt::AlignLeft | Qt::AlignVCenter;
    // The column order is that of the strings in rowsOf: name, amount, unit, indicator. The widths
    // add up to 100.
    const QList<ColData> columns{{left, 55, geometry(FontSize(1))},
                                 {Qt::AlignRight | Qt::AlignVCenter, 25, geometry(FontSize(7))},
                                 {left, 15, geometry(FontSize(7))},
                                 {Qt::AlignCenter, 5, geometry(FontSize(7))}};
    m_list = new NameValueListWidget(columns, centralArea);
    // The frame keeps clear of the button bar: on the small screen its
    // design place reaches down to the bar, so it moves up into the room
    // below the last maintenance (and is shortened only if that is not
    // enough).
    QRect frame = GEO_FRAME();
    const int lowest = centralArea->height() - 1 - geometry.scaleY(6);
    if (frame.bottom() > lowest) {
        // In design pixels the frame spans 80 to 179 and the value label ends at 49, so highest is
        // 55. With lowest at 165 the frame overshoots by 14 and moves up to 66, keeping its
        // height. With lowest at 150 it would need 51, stops at 55 and is cut at the bottom from
        // 154 to 150.
        const int highest = GEO_VALUE().bottom() + geometry.scaleY(6);
        frame.moveTop(std::max(highest, frame.top() - (frame.bottom() - lowest)));
        frame.setBottom(std::min(frame.bottom(), lowest));
    }
    m_list->setGeometry(frame);
    m_list->setMaxEntries(4);
    m_caption->show();
    m_value->show();
    m_list->show();

    // Back stands where it stands on every screen, at the left; resetting
    // the counters at the right, away from it.
    QList<MenuEntry> entries{MenuEntry(QStringLiteral("ButtonExit"), tr("Zurueck"), QString()),
                             MenuEntry(QString(), QString(), QString()), MenuEntry(QString(), QString(), QString()),
                             MenuEntry(QString(), QString(), QString()),
                             MenuEntry(QStringLiteral("ButtonMaintenance"), tr("Zuruecksetzen"), QString())};
    menuBar->setButtons(entries);
    updateMaintenanceData();
}

// The division drops a started unit, so it does not count as used yet. An overdrawn limit wraps in
// unsigned arithmetic, and the cast turns it negative: limit 500 with 1803600 s used at unit 3600
// gives 500 - 501, which becomes -1. The unit must not be 0.
qint32 ScanMaintenanceScreen::remaining(quint32 limit, quint32 now, quint32 last, quint32 unit)
{
    // A repair cleared the counter after the last service: it counts from 0.
    const quint32 used = now >= last ? now - last : now;
    return qint32(limit - used / unit);
}

QList<QStringList> ScanMaintenanceScreen::rowsOf(const Counters &c)
{
    // One amount left: its limit, the counter now and at the last service,
    // the counter's units per shown unit and the warning limit.
    auto row = [](const QString &name, bool read, quint32 limit, quint32 now, quint32 last, quint32 unit,
                  quint32 warning, const char *shownUnit) {
        // An amount needs its limit and both counter values; if one of them was not read, the row
        // shows no number at all, because a default of 0 would give a plausible but false amount.
        if (!read)
            return QStringList{name, NoValue, QString::fromLatin1(shownUnit), Bad};
        const qint32 amount = remaining(limit, now, last, unit);
        return QStringList{name, QString::number(amount), QString::fromLatin1(shownUnit), indicator(amount, warning)};
    };
    // The first row is a heading with empty cells. On-time is counted in seconds and shown in
    // hours, transport in millimetres and shown in metres; the limits are already in the shown
    // unit. An interval of 1000 h warns below 50 h.
    return {QStringList{tr("Geplante Wartung noch"), QString(), QString(), QString()},
            row(tr("allgemeine Geraeteinspektion"), c.intervalRead && c.onTimeRead, c.interval, c.onTime, c.lastOnTime,
                3600, c.interval / 20, "h"),
            row(tr("Transporteinheit"), c.distanceRead && c.transportRead, c.distance, c.transportRun,
                c.lastTransportRun, 1000, c.distance / 10, "m")};
}

QString ScanMaintenanceScreen::dateOf(const Counters &c)
{
    // Zero and the all-ones word count as no date, like a failed read.
    if (!c.dateRead || c.date == 0 || c.date == 0xFFFFFFFFu)
        return NoValue;
    // Widening the unsigned word to 64 bits keeps values above 2147483647 positive.
    const QDateTime when = QDateTime::fromSecsSinceEpoch(qint64(c.date)).toLocalTime();
    return LanguageManager::getInstance()->translateDate(when, LanguageManager::DATETIME_NORMAL);
}

void ScanMaintenanceScreen::updateMaintenanceData()
{
    DcpVroCommand *scanner = Scanner();
    Counters c;
    c.distanceRead = readCounter(scanner, "TRANSPORT.MaintenanceDistance", &c.distance);
    c.intervalRead = readCounter(scanner, "SYSTEM.MaintenanceInterval", &c.interval);
    c.transportRead = readCounter(scanner, "STATISTIC.TransportRun_mm", &c.transportRun);
    // The read stands left of && so that it runs whatever became of the first one; the flag ends
    // up true only if both reads worked. The on-time pair below does the same.
    c.transportRead = readCounter(scanner, "STATISTIC.LastService_TransportRun_mm", &c.lastTransportRun) &&
                      c.transportRead;
    c.onTimeRead = readCounter(scanner, "STATISTIC.SystemOnTime_s", &c.onTime);
    c.onTimeRead = readCounter(scanner, "STATISTIC.LastService_SystemOnTime_s", &c.lastOnTime) && c.onTimeRead;
    c.dateRead = readCounter(scanner, "STATISTIC.LastService_Date", &c.date);

    m_caption->setText(tr("Letzte Wartung:"));
    m_value->setText(dateOf(c));
    QList<NameValue> rows;
    for (const QStringList &row : rowsOf(c)) {
        qDebug().noquote() << "ScanMaintenanceScreen row" << row.join(QStringLiteral(" | "));
        rows.append(NameValue{row});
    }
    m_list->setList(rows);
}

void ScanMaintenanceScreen::on_ButtonMaintenance_clicked()
{
    openScreen(
        QStringLiteral("MessageScreen"),
        {{QStringLiteral("text"), tr("Der Wartungszaehler wird zurueckgesetzt. Haben Sie die Wartung entsprechend "
                                     "den Anweisungen im Wartungsheft durchgefuehrt?")},
         {QStringLiteral("importance"), 6},
         {QStringLiteral("action"), Question},
         {QStringLiteral("buttons"), QStringLiteral("ButtonNo,ButtonYes")}});
}

void ScanMaintenanceScreen::screenChildClosed(const QVariantMap &result)
{
    const QString screen = result.value(QStringLiteral("screenname")).toString();
    const QString action = result.value(QStringLiteral("action")).toString();
    const QString button = result.value(QStringLiteral("button")).toString();
    qDebug() << Q_FUNC_INFO << screen << action << button;
    // The action text ties the answer to the question asked here. Any other message that closes,
    // such as the one about a refused reset, must not start a reset.
    if (screen != QLatin1String("MessageScreen") || action != Question || button != QLatin1String("ButtonYes"))
        return;
    qDebug() << "perform maintenance";
    const int rc = Scanner()->performAction(40);
    // The counters are read back even after a refusal, so the rows show what the controller holds
    // and not what was asked for.
    updateMaintenanceData();
    if (rc != 0)
        MessageScreen::open(tr("Die Wartungszaehler konnten nicht zurueckgesetzt werden."), 5,
                            QStringLiteral(",,ButtonOk"));
}

void ScanMaintenanceScreen::on_ButtonExit_clicked()
{
    closeScreen(QVariantMap());
}
