/*
 * Turns texts into a labelled panel with a dial. A new minimum or maximum leads to reset(), which
 * works out the factor m_scale and sends the ranges and the shown value to the instrument in
 * degrees; setValue() uses the same factor. The labels are created once at fixed places, and
 * layOutLabels() moves them when the panel has another size. Putting in an instrument sends it no
 * values: it is brought up to date by the setters called afterwards.
 */
#include "instrumentwidget.h"

#include <cmath>

#include <QEvent>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLabel>
#include <QResizeEvent>

#include "instrumentobject.h"

InstrumentWidget::InstrumentWidget(QWidget *parent) : QWidget(parent)
{
    setupUi();
}

InstrumentWidget::~InstrumentWidget()
{
    // The view shows the scene: detach it before the scene and the
    // instrument go.
    if (m_view)
        m_view->setScene(nullptr);
    // The scene owns the instrument added to it, so both go here.
    delete m_scene;
}

QLabel *InstrumentWidget::label(const char *name, const QRect &geometry, const char *text, Qt::Alignment alignment)
{
    auto *label = new QLabel(this);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(geometry);
    label->setText(QString::fromLatin1(text));
    label->setAlignment(alignment);
    return label;
}

void InstrumentWidget::setupUi()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("Widget"));
    // This is the design size, at which layOutLabels() returns at once and the places given below
    // stay in force.
    resize(141, 198);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setStyleSheet(QString());

    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;

    m_view = new QGraphicsView(this);
    m_view->setObjectName(QStringLiteral("graphicsView"));
    m_view->setGeometry(QRect(0, 47, 141, 151));
    m_view->setStyleSheet(QStringLiteral("background-color: transparent;"));

    m_name = label("label_name", QRect(0, 0, 141, 21), "Undef. Name", Qt::AlignCenter);
    m_name->setWordWrap(true);
    m_value = label("label_wert", QRect(40, 30, 31, 21), "0", right);
    // Values come from outside (property texts): shown as they stand, never
    // as rich text with markup or pictures.
    m_value->setTextFormat(Qt::PlainText);
    m_minLabel = label("label_wert_von", QRect(0, 167, 31, 21), "0", right);
    m_maxLabel = label("label_wert_bis", QRect(70, 167, 41, 21), "100", right);
    m_unit = label("label_wert_einh", QRect(72, 30, 31, 21), "%", left);
    // The vertical set overlaps the horizontal one at these places, so setLabelVisibility() shows
    // one set at a time.
    m_altMin = label("label_wert_alt_von", QRect(40, 167, 31, 21), "0", right);
    m_altMax = label("label_wert_alt_bis", QRect(40, 70, 41, 21), "100", right);
    m_altMaxUnit = label("label_alt_wert_bis_einh", QRect(82, 70, 31, 21), "%", left);
    m_minUnit = label("label_wert_von_einh", QRect(33, 167, 31, 21), "%", left);
    m_altMinUnit = label("label_alt_wert_von_einh", QRect(73, 167, 31, 21), "%", left);
    m_maxUnit = label("label_wert_bis_einh", QRect(113, 170, 31, 16), "%", left);

    setWindowTitle(QString());
    QMetaObject::connectSlotsByName(this);
}

// The view gets the new scene before the old one is deleted, so it never shows a scene that is
// gone. With null the scene stays empty and later values reach only the labels.
void InstrumentWidget::setGraphicObject(InstrumentObject *object)
{
    auto *scene = new QGraphicsScene(this);
    m_view->setScene(scene);
    delete m_scene;
    m_scene = scene;
    m_instrument = object;
    if (object)
        scene->addItem(object);
    m_view->setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    m_view->setViewportUpdateMode(QGraphicsView::BoundingRectViewportUpdate);
    m_view->show();
    layOutLabels();
}

void InstrumentWidget::setName(QString name)
{
    m_name->setText(name);
}

void InstrumentWidget::setValue(QString value)
{
    m_value->setText(value);
    // A text that is no number counts as 0 here. With a range of 20 to 120 the scale is 2.6, so
    // "70" gives 2.6 * (70 - 20) = 130 degrees, half of the dial.
    if (m_instrument)
        m_instrument->setActualValue(m_scale * (value.toFloat() - m_min));
}

void InstrumentWidget::setMeasurementUnit(QString unit)
{
    for (QLabel *label : {m_unit, m_altMaxUnit, m_minUnit, m_altMinUnit, m_maxUnit})
        label->setText(unit);
    layOutLabels();
}

