// The oscilloscope screen in the process, at one screen type per program
// (FRAME_SCREEN_TYPE), with the pictures and translations of the built
// application folder: what it sends at opening, Start, capture, Stop and
// Back (the controller played by a command layer that records every write
// and hands out fixture preview lines), the statistics and automatic limits
// over fixture lines as tables, the reads that hold no line, and the plot
// by pixel probes. The 80 ms timer is driven through its signal. Pictures
// in test_output.
#include <QDir>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QPointer>
#include <QTest>

#include <algorithm>
#include <functional>
#include <vector>

#include "languagemanager.h"
#include "menubar.h"
#include "openerscreen.h"
#include "oscilloscopscreen.h"
#include "plotterwidget.h"
#include "recordingcommand.h"
#include "scannermodemanager.h"
#include "screentest.h"
#include "slider.h"

inline void PrintTo(const QString &s, std::ostream *out)
{
    *out << '"' << s.toStdString() << '"';
}

namespace {

// The scope mode of the controller's mode file: the values of the
// intraoral mode with a high voltage of its own.
QByteArray scopeModes(const char *voltageLine)
{
    return QByteArray("[Mode-{00000031}]\nModeName=Intra\nModeFlags=0x00000001\nPMT_HV=650\n"
                      "[Mode-{80000002}]\nModeName=Scope\nModeFlags=0x00000001\n") +
           voltageLine;
}

// The command layer of these tests: RecordingCommand's record of writes,
// and preview reads served from fixture lines (then from its length).
class ScopeCommand : public RecordingCommand {
public:
    static ScopeCommand &instance()
    {
        static ScopeCommand *command = [] {
            auto *c = new ScopeCommand;
            AbstractConnector::appendConnector(QStringLiteral("Command"), c);
            return c;
        }();
        return *command;
    }
    int getProperty(DcpProperty *property, DCValue *value) override
    {
        if (property && property->name == QLatin1String("PreviewData") && !lines.isEmpty()) {
            const QByteArray line = lines.takeFirst();
            value->len = uint32_t(std::min<qsizetype>(line.size(), qsizetype(value->len)));
            std::memcpy(value->value.p, line.constData(), value->len);
            return 0;
        }
        return RecordingCommand::getProperty(property, value);
    }
    // Actions with their number.
    int executeCommand(const DcpProperty *property, int command) override
    {
        if (property && property->name == QLatin1String("DiagAction")) {
            calls.append(QStringLiteral("DiagAction=%1").arg(command));
            return 0;
        }
        return RecordingCommand::executeCommand(property, command);
    }
    QList<QByteArray> lines;
};

// Samples as the controller sends them: 16 bits, low byte first.
QByteArray lineOf(const std::vector<int> &samples)
{
    QByteArray bytes;
    for (int v : samples) {
        bytes.append(char(v & 0xff));
        bytes.append(char((v >> 8) & 0xff));
    }
    return bytes;
}

std::vector<int> flat(int value, int count = 2000)
{
    return std::vector<int>(size_t(count), value);
}

std::vector<int> rising(int first, int step, int count)
{
    std::vector<int> v;
    for (int i = 0; i < count; ++i)
        v.push_back(first + i * step);
    return v;
}

class ScopeEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        setUpTestScreen(FRAME_SCREEN_TYPE, str(LANTGUI_APP_DIR));
        LanguageManager::getInstance()->init(str(LANTGUI_APP_DIR "/translations"), QString());
        LanguageManager::getInstance()->retranslate(QLocale(str("de_DE")));
        fileRecord("SystemState", {"2"});
        fileRecord("PMT_HV", {"0"});
        ScopeCommand::instance();
    }
};
const auto *environment = ::testing::AddGlobalTestEnvironment(new ScopeEnvironment);

class OscilloscopeTest : public ScreenTest {
protected:
    void SetUp() override
    {
        static const bool registered = (manager()->registerScreen(str("Opener"), &openerFactory), true);
        Q_UNUSED(registered);
        ScreenTest::SetUp();
        command().reset();
        command().lines.clear();
        fileRecord("SystemState", {"2"});
        fileRecord("PMT_HV", {"0"});
        ASSERT_TRUE(ScannerModeManager::getInstance()->load(scopeModes("PMT_HV=700\n")));
        OpenerScreen::results.clear();
        opener = manager()->openScreen(nullptr, str("Opener"), {});
        ASSERT_NE(opener, nullptr);
        // Every text the database took for "PMT_HV", in order.
        const int hv = PropertyDatabase::getInstance()->id(str("PMT_HV"));
        QObject::connect(
            PropertyDatabase::getInstance(), &PropertyDatabase::intern_changed, &main,
            [this, hv](int id) {
                if (id == hv)
                    voltages.append(dbValue("PMT_HV"));
            },
            Qt::DirectConnection);
    }
    void TearDown() override
    {
        QObject::disconnect(PropertyDatabase::getInstance(), &PropertyDatabase::intern_changed, &main, nullptr);
        ScreenTest::TearDown();
    }
    static ScopeCommand &command() { return ScopeCommand::instance(); }

