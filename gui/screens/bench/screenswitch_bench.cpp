// Screen switch benchmark: opens a screen with its four frame bars above a
// home screen, shows and paints it, closes it again (deleting it), 1000
// times, offscreen at 800x480, and prints the mean time per switch.
//
//   QT_QPA_PLATFORM=offscreen build/bench/gui/screens/screenswitch_bench [count]
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <QDir>
#include <QWidget>

#include "basescreen.h"
#include "benchsupport.h"
#include "screengeometrymanager.h"
#include "screenmanager.h"

int main(int argc, char **argv)
{
    prepareGuiBench();
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 1000;

    ScreenGeometryManager *geo = ScreenGeometryManager::getInstance();
    geo->setBasePath(QStringLiteral(SCREEN_BENCH_DATA));
    geo->setScreenType(SCREEN_800x480);
    geo->updateLanguageDependencies();

    QWidget main;
    main.resize((*geo)(AREA_SCREEN).size());
    main.show();
    ScreenManager *manager = ScreenManager::getInstance();
    manager->init(&main);
    BaseScreen *home = manager->openScreen(nullptr, QStringLiteral("HomeScreen?screenheadline=TXT_HOME"), {});
    QCoreApplication::processEvents();

    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        BaseScreen *screen = home->openScreen(QStringLiteral("BenchScreen?screenheadline=TXT_BENCH"));
        screen->repaint();
        QCoreApplication::processEvents();
        screen->closeScreen();
        home->repaint();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    const auto elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("screen switches: %d, mean %.3f ms per switch (target below 10 ms)\n", count, elapsed / count);
    return 0;
}
