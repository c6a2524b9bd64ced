// Menu and value list benchmark: the wait after a tap on a menu row, from
// the tap to the first paint of the screen it opens, offscreen at 800x480.
// The row opens either a menu of 20 rows (switches, values with units,
// plain rows, one icon) or the value list screen with 20 keys of the same
// kinds. Each is opened, painted and closed `count` times (default 200);
// the program prints the mean and the longest wait of each.
//
//   QT_QPA_PLATFORM=offscreen build/bench/gui/screens/valuescreens_bench [count]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

#include "benchsupport.h"
#include "menumanager.h"
#include "menuscreen.h"
#include "propertydatabase.h"
#include "screengeometrymanager.h"
#include "screenmanager.h"
#include "screensetup.h"

namespace {

const int Rows = 20;

QString key(int i)
{
    return QStringLiteral("bench/value%1").arg(i, 2, 10, QLatin1Char('0'));
}

// 20 properties: every third a switch, the others numbers with a unit.
void fileProperties()
{
    PropertyDatabase *db = PropertyDatabase::getInstance();
    for (int i = 0; i < Rows; ++i) {
        GenericValueRecord r;
        r.label = QStringLiteral("TXT_BENCH_%1").arg(i);
        if (i % 3 == 0) {
            r.pattern = QStringLiteral("[0-1]");
            r.value = QString::number(i % 2);
        } else {
            r.pattern = QStringLiteral("[0-9]+");
            r.announcement = ZQUi::Number;
            r.unit = QStringLiteral("mm");
            r.value = QString::number(100 + i);
        }
        db->insert(key(i), r);
    }
}

// The menu file: "BenchHome" with the two rows that open the others,
// "BenchMenu" of 20 rows (value rows and every fifth a plain row, the
// first with an icon).
bool writeMenuFile(const QString &path)
{
    QStringList entries;
    for (int i = 0; i < Rows; ++i) {
        if (i % 5 == 4)
            entries.append(QStringLiteral("{\"txt\": \"TXT_ROW_%1\", \"action\": \"BenchHome\"}").arg(i));
        else if (i == 0)
            entries.append(QStringLiteral("{\"propkey\": \"%1\", \"icon\": \"icons:NET.PNG\"}").arg(key(i)));
        else
            entries.append(QStringLiteral("{\"propkey\": \"%1\"}").arg(key(i)));
    }
    QStringList keys;
    for (int i = 0; i < Rows; ++i)
        keys.append(QLatin1Char('"') + key(i) + QLatin1Char('"'));
    const QString text =
        QStringLiteral(
            "{\"menus\": [{\"id\": \"BenchHome\", \"txt\": \"TXT_HOME\", \"markers\": \"home\", \"entries\": ["
            "{\"txt\": \"TXT_MENU\", \"action\": \"BenchMenu\"},"
            "{\"txt\": \"TXT_LIST\", \"action\": \"GenericValueRecordScreen\", \"params\": {\"keys\": [%1],"
            " \"buttons\": \"ButtonAbort,ButtonOk\"}}]},"
            "{\"id\": \"BenchMenu\", \"txt\": \"TXT_BENCH\", \"txtExit\": \"TXT_BACK\", \"buttonHome\": true,"
            " \"entries\": [%2]}]}")
            .arg(keys.join(QLatin1Char(',')), entries.join(QLatin1Char(',')));
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) > 0;
}

struct Figures {
    double mean = 0;
    double longest = 0;
};

// Taps the row of the home menu `count` times; the time from the tap to
// the end of the opened screen's first paint.
Figures measure(MenuScreen *home, int row, int count, const char *what)
{
    using Clock = std::chrono::steady_clock;
    double total = 0;
    double longest = 0;
    for (int i = 0; i < count; ++i) {
        const auto start = Clock::now();
        home->buttonClicked(row);
        BaseScreen *opened = ScreenManager::getInstance()->getActiveScreen();
        opened->repaint();
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (opened == home) {
            std::fprintf(stderr, "%s: the row opened nothing\n", what);
            std::exit(1);
        }
        total += ms;
        longest = std::max(longest, ms);
        opened->closeScreen();
        home->repaint();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    return Figures{total / count, longest};
}

} // namespace

int main(int argc, char **argv)
{
    prepareGuiBench();
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;

    setUpTestScreen(SCREEN_800x480, QStringLiteral(SCREEN_BENCH_DATA));
    ScreenGeometryManager *geo = ScreenGeometryManager::getInstance();

    QTemporaryDir folder;
    const QString menuFile = folder.filePath(QStringLiteral("bench.cfg"));
    if (!folder.isValid() || !writeMenuFile(menuFile)) {
        std::fprintf(stderr, "cannot write the menu file\n");
        return 1;
    }
    MenuManager::getInstance()->init(menuFile);
    fileProperties();

    QWidget main;
    main.resize((*geo)(AREA_SCREEN).size());
    main.show();
    ScreenManager *manager = ScreenManager::getInstance();
    manager->init(&main);
    auto *home = qobject_cast<MenuScreen *>(manager->openScreen(nullptr, QStringLiteral("BenchHome"), {}));
    if (!home) {
        std::fprintf(stderr, "no home menu\n");
        return 1;
    }
    home->repaint();
    QCoreApplication::processEvents();

    // One opening of each first: the first list takes a scroller into the
    // pool, which later lists reuse.
    measure(home, 0, 1, "menu");
    measure(home, 1, 1, "value list");
    const Figures menu = measure(home, 0, count, "menu");
    const Figures list = measure(home, 1, count, "value list");
    std::printf(
        "menu of %d rows, tap to first paint: mean %.2f ms, longest %.2f ms (target below 50 ms), %d openings\n", Rows,
        menu.mean, menu.longest, count);
    std::printf(
        "value list of %d keys, tap to first paint: mean %.2f ms, longest %.2f ms (target below 50 ms), %d openings\n",
        Rows, list.mean, list.longest, count);
    return 0;
}
