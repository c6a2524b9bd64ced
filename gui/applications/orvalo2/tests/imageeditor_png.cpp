// The image editor as a user sees it, at one screen type per program
// (FRAME_SCREEN_TYPE): opened by name from a screen of the test on small
// 16-bit plates, a picture after each step in the build folder
// (test_output/imageeditor_<type>_<step>.png), probed for where the image
// and the controls stand and how the image is turned; taps on the panels,
// the slider's arrows and drags of the profile square; the results that
// reach the opener. Timers are fired through their signals.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QtPlugin>

#include <cmath>
#include <memory>

#include "editorfixture.h"
#include "hiddeniconmenubar.h"
#include "icontextbutton.h"
#include "imageeditorscreen.h"
#include "imagegraylinewidget.h"
#include "imagelutwidget.h"
#include "openerscreen.h"
#include "screentest.h"
#include "scrollbar.h"
#include "slider.h"
#include "timeoutsetting_test.h"
#include "xraypictureitem.h"
#include "zoomgraphicsview.h"

Q_IMPORT_PLUGIN(PngHalvikPlugin)

namespace {

using namespace EditorFixture;

struct Folder {
    QTemporaryDir dir;
    QString path(const char *name) const { return dir.filePath(str(name)); }
};

Folder *folder()
{
    static Folder f;
    return &f;
}

// A plate larger than any screen: squares of 100 pixels, dark and light
// by turns.
const int CheckerWidth = 2400, CheckerHeight = 1600;

uint16_t checker(int x, int y)
{
    return (x / 100 + y / 100) % 2 ? uint16_t(52000) : uint16_t(9000);
}

bool writeCheckerPlate(const QString &path)
{
    std::vector<uint16_t> samples(size_t(CheckerWidth) * CheckerHeight);
    for (int y = 0; y < CheckerHeight; ++y)
        for (int x = 0; x < CheckerWidth; ++x)
            samples[size_t(y) * CheckerWidth + x] = checker(x, y);
    return PngFixture::grey(CheckerWidth, CheckerHeight, 16, samples).write(path);
}

class Environment : public ::testing::Environment {
public:
    void SetUp() override
    {
        setUpTestScreen(FRAME_SCREEN_TYPE, folder()->dir.path());
        ASSERT_TRUE(writePictures(folder()->dir.path(), str(FRAME_SCREEN_NAME)));
        ASSERT_TRUE(writeMarkerPlate(folder()->path("landscape.png")));
        ASSERT_TRUE(writeMarkerPlate(folder()->path("portrait.png"), true));
        ASSERT_TRUE(writeGradientPlate(folder()->path("gradient.png")));
        ASSERT_TRUE(writeCheckerPlate(folder()->path("large.png")));
        ASSERT_TRUE(writeBytes(folder()->path("broken.png"), QByteArray("\x89PNG\r\n\x1a\n broken", 16)));
        // Long enough that no panel or slider hides by itself during a test.
        setSliderTimeOutSetting("600000");
        fileRecord("variables/AutoRotateIntraImages", {"1"});
        QDir().mkpath(str(GUI_TEST_OUTPUT));
    }
};

const auto *environment = ::testing::AddGlobalTestEnvironment(new Environment);

QRect screenRect()
{
    return (*ScreenGeometryManager::getInstance())(AREA_SCREEN);
}

bool isLarge()
{
    return screenRect().width() == 800;
}

class ImageEditorTest : public ScreenTest {
protected:
    void SetUp() override
    {
        static const bool registered = (manager()->registerScreen(str("Opener"), &openerFactory), true);
        Q_UNUSED(registered);
        ScreenTest::SetUp();
        fileRecord("variables/AutoRotateIntraImages", {"1"});
        OpenerScreen::results.clear();
        opener = manager()->openScreen(nullptr, str("Opener"), {});
        ASSERT_NE(opener, nullptr);
    }

