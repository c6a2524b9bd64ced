/*
 * Shows a week of operating times as seven painted day bars. The stored entries are read into
 * seven records, one per weekday, and each record goes as a bare pointer to one bar, which turns
 * its times into rectangles whenever it paints. The screen owns both records and bars, so no bar
 * may outlive its record. When a child screen closes with a true "ok", both sets are thrown away
 * and built again from the database.
 */
#include "operatingtimeowerviewer.h"

#include <QDebug>
#include <QPainter>
#include <QPaintEvent>

#include "contentrealm.h"
#include "guialarmobserver.h"
#include "menubar.h"
#include "operatingtimes.h"
#include "propertydatabase.h"
#include "screengeometrymanager.h"
#include "screenmanager.h"
#include "paintedtext.h"

REGISTER_SCREEN(OperatingTimeOwerViewer)

namespace {

const char *const IndicatorSource = "screens/Indicator";

const int MinutesPerDay = 24 * 60;

// A valid time gives 0 to 1439, for example 07:30 gives 450. An invalid QTime returns -1 for both
// parts and would give -61, so only valid times belong in the records.
int minuteOfDay(const QTime &time)
{
    return 60 * time.hour() + time.minute();
}

} // namespace

// ---------------------------------------------------------------------------
// Indicator

const QColor &Indicator::frameColour()
{
    static const QColor colour(153, 181, 192);
    return colour;
}

const QColor &Indicator::intervalColour()
{
    static const QColor colour(120, 213, 234);
    return colour;
}

const QColor &Indicator::bandColour()
{
    static const QColor colour(224, 240, 246);
    return colour;
}

Indicator::Indicator(QWidget *parent, QRect column, OperatingTime *opgTime, bool scale)
    : QWidget(parent), m_time(opgTime), m_scale(scale), m_bar(QPoint(0, 0), QPoint(-1, -1)),
      m_scaleRect(QPoint(0, 0), QPoint(-1, -1)), m_dayRect(QPoint(0, 0), QPoint(-1, -1)),
      m_geometry(ScreenGeometryManager::getInstance())
{
    // The pointer is kept and the caller stays the owner of the record. The painting code
    // tolerates null: drawText and drawOperatingTimeRects test m_time before they use it.
    if (!opgTime)
        printCritical(IndicatorSource, __LINE__, "pOpgTime != NULL", "pointer of structure corrupted");
    // Every bar covers the whole parent and paints only its column; touches
    // go through to what lies below.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // At position 0, 0 with the parent's size, the widget's coordinates are the same as the
    // parent's. The size is taken once, here.
    if (parent)
        setGeometry(0, 0, parent->width(), parent->height());
    // Called from a constructor, this reaches Indicator's own version even if a subclass overrides
    // computeRects.
    computeRects(column);
}

// Only the left and right edges come from the column. The rows are fixed design coordinates scaled
// to the screen, 23 to 147 for the bar and 11 to 16 for the day name, and the x values of 0 in
// them are not used. Without a scale, m_scaleRect keeps the empty rectangle set by the
// constructor.
void Indicator::computeRects(QRect column)
{
    const ScreenGeometryManager &geo = *m_geometry;
    const QRect bar = geo(QRect(QPoint(0, 23), QPoint(0, 147)), false);
    const QRect day = geo(QRect(QPoint(0, 11), QPoint(0, 16)), false);
    if (!m_scale) {
        m_bar = QRect(QPoint(column.left(), bar.top()), QPoint(column.right(), bar.bottom()));
        m_dayRect = QRect(QPoint(column.left(), day.top()), QPoint(column.right(), day.bottom()));
        return;
    }
    m_scaleRect = geo(QRect(QPoint(23, 23), QPoint(42, 147)), false);
    m_scaleRect.setLeft(m_scaleRect.left() + column.left());
    // The Monday column starts at the parent's left edge, so its width
    // minus one is its right edge.
    const int left = column.left() + geo.scaleX(66);
    // At a scale of 1 with a left edge of 0 and a day width of 85, the Monday column is 151 wide.
    // The bar then runs from 66 to 150, which is again 85 pixels, like the other days.
    const int right = column.width() - 1;
    m_bar = QRect(QPoint(left, bar.top()), QPoint(right, bar.bottom()));
    m_dayRect = QRect(QPoint(left, day.top()), QPoint(right, day.bottom()));
}