    OscilloscopScreen *open()
    {
        auto *s = qobject_cast<OscilloscopScreen *>(opener->openScreen(str("OscilloscopScreen")));
        settle();
        return s;
    }
    static void tap(OscilloscopScreen *s, const char *id)
    {
        QAbstractButton *b = s->findChild<QAbstractButton *>(str(id));
        ASSERT_NE(b, nullptr) << id;
        b->click();
        settle();
    }
    static QString buttonText(OscilloscopScreen *s, const char *id)
    {
        QAbstractButton *b = s->findChild<QAbstractButton *>(str(id));
        return b ? b->text() : str("(none)");
    }
    // One tick of the 80 ms timer. The real timer is kept far off once
    // its interval was checked, so only these ticks reach the screen.
    static void tick(OscilloscopScreen *s) { QMetaObject::invokeMethod(s->pollTimer(), "timeout"); }
    static void holdTimer(OscilloscopScreen *s)
    {
        ASSERT_TRUE(s->pollTimer()->isActive());
        ASSERT_EQ(s->pollTimer()->interval(), 80);
        s->pollTimer()->setInterval(24 * 3600 * 1000);
    }
    // Start, the controller ready (capture idle) and the tick that sees it.
    void startPolling(OscilloscopScreen *s)
    {
        tap(s, "ButtonStart");
        holdTimer(s);
        fileRecord("SystemState", {"6"});
        tick(s);
    }
    static QString readouts(OscilloscopScreen *s)
    {
        return s->minLabel()->text() + QLatin1Char('|') + s->maxLabel()->text() + QLatin1Char('|') +
               s->averageLabel()->text() + QLatin1Char('|') + s->voltageLabel()->text();
    }
    static void save(QWidget *w, const QString &name)
    {
        const QString folder = str(GUI_TEST_OUTPUT);
        ASSERT_TRUE(QDir().mkpath(folder));
        EXPECT_TRUE(
            w->grab().save(folder + QLatin1Char('/') + name + QLatin1Char('_') + str(FRAME_SCREEN_NAME) + str(".png")));
    }

    BaseScreen *opener = nullptr;
    QStringList voltages;
};

// --- opening: the mode and the starting voltage ------------------------------

struct OpeningCase {
    const char *name;
    QByteArray modes;
    const char *calls; // what the command layer got
    int voltage;       // the starting voltage written and shown
};

TEST_F(OscilloscopeTest, OpeningSelectsTheScopeModeAndWritesItsVoltage)
{
    const OpeningCase cases[] = {
        {"mode with 700", scopeModes("PMT_HV=700\n"), "Mode=-2147483646", 700},
        {"mode without the key", scopeModes(""), "Mode=-2147483646", 500},
        {"empty value", scopeModes("PMT_HV=\n"), "Mode=-2147483646", 500},
        {"not a number", scopeModes("PMT_HV=high\n"), "Mode=-2147483646", 0},
        // The first write keeps to the slider's range as the later ones do.
        {"above the range", scopeModes("PMT_HV=2000\n"), "Mode=-2147483646", 1200},
        {"below the range", scopeModes("PMT_HV=-50\n"), "Mode=-2147483646", 0},
        {"no scope mode", QByteArray("[Mode-{00000031}]\nModeName=Intra\nPMT_HV=650\n"), "", 500},
    };
    for (const OpeningCase &c : cases) {
        SCOPED_TRACE(c.name);
        command().reset();
        fileRecord("PMT_HV", {"123"});
        voltages.clear();
        ASSERT_TRUE(ScannerModeManager::getInstance()->load(c.modes));
        OscilloscopScreen *s = open();
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(command().callText(), str(c.calls));
        EXPECT_EQ(voltages, QStringList{QString::number(c.voltage)});
        EXPECT_EQ(s->voltageLabel()->text(), str("HV %1 V").arg(c.voltage));
        EXPECT_EQ(readouts(s), str("min|max|Ø|HV %1 V").arg(c.voltage));
        EXPECT_EQ(s->appliedLowerLimit(), 0);
        EXPECT_EQ(s->appliedUpperLimit(), 65520);
        EXPECT_EQ(s->scannerPlotter()->upperValue(), 65520);
        EXPECT_FALSE(s->isRunning());
        EXPECT_FALSE(s->pollTimer()->isActive());
        // Leaving without Start switches off the voltage that opening set.
        tap(s, "ButtonBack");
        EXPECT_EQ(active(), opener);
        EXPECT_EQ(OpenerScreen::results.size(), 1);
        OpenerScreen::results.clear();
        EXPECT_EQ(dbValue("PMT_HV"), str("0"));
        EXPECT_EQ(command().callText(), str(c.calls));
    }
}