    ImageEditorScreen *open(const char *plate, const QByteArray &meta = QByteArray())
    {
        opener->openScreen(str("ImageEditorScreen"), {{str("image"), folder()->path(plate)}, {str("meta"), meta}});
        auto *editor = qobject_cast<ImageEditorScreen *>(active());
        if (editor) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(editor));
            settle();
        }
        return editor;
    }

    // Closes the editor as the tests' own last step; the opener is on top
    // again and the editor gone.
    void closeEditor(ImageEditorScreen *editor)
    {
        editor->closeScreen();
        EXPECT_TRUE(activeIs(opener));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // What the user sees now, kept as test_output/imageeditor_<type>_<step>.png.
    static QImage shot(ImageEditorScreen *editor, const QString &step)
    {
        settle();
        const QImage image = editor->grab().toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_TRUE(image.save(str(GUI_TEST_OUTPUT "/imageeditor_" FRAME_SCREEN_NAME "_") + step + str(".png"), "PNG"));
        return image;
    }

    static void tap(QAbstractButton *button)
    {
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isVisible()) << button->objectName().toStdString();
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    }

    // Opens the panel unless it is open, pages to the button when it is on
    // the other page and taps it.
    static void tapIn(HiddenIconMenuBar *panel, const char *id)
    {
        if (panel->isClosed())
            tap(panel->openButton());
        QAbstractButton *button = panel->button(str(id));
        ASSERT_NE(button, nullptr) << id;
        if (!button->isVisible())
            panel->scrollBar()->setValue(1 - panel->scrollBar()->value());
        tap(button);
    }
    static void tapTool(ImageEditorScreen *editor, const char *id) { tapIn(editor->getToolsBar(), id); }
    static void tapControl(ImageEditorScreen *editor, const char *id) { tapIn(editor->getCtrlBar(), id); }

    static bool undoEnabled(ImageEditorScreen *editor)
    {
        return editor->getCtrlBar()->button(str("ButtonUndo"))->isEnabled();
    }
    static int state(ImageEditorScreen *editor) { return editor->getXrayImageView().imageOperations.imageState; }
    static int grey(ImageEditorScreen *editor, uint16_t sample)
    {
        return editor->getXrayImageView().displayLut[sample];
    }

    // Where the pixels of the grey lie (their centre) and how many there are.
    static QPoint centreOf(const QImage &image, int g, int *count)
    {
        const QRgb wanted = qRgb(g, g, g);
        qint64 sx = 0, sy = 0, n = 0;
        for (int y = 0; y < image.height(); ++y) {
            const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x)
                if ((line[x] & 0xFFFFFFu) == (wanted & 0xFFFFFFu)) {
                    sx += x;
                    sy += y;
                    ++n;
                }
        }
        *count = int(n);
        return n ? QPoint(int(sx / n), int(sy / n)) : QPoint(-1, -1);
    }

    // The side of the screen centre on which the bright block shows:
    // "left up", "right down" and so on.
    static std::string markerSide(ImageEditorScreen *editor, const QImage &image)
    {
        int n = 0;
        const QPoint c = centreOf(image, grey(editor, Marker), &n);
        if (n < 100)
            return "not shown";
        const QPoint mid = screenRect().center();
        return std::string(c.x() < mid.x() ? "left" : "right") + (c.y() < mid.y() ? " up" : " down");
    }

    // The image's rectangle on the screen.
    static QRect shownImage(ImageEditorScreen *editor)
    {
        const QImage &image = editor->getXrayImageView().image;
        ZoomGraphicsView *view = editor->getImageView();
        const QPolygon corners = view->mapFromScene(QRectF(0, 0, image.width(), image.height()));
        return corners.boundingRect();
    }

    BaseScreen *opener = nullptr;
};

// ---------------------------------------------------------------------------
// Opening

struct OpenCase {
    const char *name;
    const char *plate;
    const char *members; // of a USER state; null: no metadata
    const char *autoRotate;
    int state;
    bool undo;
    const char *marker;
    const char *zoomSmall; // the zoom label at 480x272 and at 800x480
    const char *zoomLarge;
};

