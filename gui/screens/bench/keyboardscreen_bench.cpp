// Keyboard input screen benchmark: opens "KeyboardInputScreen" for a text
// record above a home screen, as a value row does, until its first paint,
// then closes it again (deleting it), 200 times, offscreen at 800x480, and
// prints the mean, median and worst time per opening.
//
//   QT_QPA_PLATFORM=offscreen build/bench/gui/screens/keyboardscreen_bench [count]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <QApplication>
#include <QWidget>

#include "basescreen.h"
#include "benchsupport.h"
#include "genericvaluerecord.h"
#include "keyboardinputscreen.h"
#include "languagemanager.h"
#include "propertydatabase.h"
#include "screengeometrymanager.h"
#include "screenmanager.h"

// Sets up geometry, language, two property records and a home screen once, then runs all rounds on
// that same home screen. Each round takes two readings from one start time: the first ends when
// the new screen has painted, the second when it is closed, deleted and the home screen repainted.
// The events of a round are worked off before the next begins, so no round pays for the one
// before.
int main(int argc, char **argv)
{
    prepareGuiBench();
    QApplication app(argc, argv);
    // Text that is no number reads as 0, and 0 or less becomes 1, so the report has at least one
    // value to divide by and to index.
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;

    ScreenGeometryManager *geo = ScreenGeometryManager::getInstance();
    geo->setBasePath(QStringLiteral(KEYBOARD_BENCH_DATA));
    geo->setScreenType(SCREEN_800x480);
    geo->updateLanguageDependencies();
    LanguageManager::getInstance()->setLocale(QLocale(QLocale::German));

    PropertyDatabase *db = PropertyDatabase::getInstance();
    GenericValueRecord folder(QStringLiteral(KEYBOARD_BENCH_KEYBOARDS), ZQUi::Textstring, ZQUi::Changeable,
                              ZQUi::VisibleToAll);
    db->insert(QStringLiteral("config/keyboard"), folder);
    GenericValueRecord name(QStringLiteral("Muster"), ZQUi::Textstring, ZQUi::Changeable, ZQUi::VisibleToAll);
    name.label = QStringLiteral("TXT_NAME");
    db->insert(QStringLiteral("patient/name"), name);
    const GenericValueRecord record = db->find(QStringLiteral("patient/name"));

    QWidget main;
    main.resize((*geo)(AREA_SCREEN).size());
    main.show();
    ScreenManager *manager = ScreenManager::getInstance();
    manager->init(&main);
    BaseScreen *home = manager->openScreen(nullptr, QStringLiteral("HomeScreen"), {});
    QCoreApplication::processEvents();

    const QVariantMap params{{QStringLiteral("record"), QVariant::fromValue(record)}};
    std::vector<double> times;
    std::vector<double> cycles;
    // Room is reserved up front because `times` grows inside the span that `cycles` measures; a
    // reallocation there would count as screen time.
    times.reserve(size_t(count));
    cycles.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        const auto start = std::chrono::steady_clock::now();
        BaseScreen *screen = home->openScreen(QStringLiteral("KeyboardInputScreen"), params);
        // The cast gives null for a null screen as well as for one of another class; both end the
        // run with 1.
        if (!qobject_cast<KeyboardInputScreen *>(screen)) {
            std::fprintf(stderr, "KeyboardInputScreen is not registered\n");
            return 1;
        }
        // repaint() paints before it returns, where update() would only post a request and the
        // reading would miss the paint.
        screen->repaint();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        screen->closeScreen();
        home->repaint();
        // processEvents() alone leaves deferred deletions pending here, as no event loop is
        // running, so they are sent explicitly, for all receivers.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        cycles.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    auto report = [count](const char *what, std::vector<double> &values) {
        double sum = 0;
        for (double t : values)
            sum += t;
        // Sorts the caller's vector in place: the last value is then the worst, and 200 values
        // give index 100, the upper of the two middle ones, as median.
        std::sort(values.begin(), values.end());
        std::printf("%s: %d times, mean %.3f ms, median %.3f ms, worst %.3f ms (target below 50 ms)\n", what, count,
                    sum / count, values[values.size() / 2], values.back());
    };
    report("keyboard input screen, opened to its first paint", times);
    report("keyboard input screen, opened, painted, closed and deleted", cycles);
    return 0;
}
