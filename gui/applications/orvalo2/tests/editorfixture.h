// What the image editor's tests share: the pictures of the editor (solid
// squares of known sizes and colours under "buttons:" and "icons:" of one
// screen type) and small 16-bit plates.
//
// The marker plate: background 20000 with a bright block (60000) in its
// upper left part, so a probe of the screen tells how the view turns and
// mirrors it. The gradient plate: sample 1000 + 250 x + 90 y, so a
// profile's steps tell the direction it runs in the image.
#pragma once

#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QSize>
#include <QString>

#include <cstdint>
#include <vector>

#include "pngfixture.h"
#include "screengeometrymanager.h"

namespace EditorFixture {

const uint16_t Background = 20000;
const uint16_t Marker = 60000;
// The bright block of the landscape marker plate (120 x 80).
const QRect MarkerBlock(20, 15, 20, 20);

struct Picture {
    const char *file; // below Resources/<type>/
    int width;        // design size, scaled by the X factor
    int height;
    QColor colour;
};

// The tools and controls each in a colour of its own.
const Picture Pictures[] = {
    {"buttons/MENUEDIT.PNG", 40, 40, QColor(200, 0, 0)},
    {"buttons/MENUSAVE.PNG", 40, 40, QColor(0, 0, 200)},
    {"buttons/ROTATE90CCW.PNG", 40, 40, QColor(250, 120, 0)},
    {"buttons/ROTATE90CW.PNG", 40, 40, QColor(250, 0, 120)},
    {"buttons/ROTATE180.PNG", 40, 40, QColor(120, 250, 0)},
    {"buttons/PROFILER.PNG", 40, 40, QColor(0, 250, 120)},
    {"buttons/BRIGHTNESS.PNG", 40, 40, QColor(120, 0, 250)},
    {"buttons/CONTRAST.PNG", 40, 40, QColor(0, 120, 250)},
    {"buttons/GAMMA.PNG", 40, 40, QColor(250, 250, 0)},
    {"buttons/INVERT.PNG", 40, 40, QColor(0, 250, 250)},
    {"buttons/MIRRORH.PNG", 40, 40, QColor(250, 0, 250)},
    {"buttons/MIRRORV.PNG", 40, 40, QColor(100, 50, 0)},
    {"buttons/HELP.PNG", 40, 40, QColor(0, 100, 50)},
    {"buttons/SAVE.PNG", 40, 40, QColor(50, 0, 100)},
    {"buttons/UNDO.PNG", 40, 40, QColor(150, 100, 0)},
    {"buttons/ABORT.PNG", 40, 40, QColor(0, 150, 100)},
    {"buttons/ZOOM.PNG", 40, 40, QColor(0, 200, 0)},
    {"buttons/ZOOM_PRESSED.PNG", 40, 40, QColor(0, 90, 0)},
    {"buttons/MENUCLOSE_TOLEFT.PNG", 20, 60, QColor(60, 60, 160)},
    {"buttons/MENUCLOSE_TORIGHT.PNG", 20, 60, QColor(160, 60, 60)},
    {"icons/auxiliar/SANDUHR.PNG", 24, 24, QColor(240, 200, 0)},
};

inline QSize scaled(const Picture &p)
{
    const ScreenGeometryManager *geo = ScreenGeometryManager::getInstance();
    return QSize(geo->scaleX(p.width), geo->scaleX(p.height));
}

inline const Picture &picture(const char *file)
{
    for (const Picture &p : Pictures)
        if (qstrcmp(p.file, file) == 0)
            return p;
    return Pictures[0];
}

inline bool writePicture(const QString &folder, const QString &file, QSize size, const QColor &colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = folder + QLatin1Char('/') + file;
    return QDir().mkpath(QFileInfo(path).path()) && image.save(path, "PNG");
}

// A light triangle pointing in the direction ("LEFT", "RIGHT", "UP",
// "DOWN"), for the arrows of the slider and the panel's scroll bar.
inline bool writeArrow(const QString &folder, const QString &file, int side, const char *direction)
{
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(QColor(40, 40, 40));
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(230, 230, 230));
    const qreal a = side * 0.25, b = side * 0.75, m = side / 2.0;
    if (qstrcmp(direction, "LEFT") == 0)
        painter.drawPolygon(QPolygonF({QPointF(a, m), QPointF(b, 2.0), QPointF(b, side - 2.0)}));
    else if (qstrcmp(direction, "RIGHT") == 0)
        painter.drawPolygon(QPolygonF({QPointF(b, m), QPointF(a, 2.0), QPointF(a, side - 2.0)}));
    else if (qstrcmp(direction, "UP") == 0)
        painter.drawPolygon(QPolygonF({QPointF(m, a), QPointF(side - 2.0, b), QPointF(2.0, b)}));
    else
        painter.drawPolygon(QPolygonF({QPointF(2.0, a), QPointF(side - 2.0, a), QPointF(m, b)}));
    painter.end();
    const QString path = folder + QLatin1Char('/') + file;
    return QDir().mkpath(QFileInfo(path).path()) && image.save(path, "PNG");
}

// Every picture of the editor into <base>/Resources/<type>/ for the screen
// type in force.
inline bool writePictures(const QString &base, const QString &type)
{
    const QString folder = base + QStringLiteral("/Resources/") + type;
    bool ok = true;
    for (const Picture &p : Pictures)
        ok = ok && writePicture(folder, QString::fromLatin1(p.file), scaled(p), p.colour);
    const int arrow = ScreenGeometryManager::getInstance()->scaleX(20);
    for (const char *direction : {"LEFT", "RIGHT", "UP", "DOWN"})
        for (const char *mode : {"ACTIVE", "PRESSED", "INACTIVE"})
            ok = ok && writeArrow(folder,
                                  QStringLiteral("buttons/ARROW_%1_%2.PNG")
                                      .arg(QString::fromLatin1(direction), QString::fromLatin1(mode)),
                                  arrow, direction);
    return ok;
}

// The marker plate, landscape (120 x 80) or portrait (80 x 120, the block
// likewise in its upper left part).
inline bool writeMarkerPlate(const QString &path, bool portrait = false)
{
    const int w = portrait ? 80 : 120, h = portrait ? 120 : 80;
    const QRect block = portrait ? QRect(15, 20, 20, 20) : MarkerBlock;
    std::vector<uint16_t> samples(size_t(w) * h, Background);
    for (int y = block.top(); y <= block.bottom(); ++y)
        for (int x = block.left(); x <= block.right(); ++x)
            samples[size_t(y) * w + x] = Marker;
    return PngFixture::grey(w, h, 16, samples).write(path);
}

inline uint16_t gradient(int x, int y)
{
    return uint16_t(1000 + 250 * x + 90 * y);
}

// The gradient plate, 200 x 140.
inline bool writeGradientPlate(const QString &path)
{
    const int w = 200, h = 140;
    std::vector<uint16_t> samples(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            samples[size_t(y) * w + x] = gradient(x, y);
    return PngFixture::grey(w, h, 16, samples).write(path);
}

// Metadata JSON with one presentation state of the type and members
// (a JSON object's members without braces).
inline QByteArray metaWithState(const char *type, const char *members)
{
    return QByteArray("{\"PatientID\": \"4711\", \"PresentationStates\": [{\"PresentationStateType\": \"") + type +
           "\", " + members + "}]}";
}

} // namespace EditorFixture
