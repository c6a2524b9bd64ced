// The section view: the three coordinate parsers, taps in single and
// multiple selection with their signals, overlapping and disabled shapes,
// edit mode, what the painting shows inside and outside the areas, and the
// image map written and read back, with its faulty forms. Each painting
// step leaves a PNG in test_output.
#include <csignal>
#include <functional>
#include <memory>

#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "../../components/tests/messagecapture.h"
#include "atomicfile.h"
#include "screensetup.h"
#include "sectionviewwidget.h"

namespace {

QString str(const char *text)
{
    return QString::fromUtf8(text);
}

// Three colours that differ strongly in at least two channels, so a single pixel tells which
// picture, and which half of the active one, was painted there.
const QColor Inactive(0, 0, 255);
const QColor ActiveLeft(255, 255, 0);
const QColor ActiveRight(255, 0, 255);

Shape named(Shape shape, const char *name)
{
    shape.name = str(name);
    return shape;
}

// Goes through the string parser, so a shape built here has the corners, path and valid flag that
// a rectangle read from a map would have.
Shape rect(int x1, int y1, int x2, int y2, const char *name)
{
    return named(Shape::rectShapeFromString(QStringLiteral("%1,%2,%3,%4").arg(x1).arg(y1).arg(x2).arg(y2)), name);
}

// For blended colours, where rounding can move a channel by a step or so. Unmixed colours are
// compared exactly in the tests. Alpha is not compared.
bool near(QColor a, QColor b)
{
    return qAbs(a.red() - b.red()) <= 3 && qAbs(a.green() - b.green()) <= 3 && qAbs(a.blue() - b.blue()) <= 3;
}

// Every signal of the widget in the order it came, as "clicked A 1",
// "clicked A", "toggled A 1", "toggled A", "edge 3,4".
class Recorder {
public:
    // The lambdas hold this Recorder by pointer and use the view as context, so the connections
    // last as long as the view. The Recorder must stay where it is while the view can still emit.
    // clicked and toggled are overloaded, hence qOverload.
    explicit Recorder(SectionViewWidget *view)
    {
        QObject::connect(
            view, qOverload<const QString &, bool>(&SectionViewWidget::clicked), view,
            [this](const QString &n, bool c) { log << QStringLiteral("clicked %1 %2").arg(n).arg(int(c)); });
        QObject::connect(view, qOverload<const QString &>(&SectionViewWidget::clicked), view,
                         [this](const QString &n) { log << QStringLiteral("clicked %1").arg(n); });
        QObject::connect(
            view, qOverload<const QString &, bool>(&SectionViewWidget::toggled), view,
            [this](const QString &n, bool c) { log << QStringLiteral("toggled %1 %2").arg(n).arg(int(c)); });
        QObject::connect(view, qOverload<const QString &>(&SectionViewWidget::toggled), view,
                         [this](const QString &n) { log << QStringLiteral("toggled %1").arg(n); });
        QObject::connect(view, &SectionViewWidget::newEdgeAdded, view,
                         [this](const QPoint &p) { log << QStringLiteral("edge %1,%2").arg(p.x()).arg(p.y()); });
    }
    // Empties the log as it returns it, so each expectation covers just what was emitted since the
    // previous take(). Calling it without using the result drops the signals of a preparing step.
    QStringList take()
    {
        const QStringList result = log;
        log.clear();
        return result;
    }
    QStringList log;
};

// The four log entries one tap on a shape must produce, in emission order: both clicked forms come
// before both toggled forms, and the form with the state comes first in each pair. Lists for
// several shapes are joined with +.
QStringList tapped(const char *name, bool checked)
{
    const QString n = str(name);
    const QString c = QString::number(int(checked));
    return {str("clicked ") + n + str(" ") + c, str("clicked ") + n, str("toggled ") + n + str(" ") + c,
            str("toggled ") + n};
}

// Copies the names out, so the result stays usable after the shapes change. The order is that of
// the given list, which lets the tests check list order too.
QStringList names(const QVector<const Shape *> &shapes)
{
    QStringList result;
    for (const Shape *s : shapes)
        result << s->name;
    return result;
}

// Gives each test a fresh temporary directory with the two pictures, and a parent widget that
// outlives the view made in the test body.
class SectionViewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        setUpTestScreen(SCREEN_480x272, str(GUI_TEST_DATA));
        // QImage::save does not create directories, so the output directory has to exist before
        // the first shot().
        QDir().mkpath(str(GUI_TEST_OUTPUT));
    }

    void SetUp() override
    {
        // A fatal failure here makes gtest skip the test body, so no test runs without its
        // pictures.
        ASSERT_TRUE(dir.isValid());
        // Inactive: blue; active: yellow left of x 100, magenta right.
        QPixmap inactive(200, 100);
        inactive.fill(Inactive);
        inactive.save(path("inactive.png"));
        QPixmap active(200, 100);
        active.fill(ActiveLeft);
        // The temporary painter ends with this statement, so the pixmap is no longer being painted
        // on when it is saved below.
        QPainter(&active).fillRect(100, 0, 100, 100, ActiveRight);
        active.save(path("active.png"));
    }

    QString path(const char *name) const { return dir.filePath(str(name)); }

    // A shown view of 200 by 100 with A (10..60), B (100..150) and C
    // overlapping A (40..90), all rectangles in the top band.
    std::unique_ptr<SectionViewWidget> makeView(bool withActive = true)
    {
        // Replaces the parent of an earlier call and would delete a view still attached to it, so
        // let go of the first view before calling makeView() again in the same test.
        parent = std::make_unique<QWidget>();
        parent->resize(220, 120);
        auto view = std::make_unique<SectionViewWidget>(parent.get());
        // The same size as the pictures, so the tests use one set of coordinates for taps, shapes
        // and pixels.
        view->setGeometry(0, 0, 200, 100);
        // EXPECT and not ASSERT, because ASSERT needs a function returning void. An empty active
        // path is accepted and leaves the view without an active picture.
        EXPECT_TRUE(view->setup({rect(10, 10, 60, 60, "A"), rect(100, 10, 150, 60, "B"), rect(40, 40, 90, 90, "C")},
                                path("inactive.png"), withActive ? path("active.png") : QString()));
        parent->show();
        settle();
        return view;
    }

    // Renders the widget into an image for pixel checks and keeps a copy named after the step. Use
    // a different name for each step, or a later shot overwrites an earlier one.
    static QImage shot(SectionViewWidget *view, const QString &name)
    {
        settle();
        const QImage image = view->grab().toImage();
        image.save(str(GUI_TEST_OUTPUT "/sectionview_") + name + str(".png"));
        return image;
    }

    // Press and release at a point in the view's own coordinates, delivered straight to the view.
    static void tap(SectionViewWidget *view, QPoint at, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseClick(view, button, Qt::NoModifier, at);
    }

    QTemporaryDir dir;
    // Owns the view as a Qt parent while the test holds it in a unique_ptr. The test's local goes
    // first and a deleted child leaves its parent, so the view is not deleted twice.
    std::unique_ptr<QWidget> parent;
};

