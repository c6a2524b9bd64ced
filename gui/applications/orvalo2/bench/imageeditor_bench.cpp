// The image editor on a full plate (benchplate.h), offscreen at 800x480,
// each figure beside its baseline in the same run:
//   - peak memory: the plate opened, adjusted (contrast, through the
//     slider's timer) and saved, first of all, as the peak resident size
//     of that stretch (the kernel's peak set back before it), beside the
//     plate's samples, 2 bytes a pixel (target: at most 3 bytes a pixel);
//   - opening: from opening "ImageEditorScreen" to the end of its first
//     paint, beside the image view's own setImage with a picture of the
//     size shown (target: the screen adds at most 150 ms);
//   - an adjustment: from the slider's timer to the repainted picture, the
//     hourglass painted first, beside the view's own adjustment with a
//     picture of the size shown (target: the screen adds at most 50 ms);
//   - a pan step: a slide of 10 pixels in move mode, zoomed in, to the end
//     of the repaint it causes (target: under 30 ms, the worst step).
// Best of the rounds for opening and adjustment, median and worst of 40
// steps for the pan; the load of the machine.
//
//   imageeditor_bench [rounds]
#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QThread>
#include <QtPlugin>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "benchplate.h"
#include "benchsupport.h"
#include "editorfixture.h"
#include "hiddeniconmenubar.h"
#include "icontextbutton.h"
#include "imageeditorscreen.h"
#include "screenmanager.h"
#include "screensetup.h"
#include "slider.h"
#include "timeoutsetting_test.h"
#include "zoomgraphicsview.h"

Q_IMPORT_PLUGIN(PngHalvikPlugin)

