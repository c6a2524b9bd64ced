// One tappable area of a section view: a closed outline with a name and its
// flags. The outline is kept twice: as its points and as a painter path
// (one polygon sub-path, left open; fills and hit tests close it).
//
// The parsers read the coordinate texts of an image map: a polygon
// "x1,y1,x2,y2,...", a rectangle "x1,y1,x2,y2" and a circle "x,y,r", which
// becomes the four-point diamond around its centre. A text that does not
// fit gives an invalid shape.
#pragma once

#include <QPainterPath>
#include <QPolygon>
#include <QString>

class Shape {
public:
    explicit Shape(bool valid = false);

    static Shape shapeFromString(const QString &coords);
    static Shape rectShapeFromString(const QString &coords);
    static Shape circleShapeFromString(const QString &coords);

    // A valid shape of these points, with the path made of them.
    static Shape fromPolygon(const QPolygon &points);

    QPolygon polygon;
    QPainterPath path;
    QString name;
    bool valid = false;
    bool checked = false;
    bool hovered = false;
    bool enabled = true;
};
