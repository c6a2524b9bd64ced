// The oscilloscope screen's tick, offscreen at 800x480: a preview line read
// through Scanner() (a command layer in the process that hands out the
// same bytes each time), decoded, counted, the automatic limits followed,
// the plot cleared, the line plotted with its minimum and maximum, and the
// plot rendered; beside plot_bench's work (the plotter set up as the widget
// tests' oscilloscope, the same number of samples cleared, plotted and
// rendered) in the same run, taking turns, and the screen's own plot with
// the same line alone (clear, plot, render: what the tick adds is the rest).
// For a line of 2000 samples and for the fullest read (60000 bytes, 30000
// samples): median and worst, and the ratios of the medians (targets: the
// tick at most 10 % over its plot, under 40 ms at 2000 samples, within the
// 80 ms tick at 30000).
//
//   oscilloscope_bench [lines]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <QApplication>
#include <QVBoxLayout>
#include <QWidget>

#include "abstractconnector.h"
#include "benchsupport.h"
#include "dcpvrocommand.h"
#include "oscilloscopeplot.h"
#include "oscilloscopscreen.h"
#include "plotterwidget.h"
#include "propertydatabase.h"
#include "screengeometrymanager.h"
#include "screenmanager.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

struct Figures {
    std::vector<double> times;
    double median()
    {
        std::sort(times.begin(), times.end());
        return times.empty() ? 0 : times[times.size() / 2];
    }
    double worst() const { return times.empty() ? 0 : *std::max_element(times.begin(), times.end()); }
};

// The controller's side: "PreviewData" gives the line, every other name is
// missing (so Start, Stop and the actions exchange nothing).
class LineCommand : public DcpVroCommand {
public:
    DcpProperty *findProperty(const QString &name) override
    {
        if (name != QLatin1String("PreviewData"))
            return nullptr;
        preview.name = name;
        preview.type = DC_BUFFER;
        return &preview;
    }
    int getProperty(DcpProperty *, DCValue *value) override
    {
        value->len = uint32_t(std::min<qsizetype>(line.size(), qsizetype(value->len)));
        std::memcpy(value->value.p, line.constData(), value->len);
        return 0;
    }
    // Start, Stop and the actions: nothing to send.
    int setProperty(const DcpProperty *, DCValue *) override { return 0; }
    QByteArray line;

private:
    DcpProperty preview;
};

// plot_bench's noisy sine lines (0..1000), a different phase each.
QList<int> plotLine(int count, int phase)
{
    QList<int> v;
    unsigned noise = 12345u + unsigned(phase);
    for (int i = 0; i < count; ++i) {
        noise = noise * 1103515245u + 12345u;
        const double wave = std::sin(i * 0.01 + double(phase)) * 350.0;
        v.append(500 + int(wave) + int((noise >> 16) % 61) - 30);
    }
    return v;
}

void addRecord(const char *key, const char *value)
{
    GenericValueRecord r;
    r.value = QString::fromLatin1(value);
    PropertyDatabase::getInstance()->insert(QString::fromLatin1(key), r);
}

} // namespace