TEST_F(ImageEditorTest, OpensFittedOnTheBorderGreyWithBothPanelsClosed)
{
    const OpenCase cases[] = {
        {"landscape", "landscape.png", nullptr, "1", 0, false, "left up", "3.4:1", "6.0:1"},
        // A turned state fits its turned size.
        {"turned", "landscape.png", "\"Rotation\": 90, \"WindowingMode\": \"STATIC\"", "1", 1, false, "left down",
         "2.3:1", "4.0:1"},
        // A portrait plate in its stored state is turned once, with undo.
        {"portrait_auto", "portrait.png", nullptr, "1", 3, true, "right up", "3.4:1", "6.0:1"},
        {"portrait_off", "portrait.png", nullptr, "0", 0, false, "left up", "2.3:1", "4.0:1"},
        {"portrait_text", "portrait.png", nullptr, "on", 0, false, "left up", "2.3:1", "4.0:1"},
        // Changed before: not turned.
        {"portrait_user", "portrait.png", "\"Gamma\": 1.0, \"WindowingMode\": \"STATIC\"", "1", 0, false, "left up",
         "2.3:1", "4.0:1"},
    };
    const QRect screen = screenRect();
    for (const OpenCase &c : cases) {
        SCOPED_TRACE(c.name);
        fileRecord("variables/AutoRotateIntraImages", {c.autoRotate});
        ImageEditorScreen *editor = open(c.plate, c.members ? metaWithState("USER", c.members) : QByteArray());
        ASSERT_NE(editor, nullptr);
        const QImage image = shot(editor, str("open_") + str(c.name));
        ASSERT_EQ(image.size(), screen.size());

        EXPECT_EQ(state(editor), c.state);
        EXPECT_EQ(undoEnabled(editor), c.undo);
        EXPECT_FALSE(editor->getCtrlBar()->button(str("ButtonHelp"))->isEnabled());
        EXPECT_EQ(editor->getZoomLabel()->palette().color(QPalette::WindowText), QColor(Qt::white));
        EXPECT_EQ(markerSide(editor, image), c.marker);
        EXPECT_EQ(editor->getZoomLabel()->text(), str(isLarge() ? c.zoomLarge : c.zoomSmall));

        // The whole image on the screen, touching two opposite edges.
        const QRect shown = shownImage(editor);
        EXPECT_TRUE(screen.adjusted(-1, -1, 1, 1).contains(shown))
            << shown.x() << "," << shown.y() << " " << shown.width() << "x" << shown.height();
        EXPECT_TRUE(std::abs(shown.width() - screen.width()) <= 2 || std::abs(shown.height() - screen.height()) <= 2);
        // Around it the grey of its border, which is the plate's background.
        const int border = grey(editor, Background);
        EXPECT_EQ(editor->getXrayImageView().getAverageBorderColor(), border);
        const QPoint beside((shown.left() + 0) / 2, screen.height() / 2);
        ASSERT_GT(shown.left(), 4);
        EXPECT_EQ(image.pixelColor(beside), QColor(border, border, border));

        // The panels closed at their corners, the zoom button and its label
        // at the top left, the slider and the overlays hidden.
        HiddenIconMenuBar *tools = editor->getToolsBar();
        HiddenIconMenuBar *ctrl = editor->getCtrlBar();
        const QSize icon = scaled(picture("buttons/MENUEDIT.PNG"));
        EXPECT_TRUE(tools->isClosed());
        EXPECT_TRUE(ctrl->isClosed());
        const QRect toolsAt(QPoint(screen.width() - 10 - icon.width(), 10), icon);
        const QRect ctrlAt(QPoint(10, screen.height() - 10 - icon.height()), icon);
        EXPECT_EQ(tools->openButton()->geometry().translated(tools->openContainer()->pos()), toolsAt);
        EXPECT_EQ(ctrl->openButton()->geometry().translated(ctrl->openContainer()->pos()), ctrlAt);
        EXPECT_EQ(image.pixelColor(toolsAt.center()), picture("buttons/MENUEDIT.PNG").colour);
        EXPECT_EQ(image.pixelColor(ctrlAt.center()), picture("buttons/MENUSAVE.PNG").colour);
        const QRect zoomAt(QPoint(10, 10), icon);
        EXPECT_EQ(editor->getZoomButton()->geometry(), zoomAt);
        EXPECT_EQ(image.pixelColor(zoomAt.center()), picture("buttons/ZOOM.PNG").colour);
        // The ratio's plate right of the zoom button, level with it, and
        // as wide as the widest ratio.
        const QRect plate = editor->getZoomLabel()->geometry();
        EXPECT_EQ(plate.left(), zoomAt.right() + 1 + ScreenGeometryManager::getInstance()->scaleX(8));
        EXPECT_LE(std::abs(plate.center().y() - zoomAt.center().y()), 1);
        EXPECT_GE(plate.height(), 32);
        EXPECT_GE(plate.width(), editor->getZoomLabel()->fontMetrics().horizontalAdvance(str("1:88.8")));
        EXPECT_GE(editor->getZoomLabel()->width(), editor->getZoomLabel()->sizeHint().width());
        SliderWithLabel *slider = editor->getSlider();
        EXPECT_FALSE(slider->isVisible());
        EXPECT_EQ(slider->x(), int(screen.width() * 0.25));
        EXPECT_EQ(slider->y(), int(screen.height() * 0.65));
        EXPECT_EQ(slider->width(), int(screen.width() * 0.5));
        EXPECT_GE(slider->height(), slider->minimumSizeHint().height());
        EXPECT_LE(slider->geometry().bottom(), ctrlAt.top());
        EXPECT_FALSE(editor->getLutWidget()->isVisible());
        EXPECT_FALSE(editor->getGrayLineWidget()->isVisible());
        EXPECT_FALSE(editor->getWaitIndicator()->isVisible());
        EXPECT_EQ(editor->getImageView()->objectName(), str("ImageEditorScreen"));

        // The panels open inside the screen, clear of each other.
        tap(tools->openButton());
        tap(ctrl->openButton());
        const QImage opened = shot(editor, str("panels_") + str(c.name));
        EXPECT_TRUE(screen.contains(tools->openedRect()));
        EXPECT_TRUE(screen.contains(ctrl->openedRect()));
        EXPECT_FALSE(tools->openedRect().intersects(ctrl->openedRect()));
        EXPECT_EQ(opened.pixelColor(
                      tools->button(str("ButtonRotate90CCW"))->geometry().translated(tools->panel()->pos()).center()),
                  picture("buttons/ROTATE90CCW.PNG").colour);
        EXPECT_EQ(
            opened.pixelColor(ctrl->button(str("ButtonSave"))->geometry().translated(ctrl->panel()->pos()).center()),
            picture("buttons/SAVE.PNG").colour);
        closeEditor(editor);
    }
}

// The editor keeps one full-size copy of a plate, its samples: what is on
// view is a picture of the screen's size, at every zoom, and shows each
// pixel in the grey of the sample under it.
TEST_F(ImageEditorTest, ALargePlateIsShownThroughAPictureOfTheSizeShown)
{
    fileRecord("variables/AutoRotateIntraImages", {"0"});
    ImageEditorScreen *editor = open("large.png");
    ASSERT_NE(editor, nullptr);
    const QRect screen = screenRect();
    ZoomGraphicsView *view = editor->getImageView();
    const XrayPictureItem *item = editor->getPictureItem();
    ASSERT_NE(item, nullptr);
    const QVector<uint8_t> &table = editor->getXrayImageView().displayLut;
    // The grey of the sample under the centres of the squares in the
    // middle of the view, clear of the buttons and labels at its edges.
    const QRect middle = QRect(view->mapTo(editor, QPoint(0, 0)), view->size()).adjusted(80, 60, -80, -60);
    auto probe = [&](const QImage &shot) {
        int probed = 0;
        for (int j = 0; j < CheckerHeight / 100; ++j) {
            for (int i = 0; i < CheckerWidth / 100; ++i) {
                const QPointF centre(i * 100 + 50, j * 100 + 50);
                const QPoint at = view->mapTo(editor, view->mapFromScene(centre));
                if (!middle.contains(at))
                    continue;
                const int grey = table[checker(i * 100 + 50, j * 100 + 50)];
                EXPECT_EQ(shot.pixelColor(at), QColor(grey, grey, grey)) << i << "," << j;
                ++probed;
            }
        }
        return probed;
    };
    for (int zoomIn = 0; zoomIn <= 4; zoomIn += 4) {
        SCOPED_TRACE(zoomIn);
        for (int k = 0; k < zoomIn; ++k)
            view->zoomIn();
        const QImage shot = this->shot(editor, str("large_zoom%1").arg(zoomIn));
        EXPECT_GT(probe(shot), zoomIn ? 0 : 20);
        // Never the plate's size: a few screen pixels a picture pixel at
        // most, the samples between them skipped at a small zoom.
        const QImage &picture = item->picture();
        ASSERT_FALSE(picture.isNull());
        EXPECT_LE(picture.width(), 2 * screen.width());
        EXPECT_LE(picture.height(), 2 * screen.height());
        EXPECT_EQ(item->pictureStep(), std::max(1, int(std::floor(1.0 / view->getZoomFactor() + 1e-9))));
        EXPECT_TRUE(QRect(0, 0, CheckerWidth, CheckerHeight).contains(item->pictureSource()));
    }
    // An adjustment makes the picture again through the new table.
    const QImage before = item->picture();
    editor->applyImageOperation({Image::OperationInvert, 0, 0}, true);
    const QImage inverted = shot(editor, str("large_inverted"));
    EXPECT_GT(probe(inverted), 0);
    EXPECT_NE(item->picture().pixel(0, 0), before.pixel(0, 0));
    closeEditor(editor);
}

