// The progress display of the start screen: a CircleProgress ring that
// fills with the value, an inner PieProgress that the ring draws inside
// itself, and a NeedleProgressDecorator2 layer that can show a needle over
// the ring. All three run from 0 to 360 degrees and stay on one value. The
// facade never places itself: its user sizes and moves the ring and the
// needle layer (ring 210 x 210 at (20, 20), layer 250 x 250 at the origin
// until then).
#pragma once

#include <QList>
#include <QWidget>

#include "genericvaluerecord.h"

class CircleProgress;
class NeedleProgressDecorator2;
class PieProgress;

class PieProgressFassade : public QWidget {
    Q_OBJECT

public:
    explicit PieProgressFassade(QWidget *parent = nullptr);
    ~PieProgressFassade() override;

    void showNeedle();
    void hideNeedle();
    // The separator marks of the ring, in degrees.
    void setAltBorderList(const QList<int> &borders);

    // The current value (the needle layer's, which mirrors the ring).
    int value() const;

    CircleProgress *circle() const { return m_circle; }
    NeedleProgressDecorator2 *needle() const { return m_needle; }
    PieProgress *innerPie() const { return m_innerPie; }
    int pieSize() const { return m_pieSize; }
    int margin() const { return m_margin; }

public slots:
    // A value outside 0 to 360 is ignored.
    void setValue(int value);
    // The record's value text as a decimal integer, 0 when it is none.
    void setValue(GenericValueRecord valueRecord);

private:
    NeedleProgressDecorator2 *m_needle = nullptr;
    int m_pieSize = 210;
    int m_margin = 20;
    CircleProgress *m_circle = nullptr;
    PieProgress *m_innerPie = nullptr; // drawn by the ring, owned here
};