TEST_F(OscilloscopeTest, TheBarAndItsTexts)
{
    OscilloscopScreen *s = open();
    ASSERT_NE(s, nullptr);
    QStringList bar;
    for (QAbstractButton *b : s->findChild<MenuBar *>()->buttons())
        if (b->isVisible())
            bar.append(b->objectName() + QLatin1Char('=') + b->text());
    EXPECT_EQ(bar.join(QLatin1Char('|')),
              str("ButtonBack=Zurück|ButtonHVSetting=HV|ButtonLimits=Grenzen|ButtonZoom=Auto|ButtonStart=Start"));
    tap(s, "ButtonZoom");
    EXPECT_EQ(buttonText(s, "ButtonZoom"), str("Manuell"));
    EXPECT_TRUE(s->isManualLimits());
    tap(s, "ButtonZoom");
    EXPECT_EQ(buttonText(s, "ButtonZoom"), str("Auto"));
    EXPECT_FALSE(s->isManualLimits());
    tap(s, "ButtonStart");
    EXPECT_EQ(buttonText(s, "ButtonStart"), str("Stopp"));
    tap(s, "ButtonStart");
    EXPECT_EQ(buttonText(s, "ButtonStart"), str("Start"));
}

// --- Start, capture, lines, Stop ---------------------------------------------

TEST_F(OscilloscopeTest, StartWaitsForTheCaptureThenPollsUntilStop)
{
    OscilloscopScreen *s = open();
    ASSERT_NE(s, nullptr);
    command().reset();
    voltages.clear();
    tap(s, "ButtonStart");
    EXPECT_EQ(command().callText(), str("DiagAction=5 CreateImage=1 Start"));
    EXPECT_TRUE(s->isRunning());
    holdTimer(s);

    // Connected, not yet capturing: nothing but waiting, and no read.
    tick(s);
    EXPECT_EQ(command().callText(), str("DiagAction=5 CreateImage=1 Start"));
    EXPECT_TRUE(voltages.isEmpty());

    // Capturing: the voltage once less, then again, so the controller takes it.
    command().lines = {lineOf(flat(1000))};
    fileRecord("SystemState", {"4"});
    tick(s);
    EXPECT_EQ(voltages, (QStringList{str("699"), str("700")}));
    EXPECT_EQ(readouts(s), str("min|max|Ø|HV 700 V")) << "the tick that sees the capture reads no line";
    EXPECT_EQ(command().lines.size(), 1);

    // From now on each tick reads a line, whatever the state.
    fileRecord("SystemState", {"150"});
    tick(s);
    EXPECT_EQ(readouts(s), str("min 1000|max 1000|Ø 1000|HV 700 V"));
    EXPECT_TRUE(s->isRunning());
    EXPECT_TRUE(s->scannerPlotter()->plotterView()->plotter()->layers().size() == 5);

    command().reset();
    voltages.clear();
    tap(s, "ButtonStart");
    EXPECT_EQ(command().callText(), str("StopRequest DiagAction=6"));
    EXPECT_EQ(voltages, QStringList{str("0")});
    EXPECT_FALSE(s->isRunning());
    EXPECT_FALSE(s->pollTimer()->isActive());
    // The read-outs stay, the label shows the 0 V the scanner now has; the
    // next Start sends the chosen voltage again.
    EXPECT_EQ(readouts(s), str("min 1000|max 1000|Ø 1000|HV 0 V"));
    fileRecord("SystemState", {"6"});
    voltages.clear();
    tap(s, "ButtonStart");
    holdTimer(s);
    tick(s);
    EXPECT_EQ(voltages, (QStringList{str("699"), str("700")}));
}