TEST_F(ImageEditorTest, TheZoomLabelReadsTheRatioAndTheButtonChoosesWhatASlideDoes)
{
    ImageEditorScreen *editor = open("landscape.png");
    ASSERT_NE(editor, nullptr);
    ZoomGraphicsView *view = editor->getImageView();
    const float start = view->getZoomFactor();
    const struct {
        float zoom;
        const char *text;
    } ratios[] = {{1.0f, "1:1.0"}, {0.5f, "1:2.0"}, {2.5f, "2.5:1"}};
    for (const auto &r : ratios) {
        view->resetTransform();
        view->setZoomFactor(r.zoom);
        EXPECT_EQ(editor->getZoomLabel()->text(), str(r.text));
    }
    view->resetTransform();
    view->setZoomFactor(start);
    // The range: from 1/1.3 to 20 times the smaller height ratio.
    const float minRatio = std::min(screenRect().height() / 80.0f, screenRect().height() / 120.0f);
    EXPECT_NEAR(view->lowestZoom(), minRatio * 0.7692308f - 0.01f, 1e-4);
    EXPECT_NEAR(view->highestZoom(), minRatio * 20.0f + 0.01f, 1e-3);
    EXPECT_FLOAT_EQ(view->zoomInStep(), 1.3f);

    EXPECT_TRUE(view->isZoomEnabled());
    tap(editor->getZoomButton());
    EXPECT_TRUE(view->isMoveEnabled());
    EXPECT_TRUE(editor->getZoomButton()->isChecked());
    const QImage image = shot(editor, str("move_mode"));
    const QRect zoomAt = editor->getZoomButton()->geometry();
    EXPECT_EQ(image.pixelColor(zoomAt.center()), picture("buttons/ZOOM_PRESSED.PNG").colour);
    tap(editor->getZoomButton());
    EXPECT_TRUE(view->isZoomEnabled());
    EXPECT_FALSE(editor->getZoomButton()->isChecked());
}

// ---------------------------------------------------------------------------
// Tools

TEST_F(ImageEditorTest, EachTurnMirrorAndInvertShowsAndUndoTakesItBack)
{
    const struct {
        const char *tool;
        int state;
        const char *marker;
    } tools[] = {
        {"ButtonRotate90CW", 3, "right up"},  {"ButtonRotate90CCW", 1, "left down"},
        {"ButtonRotate180", 2, "right down"}, {"ButtonMirrorH", 4, "right up"},
        {"ButtonMirrorV", 6, "left down"},    {"ButtonInvert", 0, "left up"},
    };
    ImageEditorScreen *editor = open("landscape.png");
    ASSERT_NE(editor, nullptr);
    const int bright = grey(editor, Marker);
    const int back = grey(editor, Background);
    for (const auto &t : tools) {
        SCOPED_TRACE(t.tool);
        tapTool(editor, t.tool);
        // The panel stays open for another tap and closes when its time is
        // up, uncovering the image.
        EXPECT_FALSE(editor->getToolsBar()->isClosed());
        fire(editor->getToolsBar()->timer());
        EXPECT_TRUE(editor->getToolsBar()->isClosed());
        const QImage changed = shot(editor, str("tool_") + str(t.tool));
        EXPECT_EQ(state(editor), t.state);
        EXPECT_TRUE(undoEnabled(editor));
        if (qstrcmp(t.tool, "ButtonInvert") == 0) {
            // Bright turns dark and the background follows, also around
            // the image.
            EXPECT_EQ(grey(editor, Marker), 255 - bright);
            EXPECT_EQ(editor->getXrayImageView().getAverageBorderColor(), 255 - back);
            EXPECT_EQ(changed.pixelColor(4, screenRect().height() / 2), QColor(255 - back, 255 - back, 255 - back));
            // The zoom ratio stays readable: dark on the light border now.
            EXPECT_EQ(editor->getZoomLabel()->palette().color(QPalette::WindowText), QColor(Qt::black));
        }
        EXPECT_EQ(markerSide(editor, changed), t.marker);

        tapControl(editor, "ButtonUndo");
        EXPECT_FALSE(editor->getCtrlBar()->isClosed());
        fire(editor->getCtrlBar()->timer());
        const QImage undone = shot(editor, str("undo_") + str(t.tool));
        EXPECT_EQ(state(editor), 0);
        EXPECT_EQ(grey(editor, Marker), bright);
        EXPECT_EQ(markerSide(editor, undone), "left up");
        EXPECT_FALSE(undoEnabled(editor));
        EXPECT_TRUE(editor->getXrayImageView().isUndoStackEmpty());
    }
}

