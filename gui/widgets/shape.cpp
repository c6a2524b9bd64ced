/*
 * Splits a coordinate text into integers, turns them into corner points and hands these to
 * fromPolygon(), which fills the points and the path together so that the two agree. The parsers
 * check the number of items before they read one, and a failure returns an empty shape with valid
 * unset.
 */
#include "shape.h"

#include <limits>

#include <QPolygonF>
#include <QStringList>
#include <QVector>

namespace {

// The items of a coordinate text, each a decimal integer; false when one is
// not.
bool readNumbers(const QString &coords, QVector<int> *numbers)
{
    // An empty item has to survive the split to be refused: "1,,2", a trailing comma and the empty
    // text all fail in toInt().
    const QStringList items = coords.split(QLatin1Char(','), Qt::KeepEmptyParts);
    numbers->clear();
    for (const QString &item : items) {
        bool ok = false;
        const int value = item.toInt(&ok, 10);
        if (!ok)
            return false;
        numbers->append(value);
    }
    return true;
}

} // namespace

Shape::Shape(bool isValid) : valid(isValid) {}

Shape Shape::fromPolygon(const QPolygon &points)
{
    Shape shape(true);
    shape.polygon = points;
    shape.path.addPolygon(QPolygonF(points));
    return shape;
}

Shape Shape::shapeFromString(const QString &coords)
{
    QVector<int> n;
    if (!readNumbers(coords, &n) || n.size() < 2 || n.size() % 2 != 0)
        return Shape(false);
    QPolygon points;
    for (int i = 0; i < n.size(); i += 2)
        points << QPoint(n[i], n[i + 1]);
    return fromPolygon(points);
}

Shape Shape::rectShapeFromString(const QString &coords)
{
    QVector<int> n;
    if (!readNumbers(coords, &n) || n.size() != 4)
        return Shape(false);
    QPolygon points;
    points << QPoint(n[0], n[1]) << QPoint(n[2], n[1]) << QPoint(n[2], n[3]) << QPoint(n[0], n[3]);
    return fromPolygon(points);
}

Shape Shape::circleShapeFromString(const QString &coords)
{
    QVector<int> n;
    if (!readNumbers(coords, &n) || n.size() != 3)
        return Shape(false);
    // 64 bits hold the sums even when centre and radius are near the limits of int.
    const qint64 x = n[0];
    const qint64 y = n[1];
    const qint64 r = n[2];
    // A corner that does not fit into a point makes the text unusable.
    for (qint64 v : {x + r, x - r, y + r, y - r}) {
        if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
            return Shape(false);
    }
    QPolygon points;
    // "50,40,10" gives (60,40), (50,50), (40,40) and (50,30).
    points << QPoint(int(x + r), int(y)) << QPoint(int(x), int(y + r)) << QPoint(int(x - r), int(y))
           << QPoint(int(x), int(y - r));
    return fromPolygon(points);
}