void InstrumentWidget::setValueRange_Min(QString minimum)
{
    m_min = minimum.toFloat();
    m_minLabel->setText(minimum);
    m_altMin->setText(minimum);
    reset();
}

void InstrumentWidget::setValueRange_Max(QString maximum)
{
    m_max = maximum.toFloat();
    m_maxLabel->setText(maximum);
    m_altMax->setText(maximum);
    reset();
}

// Each of the two setters runs reset(), the first still with the old maximum. Going from 0..100 to
// 200..300, the scale is -2.6 after the first and 2.6 after the second.
void InstrumentWidget::setValueRange(QString minimum, QString maximum)
{
    setValueRange_Min(minimum);
    setValueRange_Max(maximum);
    // An end without a text shows no unit either. setMeasurementUnit() fills all five units again,
    // so it belongs before this call.
    if (minimum.isEmpty()) {
        m_minUnit->clear();
        m_altMinUnit->clear();
    }
    if (maximum.isEmpty()) {
        m_maxUnit->clear();
        m_altMaxUnit->clear();
    }
    layOutLabels();
}

void InstrumentWidget::setRangeNorm_LowValue(QString value)
{
    m_normalLow = value.toFloat();
    reset();
}

void InstrumentWidget::setRangeNorm_HightValue(QString value)
{
    m_normalHigh = value.toFloat();
    reset();
}

void InstrumentWidget::setRangeCrit_LowValue(QString value)
{
    m_criticalLow = value.toFloat();
    reset();
}

void InstrumentWidget::setRangeCrit_HightValue(QString value)
{
    m_criticalHigh = value.toFloat();
    reset();
}

// Stored for the next reset(), which passes it on together with the other ranges.
void InstrumentWidget::setRangeWarn_LowValue(QString value)
{
    m_warningLow = value.toFloat();
}

void InstrumentWidget::setRangeWarn_HightValue(QString value)
{
    m_warningHigh = value.toFloat();
}

// The panel keeps no copy of a threshold: without an instrument it is dropped.
void InstrumentWidget::setThreshold_Warn(float value, QColor color)
{
    if (m_instrument)
        m_instrument->setThreshold_Warn(m_scale * value, color);
}

void InstrumentWidget::setThreshold_Crit(float value, QColor color)
{
    if (m_instrument)
        m_instrument->setThreshold_Crit(m_scale * value, color);
}

void InstrumentWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layOutLabels();
}

void InstrumentWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    layOutLabels();
}