TEST_F(OscilloscopeTest, StopsAtAControllerErrorWhileWaiting)
{
    const struct {
        int state;
        bool stops;
    } cases[] = {{99, false}, {100, true}, {150, true}, {200, true}, {201, false}, {1, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.state);
        fileRecord("SystemState", {"2"});
        OscilloscopScreen *s = open();
        ASSERT_NE(s, nullptr);
        tap(s, "ButtonStart");
        holdTimer(s);
        command().reset();
        voltages.clear();
        fileRecord("SystemState", {QByteArray::number(c.state).constData()});
        tick(s);
        EXPECT_EQ(s->isRunning(), !c.stops);
        EXPECT_EQ(command().callText(), c.stops ? str("StopRequest DiagAction=6") : QString());
        EXPECT_EQ(voltages, c.stops ? QStringList{str("0")} : QStringList{});
        EXPECT_EQ(buttonText(s, "ButtonStart"), c.stops ? str("Start") : str("Stopp"));
        tap(s, "ButtonBack");
    }
}

TEST_F(OscilloscopeTest, BackWhilePollingStopsTheScopeBeforeTheScreenGoes)
{
    OscilloscopScreen *s = open();
    ASSERT_NE(s, nullptr);
    startPolling(s);
    command().lines = {lineOf(flat(800))};
    tick(s);
    ASSERT_EQ(readouts(s), str("min 800|max 800|Ø 800|HV 700 V"));
    command().reset();
    voltages.clear();
    QPointer<OscilloscopScreen> watched(s);
    tap(s, "ButtonBack");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watched.isNull());
    EXPECT_EQ(active(), opener);
    EXPECT_EQ(command().callText(), str("StopRequest DiagAction=6"));
    EXPECT_EQ(voltages, QStringList{str("0")});
    ASSERT_EQ(OpenerScreen::results.size(), 1);
    EXPECT_EQ(OpenerScreen::results[0].value(str("button")).toString(), QString());
}

// --- the voltage slider --------------------------------------------------------

TEST_F(OscilloscopeTest, TheVoltageSliderWritesTheVoltage)
{
    const struct {
        const char *modeLine;
        int shown; // after HV
    } cases[] = {{"PMT_HV=700\n", 700}, {"PMT_HV=1500\n", 1200}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.modeLine);
        ASSERT_TRUE(ScannerModeManager::getInstance()->load(scopeModes(c.modeLine)));
        OscilloscopScreen *s = open();
        ASSERT_NE(s, nullptr);
        tap(s, "ButtonLimits");
        voltages.clear();
        tap(s, "ButtonHVSetting");
        EXPECT_TRUE(s->voltageSliderWidget()->isVisible());
        EXPECT_FALSE(s->limitsSliderWidget()->isVisible());
        EXPECT_EQ(s->voltageSliderWidget()->slider()->value(), c.shown);
        EXPECT_EQ(s->voltageLabel()->text(), str("HV %1 V").arg(c.shown));
        // The opening wrote the clamped value already: the database ignores
        // it.
        EXPECT_EQ(voltages, QStringList{});
        save(s, str("oscilloscope_voltage"));
        voltages.clear();
        s->voltageSliderWidget()->slider()->setSliderValue(820);
        EXPECT_EQ(voltages, QStringList{str("820")});
        EXPECT_EQ(s->currentVoltage(), 820);
        EXPECT_EQ(s->voltageLabel()->text(), str("HV 820 V"));
        tap(s, "ButtonStart");
        EXPECT_FALSE(s->voltageSliderWidget()->isVisible());
        tap(s, "ButtonStart");
        tap(s, "ButtonBack");
    }
}

// --- statistics and automatic limits -------------------------------------------

struct LimitsCase {
    const char *name;
    std::vector<std::vector<int>> lines;
    bool manual;         // Zoom pressed before Start
    const char *readout; // after the last line: min|max|average
    int lower, upper;    // the applied limits
    int trackLow, trackHigh;
    int settle;
};

