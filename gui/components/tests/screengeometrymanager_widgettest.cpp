/*
 * Compares what ScreenGeometryManager returns with tables of numbers worked out beforehand,
 * covering scaling, fixed areas, font sizes, picture folders and rotation. The tests make a
 * manager of their own, give it a screen type where one is needed, and then read results through
 * its getters and its overloaded call operator. Two things reach beyond the manager: the locale
 * held by LanguageManager and Qt's search paths, which the fixture cleans up. Order matters where
 * language counts, because a manager picks up Japanese sizes and pictures in
 * updateLanguageDependencies(), not when the locale changes.
 */
#include <array>
#include <vector>

#include <QColor>
#include <QDir>
#include <QFontInfo>
#include <QImage>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "languagemanager.h"
#include "messagecapture.h"
#include "screengeometrymanager.h"

namespace {

// The enumerators also serve as row numbers of the font tables further down (c.table[type]), so
// they have to stay 0, 1 and 2 in this order.
const ScreenType AllTypes[] = {SCREEN_480x272, SCREEN_640x480, SCREEN_800x480};

QString str(const char *text)
{
    return QString::fromUtf8(text);
}

// Each test gets a manager of its own; the language and the picture search
// paths are global and are set back after each test.
class GeometryTest : public ::testing::Test {
protected:
    // The old locale is read before it is replaced, and every test then starts in German, whatever
    // the machine is set to.
    void SetUp() override
    {
        saved = LanguageManager::getInstance()->locale();
        setLanguage("de_DE");
    }
    // Runs after a failed ASSERT in the test body too, so one broken test does not pass its locale
    // or paths on to the next.
    void TearDown() override
    {
        LanguageManager::getInstance()->setLocale(saved);
        // An empty list removes the prefix altogether. MissingPicturesAreNull depends on this, as
        // it expects a new manager to find no pictures.
        for (const char *prefix : {"icons", "buttons", "elements", "gifs"})
            QDir::setSearchPaths(str(prefix), {});
    }
    // Changes the locale for the whole process. A manager that already exists needs
    // updateLanguageDependencies() before its Japanese sizes or pictures follow.
    static void setLanguage(const char *name) { LanguageManager::getInstance()->setLocale(QLocale(str(name))); }

    QLocale saved;
};

// The factors are screen size over the 480x272 design size: 640/480 = 1.333, 800/480 = 1.667 and
// 480/272 = 1.765. Products go to the nearest integer, also below zero: 30 * 1.765 = 52.9 gives
// 53, and -1 * 1.765 = -1.76 gives -2.
TEST_F(GeometryTest, FactorsAndScaledNumbers)
{
    struct Case {
        ScreenType type;
        float factorX, factorY;
        // The inputs of 1 show the rounding in both directions: on 640x480, X gives 1.33 and so 1,
        // while Y gives 1.76 and so 2.
        int x30, y30, xMinus30, yMinus1, x1, y1;
    };
    const Case cases[] = {
        {SCREEN_480x272, 1.0f, 1.0f, 30, 30, -30, -1, 1, 1},
        {SCREEN_640x480, 1.3333334f, 1.7647059f, 40, 53, -40, -2, 1, 2},
        {SCREEN_800x480, 1.6666666f, 1.7647059f, 50, 53, -50, -2, 2, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.type));
        ScreenGeometryManager geo;
        geo.setScreenType(c.type);
        EXPECT_EQ(geo.screenType(), c.type);
        EXPECT_FLOAT_EQ(geo.scaleFactorX(), c.factorX);
        EXPECT_FLOAT_EQ(geo.scaleFactorY(), c.factorY);
        EXPECT_EQ(geo.scaleX(30), c.x30);
        EXPECT_EQ(geo.scaleY(30), c.y30);
        EXPECT_EQ(geo.scaleX(-30), c.xMinus30);
        EXPECT_EQ(geo.scaleY(-1), c.yMinus1);
        EXPECT_EQ(geo.scaleX(1), c.x1);
        EXPECT_EQ(geo.scaleY(1), c.y1);
        EXPECT_EQ(geo.scaleX(0), 0);
        // Both numbers go through the X factor, the height included. On 640x480 the result is (40,
        // 1); the Y factor would have made the height 2.
        EXPECT_EQ(geo.scaleX(30, 1), QSize(c.x30, c.x1));
        EXPECT_EQ(geo.scaleXSquared(30), QSize(c.x30, c.x30));
    }
}

