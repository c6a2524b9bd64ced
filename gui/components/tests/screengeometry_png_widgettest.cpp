// The screen geometry as a user sees it: for each screen type a picture of
// the screen's size with the status bar, info field, content area and menu
// bar in colours of their own and one line of text per font size step. The
// pictures are kept in the build folder (test_output) for a look by eye.
#include <array>
#include <cmath>
#include <ostream>

#include <QDir>
#include <QFileInfo>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QPixmap>

#include <gtest/gtest.h>

#include "languagemanager.h"
#include "screengeometrymanager.h"

namespace {

QString str(const char *text)
{
    return QString::fromUtf8(text);
}

// Point sizes of "DejaVu Sans" for the steps 0 to 11.
using FontRow = std::array<int, 12>;

struct ScreenCase {
    ScreenType type;
    int width, height;
    const char *folder;
    FontRow sizes;
};

const ScreenCase Screens[] = {
    {SCREEN_480x272, 480, 272, "480x272", {12, 11, 14, 12, 14, 14, 19, 14, 11, 8, 19, 32}},
    {SCREEN_640x480, 640, 480, "640x480", {14, 13, 18, 14, 18, 15, 24, 18, 14, 10, 24, 40}},
    {SCREEN_800x480, 800, 480, "800x480", {22, 20, 26, 22, 26, 26, 36, 26, 20, 16, 36, 60}},
};

void PrintTo(const ScreenCase &c, std::ostream *out)
{
    *out << c.folder;
}

const QColor Gap(255, 0, 255);
const QColor AreaColours[5] = {Gap, QColor(30, 60, 140), QColor(30, 120, 60), QColor(90, 90, 90), QColor(140, 50, 30)};
const QColor Text(255, 255, 255);
const QColor PictureGreen(0, 200, 0);

// Cap height of "DejaVu Sans" in em (1493 of 2048 font units).
constexpr double DejaVuCapHeight = 1493.0 / 2048.0;

// A pixel that is more text than background (every area colour has all
// channels at 140 or below).
bool isInk(QRgb pixel)
{
    return qRed(pixel) > 200 && qGreen(pixel) > 200 && qBlue(pixel) > 200;
}

// Height in pixels of the ink inside the rectangle, 0 when there is none.
int inkHeight(const QImage &image, const QRect &box)
{
    int top = -1, bottom = -1;
    const QRect inside = box & image.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (isInk(image.pixel(x, y))) {
                if (top < 0)
                    top = y;
                bottom = y;
                break;
            }
    return top < 0 ? 0 : bottom - top + 1;
}

class GeometryPictureTest : public ::testing::TestWithParam<ScreenCase> {
protected:
    void SetUp() override
    {
        saved = LanguageManager::getInstance()->locale();
        LanguageManager::getInstance()->setLocale(QLocale(str("de_DE")));
    }
    void TearDown() override { LanguageManager::getInstance()->setLocale(saved); }

