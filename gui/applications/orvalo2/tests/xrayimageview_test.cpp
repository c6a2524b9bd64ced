// The X-ray image view: histogram and window search, the windowing modes,
// the display curve, operations with undo, border grey, automatic turn and
// the pictures; then the presentation states read from and written into the
// metadata JSON.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtPlugin>

#include <cmath>
#include <functional>

#include "jsonconv.h"
#include "pngfixture.h"
#include "xrayimageview.h"

#ifdef HAVE_CONTROLLER_WRITER
#include "controllerplate.h"
#endif

// Checks the image view from raw samples up to the saved metadata. Samples are counted into a
// histogram, the window search turns that into windowLut, and displayLut is derived from windowLut
// and the display settings, so the calculate calls must run in that order. Tests that need no file
// assign view.image directly and start the steps by hand, while the others write PNG pictures and
// go through setImage(). The later tests save the settings with getImageMeta() and open the text
// again to compare. The imported static plugin has to be registered before Qt can use it.
Q_IMPORT_PLUGIN(PngHalvikPlugin)

using Image::Operation;
using Image::OperationSet;

namespace {

// A Format_RGB16 sample image of the given size, filled by f(x, y).
QImage samples(int width, int height, const std::function<uint16_t(int, int)> &f)
{
    // The format serves only as a container of 16 bits per sample. Qt's own pixel functions would
    // take the value for a 5-6-5 colour, so samples are written and read through the raw lines.
    QImage image(width, height, QImage::Format_RGB16);
    for (int y = 0; y < height; ++y) {
        // The pointer is fetched anew for each line because QImage pads lines to a multiple of
        // four bytes: a line of 3 samples takes 8 bytes, not 6.
        auto *line = reinterpret_cast<uint16_t *>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = f(x, y);
    }
    return image;
}

// One million samples, each of 1 to 1000 a thousand times.
std::vector<uint16_t> uniformMillion()
{
    std::vector<uint16_t> v(1000 * 1000);
    // In a picture 1000 wide, every line runs from 1 to 1000, so column x holds the sample x + 1.
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = static_cast<uint16_t>(i % 1000 + 1);
    return v;
}

// Scales 16 bits to 8 with rounding: 65535 / 257 is exactly 255, and 16384 / 257 = 63.75 gives 64.
int round257(int w)
{
    return static_cast<int>(std::lround(w / 257.0));
}

// Keeps a picture for looking at. None of the tests reads it back, and a failed save is reported
// without ending the test.
void savePicture(const QPixmap &pixmap, const char *name)
{
    QDir().mkpath(GUI_TEST_OUTPUT);
    EXPECT_TRUE(pixmap.save(QStringLiteral(GUI_TEST_OUTPUT "/") + QLatin1String(name)));
}

// A text that does not parse is reported as a failure with its content, and the caller still gets
// a value back, so its own checks run on.
Json::Value parse(const QByteArray &text)
{
    Json::Value v;
    EXPECT_TRUE(Json::parseText(text.toStdString(), v)) << text.constData();
    return v;
}

// The "USER" entries of a saved text.
std::vector<Json::Value> userEntries(const Json::Value &meta)
{
    std::vector<Json::Value> r;
    // Anything but an array under this key gives an empty result, so callers check the number of
    // entries before they take the first.
    const Json::Value &states = Json::member(meta, "PresentationStates");
    for (Json::ArrayIndex i = 0; states.isArray() && i < states.size(); ++i)
        if (Json::asString(Json::member(Json::element(states, i), "PresentationStateType")) == "USER")
            r.push_back(Json::element(states, i));
    return r;
}

// Google Test makes a new fixture object for each test, so each one writes its pictures into a
// directory of its own.
class XrayImageViewTest : public ::testing::Test {
protected:
    QString write(const PngFixture &f, const char *name)
    {
        const QString path = dir.filePath(QString::fromLatin1(name));
        EXPECT_TRUE(f.write(path));
        return path;
    }
    // Twelve samples for the tests in which only the settings matter, not the window found.
    QString smallImage()
    {
        return write(
            PngFixture::grey(4, 3, 16, {1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000, 10000, 11000, 12000}),
            "small.png");
    }
    QString millionImage()
    {
        PngFixture f = PngFixture::grey(1000, 1000, 16, uniformMillion());
        f.compressionLevel = 1;
        return write(f, "million.png");
    }

    // Deletes the directory with all pictures when the test ends, so paths from write() are good
    // only within one test.
    QTemporaryDir dir;
};

} // namespace