void Indicator::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QPen pen(QColor(0, 0, 0), 0, Qt::SolidLine);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.setFont(QFont(font().family(), (*m_geometry)(FontSize(7))));
    // Later steps paint over earlier ones: the hour bands lie at the bottom, the intervals cover
    // them, and the noon line comes last so that it stays visible across an interval. Each step
    // gets its own copy of the pen, but the painter's brush is shared, so the steps that fill set
    // it back to NoBrush.
    drawHourRects(painter, pen);
    drawIndicator(painter, pen);
    if (m_scale)
        drawScale(painter, pen);
    drawText(painter, pen);
    drawOperatingTimeRects(painter, pen);
    drawMiddleLine(painter, pen);
}

// Paints 24 bands, coloured for even hours and white for odd ones. The band height is rounded
// down, so each half of the day starts from its own origin to keep the error of the morning out of
// the afternoon. With a bar of 125 rows a band has 5 rows and the morning fills 60, yet the band
// for 12:00 starts at row 62, where drawMiddleLine puts its line.
void Indicator::drawHourRects(QPainter &painter, QPen pen)
{
    pen.setWidth(0);
    pen.setColor(bandColour());
    painter.setPen(pen);
    const QRect &b = m_bar;
    const int h = b.bottom() - b.top() + 1;
    const int c = h / 24;
    for (int half = 0; half < 2; ++half) {
        const int top = b.top() + half * (h / 2);
        for (int i = 0; i < 12; ++i) {
            painter.setBrush(i % 2 ? QBrush(Qt::white) : QBrush(bandColour()));
            painter.drawRect(QRect(QPoint(b.left(), top + i * c), QPoint(b.right(), top + i * c + c - 1)));
        }
    }
    painter.setBrush(Qt::NoBrush);
}

void Indicator::drawIndicator(QPainter &painter, QPen pen)
{
    pen.setWidth(1);
    pen.setColor(frameColour());
    pen.setStyle(Qt::SolidLine);
    painter.setPen(pen);
    // The brush must be empty here, or the rounded frame would fill over the hour bands.
    painter.drawRoundedRect(QRectF(m_bar.x(), m_bar.y(), m_bar.width(), m_bar.height()), 5, 5, Qt::AbsoluteSize);
}

void Indicator::drawScale(QPainter &painter, QPen pen)
{
    pen.setWidth(3);
    pen.setColor(frameColour());
    painter.setPen(pen);
    const QRect &s = m_scaleRect;
    const int height = s.bottom() + 1 - s.top();
    const int x = int(s.left() + 0.5 * (s.right() + 1 - s.left()) - m_geometry->scaleX(25));
    // Despite its name this is a small downward shift for the three inner labels. With the
    // unscaled rows 23 to 147, "06:00" is placed at int(23 + 31.25 + 2) = 56.
    const int quarter = m_geometry->scaleY(2);
    paintedtext::draw(painter, QPointF(x, s.top() + 5), QStringLiteral("00:00"));
    paintedtext::draw(painter, QPointF(x, int(s.top() + 0.25 * height + quarter)), QStringLiteral("06:00"));
    paintedtext::draw(painter, QPointF(x, int(s.top() + 0.5 * height + quarter)), QStringLiteral("12:00"));
    paintedtext::draw(painter, QPointF(x, int(s.top() + 0.75 * height + quarter)), QStringLiteral("18:00"));
    paintedtext::draw(painter, QPointF(x, s.bottom() + 1), QStringLiteral("24:00"));
}

void Indicator::drawText(QPainter &painter, QPen pen)
{
    pen.setWidth(3);
    pen.setColor(frameColour());
    painter.setPen(pen);
    QString text;
    if (m_time) {
        switch (m_time->day) {
        case 1:
            text = tr("Mo");
            break;
        case 2:
            text = tr("Di");
            break;
        case 3:
            text = tr("Mi");
            break;
        case 4:
            text = tr("Do");
            break;
        case 5:
            text = tr("Fr");
            break;
        case 6:
            text = tr("Sa");
            break;
        case 7:
            text = tr("So");
            break;
        default:
            // An unknown day is reported and leaves the name empty; the rest of the bar is painted
            // as usual.
            printCritical(IndicatorSource, __LINE__, "false", "unknown day of week %d", int(m_time->day));
            break;
        }
    }
    const QRect &d = m_dayRect;
    paintedtext::draw(
        painter, QPointF(d.left() + m_geometry->scaleX(5), int(d.top() + 0.75 * (d.bottom() + 1 - d.top()))), text);
}

