// An instrument panel of 141 x 198 pixels: name, value with unit, minimum
// and maximum labels (a horizontal and a vertical set), and a graphics view
// that shows the instrument. Values, ranges and limits arrive as texts; the
// panel turns them into dial degrees (the range minimum..maximum becomes
// 0..260) and passes them to its instrument.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

class InstrumentObject;
class QGraphicsScene;
class QGraphicsView;
class QLabel;

class InstrumentWidget : public QWidget {
    Q_OBJECT

public:
    explicit InstrumentWidget(QWidget *parent = nullptr);
    ~InstrumentWidget() override;

    // Puts the instrument into a new scene of the view; the panel owns it
    // (and deletes the previous scene with its instrument).
    void setGraphicObject(InstrumentObject *object);
    InstrumentObject *getGraphicObject() const { return m_instrument; }

    QGraphicsView *graphicsView() const { return m_view; }
    QGraphicsScene *scene() const { return m_scene; }
    float scale() const { return m_scale; }
    float minimum() const { return m_min; }
    float maximum() const { return m_max; }

    void retranslate() {}

public slots:
    void setName(QString name);
    void setValue(QString value);
    void setMeasurementUnit(QString unit);
    void setValueRange_Min(QString minimum);
    void setValueRange_Max(QString maximum);
    void setValueRange(QString minimum, QString maximum);
    void setRangeNorm_LowValue(QString value);
    void setRangeNorm_HightValue(QString value);
    void setRangeCrit_LowValue(QString value);
    void setRangeCrit_HightValue(QString value);
    void setRangeWarn_LowValue(QString value);
    void setRangeWarn_HightValue(QString value);
    void setThreshold_Warn(float value, QColor color);
    void setThreshold_Crit(float value, QColor color);
    void setLabelVisibility(bool value, bool range, Qt::Orientation orientation);
    void showValueLabel(bool visible);
    void showRangeLabelsHorisontal(bool visible);
    void showRangeLabelsVertical(bool visible);

protected:
    void changeEvent(QEvent *event) override;
    // At its design size (141 by 198) the form keeps its fixed label places;
    // at any other size the labels are laid out to fit: the name on top, the
    // value and its unit under it, the dial below, filling the width, and
    // the horizontal range labels under the dial.
    void resizeEvent(QResizeEvent *event) override;
    // The dial is fitted to the view once the view has its size.
    void showEvent(QShowEvent *event) override;

private:
    void setupUi();
    void reset();
    void layOutLabels();
    QLabel *label(const char *name, const QRect &geometry, const char *text, Qt::Alignment alignment);

    // The form.
    QGraphicsView *m_view = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_value = nullptr;
    QLabel *m_minLabel = nullptr;
    QLabel *m_maxLabel = nullptr;
    QLabel *m_unit = nullptr;
    QLabel *m_altMin = nullptr;
    QLabel *m_altMax = nullptr;
    QLabel *m_altMaxUnit = nullptr;
    QLabel *m_minUnit = nullptr;
    QLabel *m_altMinUnit = nullptr;
    QLabel *m_maxUnit = nullptr;

    QGraphicsScene *m_scene = nullptr;
    InstrumentObject *m_instrument = nullptr;
    float m_min = 0;
    float m_max = 100;
    float m_normalLow = 0;
    float m_criticalLow = 0;
    float m_normalHigh = 0;
    float m_criticalHigh = 0;
    float m_warningLow = 0;
    float m_warningHigh = 0;
    float m_scale = 0;
};
