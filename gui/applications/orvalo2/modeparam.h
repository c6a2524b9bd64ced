// The description of one scan-mode parameter, as the mode metadata file
// gives it: the group path of its place ("root", "root.Operations", ...),
// its name (the key of its value in a ScanMode), type word, visibility,
// range, allowed values (text to show, id to store), default, value and
// units. A value type.
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

struct ModeParam {
    QString group;
    QString name;
    QString type;
    bool visible = true;
    bool hasRange = false;
    qint32 rangeMin = 0;
    qint32 rangeMax = 0;
    QList<QPair<QString, QString>> valueSet;
    QString defaultValue;
    QString value;
    QString unitValue;
    QStringList unitValueSet;
};