TEST_F(OscilloscopeTest, StatisticsAndAutomaticLimits)
{
    std::vector<std::vector<int>> six(6, flat(1000));
    std::vector<std::vector<int>> five(5, flat(1000));
    std::vector<std::vector<int>> reset = six;
    reset.push_back(flat(5000));
    std::vector<std::vector<int>> resetSettled = reset;
    for (int i = 0; i < 4; ++i)
        resetSettled.push_back(flat(5000));
    std::vector<std::vector<int>> resetApplied = resetSettled;
    resetApplied.push_back(flat(5000));
    std::vector<int> marks = {65521, 65530, 65535, 0xFFFF};
    std::vector<int> mixed = {70000 & 0xFFFF, 300, 65521, 1200, 65535};

    const LimitsCase cases[] = {
        {"five flat lines: not yet", five, false, "min 1000|max 1000|Ø 1000", 0, 65520, 1000, 1000, 0},
        {"the sixth flat line applies 950 and 1100", six, false, "min 1000|max 1000|Ø 1000", 950, 1100, 1000, 1000, 1},
        {"out-of-range marks only", {marks}, false, "min 65520|max 0|Ø 65530", 0, 65520, -1, -1, -5},
        {"marks averaged, never taken as minimum or maximum",
         {mixed},
         false,
         "min 300|max 4464|Ø 27404",
         0,
         65520,
         300,
         4464,
         -4},
        {"rising samples: the minimum is the first",
         {rising(120, 3, 2000)},
         false,
         "min 120|max 6117|Ø 3118",
         0,
         65520,
         120,
         6117,
         -4},
        {"a jump after settling resets", reset, false, "min 5000|max 5000|Ø 5000", 950, 1100, 5000, 5000, -4},
        {"four lines after the reset: not yet", resetSettled, false, "min 5000|max 5000|Ø 5000", 950, 1100, 5000, 5000,
         0},
        {"the fifth line after the reset applies", resetApplied, false, "min 5000|max 5000|Ø 5000", 4950, 5100, 5000,
         5000, 1},
        {"manual limits track without applying", six, true, "min 1000|max 1000|Ø 1000", 0, 65520, 1000, 1000, 1},
    };
    for (const LimitsCase &c : cases) {
        SCOPED_TRACE(c.name);
        fileRecord("SystemState", {"2"});
        OscilloscopScreen *s = open();
        ASSERT_NE(s, nullptr);
        if (c.manual)
            tap(s, "ButtonZoom");
        startPolling(s);
        for (const std::vector<int> &line : c.lines) {
            command().lines = {lineOf(line)};
            tick(s);
        }
        EXPECT_EQ(s->minLabel()->text() + QLatin1Char('|') + s->maxLabel()->text() + QLatin1Char('|') +
                      s->averageLabel()->text(),
                  str(c.readout));
        EXPECT_EQ(s->appliedLowerLimit(), c.lower);
        EXPECT_EQ(s->appliedUpperLimit(), c.upper);
        EXPECT_EQ(s->scannerPlotter()->lowerValue(), c.lower);
        EXPECT_EQ(s->scannerPlotter()->upperValue(), c.upper);
        EXPECT_EQ(s->trackedLow(), c.trackLow);
        EXPECT_EQ(s->trackedHigh(), c.trackHigh);
        EXPECT_EQ(s->settleCounter(), c.settle);
        // The vertical labels follow the applied range.
        const QList<AxisTick> &ticks = s->scannerPlotter()->axisY()->ticks();
        ASSERT_EQ(ticks.size(), 6);
        EXPECT_EQ(ticks.first().text, QString::number(c.lower));
        EXPECT_EQ(ticks.last().text, QString::number(c.lower + 5 * ((c.upper - c.lower) / 5)));
        tap(s, "ButtonBack");
    }
}

TEST_F(OscilloscopeTest, LimitsSurviveStopButTheTrackingStartsAgain)
{
    OscilloscopScreen *s = open();
    ASSERT_NE(s, nullptr);
    startPolling(s);
    for (int i = 0; i < 6; ++i) {
        command().lines = {lineOf(flat(1000))};
        tick(s);
    }
    ASSERT_EQ(s->appliedUpperLimit(), 1100);
    tap(s, "ButtonStart");
    EXPECT_EQ(s->trackedLow(), 1000);
    startPolling(s);
    EXPECT_EQ(s->trackedLow(), -1);
    EXPECT_EQ(s->settleCounter(), -5);
    EXPECT_EQ(s->appliedLowerLimit(), 950);
    EXPECT_EQ(s->appliedUpperLimit(), 1100);

    // Limits in manual mode show the slider at the applied limits and
    // change none; Limits while stopped also clears the plot.
    tap(s, "ButtonLimits");
    EXPECT_TRUE(s->limitsSliderWidget()->isVisible());
    EXPECT_EQ(s->limitsSliderWidget()->pair()->minSlider()->value(), 950);
    EXPECT_EQ(s->limitsSliderWidget()->pair()->maxSlider()->value(), 1100);
    EXPECT_EQ(s->appliedLowerLimit(), 950);
    EXPECT_EQ(s->appliedUpperLimit(), 1100);
    EXPECT_EQ(buttonText(s, "ButtonZoom"), str("Manuell"));
    s->limitsSliderWidget()->pair()->maxSlider()->setSliderValue(3000);
    EXPECT_EQ(s->appliedUpperLimit(), 3000);
    EXPECT_EQ(s->scannerPlotter()->axisY()->ticks().last().text, str("3000"));
    save(s, str("oscilloscope_limits"));
    tap(s, "ButtonStart");
    PlotterWidget *view = s->scannerPlotter()->plotterView();
    const auto *data = static_cast<PlotArea *>(view->plotter()->layers().at(2));
    const auto *bar = static_cast<PlotArea *>(view->plotter()->layers().at(1));
    const QImage before = data->image().copy();
    const QImage barBefore = bar->image().copy();
    ASSERT_NE(before, QImage(before.size(), before.format())) << "the line is drawn";
    tap(s, "ButtonLimits");
    QImage cleared(before.size(), before.format());
    cleared.fill(0);
    EXPECT_EQ(data->image(), cleared);
    EXPECT_EQ(bar->image(), barBefore) << "the reference bar stays";
}

