// Reports of broken invariants in the widgets: a critical log line with the
// source, the failed condition and the text. The caller continues on its
// failure path; the result is always false for callers that test it.
#pragma once

#include <QDebug>
#include <QString>

inline bool reportWidgetCritical(const char *source, const char *expression, const QString &text)
{
    qCritical().noquote() << source << "condition" << expression << "failed:" << text;
    return false;
}
