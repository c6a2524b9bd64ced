// The image editor on a full plate (benchplate.h), offscreen at 800x480,
// each figure beside its baseline in the same run:
//   - opening: from opening "ImageEditorScreen" to the end of its first
//     paint, beside the image view's own setImage with pixmap() (target:
//     the screen adds at most 150 ms);
//   - an adjustment: from the slider's timer to the repainted picture, the
//     hourglass painted first, beside the view's own adjustment with
//     pixmap() (target: the screen adds at most 50 ms);
//   - a pan step: a slide of 10 pixels in move mode, zoomed in, to the end
//     of the repaint it causes (target: under 30 ms, the worst step).
// Best of the rounds for the first two, median and worst of 40 steps for
// the pan; peak memory.
//
//   imageeditor_bench [rounds]
#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QtPlugin>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include <sys/resource.h>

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
class PaintCounter : public QObject
{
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
    if (!dir.isValid() || !BenchPlate::writePlate(plate) || !EditorFixture::writePictures(dir.path(), QStringLiteral("800x480"))) {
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
    std::printf("plate %d x %d, offscreen at 800x480, best of %d rounds\n", BenchPlate::Width, BenchPlate::Height, rounds);

    // Opening.
    double viewOpen = 1e30, editorOpen = 1e30;
    for (int i = 0; i < rounds; ++i) {
        {
            XrayImageView view;
            viewOpen = std::min(viewOpen, seconds([&] {
                                    view.setImage(plate, QByteArray());
                                    view.pixmap();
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
    std::printf("opening:     view %.1f ms, editor to its first paint %.1f ms: the screen adds %.1f ms (target at most 150: %s)\n",
                viewOpen * 1e3, editorOpen * 1e3, (editorOpen - viewOpen) * 1e3, verdict(editorOpen - viewOpen <= 0.150));

    // One adjustment: contrast one step up or down, once its second is up.
    double viewAdjust = 1e30, editorAdjust = 1e30;
    {
        XrayImageView view;
        view.setImage(plate, QByteArray());
        view.pixmap();
        for (int i = 0; i < rounds; ++i)
            viewAdjust = std::min(viewAdjust, seconds([&] {
                                      view.applyImageOperation({Image::OperationContrast, i % 2 ? 0.5 : 0.51, 0.5}, false);
                                      view.pixmap();
                                  }));
    }
    auto *editor = qobject_cast<ImageEditorScreen *>(manager->openScreen(nullptr, QStringLiteral("ImageEditorScreen"), params));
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
    std::printf("adjustment:  view %.1f ms, editor from the timer to the repainted picture %.1f ms: the screen adds %.1f ms "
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
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak memory: %.0f MB\n", usage.ru_maxrss / 1024.0);
    return 0;
}