TEST(ShapeParserTest, ReadsPolygonsRectanglesAndCircles)
{
    enum Kind { Poly, Rect, Circle };
    struct Case {
        Kind kind;
        const char *coords;
        // Serves for both the geometry and the verdict: the valid flag must equal "points is not
        // empty".
        QPolygon points; // empty: invalid
    };
    // The same text means different things to each parser: "10,20,30,40" is four corners as a
    // rectangle but two points as a polygon. A circle becomes the four points right, below, left
    // and above its centre, so 100,100,10 starts at 110,100. In the last case 2147483647 + 1
    // exceeds an int.
    const QList<Case> cases = {
        {Rect, "10,20,30,40", QPolygon({QPoint(10, 20), QPoint(30, 20), QPoint(30, 40), QPoint(10, 40)})},
        {Poly, "10,20,30,40", QPolygon({QPoint(10, 20), QPoint(30, 40)})},
        {Poly, "1,2", QPolygon({QPoint(1, 2)})},
        {Poly, "-5,+3,7,8,9,10", QPolygon({QPoint(-5, 3), QPoint(7, 8), QPoint(9, 10)})},
        {Circle, "100,100,10", QPolygon({QPoint(110, 100), QPoint(100, 110), QPoint(90, 100), QPoint(100, 90)})},
        {Poly, "1,2,3", {}},
        {Poly, "1", {}},
        {Poly, "1,2,", {}},
        {Poly, "1,,2,3", {}},
        {Rect, "1,2,3,4,5", {}},
        {Rect, "1,2,3", {}},
        {Circle, "1,2", {}},
        {Circle, "1,2,3,4", {}},
        {Poly, "10,a,30,40", {}},
        {Rect, "10,20,3x,40", {}},
        {Circle, "1.5,2,3", {}},
        {Poly, "", {}},
        {Rect, "", {}},
        {Circle, "", {}},
        // A circle whose corners do not fit into a point.
        {Circle, "2147483647,0,1", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.coords) + " as " + std::to_string(int(c.kind)));
        const QString text = str(c.coords);
        const Shape s = c.kind == Poly   ? Shape::shapeFromString(text)
                        : c.kind == Rect ? Shape::rectShapeFromString(text)
                                         : Shape::circleShapeFromString(text);
        EXPECT_EQ(s.valid, !c.points.isEmpty());
        EXPECT_EQ(s.polygon, c.points);
        // One path element per point: the parsers add no closing element, so a rectangle has 4 and
        // not 5. A rejected text must leave the path empty.
        EXPECT_EQ(s.path.elementCount(), c.points.size());
        EXPECT_TRUE(s.name.isEmpty());
        EXPECT_FALSE(s.checked);
        EXPECT_FALSE(s.hovered);
        // A rejected text changes only the valid flag; enabled keeps its default of true. Code
        // that uses a shape therefore cannot take enabled as a sign that it parsed.
        EXPECT_TRUE(s.enabled);
    }
    const Shape defaults;
    EXPECT_FALSE(defaults.valid);
    EXPECT_TRUE(defaults.enabled);
    // The path is left open but taps and fills close it.
    const Shape r = Shape::rectShapeFromString(str("10,20,30,40"));
    EXPECT_TRUE(r.path.contains(QPointF(20, 30)));
    EXPECT_FALSE(r.path.contains(QPointF(35, 30)));
    // Element 3 is 10,40 and element 0 is 10,20. A closed path would have to come back to the
    // start.
    EXPECT_NE(r.path.elementAt(3), r.path.elementAt(0));
}

