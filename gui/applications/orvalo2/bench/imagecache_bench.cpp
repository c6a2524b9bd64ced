// The card image cache and the image strip against the Pemo controller
// (vroctrl -sim) with 250 image sets on its card, offscreen at 800x480
// with the application's folder and style sheet:
// - a refresh of the empty cache (the id list and the metadata of every
//   image) beside 500 plain reads of "SystemState" on the same connection,
//   in alternated rounds of the same run (target: within 1.5x);
// - a change test with nothing new (target: under 20 ms);
// - paging through all 250 images in the strip, each step to the end of its
//   paint: forward while the thumbnails come from the controller, then back
//   with their copies present (target: under 30 ms a step).
//
//   build/bench/gui/applications/orvalo2/imagecache_bench [images] [rounds]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include "benchsupport.h"
#include "cardcontroller.h"
#include "genericvalueinfomanager.h"
#include "imagedataselector.h"
#include "scannerimagecache.h"
#include "scannermodemanager.h"
#include "screengeometrymanager.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

double worst(const std::vector<double> &v)
{
    return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
}

double best(const std::vector<double> &v)
{
    return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}

ImageData record(int n)
{
    ImageData d;
    d.patientId.setValue(QStringLiteral("P-%1").arg(n));
    d.patientLastName.setValue(QStringLiteral("Meier %1").arg(n));
    d.patientFirstName.setValue(QStringLiteral("Anna"));
    d.patientBirthDate.setValue(QStringLiteral("12.04.1980"));
    d.contentDate.setValue(QStringLiteral("20261227"));
    d.contentTime.setValue(QStringLiteral("101500"));
    d.smallestPixelValue.setValue(QStringLiteral("10"));
    d.averagePixelValue.setValue(QStringLiteral("3000"));
    d.largestPixelValue.setValue(QString::number(20000 + n * 100));
    d.acquisitionModeId.setValue(QStringLiteral("49"));
    return d;
}

// One step of the strip to the end of its paint.
double step(ImageDataSelector &strip, int direction)
{
    const auto start = Clock::now();
    strip.buttonClicked(direction);
    strip.repaint();
    return msSince(start);
}

} // namespace

int main(int argc, char **argv)
{
    prepareGuiBench();
    QApplication app(argc, argv);
    const int images = argc > 1 ? std::max(2, std::atoi(argv[1])) : 250;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    constexpr int PlainReads = 500;

    // The user interface's own root, where the copies of the card's files
    // arrive.
    QTemporaryDir uiRoot;
    qputenv("SCANNER_ROOT", uiRoot.path().toLocal8Bit());
    ScreenGeometryManager *geo = ScreenGeometryManager::getInstance();
    geo->setBasePath(QStringLiteral(LANTGUI_APP_DIR));
    geo->setScreenType(SCREEN_800x480);
    geo->updateLanguageDependencies();
    QFile style(QStringLiteral(LANTGUI_APP_DIR "/zq_style.css"));
    if (style.open(QIODevice::ReadOnly))
        app.setStyleSheet(QString::fromUtf8(style.readAll()));

    // The records' meta-information (the birth date's form, ...) as the
    // image screens' tests have it.
    GenericValueInfoManager::getInstance()->init(QStringLiteral(IMAGEDATA_PROPINFO));

    CardController card;
    for (int n = 1; n <= images; ++n) {
        if (!card.putImage(n, record(n))) {
            std::fprintf(stderr, "cannot put image set %d on the card\n", n);
            return 1;
        }
    }
    if (!card.start(images)) {
        std::fprintf(stderr, "the controller did not list %d images\n", images);
        return 1;
    }
    ScannerModeManager::getInstance()->load();
    ControllerConnection &connection = *card.connection;
    ScannerImageCache *cache = ScannerImageCache::getInstance();

    QList<unsigned long> ids;
    if (connection.command.getImageList(ids) != 0 || ids.size() != images) {
        std::fprintf(stderr, "no image list\n");
        return 1;
    }
    std::vector<double> plains, refreshes, exchanges;
    for (int r = 0; r < rounds; ++r) {
        auto start = Clock::now();
        for (int i = 0; i < PlainReads; ++i) {
            if (connection.systemState() < 0) {
                std::fprintf(stderr, "a plain read failed\n");
                return 1;
            }
        }
        plains.push_back(msSince(start));

        // The refresh's exchanges alone: each image selected and its
        // metadata read, not parsed.
        start = Clock::now();
        for (unsigned long id : std::as_const(ids)) {
            QByteArray text;
            if (connection.command.getRawImageMetaData(id, text) != 0 || text.isEmpty()) {
                std::fprintf(stderr, "the metadata of image %lu could not be read\n", id);
                return 1;
            }
        }
        exchanges.push_back(msSince(start));

        cache->invalidateAll();
        start = Clock::now();
        cache->refresh();
        refreshes.push_back(msSince(start));
        if (cache->getImageList().size() != images) {
            std::fprintf(stderr, "the refresh holds %d of %d images\n", int(cache->getImageList().size()), images);
            return 1;
        }
    }

    std::vector<double> tests;
    for (int i = 0; i < 50; ++i) {
        const auto start = Clock::now();
        const bool changed = cache->testIfChanged();
        tests.push_back(msSince(start));
        if (changed) {
            std::fprintf(stderr, "the change test found a change on an unchanged card\n");
            return 1;
        }
    }

    QWidget host;
    host.resize((*geo)(AREA_CONTENT).united((*geo)(AREA_INFO)).size());
    QList<ImageData> list = cache->getImageList();
    auto *strip = new ImageDataSelector(&host, list);
    strip->resize(host.size());
    host.show();
    QCoreApplication::processEvents();
    strip->repaint();
    std::vector<double> fetched, present;
    for (int i = 1; i < images; ++i)
        fetched.push_back(step(*strip, 1));
    for (int i = 1; i < images; ++i)
        present.push_back(step(*strip, 0));
    if (strip->index() != 0) {
        std::fprintf(stderr, "the strip ended at image %d, not the first\n", strip->index() + 1);
        return 1;
    }
    delete strip;

    const double ratio = best(plains) > 0 ? best(refreshes) / best(plains) : 0.0;
    std::printf("card image cache and image strip, %d image sets on the Pemo controller's card, 800x480\n", images);
    std::printf("refresh of the empty cache: best %.1f ms, median %.1f ms of %d rounds\n", best(refreshes),
                median(refreshes), rounds);
    std::printf("%d plain reads of SystemState: best %.1f ms, median %.1f ms\n", PlainReads, best(plains),
                median(plains));
    std::printf("refresh / plain reads: %.2fx (target within 1.5x)\n", ratio);
    std::printf(
        "  of the refresh, its exchanges alone (each image selected, its metadata read unparsed): best %.1f ms, "
        "%.2fx the plain reads\n",
        best(exchanges), best(plains) > 0 ? best(exchanges) / best(plains) : 0.0);
    std::printf("change test, nothing new: median %.2f ms, worst %.2f ms (target under 20 ms)\n", median(tests),
                worst(tests));
    std::printf("page step, thumbnail fetched from the controller: median %.2f ms, worst %.2f ms\n", median(fetched),
                worst(fetched));
    std::printf("page step, thumbnail present: median %.2f ms, worst %.2f ms (target under 30 ms)\n", median(present),
                worst(present));
    return 0;
}