// Maps each on and off minute to a row in proportion to the bar height, rounding down. In a bar of
// 125 rows, 07:30 to 18:00 gives 125 * 450 / 1440 = 39 and 125 * 1080 / 1440 = 93, so rows 39 to
// 92 are filled and an interval starting at 18:00 would follow at row 93. Overlapping intervals
// are not merged; they simply cover each other in the same colour.
void Indicator::drawOperatingTimeRects(QPainter &painter, QPen pen)
{
    pen.setWidth(0);
    pen.setColor(intervalColour());
    painter.setPen(pen);
    painter.setBrush(QBrush(intervalColour(), Qt::SolidPattern));
    if (m_time) {
        const QRect &b = m_bar;
        const int h = b.bottom() - b.top() + 1;
        // The lists are paired by index, so the shorter one sets the limit and a time without a
        // partner is skipped.
        const qsizetype count = qMin(m_time->onTimes.size(), m_time->offTimes.size());
        for (qsizetype i = 0; i < count; ++i) {
            const int on = minuteOfDay(m_time->onTimes.at(i));
            const int off = minuteOfDay(m_time->offTimes.at(i));
            const int top = h * on / MinutesPerDay;
            const int span = h * off / MinutesPerDay - top;
            // An interval of fewer than three rows is drawn three rows high to stay visible. With
            // 125 rows, 12:00 to 12:10 maps to rows 62 and 63, a span of 1, and is drawn from 62
            // to 64.
            const int bottom = span < 3 ? b.top() + top + 2 : b.top() + top + span - 1;
            painter.drawRect(QRect(QPoint(b.left(), b.top() + top), QPoint(b.right(), bottom)));
        }
    }
    painter.setBrush(Qt::NoBrush);
}

void Indicator::drawMiddleLine(QPainter &painter, QPen pen)
{
    pen.setStyle(Qt::DotLine);
    pen.setWidth(2);
    pen.setColor(frameColour());
    painter.setPen(pen);
    const QRect &b = m_bar;
    const int m = b.top() + (b.bottom() - b.top() + 1) / 2;
    painter.drawLine(QPoint(b.left(), m), QPoint(b.right() + 1, m));
    pen.setStyle(Qt::SolidLine);
    painter.setPen(pen);
}

// ---------------------------------------------------------------------------
// OperatingTimeOwerViewer

OperatingTimeOwerViewer::OperatingTimeOwerViewer(QWidget *parent) : OperativeScreen(parent)
{
    setObjectName(QStringLiteral("OperatingTimeOwerViewer"));
    QRect area = drawingArea();
    m_db = PropertyDatabase::getInstance();
    // The order matters: the records are read through m_db, and the bars take the pointers of the
    // finished records.
    initTimesArray();
    createIndicators(area);
    QList<MenuEntry> entries{MenuEntry(QStringLiteral("ButtonExit"), tr("Zurueck"), QString()),
                             MenuEntry(QStringLiteral("ButtonExit1"), tr("Bearbeiten"), QString())};
    menuBar->setButtons(entries);
}

OperatingTimeOwerViewer::~OperatingTimeOwerViewer()
{
    deleteRecords();
}

QRect OperatingTimeOwerViewer::drawingArea() const
{
    QRect area = centralArea->geometry();
    // Leaves as much room free at the right as createIndicators leaves between two bars.
    area.setRight(area.right() - geometryManager->scaleX(23));
    return area;
}

void OperatingTimeOwerViewer::deleteRecords()
{
    // The bar goes before the record it points to. Clearing the pointers makes the deletes in
    // initTimesArray and createIndicators harmless afterwards.
    for (int i = 0; i < 7; ++i) {
        delete m_indicators[i];
        m_indicators[i] = nullptr;
        delete m_times[i];
        m_times[i] = nullptr;
    }
}

