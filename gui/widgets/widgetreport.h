// Reports of broken invariants in the widgets through printCritical: a
// critical log line with the source, the failed condition and the text, and
// the alarm InternalGuiError. The caller continues on its failure path; the
// result is always false for callers that test it.
#pragma once

#include <QString>

#include "guialarmobserver.h"

inline bool reportWidgetCritical(const char *source, const char *expression, const QString &text)
{
    return printCritical(source, 0, expression, "%s", text.toUtf8().constData());
}