TEST_F(SectionViewTest, SingleSelectionTaps)
{
    auto view = makeView();
    // The trailing underscore is needed because signals is a macro in Qt. The recorder is emptied
    // by take(), while the two spies below count over the whole test.
    Recorder signals_(view.get());
    QSignalSpy clicked(view.get(), qOverload<const QString &, bool>(&SectionViewWidget::clicked));
    QSignalSpy toggled(view.get(), qOverload<const QString &, bool>(&SectionViewWidget::toggled));

    tap(view.get(), QPoint(20, 20)); // A only
    EXPECT_EQ(signals_.take(), tapped("A", true));
    ASSERT_EQ(clicked.size(), 1);
    EXPECT_EQ(clicked[0][0].toString(), str("A"));
    EXPECT_TRUE(clicked[0][1].toBool());
    EXPECT_EQ(names(view->checkedShapes()), QStringList{str("A")});

    // B checks with its signals; A is cleared without one.
    tap(view.get(), QPoint(120, 20));
    EXPECT_EQ(signals_.take(), tapped("B", true));
    EXPECT_EQ(names(view->checkedShapes()), QStringList{str("B")});
    // Single selection is not a radio group: tapping the one checked shape unchecks it and leaves
    // nothing selected.
    tap(view.get(), QPoint(120, 20));
    EXPECT_EQ(signals_.take(), tapped("B", false));
    EXPECT_TRUE(view->checkedShapes().isEmpty());
    // One each for the tap on A and the two taps on B. The silent clearing of A must not be
    // counted.
    EXPECT_EQ(clicked.size(), 3);
    EXPECT_EQ(toggled.size(), 3);

    // A tap outside every shape clears silently; other buttons do nothing.
    tap(view.get(), QPoint(20, 20));
    signals_.take();
    tap(view.get(), QPoint(20, 20), Qt::RightButton);
    EXPECT_EQ(names(view->checkedShapes()), QStringList{str("A")});
    // Right of B, which ends at x 150, and below the top band, so no shape is hit.
    tap(view.get(), QPoint(180, 95));
    EXPECT_TRUE(signals_.take().isEmpty());
    EXPECT_TRUE(view->checkedShapes().isEmpty());

    // Overlap: A and C both toggle, in list order, each with its signals.
    tap(view.get(), QPoint(50, 50));
    EXPECT_EQ(signals_.take(), tapped("A", true) + tapped("C", true));
    EXPECT_EQ(names(view->checkedShapes()), (QStringList{str("A"), str("C")}));
    // Shapes under the finger are toggled from their old state, not cleared first. Clearing first
    // would make this second tap check A and C again.
    tap(view.get(), QPoint(50, 50));
    EXPECT_EQ(signals_.take(), tapped("A", false) + tapped("C", false));
}

