/*
 * Maps positions, sizes and fonts designed for a 480x272 screen to the configured display, using
 * fixed tables and one scale factor per axis. setScreenType picks the table row that later lookups
 * read and derives the factors from the whole-screen rectangle of that row; setScreenRotation
 * takes its offsets from the same rectangle, so it has to come after it. setFontFamily and
 * updateLanguageDependencies decide which font table applies, and the latter also loads the
 * indicator pictures through the search paths that setScreenType has set.
 */
#include "screengeometrymanager.h"

#include <cmath>

#include <QDebug>
#include <QDir>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QStringList>

#include "languagemanager.h"
#include "scannerpath.h"

// Constant-initialised, so the pointer is already null when a static initialiser elsewhere calls
// getInstance, whatever order the initialisers run in.
ScreenGeometryManager *ScreenGeometryManager::m_pInstance = nullptr;

namespace {

// Row count of the tables below. setScreenType lets no other type through, so m_screenType can
// index them without a check.
constexpr int ScreenTypes = 3;
constexpr int Areas = 5; // area 5 is made from areas 2 and 3
constexpr int FontSteps = 12;

// Left, top, right, bottom, both edges inclusive.
struct AreaEdges {
    int left, top, right, bottom;
};

// Rows follow ScreenType, columns ScreenArea 0 to 4. The four bars of a row fill the height
// without gap or overlap: for 480x272 they are 30 + 30 + 181 + 31 = 272 pixels high. A changed
// edge needs its neighbour changed too.
const AreaEdges AreaTable[ScreenTypes][Areas] = {
    {{0, 0, 479, 271}, {0, 0, 479, 29}, {0, 30, 479, 59}, {0, 60, 479, 240}, {0, 241, 479, 271}},
    {{0, 0, 639, 479}, {0, 0, 639, 39}, {0, 40, 639, 134}, {0, 135, 639, 421}, {0, 422, 639, 479}},
    {{0, 0, 799, 479}, {0, 0, 799, 46}, {0, 47, 799, 86}, {0, 87, 799, 418}, {0, 419, 799, 479}},
};

using FontTable = int[ScreenTypes][FontSteps];

const FontTable fontsizes = {
    {14, 12, 16, 18, 12, 12, 22, 18, 16, 14, 22, 24},
    {18, 16, 20, 18, 20, 17, 30, 20, 18, 16, 36, 60},
    {22, 20, 26, 22, 26, 26, 36, 26, 20, 16, 36, 60},
};

const FontTable fontsizes_dejavu = {
    {12, 11, 14, 12, 14, 14, 19, 14, 11, 8, 19, 32},
    {14, 13, 18, 14, 18, 15, 24, 18, 14, 10, 24, 40},
    {22, 20, 26, 22, 26, 26, 36, 26, 20, 16, 36, 60},
};

// Differs from fontsizes_dejavu in the 800x480 row only, where step 0 is 26 instead of 22; on the
// smaller displays Japanese text keeps the same sizes.
const FontTable fontsizes_dejavu_jp = {
    {12, 11, 14, 12, 14, 14, 19, 14, 11, 8, 19, 32},
    {14, 13, 18, 14, 18, 15, 24, 18, 14, 10, 24, 40},
    {26, 24, 32, 26, 32, 32, 42, 32, 24, 18, 42, 72},
};

const FontTable fontsizes_petita = {
    {14, 12, 16, 18, 12, 12, 22, 18, 16, 14, 22, 24},
    {18, 16, 20, 18, 20, 17, 30, 20, 18, 16, 36, 60},
    {21, 19, 25, 21, 25, 25, 34, 25, 19, 15, 34, 57},
};

const char *const ResourceFolders[ScreenTypes] = {
    "/Resources/480x272/",
    "/Resources/640x480/",
    "/Resources/800x480/",
};

// Each word serves twice: as the search-path prefix in picture names and as the name of the
// subfolder it points to.
const char *const SearchPrefixes[] = {"icons", "buttons", "elements", "gifs"};

// Font with the Japanese glyphs, which other fonts fall back to.
const char *const JapaneseFontFile = "/usr/local/fonts/VLGothic/VL-Gothic-Regular.ttf";

enum FontFamilySelector { FamilyDefault = 0, FamilyDejaVu = 1, FamilyPetita = 2 };

// On 800x480 the X factor is 1.667 and the Y factor 1.765, so a design value of 25 becomes 42
// across (41.67) and 44 down (44.12).
int scaled(int value, float factor)
{
    return int(lroundf(float(value) * factor));
}

QRect areaRect(const AreaEdges &e)
{
    // The two-corner constructor of QRect counts both corners in, so edges 0 and 479 give a width
    // of 480. The scale factors rely on this.
    return QRect(QPoint(e.left, e.top), QPoint(e.right, e.bottom));
}

// Pixmaps need the application object of a graphical program; without one
// (a singleton made from a static initialiser, a program without display)
// the pictures stay null until the next call.
QPixmap loadPixmap(const char *name)
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return QPixmap();
    return QPixmap(QString::fromLatin1(name));
}

} // namespace