// --- reads that hold no line ----------------------------------------------------

TEST_F(OscilloscopeTest, AReadWithoutAWholeSampleChangesNothing)
{
    const struct {
        const char *name;
        QByteArray bytes; // empty: the read's code instead
        int code;
        const char *readout; // after the read (the line before: 700 flat)
        bool changed;
    } cases[] = {
        {"no data", {}, 0, "min 700|max 700|Ø 700", false},
        {"a link error", {}, -3, "min 700|max 700|Ø 700", false},
        {"one byte", QByteArray(1, char(0x20)), 0, "min 700|max 700|Ø 700", false},
        {"one sample and an odd byte", lineOf({0x1234}) + QByteArray(1, char(0x7f)), 0, "min 4660|max 4660|Ø 4660",
         true},
        {"one sample", lineOf({900}), 0, "min 900|max 900|Ø 900", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fileRecord("SystemState", {"2"});
        OscilloscopScreen *s = open();
        ASSERT_NE(s, nullptr);
        startPolling(s);
        command().lines = {lineOf(flat(700))};
        tick(s);
        const auto *data = static_cast<PlotArea *>(s->scannerPlotter()->plotterView()->plotter()->layers().at(2));
        const QImage before = data->image().copy();
        const int settle = s->settleCounter();
        if (!c.bytes.isEmpty())
            command().lines = {c.bytes};
        command().previewLength = c.code;
        tick(s);
        EXPECT_EQ(s->minLabel()->text() + QLatin1Char('|') + s->maxLabel()->text() + QLatin1Char('|') +
                      s->averageLabel()->text(),
                  str(c.readout));
        EXPECT_EQ(s->settleCounter(), c.changed ? settle + 1 : settle);
        EXPECT_EQ(data->image() != before, c.changed);
        tap(s, "ButtonBack");
    }
}

// --- the plot ----------------------------------------------------------------------

bool isLabelPixel(const QColor &c)
{
    // The axis labels' dark blue (40, 70, 180), smoothed into the view's light
    // blue-grey.
    return c.blue() - c.red() > 50 && c.green() < 200;
}

int labelPixels(const QImage &image, const QRect &box)
{
    int n = 0;
    const QRect inside = box.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            n += isLabelPixel(image.pixelColor(x, y));
    return n;
}

// The screen rectangles of an axis's labels, from the font metrics they
// are drawn with: each label's text box at its baseline, below the
// horizontal axis and left of the vertical one (origin: the axes' crossing).
QList<QRect> labelBoxes(const PlotterAxis *axis, QPoint origin)
{
    QList<QRect> boxes;
    for (const AxisTick &tick : axis->ticks()) {
        const QPoint baseline = axis->orientation() == Qt::Horizontal
                                    ? QPoint(tick.position + tick.textAlong, -tick.textAcross)
                                    : QPoint(tick.textAcross, -tick.position - tick.textAlong);
        boxes.append(QFontMetrics(tick.font).boundingRect(tick.text).translated(origin + baseline));
    }
    return boxes;
}

// Where the screen type's geometry shows: the plot's rectangle (at 480x272
// it ends with the content area), its layers (less in width the widest
// vertical label and the last label's half, in height the arrow, the ticks
// and a label of the smallest label's size with its descent; this test
// draws at 96 dpi, so 11 pt are 15 px at 480x272, 20 pt 27 px at 800x480),
// the vertical tick span.
struct PlotGeometry {
    QRect view;
    QSize layer;
    int yStep;
};

PlotGeometry expectedGeometry()
{
    ScreenGeometryManager &g = *ScreenGeometryManager::getInstance();
    if (FRAME_SCREEN_TYPE == SCREEN_480x272)
        return {QRect(17, 30, 443, 151), QSize(366, 113), 108};
    return {g(QRect(17, 30, 443, 153)), QSize(612, 217), 208};
}

TEST_F(OscilloscopeTest, ThePlot)
{
    OscilloscopScreen *s = open();
    ASSERT_NE(s, nullptr);
    ScreenGeometryManager &g = *ScreenGeometryManager::getInstance();
    ScannerPlotter *plotter = s->scannerPlotter();
    PlotterWidget *view = plotter->plotterView();
    const PlotGeometry expected = expectedGeometry();
    EXPECT_EQ(view->geometry(), expected.view);
    EXPECT_EQ(plotter->layerSize(), expected.layer);

    // A line from 10000 to 50000 in the fixed range 0..65520.
    startPolling(s);
    tap(s, "ButtonZoom");
    command().lines = {lineOf(rising(10000, 20, 2001))};
    tick(s);
    QCoreApplication::processEvents();
    save(s, str("oscilloscope"));
    // The read-outs fit their boxes with the longest numbers.
    command().lines = {lineOf({0xFFF0, 0xFFFF, 0xFFFF})};
    tick(s);
    for (QLabel *label : {s->minLabel(), s->maxLabel(), s->averageLabel(), s->voltageLabel()}) {
        SCOPED_TRACE(label->text().toStdString());
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width());
    }
    EXPECT_EQ(s->averageLabel()->text(), str("Ø 65530"));
    command().lines = {lineOf(rising(10000, 20, 2001))};
    tick(s);
    const QImage picture = s->grab().toImage();

    // Screen pixels of the scene's origin (the axes' crossing).
    const QPoint origin = view->mapTo(s, view->mapFromScene(QPointF(0, 0)));
    const QSize layer = plotter->layerSize();
    const QColor background(224, 240, 246);
    EXPECT_EQ(picture.pixelColor(view->mapTo(s, QPoint(1, view->height() - 8))), background);
    EXPECT_EQ(picture.pixelColor(view->mapTo(s, QPoint(view->width() - 2, 1))), background);
    // The white area above and right of the origin, the reference bar's
    // hatching up to the right end of the range.
    const QRect areaBox(origin.x() + 1, origin.y() - layer.height() + 1, layer.width() - 1, layer.height() - 1);
    EXPECT_GT(countColour(picture, areaBox, Qt::white), areaBox.width() * areaBox.height() / 2);
    const QColor hatch(153, 181, 192);
    const QRect rightEnd(origin.x() + layer.width() - 3, areaBox.top(), 2, areaBox.height());
    EXPECT_GT(countColour(picture, rightEnd, hatch), layer.height() / 4);
    EXPECT_EQ(countColour(picture, QRect(origin.x() + layer.width() + 3, areaBox.top(), 4, areaBox.height()), hatch),
              0);
    // The three curves: the line, the minimum and the maximum, each at
    // its height in the range 0..65520.
    auto rowOf = [&](int value) { return origin.y() - int(qint64(value) * layer.height() / 65520); };
    const QColor sample(117, 209, 255), minimum(0, 0, 255), maximum(255, 0, 0);
    EXPECT_GT(countColour(picture, areaBox, sample), layer.width() / 2);
    EXPECT_GT(countColour(picture, QRect(areaBox.left(), rowOf(10000) - 2, areaBox.width(), 5), minimum),
              layer.width() / 2);
    EXPECT_GT(countColour(picture, QRect(areaBox.left(), rowOf(50000) - 2, areaBox.width(), 5), maximum),
              layer.width() / 2);

    // The axis font (the smallest label's size: 11 pt at 480x272, 20 pt at
    // 800x480) falls back to DejaVu Sans; the labels stand where its
    // metrics put them: 11 under the horizontal axis over the layer's width,
    // 6 left of the vertical one, a fifth of the range apart (the next test
    // finds them apart).
    const QFont font = plotter->axisX()->ticks().value(0).font;
    EXPECT_EQ(font.family(), str("Futura BOOK OT"));
    EXPECT_EQ(QFontInfo(font).family(), str("DejaVu Sans"));
    QFont smallest = g.font();
    smallest.setPointSize(g(FontSize(1)));
    EXPECT_EQ(font.pointSize(), FRAME_SCREEN_TYPE == SCREEN_480x272 ? 11 : 20);
    EXPECT_GE(QFontInfo(font).pixelSize(), QFontInfo(smallest).pixelSize());
    const QFontMetrics metrics(font);
    const int h = metrics.height();
    const QList<AxisTick> &xTicks = plotter->axisX()->ticks();
    ASSERT_EQ(xTicks.size(), 11);
    for (int k = 0; k <= 10; ++k) {
        SCOPED_TRACE(k);
        const QString text = QString::number(10 * k);
        EXPECT_EQ(xTicks[k].text, text);
        EXPECT_EQ(xTicks[k].position, (layer.width() - 1) * k / 10);
        const int w = metrics.horizontalAdvance(text);
        const int centre = origin.x() + xTicks[k].position;
        EXPECT_GT(labelPixels(picture, QRect(centre - w / 2, origin.y() + 8, w + 1, h + 2)), 4);
        // Nothing of a label between two labels.
        if (k < 10) {
            const int next = origin.x() + xTicks[k + 1].position;
            const int gapLeft = centre + w / 2 + 3;
            const int gapRight = next - metrics.horizontalAdvance(QString::number(10 * k + 10)) / 2 - 3;
            if (gapRight > gapLeft) {
                EXPECT_EQ(labelPixels(picture, QRect(gapLeft, origin.y() + 8, gapRight - gapLeft, h)), 0);
            }
        }
    }
    const QList<AxisTick> &yTicks = plotter->axisY()->ticks();
    ASSERT_EQ(yTicks.size(), 6);
    const int step = expected.yStep;
    for (int k = 0; k <= 5; ++k) {
        SCOPED_TRACE(k);
        const QString text = QString::number(k * 13104);
        EXPECT_EQ(yTicks[k].text, text);
        EXPECT_EQ(yTicks[k].position, k * step / 5);
        const int w = metrics.horizontalAdvance(text);
        const int middle = origin.y() - yTicks[k].position;
        EXPECT_GT(labelPixels(picture, QRect(origin.x() - 12 - w, middle - h / 2 - 1, w + 1, h + 1)), 4);
    }
}

