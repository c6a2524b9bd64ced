// Screen geometry of the user interface.
//
// Sizes and positions are designed for a 480x272 display and scaled at run
// time to the configured screen type: x and widths by width / 480, y and
// heights by height / 272, each number rounded by itself, halves away from
// zero. The manager also gives the rectangles of the standard screen areas
// (already in screen pixels), the font size of each FontSize step for the
// screen type, font family and language, the application font, the display
// rotation, and the on/off indicator pictures of the current language.
//
// Pictures are found through the search-path prefixes "icons", "buttons",
// "elements" and "gifs", which setScreenType points at the folders of the
// screen type: <base path>/Resources/<W>x<H>/<prefix>.
//
// Start-up sets it up in this order: setBasePath, setScreenType,
// setScreenRotation, setFontFamily, setApplicationLayout, and
// updateLanguageDependencies once the icons can be found. Until
// setScreenType runs the factors are 1.0 and design values come back as
// they are.
//
// Event-loop thread only; nothing is locked.
#pragma once

#include <QFont>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTransform>

// The display: 0 480x272, 1 640x480, 2 800x480.
enum ScreenType : int { SCREEN_480x272 = 0, SCREEN_640x480 = 1, SCREEN_800x480 = 2 };

// The standard areas of a screen. AREA_INFO_CONTENT is the info field and
// the content area together.
enum ScreenArea : int {
    AREA_SCREEN = 0,
    AREA_STATUSBAR = 1,
    AREA_INFO = 2,
    AREA_CONTENT = 3,
    AREA_MENUBAR = 4,
    AREA_INFO_CONTENT = 5
};

// The twelve font size steps, 0 to 11; the value of a step is a point size.
enum FontSize : int { FONTSIZE_FIRST = 0, FONTSIZE_LAST = 11 };

// The application layout, from the application's name.
enum AppType : int { APP_DEFAULT = 0, APP_DRAVENIX = 1, APP_ORVALO2 = 3, APP_PEMOVIEW = 4 };

class ScreenGeometryManager {
public:
    // The instance, created on the first call (also from static
    // initialisers) and never deleted.
    static ScreenGeometryManager *getInstance();

    // A manager of its own, in the state of a new instance (the program
    // uses the singleton).
    ScreenGeometryManager();
    virtual ~ScreenGeometryManager();
    ScreenGeometryManager(const ScreenGeometryManager &) = delete;
    ScreenGeometryManager &operator=(const ScreenGeometryManager &) = delete;

    // The folder that holds "Resources"; used by the next setScreenType.
    void setBasePath(const QString &path);
    // Type, picture search paths and scale factors. A type other than the
    // three is taken as SCREEN_480x272, with a warning.
    void setScreenType(ScreenType type);
    ScreenType screenType() const { return m_screenType; }
    // 90 to 179 gives 90, 180 to 269 gives 180, 270 to 359 gives 270, any
    // other value except 0 gives 0; 0 changes nothing. The transform of each
    // call is composed with the one before.
    void setScreenRotation(int degrees);
    int screenRotation() const { return m_rotation; }
    // The application font's family; "DejaVu Sans" and "PetitaMedium" have
    // font size tables of their own.
    void setFontFamily(const QString &family);
    // The layout; AppType 1 gives the status bar its reduced layout.
    void setApplicationLayout(AppType type);
    AppType applicationLayout() const { return m_appType; }
    // Reads the current language again: Japanese raises the font sizes of
    // "DejaVu Sans" on 800x480 and has its own indicator pictures.
    void updateLanguageDependencies();

    float scaleFactorX() const { return m_scaleX; }
    float scaleFactorY() const { return m_scaleY; }
    int scaleX(int x) const;
    int scaleY(int y) const;
    // The shortest side of the layout's smallest buttons, the status bar's
    // (25 design pixels high): no touch target is smaller on either side.
    int smallestTouchSide() const { return scaleY(SmallestTouchSideDesign); }
    static constexpr int SmallestTouchSideDesign = 25;
    // Both numbers scaled by the X factor.
    QSize scaleX(int w, int h) const;
    QSize scaleXSquared(int side) const;

    // Design rectangle, point and size in screen pixels. With keepAspect the
    // heights (and y of a point) are scaled by the X factor.
    QRect operator()(const QRect &rect, bool keepAspect = false) const;
    QPoint operator()(const QPoint &point, bool keepAspect = false) const;
    QSize operator()(const QSize &size, bool keepAspect = false) const;

    // The rectangle of an area on the current screen type; an unknown area
    // gives the whole screen, with a warning.
    QRect operator()(ScreenArea area) const;
    // The point size of a step; an unknown step gives step 0, with a
    // warning. In test mode under the C locale the sizes are halved.
    int operator()(FontSize size) const;

    QFont font() const { return m_font; }
    QFont fixedFont() const { return m_font; }

    // 1 for the status bar in the Dravenix layout, 0 otherwise.
    int areaType(ScreenArea area) const;

    // The indicator shown beside switch entries (null when its picture is
    // missing).
    const QPixmap &getActivIcon(bool on) const { return on ? m_activOn : m_activOff; }

    // A screen point in the coordinates of the rotated display.
    QPoint toDisplayCoordinates(QPoint point) const { return m_transform.map(point); }

    // Set while the self-tests run.
    bool testMode = false;

private:
    QFont m_font;
    ScreenType m_screenType = SCREEN_480x272;
    float m_scaleX = 1.0f;
    float m_scaleY = 1.0f;
    int m_fontFamily = 0;
    AppType m_appType = APP_DEFAULT;
    int m_statusBarAreaType = 0;
    QString m_basePath;
    int m_rotation = 0;
    QTransform m_transform;
    bool m_increasedFontSize = false;
    QPixmap m_activOn;
    QPixmap m_activOff;

    static ScreenGeometryManager *m_pInstance;
};