    QLocale saved;
};

TEST_P(GeometryPictureTest, AreasTextAndPictureOfTheScreenType)
{
    const ScreenCase &c = GetParam();
    ScreenGeometryManager geo;
    geo.setBasePath(str(GUI_TEST_DATA));
    geo.setScreenType(c.type);
    geo.setFontFamily(str("DejaVu Sans"));
    geo.updateLanguageDependencies();
    ASSERT_EQ(QFontInfo(geo.font()).family(), str("DejaVu Sans")) << "fonts-dejavu-core is missing";

    const QRect screen = geo(AREA_SCREEN);
    ASSERT_EQ(screen, QRect(0, 0, c.width, c.height));
    QImage image(screen.size(), QImage::Format_RGB32);
    image.fill(Gap);
    QPainter painter(&image);

    // The four areas cover the screen without a gap.
    for (int area = AREA_STATUSBAR; area <= AREA_MENUBAR; ++area)
        painter.fillRect(geo(ScreenArea(area)), AreaColours[area]);
    painter.end();
    int gaps = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            gaps += image.pixelColor(x, y) == Gap;
    EXPECT_EQ(gaps, 0);

    // One line per font size step: the left column steps 0 to 5, the right
    // one 6 to 11. Each line begins with an "H" whose painted height is
    // checked against the point size of the table.
    painter.begin(&image);
    painter.setPen(Text);
    const int margin = geo.scaleX(8);
    const double pixelsPerPoint = image.logicalDpiY() / 72.0;
    struct Line {
        QRect hBox;
        int pointSize;
    };
    std::array<Line, 12> lines{};
    for (int column = 0; column < 2; ++column) {
        const int left = column * screen.width() / 2 + margin;
        const int right = (column + 1) * screen.width() / 2 - 2; // the edge column stays free for the probes
        int y = geo.scaleY(4);
        for (int step = column * 6; step < column * 6 + 6; ++step) {
            const int pointSize = geo(FontSize(step));
            EXPECT_EQ(pointSize, c.sizes[size_t(step)]) << "step " << step;
            QFont font = geo.font();
            font.setPointSize(pointSize);
            painter.setFont(font);
            const QFontMetrics metrics(font, &image);
            const QString text = QStringLiteral("H%1 %2pt").arg(step).arg(pointSize);
            EXPECT_LT(left + metrics.horizontalAdvance(text), right) << "step " << step << " too wide";
            const int baseline = y + metrics.ascent();
            painter.drawText(left, baseline, text);
            lines[size_t(step)] = {QRect(left, y, metrics.horizontalAdvance(QStringLiteral("H")), metrics.height()),
                                   pointSize};
            y += metrics.lineSpacing();
        }
        EXPECT_LE(y, screen.height()) << "column " << column << " runs off the screen";
    }

    // The indicator picture of this type's folder, in the content area's
    // lower right corner.
    const QString pictureName = str("icons:AKTIVIERT_JA.PNG");
    EXPECT_TRUE(QFileInfo(pictureName)
                    .absoluteFilePath()
                    .endsWith(str("/Resources/") + str(c.folder) + str("/icons/AKTIVIERT_JA.PNG")));
    const QPixmap picture(pictureName);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), geo.scaleXSquared(16));
    const QRect content = geo(AREA_CONTENT);
    const QPoint picturePlace(content.right() - margin - picture.width(),
                              content.bottom() - geo.scaleY(4) - picture.height());
    painter.drawPixmap(picturePlace, picture);
    painter.end();

    for (size_t step = 0; step < lines.size(); ++step) {
        const double expected = DejaVuCapHeight * lines[step].pointSize * pixelsPerPoint;
        EXPECT_NEAR(inkHeight(image, lines[step].hBox), expected, 1.5) << "step " << step;
    }

    // Edges of each area, on both sides of the screen, after everything
    // is painted.
    for (int area = AREA_STATUSBAR; area <= AREA_MENUBAR; ++area) {
        const QRect r = geo(ScreenArea(area));
        for (int x : {0, screen.width() - 1})
            for (int y : {r.top(), r.bottom()})
                EXPECT_EQ(image.pixelColor(x, y), AreaColours[area]) << "area " << area << " at " << x << "," << y;
        if (area < AREA_MENUBAR) {
            EXPECT_EQ(image.pixelColor(0, r.bottom() + 1), AreaColours[area + 1]) << "below area " << area;
        }
    }
    EXPECT_EQ(image.pixelColor(picturePlace + QPoint(picture.width() / 2, picture.height() / 2)), PictureGreen);

    const QString folder = str(GUI_TEST_OUTPUT);
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = folder + str("/screengeometry_") + str(c.folder) + str(".png");
    ASSERT_TRUE(image.save(file, "PNG"));
    EXPECT_EQ(QImage(file).size(), QSize(c.width, c.height));
}

INSTANTIATE_TEST_SUITE_P(ScreenTypes, GeometryPictureTest, ::testing::ValuesIn(Screens),
                         [](const ::testing::TestParamInfo<ScreenCase> &info) {
                             return std::string("Screen") + info.param.folder;
                         });

} // namespace