// A manager is usable before setScreenType(): it acts as the 480x272 design screen with both
// factors at 1, so values pass through unchanged.
TEST_F(GeometryTest, DesignValuesStayUntilTheScreenTypeIsSet)
{
    ScreenGeometryManager geo;
    EXPECT_FLOAT_EQ(geo.scaleFactorX(), 1.0f);
    EXPECT_FLOAT_EQ(geo.scaleFactorY(), 1.0f);
    EXPECT_EQ(geo.scaleX(123), 123);
    EXPECT_EQ(geo(QRect(1, 2, 3, 4)), QRect(1, 2, 3, 4));
    EXPECT_EQ(geo.screenType(), SCREEN_480x272);
    EXPECT_EQ(geo.screenRotation(), 0);
    EXPECT_FALSE(geo.testMode);
    EXPECT_EQ(ScreenGeometryManager::getInstance(), ScreenGeometryManager::getInstance());
}

// Left, top, width and height are scaled and rounded one by one. With keepAspect the height takes
// the X factor, so that a square stays square: on 800x480 a height of 50 becomes 83 (50 * 1.667)
// instead of 88 (50 * 1.765).
TEST_F(GeometryTest, RectanglesPointsAndSizesRoundEachComponent)
{
    struct Case {
        ScreenType type;
        QRect design;
        bool keepAspect;
        QRect expected;
    };
    const Case cases[] = {
        {SCREEN_800x480, QRect(10, 20, 100, 50), false, QRect(17, 35, 167, 88)},
        {SCREEN_800x480, QRect(10, 20, 100, 50), true, QRect(17, 35, 167, 83)},
        // Edges are not rounded as a whole: the right edge of (1, 1, 1, 1)
        // would round to 3 on 640x480, the scaled width gives 1.
        {SCREEN_640x480, QRect(1, 1, 1, 1), false, QRect(1, 2, 1, 2)},
        {SCREEN_640x480, QRect(1, 1, 1, 1), true, QRect(1, 2, 1, 1)},
        // A rectangle of negative width keeps it, scaled.
        {SCREEN_640x480, QRect(30, 30, -30, 30), false, QRect(40, 53, -40, 53)},
        {SCREEN_480x272, QRect(10, 20, 100, 50), true, QRect(10, 20, 100, 50)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.type) << (c.keepAspect ? " keepAspect" : ""));
        ScreenGeometryManager geo;
        geo.setScreenType(c.type);
        EXPECT_EQ(geo(c.design, c.keepAspect), c.expected);
        // The size overload has to agree with the size part of the rectangle overload, with and
        // without the flag.
        EXPECT_EQ(geo(c.design.size(), c.keepAspect), c.expected.size());
        if (!c.keepAspect) {
            EXPECT_EQ(geo(c.design.topLeft()), c.expected.topLeft());
        }
    }
    // A rectangle's top is scaled by Y also with keepAspect; a point's y
    // follows the flag like a height.
    ScreenGeometryManager geo;
    geo.setScreenType(SCREEN_800x480);
    EXPECT_EQ(geo(QPoint(10, 20)), QPoint(17, 35));
    // 20 * 1.667 = 33.3 gives 33 here, whereas the rectangle at the same place keeps its top at 35
    // under the same flag.
    EXPECT_EQ(geo(QPoint(10, 20), true), QPoint(17, 33));
    EXPECT_EQ(geo(QSize(100, 50)), QSize(167, 88));
    EXPECT_EQ(geo(QSize(100, 50), true), QSize(167, 83));
}

