// A self-painted pressure dial: a scale ring cut off at the bottom, a white
// band that grows clockwise from straight down with the value, a needle,
// two red marking arcs, the minimum and the maximum below the dial, and the
// title and the current value with its unit above it. The dial is drawn 55
// pixels below the texts, so on the default 140 x 140 size its lower part
// lies below the widget's edge.
//
// No range check: a value outside minimum and maximum turns the band and
// the needle beyond the scale. With the maximum equal to the minimum the
// band and the needle stand at the minimum's position.
//
// Event-loop thread only.
#pragma once

#include <QBrush>
#include <QString>
#include <QWidget>

class TachoWidget : public QWidget {
    Q_OBJECT

public:
    explicit TachoWidget(QWidget *parent = nullptr);

    qreal value() const { return m_value; }
    qreal minimum() const { return m_minimum; }
    qreal maximum() const { return m_maximum; }

    // The sweep of band and needle in degrees, clockwise from straight
    // down: 22.5 at the minimum, 382.5 at the maximum.
    qreal sweepAngle() const;

    // The texts as painted: a number in its shortest form (up to six
    // significant digits) followed by the unit.
    QString titleText() const { return m_title; }
    QString valueText() const { return numberText(m_value); }
    QString minimumText() const { return numberText(m_minimum); }
    QString maximumText() const { return numberText(m_maximum); }

public slots:
    void setValue(qreal val);
    void setMinimum(qreal min);
    void setMaximum(qreal max);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString numberText(float number) const;

    float m_minimum = 0;
    float m_maximum = 100;
    float m_value = 70;
    int m_margin = 10;
    int m_borderWidth = 1;
    int m_bandGap = 2;
    int m_ringWidth = 12;
    QBrush m_frameBrush;
    QBrush m_valueBrush;
    QString m_title;
    QString m_unit;
};
