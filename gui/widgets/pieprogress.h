// Round progress indicators. PieProgress draws its value as a pie sector
// over the full-range sector, clockwise from twelve o'clock; CircleProgress
// draws its own pie, the pies of further progress bars on its geometry and
// radial marker lines. Every brush comes from the palette of the bar being
// drawn (colour group and role), so the user chooses the colours.
#pragma once

#include <QList>
#include <QProgressBar>
#include <QRectF>

class QPainter;
class QStyleOptionProgressBar;

class PieProgress : public QProgressBar {
    Q_OBJECT

public:
    explicit PieProgress(QWidget *parent = nullptr);

    void setDelta(int delta) { m_delta = delta; }
    int delta() const { return m_delta; }
    // The outline width of the sectors and the inset of the pie.
    void setPenWidth(int width) { m_penWidth = width; }
    int penWidth() const { return m_penWidth; }
    // The width of the marker lines a CircleProgress draws.
    void setBorderWidth(int width) { m_borderWidth = width; }
    int borderWidth() const { return m_borderWidth; }

    void setAltBorderList(QList<int> borders);
    const QList<int> &altBorderList() const { return m_altBorders; }

    // The progress bar's style option, callable by the drawing code of
    // other bars.
    void initStyleOption(QStyleOptionProgressBar *option) const override;

    // One pie for the given option, with this bar's value, delta, pen width
    // and alternate borders.
    void paintPie(QStyleOptionProgressBar *option, QPainter &painter);
    // The full-range, progress and alternate sectors.
    void drawPie(int start, int span, int progress, int alternate, int delta, QPainter &painter,
                 QPainter &progressPainter, QRectF &rect, QStyleOptionProgressBar *option);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void paintPieWithDelta(QStyleOptionProgressBar *option, QPainter &painter, int delta);

private:
    int m_delta = 0;
    int m_penWidth = 1;
    int m_borderWidth = 0;
    QList<int> m_altBorders;
};

class CircleProgress : public PieProgress {
    Q_OBJECT

public:
    explicit CircleProgress(QWidget *parent = nullptr);

    // Further bars drawn inside this one (not owned): each adds its range
    // and palette; value, delta, pen width and borders are this bar's.
    QList<PieProgress *> &furtherBars() { return m_furtherBars; }
    const QList<PieProgress *> &furtherBars() const { return m_furtherBars; }
    void addFurtherBar(PieProgress *bar) { m_furtherBars.append(bar); }

    // One marker line at value degrees clockwise from twelve o'clock.
    virtual void paintBorder(QStyleOptionProgressBar *option, QPainter &painter, int value);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QList<PieProgress *> m_furtherBars;
};