void InstrumentWidget::layOutLabels()
{
    const QSize design(141, 198);
    if (size() == design || !m_view)
        return;
    const int w = width();
    const int h = height();
    const QFontMetrics fm(m_name->font());
    const int line = fm.height() + 2;
    auto textWidth = [&fm](const QLabel *label) { return fm.horizontalAdvance(label->text()) + 2; };

    m_name->setGeometry(0, 0, w, line);
    // Value and unit meet at the middle with two pixels between them: at a width of 200 the value
    // takes 0 to 98 and the unit starts at 101.
    m_value->setGeometry(0, line, w / 2 - 1, line);
    m_unit->setGeometry(w / 2 + 1, line, w - w / 2 - 1, line);
    const int bottom = h - line;
    // The view fills what the two lines on top and the one at the bottom leave: with h = 300 and
    // line = 20 it starts at 40 and is 240 high. A very low panel still gives it one pixel.
    m_view->setGeometry(0, 2 * line, w, std::max(1, bottom - 2 * line));
    // Scroll bars would take room from the viewport that the dial is fitted to.
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    if (m_scene && !m_scene->itemsBoundingRect().isEmpty()) {
        const QRectF dial = m_scene->itemsBoundingRect().adjusted(-4, -4, 4, 4);
        // A scene rectangle that is not set only grows with its items; setting it keeps the view
        // centred on the present dial, with a margin of 4 on each side.
        m_scene->setSceneRect(dial);
        m_view->fitInView(dial, Qt::KeepAspectRatio);
    }

    // The range: minimum and its unit at the left end, maximum and its unit
    // at the right end.
    const int minWidth = textWidth(m_minLabel);
    m_minLabel->setGeometry(0, bottom, minWidth, line);
    m_minUnit->setGeometry(minWidth + 2, bottom, textWidth(m_minUnit), line);
    const int maxUnitWidth = textWidth(m_maxUnit);
    const int maxWidth = textWidth(m_maxLabel);
    m_maxUnit->setGeometry(w - maxUnitWidth, bottom, maxUnitWidth, line);
    // Placed from the right: at w = 200, with a unit 12 wide and a maximum 30 wide, the unit
    // starts at 188 and the maximum at 156.
    m_maxLabel->setGeometry(w - maxUnitWidth - 2 - maxWidth, bottom, maxWidth, line);
    // Too narrow for both ends with their units and a clear gap between
    // them (at least two letters wide, so that "0" and "10000" never read
    // as one number): the units go (the value line shows the unit), and the
    // maximum moves to the right end.
    // Decided anew at every layout: the texts or the width may have changed
    // since the units were last hidden.
    const int gap = 2 * fm.horizontalAdvance(QLatin1Char('M'));
    // The minimum label is never hidden for lack of room, so it tells whether the horizontal set
    // is switched on. isVisible() would not do, as it is also false while the panel itself is not
    // shown.
    const bool rangeShown = !m_minLabel->isHidden();
    // The 4 stands for the two gaps between a number and its unit. Texts of 10, 12, 40 and 12 with
    // a gap of 24 need 102 pixels: the units show at w = 120 and go at w = 100.
    const bool unitsFit = minWidth + textWidth(m_minUnit) + maxWidth + maxUnitWidth + 4 + gap <= w;
    m_minUnit->setVisible(rangeShown && unitsFit);
    m_maxUnit->setVisible(rangeShown && unitsFit);
    if (!unitsFit)
        m_maxLabel->setGeometry(w - maxWidth, bottom, maxWidth, line);

    // The vertical set keeps its design places, scaled.
    const double sx = double(w) / design.width();
    const double sy = double(h) / design.height();
    // Places are rounded down and sizes up, so rounding does not cut a text. At twice the design
    // size QRect(40, 70, 41, 21) becomes QRect(80, 140, 82, 42).
    auto scaled = [sx, sy](const QRect &r) {
        return QRect(int(r.x() * sx), int(r.y() * sy), int(std::ceil(r.width() * sx)), int(std::ceil(r.height() * sy)));
    };
    m_altMin->setGeometry(scaled(QRect(40, 167, 31, 21)));
    m_altMax->setGeometry(scaled(QRect(40, 70, 41, 21)));
    m_altMaxUnit->setGeometry(scaled(QRect(82, 70, 31, 21)));
    m_altMinUnit->setGeometry(scaled(QRect(73, 167, 31, 21)));
}

void InstrumentWidget::reset()
{
    // A range without width has no scale: every value sits at the dial's
    // start.
    const float width = m_max - m_min;
    m_scale = width != 0.0f ? 260.0f / width : 0.0f;
    // Catches a width so small that the division overflows, and a bound that is not a number.
    if (!std::isfinite(m_scale))
        m_scale = 0.0f;
    if (!m_instrument)
        return;
    m_instrument->setRangeNorm(m_scale * (m_normalLow - m_min), m_scale * (m_normalHigh - m_min));
    m_instrument->setRangeCrit(m_scale * (m_criticalLow - m_min), m_scale * (m_criticalHigh - m_min));
    m_instrument->setRangeWarn(m_scale * (m_warningLow - m_min), m_scale * (m_warningHigh - m_min));
    // The label's text is the only record of the value, so it must stay the text that setValue()
    // received.
    m_instrument->setActualValue(m_scale * (m_value->text().toFloat() - m_min));
}

void InstrumentWidget::setLabelVisibility(bool value, bool range, Qt::Orientation orientation)
{
    // Both sets are hidden first, so a change of orientation leaves nothing of the other set
    // behind.
    showRangeLabelsHorisontal(false);
    showRangeLabelsVertical(false);
    showValueLabel(value);
    if (range) {
        if (orientation == Qt::Vertical)
            showRangeLabelsVertical(true);
        else
            showRangeLabelsHorisontal(true);
    }
}

void InstrumentWidget::showValueLabel(bool visible)
{
    m_value->setVisible(visible);
    m_unit->setVisible(visible);
}

void InstrumentWidget::showRangeLabelsHorisontal(bool visible)
{
    for (QLabel *label : {m_minLabel, m_maxLabel, m_minUnit, m_maxUnit})
        label->setVisible(visible);
    // The loop has also shown units that may not fit; the layout hides them again.
    layOutLabels();
}

void InstrumentWidget::showRangeLabelsVertical(bool visible)
{
    for (QLabel *label : {m_altMin, m_altMax, m_altMinUnit, m_altMaxUnit})
        label->setVisible(visible);
}

void InstrumentWidget::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        setWindowTitle(QString());
    else
        QWidget::changeEvent(event);
}
