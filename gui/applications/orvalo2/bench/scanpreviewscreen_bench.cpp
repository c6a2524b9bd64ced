// The scan preview screen's tick while the Pemo controller on its
// simulation reads plates (from the first capture on, as the live view
// opens), offscreen at 800x480: the read of "PreviewData" through Scanner()
// in the event-loop thread, the lines put into the picture and the picture
// painted, beside a "SystemState" read on the same
// connection in the same run. Median and worst of each, and of the ticks
// that brought lines (target: median under 5 ms, worst under 50 ms, since
// the event loop waits for the read).
//
//   scanpreviewscreen_bench [ticks]
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QThread>

#include "benchsupport.h"
#include "controllerconnection.h"
#include "pemosimulation.h"
#include "programrun.h"
#include "scanpreview.h"
#include "scanpreviewscreen.h"
#include "screengeometrymanager.h"
#include "screenmanager.h"
#include "slotinformation.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

struct Figures {
    std::vector<double> times;
    void add(double t) { times.push_back(t); }
    double median()
    {
        if (times.empty())
            return 0;
        std::sort(times.begin(), times.end());
        return times[times.size() / 2];
    }
    double worst() const { return times.empty() ? 0 : *std::max_element(times.begin(), times.end()); }
};

} // namespace

int main(int argc, char **argv)
{
    prepareGuiBench();
    QApplication app(argc, argv);
    const int ticks = argc > 1 ? std::max(50, std::atoi(argv[1])) : 600;

    QTemporaryDir root;
    // Plates for ever, one after the other.
    const PemoSimulation sim = startPemoSimulation(root, PEMO_DEVICE_INI, VROCTRL_PEMO_PROGRAM);
    const pid_t controller = sim.pid;
    const int port = sim.port;
    if (controller <= 0) {
        std::fprintf(stderr, "scanpreviewscreen_bench: no folder, port or settings\n");
        return 1;
    }
    int rc = 1;
    {
        ControllerConnection connection;
        if (controller <= 0 || !connection.open(QStringLiteral("tcp://127.0.0.1:%1").arg(port), 400, 60000)) {
            std::fprintf(stderr, "scanpreviewscreen_bench: the controller did not come up\n");
        } else {
            ScreenGeometryManager *geo = ScreenGeometryManager::getInstance();
            geo->setBasePath(QStringLiteral(LANTGUI_APP_DIR));
            geo->setScreenType(SCREEN_800x480);
            geo->setFontFamily(QStringLiteral("DejaVu Sans"));
            geo->setApplicationLayout(APP_ORVALO2);
            QWidget main;
            main.resize((*geo)(AREA_SCREEN).size());
            main.show();
            ScreenManager::getInstance()->init(&main);

            DcpVroCommand *command = Scanner();
            waitFor([&] { return connection.systemState() == 1; }, 30000);
            command->Connect(QStringLiteral("StandAlone"), QString());
            waitFor([&] { return connection.systemState() == 2; }, 30000);
            command->setPreviewSize(ScanPreview::getPreviewSize());
            command->SelectMode(0x31);
            command->Start();

            auto *screen = qobject_cast<ScanPreviewScreen *>(ScreenManager::getInstance()->openScreen(
                QStringLiteral("ScanPreviewScreen"),
                {{QStringLiteral("scanning"), true},
                 {QStringLiteral("numSlots"), 4},
                 {QStringLiteral("buttons"),
                  QStringList{QStringLiteral("ButtonEnd"), QStringLiteral("ButtonProblem")}}}));
            ScanPreview *preview = screen ? screen->preview() : nullptr;
            if (!preview) {
                std::fprintf(stderr, "scanpreviewscreen_bench: no preview\n");
            } else {
                // The display's own timer stays off: the loop below is its tick.
                screen->slotDisplay()->killTimer(screen->slotDisplay()->tickTimerId());
                QCoreApplication::processEvents();
                // The live view opens when the first plate is captured.
                waitFor([&] { return connection.systemState() == 4; }, 60000);
                const int capacity = preview->previewSize().width() * preview->previewSize().height();
                Figures tick, withLines, state, reads, paints;
                long lines = 0;
                for (int i = 0; i < ticks; ++i) {
                    QByteArray buffer(capacity, '\0');
                    const auto t0 = Clock::now();
                    screen->refreshPreviewData(buffer);
                    reads.add(ms(t0));
                    const auto p0 = Clock::now();
                    // The picture's label is what the tick repaints.
                    preview->putLines(buffer);
                    preview->pictureLabel()->repaint();
                    paints.add(ms(p0));
                    const double t = ms(t0);
                    tick.add(t);
                    if (!buffer.isEmpty()) {
                        withLines.add(t);
                        lines += buffer.size() / preview->previewSize().width();
                    }
                    const auto s0 = Clock::now();
                    connection.systemState();
                    state.add(ms(s0));
                    // The preview asks about every 200 ms; lines gather meanwhile.
                    QThread::msleep(40);
                    QCoreApplication::processEvents();
                }
                const double tickMedian = tick.median(), stateMedian = state.median();
                std::printf("preview tick (read, put, paint): median %.3f ms, worst %.3f ms over %zu ticks\n",
                            tickMedian, tick.worst(), tick.times.size());
                std::printf("ticks with lines: %zu (%ld lines), median %.3f ms, worst %.3f ms\n",
                            withLines.times.size(), lines, withLines.median(), withLines.worst());
                std::printf("  of which the read: median %.3f ms, worst %.3f ms; put and paint: median %.3f ms, worst "
                            "%.3f ms\n",
                            reads.median(), reads.worst(), paints.median(), paints.worst());
                std::printf("SystemState read, same connection: median %.3f ms, worst %.3f ms; tick/read %.1f\n",
                            stateMedian, state.worst(), stateMedian > 0 ? tickMedian / stateMedian : 0.0);
                const bool met = tickMedian < 5.0 && tick.worst() < 50.0 && !withLines.times.empty();
                std::printf("target (median < 5 ms, worst < 50 ms, lines seen): %s\n", met ? "met" : "NOT met");
                rc = met ? 0 : 2;
            }
            command->StopRequest();
            waitFor([&] { return connection.systemState() == 2; }, 30000);
            command->Disconnect();
            ScreenManager::getInstance()->deinit();
        }
    }
    if (controller > 0) {
        kill(controller, SIGTERM);
        waitExit(controller, 10000);
    }
    return rc;
}