// In the first row the limits lie 16 beyond the samples: 1000 - 16 = 984 and 1005 + 16 = 1021. In
// the million row each value occurs 1000 times, so a share of 0.001 drops the value 1 and the
// window starts at 2, while 0.002 drops 1000 and 999 and it ends at 998. The share 0.5 counts as
// 0.4, which drops 400 of 1000 samples and starts at 401.
TEST_F(XrayImageViewTest, WindowSearchAndWindowingModes)
{
    const struct {
        const char *name;
        QImage image;
        int windowing;
        double low, high;
        int min, max;
    } cases[] = {
        {"counted samples 1000 to 1005, widened", samples(6, 1, [](int x, int) { return uint16_t(1000 + x); }),
         Image::WindowingMinMax, 0, 0, 984, 1021},
        {"nothing counted, both limits run through", samples(2, 1, [](int x, int) { return uint16_t(x ? 65535 : 0); }),
         Image::WindowingMinMax, 0, 0, 65504, 17},
        {"a share above 0.4 is cut at 0.4", samples(1000, 1, [](int x, int) { return uint16_t(x + 1); }),
         Image::WindowingAutomatic, 0.5, 0, 401, 1000},
        {"shares in parts per million", samples(1000, 1000, [](int x, int) { return uint16_t(x + 1); }),
         Image::WindowingAutomatic, 0.001, 0.002, 2, 998},
        {"no windowing", samples(2, 1, [](int, int) { return uint16_t(5000); }), Image::WindowingNone, 0, 0, 0, 65536},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        XrayImageView view;
        view.image = c.image;
        // The search reads the histogram, so the counting comes first. The mode and shares must
        // also be set before calculateWindow() is called.
        view.calculateHistogram();
        view.imageOperations.windowing = c.windowing;
        view.imageOperations.low = c.low;
        view.imageOperations.high = c.high;
        view.calculateWindow();
        EXPECT_EQ(view.windowMin, c.min);
        EXPECT_EQ(view.windowMax, c.max);
        // The table: 0 below the window, rounded steps inside, 65535 from its
        // end on (which wins where the end lies below the start).
        for (int v = 0; v < 65536; ++v) {
            // The upper limit is tested first, so for 65504 to 17 no value reaches the division by
            // a negative width: 16 gives 0 and 17 gives 65535. For 984 to 1021 the value 1000
            // gives 16 * 65535 / 37 = 28339.46, rounded to 28339.
            const int expect = v >= c.max  ? 65535
                               : v < c.min ? 0
                                           : int(std::lround((v - c.min) * (65535.0 / (c.max - c.min))));
            if (view.windowLut[v] != expect) {
                ADD_FAILURE() << "windowLut[" << v << "] = " << view.windowLut[v] << ", expected " << expect;
                // One wrong limit would spoil thousands of entries, so only the first difference
                // of a table is reported.
                break;
            }
        }
    }

    // The histogram skips 0 and everything above 65520.
    XrayImageView view;
    view.image = samples(5, 1, [](int x, int) { return uint16_t(std::vector<int>{0, 1, 65520, 65521, 65535}[x]); });
    view.calculateHistogram();
    // Of the five samples only 1 and 65520 are counted, the two ends of the accepted range. Their
    // neighbours 0 and 65521 show that the range stops there.
    EXPECT_EQ(view.histogramCount, 2);
    EXPECT_EQ(view.histogram[1], 1u);
    EXPECT_EQ(view.histogram[65520], 1u);
    EXPECT_EQ(view.histogram[65521], 0u);
}