// ---------------------------------------------------------------------------
// Profile

void sendMouse(QWidget *widget, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(at), widget->mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

// Drags the widget by the distance with the buttons held: a press of the
// first of them, a move, a release.
void drag(QWidget *widget, QPoint by, Qt::MouseButtons buttons = Qt::LeftButton)
{
    const QPoint from = widget->rect().center();
    const Qt::MouseButton first = (buttons & Qt::LeftButton) ? Qt::LeftButton : Qt::RightButton;
    sendMouse(widget, QEvent::MouseButtonPress, from, first, buttons);
    sendMouse(widget, QEvent::MouseMove, from + by, Qt::NoButton, buttons);
    sendMouse(widget, QEvent::MouseButtonRelease, from + by - QPoint(0, 0), first, Qt::NoButton);
}

// Every step of the profile is the same.
bool steps(const QVector<unsigned short> &values, int step)
{
    for (int i = 1; i < values.size(); ++i)
        if (int(values[i]) - int(values[i - 1]) != step)
            return false;
    return values.size() > 2;
}

TEST_F(ImageEditorTest, TheProfileSquareShowsTheRowAndColumnUnderItInEveryView)
{
    // The gradient rises by 250 a column and 90 a row: the steps tell the
    // direction each profile runs in the image.
    const struct {
        const char *name;
        const char *tool;
        int green; // step of the horizontal profile, left to right on screen
        int red;   // step of the vertical one, top to bottom
    } views[] = {
        {"plain", nullptr, 250, 90},
        {"mirrored", "ButtonMirrorH", -250, 90},
        {"turned", "ButtonRotate90CW", -90, 250},
        {"upside_down", "ButtonRotate180", -250, -90},
    };
    for (const auto &v : views) {
        SCOPED_TRACE(v.name);
        ImageEditorScreen *editor = open("gradient.png");
        ASSERT_NE(editor, nullptr);
        if (v.tool)
            tapTool(editor, v.tool);
        ImageGrayLineWidget *profile = editor->getGrayLineWidget();
        tapTool(editor, "ButtonProfiler");
        ASSERT_TRUE(editor->isGrayLineWidgetEnabled());
        const int side = ScreenGeometryManager::getInstance()->scaleX(80);
        EXPECT_EQ(profile->size(), QSize(side, side));
        EXPECT_EQ(profile->pos(), QPoint(screenRect().width() / 2 - side / 2, screenRect().height() / 2 - side / 2));

        const QPoint before = profile->pos();
        drag(profile, QPoint(30, 20));
        EXPECT_FALSE(profile->isDragging());
        EXPECT_EQ(profile->pos(), before + QPoint(30, 20));
        const QImage image = shot(editor, str("profile_") + str(v.name));

        const QVector<unsigned short> green = profile->getHorizontalValues();
        const QVector<unsigned short> red = profile->getVerticalValues();
        EXPECT_TRUE(steps(green, v.green))
            << green.size() << " first " << green.value(0) << " second " << green.value(1);
        EXPECT_TRUE(steps(red, v.red)) << red.size();
        // One sample per image pixel under the square.
        const float zoom = editor->getImageView()->getZoomFactor();
        EXPECT_NEAR(green.size(), side / zoom + 1, 1.5);
        EXPECT_NEAR(red.size(), side / zoom + 1, 1.5);
        // The number is the sample under the square's centre.
        const QPointF centre = editor->getImageView()->mapToScene(profile->geometry().center());
        EXPECT_NEAR(profile->getCenterValue(), gradient(int(centre.x()), int(centre.y())), 250 + 90 + 1);
        // The square's own lines and number are drawn over the picture.
        const QRect at = profile->geometry();
        EXPECT_EQ(image.pixelColor(at.topLeft()), QColor(54, 146, 184));
        EXPECT_GT(countColour(image, at, QColor(0, 255, 0)), side / 2);
        EXPECT_GT(countColour(image, at, QColor(255, 0, 0)), side / 2);

        // Zooming and panning sample again at the same place.
        const int samples = int(green.size());
        editor->getImageView()->zoomIn();
        EXPECT_EQ(profile->pos(), before + QPoint(30, 20));
        EXPECT_LT(profile->getHorizontalValues().size(), samples);
        tap(editor->getZoomButton());
        const QVector<unsigned short> zoomed = profile->getHorizontalValues();
        QWidget *viewport = editor->getImageView()->viewport();
        sendMouse(viewport, QEvent::MouseButtonPress, QPoint(100, 100), Qt::LeftButton, Qt::LeftButton);
        sendMouse(viewport, QEvent::MouseMove, QPoint(80, 90), Qt::NoButton, Qt::LeftButton);
        sendMouse(viewport, QEvent::MouseButtonRelease, QPoint(80, 90), Qt::LeftButton, Qt::NoButton);
        EXPECT_EQ(profile->pos(), before + QPoint(30, 20));
        EXPECT_NE(profile->getHorizontalValues(), zoomed);
        EXPECT_TRUE(steps(profile->getHorizontalValues(), v.green));

        // Drags with another button, or with two, are no drags.
        const QPoint placed = profile->pos();
        drag(profile, QPoint(-20, 0), Qt::RightButton);
        drag(profile, QPoint(-20, 0), Qt::LeftButton | Qt::RightButton);
        EXPECT_EQ(profile->pos(), placed);

        tapTool(editor, "ButtonProfiler");
        EXPECT_FALSE(editor->isGrayLineWidgetEnabled());
        closeEditor(editor);
    }
}

// ---------------------------------------------------------------------------
// Sliders

double adjustment(ImageEditorScreen *editor, const char *tool)
{
    const Image::OperationSet &ops = editor->getXrayImageView().imageOperations;
    return qstrcmp(tool, "ButtonGamma") == 0      ? ops.gamma
           : qstrcmp(tool, "ButtonContrast") == 0 ? ops.contrast
                                                  : ops.brightness;
}

// The member of the USER state in a saved metadata text.
QJsonValue userMember(const QByteArray &meta, const char *key)
{
    for (const QJsonValue &s : QJsonDocument::fromJson(meta).object().value(str("PresentationStates")).toArray())
        if (s.toObject().value(str("PresentationStateType")).toString() == str("USER"))
            return s.toObject().value(str(key));
    return QJsonValue();
}

struct SliderCase {
    const char *name;
    const char *tool;
    const char *members; // of the stored USER state
    int position;        // where the slider opens
    // What the user does: R and L the slider's arrows, T the second is up
    // (the timer fires), H the slider hides by itself, U Undo, S Save,
    // A Abort.
    const char *steps;
    double value; // in force afterwards (when the editor is still open)
    bool pending; // a change waits for its second
    int undoEntries;
    bool undo;         // the Undo button
    const char *saved; // the member saved with the value: "Gamma=1.2"; null: no save
};

TEST_F(ImageEditorTest, EachSliderOpensAtItsPlaceAndTakesEffectASecondAfterTheLastChange)
{
    const SliderCase cases[] = {
        {"gamma_off_grid", "ButtonGamma", "\"Gamma\": 1.25", 12, "", 1.25, true, 0, true, nullptr},
        {"gamma_second", "ButtonGamma", "\"Gamma\": 1.25", 12, "T", 1.2, false, 0, true, nullptr},
        {"gamma_undone", "ButtonGamma", "\"Gamma\": 1.25", 12, "THU", 1.25, false, 0, false, nullptr},
        {"gamma_entry", "ButtonGamma", "\"Gamma\": 1.25", 12, "TH", 1.2, false, 1, true, nullptr},
        // 0.29 * 100 is just below 29.
        {"contrast_below", "ButtonContrast", "\"Contrast\": 0.29", 28, "T", 0.28, false, 0, true, nullptr},
        {"gamma_grid", "ButtonGamma", "\"Gamma\": 1.0", 10, "H", 1.0, false, 0, false, nullptr},
        {"contrast_grid", "ButtonContrast", "\"Contrast\": 0.5", 50, "H", 0.5, false, 0, false, nullptr},
        {"brightness_grid", "ButtonBrightness", "\"Brightness\": 0.5", 50, "H", 0.5, false, 0, false, nullptr},
        {"gamma_top", "ButtonGamma", "\"Gamma\": 10.0", 100, "R", 10.0, false, 0, false, nullptr},
        // Three taps wait for one second and make one entry.
        {"three_taps", "ButtonBrightness", "\"Brightness\": 0.5", 50, "RRR", 0.5, true, 0, true, nullptr},
        {"three_taps_entry", "ButtonBrightness", "\"Brightness\": 0.5", 50, "RRRTH", 0.53, false, 1, true, nullptr},
        {"three_taps_undone", "ButtonBrightness", "\"Brightness\": 0.5", 50, "RRRU", 0.5, false, 0, false, nullptr},
        // There and back: applied, no entry; Undo on the empty stack only
        // turns itself off.
        {"back_again", "ButtonContrast", "\"Contrast\": 0.5", 50, "RLTH", 0.5, false, 0, true, nullptr},
        {"back_again_undo", "ButtonContrast", "\"Contrast\": 0.5", 50, "RLTHU", 0.5, false, 0, false, nullptr},
        // Save and Abort within the second.
        {"save_pending", "ButtonContrast", "\"Contrast\": 0.5", 50, "RS", 0, false, 0, false, "Contrast=0.51"},
        {"abort_pending", "ButtonContrast", "\"Contrast\": 0.5", 50, "RA", 0, false, 0, false, ""},
    };
    for (const SliderCase &c : cases) {
        SCOPED_TRACE(c.name);
        OpenerScreen::results.clear();
        const QByteArray meta = metaWithState("USER",
                                              (QByteArray(c.members) + ", \"WindowingMode\": \"STATIC\"").constData());
        ImageEditorScreen *editor = open("landscape.png", meta);
        ASSERT_NE(editor, nullptr);
        // The second is up when the case says so (T): on a busy machine the
        // pictures alone may take longer than a second.
        EXPECT_EQ(editor->getOperationDelay(), 1000);
        editor->setOperationDelay(600000);
        const double stored = adjustment(editor, c.tool);
        tapTool(editor, c.tool);
        SliderWithLabel *slider = editor->getSlider();
        Slider *inner = slider->slider();
        ASSERT_TRUE(slider->isVisible());
        EXPECT_TRUE(editor->getLutWidget()->isVisible());
        EXPECT_EQ(inner->value(), c.position);
        // The gamma reads as a gamma (1.2, not 12), the others as positions.
        EXPECT_EQ(slider->label()->text(), qstrcmp(c.tool, "ButtonGamma") == 0
                                               ? QLocale().toString(c.position / 10.0, 'f', 1)
                                               : QString::number(c.position));
        EXPECT_EQ(inner->minimum(), qstrcmp(c.tool, "ButtonGamma") == 0 ? 1 : 0);
        EXPECT_EQ(inner->maximum(), 100);
        EXPECT_EQ(inner->repeatStep(), 5);
        EXPECT_EQ(inner->buttonStep(), 1);
        // Nothing takes effect before the second is up.
        EXPECT_DOUBLE_EQ(adjustment(editor, c.tool), stored);
        if (qstrcmp(c.steps, "") == 0) {
            const QImage image = shot(editor, str("slider_") + str(c.name));
            // The slider and the histogram overlay on the picture.
            const QRect lut = editor->getLutWidget()->geometry();
            EXPECT_EQ(image.pixelColor(lut.left(), lut.center().y()), QColor(50, 100, 200));
            const QPoint bar = inner->mapTo(editor, QPoint(inner->track()->x() - 3, inner->height() / 2));
            EXPECT_EQ(image.pixelColor(bar), QColor(50, 115, 138));
            EXPECT_TRUE(screenRect().contains(slider->geometry()));
            EXPECT_TRUE(screenRect().contains(lut));
        }

        bool closed = false;
        for (const char *s = c.steps; *s; ++s) {
            switch (*s) {
            case 'R':
                QTest::mouseClick(inner->rightButton(), Qt::LeftButton);
                break;
            case 'L':
                QTest::mouseClick(inner->leftButton(), Qt::LeftButton);
                break;
            case 'T':
                ASSERT_TRUE(editor->getOperationTimer()->isActive());
                fire(editor->getOperationTimer());
                break;
            case 'H':
                fire(inner->hideTimer());
                EXPECT_FALSE(slider->isVisible());
                EXPECT_FALSE(editor->getLutWidget()->isVisible());
                break;
            case 'U':
                tapControl(editor, "ButtonUndo");
                break;
            case 'S':
                tapControl(editor, "ButtonSave");
                closed = true;
                break;
            case 'A':
                tapControl(editor, "ButtonAbort");
                closed = true;
                break;
            }
        }
        if (closed) {
            ASSERT_TRUE(activeIs(opener));
            ASSERT_EQ(OpenerScreen::results.size(), 1);
            const QVariantMap result = OpenerScreen::results.first();
            if (*c.saved) {
                const QString saved = str(c.saved);
                const QJsonValue member = userMember(result.value(str("changedmeta")).toByteArray(),
                                                     saved.section(QLatin1Char('='), 0, 0).toLatin1().constData());
                EXPECT_NEAR(member.toDouble(-1), saved.section(QLatin1Char('='), 1).toDouble(), 1e-9);
            } else {
                EXPECT_FALSE(result.contains(str("changedmeta")));
            }
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            continue;
        }
        shot(editor, str("slider_") + str(c.name) + str("_done"));
        EXPECT_NEAR(adjustment(editor, c.tool), c.value, 1e-9);
        EXPECT_EQ(editor->getOperationTimer()->isActive(), c.pending);
        EXPECT_EQ(editor->getXrayImageView().undoStack.size(), c.undoEntries);
        EXPECT_EQ(undoEnabled(editor), c.undo);
        closeEditor(editor);
    }
}

TEST_F(ImageEditorTest, TheHourglassIsPaintedBeforeThePictureIsRebuilt)
{
    ImageEditorScreen *editor = open("landscape.png");
    ASSERT_NE(editor, nullptr);
    IconTextButton *wait = editor->getWaitIndicator();
    EXPECT_EQ(wait->size(), scaled(picture("icons/auxiliar/SANDUHR.PNG")));
    EXPECT_EQ(wait->geometry().center(), screenRect().center());
    // The rebuild fetches the picture after the hourglass has painted.
    bool shownWhilePainted = false;
    class Probe : public QObject {
    public:
        explicit Probe(bool *flag) : flag(flag) {}
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                *flag = static_cast<QWidget *>(watched)->isVisible();
            return false;
        }
        bool *flag;
    } probe(&shownWhilePainted);
    wait->installEventFilter(&probe);
    tapTool(editor, "ButtonInvert");
    wait->removeEventFilter(&probe);
    EXPECT_TRUE(shownWhilePainted);
    EXPECT_FALSE(wait->isVisible());
}