TEST_F(SectionViewTest, MultipleSelectionDisabledShapesAndCalls)
{
    auto view = makeView();
    // From here a tap toggles what it hits and leaves the other shapes as they are.
    view->multiSelection = true;
    Recorder signals_(view.get());
    tap(view.get(), QPoint(20, 20));
    tap(view.get(), QPoint(120, 20));
    EXPECT_EQ(signals_.take(), tapped("A", true) + tapped("B", true));
    EXPECT_EQ(names(view->checkedShapes()), (QStringList{str("A"), str("B")}));
    tap(view.get(), QPoint(20, 20));
    EXPECT_EQ(signals_.take(), tapped("A", false));
    EXPECT_EQ(names(view->checkedShapes()), QStringList{str("B")});

    // toggle and setChecked report through toggled only.
    view->toggle(str("C"));
    EXPECT_EQ(signals_.take(), (QStringList{str("toggled C 1"), str("toggled C")}));
    // C is already checked, and setting a state a shape already has emits nothing.
    view->setChecked(str("C"), true);
    EXPECT_TRUE(signals_.take().isEmpty());
    view->setChecked(str("C"), false);
    EXPECT_EQ(signals_.take(), (QStringList{str("toggled C 0"), str("toggled C")}));

    // A disabled shape takes no tap, no toggle and no setChecked, and is
    // not reported as checked; in single selection its tap still clears the
    // others.
    Shape d = rect(160, 10, 190, 60, "D");
    d.enabled = false;
    // Set before the shape is added, since setChecked() has no effect on a disabled shape. It
    // shows that checkedShapes() filters on enabled as well as on the flag.
    d.checked = true;
    view->addShape(d);
    EXPECT_EQ(names(view->checkedShapes()), QStringList{str("B")});
    tap(view.get(), QPoint(170, 20));
    view->toggle(str("D"));
    view->setChecked(str("D"), false);
    EXPECT_TRUE(signals_.take().isEmpty());
    // Index 3 follows A, B and C. The raw flag is still set although checkedShapes() leaves D out.
    EXPECT_TRUE(view->getShapes().at(3).checked);
    view->multiSelection = false;
    tap(view.get(), QPoint(170, 20));
    EXPECT_TRUE(signals_.take().isEmpty());
    EXPECT_TRUE(view->checkedShapes().isEmpty());
    // Clearing does not look at enabled: the tap removes D's own flag along with B's, though D
    // itself cannot be toggled.
    EXPECT_FALSE(view->getShapes().at(3).checked);

    // Edit mode: a tap is a new point and nothing else.
    view->toggle(str("A"));
    signals_.take();
    view->setActiveEditMode(true);
    tap(view.get(), QPoint(20, 20));
    tap(view.get(), QPoint(33, 44));
    EXPECT_EQ(signals_.take(), (QStringList{str("edge 20,20"), str("edge 33,44")}));
    // Both points lie in A. Two ordinary taps would also leave A checked in the end, so it is the
    // signal list above, holding edges alone, that shows no toggling took place.
    EXPECT_EQ(names(view->checkedShapes()), QStringList{str("A")});
}