ScreenGeometryManager *ScreenGeometryManager::getInstance()
{
    if (!m_pInstance)
        m_pInstance = new ScreenGeometryManager;
    return m_pInstance;
}

ScreenGeometryManager::ScreenGeometryManager()
{
    setApplicationLayout(APP_DEFAULT);
    // The "icons" prefix may not be set yet at this point, which leaves the pictures null; the
    // language flag for the font sizes is valid from here on.
    updateLanguageDependencies();
}

ScreenGeometryManager::~ScreenGeometryManager() = default;

void ScreenGeometryManager::setBasePath(const QString &path)
{
    m_basePath = path;
}

void ScreenGeometryManager::setScreenType(ScreenType type)
{
    // The enum has int as its underlying type, so a converted number can hold a value without a
    // table row.
    if (type < 0 || type >= ScreenTypes) {
        qWarning().nospace() << "ScreenGeometryManager: unknown screen type " << int(type) << ", using 480x272";
        type = SCREEN_480x272;
    }
    // Stored before the area lookup below, which reads m_screenType to find the new screen's size.
    m_screenType = type;

    const QString resourcePath = m_basePath + QLatin1String(ResourceFolders[type]);
    for (const char *prefix : SearchPrefixes) {
        const QString word = QString::fromLatin1(prefix);
        // setSearchPaths replaces the earlier list, so after a change of type no picture comes
        // from the folder of the old one.
        QDir::setSearchPaths(word, QStringList{resourcePath + word});
        if (word != QLatin1String("gifs"))
            qDebug().noquote().nospace() << "path for " << word << ": " << QDir::searchPaths(word);
    }

    const QRect screen = (*this)(AREA_SCREEN);
    m_scaleX = float(screen.width()) / 480.0f;
    m_scaleY = float(screen.height()) / 272.0f;
    qDebug() << "ScreenScale: X=" << m_scaleX << "    Y=" << m_scaleY;
}

void ScreenGeometryManager::setScreenRotation(int degrees)
{
    if (degrees == 0)
        return;
    // Width and height of the unrotated screen; the offsets below move the turned picture back to
    // non-negative coordinates.
    const QRect screen = (*this)(AREA_SCREEN);
    const int w = screen.width();
    const int h = screen.height();
    if (degrees >= 90 && degrees < 180) {
        m_rotation = 90;
        // QTransform applies the last operation first: the point is turned, then shifted, giving
        // (y, w - x). On 480x272 the point (100, 50) becomes (50, 380).
        m_transform.translate(0, w);
        m_transform.rotate(-90);
    } else if (degrees >= 180 && degrees < 270) {
        m_rotation = 180;
        // Gives (w - x, h - y): on 480x272 the point (100, 50) becomes (380, 222).
        m_transform.translate(w, h);
        m_transform.rotate(-180);
    } else if (degrees >= 270 && degrees < 360) {
        m_rotation = 270;
        // Gives (h - y, x): on 480x272 the point (100, 50) becomes (222, 100).
        m_transform.translate(h, 0);
        m_transform.rotate(-270);
    } else {
        m_rotation = 0;
    }
    qDebug() << "ScreenRotation: " << m_rotation;
}

void ScreenGeometryManager::setFontFamily(const QString &family)
{
    qDebug() << "FontDatabase Families: " << QFontDatabase::families();

    const QString fontFile = QString::fromStdString(scannerPath(JapaneseFontFile));
    // Returns -1 when the file cannot be loaded; that is only logged, and the chosen family is set
    // all the same.
    const int id = QFontDatabase::addApplicationFont(fontFile);
    qDebug() << "adding font " << fontFile << " returns: " << id;

    m_font.setFamily(family);
    const QFontInfo info(m_font);
    qDebug() << "Font Family: " << family;
    qDebug() << "FontInfo: exactMatch=" << info.exactMatch() << " family=" << info.family();

    // Compares the requested family, not the one QFontInfo resolved, so the size table follows the
    // configuration even where the font is not installed.
    if (m_font.family() == QLatin1String("DejaVu Sans"))
        m_fontFamily = FamilyDejaVu;
    else if (m_font.family() == QLatin1String("PetitaMedium"))
        m_fontFamily = FamilyPetita;
    else
        m_fontFamily = FamilyDefault;
}