// ---------------------------------------------------------------------------
// Results

TEST_F(ImageEditorTest, SaveGivesTheChangedMetadataAndAbortNothing)
{
    const QByteArray meta = metaWithState("INITIAL", "\"Gamma\": 1.0");
    ImageEditorScreen *editor = open("landscape.png", meta);
    ASSERT_NE(editor, nullptr);
    tapTool(editor, "ButtonRotate90CW");
    tapTool(editor, "ButtonInvert");
    tapControl(editor, "ButtonSave");
    ASSERT_TRUE(activeIs(opener));
    ASSERT_EQ(OpenerScreen::results.size(), 1);
    QVariantMap result = OpenerScreen::results.takeFirst();
    EXPECT_EQ(result.value(str("screenname")).toString(), str("ImageEditorScreen"));
    EXPECT_EQ(result.value(str("image")).toString(), folder()->path("landscape.png"));
    const QByteArray changed = result.value(str("changedmeta")).toByteArray();
    const QJsonObject saved = QJsonDocument::fromJson(changed).object();
    EXPECT_EQ(saved.value(str("PatientID")).toString(), str("4711"));
    EXPECT_EQ(userMember(changed, "Rotation").toInt(), 270);
    EXPECT_TRUE(userMember(changed, "Invert").toBool());
    EXPECT_EQ(saved.value(str("PresentationStates")).toArray().size(), 2);

    // Opened again with what was saved, it shows the saved view.
    editor = open("landscape.png", changed);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(state(editor), 3);
    EXPECT_TRUE(editor->getXrayImageView().imageOperations.invert);
    tapTool(editor, "ButtonMirrorH");
    tapControl(editor, "ButtonAbort");
    ASSERT_TRUE(activeIs(opener));
    ASSERT_EQ(OpenerScreen::results.size(), 1);
    result = OpenerScreen::results.takeFirst();
    EXPECT_FALSE(result.contains(str("changedmeta")));
    EXPECT_EQ(result.value(str("meta")).toByteArray(), changed);
}

