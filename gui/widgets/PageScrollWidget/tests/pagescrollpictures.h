// Pictures for the paged lists on one screen type, in solid colours, for
// the tests and the benchmark: the arrows and the radio icons under
// <base>/Resources/<W>x<H>/buttons.
#pragma once

#include <QColor>
#include <QDir>
#include <QImage>
#include <QSize>
#include <QString>

#include "screengeometrymanager.h"

namespace pagescrolltest {

inline QColor arrowColor()
{
    return QColor(0, 200, 0);
}
inline QColor arrowPressedColor()
{
    return QColor(0, 0, 200);
}
inline QColor radioOffColor()
{
    return QColor(128, 128, 128);
}
inline QColor radioOnColor()
{
    return QColor(220, 0, 0);
}

// Side of the arrow pictures of each screen type (the picture folders of
// the larger screens hold larger pictures).
inline int arrowSide(ScreenType type)
{
    return type == SCREEN_480x272 ? 20 : 33;
}

inline void writePicture(const QString &folder, const QString &name, QSize size, const QColor &color)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    image.save(folder + QLatin1Char('/') + name);
}

inline void writePagedListPictures(const QString &base, ScreenType type)
{
    const QString size = type == SCREEN_480x272   ? QStringLiteral("480x272")
                         : type == SCREEN_640x480 ? QStringLiteral("640x480")
                                                  : QStringLiteral("800x480");
    const QString buttons = base + QStringLiteral("/Resources/") + size + QStringLiteral("/buttons");
    QDir().mkpath(buttons);
    const QSize arrow(arrowSide(type), arrowSide(type));
    for (const char *direction : {"UP", "DOWN", "LEFT", "RIGHT"}) {
        const QString stem = QStringLiteral("ARROW_") + QLatin1String(direction);
        writePicture(buttons, stem + QStringLiteral("_ACTIVE.PNG"), arrow, arrowColor());
        writePicture(buttons, stem + QStringLiteral("_PRESSED.PNG"), arrow, arrowPressedColor());
        writePicture(buttons, stem + QStringLiteral("_INACTIVE.PNG"), arrow, radioOffColor());
    }
    const QSize radio(15 * arrowSide(type) / 20, 15 * arrowSide(type) / 20);
    writePicture(buttons, QStringLiteral("RADIOBUTTON_INACTIVE.PNG"), radio, radioOffColor());
    writePicture(buttons, QStringLiteral("RADIOBUTTON_ACTIVE.PNG"), radio, radioOnColor());
}

} // namespace pagescrolltest