void ScreenGeometryManager::setApplicationLayout(AppType type)
{
    m_appType = type;
    m_statusBarAreaType = type == APP_DRAVENIX ? 1 : 0;
}

void ScreenGeometryManager::updateLanguageDependencies()
{
    // Keeps the language part of a name such as "ja_JP". The C locale is named just "C" and so
    // takes the branch without increased sizes.
    const QString language = LanguageManager::getInstance()->locale().name().left(2);
    qDebug() << "ScreenGeometryManager::updateLanguageDependencies() for " << language;
    if (language != QLatin1String("ja")) {
        qDebug() << "disabling increased font size.";
        m_increasedFontSize = false;
        // The "icons:" prefix resolves to the folder of the current screen type at load time, so a
        // later change of type needs this method called again.
        m_activOn = loadPixmap("icons:AKTIVIERT_JA.PNG");
        m_activOff = loadPixmap("icons:AKTIVIERT_NEIN.PNG");
    } else {
        qDebug() << "enabling increased font size.";
        m_increasedFontSize = true;
        m_activOn = loadPixmap("icons:AKTIVIERT_JA_VJA.PNG");
        m_activOff = loadPixmap("icons:INDIKATOR_EMPTY.PNG");
    }
}

int ScreenGeometryManager::scaleX(int x) const
{
    return scaled(x, m_scaleX);
}

int ScreenGeometryManager::scaleY(int y) const
{
    return scaled(y, m_scaleY);
}

QSize ScreenGeometryManager::scaleX(int w, int h) const
{
    return QSize(scaleX(w), scaleX(h));
}

QSize ScreenGeometryManager::scaleXSquared(int side) const
{
    const int s = scaleX(side);
    return QSize(s, s);
}

QRect ScreenGeometryManager::operator()(const QRect &rect, bool keepAspect) const
{
    // Position and size are rounded separately, so neighbours in the design may overlap or part by
    // a pixel: at factor 1.667, x 1 with width 1 gives 2 and 2, ending before 4, while x 2 gives
    // 3.
    return QRect(scaleX(rect.left()), scaleY(rect.top()), scaleX(rect.width()),
                 keepAspect ? scaleX(rect.height()) : scaleY(rect.height()));
}

QPoint ScreenGeometryManager::operator()(const QPoint &point, bool keepAspect) const
{
    return QPoint(scaleX(point.x()), keepAspect ? scaleX(point.y()) : scaleY(point.y()));
}

QSize ScreenGeometryManager::operator()(const QSize &size, bool keepAspect) const
{
    return QSize(scaleX(size.width()), keepAspect ? scaleX(size.height()) : scaleY(size.height()));
}

QRect ScreenGeometryManager::operator()(ScreenArea area) const
{
    const AreaEdges *row = AreaTable[m_screenType];
    // Has to precede the range check, since its value 5 equals Areas and has no column. On 480x272
    // the union spans rows 30 to 240.
    if (area == AREA_INFO_CONTENT)
        return areaRect(row[AREA_CONTENT]) | areaRect(row[AREA_INFO]);
    if (area < 0 || area >= Areas) {
        qWarning().nospace() << "ScreenGeometryManager: unknown screen area " << int(area)
                             << ", using the whole screen";
        return areaRect(row[AREA_SCREEN]);
    }
    return areaRect(row[area]);
}

int ScreenGeometryManager::operator()(FontSize size) const
{
    const FontTable *table = &fontsizes;
    // The language flag matters for this family only; the other two tables serve every language.
    if (m_fontFamily == FamilyDejaVu)
        table = m_increasedFontSize ? &fontsizes_dejavu_jp : &fontsizes_dejavu;
    else if (m_fontFamily == FamilyPetita)
        table = &fontsizes_petita;

    if (size < 0 || size >= FontSteps) {
        qWarning().nospace() << "ScreenGeometryManager: unknown font size " << int(size) << ", using size 0";
        size = FONTSIZE_FIRST;
    }
    const int value = (*table)[m_screenType][size];
    // Integer division rounds down, so a size of 19 becomes 9.
    if (testMode && LanguageManager::getInstance()->locale().language() == QLocale::C)
        return value / 2;
    return value;
}

int ScreenGeometryManager::areaType(ScreenArea area) const
{
    return area == AREA_STATUSBAR ? m_statusBarAreaType : 0;
}
