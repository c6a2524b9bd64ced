// Screen set-up of the paged-list tests: each test program picks one screen
// type before its first widget is built (the widgets scale their design
// sizes once per process) and gets a picture folder of its own for it, in
// a temporary folder: arrows and radio icons in solid colours, so the
// pictures on screen can be told apart by one pixel.
#pragma once

#include <QColor>
#include <QDir>
#include <QImage>
#include <QString>
#include <QTemporaryDir>

#include "screensetup.h"

namespace pagescrolltest {

// The colours of the test pictures.
inline QColor arrowColor() { return QColor(0, 200, 0); }
inline QColor arrowPressedColor() { return QColor(0, 0, 200); }
inline QColor radioOffColor() { return QColor(128, 128, 128); }
inline QColor radioOnColor() { return QColor(220, 0, 0); }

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

// Makes the pictures of the screen type and sets the screen up; returns the
// folder that holds "Resources".
inline QString setUpPagedListScreen(ScreenType type)
{
    static QTemporaryDir base;
    const QString size = type == SCREEN_480x272 ? QStringLiteral("480x272")
                       : type == SCREEN_640x480 ? QStringLiteral("640x480")
                                                : QStringLiteral("800x480");
    const QString buttons = base.path() + QStringLiteral("/Resources/") + size + QStringLiteral("/buttons");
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
    setUpTestScreen(type, base.path());
    QDir().mkpath(QStringLiteral(GUI_TEST_OUTPUT));
    return base.path();
}

inline void savePicture(const QImage &image, const char *name)
{
    image.save(QStringLiteral(GUI_TEST_OUTPUT "/") + QLatin1String(name));
}

} // namespace pagescrolltest
