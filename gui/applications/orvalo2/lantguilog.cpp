/*
 * Passes Qt messages as UTF-8 to one shared Log, created on the first call, with the message type
 * mapped to a level.
 */
#include "lantguilog.h"

#include "log.h"

namespace {

Log *theLogger = nullptr;

} // namespace

void zqLoggerOutput(QtMsgType type, const char *msg)
{
    // The first message comes from main before any other thread runs.
    if (!theLogger)
        theLogger = new Log("file:///opt/log/lantgui.log", 7, "no user", "LANTGUI");
    int level = 0;
    switch (type) {
    case QtDebugMsg:
        level = 7;
        break;
    case QtWarningMsg:
        level = 4;
        break;
    case QtCriticalMsg:
        level = 3;
        break;
    case QtFatalMsg:
        level = 2;
        break;
    default:
        return;
    }
    // The fixed format keeps percent signs in a message from being read as conversions.
    theLogger->printf(level, "%s", msg ? msg : "");
}

void zqQtMessageOutput(QtMsgType type, const QMessageLogContext &, const QString &msg)
{
    // The temporary UTF-8 array lives until the call returns.
    zqLoggerOutput(type, msg.toUtf8().constData());
}

Log *lantguiLogger()
{
    return theLogger;
}
