// makepictures: renders the pictures of the application folder at build time.
//
//   makepictures <table> <icon theme folder> <Resources folder> <screen type>...
//
// A screen type is "<name>:<scale>" (for example 800x480:1.6667): each line
// of the table becomes one PNG in <Resources folder>/<name>/, its size
// multiplied by the scale. A table line is
//
//   <file below the screen type folder> <size at 480x272> <source> [colour]
//
// where the source is an SVG file of the icon theme (its path below the
// theme folder) or one of the pictures drawn here: "circle", "ring",
// "target", "box", "checkedbox", "tick", "hourglass", "strip-left",
// "strip-right", "tooth", "quadrants" (the four quadrants of the dental
// arch, drawn on a 300 x 160 design), and for the insert-plate animation
// "slot" (the scanner's slot front), "plate" (an image plate) and
// "plate-hand" (a plate held by fingers at its top edge). With a colour
// (#rrggbb) the picture is one colour
// throughout, its shape kept by its alpha channel, which gives the theme's
// dark symbolic icons a colour that reads on the screens' dark background.
// "-" as size keeps the picture square at the given size; "WxH" gives both.
//
// A source "map:<file>" names an image map beside the table: it is written
// with every number of its "coords" attributes multiplied by the scale, so
// the areas stay in register with the pictures drawn at that scale.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QTextStream>

#include <cmath>
#include <cstdio>

namespace {

// The quadrants of the "quadrants" picture on its 300 x 160 design, in the
// dentist's view: 1 upper right of the patient (left), 2 upper left, 3
// lower left, 4 lower right. The image map of the picture names the same
// points.
const int Quadrants[4][8] = {{10, 10, 145, 10, 145, 75, 40, 75},
                             {155, 10, 290, 10, 260, 75, 155, 75},
                             {155, 85, 260, 85, 290, 150, 155, 150},
                             {40, 85, 145, 85, 145, 150, 10, 150}};

// The map with its coordinates scaled; false when it cannot be read.
bool scaleMap(const QString &from, const QString &to, double scale)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QString text = QString::fromUtf8(in.readAll());
    static const QRegularExpression coords(QStringLiteral("coords=\"([^\"]*)\""));
    QString result;
    qsizetype last = 0;
    for (auto it = coords.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        QStringList numbers = m.captured(1).split(QLatin1Char(','));
        for (QString &n : numbers)
            n = QString::number(std::lround(n.trimmed().toDouble() * scale));
        result += text.mid(last, m.capturedStart(1) - last) + numbers.join(QLatin1Char(','));
        last = m.capturedEnd(1);
    }
    result += text.mid(last);
    QDir().mkpath(QFileInfo(to).path());
    QFile out(to);
    return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(result.toUtf8()) == result.toUtf8().size();
}

QSize parseSize(const QString &text, double scale)
{
    const QStringList parts = text.split(QLatin1Char('x'));
    const int w = parts.value(0).toInt();
    const int h = parts.size() > 1 ? parts.value(1).toInt() : w;
    return QSize(std::max(1, int(std::lround(w * scale))), std::max(1, int(std::lround(h * scale))));
}