TEST_F(SectionViewTest, PaintsTheActivePictureInsideCheckedShapes)
{
    auto view = makeView();
    // A straddles nothing; a wide shape W over the middle shows both halves
    // of the active picture in register.
    view->addShape(rect(70, 70, 130, 95, "W"));
    QImage image = shot(view.get(), str("nothing_checked"));
    for (QPoint p : {QPoint(20, 20), QPoint(120, 20), QPoint(80, 80)})
        EXPECT_EQ(image.pixelColor(p), Inactive);

    // The point 80,80 lies in both C and W. C stays unchecked, so the yellow found there must come
    // from W.
    view->setChecked(str("A"), true);
    view->setChecked(str("W"), true);
    image = shot(view.get(), str("checked"));
    EXPECT_EQ(image.pixelColor(20, 20), ActiveLeft);   // inside A
    EXPECT_EQ(image.pixelColor(65, 20), Inactive);     // right of A
    EXPECT_EQ(image.pixelColor(120, 20), Inactive);    // B not checked
    EXPECT_EQ(image.pixelColor(80, 80), ActiveLeft);   // W, left half
    EXPECT_EQ(image.pixelColor(120, 80), ActiveRight); // W, right half
    EXPECT_EQ(image.pixelColor(135, 80), Inactive);

    view->setAlwaysShowSelection(true);
    image = shot(view.get(), str("always_show_selection"));
    // The hovered colour, red at alpha 64, goes on top of the active picture. Over yellow, red
    // stays 255, green drops to 255 - 64 = 191 and blue stays 0.
    EXPECT_TRUE(near(image.pixelColor(20, 20), QColor(255, 191, 0))) << image.pixelColor(20, 20).name().toStdString();

    view->setAlwaysShowSelection(false);
    // A and W remain checked but are no longer painted as such, which leaves hovering as the one
    // reason to show the active picture.
    view->highlightChecked = false;
    Shape hovered = rect(100, 10, 150, 60, "H");
    // Set on the shape itself, so the test needs no mouse movement. H has the same area as the
    // unchecked B, so the magenta found there comes from H.
    hovered.hovered = true;
    // D overlaps no other shape, so its veil mixes with plain blue: 240 * 220 / 255 = 207 for red
    // and green, and blue gets 207 + 35 = 242.
    Shape disabled = rect(160, 10, 190, 60, "D");
    disabled.enabled = false;
    view->addShapes({hovered, disabled});
    image = shot(view.get(), str("hovered_and_disabled"));
    EXPECT_EQ(image.pixelColor(20, 20), Inactive);     // checked, not highlighted
    EXPECT_EQ(image.pixelColor(120, 20), ActiveRight); // hovered
    // 240,240,240 at alpha 220 over blue.
    EXPECT_TRUE(near(image.pixelColor(170, 20), QColor(207, 207, 242)))
        << image.pixelColor(170, 20).name().toStdString();

    // Edit mode: outlines in the edit colour, no fills.
    view->setEditShapeColor(QColor(0, 255, 0));
    view->setActiveEditMode(true);
    image = shot(view.get(), str("edit_mode"));
    // On the top edge of A, which runs along y 10 from x 10 to 60.
    EXPECT_EQ(image.pixelColor(30, 10), QColor(0, 255, 0));
    EXPECT_EQ(image.pixelColor(20, 20), Inactive);
    // H is still hovered and showed magenta here a moment ago; edit mode suppresses that fill.
    EXPECT_EQ(image.pixelColor(120, 20), Inactive);
}

TEST_F(SectionViewTest, WithoutActivePictureTheHoveredColourFills)
{
    auto view = makeView(false);
    view->setChecked(str("B"), true);
    QImage image = shot(view.get(), str("hovered_colour"));
    // Red at alpha 64 over blue.
    EXPECT_TRUE(near(image.pixelColor(120, 20), QColor(64, 0, 191))) << image.pixelColor(120, 20).name().toStdString();
    EXPECT_EQ(image.pixelColor(20, 20), Inactive);
    view->setHoveredShapeColor(QColor(0, 255, 0));
    image = shot(view.get(), str("hovered_colour_green"));
    // Opaque green hides the blue completely, so the comparison can be exact, unlike the half
    // transparent default above.
    EXPECT_EQ(image.pixelColor(120, 20), QColor(0, 255, 0));
}