namespace {

double seconds(const std::function<void()> &f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Counts the paints of a widget.
class PaintCounter : public QObject {
public:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
    int paints = 0;
};

void settleEvents()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

const char *verdict(bool met)
{
    return met ? "met" : "MISSED";
}

// A value of /proc/self/status in kB ("VmHWM", "VmRSS"), -1 when unknown.
long statusKb(const char *key)
{
    long kb = -1;
    if (FILE *f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        const size_t n = std::strlen(key);
        while (std::fgets(line, sizeof line, f))
            if (std::strncmp(line, key, n) == 0 && line[n] == ':')
                kb = std::atol(line + n + 1);
        std::fclose(f);
    }
    return kb;
}

// Sets the kernel's peak resident size back to the present one.
bool resetPeak()
{
    FILE *f = std::fopen("/proc/self/clear_refs", "w");
    if (!f)
        return false;
    const bool ok = std::fputs("5", f) >= 0;
    return std::fclose(f) == 0 && ok;
}

// The step of the samples in the picture of a whole plate fitted into the
// screen, as the editor opens it.
int fitStep(QSize plate, QSize screen)
{
    const double zoom = std::min(double(screen.width()) / plate.width(), double(screen.height()) / plate.height());
    return std::max(1, int(std::floor(1.0 / zoom + 1e-9)));
}

} // namespace

int main(int argc, char **argv)
{
    prepareGuiBench();
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    QTemporaryDir dir(base + QStringLiteral("/imageeditor_bench-XXXXXX"));
    const QString plate = dir.filePath(QStringLiteral("plate.png"));
    setUpTestScreen(SCREEN_800x480, dir.path());
    if (!dir.isValid() || !BenchPlate::writePlate(plate) ||
        !EditorFixture::writePictures(dir.path(), QStringLiteral("800x480"))) {
        std::fprintf(stderr, "cannot write the plate and pictures into %s\n", qPrintable(base));
        return 1;
    }
    setSliderTimeOutSetting("600000");
    QWidget main;
    main.resize(800, 480);
    main.show();
    ScreenManager *manager = ScreenManager::getInstance();
    manager->init(&main);
    const QVariantMap params{{QStringLiteral("image"), plate}, {QStringLiteral("meta"), QByteArray()}};
    std::printf("plate %d x %d, offscreen at 800x480, best of %d rounds, load %.1f on %d CPUs\n", BenchPlate::Width,
                BenchPlate::Height, rounds, benchLoad(), QThread::idealThreadCount());
    const int step = fitStep(QSize(BenchPlate::Width, BenchPlate::Height), main.size());

    // Peak memory: opened, adjusted, saved, before anything else of the
    // benchmark holds a plate.
    settleEvents();
    const long before = statusKb("VmRSS");
    const bool peakReset = resetPeak();
    {
        auto *editor = qobject_cast<ImageEditorScreen *>(
            manager->openScreen(nullptr, QStringLiteral("ImageEditorScreen"), params));
        if (!editor) {
            std::fprintf(stderr, "the editor did not open\n");
            return 1;
        }
        settleEvents();
        editor->repaint();
        std::printf("opened: %.1f MB resident, peak so far %.1f MB\n", statusKb("VmRSS") / 1024.0,
                    statusKb("VmHWM") / 1024.0);
        editor->getToolsBar()->button(QStringLiteral("ButtonContrast"))->click();
        editor->getSlider()->slider()->rightButton()->click();
        settleEvents();
        fire(editor->getOperationTimer());
        editor->repaint();
        editor->getCtrlBar()->button(QStringLiteral("ButtonSave"))->click();
        settleEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        manager->closeScreensToScreen(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    const long peak = statusKb("VmHWM");
    const double pixels = double(BenchPlate::Width) * BenchPlate::Height;
    // What the plate costs: the peak above the process before it opened
    // (Qt, fonts, the screens), a pixel's share of it beside the samples'
    // 2 bytes.
    const double grownPerPixel = (peak - before) * 1024.0 / pixels;
    const bool memoryMet = peakReset && grownPerPixel <= 3.0;
    std::printf("peak memory: opened, adjusted and saved %.1f MB in all, %.1f MB above the %.1f MB before opening "
                "(%.2f bytes a pixel; %.2f of the whole peak)%s; the samples %.1f MB (target: the plate at most 3 "
                "bytes a pixel, %.1f MB: %s)\n",
                peak / 1024.0, (peak - before) / 1024.0, before / 1024.0, grownPerPixel, peak * 1024.0 / pixels,
                peakReset ? "" : " (peak not set back: of the whole run)", 2 * pixels / 1048576.0,
                3 * pixels / 1048576.0, verdict(memoryMet));
    std::printf("TABLE|image editor, plate %d x %d opened, adjusted, saved: peak memory above the process before|"
                "%.1f MB (%.2f B/pixel; %.1f MB in all)|the samples, 2 B/pixel: %.1f MB|%.3f|<= 3 B/pixel|%s\n",
                BenchPlate::Width, BenchPlate::Height, (peak - before) / 1024.0, grownPerPixel, peak / 1024.0,
                2 * pixels / 1048576.0, (peak - before) * 1024.0 / (2 * pixels), verdict(memoryMet));

    // Opening.
    double viewOpen = 1e30, editorOpen = 1e30;
    for (int i = 0; i < rounds; ++i) {
        {
            XrayImageView view;
            viewOpen = std::min(viewOpen, seconds([&] {
                                    view.setImage(plate, QByteArray());
                                    view.pictureOf(view.image.rect(), step);
                                }));
        }
        BaseScreen *editor = nullptr;
        editorOpen = std::min(editorOpen, seconds([&] {
                                  editor = manager->openScreen(nullptr, QStringLiteral("ImageEditorScreen"), params);
                                  editor->repaint();
                              }));
        manager->closeScreensToScreen(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    std::printf("opening:     view %.1f ms, editor to its first paint %.1f ms: the screen adds %.1f ms (target at most "
                "150: %s)\n",
                viewOpen * 1e3, editorOpen * 1e3, (editorOpen - viewOpen) * 1e3,
                verdict(editorOpen - viewOpen <= 0.150));

    // One adjustment: contrast one step up or down, once its second is up.
    double viewAdjust = 1e30, editorAdjust = 1e30;
    {
        XrayImageView view;
        view.setImage(plate, QByteArray());
        view.pictureOf(view.image.rect(), step);
        for (int i = 0; i < rounds; ++i)
            viewAdjust = std::min(
                viewAdjust, seconds([&] {
                    view.applyImageOperation({Image::OperationContrast, i % 2 ? 0.5 : 0.51, 0.5}, false);
                    view.pictureOf(view.image.rect(), step);
                }));
    }
    auto *editor = qobject_cast<ImageEditorScreen *>(
        manager->openScreen(nullptr, QStringLiteral("ImageEditorScreen"), params));
    if (!editor) {
        std::fprintf(stderr, "the editor did not open\n");
        return 1;
    }
    settleEvents();
    editor->getToolsBar()->button(QStringLiteral("ButtonContrast"))->click();
    Slider *slider = editor->getSlider()->slider();
    PaintCounter hourglass;
    editor->getWaitIndicator()->installEventFilter(&hourglass);
    int hourglassFirst = 0;
    for (int i = 0; i < rounds; ++i) {
        (i % 2 ? slider->leftButton() : slider->rightButton())->click();
        settleEvents();
        hourglass.paints = 0;
        editorAdjust = std::min(editorAdjust, seconds([&] {
                                    fire(editor->getOperationTimer());
                                    editor->repaint();
                                }));
        hourglassFirst += hourglass.paints > 0;
    }
    std::printf(
        "adjustment:  view %.1f ms, editor from the timer to the repainted picture %.1f ms: the screen adds %.1f ms "
        "(target at most 50: %s); hourglass painted first in %d of %d\n",
        viewAdjust * 1e3, editorAdjust * 1e3, (editorAdjust - viewAdjust) * 1e3,
        verdict(editorAdjust - viewAdjust <= 0.050), hourglassFirst, rounds);

    // Pan steps, zoomed in so that the picture can move.
    fire(slider->hideTimer());
    ZoomGraphicsView *view = editor->getImageView();
    editor->getZoomButton()->click();
    for (int i = 0; i < 4; ++i)
        view->zoomIn();
    settleEvents();
    QWidget *viewport = view->viewport();
    PaintCounter painted;
    viewport->installEventFilter(&painted);
    std::vector<double> steps;
    QPoint at(400, 240);
    auto send = [viewport](QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(p), viewport->mapToGlobal(QPointF(p)), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &event);
    };
    send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    int unpainted = 0;
    for (int i = 0; i < 40; ++i) {
        at += QPoint((i / 10) % 2 ? 10 : -10, (i / 5) % 2 ? 4 : -4);
        painted.paints = 0;
        steps.push_back(seconds([&] {
            send(QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
            settleEvents();
        }));
        unpainted += painted.paints == 0;
    }
    send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    std::sort(steps.begin(), steps.end());
    std::printf("pan step:    median %.1f ms, worst %.1f ms (target under 30: %s)%s\n", steps[steps.size() / 2] * 1e3,
                steps.back() * 1e3, verdict(steps.back() < 0.030), unpainted ? " (some steps painted nothing)" : "");

    manager->closeScreensToScreen(nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    std::printf(
        "TABLE|image editor, plate %d x %d: opening to the first paint|%.1f ms|image view with a picture of the "
        "size shown %.1f ms|%.3f|adds at most 150 ms|%s\n",
        BenchPlate::Width, BenchPlate::Height, editorOpen * 1e3, viewOpen * 1e3,
        viewOpen > 0 ? editorOpen / viewOpen : 0.0, verdict(editorOpen - viewOpen <= 0.150));
    return 0;
}
