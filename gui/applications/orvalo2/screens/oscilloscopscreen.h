// The service oscilloscope ("OscilloscopScreen", opened by name from the
// service menus; no parameters of its own, closes with an empty result).
//
// Opening selects the scope mode 0x80000002 when the mode list holds it and
// writes its "PMT_HV" (500 without the mode or the key) into the property
// database, whose controller link passes it on. Start enters the
// controller's oscilloscope operating mode and starts it; once "SystemState"
// reports capturing (4, 5 or 6) the high voltage is written again (voltage
// - 1, then voltage, so the controller sees a change) and every 80 ms tick
// reads one preview line ("PreviewData", 16-bit samples, low byte first),
// shows its minimum, maximum and average and plots it. The vertical limits
// follow the lines (smoothed, on a grid of 100s, applied every fifth line
// once settled) or are set by hand with the limits slider. Stop, an error
// state (100 to 200) while waiting, or the screen's end while running sends
// StopRequest, leaves the oscilloscope mode and writes "PMT_HV" 0.
//
// Samples above 0xFFF0 are out-of-range marks: plotted and averaged, never
// a minimum or maximum; a line of marks alone leaves the automatic limits
// as they are. A read without a whole sample changes nothing; an odd last
// byte is dropped; a line of one sample is plotted at x 0.
//
// Event-loop thread only (buttons, sliders and the timer).
#pragma once

#include <QFont>
#include <QList>
#include <QRect>
#include <QTimer>
#include <QWidget>

#include "operativescreen.h"
#include "plotteritems.h"
#include "screengeometrymanager.h"

class PlotterWidget;
class PropertyDatabase;
class QLabel;
class SliderMinMaxWithLabel;
class SliderWithLabel;

// The plot of the oscilloscope: a plotter view with a white area, a
// reference bar at the right end, the line and its minimum and maximum as
// three curves, x over 0..100 with 11 labels and y over lowValue..highValue
// with 6, in the size of the layout's smallest labels. The view is a child
// of the host widget at the rectangle (host coordinates, already scaled);
// its layers leave the room the arrow and the labels need, so that every
// label shows whole inside it.
class ScannerPlotter : public QWidget {
    Q_OBJECT

public:
    ScannerPlotter(QWidget *parent, QRect rect);

    void initPlotter();
    void scaleXAxis();
    void scaleYAxis();
    // One point of the line.
    void plot(int x, int y);
    // The minimum and the maximum as horizontal lines over the whole x range.
    void plotMinMax(int minimum, int maximum);
    // The line and both limits lines; the area and the reference bar stay.
    void clear();
    void setRange(int low, int high);

    PlotterWidget *plotterView() const { return view; }
    PlotterAxis *axisX() const { return xAxis; }
    PlotterAxis *axisY() const { return yAxis; }
    int lowerValue() const { return lowValue; }
    int upperValue() const { return highValue; }
    QSize layerSize() const { return QSize(plotWidth, plotHeight); }

public slots:
    void lowValueYAxisAddjusting(int value);
    void hightValueYAxisAddjusting(int value);

private:
    QWidget *hostWidget;
    PlotterWidget *view = nullptr;
    QRect rect;
    PlotterAxis *xAxis = nullptr;
    PlotterAxis *yAxis = nullptr;
    ScaleEngine *xScale = nullptr;
    ScaleEngine *yScale = nullptr;
    PlotArea *area = nullptr;
    PlotReferenceBar *referenceBar = nullptr;
    PlotCurve *dataCurve = nullptr;
    PlotCurve *minCurve = nullptr;
    PlotCurve *maxCurve = nullptr;
    QList<AxisTick> xTicks;
    QList<AxisTick> yTicks;
    int plotWidth = -1;
    int plotHeight = -1;
    QFont font;
    QColor axisColor;
    int lowValue = 0;
    int highValue = 1000;
    int dataLayer = -1;
    int minLayer = -1;
    int maxLayer = -1;
    int referenceLayer = -1;
    int areaLayer = -1;
    ScreenGeometryManager *geometry = nullptr;
};

class OscilloscopScreen : public OperativeScreen {
    Q_OBJECT

public:
    explicit OscilloscopScreen(QWidget *parent = nullptr);
    void screenDeinit() override;
    ~OscilloscopScreen() override;

    void startOsci();
    void stopOsci();
    void refused(int rc);
    // "PMT_HV" = the value in decimal, through the property database.
    void setVoltage(int value);

    // What the tests look at.
    ScannerPlotter *scannerPlotter() const { return plotter; }
    SliderMinMaxWithLabel *limitsSliderWidget() const { return limitsSlider; }
    SliderWithLabel *voltageSliderWidget() const { return voltageSlider; }
    QLabel *minLabel() const { return labelMin; }
    QLabel *maxLabel() const { return labelMax; }
    QLabel *averageLabel() const { return labelAverage; }
    QLabel *voltageLabel() const { return labelVoltage; }
    QTimer *pollTimer() { return &timer; }
    bool isRunning() const { return running; }
    bool isManualLimits() const { return manualLimits != 0; }
    int currentVoltage() const { return voltage; }
    int appliedLowerLimit() const { return lowerLimit; }
    int appliedUpperLimit() const { return upperLimit; }
    int trackedLow() const { return trackLow; }
    int trackedHigh() const { return trackHigh; }
    int settleCounter() const { return settleCount; }
    int lastLineSamples() const { return lineSamples; }

public slots:
    void on_ButtonHVSetting_clicked();
    void on_ButtonBack_clicked();
    void on_ButtonStart_clicked();
    void on_ButtonLimits_clicked();
    void on_ButtonZoom_clicked();
    void voltageChanged(int value);
    void upperValChanged(int value);
    void lowerValChanged(int value);
    void waitForCaptureReady();
    void pollNextData();

private:
    QLabel *createLabel(const QRect &rect, const QString &text, FontSize size);
    // Steps of the automatic limits for one line's minimum and maximum.
    void trackLimits(int minimum, int maximum);

    ScannerPlotter *plotter = nullptr;
    SliderMinMaxWithLabel *limitsSlider = nullptr;
    SliderWithLabel *voltageSlider = nullptr;
    QLabel *labelMin = nullptr;
    QLabel *labelMax = nullptr;
    QLabel *labelAverage = nullptr;
    QLabel *labelVoltage = nullptr;
    PropertyDatabase *database = nullptr;
    int voltage = -1;
    int upperLimit = -1;
    int lowerLimit = -1;
    int trackLow = -1;
    int trackHigh = -1;
    int settleCount = -5;
    int manualLimits = 0;
    QTimer timer;
    bool running = false;
    // Samples of the last line shown (0 before the first).
    int lineSamples = 0;
};