TEST_F(SectionViewTest, ExportedMapReadsBackTheSameShapes)
{
    auto view = makeView();
    Shape poly = named(Shape::shapeFromString(str("5,5,50,5,30,40")), "poly");
    Shape circle = named(Shape::circleShapeFromString(str("150,50,20")), "circle");
    Shape invalid(false);
    // The points are there on purpose: the export has to drop this shape because of its valid
    // flag, not because it has nothing to write.
    invalid.polygon << QPoint(1, 1) << QPoint(2, 2);
    invalid.name = str("invalid-shape");
    view->addShapes({poly, invalid, circle});
    const QString out = dir.filePath(str("map"));
    QDir().mkpath(out);
    view->exportDataset(out);

    EXPECT_FALSE(QImage(out + str("/normal.png")).isNull());
    // No shape is checked, yet the active colour is there: the export writes the whole active
    // picture, not what the view currently shows.
    EXPECT_EQ(QImage(out + str("/hovered.png")).pixelColor(150, 50), ActiveRight);
    QFile file(out + str("/areas.xml"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.startsWith(str("<MAP>\n   <area "))) << text.toStdString();
    EXPECT_FALSE(text.contains(str("<?xml")));
    EXPECT_FALSE(text.contains(str("invalid-shape")));
    EXPECT_TRUE(text.contains(str("shape=\"poly\"")));
    // Rectangles and circles are written as polygons of their corner points, so the original kind
    // is lost but the geometry is kept. This searches the whole text, so no shape in this test may
    // have "rect" in its name.
    EXPECT_FALSE(text.contains(str("rect")));

    SectionViewWidget back(nullptr);
    ASSERT_TRUE(back.setup(out + str("/areas.xml"), out + str("/normal.png"), out + str("/hovered.png")));
    const QVector<Shape> &read = back.getShapes();
    // What the file should hold: the view's six shapes without the invalid one, in the same order.
    QVector<Shape> expected;
    for (const Shape &s : view->getShapes()) {
        if (s.valid)
            expected << s;
    }
    // Fatal, because the loop below indexes both lists with the same i.
    ASSERT_EQ(read.size(), expected.size());
    for (int i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i].name, expected[i].name) << i;
        EXPECT_EQ(read[i].polygon, expected[i].polygon) << i;
        EXPECT_TRUE(read[i].valid);
    }
    EXPECT_EQ(back.activePixmap().toImage().pixelColor(150, 50), ActiveRight);

    // Only invalid shapes: an empty map.
    SectionViewWidget empty(nullptr);
    empty.addShape(invalid);
    const QString emptyOut = dir.filePath(str("empty"));
    QDir().mkpath(emptyOut);
    empty.exportDataset(emptyOut);
    QFile emptyFile(emptyOut + str("/areas.xml"));
    ASSERT_TRUE(emptyFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(emptyFile.readAll().trimmed(), QByteArray("<MAP/>"));
    EXPECT_FALSE(QFile::exists(emptyOut + str("/hovered.png")));
}