TEST_F(GeometryTest, AreasOfEachScreenType)
{
    struct Case {
        ScreenType type;
        ScreenArea area;
        // Edges are inclusive, as in QRect: right 479 means a width of 480, and an area ending at
        // row 29 is followed by one starting at row 30.
        int left, top, right, bottom;
    };
    // These are fixed layouts and not scaled ones: the status bar has 30 rows on 480x272 but 40 on
    // 640x480, where the Y factor would give 53. AREA_INFO_CONTENT runs from the top of the info
    // field to the bottom of the content area.
    const Case cases[] = {
        {SCREEN_480x272, AREA_SCREEN, 0, 0, 479, 271},    {SCREEN_480x272, AREA_STATUSBAR, 0, 0, 479, 29},
        {SCREEN_480x272, AREA_INFO, 0, 30, 479, 59},      {SCREEN_480x272, AREA_CONTENT, 0, 60, 479, 240},
        {SCREEN_480x272, AREA_MENUBAR, 0, 241, 479, 271}, {SCREEN_480x272, AREA_INFO_CONTENT, 0, 30, 479, 240},
        {SCREEN_640x480, AREA_SCREEN, 0, 0, 639, 479},    {SCREEN_640x480, AREA_STATUSBAR, 0, 0, 639, 39},
        {SCREEN_640x480, AREA_INFO, 0, 40, 639, 134},     {SCREEN_640x480, AREA_CONTENT, 0, 135, 639, 421},
        {SCREEN_640x480, AREA_MENUBAR, 0, 422, 639, 479}, {SCREEN_640x480, AREA_INFO_CONTENT, 0, 40, 639, 421},
        {SCREEN_800x480, AREA_SCREEN, 0, 0, 799, 479},    {SCREEN_800x480, AREA_STATUSBAR, 0, 0, 799, 46},
        {SCREEN_800x480, AREA_INFO, 0, 47, 799, 86},      {SCREEN_800x480, AREA_CONTENT, 0, 87, 799, 418},
        {SCREEN_800x480, AREA_MENUBAR, 0, 419, 799, 479}, {SCREEN_800x480, AREA_INFO_CONTENT, 0, 47, 799, 418},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << int(c.type) << " area " << int(c.area));
        ScreenGeometryManager geo;
        geo.setScreenType(c.type);
        // Area rectangles are screen pixels: the same whatever the factors.
        EXPECT_EQ(geo(c.area), QRect(QPoint(c.left, c.top), QPoint(c.right, c.bottom)));
    }
}

// Values outside the enums are accepted and replaced: a screen type by SCREEN_480x272, an area by
// the whole screen, a font step by step 0.
TEST_F(GeometryTest, UnknownValuesFallBackWithAWarning)
{
    // Has to exist before the first bad value is passed, or its warning would not be counted.
    MessageCapture messages;
    ScreenGeometryManager geo;
    geo.setScreenType(ScreenType(7));
    EXPECT_EQ(geo.screenType(), SCREEN_480x272);
    EXPECT_FLOAT_EQ(geo.scaleFactorX(), 1.0f);
    EXPECT_EQ(geo(ScreenArea(6)), QRect(0, 0, 480, 272));
    EXPECT_EQ(geo(ScreenArea(-1)), QRect(0, 0, 480, 272));
    EXPECT_EQ(geo(FontSize(12)), geo(FontSize(0)));
    EXPECT_EQ(geo(FontSize(-3)), geo(FontSize(0)));
    // One warning per bad value: type 7, areas 6 and -1, steps 12 and -3. The valid step 0 used
    // for comparison adds none.
    EXPECT_EQ(messages.containing(str("W ScreenGeometryManager: unknown")).size(), 5);
}

using FontRow = std::array<int, 12>;

// Rows are screen types and columns are font steps. This table holds for the empty family and for
// names without a table of their own.
const FontRow Default[3] = {{14, 12, 16, 18, 12, 12, 22, 18, 16, 14, 22, 24},
                            {18, 16, 20, 18, 20, 17, 30, 20, 18, 16, 36, 60},
                            {22, 20, 26, 22, 26, 26, 36, 26, 20, 16, 36, 60}};
const FontRow DejaVu[3] = {{12, 11, 14, 12, 14, 14, 19, 14, 11, 8, 19, 32},
                           {14, 13, 18, 14, 18, 15, 24, 18, 14, 10, 24, 40},
                           {22, 20, 26, 22, 26, 26, 36, 26, 20, 16, 36, 60}};
// Differs from DejaVu in the 800x480 row alone, for example 26 instead of 22 at step 0 and 72
// instead of 60 at step 11. A test of the Japanese sizes therefore needs that screen type.
const FontRow DejaVuJapanese[3] = {{12, 11, 14, 12, 14, 14, 19, 14, 11, 8, 19, 32},
                                   {14, 13, 18, 14, 18, 15, 24, 18, 14, 10, 24, 40},
                                   {26, 24, 32, 26, 32, 32, 42, 32, 24, 18, 42, 72}};