unsigned int OperatingTimeOwerViewer::hour(QString text)
{
    bool ok = false;
    unsigned int n = text.toUInt(&ok, 10);
    if (!ok) {
        qWarning() << "OperatingTimeOwerViewer: hour" << text << "corrupted";
        n = 0;
    }
    if (n > 23)
        qWarning() << "OperatingTimeOwerViewer: hour of day" << n << "corrupted";
    return n;
}

unsigned int OperatingTimeOwerViewer::minute(QString text)
{
    bool ok = false;
    unsigned int n = text.toUInt(&ok, 10);
    if (!ok) {
        qWarning() << "OperatingTimeOwerViewer: minute" << text << "corrupted";
        n = 0;
    }
    if (n > 59)
        qWarning() << "OperatingTimeOwerViewer: minute of day" << n << "corrupted";
    return n;
}

// Replaces all seven records, so bars made from the old ones must be gone already or be rebuilt
// before they paint again. Days without entries keep empty lists and show a bare bar.
void OperatingTimeOwerViewer::initTimesArray()
{
    const QStringList keys = m_db->allKeys(OperatingTimes::group());
    if (keys.isEmpty())
        qWarning() << "OperatingTimeOwerViewer: the settings hold no operating times";
    for (int i = 0; i < 7; ++i) {
        delete m_times[i];
        m_times[i] = new OperatingTime;
        m_times[i]->day = quint8(i + 1);
    }

    // A damaged entry comes from the settings files, not from a fault of
    // the screen: it is logged and left out (or only its damaged weekdays
    // are), and the list screen shows it marked, so it can be deleted.
    for (const QString &key : keys) {
        // The index key lives in the same group but holds a counter, not an entry.
        if (key == OperatingTimes::indexKey())
            continue;
        const QString value = m_db->find(key).value;
        const OperatingTimes::Entry entry = OperatingTimes::parseEntry(value);
        if (!entry.problem.isEmpty())
            qWarning().noquote() << "OperatingTimeOwerViewer: entry" << key
                                 << "damaged (" + entry.problem + "):" << value
                                 << (entry.timesValid ? "its other weekdays are drawn" : "not drawn");
        if (!entry.timesValid)
            continue;
        // parseEntry lets only days 1 to 7 through, which keeps the array index in range. Both
        // lists grow together, so on and off times stay paired: "1:2.07-30:18-00" adds one pair to
        // Monday and one to Tuesday.
        for (int day : entry.days) {
            m_times[day - 1]->onTimes.append(entry.on);
            m_times[day - 1]->offTimes.append(entry.off);
        }
    }
}

void OperatingTimeOwerViewer::createIndicators(QRect &area)
{
    const ScreenGeometryManager &geo = *geometryManager;
    // The 138 are the six gaps of 23 between the bars, and the 66 hold the time scale. At a scale
    // of 1, a width of 800 gives (800 - 138 - 66) / 7 = 85 per day; from a left edge of 0, Monday
    // ends at 150 and Tuesday starts at 66 + 85 + 23 = 174.
    const int w = (area.width() - geo.scaleX(138) - geo.scaleX(66)) / 7;
    for (int k = 0; k < 7; ++k) {
        delete m_indicators[k];
        QRect column;
        if (k == 0)
            column = QRect(QPoint(area.left(), area.top()),
                           QPoint(area.left() + geo.scaleX(66) + w - 1, area.bottom()));
        else
            column = QRect(area.left() + geo.scaleX(66) + k * w + geo.scaleX(23 * k), area.top(), w, area.height());
        m_indicators[k] = new Indicator(centralArea, column, m_times[k], k == 0);
        m_indicators[k]->setFont(font());
        // A child added to a parent that is already visible stays hidden until it is shown itself.
        m_indicators[k]->show();
    }
}

void OperatingTimeOwerViewer::screenChildClosed(const QVariantMap &result)
{
    // A missing "ok" reads as false, and the present bars stay.
    if (!result.value(QStringLiteral("ok")).toBool())
        return;
    deleteRecords();
    initTimesArray();
    QRect area = drawingArea();
    createIndicators(area);
}

void OperatingTimeOwerViewer::on_ButtonExit_clicked()
{
    closeScreen(QVariantMap());
}

void OperatingTimeOwerViewer::on_ButtonExit1_clicked()
{
    openScreen(QStringLiteral("OperatingTimeOwerSetter"));
}