TEST_F(OscilloscopeTest, TheAxisLabelsAreWholeAndApartAboveTheMenuBar)
{
    OscilloscopScreen *s = open();
    ASSERT_NE(s, nullptr);
    ScannerPlotter *plotter = s->scannerPlotter();
    PlotterWidget *view = plotter->plotterView();
    QCoreApplication::processEvents();
    save(s, str("oscilloscope_open"));
    const QImage picture = s->grab().toImage();
    const QRect viewBox(view->mapTo(s, QPoint(0, 0)), view->size());
    const MenuBar *bar = s->findChild<MenuBar *>();
    ASSERT_NE(bar, nullptr);
    const int barTop = bar->mapTo(s, QPoint(0, 0)).y();
    EXPECT_LT(viewBox.bottom(), barTop) << "the plot's frame ends above the menu bar";

    // The widest labels: 0 to 65520 upright, 0 to 100 across.
    const QPoint origin = view->mapTo(s, view->mapFromScene(QPointF(0, 0)));
    const QList<QRect> boxes = labelBoxes(plotter->axisX(), origin) + labelBoxes(plotter->axisY(), origin);
    ASSERT_EQ(boxes.size(), 17);
    EXPECT_EQ(plotter->axisY()->ticks().last().text, str("65520"));
    for (int i = 0; i < boxes.size(); ++i) {
        const QRect &box = boxes[i];
        SCOPED_TRACE(i < 11 ? plotter->axisX()->ticks()[i].text.toStdString()
                            : plotter->axisY()->ticks()[i - 11].text.toStdString());
        EXPECT_TRUE(viewBox.contains(box)) << "clipped by the plot's frame";
        EXPECT_LT(box.bottom(), barTop);
        for (int j = i + 1; j < boxes.size(); ++j)
            EXPECT_FALSE(box.intersects(boxes[j])) << "overlaps label " << j;
        EXPECT_GT(labelPixels(picture, box), 4) << "drawn in its box";
    }
    // The boxes are where the labels are drawn: no label pixel outside them.
    int stray = 0;
    for (int y = viewBox.top(); y <= viewBox.bottom(); ++y)
        for (int x = viewBox.left(); x <= viewBox.right(); ++x)
            if (isLabelPixel(picture.pixelColor(x, y)) &&
                std::none_of(boxes.begin(), boxes.end(), [&](const QRect &b) { return b.contains(x, y); }))
                ++stray;
    EXPECT_EQ(stray, 0);
}

} // namespace
