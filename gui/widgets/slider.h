// The touch slider: a left arrow, a track with a white handle and a right
// arrow on a rounded background. Dragging moves the value with the handle,
// a touch beside the handle moves it by a page step (repeating while the
// finger stays), an arrow tap by a single step. The slider hides itself
// when nobody touches it for the time in "gui/SliderTimeOut" and then
// reports deactivated(). SliderWithLabel adds a number label;
// SliderMinMax pairs two sliders whose values keep a minimum distance;
// SliderMinMaxWithLabel adds labels to that pair.
#pragma once

#include <QButtonGroup>
#include <QSize>
#include <QWidget>

class IconTextButton;
class QLabel;
class QTimer;

class Slider : public QWidget {
    Q_OBJECT

public:
    Slider(QWidget *parent, int minimum, int maximum, int timeout);
    ~Slider() override;

    void setSliderPos(int x);
    QSize sizeBar() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    int value() const { return m_value; }
    int minimum() const { return m_minimum; }
    int maximum() const { return m_maximum; }
    int timeout() const { return m_timeout; }
    int repeatStep() const { return m_pageStep; }
    int buttonStep() const { return m_singleStep; }
    // The range and the steps for the next use. A new range clamps the
    // value into it and moves the knob and the end buttons along, without
    // reporting the value (the owner sets the value it wants next).
    void setMinimum(int minimum);
    void setMaximum(int maximum);
    // Added or taken away every 100 ms while a finger stays on the track
    // beside the knob.
    void setRepeatStep(int step) { m_pageStep = step; }
    // One tap on an arrow button.
    void setButtonStep(int step) { m_singleStep = step; }
    int handleX() const { return m_handleX; }
    bool isDragging() const { return m_dragging; }
    QTimer *hideTimer() const { return m_hideTimer; }
    QTimer *repeatTimer() const { return m_repeatTimer; }
    IconTextButton *leftButton() const { return m_leftButton; }
    IconTextButton *rightButton() const { return m_rightButton; }
    QLabel *track() const { return m_track; }
    QLabel *handle() const { return m_handle; }

signals:
    void valueChanged(int value);
    void deactivated();

public slots:
    void setVisible(bool visible) override;
    void setSliderValue(int value);
    void keepSliderVisible();

protected slots:
    void buttonClicked(int id);
    void touchRepeat();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void moveHandle();
    // Clamps the value, enables the arrow buttons by it and moves the knob.
    void showValue(int value);
    int travel() const;

    QTimer *m_hideTimer = nullptr;
    QTimer *m_repeatTimer = nullptr;
    int m_timeout;
    IconTextButton *m_leftButton = nullptr;
    IconTextButton *m_rightButton = nullptr;
    int m_handleX = 0;
    int m_value = 0;
    int m_minimum;
    int m_maximum;
    int m_pageStep = 100;
    int m_singleStep = 10;
    bool m_dragging = false;
    int m_grabOffset = 0;
    int m_lastTouchX = 0;
    QButtonGroup *m_buttons;
    QLabel *m_background = nullptr;
    QLabel *m_track = nullptr;
    QLabel *m_handle = nullptr;
};

class SliderWithLabel : public QWidget {
    Q_OBJECT

public:
    SliderWithLabel(QWidget *parent, int minimum, int maximum, int timeout);

    QLabel *label() const { return m_label; }
    Slider *slider() const { return m_slider; }
    // The label shows the position divided by `divisor` with `decimals`
    // places in the default locale (a gamma of 1.3 at position 13); 1 and
    // 0, the position itself, unless set.
    void setLabelScale(int divisor, int decimals);

signals:
    void valueChanged(int value);
    void deactivated();

public slots:
    void setVisible(bool visible) override;
    void setSliderValue(int value);

protected slots:
    void valueChangedSlider(int value);

private:
    QLabel *m_label;
    Slider *m_slider;
    int m_divisor = 1;
    int m_decimals = 0;
};

class SliderMinMax : public QWidget {
    Q_OBJECT

public:
    SliderMinMax(QWidget *parent, int minimum, int maximum, int distance, int timeout);

    Slider *minSlider() const { return m_min; }
    Slider *maxSlider() const { return m_max; }

signals:
    void valueChangedMin(int value);
    void valueChangedMax(int value);
    void deactivated();

public slots:
    void setVisible(bool visible) override;
    void setSliderValues(int min, int max);

protected slots:
    void valueChangedSliderMin(int value);
    void valueChangedSliderMax(int value);

private:
    int m_distance;
    Slider *m_min;
    Slider *m_max;
};

class SliderMinMaxWithLabel : public QWidget {
    Q_OBJECT

public:
    SliderMinMaxWithLabel(QWidget *parent, int minimum, int maximum, int distance, int timeout);

    QLabel *minLabel() const { return m_minLabel; }
    QLabel *maxLabel() const { return m_maxLabel; }
    SliderMinMax *pair() const { return m_pair; }

signals:
    void valueChangedMin(int value);
    void valueChangedMax(int value);
    void deactivated();

public slots:
    void setVisible(bool visible) override;
    void setSliderValues(int min, int max);

protected slots:
    void valueChangedSliderMin(int value);
    void valueChangedSliderMax(int value);

private:
    QLabel *m_minLabel;
    QLabel *m_maxLabel;
    SliderMinMax *m_pair;
};