// The panel the user works in stays under the finger: a second tap on the
// same tool acts again, a tap within the time-out counted from the last one
// still finds the panel, and Save right after Undo saves.
TEST_F(ImageEditorTest, APanelStaysOpenWhileTappedAndSaveAfterUndoSaves)
{
    ImageEditorScreen *editor = open("landscape.png", metaWithState("INITIAL", "\"Gamma\": 1.0"));
    ASSERT_NE(editor, nullptr);
    HiddenIconMenuBar *tools = editor->getToolsBar();
    HiddenIconMenuBar *controls = editor->getCtrlBar();
    // The time a shipped folder without its own setting gives.
    tools->timer()->setInterval(3000);
    controls->timer()->setInterval(3000);
    tap(tools->openButton());
    ASSERT_FALSE(tools->isClosed());
    QAbstractButton *rotate = tools->button(str("ButtonRotate90CW"));
    const struct {
        int state;
        const char *marker;
    } turns[] = {{3, "right up"}, {2, "right down"}, {1, "left down"}};
    for (const auto &t : turns) {
        SCOPED_TRACE(t.state);
        // The count begun before (at the opening or the last tap) is as
        // good as run out; the tap starts it anew.
        tools->timer()->stop();
        tap(rotate);
        EXPECT_FALSE(tools->isClosed());
        EXPECT_TRUE(tools->timer()->isActive());
        EXPECT_GT(tools->timer()->remainingTime(), 2000);
        EXPECT_EQ(state(editor), t.state);
        EXPECT_EQ(markerSide(editor, shot(editor, str("turn_%1").arg(t.state))), t.marker);
    }
    // Mirror and invert act again on a second tap in the open panel.
    for (const char *id : {"ButtonMirrorH", "ButtonInvert"}) {
        SCOPED_TRACE(id);
        const int before = state(editor);
        const bool inverted = editor->getXrayImageView().imageOperations.invert;
        tapTool(editor, id);
        EXPECT_TRUE(state(editor) != before || editor->getXrayImageView().imageOperations.invert != inverted);
        tapTool(editor, id);
        EXPECT_FALSE(tools->isClosed());
        EXPECT_EQ(state(editor), before);
        EXPECT_EQ(editor->getXrayImageView().imageOperations.invert, inverted);
    }
    // Nobody touches it: the panel closes when its time is up.
    fire(tools->timer());
    EXPECT_TRUE(tools->isClosed());

    // Undo back to the first turn in the open control panel, then Save at
    // once.
    tap(controls->openButton());
    for (int i = 0; i < 6; ++i)
        tapControl(editor, "ButtonUndo");
    EXPECT_FALSE(controls->isClosed());
    EXPECT_EQ(state(editor), 3);
    shot(editor, str("undo_then_save"));
    tapControl(editor, "ButtonSave");
    ASSERT_TRUE(activeIs(opener));
    ASSERT_EQ(OpenerScreen::results.size(), 1);
    const QByteArray saved = OpenerScreen::results.takeFirst().value(str("changedmeta")).toByteArray();
    EXPECT_EQ(userMember(saved, "Rotation").toInt(), 270);
    EXPECT_FALSE(userMember(saved, "Invert").toBool());
}

