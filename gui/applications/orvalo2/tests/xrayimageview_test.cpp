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

Q_IMPORT_PLUGIN(PngHalvikPlugin)

using Image::Operation;
using Image::OperationSet;

namespace {

// A Format_RGB16 sample image of the given size, filled by f(x, y).
QImage samples(int width, int height, const std::function<uint16_t(int, int)> &f)
{
    QImage image(width, height, QImage::Format_RGB16);
    for (int y = 0; y < height; ++y) {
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
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = static_cast<uint16_t>(i % 1000 + 1);
    return v;
}

int round257(int w)
{
    return static_cast<int>(std::lround(w / 257.0));
}

void savePicture(const QPixmap &pixmap, const char *name)
{
    QDir().mkpath(GUI_TEST_OUTPUT);
    EXPECT_TRUE(pixmap.save(QStringLiteral(GUI_TEST_OUTPUT "/") + QLatin1String(name)));
}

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
    const Json::Value &states = Json::member(meta, "PresentationStates");
    for (Json::ArrayIndex i = 0; states.isArray() && i < states.size(); ++i)
        if (Json::asString(Json::member(Json::element(states, i), "PresentationStateType")) == "USER")
            r.push_back(Json::element(states, i));
    return r;
}

class XrayImageViewTest : public ::testing::Test
{
protected:
    QString write(const PngFixture &f, const char *name)
    {
        const QString path = dir.filePath(QString::fromLatin1(name));
        EXPECT_TRUE(f.write(path));
        return path;
    }
    QString smallImage()
    {
        return write(PngFixture::grey(4, 3, 16, {1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000, 10000, 11000, 12000}),
                     "small.png");
    }
    QString millionImage()
    {
        PngFixture f = PngFixture::grey(1000, 1000, 16, uniformMillion());
        f.compressionLevel = 1;
        return write(f, "million.png");
    }

    QTemporaryDir dir;
};

} // namespace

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
            const int expect = v >= c.max ? 65535
                : v < c.min              ? 0
                                         : int(std::lround((v - c.min) * (65535.0 / (c.max - c.min))));
            if (view.windowLut[v] != expect) {
                ADD_FAILURE() << "windowLut[" << v << "] = " << view.windowLut[v] << ", expected " << expect;
                break;
            }
        }
    }

    // The histogram skips 0 and everything above 65520.
    XrayImageView view;
    view.image = samples(5, 1, [](int x, int) { return uint16_t(std::vector<int>{0, 1, 65520, 65521, 65535}[x]); });
    view.calculateHistogram();
    EXPECT_EQ(view.histogramCount, 2);
    EXPECT_EQ(view.histogram[1], 1u);
    EXPECT_EQ(view.histogram[65520], 1u);
    EXPECT_EQ(view.histogram[65521], 0u);
}