// The first two rows equal Default; the 800x480 row is one to three points smaller, such as 57
// instead of 60 at step 11.
const FontRow Petita[3] = {{14, 12, 16, 18, 12, 12, 22, 18, 16, 14, 22, 24},
                           {18, 16, 20, 18, 20, 17, 30, 20, 18, 16, 36, 60},
                           {21, 19, 25, 21, 25, 25, 34, 25, 19, 15, 34, 57}};

// Collects steps 0 to 11, all valid, so no fallback to step 0 can hide in the row.
FontRow fontRow(const ScreenGeometryManager &geo)
{
    FontRow row{};
    for (int i = 0; i < 12; ++i)
        row[size_t(i)] = geo(FontSize(i));
    return row;
}

// Works on a copy, so the shared table stays as it is. Integer division drops the remainder: 11
// becomes 5 and 19 becomes 9.
FontRow halved(FontRow row)
{
    for (int &v : row)
        v /= 2;
    return row;
}

// The family picks the table, Japanese swaps it for "DejaVu Sans" but not for the other families
// tried, and test mode halves the result under the C locale.
TEST_F(GeometryTest, FontSizesFollowFamilyLanguageAndTestMode)
{
    struct Case {
        const char *family;
        const char *language;
        bool testMode;
        // Points to the first of three rows; the screen type selects the row.
        const FontRow *table;
        bool halve;
    };
    const Case cases[] = {
        {"", "de_DE", false, Default, false},
        {"Sans Serif", "ja_JP", false, Default, false},
        {"DejaVu Sans", "de_DE", false, DejaVu, false},
        {"DejaVu Sans", "ja_JP", false, DejaVuJapanese, false},
        // The family is compared as written.
        {"dejavu sans", "de_DE", false, Default, false},
        {"PetitaMedium", "ja_JP", false, Petita, false},
        // Halved in test mode under the C locale only.
        {"", "C", true, Default, true},
        {"DejaVu Sans", "C", true, DejaVu, true},
        {"", "de_DE", true, Default, false},
        {"", "C", false, Default, false},
    };
    for (const Case &c : cases) {
        for (ScreenType type : AllTypes) {
            SCOPED_TRACE(testing::Message()
                         << c.family << " " << c.language << (c.testMode ? " test mode" : "") << " type " << int(type));
            // The locale is set before updateLanguageDependencies() is called, because that call
            // is what makes the manager choose between the two DejaVu tables.
            setLanguage(c.language);
            ScreenGeometryManager geo;
            geo.setScreenType(type);
            geo.setFontFamily(str(c.family));
            geo.updateLanguageDependencies();
            geo.testMode = c.testMode;
            const FontRow &row = c.table[type];
            EXPECT_EQ(fontRow(geo), c.halve ? halved(row) : row);
        }
    }
}

// Follows step 11 on 800x480 through the language changes: it stays 60 after the switch to
// Japanese, becomes 72 once the manager is updated, and returns to 60 after English and another
// update.
TEST_F(GeometryTest, JapaneseSizesOnlyAfterTheLanguageIsReadAgain)
{
    ScreenGeometryManager geo;
    geo.setScreenType(SCREEN_800x480);
    geo.setFontFamily(str("DejaVu Sans"));
    EXPECT_EQ(geo(FontSize(11)), 60);
    setLanguage("ja_JP");
    EXPECT_EQ(geo(FontSize(11)), 60);
    geo.updateLanguageDependencies();
    EXPECT_EQ(geo(FontSize(11)), 72);
    setLanguage("en_GB");
    geo.updateLanguageDependencies();
    EXPECT_EQ(geo(FontSize(11)), 60);

    // The test-mode rule reads the locale at each call.
    geo.testMode = true;
    EXPECT_EQ(geo(FontSize(11)), 60);
    setLanguage("C");
    // 60 / 2 = 30 without an update in between, unlike the change of table above.
    EXPECT_EQ(geo(FontSize(11)), 30);
}

