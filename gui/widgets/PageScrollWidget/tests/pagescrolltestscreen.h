// Screen set-up of the paged-list tests: each test program picks one screen
// type before its first widget is built (the widgets scale their design
// sizes once per process) and gets a picture folder of its own for it, in
// a temporary folder: arrows and radio icons in solid colours, so the
// pictures on screen can be told apart by one pixel.
#pragma once

#include <QDir>
#include <QImage>
#include <QString>
#include <QTemporaryDir>

#include "pagescrollpictures.h"
#include "screensetup.h"

namespace pagescrolltest {

// Makes the pictures of the screen type and sets the screen up; returns the
// folder that holds "Resources".
inline QString setUpPagedListScreen(ScreenType type)
{
    static QTemporaryDir base;
    writePagedListPictures(base.path(), type);
    setUpTestScreen(type, base.path());
    QDir().mkpath(QStringLiteral(GUI_TEST_OUTPUT));
    return base.path();
}

inline void savePicture(const QImage &image, const char *name)
{
    image.save(QStringLiteral(GUI_TEST_OUTPUT "/") + QLatin1String(name));
}

} // namespace pagescrolltest
