// Helpers of the user interface's benchmark programs: debug lines kept out
// of the figures' output (the program writes them to its log file) and the
// offscreen platform unless QT_QPA_PLATFORM names another; call before the
// application object is made.
#pragma once

#include <algorithm>
#include <cstdio>
#include <vector>

#include "loadaverage.h"

#include <QString>
#include <QtGlobal>

inline void quietDebug(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type != QtDebugMsg)
        std::fprintf(stderr, "%s\n", qPrintable(text));
}

inline void prepareGuiBench()
{
    qInstallMessageHandler(quietDebug);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// The median, the least and the greatest of a benchmark's runs, and how
// busy the machine was (the load average over the last minute, the number
// of CPUs), for the rows of the benchmark table.
struct BenchSpread {
    double median = 0, least = 0, most = 0;
};

inline BenchSpread benchSpread(std::vector<double> runs)
{
    BenchSpread s;
    if (runs.empty())
        return s;
    std::sort(runs.begin(), runs.end());
    s.median = runs[runs.size() / 2];
    s.least = runs.front();
    s.most = runs.back();
    return s;
}

inline double benchLoad()
{
    return loadAverage();
}
