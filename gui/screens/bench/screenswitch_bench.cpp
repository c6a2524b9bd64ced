// Screen switch benchmark, offscreen at 800x480 with the application's
// style sheet: two menus replace each other (the new menu made and shown,
// the old one deleted, and what is on view painted by the event loop, as in
// the program), and in turn with each switch, in a window of its own, a
// plain Qt page of what the menu shows (frame bars, a list of one row per
// page of three, the three rows of the page on view; nothing for the rows
// out of view) replaces the one before it the same way. Menus of 20 rows
// (target: within 2x of the plain page) and of 200 (target: under 10 ms).
// Prints the median and worst time of each, their phases, their ratio and
// the rows of the benchmark table.
//
//   QT_QPA_PLATFORM=offscreen build/bench/gui/screens/screenswitch_bench [switches]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>

#include "basescreen.h"
#include "benchsupport.h"
#include "menumanager.h"
#include "screengeometrymanager.h"
#include "screenmanager.h"
#include "valuerow.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

double worst(const std::vector<double> &v)
{
    return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
}

// Where a switch spends its time: making and showing the new screen,
// deleting the old one, and the event loop's pass that paints what is on
// view.
struct Phases {
    std::vector<double> make, remove, paint;
};

// Counts the paints a widget gets.
struct PaintCount : QObject {
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// Lets the deferred deletions run, then the event loop, which paints what
// is on view once, as after a switch in the program (a paint of our own
// before it would be painted over again by the update the show posted);
// the phases from `start` on go to `phases` when given. False when the
// shown widget got no paint.
bool settle(QWidget *shown, Clock::time_point start = Clock::now(), Phases *phases = nullptr)
{
    PaintCount count;
    shown->installEventFilter(&count);
    const auto made = Clock::now();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const auto deleted = Clock::now();
    QCoreApplication::processEvents();
    shown->removeEventFilter(&count);
    if (phases) {
        phases->make.push_back(std::chrono::duration<double, std::milli>(made - start).count());
        phases->remove.push_back(std::chrono::duration<double, std::milli>(deleted - made).count());
        phases->paint.push_back(msSince(deleted));
    }
    return count.paints > 0;
}

void printPhases(const char *what, const Phases &phases)
{
    std::printf("  %s: make and show %.2f ms, delete %.2f ms, paint and events %.2f ms (medians)\n", what,
                median(phases.make), median(phases.remove), median(phases.paint));
}

// "BenchMenu20A", "BenchMenu20B", ...
QByteArray menuId(int rows, int which)
{
    return QByteArray("BenchMenu") + QByteArray::number(rows) + (which ? "B" : "A");
}

// Two menus of `rows` plain rows, each row opening the other menu.
QJsonArray menuPair(const char *first, const char *second, int rows)
{
    QJsonArray menus;
    for (const char *id : {first, second}) {
        QJsonArray entries;
        for (int i = 0; i < rows; ++i)
            entries.append(QJsonObject{{"txt", QStringLiteral("TXT_ROW_%1").arg(i)},
                                       {"action", QString::fromLatin1(id == first ? second : first)}});
        menus.append(QJsonObject{
            {"id", id}, {"txt", "TXT_BENCH"}, {"txtExit", "TXT_BACK"}, {"buttonHome", true}, {"entries", entries}});
    }
    return menus;
}

bool writeMenus(const QString &path, const std::vector<int> &sizes)
{
    QJsonArray menus;
    for (int rows : sizes)
        for (const QJsonValue &menu : menuPair(menuId(rows, 0).constData(), menuId(rows, 1).constData(), rows))
            menus.append(menu);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(QJsonObject{{"menus", menus}}).toJson()) > 0;
}

// What a menu screen shows, put together with plain Qt: the frame bars as
// labels, a list with one row per page of three, and the three rows of the
// page on view as the menu makes them. The rows on the pages out of view
// are not made at all: a plain Qt list makes nothing it does not show.
QWidget *plainPage(QWidget *main, int rowCount)
{
    ScreenGeometryManager &geo = *ScreenGeometryManager::getInstance();
    auto *page = new QWidget(main);
    page->setGeometry(geo(AREA_SCREEN));
    for (ScreenArea area : {AREA_STATUSBAR, AREA_INFO, AREA_MENUBAR}) {
        auto *bar = new QLabel(QStringLiteral("bar"), page);
        bar->setGeometry(geo(area));
    }
    auto *list = new QListWidget(page);
    list->setGeometry(geo(AREA_CONTENT));
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    const int pages = (rowCount + 2) / 3;
    list->insertItems(0, QStringList(QList<QString>(pages)));
    for (int k = 0; k < pages; ++k)
        list->item(k)->setSizeHint(geo(AREA_CONTENT).size());
    auto *rows = new QWidget;
    new QVBoxLayout(rows);
    for (int i = 0; i < 3 && i < rowCount; ++i) {
        const ValueRow row = makeValueRow(list->font(), false, QString(), nullptr);
        row.name->setText(QStringLiteral("Row %1").arg(i));
        rows->layout()->addWidget(row.button);
    }
    list->setItemWidget(list->item(0), rows);
    page->show();
    return page;
}

