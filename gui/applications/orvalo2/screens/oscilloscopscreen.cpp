#include "oscilloscopscreen.h"

#include <algorithm>

#include <QByteArray>
#include <QCoreApplication>
#include <QDebug>
#include <QFontMetrics>
#include <QLabel>
#include <QThread>

#include "abstractconnector.h"
#include "contentrealm.h"
#include "dcpvrocommand.h"
#include "menubar.h"
#include "messagescreen.h"
#include "plotterwidget.h"
#include "propertydatabase.h"
#include "scannermodemanager.h"
#include "screenmanager.h"
#include "slider.h"

REGISTER_SCREEN(OscilloscopScreen)

namespace {

const quint32 ScopeMode = 0x80000002;
const int DefaultVoltage = 500;
const int MaxVoltage = 1200;
const int PollInterval = 80;
const int SliderHideTime = 5000;
// Samples above this are the converter's out-of-range marks.
const int SampleLimit = 0xFFF0;
const int LimitsDistance = 10;
// Room for the longest preview line.
const int PreviewBufferSize = 60000;
// The axes' ticks; the horizontal labels stand below them.
const int TickLength = 8;
// The steps of the vertical axis between its lowest and its highest label.
const int YSteps = 5;
// Between a vertical label and its axis.
const int YLabelGap = 12;

const int OpmodeOff = 0;
const int OpmodeScope = 2;

// The controller's states of a running capture and its error range.
bool isCapturing(int state)
{
    return state == 4 || state == 5 || state == 6;
}

bool isControllerError(int state)
{
    return state >= 100 && state <= 200;
}

QRect scaled(const QRect &design)
{
    return (*ScreenGeometryManager::getInstance())(design, false);
}

const QRect &GEO_PLOTTER()
{
    static const QRect r = scaled(QRect(17, 30, 443, 153));
    return r;
}

const QRect &GEO_SLIDER()
{
    static const QRect r = scaled(QRect(87, 50, 305, 0));
    return r;
}

const QRect &GEO_LABEL_MIN()
{
    static const QRect r = scaled(QRect(5, 5, 110, 20));
    return r;
}

const QRect &GEO_LABEL_MAX()
{
    static const QRect r = scaled(QRect(125, 5, 110, 20));
    return r;
}

const QRect &GEO_LABEL_AVER()
{
    static const QRect r = scaled(QRect(245, 5, 110, 20));
    return r;
}

const QRect &GEO_LABEL_HW()
{
    static const QRect r = scaled(QRect(365, 5, 110, 20));
    return r;
}

int ID_STATE()
{
    static const int id = PropertyDatabase::getInstance()->id(QStringLiteral("SystemState"));
    return id;
}

// The pens of the plot: solid, square caps, bevel joins.
QPen plotPen(const QColor &colour, int width)
{
    return QPen(QBrush(colour), width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

// The starting voltage: "PMT_HV" of the scope mode, 500 when the mode
// lacks the key or its value is empty, 0 when it is not a number.
int modeVoltage(const ScanMode &mode)
{
    for (const auto &[key, value] : mode.values) {
        if (key != QLatin1String("PMT_HV"))
            continue;
        if (value.isEmpty())
            break;
        return value.toInt(nullptr, 10);
    }
    return DefaultVoltage;
}

} // namespace

// ---------------------------------------------------------------------------
// ScannerPlotter

ScannerPlotter::ScannerPlotter(QWidget *parent, QRect rect)
    : QWidget(parent), hostWidget(parent), rect(rect), geometry(ScreenGeometryManager::getInstance())
{
    view = new PlotterWidget(this);
    initPlotter();
}

void ScannerPlotter::initPlotter()
{
    view->setStyleSheet(QStringLiteral("QWidget{border: none; background-color: rgb(224,240,246);}"));
    view->setParent(hostWidget);

    // The axis digits as large as the layout's smallest labels (11 px at
    // 480x272, 20 px at 800x480), so that they read as every other text.
    font = QFont(QStringLiteral("Futura BOOK OT"), (*geometry)(FontSize(1)));
    // Dark enough to read on the view's light blue (6.8:1).
    axisColor = QColor(40, 70, 180, 255);

    // The layers leave 60 x 20 design pixels of the view, and in height at
    // least the room of the vertical axis's arrow above them and of the
    // horizontal labels below them (their baseline's row and descent
    // included; more than 20 pixels on the small screen).
    const QFontMetrics metrics(font);
    const int labelRoom = AxisNeedle().needleWidth() + TickLength + metrics.height() + metrics.descent() + 1;
    const QSize margins = (*geometry)(QSize(60, 20), false);
    // In width, at least the room of the widest vertical label left of the
    // axis and of the arrow or the last label's right half beyond its end.
    const int widest = metrics.horizontalAdvance(QString::number(SampleLimit)) + YLabelGap + 1;
    const int last = metrics.horizontalAdvance(QStringLiteral("100"));
    const int beyond = std::max(AxisNeedle().needleWidth(), last - last / 2) + 1;
    plotWidth = std::min(rect.width() - margins.width(), rect.width() - widest - beyond);
    plotHeight = rect.height() - std::max(margins.height(), labelRoom);

    move(0, 0);
    resize(rect.size());
    view->setGeometry(rect);

    XYPlotter *scene = view->plotter();
    const QPen black(QBrush(Qt::black, Qt::SolidPattern), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    const QBrush blackBrush(Qt::black, Qt::SolidPattern);
    xAxis = new PlotterAxis(Qt::Horizontal, 0, plotWidth, black, blackBrush);
    scaleXAxis();
    yAxis = new PlotterAxis(Qt::Vertical, 0, plotHeight, black, blackBrush);
    scaleYAxis();
    xScale = new LinearScaleEngine(0, 100);
    yScale = new LinearScaleEngine(lowValue, highValue);
    scene->setAxis(xAxis, yAxis, xScale, yScale);

    const QSize layer(plotWidth, plotHeight);
    area = new PlotArea(layer);
    area->setBrush(QBrush(Qt::white, Qt::SolidPattern));
    area->setPen(QPen(Qt::NoPen));
    areaLayer = scene->addPlotItem(area);

    referenceBar = new PlotReferenceBar(layer);
    referenceBar->setPen(plotPen(QColor(153, 181, 192), 1));
    referenceBar->barWidth = 3;
    referenceBar->gap = 3;
    referenceLayer = scene->addPlotItem(referenceBar);

    dataCurve = new PlotCurve(layer);
    dataCurve->setPen(plotPen(QColor(117, 209, 255), 2));
    dataLayer = scene->addPlotItem(dataCurve);
    minCurve = new PlotCurve(layer);
    minCurve->setPen(plotPen(QColor(0, 0, 255), 2));
    minLayer = scene->addPlotItem(minCurve);
    maxCurve = new PlotCurve(layer);
    maxCurve->setPen(plotPen(QColor(255, 0, 0), 2));
    maxLayer = scene->addPlotItem(maxCurve);

    scene->plot(referenceLayer, 100, highValue);
}

void ScannerPlotter::scaleXAxis()
{
    const QFontMetrics metrics(font);
    const int h = metrics.height();
    xTicks.clear();
    for (int k = 0; k <= 10; ++k) {
        AxisTick tick;
        tick.position = (plotWidth - 1) * k / 10;
        tick.offset = 0;
        tick.width = 1;
        tick.length = TickLength;
        tick.text = QString::number(10 * k);
        tick.textAlong = -(metrics.horizontalAdvance(tick.text) / 2);
        tick.textAcross = -h - TickLength;
        tick.font = font;
        tick.color = axisColor;
        xTicks.append(tick);
    }
    xAxis->setTicks(xTicks);
    view->update();
}

void ScannerPlotter::scaleYAxis()
{
    const QFontMetrics metrics(font);
    const int h = metrics.height();
    // The ticks span the layer and 4 design pixels more (137 over 133), less
    // half a label, so that the top label stays under the axis's arrow.
    const int span = plotHeight + geometry->scaleY(137) - geometry->scaleY(133);
    const int s = int(double(span) - 0.5 * h);
    // Labels of the smallest label's size stand apart with one fifth of the
    // range between two ticks (a tenth set them a line apart).
    const int d = (highValue - lowValue) / YSteps;
    yTicks.clear();
    for (int k = 0; k <= YSteps; ++k) {
        AxisTick tick;
        tick.text = QString::number(lowValue + k * d);
        tick.position = k * s / YSteps;
        tick.offset = 0;
        tick.width = 1;
        tick.length = TickLength;
        tick.textAcross = -metrics.horizontalAdvance(tick.text) - YLabelGap;
        tick.textAlong = int(-0.4 * h);
        tick.font = font;
        tick.color = axisColor;
        yTicks.append(tick);
    }
    yAxis->setTicks(yTicks);
    view->update();
}

void ScannerPlotter::plot(int x, int y)
{
    view->plot(dataLayer, x, y);
}

void ScannerPlotter::plotMinMax(int minimum, int maximum)
{
    view->plot(minLayer, 0, minimum);
    view->plot(minLayer, 100, minimum);
    view->plot(maxLayer, 0, maximum);
    view->plot(maxLayer, 100, maximum);
}

void ScannerPlotter::clear()
{
    XYPlotter *scene = view->plotter();
    scene->clearLayer(dataLayer);
    scene->clearLayer(minLayer);
    scene->clearLayer(maxLayer);
}

void ScannerPlotter::lowValueYAxisAddjusting(int value)
{
    lowValue = value;
    scaleYAxis();
    yScale->setRange(lowValue, highValue);
}

void ScannerPlotter::hightValueYAxisAddjusting(int value)
{
    highValue = value;
    scaleYAxis();
    yScale->setRange(lowValue, highValue);
}

void ScannerPlotter::setRange(int low, int high)
{
    lowValue = low;
    highValue = high;
    scaleYAxis();
    yScale->setRange(lowValue, highValue);
}

// ---------------------------------------------------------------------------
// OscilloscopScreen

OscilloscopScreen::OscilloscopScreen(QWidget *parent)
    : OperativeScreen(parent), database(PropertyDatabase::getInstance())
{
    int startVoltage = DefaultVoltage;
    if (const ScanMode *mode = ScannerModeManager::getInstance()->getMode(ScopeMode)) {
        startVoltage = modeVoltage(*mode);
        Scanner()->SelectMode(mode->uuid);
    }
    // The mode's voltage is written on opening: it keeps to the slider's
    // range as every later value does.
    startVoltage = qBound(0, startVoltage, MaxVoltage);

    QList<MenuEntry> entries{
        MenuEntry(QStringLiteral("ButtonBack"), tr("Zurueck"), QString()),
        MenuEntry(QStringLiteral("ButtonHVSetting"), tr("HV"), QString()),
        MenuEntry(QStringLiteral("ButtonLimits"), tr("Grenzen"), QString()),
        MenuEntry(QStringLiteral("ButtonZoom"), tr("Auto"), QString()),
        MenuEntry(QStringLiteral("ButtonStart"), tr("Start"), QString()),
    };
    menuBar->setButtons(entries);

    // The plot ends with the content area (the design's reaches two rows
    // under the menu bar on the small screen).
    plotter = new ScannerPlotter(centralArea, GEO_PLOTTER().intersected(centralArea->rect()));

    limitsSlider = new SliderMinMaxWithLabel(centralArea, 0, SampleLimit, LimitsDistance, SliderHideTime);
    limitsSlider->setGeometry(GEO_SLIDER());
    limitsSlider->hide();
    // A slider reports its value again at each resize, the first one
    // included: the handles start where the limits start, so that report
    // changes nothing.
    limitsSlider->setSliderValues(0, SampleLimit);
    connect(limitsSlider, &SliderMinMaxWithLabel::valueChangedMin, this, &OscilloscopScreen::lowerValChanged);
    connect(limitsSlider, &SliderMinMaxWithLabel::valueChangedMax, this, &OscilloscopScreen::upperValChanged);

    voltageSlider = new SliderWithLabel(centralArea, 0, MaxVoltage, SliderHideTime);
    voltageSlider->setGeometry(GEO_SLIDER());
    voltageSlider->hide();
    voltageSlider->setSliderValue(startVoltage);
    connect(voltageSlider, &SliderWithLabel::valueChanged, this, &OscilloscopScreen::voltageChanged);

    // The sliders' numbers stand over the white plot: dark, to be read.
    const QString numbers = QStringLiteral("QLabel{color: rgb(0,0,0);}");
    limitsSlider->setStyleSheet(numbers);
    voltageSlider->setStyleSheet(numbers);

    const FontSize labelSize = FontSize(7);
    labelMin = createLabel(GEO_LABEL_MIN(), tr("min"), labelSize);
    labelMax = createLabel(GEO_LABEL_MAX(), tr("max"), labelSize);
    labelAverage = createLabel(GEO_LABEL_AVER(), QStringLiteral("Ø"), labelSize);
    labelVoltage = createLabel(GEO_LABEL_HW(), QStringLiteral("HV"), labelSize);

    lowerValChanged(0);
    upperValChanged(SampleLimit);
    voltageChanged(startVoltage);
}

void OscilloscopScreen::screenDeinit()
{
    // The high voltage goes off as the screen closes, also when it was
    // never started: opening it switched the voltage on.
    if (running)
        stopOsci();
    else
        setVoltage(0);
    OperativeScreen::screenDeinit();
}

OscilloscopScreen::~OscilloscopScreen()
{
    if (running)
        stopOsci();
    delete plotter;
    plotter = nullptr;
}

QLabel *OscilloscopScreen::createLabel(const QRect &rect, const QString &text, FontSize size)
{
    auto *label = new QLabel(text, centralArea);
    QFont labelFont(font().family(), (*geometryManager)(size));
    labelFont.setWeight(QFont::Normal);
    labelFont.setItalic(false);
    // The widest read-out fits the box (the larger screens' size steps
    // grow faster than the boxes); all four keep one size.
    const QString widest = tr("max") + QStringLiteral(" 65535");
    while (labelFont.pointSize() > 6 && QFontMetrics(labelFont).horizontalAdvance(widest) > rect.width())
        labelFont.setPointSize(labelFont.pointSize() - 1);
    label->setFont(labelFont);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    label->setGeometry(rect);
    return label;
}

void OscilloscopScreen::setVoltage(int value)
{
    database->update(database->find(QStringLiteral("PMT_HV")), QString::number(value));
    // The database announces the change from the event loop, and the
    // controller link sends it from its own thread with the value the
    // database holds by then. Announced at once and waited for, each value
    // reaches the controller in turn (voltage - 1, then voltage at capture
    // start; 0 at Stop before the screen goes).
    QCoreApplication::sendPostedEvents(database, QEvent::MetaCall);
    if (AbstractConnector *link = AbstractConnector::instance(QStringLiteral("GlobalDcp"))) {
        QThread *linkThread = link->thread();
        if (linkThread && linkThread != QThread::currentThread() && linkThread->isRunning())
            QMetaObject::invokeMethod(
                link, [] {}, Qt::BlockingQueuedConnection);
    }
}

void OscilloscopScreen::voltageChanged(int value)
{
    voltage = value;
    labelVoltage->setText(QStringLiteral("HV %1 V").arg(value));
    setVoltage(value);
}

void OscilloscopScreen::upperValChanged(int value)
{
    if (value == upperLimit)
        return;
    upperLimit = value;
    plotter->hightValueYAxisAddjusting(value);
}

void OscilloscopScreen::lowerValChanged(int value)
{
    if (value == lowerLimit)
        return;
    lowerLimit = value;
    plotter->lowValueYAxisAddjusting(value);
}

void OscilloscopScreen::on_ButtonStart_clicked()
{
    limitsSlider->hide();
    voltageSlider->hide();
    if (running)
        stopOsci();
    else
        startOsci();
}

void OscilloscopScreen::on_ButtonZoom_clicked()
{
    limitsSlider->hide();
    voltageSlider->hide();
    if (manualLimits == 1) {
        menuBar->setTextOfButton(QStringLiteral("ButtonZoom"), tr("Auto"));
        manualLimits = 0;
    } else {
        menuBar->setTextOfButton(QStringLiteral("ButtonZoom"), tr("Manual"));
        manualLimits = 1;
    }
}

void OscilloscopScreen::on_ButtonLimits_clicked()
{
    if (!running)
        plotter->clear();
    menuBar->setTextOfButton(QStringLiteral("ButtonZoom"), tr("Manual"));
    manualLimits = 1;
    voltageSlider->hide();
    limitsSlider->setSliderValues(lowerLimit, upperLimit);
    limitsSlider->show();
}

void OscilloscopScreen::on_ButtonHVSetting_clicked()
{
    limitsSlider->hide();
    voltageSlider->slider()->setSliderValue(voltage);
    voltageSlider->show();
}

void OscilloscopScreen::on_ButtonBack_clicked()
{
    closeScreen(QVariantMap());
}

void OscilloscopScreen::startOsci()
{
    int rc = Scanner()->setOpmode(OpmodeScope);
    if (rc == 0)
        rc = Scanner()->Start();
    if (rc != 0) {
        refused(rc);
        return;
    }
    connect(&timer, &QTimer::timeout, this, &OscilloscopScreen::waitForCaptureReady);
    settleCount = -5;
    trackLow = -1;
    trackHigh = -1;
    timer.start(PollInterval);
    menuBar->setTextOfButton(QStringLiteral("ButtonStart"), tr("Stop"));
    running = true;
}

// A start the controller refused: it leaves the scope mode it may have
// entered, the voltage goes off, the button stays "Start", and the user is
// told why nothing is plotted.
void OscilloscopScreen::refused(int rc)
{
    qWarning() << "OscilloscopScreen: the controller refused the start, rc" << rc;
    Scanner()->setOpmode(OpmodeOff);
    setVoltage(0);
    // The label tells what the scanner has now; the slider keeps the
    // chosen voltage for the next start.
    labelVoltage->setText(QStringLiteral("HV %1 V").arg(0));
    const bool modeThere = ScannerModeManager::getInstance()->getMode(ScopeMode) != nullptr;
    const QString why = modeThere ? tr("Der Scanner hat den Start des Oszilloskops abgelehnt (Fehler %1).").arg(rc)
                                  : tr("Der Scanner hat den Start des Oszilloskops abgelehnt (Fehler %1): "
                                       "seine Scanmodi enthalten den Modus des Oszilloskops nicht.")
                                        .arg(rc);
    MessageScreen::open(why, 4, QStringLiteral(",,ButtonOk"));
}

void OscilloscopScreen::stopOsci()
{
    Scanner()->StopRequest();
    Scanner()->setOpmode(OpmodeOff);
    disconnect(&timer, &QTimer::timeout, nullptr, nullptr);
    setVoltage(0);
    labelVoltage->setText(QStringLiteral("HV %1 V").arg(0));
    timer.stop();
    menuBar->setTextOfButton(QStringLiteral("ButtonStart"), tr("Start"));
    running = false;
}

void OscilloscopScreen::waitForCaptureReady()
{
    const int state = database->find(ID_STATE()).value.toInt(nullptr, 10);
    if (isCapturing(state)) {
        qDebug().nospace() << "setting voltage=" << voltage << " state=" << state;
        // A different value first, within the range, so that the same one is
        // sent again.
        setVoltage(voltage > 0 ? voltage - 1 : voltage + 1);
        setVoltage(voltage);
        labelVoltage->setText(QStringLiteral("HV %1 V").arg(voltage));
        disconnect(&timer, &QTimer::timeout, nullptr, nullptr);
        connect(&timer, &QTimer::timeout, this, &OscilloscopScreen::pollNextData);
    } else if (isControllerError(state)) {
        stopOsci();
    }
}

void OscilloscopScreen::trackLimits(int minimum, int maximum)
{
    if (trackLow == -1) {
        trackLow = minimum;
        trackHigh = maximum;
    } else {
        trackLow = (minimum + 7 * std::min(trackLow, minimum)) / 8;
        trackHigh = (maximum + 7 * std::max(trackHigh, maximum)) / 8;
    }
    int step = ((trackHigh - trackLow) / 1000) * 100;
    if (step == 0)
        step = 50;
    const int upper = std::min(step * (trackHigh / step + 2), SampleLimit);
    const int lower = std::max(step * (trackLow / step - 1), 0);
    if (settleCount > 0 && (upper != upperLimit || lower != lowerLimit)) {
        trackLow = minimum;
        trackHigh = maximum;
        settleCount = -5;
    } else if (manualLimits == 0 && settleCount >= 0 && settleCount % 5 == 0) {
        lowerValChanged(lower);
        upperValChanged(upper);
    }
    ++settleCount;
}

void OscilloscopScreen::pollNextData()
{
    QByteArray buffer(PreviewBufferSize, '\0');
    const int received = Scanner()->getPreviewLine(buffer);
    // A read without one whole sample is no line; an odd last byte has no
    // high byte and is dropped.
    const int count = std::min(received, int(buffer.size())) / 2;
    if (count <= 0)
        return;

    const auto *bytes = reinterpret_cast<const uchar *>(buffer.constData());
    QList<int> samples(count);
    int minimum = SampleLimit;
    int maximum = 0;
    qint64 sum = 0;
    for (int j = 0; j < count; ++j) {
        const int v = bytes[2 * j] | (bytes[2 * j + 1] << 8);
        samples[j] = v;
        sum += v;
        if (v <= SampleLimit) {
            maximum = std::max(maximum, v);
            minimum = std::min(minimum, v);
        }
    }
    const int average = int(sum / count);
    lineSamples = count;

    labelMin->setText(tr("min") + QStringLiteral(" %1").arg(minimum));
    labelMax->setText(tr("max") + QStringLiteral(" %1").arg(maximum));
    labelAverage->setText(QStringLiteral("Ø %1").arg(average));

    // A line of out-of-range marks alone has no minimum or maximum to
    // follow (its grid would put the lower limit above the upper one).
    if (minimum <= maximum)
        trackLimits(minimum, maximum);

    plotter->clear();
    // One sample alone stands at x 0.
    const int last = std::max(count - 1, 1);
    for (int j = 0; j < count; ++j) {
        const int x = (j * 100) / last;
        if (j < 3 && samples[j] != 0)
            qDebug() << j << x << samples[j] << count - 1 << count;
        plotter->plot(x, samples[j]);
    }
    plotter->plotMinMax(minimum, maximum);
}
