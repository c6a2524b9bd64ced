// What the tests of the network, WLAN, user level and factory settings
// screens share: the screen fixture at one screen type per program
// (TEST_SCREEN_TYPE), the bar read as its ids, and a screen painted into
// test_output as <name>_<type>.png.
#pragma once

#include <QAbstractButton>
#include <QDir>
#include <QTest>

#include "menubar.h"
#include "screentest.h"

#ifndef TEST_SCREEN_TYPE
#define TEST_SCREEN_TYPE SCREEN_480x272
#define TEST_SCREEN_NAME "480x272"
#endif

// The ids of the bar's buttons in their places, an empty place as "".
inline QString barIds(BaseScreen *screen)
{
    QStringList ids;
    for (QAbstractButton *b : screen->findChild<MenuBar *>()->buttons())
        ids.append(b->objectName());
    return ids.join(QLatin1Char(','));
}

// Paints the screen and keeps the picture.
inline QImage shoot(QWidget *screen, const char *name)
{
    EXPECT_TRUE(QTest::qWaitForWindowExposed(screen));
    screen->repaint();
    settle();
    const QImage image = screen->grab().toImage();
    EXPECT_EQ(image.size(), (*ScreenGeometryManager::getInstance())(AREA_SCREEN).size());
    const QString folder = str(GUI_TEST_OUTPUT);
    EXPECT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(image.save(
        folder + QLatin1Char('/') + str(name) + QLatin1Char('_') + str(TEST_SCREEN_NAME) + str(".png"), "PNG"));
    return image;
}

// Whether the box holds more than a few pixels unlike its corner: text
// was drawn there.
inline bool inked(const QImage &image, const QRect &box)
{
    return box.width() * box.height() - countColour(image, box, image.pixelColor(box.topLeft())) > 20;
}
