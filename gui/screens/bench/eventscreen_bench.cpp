// Event history benchmark: a history of 500 entries (the property group
// "events" as the history observer writes it, mixed importances, texts of
// one and two lines) opened by name above a home screen, offscreen at
// 800x480, until its first paint is done; then closed and deleted. The
// first opening (which also makes the list's pooled page scroller) and the
// median and worst of the next rounds are printed.
//
//   QT_QPA_PLATFORM=offscreen build/bench/gui/screens/eventscreen_bench [entries] [rounds]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <QApplication>
#include <QDateTime>
#include <QWidget>

#include "eventscreen.h"
#include "genericvaluerecord.h"
#include "propertydatabase.h"
#include "screengeometrymanager.h"
#include "screenmanager.h"
#include "scrolllist.h"

#include "benchsupport.h"

namespace {

void fillHistory(int entries)
{
    PropertyDatabase *db = PropertyDatabase::getInstance();
    GenericValueRecord index(QString::number(entries), ZQUi::Textstring, ZQUi::Changeable, ZQUi::VisibleToAll);
    db->insert(QStringLiteral("events/index"), index);
    const QDateTime start(QDate(2024, 5, 1), QTime(8, 0));
    for (int i = 1; i <= entries; ++i) {
        const QDateTime created = start.addSecs(qint64(i) * 97);
        const int importance = 3 + i % 4;
        QString text = QStringLiteral("Event %1 of the scanner, module %2").arg(i).arg(i % 17);
        if (i % 5 == 0)
            text += QStringLiteral("\nsecond line of the event");
        const QString entry = QStringLiteral("%1|%2|%3|%4|%5|%6")
                                  .arg(created.date().toString(Qt::ISODate), created.time().toString(Qt::ISODate))
                                  .arg(importance)
                                  .arg(1000 + i)
                                  .arg(i % 4)
                                  .arg(text);
        GenericValueRecord record(entry, ZQUi::Textstring, ZQUi::Changeable, ZQUi::VisibleToAll);
        db->insert(QStringLiteral("events/msg_%1").arg(i), record);
    }
}

} // namespace

int main(int argc, char **argv)
{
    prepareGuiBench();
    QApplication app(argc, argv);
    const int entries = argc > 1 ? std::max(1, std::atoi(argv[1])) : 500;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 11;

    ScreenGeometryManager *geo = ScreenGeometryManager::getInstance();
    geo->setBasePath(QStringLiteral(SCREEN_BENCH_DATA));
    geo->setScreenType(SCREEN_800x480);
    geo->setFontFamily(QStringLiteral("DejaVu Sans"));
    geo->updateLanguageDependencies();
    fillHistory(entries);

    QWidget main;
    main.resize((*geo)(AREA_SCREEN).size());
    main.show();
    ScreenManager *manager = ScreenManager::getInstance();
    manager->init(&main);
    BaseScreen *home = manager->openScreen(nullptr, QStringLiteral("HomeScreen?screenheadline=TXT_HOME"), {});
    QCoreApplication::processEvents();

    std::vector<double> times;
    int rows = 0;
    for (int i = 0; i < rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        auto *screen = qobject_cast<EventScreen *>(home->openScreen(QStringLiteral("EventScreen")));
        if (!screen) {
            std::fprintf(stderr, "EventScreen did not open\n");
            return 1;
        }
        screen->repaint();
        QCoreApplication::processEvents();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        rows = int(screen->list()->buttons().size());
        screen->closeScreen();
        home->repaint();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    if (rows != entries) {
        std::fprintf(stderr, "the history showed %d rows of %d\n", rows, entries);
        return 1;
    }
    const double first = times.front();
    std::vector<double> rest(times.begin() + 1, times.end());
    std::sort(rest.begin(), rest.end());
    const double median = rest.empty() ? first : rest[rest.size() / 2];
    const double worst = rest.empty() ? first : rest.back();
    std::printf("event history of %d entries opened at 800x480 to the first paint: first %.1f ms, "
                "then median %.1f ms, worst %.1f ms of %d (target below 300 ms)\n",
                entries, first, median, worst, int(rest.size()));
    if (std::max(first, worst) >= 300.0)
        std::printf("event history: ABOVE the target of 300 ms\n");

    // A filter change on the open history, faults out and back in, each to
    // the next paint, against the opening's median.
    auto *screen = qobject_cast<EventScreen *>(home->openScreen(QStringLiteral("EventScreen")));
    QCoreApplication::processEvents();
    std::vector<double> filters;
    for (int i = 0; i < rounds; ++i) {
        const unsigned mask = i % 2 == 0 ? 14u : 15u;
        const auto start = std::chrono::steady_clock::now();
        screen->screenChildClosed({{QStringLiteral("screenname"), QStringLiteral("EventFilterSelectScreen")},
                                   {QStringLiteral("filter"), mask}});
        screen->repaint();
        QCoreApplication::processEvents();
        filters.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(filters.begin(), filters.end());
    const double filterMedian = filters[filters.size() / 2];
    std::printf("filter change on %d entries to the next paint: median %.1f ms, worst %.1f ms of %d "
                "(target: no slower than opening, median %.1f ms)\n",
                entries, filterMedian, filters.back(), int(filters.size()), median);
    if (filterMedian > median)
        std::printf("filter change: SLOWER than opening the history\n");
    return 0;
}
