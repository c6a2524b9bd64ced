// Event history benchmark: histories of 500 and of 5,000 entries, or of the
// number given (the
// property group "events" as the history observer writes it, mixed
// importances, texts of one and two lines) opened by name above a home
// screen, offscreen at 800x480, until the first paint is done, then closed
// and deleted; and on the open history a filter change (faults out, then
// back in) to the next paint. Each in turn with its baseline: the history
// read and sorted as the screen does, and a plain Qt list (QListWidget) of
// its rows, text and icon (one icon of each importance), made and painted
// in a window of its own; the rows' texts are the screen's own
// (EventScreen::rowText), the month in the language in force. The first opening (which also makes the list's
// pooled page scroller) is printed apart; medians, least and worst of the
// rounds count, with the load of the machine.
//
//   QT_QPA_PLATFORM=offscreen build/bench/gui/screens/eventscreen_bench [entries] [rounds]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include <QApplication>
#include <QDateTime>
#include <QIcon>
#include <QListWidget>
#include <QThread>
#include <QWidget>

#include "eventscreen.h"
#include "genericvaluerecord.h"
#include "guialarmelement.h"
#include "propertydatabase.h"
#include "screengeometrymanager.h"
#include "screenmanager.h"
#include "scrolllist.h"

#include "benchsupport.h"

