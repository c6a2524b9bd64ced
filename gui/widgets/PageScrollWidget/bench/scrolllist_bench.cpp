// Scroll list benchmark, offscreen at 800x480: a list filled with 500 radio
// buttons (made, set and painted), every page shown once through the
// scroll bar's down arrow and painted, one item hidden and shown again
// (the buttons placed again from its page on, painted). Each step is
// timed; five rounds, each on the pooled scroller of the round before.
//
//   QT_QPA_PLATFORM=offscreen build/bench/gui/widgets/PageScrollWidget/scrolllist_bench [buttons] [rounds]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <QApplication>
#include <QButtonGroup>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QWidget>

#include "../tests/pagescrollpictures.h"
#include "defaultpagescroller.h"
#include "icontextbutton.h"
#include "screengeometrymanager.h"
#include "scrollbar.h"
#include "scrolllist.h"

#include "benchsupport.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Paints what changed and lets the deferred deletions run, as the event
// loop does after a tap.
void settle(QWidget *top)
{
    top->repaint();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

double maximum(const std::vector<double> &v)
{
    return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
}

} // namespace

int main(int argc, char **argv)
{
    prepareGuiBench();
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 500;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;

    QTemporaryDir pictures;
    pagescrolltest::writePagedListPictures(pictures.path(), SCREEN_800x480);
    ScreenGeometryManager *geo = ScreenGeometryManager::getInstance();
    geo->setBasePath(pictures.path());
    geo->setScreenType(SCREEN_800x480);
    geo->updateLanguageDependencies();

    std::vector<double> fills, pageChanges, hides, shows;
    int pages = 0;
    for (int round = 0; round < rounds; ++round) {
        QWidget area;
        area.resize((*geo)(AREA_CONTENT).size());
        auto *list = new ScrollList(&area);
        area.show();
        settle(&area);

        const auto fillStart = Clock::now();
        QButtonGroup group;
        for (int i = 0; i < count; ++i)
            group.addButton(new QRadioButton(QStringLiteral("Choice %1").arg(i)), i);
        group.button(0)->setChecked(true);
        list->setItems(&group);
        list->scroller->setCurrentRow(0);
        settle(&area);
        fills.push_back(msSince(fillStart));

        auto *bar = qobject_cast<ScrollBar *>(list->scroller->verticalScrollBar());
        pages = list->getNumberOfPages();
        for (int p = 1; p < pages; ++p) {
            const auto start = Clock::now();
            bar->downButton()->click();
            settle(&area);
            pageChanges.push_back(msSince(start));
        }
        if (bar->value() != pages - 1)
            std::fprintf(stderr, "the last page is not on view: %d of %d\n", bar->value(), pages - 1);

        auto start = Clock::now();
        list->hideItem(1);
        settle(&area);
        hides.push_back(msSince(start));
        start = Clock::now();
        list->showItem(1);
        settle(&area);
        shows.push_back(msSince(start));

        delete list;
        settle(&area);
    }

    std::printf("scroll list at 800x480, %d radio buttons in %d pages, %d rounds\n", count, pages, rounds);
    std::printf("fill (made, set, painted): median %.1f ms, worst %.1f ms (target under 300 ms)\n", median(fills),
                maximum(fills));
    std::printf("page change by the down arrow, painted: median %.2f ms, worst %.2f ms over %zu changes "
                "(target under 16 ms)\n",
                median(pageChanges), maximum(pageChanges), pageChanges.size());
    std::printf(
        "hide one item (buttons placed again): median %.1f ms, worst %.1f ms; show it again: median %.1f ms, worst "
        "%.1f ms (target under 100 ms)\n",
        median(hides), maximum(hides), median(shows), maximum(shows));
    return 0;
}