TEST_F(GeometryTest, ApplicationFontTakesTheFamily)
{
    ScreenGeometryManager geo;
    // Remembered to show at the end that a new manager still starts with this family:
    // setFontFamily() acts on its own manager and leaves the default alone.
    const QString before = geo.font().family();
    // Starts after the constructor has run, so the counts below cover setFontFamily() and the
    // calls after it.
    MessageCapture messages;
    geo.setFontFamily(str("DejaVu Sans"));
    EXPECT_EQ(geo.font().family(), str("DejaVu Sans"));
    EXPECT_EQ(geo.fixedFont(), geo.font());
    // The family is installed, so sizes and metrics are the same everywhere.
    EXPECT_EQ(QFontInfo(geo.font()).family(), str("DejaVu Sans"));
    // The Japanese font is not on this machine: only the message tells.
    EXPECT_EQ(messages.containing(str("adding font")).size(), 1);
    // -1 is what QFontDatabase::addApplicationFont() returns when a font could not be loaded.
    EXPECT_EQ(messages.containing(str("returns:  -1")).size(), 1);
    EXPECT_EQ(messages.containing(str("Font Family:")).size(), 1);
    EXPECT_EQ(ScreenGeometryManager().font().family(), before);
}

// The path is base, "/Resources/", the type's folder and the prefix, so "app" on 800x480 gives
// "app/Resources/800x480/icons". An empty base leaves a path that starts at the root.
TEST_F(GeometryTest, SearchPathsOfTheScreenType)
{
    struct Case {
        const char *base;
        ScreenType type;
        const char *folder;
    };
    const Case cases[] = {
        {"app", SCREEN_800x480, "app/Resources/800x480/"},
        {"app", SCREEN_640x480, "app/Resources/640x480/"},
        {"/opt/gui", SCREEN_480x272, "/opt/gui/Resources/480x272/"},
        {"", SCREEN_480x272, "/Resources/480x272/"},
    };
    ScreenGeometryManager geo; // one manager: each type replaces the paths of the one before
    for (const Case &c : cases) {
        SCOPED_TRACE(c.folder);
        // The base goes in before the type, so that the type's paths are built from this case's
        // base.
        geo.setBasePath(str(c.base));
        geo.setScreenType(c.type);
        for (const char *prefix : {"icons", "buttons", "elements", "gifs"})
            EXPECT_EQ(QDir::searchPaths(str(prefix)), QStringList{str(c.folder) + str(prefix)}) << prefix;
    }
}

// With W and H as the unrotated width and height, 90 maps (x, y) to (y, W - x), 180 to (W - x, H -
// y) and 270 to (H - y, x). On 480x272, (10, 20) at 90 gives (20, 480 - 10) = (20, 470). Angles
// from 90 up to 359 drop to the quarter turn below, so 179 counts as 90; 45, 360 and -90 count as
// 0.
TEST_F(GeometryTest, RotationAndDisplayCoordinates)
{
    struct Case {
        ScreenType type;
        // Angles passed to setScreenRotation() in this order; an empty list means it is never
        // called.
        std::vector<int> calls;
        int rotation;
        QPoint origin; // where (0, 0) goes
        QPoint point;  // where (10, 20) goes
    };
    const Case cases[] = {
        {SCREEN_480x272, {90}, 90, QPoint(0, 480), QPoint(20, 470)},
        {SCREEN_480x272, {179}, 90, QPoint(0, 480), QPoint(20, 470)},
        {SCREEN_480x272, {180}, 180, QPoint(480, 272), QPoint(470, 252)},
        {SCREEN_480x272, {270}, 270, QPoint(272, 0), QPoint(252, 10)},
        {SCREEN_480x272, {359}, 270, QPoint(272, 0), QPoint(252, 10)},
        {SCREEN_800x480, {90}, 90, QPoint(0, 800), QPoint(20, 790)},
        {SCREEN_800x480, {270}, 270, QPoint(480, 0), QPoint(460, 10)},
        // No rotation: the identity.
        {SCREEN_480x272, {}, 0, QPoint(0, 0), QPoint(10, 20)},
        {SCREEN_480x272, {0}, 0, QPoint(0, 0), QPoint(10, 20)},
        {SCREEN_480x272, {45}, 0, QPoint(0, 0), QPoint(10, 20)},
        {SCREEN_480x272, {360}, 0, QPoint(0, 0), QPoint(10, 20)},
        {SCREEN_480x272, {-90}, 0, QPoint(0, 0), QPoint(10, 20)},
        // A second call composes with the first; 0 keeps what is there and
        // another value sets the rotation 0 but keeps the transform.
        {SCREEN_480x272, {90, 90}, 90, QPoint(480, 480), QPoint(470, 460)},
        {SCREEN_480x272, {90, 0}, 90, QPoint(0, 480), QPoint(20, 470)},
        {SCREEN_480x272, {90, 45}, 0, QPoint(0, 480), QPoint(20, 470)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << int(c.type) << " calls " << c.calls.size() << " to "
                                        << c.rotation);
        // Needs to be new for each case, since the transform builds up over calls. Two calls with
        // 90 take (10, 20) to (20, 470) and then to (470, 460), while screenRotation() still says
        // 90.
        ScreenGeometryManager geo;
        geo.setScreenType(c.type);
        for (int degrees : c.calls)
            geo.setScreenRotation(degrees);
        EXPECT_EQ(geo.screenRotation(), c.rotation);
        EXPECT_EQ(geo.toDisplayCoordinates(QPoint(0, 0)), c.origin);
        EXPECT_EQ(geo.toDisplayCoordinates(QPoint(10, 20)), c.point);
    }
}

