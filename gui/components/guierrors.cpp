/*
 * Reports internal errors and failed start-ups as alarms; both public functions go through
 * raise(), which inserts with instance 0, and only reportInternalError() also logs.
 */
#include "guierrors.h"

#include <cstdarg>

#include <QString>
#include <QtGlobal>

#include "alarmdescriptor.h"
#include "alarmmanager.h"

namespace {

// The unnamed namespace keeps these private to this file, so they do not clash with the extern
// constants of the same names.
const BasicAlarmDescriptor InternalGuiError(3, 0x101, 1, "Internal GUI error", 0, 0);
const BasicAlarmDescriptor ApplicationStartFailed(3, 0x121, 2, "The system could not be started due to an internal error", 0, 0);

void raise(const AlarmDescriptor &alarm)
{
    AlarmManager::getInstance()->insert(alarm, 0);
}

} // namespace

bool reportInternalError(const char *file, int line, const char *expression, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const QString text = QString::vasprintf(format, args);
    va_end(args);
    qCritical("%s:%d: (%s) %s", file, line, expression, qPrintable(text));
    raise(InternalGuiError);
    return false;
}

void raiseApplicationStartFailed()
{
    raise(ApplicationStartFailed);
}