TEST_F(XrayImageViewTest, DisplayCurve)
{
    XrayImageView view;
    // The window table must exist before calculateLut(), which derives the display curve from it.
    view.calculateWindow(); // no windowing
    view.calculateLut();
    for (int v = 0; v < 65536; v += 7)
        ASSERT_EQ(view.displayLut[v], round257(view.windowLut[v])) << v;
    // Steps of 7 end at 65534, so the last entry needs a check of its own.
    EXPECT_EQ(view.displayLut[65535], 255);

    const struct {
        const char *name;
        double gamma, contrast, brightness;
        bool invert;
        std::function<void(const XrayImageView &)> check;
    } cases[] = {
        {"inverted", 1.0, 0.5, 0.5, true,
         [](const XrayImageView &w) {
             for (int v = 0; v < 65536; v += 7)
                 ASSERT_EQ(w.displayLut[v], 255 - round257(w.windowLut[v])) << v;
         }},
        {"gamma 2 lifts the middle", 2.0, 0.5, 0.5, false,
         [](const XrayImageView &w) {
             // A quarter of the range has the square root one half: 16384 comes out as 128 where
             // gamma 1 gives 64.
             EXPECT_EQ(w.displayLut[16384], int(std::lround(std::sqrt(w.windowLut[16384] / 65535.0) * 255)));
         }},
        {"brightness above the middle lowers the curve", 1.0, 0.5, 0.7, false,
         [](const XrayImageView &w) {
             // With neutral settings this entry is 128, so anything below shows the drop, while
             // black stays at 0.
             EXPECT_LT(w.displayLut[32768], 128);
             EXPECT_EQ(w.displayLut[0], 0);
         }},
        {"contrast above the middle steepens it round the middle", 1.0, 0.7, 0.5, false,
         [](const XrayImageView &w) {
             EXPECT_NEAR(w.displayLut[32768], 128, 1);
             // Neutral settings give 64 here, 191 at 49152 and 233 at 60000. The steeper curve
             // pushes the first down and the other two up, the last as far as 255.
             EXPECT_LT(w.displayLut[16384], 60);
             EXPECT_GT(w.displayLut[49152], 195);
             EXPECT_EQ(w.displayLut[60000], 255);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // All four settings are written for each case, so nothing is left over from the case
        // before. The window table does not change, hence only the display curve is computed
        // again.
        view.imageOperations.gamma = c.gamma;
        view.imageOperations.contrast = c.contrast;
        view.imageOperations.brightness = c.brightness;
        view.imageOperations.invert = c.invert;
        view.calculateLut();
        c.check(view);
    }
}

TEST_F(XrayImageViewTest, OperationsAndUndo)
{
    XrayImageView view;
    ASSERT_TRUE(view.setImage(smallImage(), QByteArray()));
    // Building the picture clears the outdated flag. Without this call the first steps, which must
    // leave the flag clear, could not be told from a flag still set by loading.
    view.pixmap();
    ASSERT_FALSE(view.pixmapOutdated);

    const struct {
        // The operation is given as type, new value and previous value. The remaining fields are
        // the type handed back, the flag straight after the call and the whole state reached.
        // Gamma 20 and brightness 101 are refused, yet they still report a changed table and are
        // kept for undo.
        Operation op;
        int resultType;
        bool outdated;
        double gamma, contrast, brightness;
        bool invert;
        int state;
    } steps[] = {
        {{Image::OperationMirrorH, 0, 0}, Image::OperationMirrorH, false, 1.0, 0.5, 0.5, false, 4},
        {{Image::OperationRotate90CCW, 0, 0}, Image::OperationRotate90CCW, false, 1.0, 0.5, 0.5, false, 5},
        {{Image::OperationGamma, 2.0, 1.0}, Image::OperationLutChanged, true, 2.0, 0.5, 0.5, false, 5},
        {{Image::OperationGamma, 20.0, 2.0}, Image::OperationLutChanged, true, 2.0, 0.5, 0.5, false, 5},
        {{Image::OperationContrast, 0.7, 0.4}, Image::OperationLutChanged, true, 2.0, 0.7, 0.5, false, 5},
        {{Image::OperationBrightness, 101.0, 0.5}, Image::OperationLutChanged, true, 2.0, 0.7, 0.5, false, 5},
        {{Image::OperationInvert, 0, 0}, Image::OperationLutChanged, true, 2.0, 0.7, 0.5, true, 5},
        {{Image::OperationNone, 0, 0}, Image::OperationNone, false, 2.0, 0.7, 0.5, true, 5},
        {{42, 3.0, 3.0}, Image::OperationNone, false, 2.0, 0.7, 0.5, true, 5},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.op.type);
        // The second argument asks for the operation to be kept for undo. Code 42 is kept although
        // the result is OperationNone, whereas OperationNone itself is not.
        const Operation result = view.applyImageOperation(s.op, true);
        EXPECT_EQ(result.type, s.resultType);
        EXPECT_EQ(view.pixmapOutdated, s.outdated);
        // Rebuilds the picture so that the flag is clear again and the next step shows its own
        // effect alone.
        view.pixmap();
        EXPECT_EQ(view.imageOperations.gamma, s.gamma);
        EXPECT_EQ(view.imageOperations.contrast, s.contrast);
        EXPECT_EQ(view.imageOperations.brightness, s.brightness);
        EXPECT_EQ(view.imageOperations.invert, s.invert);
        EXPECT_EQ(view.imageOperations.imageState, s.state);
    }
    EXPECT_FALSE(view.isOriginal());

    // Undo, newest first (code 0 was never kept; 42 was): each result
    // applied without undo.
    const struct {
        // A turn comes back as the opposite turn, and a mirror or inversion as itself. Gamma
        // appears twice, first 2.0 for the refused 20.0, then 1.0. The kept 42 comes back as type
        // 0 with its previous value 3.0.
        int type;
        double value;
    } undos[] = {{0, 3.0},
                 {Image::OperationInvert, 0},
                 {Image::OperationBrightness, 0.5},
                 {Image::OperationContrast, 0.4},
                 {Image::OperationGamma, 2.0},
                 {Image::OperationGamma, 1.0},
                 {Image::OperationRotate90CW, 0},
                 {Image::OperationMirrorH, 0}};
    for (const auto &u : undos) {
        const Operation op = view.undo();
        EXPECT_EQ(op.type, u.type);
        EXPECT_EQ(op.value, u.value);
        // Both values of an undo result carry the earlier setting, so it can be applied like any
        // other operation.
        EXPECT_EQ(op.previousValue, u.value);
        // Applied without keeping it. Otherwise each undo would add a new entry and the stack
        // would not run empty.
        view.applyImageOperation(op, false);
    }
    EXPECT_TRUE(view.isUndoStackEmpty());
    EXPECT_TRUE(view.isOriginal());
    // Undoing runs the orientation backwards: the clockwise turn takes state 5 to 4, and the
    // second mirror takes 4 to 0.
    EXPECT_EQ(view.imageOperations.imageState, 0);
    EXPECT_EQ(view.imageOperations.gamma, 1.0);
    // This is the previous value passed in with the contrast step, not the 0.5 the view held then.
    // Undo returns what the caller supplied, so callers must pass the true earlier value.
    EXPECT_EQ(view.imageOperations.contrast, 0.4);
    EXPECT_FALSE(view.imageOperations.invert);
    // Undo on an empty stack is allowed and gives an operation that does nothing.
    const Operation none = view.undo();
    EXPECT_EQ(none.type, Image::OperationNone);
    EXPECT_EQ(none.value, 0.0);
}

TEST_F(XrayImageViewTest, BorderGreyAndAutomaticTurn)
{
    XrayImageView view;
    // The border grey is read through the display table, so both tables are computed before any
    // image is assigned.
    view.calculateWindow();
    view.calculateLut();
    view.image = samples(1, 1, [](int, int) { return uint16_t(40000); });
    EXPECT_EQ(view.getAverageBorderColor(), view.displayLut[40000]);

    // 3 by 3: the inner sample is no border; corners count twice.
    view.image = samples(3, 3,
                         [](int x, int y) { return uint16_t(x == 1 && y == 1 ? 65535 : (x + y == 0 ? 25700 : 0)); });
    // Four sides of 3 samples make 12 readings. The corner sample 25700 shows as grey 100 and is
    // read twice, so the average is 200 / 12 = 16 in whole numbers. The bright centre would raise
    // it if it were counted.
    EXPECT_EQ(view.getAverageBorderColor(), (2 * 100) / 12);
    view.image = QImage(3, 3, QImage::Format_RGB32);
    // An image that does not hold 16-bit samples gives 0 instead of being read as samples.
    EXPECT_EQ(view.getAverageBorderColor(), 0);

    EXPECT_EQ(view.objectSpecificOperation(), Image::OperationNone); // no picture yet
    const struct {
        // Only a picture taller than wide asks for a turn. A square one stays as it is.
        int width, height, op;
    } turns[] = {{2, 3, Image::OperationRotate90CW}, {3, 2, Image::OperationNone}, {3, 3, Image::OperationNone}};
    for (const auto &t : turns) {
        view.image = samples(t.width, t.height, [](int, int) { return uint16_t(1); });
        // The image was assigned past setImage(), so the flag is set by hand. The turn is judged
        // by the built picture, and without the flag pixmap() could hand back the one of the
        // previous size.
        view.pixmapOutdated = true;
        view.pixmap();
        EXPECT_EQ(view.objectSpecificOperation(), t.op) << t.width << "x" << t.height;
    }
}

TEST_F(XrayImageViewTest, LoadingAndPictures)
{
    // Not 16-bit grey: grey * 256, 255 becomes 65280 and is counted.
    XrayImageView view;
    ASSERT_TRUE(view.loadImage(write(PngFixture::grey(2, 1, 8, {255, 16}), "eight.png")));
    ASSERT_EQ(view.image.format(), QImage::Format_RGB16);
    // The factor is 256, not 257: 255 * 257 would be 65535, which the histogram skips, while 65280
    // is below its limit of 65520.
    EXPECT_EQ(reinterpret_cast<const uint16_t *>(view.image.constScanLine(0))[0], 65280);
    EXPECT_EQ(reinterpret_cast<const uint16_t *>(view.image.constScanLine(0))[1], 4096);
    EXPECT_EQ(view.histogram[65280], 1u);
    EXPECT_EQ(view.histogramCount, 2);

    // A failed load leaves the view as it was.
    ASSERT_TRUE(writeBytes(dir.filePath("bad.png"), "no PNG"));
    EXPECT_FALSE(view.loadImage(dir.filePath("bad.png")));
    EXPECT_FALSE(view.setImage(dir.filePath("missing.png"), "{}"));
    // The size and the count are still those of the 8-bit picture, so neither failed call has
    // replaced the image or emptied the histogram.
    EXPECT_EQ(view.image.size(), QSize(2, 1));
    EXPECT_EQ(view.histogramCount, 2);

    // A ramp opened without metadata shows through the default set at once,
    // and its first adjustment keeps it visible.
    PngFixture ramp = PngFixture::grey(256, 64, 16, {});
    // Samples are appended line by line, so the loop over y is the outer one. The factor 257
    // spreads 256 columns over the whole range from 0 to 65535, and column x shows as grey x.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 256; ++x)
            ramp.samples.push_back(static_cast<uint16_t>(x * 257));
    XrayImageView shown;
    ASSERT_TRUE(shown.setImage(write(ramp, "ramp.png"), QByteArray()));
    QImage picture = shown.pixmap().toImage();
    savePicture(shown.pixmap(), "xrayimageview_ramp.png");
    ASSERT_EQ(picture.size(), QSize(256, 64));
    for (int x : {0, 64, 128, 255})
        EXPECT_EQ(picture.pixel(x, 10), qRgb(x, x, x)) << x;

    const Operation changed = shown.applyImageOperation({Image::OperationGamma, 2.0, 1.0}, true);
    ASSERT_EQ(changed.type, Image::OperationLutChanged);
    picture = shown.pixmap().toImage();
    savePicture(shown.pixmap(), "xrayimageview_ramp_gamma2.png");
    EXPECT_EQ(picture.pixel(255, 10), qRgb(255, 255, 255));
    // Column 64 rises from grey 64 to 128, since the square root of 64 / 255 times 255 is 127.75.
    EXPECT_EQ(qRed(picture.pixel(64, 10)), int(std::lround(std::sqrt(64 / 255.0) * 255)));

    shown.applyImageOperation({Image::OperationInvert, 0, 0}, true);
    picture = shown.pixmap().toImage();
    savePicture(shown.pixmap(), "xrayimageview_ramp_inverted.png");
    // Gamma 2 is still set, but it leaves black and white where they are, so the two ends simply
    // change places.
    EXPECT_EQ(picture.pixel(0, 10), qRgb(255, 255, 255));
    EXPECT_EQ(picture.pixel(255, 10), qRgb(0, 0, 0));
    // Orientation is the editor's: the picture stays as stored.
    shown.applyImageOperation({Image::OperationRotate90CCW, 0, 0}, true);
    // A turned picture would measure 64 by 256. The operation is recorded in imageState only.
    EXPECT_EQ(shown.pixmap().size(), QSize(256, 64));
}

namespace {

// The settings expected after opening. Brightness stands before contrast here, the other way round
// than in the tables of the tests above, which matters when a row is added.
struct Opened {
    int state;
    bool invert;
    double gamma, brightness, contrast;
    int windowing;
    double low, high;
};

void expectOpened(const XrayImageView &view, const Opened &o)
{
    const OperationSet &s = view.imageOperations;
    EXPECT_EQ(s.imageState, o.state);
    EXPECT_EQ(s.invert, o.invert);
    // The numbers may have passed through JSON text, so they are compared with the small tolerance
    // of EXPECT_DOUBLE_EQ and not bit by bit.
    EXPECT_DOUBLE_EQ(s.gamma, o.gamma);
    EXPECT_DOUBLE_EQ(s.brightness, o.brightness);
    EXPECT_DOUBLE_EQ(s.contrast, o.contrast);
    EXPECT_EQ(s.windowing, o.windowing);
    EXPECT_DOUBLE_EQ(s.low, o.low);
    EXPECT_DOUBLE_EQ(s.high, o.high);
}

} // namespace

// A picture of part of the image at the size shown: every step-th sample
// of every step-th line from the part's top left, through the display
// table as it is at the time, clipped to the image; none off the image.
TEST_F(XrayImageViewTest, PicturesOfPartsTakeEveryStepthSampleThroughTheTable)
{
    XrayImageView view;
    // Sample 256 * (x + 10 y): grey x + 10 y through the default table.
    view.image = samples(40, 20, [](int x, int y) { return static_cast<uint16_t>(256 * (x + 10 * y)); });
    struct Case {
        QRect source;
        int step;
        QSize size;
        QPoint at; // a pixel of the picture
        int grey;  // its grey
    };
    // The part is clipped first, then the size is rounded up: 9 by 6 at step 2 gives 5 by 3, and
    // pixel (1, 1) is sample (7, 4), grey 47. The part from (30, 10) keeps 10 by 10, at step 3
    // that is 4 by 4, and pixel (3, 3) is sample (39, 19), grey 229. Step 0 acts as step 1.
    const Case cases[] = {
        {QRect(0, 0, 40, 20), 1, QSize(40, 20), QPoint(7, 3), 37},
        {QRect(0, 0, 40, 20), 4, QSize(10, 5), QPoint(2, 1), 8 + 40},
        {QRect(5, 2, 9, 6), 2, QSize(5, 3), QPoint(1, 1), 7 + 40},
        {QRect(-10, -10, 20, 15), 1, QSize(10, 5), QPoint(9, 4), 9 + 40},
        {QRect(30, 10, 50, 50), 3, QSize(4, 4), QPoint(3, 3), 39 + 190},
        {QRect(0, 0, 40, 20), 0, QSize(40, 20), QPoint(1, 0), 1},
    };
    for (const Case &c : cases) {
        const QImage picture = view.pictureOf(c.source, c.step);
        // Checked with ASSERT because the next lines read a pixel that exists only in a picture of
        // this size.
        ASSERT_EQ(picture.size(), c.size) << c.source.x() << "," << c.step;
        EXPECT_EQ(picture.format(), QImage::Format_RGB32);
        EXPECT_EQ(picture.pixel(c.at), qRgb(c.grey, c.grey, c.grey)) << c.source.x() << "," << c.step;
    }
    // Column 40 is the first one past the right edge, so nothing is left after clipping. A null
    // image is the answer for that and for an empty rectangle.
    EXPECT_TRUE(view.pictureOf(QRect(40, 0, 5, 5), 1).isNull());
    EXPECT_TRUE(view.pictureOf(QRect(), 1).isNull());

    // A change of the table shows in the next picture, and the full
    // picture agrees with the part.
    const quint64 version = view.displayVersion();
    // With this window, sample 9472 at (7, 3) gives 9472 / 257 = 36.86, rounded to 37, so the
    // inverted grey is 218.
    view.calculateWindow(); // the whole sample range: grey x + 10 y again
    view.applyImageOperation({Image::OperationInvert, 0, 0}, false);
    // Only the difference counts here, not by how much the number moves.
    EXPECT_NE(view.displayVersion(), version);
    const QImage inverted = view.pictureOf(QRect(0, 0, 40, 20), 1);
    EXPECT_EQ(inverted.pixel(7, 3), qRgb(255 - 37, 255 - 37, 255 - 37));
    EXPECT_EQ(view.pixmap().toImage().pixel(7, 3), inverted.pixel(7, 3));
}

// Each row is opened, compared, saved twice and opened again. What a USER entry says about turn,
// mirror and inversion is relative to the base, which is the ORIGINAL entry combined with the
// sign. An inversion or turn that comes from the base is therefore not written into the saved
// entry.
TEST_F(XrayImageViewTest, PresentationStatesOpenAndSave)
{
    const QString small = smallImage();
    const QString million = millionImage();
    const char *original = R"({"PresentationStateType":"ORIGINAL"})";
    const char *initial =
        R"({"PresentationStateType":"INITIAL","WindowingMode":"AUTOMATIC","LimitLow":0.001,"LimitHigh":0.002,"Gamma":2})";
    // Builds a metadata text from the entries. Whatever is passed as more goes in front of the
    // states and must bring its own trailing comma.
    auto states = [](std::initializer_list<const char *> entries, const char *more = "") {
        QByteArray t = "{\"PatientName\":\"X\"," + QByteArray(more) + "\"PresentationStates\":[";
        bool first = true;
        for (const char *e : entries) {
            t += (first ? "" : ",") + QByteArray(e);
            first = false;
        }
        return t + "]}";
    };
    // Puts the plain ORIGINAL entry first, so the given USER entry applies to a base that is
    // neither turned nor inverted.
    auto user = [&](const char *entry, const char *more = "") { return states({original, entry}, more); };

    const struct {
        const char *name;
        QByteArray metadata;
        Opened opened;
        // A row with limits is opened on the million samples, a row with -1 on the small image.
        // Both limits of a row are given or neither.
        int windowMin, windowMax; // -1: not checked (the small image)
        // Receives the whole saved text and its single USER entry. A null function means that the
        // row has no checks beyond the common ones.
        std::function<void(const Json::Value &saved, const Json::Value &userEntry)> check;
    } cases[] = {
        {"ORIGINAL and INITIAL: the initial window cuts 1000 and 2000 per million",
         states({original, initial}),
         {0, false, 2.0, 0.5, 0.5, 1, 0.001, 0.002},
         2,
         998,
         nullptr},
        {"a USER entry replaces INITIAL: automatic from the lowest to the highest sample",
         states({original, initial, R"({"PresentationStateType":"USER","Invert":true})"}),
         {0, true, 1.0, 0.5, 0.5, 1, 0, 0},
         1,
         1000,
         [](const Json::Value &, const Json::Value &u) { EXPECT_TRUE(Json::asBool(Json::member(u, "Invert"))); }},
        {"sign 1 and an inverted ORIGINAL: the base is not inverted",
         R"({"PixelIntensityRelationshipSign":1,"PresentationStates":[{"PresentationStateType":"ORIGINAL","Invert":true}]})",
         {0, false, 1.0, 0.5, 0.5, 1, 0, 0},
         -1,
         -1,
         [](const Json::Value &, const Json::Value &u) { EXPECT_FALSE(u.isMember("Invert")); }},
        {"only the misspelt sign key: the base is inverted",
         R"({"PixelIntensyRelationshipSign":1})",
         {0, true, 1.0, 0.5, 0.5, 0, 0, 0},
         -1,
         -1,
         [](const Json::Value &saved, const Json::Value &u) {
             // isMember() is needed besides isNull(), since reading a key that does not exist also
             // yields null. A failed ASSERT leaves only this function, and the common checks go
             // on.
             ASSERT_TRUE(saved.isMember("PixelIntensityRelationshipSign"));
             EXPECT_TRUE(saved["PixelIntensityRelationshipSign"].isNull());
             EXPECT_FALSE(u.isMember("Invert")); // the state the base stands for
         }},
        {"no states and no sign: both sign keys null and one USER entry",
         R"({"PatientName":"X"})",
         {0, false, 1.0, 0.5, 0.5, 0, 0, 0},
         -1,
         -1,
         [](const Json::Value &saved, const Json::Value &) {
             EXPECT_TRUE(saved.isMember("PixelIntensityRelationshipSign") &&
                         saved["PixelIntensityRelationshipSign"].isNull());
             EXPECT_TRUE(saved.isMember("PixelIntensyRelationshipSign") &&
                         saved["PixelIntensyRelationshipSign"].isNull());
             EXPECT_EQ(saved["PresentationStates"].size(), 1u);
             // Fields that have nothing to do with the presentation must survive the saving.
             EXPECT_EQ(saved["PatientName"], "X");
         }},
        {"Rotation -90 is 270",
         user(R"({"PresentationStateType":"USER","Rotation":-90})"),
         {3, false, 1.0, 0.5, 0.5, 1, 0, 0},
         -1,
         -1,
         [](const Json::Value &, const Json::Value &u) { EXPECT_EQ(Json::asInt(u["Rotation"]), 270); }},
        {"Rotation 45 is no turn",
         user(R"({"PresentationStateType":"USER","Rotation":45})"),
         {0, false, 1.0, 0.5, 0.5, 1, 0, 0},
         -1,
         -1,
         [](const Json::Value &, const Json::Value &u) { EXPECT_FALSE(u.isMember("Rotation")); }},
        {"texts and numbers of the wrong type",
         user(R"({"PresentationStateType":"USER","Rotation":"90","Invert":1,"Gamma":"2.0","WindowingMode":"STATIC"})"),
         {1, true, 2.0, 0.5, 0.5, 0, 0, 0},
         -1,
         -1,
         [](const Json::Value &, const Json::Value &u) {
             EXPECT_EQ(u["WindowingMode"], "STATIC"); // so that it reopens without windowing
             // A state without automatic windowing is saved without limits.
             EXPECT_FALSE(u.isMember("LimitLow"));
             EXPECT_DOUBLE_EQ(Json::asDouble(u["Gamma"]), 2.0);
         }},
        {"Rotation 90 then the horizontal mirror is state 7, saved as it came",
         user(R"({"PresentationStateType":"USER","Rotation":90,"MirrorMode":"HORIZONTAL"})"),
         {7, false, 1.0, 0.5, 0.5, 1, 0, 0},
         -1,
         -1,
         [](const Json::Value &, const Json::Value &u) {
             // A turn followed by a mirror equals the mirror followed by the opposite turn. So 90
             // degrees and then the mirror is the mirror with 270 degrees, 4 + 3 = 7. The vertical
             // mirror differs by half a turn, which makes 5 in the next row.
             EXPECT_EQ(Json::asInt(u["Rotation"]), 90);
             EXPECT_EQ(u["MirrorMode"], "HORIZONTAL");
         }},
        {"the vertical mirror",
         user(R"({"PresentationStateType":"USER","Rotation":90,"MirrorMode":"VERTICAL"})"),
         {5, false, 1.0, 0.5, 0.5, 1, 0, 0},
         -1,
         -1,
         nullptr},
        {"gamma 0 is refused",
         user(R"({"PresentationStateType":"USER","Gamma":0})"),
         {0, false, 1.0, 0.5, 0.5, 1, 0, 0},
         -1,
         -1,
         nullptr},
        {"gamma 0.01 is taken",
         user(R"({"PresentationStateType":"USER","Gamma":0.01})"),
         {0, false, 0.01, 0.5, 0.5, 1, 0, 0},
         -1,
         -1,
         nullptr},
        {"gamma 10 is taken, brightness and contrast 0 too",
         user(R"({"PresentationStateType":"USER","Gamma":10,"Brightness":0,"Contrast":0})"),
         {0, false, 10.0, 0.0, 0.0, 1, 0, 0},
         -1,
         -1,
         [](const Json::Value &, const Json::Value &u) {
             // Zero is a valid setting and has to be written out, not treated as missing.
             EXPECT_DOUBLE_EQ(Json::asDouble(u["Brightness"]), 0.0);
             EXPECT_DOUBLE_EQ(Json::asDouble(u["Contrast"]), 0.0);
         }},
        {"out of range keeps the defaults",
         user(R"({"PresentationStateType":"USER","Brightness":101,"Contrast":-1})"),
         {0, false, 1.0, 0.5, 0.5, 1, 0, 0},
         -1,
         -1,
         [](const Json::Value &, const Json::Value &u) {
             EXPECT_DOUBLE_EQ(Json::asDouble(u["Gamma"]), 1.0);
             EXPECT_DOUBLE_EQ(Json::asDouble(u["Brightness"]), 0.5);
             EXPECT_DOUBLE_EQ(Json::asDouble(u["Contrast"]), 0.5);
             // The entry named no mode and opened as automatic. Saving writes that mode and its
             // limits out in full.
             EXPECT_EQ(u["WindowingMode"], "AUTOMATIC");
             EXPECT_DOUBLE_EQ(Json::asDouble(u["LimitLow"]), 0.0);
         }},
        {"the controller's own: ORIGINAL with the text Rotation 0, sign 1",
         states({R"({"PresentationStateType":"ORIGINAL","Rotation":"0","MirrorMode":"NONE"})", initial},
                "\"PixelIntensityRelationshipSign\":1,"),
         {0, true, 2.0, 0.5, 0.5, 1, 0.001, 0.002},
         2,
         998,
         [](const Json::Value &saved, const Json::Value &u) {
             // Sign 1 inverts the base and the view opens inverted, so there is no difference to
             // record.
             EXPECT_FALSE(u.isMember("Invert"));
             EXPECT_FALSE(u.isMember("MirrorMode"));
             EXPECT_EQ(Json::asInt(saved["PixelIntensityRelationshipSign"]), 1);
         }},
        {"an ORIGINAL turned by 90 degrees",
         states({R"({"PresentationStateType":"ORIGINAL","Rotation":90})"}),
         {1, false, 1.0, 0.5, 0.5, 1, 0, 0},
         -1,
         -1,
         [](const Json::Value &, const Json::Value &u) { EXPECT_FALSE(u.isMember("Rotation")); }},
        {"no JSON at all: the default set",
         "{not json",
         {0, false, 1.0, 0.5, 0.5, 0, 0, 0},
         -1,
         -1,
         [](const Json::Value &saved, const Json::Value &) { EXPECT_EQ(saved["PresentationStates"].size(), 1u); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Shares such as 0.001 need many samples to show: of the 12 in the small image that is
        // less than one sample.
        const QString path = c.windowMin >= 0 ? million : small;
        XrayImageView view;
        ASSERT_TRUE(view.setImage(path, c.metadata));
        expectOpened(view, c.opened);
        if (c.windowMin >= 0) {
            EXPECT_EQ(view.windowMin, c.windowMin);
            EXPECT_EQ(view.windowMax, c.windowMax);
            // A picture of some megabytes, rebuilt while the caller still
            // holds the last one: each keeps its own pixels.
            const QPixmap before = view.pixmap();
            // Applied without undo, so the picture is rebuilt but isOriginal() below is not
            // affected.
            view.applyImageOperation({Image::OperationInvert, 0, 0}, false);
            const QImage after = view.pixmap().toImage();
            // Column 499 holds the sample 500. The table is inverted by now, so the earlier
            // picture must show 255 minus its entry. If both pictures shared their pixels, one of
            // the two checks would fail.
            EXPECT_EQ(qRed(after.pixel(499, 0)), view.displayLut[500]);
            EXPECT_EQ(qRed(before.toImage().pixel(499, 0)), 255 - view.displayLut[500]);
            // Inverting again restores the opened state for the saving below, and leaves the
            // picture outdated, as the next check expects for both images.
            view.applyImageOperation({Image::OperationInvert, 0, 0}, false);
        }
        EXPECT_TRUE(view.pixmapOutdated);
        // The view counts as original as long as the text it was opened with has no USER entry,
        // even if an INITIAL entry has changed the settings.
        EXPECT_EQ(view.isOriginal(), c.metadata.indexOf("\"USER\"") < 0);

        // Saved twice: one USER entry, the later one.
        view.getImageMeta();
        const QByteArray text = view.getImageMeta();
        // Saving adds a USER entry to the view's own states, so from here on it is no longer
        // original.
        EXPECT_FALSE(view.isOriginal());
        const Json::Value saved = parse(text);
        const std::vector<Json::Value> users = userEntries(saved);
        // Two saves must leave one entry, and the ASSERT also guards the access to users[0] below.
        ASSERT_EQ(users.size(), 1u) << text.constData();
        for (const char *key : {"Gamma", "Brightness", "Contrast"})
            EXPECT_TRUE(users[0].isMember(key)) << key;
        if (c.check)
            c.check(saved, users[0]);

        // Reopened, the saved text gives the saved state.
        XrayImageView reopened;
        ASSERT_TRUE(reopened.setImage(path, text));
        // The relative values in the saved entry, applied to the same base, must lead back to the
        // settings first opened.
        expectOpened(reopened, c.opened);
    }
}

TEST_F(XrayImageViewTest, EveryStateReopensAsSavedOnEveryBase)
{
    const QString small = smallImage();
    // Together the bases cover all eight orientations. In the order of the list they are the
    // states 0, 1, 2, 3, 4, 7, 6 and 5, the last one with its angle given as text.
    const char *bases[] = {"",
                           R"("Rotation":90)",
                           R"("Rotation":180)",
                           R"("Rotation":270)",
                           R"("MirrorMode":"HORIZONTAL")",
                           R"("Rotation":90,"MirrorMode":"HORIZONTAL")",
                           R"("MirrorMode":"VERTICAL")",
                           R"("Rotation":"270","MirrorMode":"HORIZONTAL")"};
    for (const char *base : bases) {
        // The comma is added only for a base that is not empty, as the plain entry would otherwise
        // end in a stray comma and not be valid JSON.
        const QByteArray meta = QByteArray(R"({"PresentationStates":[{"PresentationStateType":"ORIGINAL")") +
                                (*base ? "," : "") + base + "}]}";
        for (int state = 0; state < 8; ++state) {
            XrayImageView view;
            ASSERT_TRUE(view.setImage(small, meta));
            // Set directly, so each state is reached from each base without a chain of operations.
            // Saving must then find the turn and mirror that lead from the base to this state, for
            // 64 pairs in all.
            view.imageOperations.imageState = state;
            // Zero differs from the default 0.5, so it shows whether the value was really saved
            // and read.
            view.imageOperations.brightness = 0.0;
            XrayImageView reopened;
            ASSERT_TRUE(reopened.setImage(small, view.getImageMeta()));
            EXPECT_EQ(reopened.imageOperations.imageState, state) << meta.constData();
            EXPECT_EQ(reopened.imageOperations.brightness, 0.0);
        }
    }
}

#ifdef HAVE_CONTROLLER_WRITER
TEST_F(XrayImageViewTest, PlateOfTheControllerOpensWithItsSideFile)
{
    std::vector<std::vector<uint16_t>> plate(40, std::vector<uint16_t>(30));
    // The samples grow from 1000 at the top left to 44773 at the bottom right. A whole column adds
    // at most 273, less than the 1500 between columns, so all 1200 values differ.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 30; ++x)
            plate[y][x] = static_cast<uint16_t>(1000 + 1500 * x + 7 * y);
    // Returns the common path without an ending, to which ".png" and ".json" are added below. An
    // empty result means that nothing can be opened.
    const std::string base = writeControllerPlate(
        QFile::encodeName(dir.path()).toStdString(), plate,
        {{"Deflash", "0"}, {"Range", "AutoGrayRange lo=0 up=1000000 htyp=3"}});
    ASSERT_FALSE(base.empty());
    const QByteArray meta = fileBytes(QString::fromStdString(base + ".json"));
    const Json::Value side = parse(meta);
    // The inversion expected further down rests on this sign, so a different value ends the test
    // here.
    ASSERT_EQ(Json::asInt(side["PixelIntensityRelationshipSign"]), 1);

    XrayImageView view;
    ASSERT_TRUE(view.setImage(QString::fromStdString(base + ".png"), meta));
    // The positions of the ORIGINAL and the INITIAL entry in the array of states.
    EXPECT_EQ(view.originalIndex, 0);
    EXPECT_EQ(view.initialIndex, 1);
    // The sign inverts the base; INITIAL cuts nothing at the dark end and
    // everything but one pixel at the bright end (shares up to 0.4).
    expectOpened(view, {0, true, 2.0, 0.5, 0.5, 1, 0.0, 1.0});
    // The low share is 0, so the window starts at the smallest sample itself. The high share stays
    // stored as 1.0, and only the search limits it to 0.4.
    EXPECT_EQ(view.windowMin, 1000);
    const QImage picture = view.pixmap().toImage();
    ASSERT_EQ(picture.size(), QSize(30, 40));
    savePicture(view.pixmap(), "xrayimageview_controller_plate.png");
    EXPECT_EQ(picture.pixel(0, 0), qRgb(255, 255, 255)); // inverted: the darkest sample is white
    // The last pixel holds the largest sample, which lies beyond the end of the window and turns
    // black.
    EXPECT_EQ(picture.pixel(29, 39), qRgb(0, 0, 0));

    XrayImageView reopened;
    ASSERT_TRUE(reopened.setImage(QString::fromStdString(base + ".png"), view.getImageMeta()));
    expectOpened(reopened, {0, true, 2.0, 0.5, 0.5, 1, 0.0, 1.0});
    // This is a further save of the same view, and it too replaces the USER entry instead of
    // adding one.
    EXPECT_EQ(userEntries(parse(view.getImageMeta())).size(), 1u);
}
#endif