TEST_F(SectionViewTest, FailedExportKeepsTheOldMap)
{
    auto view = makeView();
    const QString out = dir.filePath(str("keep"));
    QDir().mkpath(out);
    view->exportDataset(out);
    QFile file(out + str("/areas.xml"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The bytes of the good map, compared after the failed export; their size also sets the limit
    // below.
    const QByteArray old = file.readAll();
    file.close();

    // A map too large for the file size limit: the write fails.
    for (int i = 0; i < 300; ++i)
        view->addShape(rect(i, 0, i + 5, 5, "many"));
    // Starts after the successful export, so the count further down covers the failing one alone.
    MessageCapture messages;
    struct rlimit saved {};
    getrlimit(RLIMIT_FSIZE, &saved);
    // Writing past the limit raises SIGXFSZ, which by default ends the process. Ignored, the write
    // returns an error that the export can handle.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Applies to each file by itself. The 300 added areas would have to average under 14 bytes to
    // fit into the extra 4000, and their attributes alone take more. Only the soft limit is
    // lowered, so it can be raised again without privileges.
    small.rlim_cur = rlim_t(old.size() + 4000);
    setrlimit(RLIMIT_FSIZE, &small);
    view->exportDataset(out);
    // Restored before any ASSERT, since a fatal failure returns from the test and would leave the
    // limit and the ignored signal to the tests that follow.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), old);
    EXPECT_EQ(messages.containing(str("could not write")).filter(str("areas.xml")).size(), 1);
    // Hidden entries are listed too, so a temporary file left by the failed write is found even if
    // its name starts with a dot.
    for (const QString &name : QDir(out).entryList(QDir::Files | QDir::Hidden))
        EXPECT_FALSE(isFileBesideName(name.toStdString())) << name.toStdString();
    SectionViewWidget back(nullptr);
    EXPECT_TRUE(back.loadCoordinates(out + str("/areas.xml")));
    // A, B and C from the first export: the old map is not only unchanged but still loads.
    EXPECT_EQ(back.getShapes().size(), 3);
}

TEST_F(SectionViewTest, FaultyMapsAndPicturesFail)
{
    struct Case {
        const char *name;
        const char *xml; // nullptr: no file
        bool ok;
        // Checked for failing maps as well: areas read before the faulty one stay in the view, so
        // a false result does not mean an empty list.
        QStringList loaded; // names appended
        const char *message;
    };
    // An unknown shape kind is passed over, but an area with a missing or bad attribute ends the
    // load with false. In "no shape", the first area is therefore kept and the second fails. The
    // href "invalid" is refused like a missing one.
    const QList<Case> cases = {
        {"missing file", nullptr, false, {}, nullptr},
        {"not xml", "<MAP><area shape=\"poly\"", false, {}, "could not parse coordinate file"},
        {"any root, nested areas",
         "<root><group><area shape=\"rect\" coords=\"0,0,2,2\" href=\"a\"/></group></root>",
         true,
         {str("a")},
         nullptr},
        {"unknown shape skipped",
         "<MAP><area shape=\"hexagon\" href=\"x\"/><area shape=\"circle\" coords=\"5,5,2\" href=\"c\"/></MAP>",
         true,
         {str("c")},
         nullptr},
        {"no shape",
         "<MAP><area shape=\"poly\" coords=\"1,1\" href=\"a\"/><area coords=\"1,1\" href=\"b\"/></MAP>",
         false,
         {str("a")},
         nullptr},
        {"no coords", "<MAP><area shape=\"poly\" href=\"a\"/></MAP>", false, {}, nullptr},
        {"bad coords", "<MAP><area shape=\"poly\" coords=\"1,2,3\" href=\"a\"/></MAP>", false, {}, nullptr},
        {"no href", "<MAP><area shape=\"rect\" coords=\"0,0,2,2\"/></MAP>", false, {}, nullptr},
        {"href invalid", "<MAP><area shape=\"rect\" coords=\"0,0,2,2\" href=\"invalid\"/></MAP>", false, {}, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The index comes from the address of c inside the list, so the loop variable has to stay
        // a reference. It gives each case its own file, and none carries over from the case
        // before.
        const QString file = dir.filePath(str("areas_") + QString::number(&c - cases.data()) + str(".xml"));
        if (c.xml) {
            // The file object ends with this block, which flushes and closes it before the map is
            // loaded.
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.xml);
        }
        MessageCapture messages;
        SectionViewWidget view(nullptr);
        EXPECT_EQ(view.loadCoordinates(file), c.ok);
        QStringList loaded;
        for (const Shape &s : view.getShapes())
            loaded << s.name;
        EXPECT_EQ(loaded, c.loaded);
        if (c.message) {
            const QStringList lines = messages.containing(str(c.message));
            ASSERT_EQ(lines.size(), 1);
            // The warning must carry the full signature of the function and the path in double
            // quotes.
            EXPECT_TRUE(lines[0].contains(str("bool SectionViewWidget::loadCoordinates(const QString&)")));
            EXPECT_TRUE(lines[0].contains(QLatin1Char('"') + file + QLatin1Char('"')));
        } else {
            // Covers failing cases too: a missing file or a bad attribute is reported through the
            // return value alone.
            EXPECT_TRUE(messages.all().isEmpty()) << messages.all().join(str("\n")).toStdString();
        }
    }

    MessageCapture messages;
    SectionViewWidget view(nullptr);
    EXPECT_FALSE(view.setup(path("none.png")));
    EXPECT_EQ(
        messages.containing(str("Failed loading from inactivePixmapPath: \"") + path("none.png") + str("\"")).size(),
        1);
    EXPECT_FALSE(view.setup(path("inactive.png"), path("none.png")));
    EXPECT_EQ(messages.containing(str("Failed loading from activePixmapPath.")).size(), 1);
    // The failed load must not leave anything behind as active picture.
    EXPECT_TRUE(view.activePixmap().isNull());
    ASSERT_TRUE(view.setup(path("inactive.png"), path("active.png")));
    EXPECT_TRUE(view.setup(path("inactive.png"), QString()));
    // An empty active path succeeds and keeps the picture loaded by the call before; it does not
    // clear it.
    EXPECT_FALSE(view.activePixmap().isNull());
    // Both pictures exist, so the failure can come only from the map path.
    EXPECT_FALSE(view.setup(path("none.xml"), path("inactive.png"), path("active.png")));
    EXPECT_EQ(messages.containing(str("Failed loading from areaConfigPath")).size(), 1);
}

} // namespace