int main(int argc, char **argv)
{
    prepareGuiBench();
    QApplication app(argc, argv);
    const int lines = argc > 1 ? std::max(10, std::atoi(argv[1])) : 200;

    ScreenGeometryManager *geo = ScreenGeometryManager::getInstance();
    geo->setBasePath(QStringLiteral(LANTGUI_APP_DIR));
    geo->setScreenType(SCREEN_800x480);
    geo->setFontFamily(QStringLiteral("DejaVu Sans"));
    geo->updateLanguageDependencies();
    addRecord("SystemState", "2");
    addRecord("PMT_HV", "0");
    auto *command = new LineCommand;
    AbstractConnector::appendConnector(QStringLiteral("Command"), command);

    QWidget main;
    main.resize((*geo)(AREA_SCREEN).size());
    main.show();
    ScreenManager::getInstance()->init(&main);
    auto *screen = qobject_cast<OscilloscopScreen *>(
        ScreenManager::getInstance()->openScreen(nullptr, QStringLiteral("OscilloscopScreen"), {}));
    if (!screen) {
        std::fprintf(stderr, "oscilloscope_bench: no OscilloscopScreen\n");
        return 1;
    }
    QCoreApplication::processEvents();
    // Started, the controller capturing: from the next tick on, lines.
    screen->startOsci();
    screen->pollTimer()->setInterval(24 * 3600 * 1000);
    PropertyDatabase::getInstance()->update(PropertyDatabase::getInstance()->find(QStringLiteral("SystemState")),
                                            QStringLiteral("4"));
    QMetaObject::invokeMethod(screen->pollTimer(), "timeout");
    QWidget *screenView = screen->scannerPlotter()->plotterView()->viewport();

    // plot_bench's plot, in a screen of its own.
    QWidget plotScreen;
    plotScreen.resize(800, 480);
    auto *layout = new QVBoxLayout(&plotScreen);
    OscilloscopePlot plot(QSize(700, 360), 1000);
    plot.widget.setParent(&plotScreen);
    layout->addWidget(&plot.widget);
    plotScreen.show();
    QCoreApplication::processEvents();

    int status = 0;
    for (const int samples : {2000, 30000}) {
        // The same lines for the screen, 40 times as high (its samples
        // span 0..65520).
        std::vector<QByteArray> bytes;
        std::vector<QList<int>> plotLines;
        for (int k = 0; k < 16; ++k) {
            plotLines.push_back(plotLine(samples, k));
            QByteArray b;
            for (int v : plotLines.back()) {
                b.append(char((v * 40) & 0xff));
                b.append(char((v * 40) >> 8));
            }
            bytes.push_back(b);
        }
        Figures screenTimes, ownPlotTimes, plotTimes;
        ScannerPlotter *plotter = screen->scannerPlotter();
        for (int n = 0; n < lines; ++n) {
            command->line = bytes[size_t(n) % bytes.size()];
            auto start = Clock::now();
            QMetaObject::invokeMethod(screen->pollTimer(), "timeout");
            QCoreApplication::processEvents();
            screenView->repaint();
            screenTimes.times.push_back(ms(start));

            // The same line on the screen's plot alone, as the tick plots it.
            const QList<int> &values = plotLines[size_t(n) % plotLines.size()];
            start = Clock::now();
            plotter->clear();
            for (int j = 0; j < samples; ++j)
                plotter->plot(j * 100 / (samples - 1), values[j] * 40);
            plotter->plotMinMax(3000, 38000);
            QCoreApplication::processEvents();
            screenView->repaint();
            ownPlotTimes.times.push_back(ms(start));

            start = Clock::now();
            plot.showLine(plotLines[size_t(n) % plotLines.size()], 150, 850);
            QCoreApplication::processEvents();
            plot.widget.viewport()->repaint();
            plotTimes.times.push_back(ms(start));
        }
        const bool shown = screen->lastLineSamples() == samples;
        const double screenMedian = screenTimes.median();
        const double ownMedian = ownPlotTimes.median();
        const double plotMedian = plotTimes.median();
        const double limit = samples <= 2000 ? 40.0 : 80.0;
        std::printf("oscilloscope tick, %d samples (%d bytes) at 800x480, %d lines: median %.2f ms, worst %.2f ms; "
                    "its plot alone: median %.2f ms (tick/plot %.2f); plot_bench's plot: median %.2f ms, worst %.2f ms "
                    "(tick/plot_bench %.2f) (targets: tick at most 1.10 x its plot, median under %.0f ms)%s\n",
                    samples, samples * 2, lines, screenMedian, screenTimes.worst(), ownMedian,
                    ownMedian > 0 ? screenMedian / ownMedian : 0, plotMedian, plotTimes.worst(),
                    plotMedian > 0 ? screenMedian / plotMedian : 0, limit,
                    shown ? "" : " - the screen did not show the line");
        if (!shown)
            status = 1;
    }
    screen->stopOsci();
    ScreenManager::getInstance()->deinit();
    return status;
}