// Of the four layouts APP_DRAVENIX alone changes the status bar's type to 1; the other areas stay
// 0 under all of them.
TEST_F(GeometryTest, StatusBarAreaTypeOfTheLayout)
{
    struct Case {
        AppType layout;
        int statusBar;
    };
    const Case cases[] = {{APP_DEFAULT, 0}, {APP_DRAVENIX, 1}, {APP_ORVALO2, 0}, {APP_PEMOVIEW, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.layout));
        ScreenGeometryManager geo;
        EXPECT_EQ(geo.applicationLayout(), APP_DEFAULT);
        geo.setApplicationLayout(c.layout);
        EXPECT_EQ(geo.applicationLayout(), c.layout);
        EXPECT_EQ(geo.areaType(AREA_STATUSBAR), c.statusBar);
        for (ScreenArea other : {AREA_SCREEN, AREA_INFO, AREA_CONTENT, AREA_MENUBAR, AREA_INFO_CONTENT})
            EXPECT_EQ(geo.areaType(other), 0);
    }
}

// The fixture pictures are squares of one colour, scaleX(16) pixels wide in
// the folder of each screen type.
void expectPicture(const QPixmap &pixmap, int side, QColor colour)
{
    // Leaves this helper when the picture is null, before its pixels are read; the calling test
    // itself goes on.
    ASSERT_FALSE(pixmap.isNull());
    EXPECT_EQ(pixmap.size(), QSize(side, side));
    EXPECT_EQ(pixmap.toImage().pixelColor(side / 2, side / 2), colour);
}

TEST_F(GeometryTest, IndicatorPicturesOfTheLanguageFromTheTypesFolder)
{
    // Green and red are the on and off pictures for German, blue and grey those for Japanese.
    const QColor green(0, 200, 0), red(200, 0, 0), blue(0, 0, 220), grey(128, 128, 128);
    for (ScreenType type : AllTypes) {
        SCOPED_TRACE(int(type));
        ScreenGeometryManager geo;
        geo.setBasePath(str(GUI_TEST_DATA));
        geo.setScreenType(type);
        // 16, 21 or 27 pixels depending on the type, so a picture taken from another type's folder
        // fails by its size.
        const int side = geo.scaleX(16);
        geo.updateLanguageDependencies();
        expectPicture(geo.getActivIcon(true), side, green);
        expectPicture(geo.getActivIcon(false), side, red);
        setLanguage("ja_JP");
        // Loads the pictures again; without it the manager would still hold the German ones.
        geo.updateLanguageDependencies();
        expectPicture(geo.getActivIcon(true), side, blue);
        expectPicture(geo.getActivIcon(false), side, grey);
        // The next screen type begins with the German pictures, so the language has to be back by
        // then.
        setLanguage("de_DE");
    }
}

TEST_F(GeometryTest, MissingPicturesAreNull)
{
    QTemporaryDir empty;
    // Without a real directory the base path below would not stand for an existing but empty
    // folder.
    ASSERT_TRUE(empty.isValid());
    // Made before any search path exists: the constructor finds nothing.
    ScreenGeometryManager geo;
    EXPECT_TRUE(geo.getActivIcon(true).isNull());
    EXPECT_TRUE(geo.getActivIcon(false).isNull());
    geo.setBasePath(empty.path());
    geo.setScreenType(SCREEN_640x480);
    // Looks for the pictures again, now with search paths set but no files behind them; the icons
    // have to stay null instead of causing a failure.
    geo.updateLanguageDependencies();
    EXPECT_TRUE(geo.getActivIcon(true).isNull());
    EXPECT_TRUE(geo.getActivIcon(false).isNull());
}

} // namespace
