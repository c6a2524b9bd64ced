// Progress layers over a CircleProgress: a ProgressDecorator draws nothing
// itself and passes its value on to the circle; the needle decorators draw
// a needle that shows the value around that circle.
#pragma once

#include <QProgressBar>

class CircleProgress;

class ProgressDecorator : public QProgressBar {
    Q_OBJECT

public:
    explicit ProgressDecorator(QWidget *parent = nullptr);

    // Takes the circle (not owned) and copies its minimum and maximum.
    void setProgressObject(CircleProgress *circle);
    CircleProgress *progressObject() const { return m_circle; }

    void setLineWidth(int width) { m_lineWidth = width; }
    int lineWidth() const { return m_lineWidth; }

public slots:
    // The circle first, then the decorator, so both repaint with the same
    // value; a value outside the range is ignored by both.
    void setValue(int value);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

    // The circle's centre in this widget's coordinates, from the circle's
    // position here and its integer half size.
    QPoint circlePosition() const;

private:
    CircleProgress *m_circle = nullptr;
    int m_lineWidth = 2;
};

// A small yellow triangle 100 to 110 pixels from the circle's centre.
class NeedleProgressDecorator : public ProgressDecorator {
    Q_OBJECT

public:
    explicit NeedleProgressDecorator(QWidget *parent = nullptr);

    void setDelta(int delta);

public slots:
    void setValue(int value) { ProgressDecorator::setValue(value); }

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};

// A pointer just outside the circle's rim, a dashed radius, and an arc
// 15 pixels outside the circle over the value.
class NeedleProgressDecorator2 : public ProgressDecorator {
    Q_OBJECT

public:
    explicit NeedleProgressDecorator2(QWidget *parent = nullptr);

    void setDelta(int delta);

public slots:
    void setValue(int value) { ProgressDecorator::setValue(value); }

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};