struct Figures {
    int rows = 0;
    std::vector<double> menus, plains;
    Phases menuPhases, plainPhases;
};

const char *verdict(bool met)
{
    return met ? "met" : "MISSED";
}

} // namespace

int main(int argc, char **argv)
{
    prepareGuiBench();
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    // The menus of the program have up to 20 rows; 200 shows what a row
    // costs.
    const std::vector<int> sizes{20, 200};

    ScreenGeometryManager *geo = ScreenGeometryManager::getInstance();
    geo->setBasePath(QStringLiteral(SCREEN_BENCH_DATA));
    geo->setScreenType(SCREEN_800x480);
    geo->updateLanguageDependencies();
    QFile style(QStringLiteral(SCREEN_BENCH_STYLE));
    if (style.open(QIODevice::ReadOnly))
        app.setStyleSheet(QString::fromUtf8(style.readAll()));
    else
        std::fprintf(stderr, "no style sheet at %s\n", SCREEN_BENCH_STYLE);

    QTemporaryDir dir;
    const QString menuFile = dir.filePath(QStringLiteral("menu.cfg"));
    if (!writeMenus(menuFile, sizes)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(menuFile));
        return 1;
    }
    MenuManager::getInstance()->init(menuFile);

    QWidget main;
    main.resize((*geo)(AREA_SCREEN).size());
    main.show();
    // The plain pages in a window of their own: neither side paints the
    // other's widgets.
    QWidget plainMain;
    plainMain.resize((*geo)(AREA_SCREEN).size());
    plainMain.show();
    ScreenManager *manager = ScreenManager::getInstance();
    manager->init(&main);
    manager->openScreen(nullptr, QStringLiteral("HomeScreen?screenheadline=TXT_HOME"), {});

    std::vector<Figures> figures;
    for (int rows : sizes) {
        Figures f;
        f.rows = rows;
        BaseScreen *menu = manager->openScreen(QString::fromLatin1(menuId(rows, 0)));
        if (!menu) {
            std::fprintf(stderr, "the menu did not open\n");
            return 1;
        }
        settle(menu);
        QWidget *plain = plainPage(&plainMain, rows);
        settle(plain);
        // Menu and plain page take turns, so that load from elsewhere
        // falls on both alike.
        for (int i = 0; i < count; ++i) {
            auto start = Clock::now();
            menu = manager->replaceScreen(menu, QString::fromLatin1(menuId(rows, (i + 1) % 2)));
            if (!menu) {
                std::fprintf(stderr, "the menu did not open\n");
                return 1;
            }
            if (!settle(menu, start, &f.menuPhases)) {
                std::fprintf(stderr, "the menu was not painted\n");
                return 1;
            }
            f.menus.push_back(msSince(start));

            start = Clock::now();
            QWidget *next = plainPage(&plainMain, rows);
            plain->deleteLater();
            plain = next;
            if (!settle(plain, start, &f.plainPhases)) {
                std::fprintf(stderr, "the plain page was not painted\n");
                return 1;
            }
            f.plains.push_back(msSince(start));
        }
        delete plain;
        manager->closeScreen(menu, {});
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        figures.push_back(f);
    }

    std::printf("screen switch at 800x480: %d switches each, menu and plain page in turn\n", count);
    for (const Figures &f : figures) {
        const double ratio = median(f.plains) > 0 ? median(f.menus) / median(f.plains) : 0.0;
        std::printf("menus of %d rows: menu replaced by menu: median %.2f ms, worst %.2f ms\n", f.rows, median(f.menus),
                    worst(f.menus));
        printPhases("menu", f.menuPhases);
        std::printf("  plain Qt page of what the menu shows: median %.2f ms, worst %.2f ms\n", median(f.plains),
                    worst(f.plains));
        printPhases("plain page", f.plainPhases);
        std::printf("  menu / plain page: %.2fx\n", ratio);
        if (f.rows <= 20)
            std::printf("TABLE|screen switch, menus of %d rows|%.2f ms|plain Qt page %.2f ms|%.3f|within 2x|%s\n",
                        f.rows, median(f.menus), median(f.plains), ratio, verdict(ratio <= 2.0));
        else
            std::printf("TABLE|screen switch, menus of %d rows|%.2f ms|plain Qt page %.2f ms|%.3f|under 10 ms|%s\n",
                        f.rows, median(f.menus), median(f.plains), ratio, verdict(median(f.menus) < 10.0));
    }
    return 0;
}
