// A thin vertical bar showing one grey value of an image as a column rising
// from the bottom over the whole grey range 0 to 65535: green strictly
// between the two limits, red otherwise, with a white marker line at each
// limit.
#pragma once

#include <QWidget>

class QLabel;

class GrayScaleBar : public QWidget {
    Q_OBJECT

public:
    explicit GrayScaleBar(QWidget *parent);

    void setMinMax(int min, int max);
    void setAverage(int value);
    void calcGeometry();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int minValue = 0;
    int maxValue = 0;
    int averageValue = 0;
    QLabel *background;
    QLabel *valueBar;
    QLabel *minMarker;
    QLabel *maxMarker;
};
