// Scan preview benchmark: one full preview buffer (every line of the wide
// preview) put into the picture and shown, offscreen at 800x480 in the
// slot status display with four slots: mean, median and worst time per
// buffer (target below 5 ms, so the display's 200 ms tick stays smooth
// while a scan runs). A second line gives the same for three lines, the
// usual amount of one request.
//
//   QT_QPA_PLATFORM=offscreen build/bench/gui/widgets/scanpreview_bench [count]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <QApplication>
#include <QByteArray>
#include <QWidget>

#include "scanpreview.h"
#include "screengeometrymanager.h"
#include "slotinformation.h"

#include "benchsupport.h"

namespace {

// count buffers of the given number of lines, each different; returns the
// times in milliseconds.
std::vector<double> run(ScanPreview *preview, int lines, int count)
{
    const QSize size = preview->previewSize();
    QByteArray buffer(qsizetype(size.width()) * lines, '\0');
    std::vector<double> times;
    times.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        char *bytes = buffer.data();
        for (int k = 0; k < lines; ++k)
            bytes[qsizetype(k) * size.width()] = char(i + k);
        const auto start = std::chrono::steady_clock::now();
        preview->putLines(buffer);
        preview->repaint();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return times;
}

void report(const char *what, std::vector<double> times)
{
    double sum = 0;
    for (double t : times)
        sum += t;
    std::sort(times.begin(), times.end());
    std::printf("%s: %zu buffers, mean %.3f ms, median %.3f ms, worst %.3f ms\n", what, times.size(),
                sum / double(times.size()), times[times.size() / 2], times.back());
}

} // namespace

int main(int argc, char **argv)
{
    prepareGuiBench();
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;

    ScreenGeometryManager *geo = ScreenGeometryManager::getInstance();
    geo->setBasePath(QStringLiteral(SCANPREVIEW_BENCH_DATA));
    geo->setScreenType(SCREEN_800x480);
    geo->setApplicationLayout(APP_ORVALO2);
    geo->updateLanguageDependencies();

    QWidget screen;
    screen.resize((*geo)(AREA_SCREEN).size());
    auto *display = new SlotInformation(&screen, 4, false);
    auto *preview = new ScanPreview(nullptr);
    display->addAnimation(preview);
    display->move((screen.width() - display->width()) / 2, geo->scaleY(77));
    screen.show();
    QCoreApplication::processEvents();

    const QSize size = preview->previewSize();
    std::printf("preview %d x %d at 800x480\n", size.width(), size.height());
    run(preview, size.height(), 20); // warm-up
    report("full buffer", run(preview, size.height(), count));
    std::printf("(target below 5 ms)\n");
    report("three lines", run(preview, 3, count));
    return 0;
}