TEST_F(ImageEditorTest, ABrokenFileOpensTheMessageWhoseOkClosesTheEditorWithNothing)
{
    StandIns::useMessageStandIn();
    StandIns::answer(str("MessageScreen"), str("ButtonOk"));
    opener->openScreen(str("ImageEditorScreen"), {{str("image"), folder()->path("broken.png")}});
    // Once the message is answered, the editor closes.
    ASSERT_TRUE(waitFor([] { return !OpenerScreen::results.isEmpty(); }, 5000));
    const QList<StandIns::Opening> messages = StandIns::openingsOf(str("MessageScreen"));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].params.value(str("text")).toString(),
              str("Das Bild kann nicht geladen werden. Es ist defekt."));
    EXPECT_EQ(messages[0].params.value(str("importance")).toInt(), 4);
    EXPECT_EQ(messages[0].params.value(str("buttons")).toStringList(), QStringList{str("ButtonOk")});
    ASSERT_EQ(OpenerScreen::results.size(), 1);
    EXPECT_FALSE(OpenerScreen::results[0].contains(str("changedmeta")));
    EXPECT_EQ(OpenerScreen::results[0].value(str("screenname")).toString(), str("ImageEditorScreen"));
    EXPECT_TRUE(activeIs(opener));
    // The missing file likewise.
    OpenerScreen::results.clear();
    StandIns::answer(str("MessageScreen"), str("ButtonOk"));
    opener->openScreen(str("ImageEditorScreen"), {{str("image"), folder()->path("missing.png")}});
    ASSERT_TRUE(waitFor([] { return !OpenerScreen::results.isEmpty(); }, 5000));
    EXPECT_EQ(StandIns::openingsOf(str("MessageScreen")).size(), 2);
    EXPECT_FALSE(OpenerScreen::results[0].contains(str("changedmeta")));
}

} // namespace