void drawShape(QPainter &p, const QString &shape, const QSize &size, const QColor &colour)
{
    const QRectF r(0, 0, size.width(), size.height());
    const qreal unit = std::min(r.width(), r.height()) / 16.0;
    const QRectF inner = r.adjusted(unit, unit, -unit, -unit);
    QPen pen(colour, std::max<qreal>(1.0, unit * 1.5));
    p.setRenderHint(QPainter::Antialiasing);
    if (shape == QLatin1String("circle")) {
        p.setPen(pen);
        p.drawEllipse(inner.adjusted(unit, unit, -unit, -unit));
        p.setBrush(colour);
        p.drawEllipse(inner.adjusted(4 * unit, 4 * unit, -4 * unit, -4 * unit));
    } else if (shape == QLatin1String("ring")) {
        p.setPen(pen);
        p.drawEllipse(inner.adjusted(unit, unit, -unit, -unit));
    } else if (shape == QLatin1String("target")) {
        // The calibration target: a cross with a ring, the fill grows with the
        // samples taken (the colour's alpha gives the fill's strength).
        QColor fill = colour;
        p.setPen(QPen(QColor(255, 255, 255), std::max<qreal>(1.0, unit)));
        p.setBrush(fill);
        p.drawEllipse(r.center(), r.width() / 4, r.height() / 4);
        p.drawLine(QPointF(r.center().x(), 0), QPointF(r.center().x(), r.height()));
        p.drawLine(QPointF(0, r.center().y()), QPointF(r.width(), r.center().y()));
    } else if (shape == QLatin1String("box") || shape == QLatin1String("checkedbox")) {
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(inner, 2 * unit, 2 * unit);
        if (shape == QLatin1String("checkedbox")) {
            QPainterPath tick;
            tick.moveTo(inner.left() + 3 * unit, inner.center().y());
            tick.lineTo(inner.center().x() - unit, inner.bottom() - 3 * unit);
            tick.lineTo(inner.right() - 2.5 * unit, inner.top() + 3 * unit);
            p.setPen(QPen(colour, 2.5 * unit, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPath(tick);
        }
    } else if (shape == QLatin1String("tick")) {
        QPainterPath tick;
        tick.moveTo(inner.left() + 2 * unit, inner.center().y());
        tick.lineTo(inner.center().x() - unit, inner.bottom() - 2 * unit);
        tick.lineTo(inner.right() - unit, inner.top() + 2 * unit);
        p.setPen(QPen(colour, 2.5 * unit, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(tick);
    } else if (shape == QLatin1String("hourglass")) {
        QPainterPath glass;
        glass.moveTo(inner.topLeft());
        glass.lineTo(inner.topRight());
        glass.lineTo(inner.center());
        glass.lineTo(inner.bottomRight());
        glass.lineTo(inner.bottomLeft());
        glass.lineTo(inner.center());
        glass.closeSubpath();
        p.setPen(pen);
        p.setBrush(colour.lighter(150));
        p.drawPath(glass);
    } else if (shape == QLatin1String("tooth")) {
        // A molar: the crown, two roots.
        QPainterPath tooth;
        tooth.moveTo(inner.left() + 2 * unit, inner.top() + 3 * unit);
        tooth.cubicTo(inner.left() + 2 * unit, inner.top(), inner.center().x() - unit, inner.top(), inner.center().x(),
                      inner.top() + 2 * unit);
        tooth.cubicTo(inner.center().x() + unit, inner.top(), inner.right() - 2 * unit, inner.top(),
                      inner.right() - 2 * unit, inner.top() + 3 * unit);
        tooth.lineTo(inner.right() - 3 * unit, inner.bottom());
        tooth.lineTo(inner.center().x() + unit, inner.bottom() - 5 * unit);
        tooth.lineTo(inner.center().x() - unit, inner.bottom() - 5 * unit);
        tooth.lineTo(inner.left() + 3 * unit, inner.bottom());
        tooth.closeSubpath();
        p.setPen(QPen(colour.darker(160), std::max<qreal>(1.0, unit)));
        p.setBrush(colour);
        p.drawPath(tooth);
    } else if (shape == QLatin1String("quadrants")) {
        const qreal s = r.width() / 300.0;
        p.setPen(QPen(colour.darker(170), std::max<qreal>(1.0, 2 * s)));
        p.setBrush(colour);
        for (const auto &q : Quadrants) {
            QPolygonF polygon;
            for (int k = 0; k < 8; k += 2)
                polygon << QPointF(q[k] * s, q[k + 1] * s);
            p.drawPolygon(polygon);
        }
    } else if (shape == QLatin1String("slot")) {
        // Even along its width, so that a narrow slot may show a part of it.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.fillRect(r, colour);
        p.fillRect(QRectF(0, r.height() * 0.35, r.width(), std::max<qreal>(2.0, r.height() * 0.15)),
                   QColor(20, 24, 28));
        p.fillRect(QRectF(0, 0, r.width(), std::max<qreal>(1.0, r.height() * 0.08)), colour.lighter(140));
    } else if (shape == QLatin1String("plate") || shape == QLatin1String("plate-hand")) {
        const bool hand = shape == QLatin1String("plate-hand");
        const QRectF plate(r.width() * 0.2, r.height() * (hand ? 0.3 : 0.15), r.width() * 0.6,
                           r.height() * (hand ? 0.68 : 0.83));
        p.setPen(QPen(colour.darker(160), std::max<qreal>(1.0, unit)));
        p.setBrush(colour);
        p.drawRoundedRect(plate, 2 * unit, 2 * unit);
        if (hand) {
            // Thumb and fingers over the plate's top edge.
            p.setPen(QPen(QColor(150, 100, 70), std::max<qreal>(1.0, unit * 0.7)));
            p.setBrush(QColor(232, 188, 150));
            const qreal w = r.width() * 0.16;
            for (int i = 0; i < 3; ++i)
                p.drawRoundedRect(QRectF(r.width() * 0.26 + i * w * 1.05, r.height() * 0.05, w, r.height() * 0.38),
                                  w / 2, w / 2);
        }
    } else if (shape == QLatin1String("strip-left") || shape == QLatin1String("strip-right")) {
        p.fillRect(r, QColor(39, 79, 91));
        QPainterPath arrow;
        const bool left = shape == QLatin1String("strip-left");
        const qreal x0 = r.center().x() + (left ? 2 : -2) * unit;
        const qreal x1 = r.center().x() + (left ? -2 : 2) * unit;
        arrow.moveTo(x0, r.center().y() - 4 * unit);
        arrow.lineTo(x1, r.center().y());
        arrow.lineTo(x0, r.center().y() + 4 * unit);
        p.setPen(QPen(colour, 1.5 * unit, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(arrow);
    }
}

// Gives every pixel the colour, keeping its alpha.
void colourise(QImage &image, const QColor &colour)
{
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int alpha = qAlpha(line[x]);
            line[x] = qPremultiply(qRgba(colour.red(), colour.green(), colour.blue(), alpha));
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 5) {
        std::fprintf(stderr, "usage: makepictures <table> <theme folder> <Resources folder> <name:scale>...\n");
        return 2;
    }
    QFile table(QString::fromLocal8Bit(argv[1]));
    if (!table.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "makepictures: cannot read %s\n", argv[1]);
        return 1;
    }
    const QDir theme(QString::fromLocal8Bit(argv[2]));
    const QDir tableFolder = QFileInfo(table).dir();
    const QString out = QString::fromLocal8Bit(argv[3]);
    QStringList lines;
    QTextStream in(&table);
    while (!in.atEnd())
        lines.append(in.readLine());

    int failures = 0;
    for (int a = 4; a < argc; ++a) {
        const QStringList type = QString::fromLocal8Bit(argv[a]).split(QLatin1Char(':'));
        const double scale = type.value(1, QStringLiteral("1")).toDouble();
        for (const QString &raw : std::as_const(lines)) {
            const QString line = raw.trimmed();
            if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
                continue;
            const QStringList f = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (f.size() < 3) {
                std::fprintf(stderr, "makepictures: bad line: %s\n", qPrintable(line));
                ++failures;
                continue;
            }
            const QString target = out + QLatin1Char('/') + type.at(0) + QLatin1Char('/') + f.at(0);
            if (f.at(2).startsWith(QLatin1String("map:"))) {
                if (!scaleMap(tableFolder.filePath(f.at(2).mid(4)), target, scale)) {
                    std::fprintf(stderr, "makepictures: cannot write %s\n", qPrintable(target));
                    ++failures;
                }
                continue;
            }
            const QSize size = parseSize(f.at(1), scale);
            const QStringList colours = f.value(3, QStringLiteral("#ffffff")).split(QLatin1Char('/'));
            const QColor colour(colours.at(0));
            const bool disc = colours.size() > 1;
            QImage image(size, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            const QString source = f.at(2);
            if (source.endsWith(QLatin1String(".svg"))) {
                QSvgRenderer svg(theme.filePath(source));
                if (!svg.isValid()) {
                    std::fprintf(stderr, "makepictures: cannot render %s\n", qPrintable(theme.filePath(source)));
                    ++failures;
                    continue;
                }
                const QRectF full(QPointF(0, 0), QSizeF(size));
                QImage icon(size, QImage::Format_ARGB32_Premultiplied);
                icon.fill(Qt::transparent);
                QPainter p(&icon);
                p.setRenderHint(QPainter::Antialiasing);
                svg.render(&p, disc ? full.adjusted(size.width() * 0.2, size.height() * 0.2, -size.width() * 0.2,
                                                    -size.height() * 0.2)
                                    : full);
                p.end();
                if (f.size() > 3)
                    colourise(icon, colour);
                QPainter out(&image);
                out.setRenderHint(QPainter::Antialiasing);
                if (disc) {
                    out.setPen(Qt::NoPen);
                    out.setBrush(QColor(colours.at(1)));
                    out.drawEllipse(full.adjusted(0.5, 0.5, -0.5, -0.5));
                }
                out.drawImage(0, 0, icon);
            } else {
                QPainter p(&image);
                drawShape(p, source, size, colour);
            }
            QDir().mkpath(QFileInfo(target).path());
            if (!image.save(target, "PNG")) {
                std::fprintf(stderr, "makepictures: cannot write %s\n", qPrintable(target));
                ++failures;
            }
        }
    }
    return failures ? 1 : 0;
}
