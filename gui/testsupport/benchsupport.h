// Helpers of the user interface's benchmark programs: debug lines kept out
// of the figures' output (the program writes them to its log file) and the
// offscreen platform unless QT_QPA_PLATFORM names another; call before the
// application object is made.
#pragma once

#include <cstdio>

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
