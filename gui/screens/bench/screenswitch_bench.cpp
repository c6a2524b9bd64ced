// Screen switch benchmark, offscreen at 800x480 with the application's
// style sheet: two menus of 20 rows replace each other (the new menu made
// and shown, the old one deleted, and what is on view painted by the event
// loop, as in the program), and beside them, in the same run and in a
// window of its own, a plain Qt page of the same widgets (frame bars, a
// list of pages of three rows) replaces the one before it the same way.
// Prints the median and worst time of each and their ratio.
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

constexpr int Rows = 20;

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

// Two menus of Rows plain rows, each row opening the other menu.
bool writeMenus(const QString &path)
{
    QJsonArray menus;
    for (const char *id : {"BenchMenuA", "BenchMenuB"}) {
        QJsonArray entries;
        for (int i = 0; i < Rows; ++i)
            entries.append(QJsonObject{{"txt", QStringLiteral("TXT_ROW_%1").arg(i)},
                                       {"action", QString::fromLatin1(id) == "BenchMenuA" ? "BenchMenuB" : "BenchMenuA"}});
        menus.append(QJsonObject{{"id", id}, {"txt", "TXT_BENCH"}, {"txtExit", "TXT_BACK"}, {"buttonHome", true},
                                 {"entries", entries}});
    }
    QFile file(path);
    return file.open(QIODevice::WriteOnly)
        && file.write(QJsonDocument(QJsonObject{{"menus", menus}}).toJson()) > 0;
}

// The same widgets as a menu screen, put together with plain Qt: the frame
// bars as labels, the rows in a list of pages of three.
QWidget *plainPage(QWidget *main)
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
    QWidget *rows = nullptr;
    for (int i = 0; i < Rows; ++i) {
        if (i % 3 == 0) {
            rows = new QWidget;
            new QVBoxLayout(rows);
            auto *item = new QListWidgetItem(list);
            item->setSizeHint(geo(AREA_CONTENT).size());
            list->setItemWidget(item, rows);
        }
        const ValueRow row = makeValueRow(list->font(), false, QString(), nullptr);
        row.name->setText(QStringLiteral("Row %1").arg(i));
        rows->layout()->addWidget(row.button);
    }
    page->show();
    return page;
}

} // namespace

int main(int argc, char **argv)
{
    prepareGuiBench();
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;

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
    if (!writeMenus(menuFile)) {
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
    BaseScreen *menu = manager->openScreen(QStringLiteral("BenchMenuA"));
    settle(menu);

    std::vector<double> menus, plains;
    Phases menuPhases, plainPhases;
    QWidget *plain = plainPage(&plainMain);
    settle(plain);
    for (int i = 0; i < count; ++i) {
        auto start = Clock::now();
        menu = manager->replaceScreen(menu, QString::fromLatin1(i % 2 ? "BenchMenuA" : "BenchMenuB"));
        if (!menu) {
            std::fprintf(stderr, "the menu did not open\n");
            return 1;
        }
        if (!settle(menu, start, &menuPhases)) {
            std::fprintf(stderr, "the menu was not painted\n");
            return 1;
        }
        menus.push_back(msSince(start));

        start = Clock::now();
        QWidget *next = plainPage(&plainMain);
        plain->deleteLater();
        plain = next;
        if (!settle(plain, start, &plainPhases)) {
            std::fprintf(stderr, "the plain page was not painted\n");
            return 1;
        }
        plains.push_back(msSince(start));
    }
    delete plain;

    const double ratio = median(plains) > 0 ? median(menus) / median(plains) : 0.0;
    std::printf("screen switch at 800x480: %d switches between two menus of %d rows\n", count, Rows);
    std::printf("menu replaced by menu: median %.2f ms, worst %.2f ms (target under 10 ms)\n", median(menus),
                worst(menus));
    printPhases("menu", menuPhases);
    std::printf("plain Qt page of the same widgets: median %.2f ms, worst %.2f ms\n", median(plains), worst(plains));
    printPhases("plain page", plainPhases);
    std::printf("menu / plain page: %.2fx (target within 2x)\n", ratio);
    return 0;
}
