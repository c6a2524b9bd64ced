// The log of lantgui: every Qt debug, warning, critical and fatal message of
// the program goes to /opt/log/lantgui.log (below SCANNER_ROOT), at levels
// 7, 4, 3 and 2, the text unchanged.
#pragma once

#include <QString>
#include <QtGlobal>

class Log;

// The message handler: creates the log on the first message and keeps it
// for the life of the process. Other message types are dropped.
void zqLoggerOutput(QtMsgType type, const char *msg);

// The handler in the form Qt 6 installs (qInstallMessageHandler); the
// context is not used.
void zqQtMessageOutput(QtMsgType type, const QMessageLogContext &context, const QString &msg);

// The log, null before the first message.
Log *lantguiLogger();
