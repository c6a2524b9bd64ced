// The maintenance counters, registered as "ScanMaintenanceScreen": the
// operating hours left until the next general inspection and the metres of
// plate transport left until the next transport maintenance, each with a
// good, warning (below 5 % of the interval, 10 % of the distance) or
// overdue indicator, and the date of the last maintenance.
//
// "ButtonMaintenance" asks whether the maintenance of the booklet was done;
// "ButtonYes" has the controller restart both counters (service action 40)
// and shows the new state. A counter that a repair cleared below its
// last-service value counts from 0. A counter that cannot be read shows
// "---" with the overdue indicator; a refused action 40 is told by a
// message. "ButtonExit" closes the screen with an empty result.
//
// Event-loop thread only; the controller calls block it.
#pragma once

#include <QStringList>

#include "operativescreen.h"

class NameValueListWidget;
class QLabel;

class ScanMaintenanceScreen : public OperativeScreen {
    Q_OBJECT

public:
    explicit ScanMaintenanceScreen(QWidget *parent = nullptr);

    void screenInit(const QVariantMap &params) override;
    void screenChildClosed(const QVariantMap &result) override;

    // Reads the counters and refills the rows.
    void updateMaintenanceData();

    // The counters of the controller (every value an unsigned 32-bit word;
    // false where a read failed).
    struct Counters {
        quint32 distance = 0, interval = 0, transportRun = 0, lastTransportRun = 0, onTime = 0, lastOnTime = 0,
                date = 0;
        bool distanceRead = true, intervalRead = true, transportRead = true, onTimeRead = true, dateRead = true;
    };
    // The rows (name, value, unit, indicator) and the date text of the
    // counters.
    static QList<QStringList> rowsOf(const Counters &counters);
    static QString dateOf(const Counters &counters);
    // What is left of a limit after the part used since the last service;
    // a counter below its last-service value counts from 0.
    static qint32 remaining(quint32 limit, quint32 now, quint32 last, quint32 unit);

    NameValueListWidget *list() const { return m_list; }
    QLabel *valueLabel() const { return m_value; }

protected slots:
    void on_ButtonExit_clicked();
    void on_ButtonMaintenance_clicked();

private:
    NameValueListWidget *m_list = nullptr;
    QLabel *m_caption = nullptr;
    QLabel *m_value = nullptr;
};