TEST_F(XrayImageViewTest, DisplayCurve)
{
    XrayImageView view;
    view.calculateWindow(); // no windowing
    view.calculateLut();
    for (int v = 0; v < 65536; v += 7)
        ASSERT_EQ(view.displayLut[v], round257(view.windowLut[v])) << v;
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
         [](const XrayImageView &w) { EXPECT_EQ(w.displayLut[16384], int(std::lround(std::sqrt(w.windowLut[16384] / 65535.0) * 255))); }},
        {"brightness above the middle lowers the curve", 1.0, 0.5, 0.7, false,
         [](const XrayImageView &w) {
             EXPECT_LT(w.displayLut[32768], 128);
             EXPECT_EQ(w.displayLut[0], 0);
         }},
        {"contrast above the middle steepens it round the middle", 1.0, 0.7, 0.5, false,
         [](const XrayImageView &w) {
             EXPECT_NEAR(w.displayLut[32768], 128, 1);
             EXPECT_LT(w.displayLut[16384], 60);
             EXPECT_GT(w.displayLut[49152], 195);
             EXPECT_EQ(w.displayLut[60000], 255);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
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
    view.pixmap();
    ASSERT_FALSE(view.pixmapOutdated);

    const struct {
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
        const Operation result = view.applyImageOperation(s.op, true);
        EXPECT_EQ(result.type, s.resultType);
        EXPECT_EQ(view.pixmapOutdated, s.outdated);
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
        EXPECT_EQ(op.previousValue, u.value);
        view.applyImageOperation(op, false);
    }
    EXPECT_TRUE(view.isUndoStackEmpty());
    EXPECT_TRUE(view.isOriginal());
    EXPECT_EQ(view.imageOperations.imageState, 0);
    EXPECT_EQ(view.imageOperations.gamma, 1.0);
    EXPECT_EQ(view.imageOperations.contrast, 0.4);
    EXPECT_FALSE(view.imageOperations.invert);
    const Operation none = view.undo();
    EXPECT_EQ(none.type, Image::OperationNone);
    EXPECT_EQ(none.value, 0.0);
}

TEST_F(XrayImageViewTest, BorderGreyAndAutomaticTurn)
{
    XrayImageView view;
    view.calculateWindow();
    view.calculateLut();
    view.image = samples(1, 1, [](int, int) { return uint16_t(40000); });
    EXPECT_EQ(view.getAverageBorderColor(), view.displayLut[40000]);

    // 3 by 3: the inner sample is no border; corners count twice.
    view.image = samples(3, 3, [](int x, int y) { return uint16_t(x == 1 && y == 1 ? 65535 : (x + y == 0 ? 25700 : 0)); });
    EXPECT_EQ(view.getAverageBorderColor(), (2 * 100) / 12);
    view.image = QImage(3, 3, QImage::Format_RGB32);
    EXPECT_EQ(view.getAverageBorderColor(), 0);

    EXPECT_EQ(view.objectSpecificOperation(), Image::OperationNone); // no picture yet
    const struct {
        int width, height, op;
    } turns[] = {{2, 3, Image::OperationRotate90CW}, {3, 2, Image::OperationNone}, {3, 3, Image::OperationNone}};
    for (const auto &t : turns) {
        view.image = samples(t.width, t.height, [](int, int) { return uint16_t(1); });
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
    EXPECT_EQ(reinterpret_cast<const uint16_t *>(view.image.constScanLine(0))[0], 65280);
    EXPECT_EQ(reinterpret_cast<const uint16_t *>(view.image.constScanLine(0))[1], 4096);
    EXPECT_EQ(view.histogram[65280], 1u);
    EXPECT_EQ(view.histogramCount, 2);

    // A failed load leaves the view as it was.
    ASSERT_TRUE(writeBytes(dir.filePath("bad.png"), "no PNG"));
    EXPECT_FALSE(view.loadImage(dir.filePath("bad.png")));
    EXPECT_FALSE(view.setImage(dir.filePath("missing.png"), "{}"));
    EXPECT_EQ(view.image.size(), QSize(2, 1));
    EXPECT_EQ(view.histogramCount, 2);

    // A ramp opened without metadata shows through the default set at once,
    // and its first adjustment keeps it visible.
    PngFixture ramp = PngFixture::grey(256, 64, 16, {});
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
    EXPECT_EQ(qRed(picture.pixel(64, 10)), int(std::lround(std::sqrt(64 / 255.0) * 255)));

    shown.applyImageOperation({Image::OperationInvert, 0, 0}, true);
    picture = shown.pixmap().toImage();
    savePicture(shown.pixmap(), "xrayimageview_ramp_inverted.png");
    EXPECT_EQ(picture.pixel(0, 10), qRgb(255, 255, 255));
    EXPECT_EQ(picture.pixel(255, 10), qRgb(0, 0, 0));
    // Orientation is the editor's: the picture stays as stored.
    shown.applyImageOperation({Image::OperationRotate90CCW, 0, 0}, true);
    EXPECT_EQ(shown.pixmap().size(), QSize(256, 64));
}