namespace {

using Clock = std::chrono::steady_clock;

double msOf(const std::function<void()> &f)
{
    const auto start = Clock::now();
    f();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Entries from..to of the history (numbered from 1), and the counter.
void fillHistory(int from, int to)
{
    PropertyDatabase *db = PropertyDatabase::getInstance();
    GenericValueRecord index(QString::number(to), ZQUi::Textstring, ZQUi::Changeable, ZQUi::VisibleToAll);
    db->insert(QStringLiteral("events/index"), index);
    const QDateTime start(QDate(2024, 5, 1), QTime(8, 0));
    for (int i = from; i <= to; ++i) {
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

QString iconOf(int importance)
{
    static const char *const icons[] = {"icons:alarms/ERROR_SMALL.PNG", "icons:alarms/WARNING_SMALL.PNG",
                                        "icons:alarms/NOTICE_SMALL.PNG", "icons:alarms/INFORMATION_SMALL.PNG"};
    return importance >= 3 && importance <= 6 ? QString::fromLatin1(icons[importance - 3]) : QString();
}

// The rows of the history as the screen words them, newest first (each
// entry's time read once, as the screen does).
struct Row {
    QString text;
    int importance;
};

std::vector<Row> historyRows()
{
    PropertyDatabase *db = PropertyDatabase::getInstance();
    std::vector<std::pair<qint64, Row>> rows;
    for (const QString &key : db->allKeys(QStringLiteral("events"))) {
        if (key == QLatin1String("events/index"))
            continue;
        GuiAlarmElement element;
        element << db->find(key).value;
        rows.push_back({sortKey(element.creationDate()), {EventScreen::rowText(element), int(element.importance())}});
    }
    std::sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) { return b.first < a.first; });
    std::vector<Row> out;
    for (auto &r : rows)
        out.push_back(r.second);
    return out;
}

// The baseline: the history read and sorted as the screen does, and a
// plain list of its rows (text and icon) shown in the window and painted;
// with a mask, the rows of the masked importances hidden in the list
// already there.
QListWidget *plainList(QWidget *window)
{
    auto *list = new QListWidget(window);
    list->setGeometry((*ScreenGeometryManager::getInstance())(AREA_CONTENT));
    // One icon of each importance, shared by its rows.
    QIcon icons[7];
    for (int importance = 3; importance <= 6; ++importance)
        icons[importance] = QIcon(iconOf(importance));
    for (const Row &row : historyRows())
        new QListWidgetItem(row.importance >= 3 && row.importance <= 6 ? icons[row.importance] : QIcon(), row.text,
                            list);
    list->show();
    return list;
}

void plainFilter(QListWidget *list, const std::vector<Row> &rows, unsigned mask)
{
    for (int i = 0; i < list->count() && i < int(rows.size()); ++i)
        list->setRowHidden(i, (mask & (1u << (rows[size_t(i)].importance - 3))) == 0);
}

void paintNow(QWidget *widget)
{
    widget->repaint();
    QCoreApplication::processEvents();
}

const char *verdict(bool met)
{
    return met ? "met" : "MISSED";
}

void tableRow(const char *what, int entries, const BenchSpread &screen, const BenchSpread &plain, double target)
{
    const double ratio = plain.median > 0 ? screen.median / plain.median : 0.0;
    std::printf("TABLE|event history, %d entries, %s|%.1f ms (%.1f-%.1f)|plain QListWidget %.1f ms (%.1f-%.1f)|%.3f|"
                "under %.0f ms|%s\n",
                entries, what, screen.median, screen.least, screen.most, plain.median, plain.least, plain.most, ratio,
                target, verdict(screen.median < target));
}

} // namespace

int main(int argc, char **argv)
{
    prepareGuiBench();
    QApplication app(argc, argv);
    // [entries] [rounds]: one history of that size, else 500 and 5,000.
    std::vector<int> sizes{500, 5000};
    if (argc > 1)
        sizes = {std::max(1, std::atoi(argv[1]))};
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 11;

    ScreenGeometryManager *geo = ScreenGeometryManager::getInstance();
    geo->setBasePath(QStringLiteral(SCREEN_BENCH_DATA));
    geo->setScreenType(SCREEN_800x480);
    geo->setFontFamily(QStringLiteral("DejaVu Sans"));
    geo->updateLanguageDependencies();

    QWidget main;
    main.resize((*geo)(AREA_SCREEN).size());
    main.show();
    // The baseline in a window of its own.
    QWidget plainWindow;
    plainWindow.resize((*geo)(AREA_SCREEN).size());
    plainWindow.show();
    ScreenManager *manager = ScreenManager::getInstance();
    manager->init(&main);
    BaseScreen *home = manager->openScreen(nullptr, QStringLiteral("HomeScreen?screenheadline=TXT_HOME"), {});
    QCoreApplication::processEvents();
    std::printf("event history at 800x480, %d rounds, load %.1f on %d CPUs at the start\n", rounds, benchLoad(),
                QThread::idealThreadCount());

    int filled = 0;
    for (const int entries : sizes) {
        fillHistory(filled + 1, entries);
        filled = entries;
        const std::vector<Row> rows = historyRows();

        std::vector<double> opens, plains;
        double first = 0;
        int shown = 0;
        for (int i = 0; i <= rounds; ++i) {
            EventScreen *screen = nullptr;
            const double t = msOf([&] {
                screen = qobject_cast<EventScreen *>(home->openScreen(QStringLiteral("EventScreen")));
                if (screen)
                    paintNow(screen);
            });
            if (!screen) {
                std::fprintf(stderr, "EventScreen did not open\n");
                return 1;
            }
            shown = screen->list()->count();
            if (i == 0)
                first = t;
            else
                opens.push_back(t);
            screen->closeScreen();
            home->repaint();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();

            QListWidget *list = nullptr;
            const double p = msOf([&] {
                list = plainList(&plainWindow);
                paintNow(list);
            });
            if (i > 0)
                plains.push_back(p);
            delete list;
            QCoreApplication::processEvents();
        }
        if (shown != entries) {
            std::fprintf(stderr, "the history showed %d rows of %d\n", shown, entries);
            return 1;
        }

        // Filter changes on the open history: faults out and back in, each
        // to the next paint.
        auto *screen = qobject_cast<EventScreen *>(home->openScreen(QStringLiteral("EventScreen")));
        paintNow(screen);
        QListWidget *list = plainList(&plainWindow);
        paintNow(list);
        std::vector<double> filters, plainFilters;
        for (int i = 0; i < rounds; ++i) {
            const unsigned mask = i % 2 == 0 ? 14u : 15u;
            filters.push_back(msOf([&] {
                screen->screenChildClosed({{QStringLiteral("screenname"), QStringLiteral("EventFilterSelectScreen")},
                                           {QStringLiteral("filter"), mask}});
                paintNow(screen);
            }));
            plainFilters.push_back(msOf([&] {
                plainFilter(list, rows, mask);
                paintNow(list);
            }));
        }
        delete list;
        screen->closeScreen();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();

        const BenchSpread open = benchSpread(opens), plain = benchSpread(plains);
        const BenchSpread filter = benchSpread(filters), plainFilter = benchSpread(plainFilters);
        const double target = entries <= 500 ? 100.0 : 300.0;
        std::printf("%d entries: first opening %.1f ms; opening median %.1f ms (%.1f to %.1f), plain list %.1f ms; "
                    "filter change median %.1f ms (%.1f to %.1f), plain list %.1f ms; load %.1f\n",
                    entries, first, open.median, open.least, open.most, plain.median, filter.median, filter.least,
                    filter.most, plainFilter.median, benchLoad());
        tableRow("opening", entries, open, plain, target);
        tableRow("filter change", entries, filter, plainFilter, target);
    }
    return 0;
}
