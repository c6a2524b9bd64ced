// The week of operating times (see operatingtimes.h) as seven day bars,
// Monday to Sunday, each covering 00:00 (top) to 24:00 (bottom) with the
// operating intervals filled in, the time scale left of the Monday bar and
// the two-letter day name above each bar.
//
// Bar: "Zurueck" (ButtonExit) closes with an empty result; "Bearbeiten"
// (ButtonExit1) opens OperatingTimeOwerSetter. Whenever a child returns
// {"ok": true} (the list always does) the entries are read and drawn anew.
// Texts in the translation contexts "OperatingTimeOwerViewer" and
// "Indicator".
//
// Damaged entries are reported through printCritical and the rest is
// drawn: a day that is no number or not 1 to 7 adds nothing; an hour above
// 23 or a minute above 59 is reported and drawn at the minute of the day
// that it gives (07-75 at 08:15), at most at 23:59; a value without its
// times, a times text without ":" between the two times, or a time without
// "-", is reported and nothing of it is drawn.
//
// Event-loop thread only.
#pragma once

#include <QList>
#include <QPen>
#include <QRect>
#include <QTime>
#include <QWidget>

#include "operativescreen.h"

class PropertyDatabase;
class QPainter;
class ScreenGeometryManager;

// The operating intervals of one weekday: the i-th switch-on time pairs
// with the i-th switch-off time.
struct OperatingTime {
    quint8 day = 0;
    QList<QTime> onTimes;
    QList<QTime> offTimes;
};

// One day bar. It covers its whole parent and paints only its column;
// the Monday bar (scale true) also paints the time scale left of it.
class Indicator : public QWidget {
    Q_OBJECT

public:
    Indicator(QWidget *parent, QRect column, OperatingTime *opgTime, bool scale);

    virtual void computeRects(QRect column);

    // In the indicator's (that is the parent's) coordinates.
    QRect barRect() const { return m_bar; }
    QRect scaleRect() const { return m_scaleRect; }
    QRect dayRect() const { return m_dayRect; }
    bool hasScale() const { return m_scale; }
    const OperatingTime *operatingTime() const { return m_time; }

    static const QColor &frameColour();
    static const QColor &intervalColour();
    static const QColor &bandColour();

protected:
    virtual void drawIndicator(QPainter &painter, QPen pen);
    virtual void drawScale(QPainter &painter, QPen pen);
    virtual void drawText(QPainter &painter, QPen pen);
    virtual void drawOperatingTimeRects(QPainter &painter, QPen pen);
    virtual void drawHourRects(QPainter &painter, QPen pen);
    virtual void drawMiddleLine(QPainter &painter, QPen pen);

    void paintEvent(QPaintEvent *event) override;

private:
    OperatingTime *m_time;
    bool m_scale;
    QRect m_bar;
    QRect m_scaleRect;
    QRect m_dayRect;
    ScreenGeometryManager *m_geometry;
};

class OperatingTimeOwerViewer : public OperativeScreen {
    Q_OBJECT

public:
    explicit OperatingTimeOwerViewer(QWidget *parent = nullptr);
    ~OperatingTimeOwerViewer() override;

    // The seven records from the properties, Monday first.
    void initTimesArray();
    void createIndicators(QRect &area);
    // One part of a time, read as an unsigned decimal number (0 when it is
    // none); reported when it is none or out of range.
    unsigned int hour(QString text);
    unsigned int minute(QString text);

    void screenChildClosed(const QVariantMap &result) override;

    // For the tests.
    OperatingTime *record(int day) const { return day >= 1 && day <= 7 ? m_times[day - 1] : nullptr; }
    Indicator *indicator(int day) const { return day >= 1 && day <= 7 ? m_indicators[day - 1] : nullptr; }

protected slots:
    void on_ButtonExit_clicked();
    void on_ButtonExit1_clicked();

private:
    QRect drawingArea() const;
    void deleteRecords();

    OperatingTime *m_times[7] = {};
    Indicator *m_indicators[7] = {};
    PropertyDatabase *m_db = nullptr;
};
