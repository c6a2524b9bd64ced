// The sensor test screen's polling tick against the Pemo controller on its
// simulation, offscreen at 800x480: 20 sensors on 10 properties (pairs of
// bit rows on one property), the tick's selections and reads through
// Scanner() in the event-loop thread and the table refilled where a value
// moved (the ticks that did are shown apart), beside the same
// 10 selections and reads made straight through the command layer in the
// same run. Median of each and their ratio (target: ratio below 1.5, tick
// below 50 ms, since the event loop waits for it).
//
//   testsensorscreen_bench [ticks]
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QVariantList>

#include "benchsupport.h"
#include "controllerconnection.h"
#include "pemosimulation.h"
#include "programrun.h"
#include "screengeometrymanager.h"
#include "screenmanager.h"
#include "testsensorscreen.h"

namespace {

using Clock = std::chrono::steady_clock;

// Fractional milliseconds from a steady clock, so a change of the system time during the run
// cannot distort a figure.
double ms(Clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

// Takes its own copy, so sorting leaves the caller's order alone. An even count gives the upper of
// the two middle values: for 300 ticks, index 150 of the sorted times. Empty input gives 0, as
// happens for the refill times when no value moved.
double median(std::vector<double> times)
{
    if (times.empty())
        return 0;
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Both sides of the comparison walk this one array, the screen's sensor list and the direct reads,
// so a name added here changes both loads alike.
const char *const Properties[10] = {"HWIO.SystemTemp",          "HWIO.LaserTemp", "HWIO.EraserTemp",
                                    "HWIO.VoltagePmt",          "HWIO.Voltage1",  "HWIO.PentaPrismaRpm",
                                    "TRANSPORT.Speed",          "TRANSPORT.pos",  "STATISTIC.SystemOnTime_s",
                                    "STATISTIC.TransportRun_mm"};

// The screen's tick, called straight.
class BenchSensorScreen : public TestSensorScreen {
public:
    using TestSensorScreen::TestSensorScreen;
    void tick() { updateValues(); }
};

} // namespace

int main(int argc, char **argv)
{
    prepareGuiBench();
    QApplication app(argc, argv);
    // A count below 20, or text that atoi turns into 0, becomes 20.
    const int ticks = argc > 1 ? std::max(20, std::atoi(argv[1])) : 300;

    // Holds the controller's settings and output, so it must outlive the process: it is removed
    // when main returns, after the controller has been stopped.
    QTemporaryDir root;
    const PemoSimulation sim = startPemoSimulation(root, PEMO_DEVICE_INI, VROCTRL_PEMO_PROGRAM);
    const pid_t controller = sim.pid;
    const int port = sim.port;
    if (controller <= 0) {
        std::fprintf(stderr, "testsensorscreen_bench: no folder, port or settings\n");
        return 1;
    }
    // Stays 1 if the connection fails; a completed run sets 0 for targets met or 2 for missed.
    int rc = 1;
    {
        ControllerConnection connection;
        if (controller <= 0 || !connection.open(QStringLiteral("tcp://127.0.0.1:%1").arg(port), 400, 60000)) {
            std::fprintf(stderr, "testsensorscreen_bench: the controller did not come up\n");
        } else {
            ScreenGeometryManager *geo = ScreenGeometryManager::getInstance();
            geo->setBasePath(QStringLiteral(LANTGUI_APP_DIR));
            geo->setScreenType(SCREEN_800x480);
            geo->setFontFamily(QStringLiteral("DejaVu Sans"));
            QWidget main;
            main.resize((*geo)(AREA_SCREEN).size());
            main.show();
            ScreenManager::getInstance()->init(&main);

            QVariantList sensors;
            // Each property gives two rows, with bit -1 and bit 0, so 10 names make 20 sensors.
            for (const char *name : Properties)
                for (int bit = 0; bit < 2; ++bit)
                    sensors << QVariantMap{{QStringLiteral("propName"), QString::fromLatin1(name)},
                                           {QStringLiteral("txt"), QString::fromLatin1(name)},
                                           {QStringLiteral("bit"), bit == 0 ? -1 : 0},
                                           {QStringLiteral("okMin"), QStringLiteral("-1000")},
                                           {QStringLiteral("okMax"), QStringLiteral("100000000")}};
            // Declared after its parent, so it is destroyed first and leaves the parent's child
            // list; the other way round the parent would delete an object on the stack.
            BenchSensorScreen screen(&main);
            screen.screenInit({{QStringLiteral("sensors"), sensors}});
            screen.show();
            QCoreApplication::processEvents();

            DcpVroCommand *command = Scanner();
            std::vector<double> tick, refilled, direct;
            bool allRead = true;
            for (int i = 0; i < ticks; ++i) {
                // The counter's change across the tick tells whether this tick refilled the table.
                const int before = screen.refills();
                const auto t0 = Clock::now();
                screen.tick();
                tick.push_back(ms(t0));
                if (screen.refills() != before)
                    refilled.push_back(tick.back());
                const auto d0 = Clock::now();
                for (const char *name : Properties) {
                    // A failed selection skips the read and leaves -1, so one failure in any round
                    // keeps allRead false to the end.
                    int status = -1;
                    if (command->chooseDiagnosticProperty(QString::fromLatin1(name)) == 0)
                        command->getDiagnosticPropertyValue(&status);
                    allRead = allRead && status == 0;
                }
                direct.push_back(ms(d0));
                // Events the tick queued, such as repaints, run here, outside both timings.
                QCoreApplication::processEvents();
            }
            const double tickMedian = median(tick), directMedian = median(direct);
            // For example, 6 ms against 5 ms gives 1.2 and meets the target, 8 ms gives 1.6 and
            // misses it. A direct median of 0 gives 0 instead of a division by zero.
            const double ratio = directMedian > 0 ? tickMedian / directMedian : 0.0;
            std::printf("sensor tick (20 sensors, 10 properties): median %.3f ms over %d ticks\n", tickMedian, ticks);
            std::printf("  of which %zu changed the table (a value moved): median %.3f ms\n", refilled.size(),
                        median(refilled));
            std::printf("the same 10 selections and reads through the command layer: median %.3f ms\n", directMedian);
            std::printf("ratio %.2f; every property read: %s\n", ratio, allRead ? "yes" : "NO");
            // A failed read misses the target too, however fast the ticks were.
            const bool met = ratio < 1.5 && tickMedian < 50.0 && allRead;
            std::printf("target (ratio < 1.5, tick < 50 ms): %s\n", met ? "met" : "NOT met");
            rc = met ? 0 : 2;
            ScreenManager::getInstance()->deinit();
        }
    }
    // Reached after a failed connection as well, and only once the block above has destroyed the
    // connection and the widgets.
    if (controller > 0) {
        kill(controller, SIGTERM);
        waitExit(controller, 10000);
    }
    return rc;
}
