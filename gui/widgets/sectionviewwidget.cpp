/*
 * Keeps a list of named shapes over a background picture, changes their checked flags on taps or
 * by name, and paints the highlight from those flags. The setup overloads build on each other:
 * shapes first, then the background, then the active picture, stopping at the first failure. A
 * change that is signalled is stored before its signals go out, and since receivers may alter
 * m_shapes in turn, the loops that emit go by index. Painting only reads the flags, so whatever
 * changes them has to ask for an update().
 */
#include "sectionviewwidget.h"

#include <cstring>

#include <QBrush>
#include <QBuffer>
#include <QDebug>
#include <QDomDocument>
#include <QDomElement>
#include <QDomNodeList>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QStringList>

#include "atomicfile.h"
#include "paintedtext.h"

namespace {

// The text that stands for a missing attribute.
const char *const Missing = "invalid";

// Replaces the file whole or not at all; a failure is logged.
void writeWhole(const QString &path, const QByteArray &bytes)
{
    const int result = writeFileAtomic(QFile::encodeName(path).toStdString(), bytes.constData(), size_t(bytes.size()));
    if (result < 0)
        qWarning().noquote() << "SectionViewWidget: could not write" << path << ":"
                             << QString::fromLocal8Bit(std::strerror(-result));
}

// A picture in the format of its file's suffix; a null picture is not
// written.
void savePicture(const QPixmap &picture, const QString &path)
{
    // Encoded in memory first, so a picture that cannot be encoded leaves the file on disk
    // untouched. The file's suffix names the format, "png" for both exported pictures.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (picture.isNull() || !picture.save(&buffer, QFileInfo(path).suffix().toLatin1().constData()))
        return;
    writeWhole(path, bytes);
}

} // namespace

SectionViewWidget::SectionViewWidget(QWidget *parent) : QWidget(parent)
{
    setMouseTracking(true);
}

SectionViewWidget::~SectionViewWidget() = default;

bool SectionViewWidget::setup(const QString &inactivePixmapPath)
{
    if (!m_inactive.load(inactivePixmapPath)) {
        qDebug() << "Failed loading from inactivePixmapPath:" << inactivePixmapPath;
        return false;
    }
    return true;
}

bool SectionViewWidget::setup(const QString &inactivePixmapPath, const QString &activePixmapPath)
{
    if (!setup(inactivePixmapPath))
        return false;
    if (activePixmapPath.isEmpty())
        return true;
    if (!m_active.load(activePixmapPath)) {
        qDebug() << "Failed loading from activePixmapPath.";
        return false;
    }
    return true;
}

bool SectionViewWidget::setup(const QVector<Shape> &shapes, const QString &inactivePixmapPath,
                              const QString &activePixmapPath)
{
    // The given shapes replace the list, while the map file of the next overload adds to it. They
    // stay even when a picture then fails to load.
    m_shapes = shapes;
    return setup(inactivePixmapPath, activePixmapPath);
}

bool SectionViewWidget::setup(const QString &areaConfigPath, const QString &inactivePixmapPath,
                              const QString &activePixmapPath)
{
    if (!loadCoordinates(areaConfigPath)) {
        qDebug() << "Failed loading from areaConfigPath";
        return false;
    }
    return setup(inactivePixmapPath, activePixmapPath);
}

bool SectionViewWidget::loadCoordinates(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QDomDocument document;
    if (!document.setContent(file.readAll())) {
        qDebug() << "bool SectionViewWidget::loadCoordinates(const QString&)"
                 << "could not parse coordinate file " << path;
        return false;
    }
    const QString missing = QString::fromLatin1(Missing);
    // Areas are found at any depth below the root, in document order, which becomes the list
    // order.
    const QDomNodeList areas = document.documentElement().elementsByTagName(QStringLiteral("area"));
    for (int i = 0; i < areas.size(); ++i) {
        const QDomElement area = areas.at(i).toElement();
        // The default text marks an absent attribute, so an attribute that really reads "invalid"
        // counts as absent too.
        const QString kind = area.attribute(QStringLiteral("shape"), missing);
        if (kind == missing)
            return false;
        const QString coords = area.attribute(QStringLiteral("coords"), missing);
        Shape shape;
        if (kind == QLatin1String("poly"))
            shape = Shape::shapeFromString(coords);
        else if (kind == QLatin1String("rect"))
            shape = Shape::rectShapeFromString(coords);
        else if (kind == QLatin1String("circle"))
            shape = Shape::circleShapeFromString(coords);
        else
            continue;
        // Tested only once the kind is known: an area of an unknown kind is passed over even
        // without coords, whereas a known kind with bad ones ends the load.
        if (coords == missing || !shape.valid)
            return false;
        const QString name = area.attribute(QStringLiteral("href"), missing);
        if (name == missing)
            return false;
        shape.name = name;
        m_shapes.append(shape);
    }
    return true;
}

void SectionViewWidget::exportDataset(const QString &directory)
{
    savePicture(m_inactive, QStringLiteral("%1/normal.png").arg(directory));
    savePicture(m_active, QStringLiteral("%1/hovered.png").arg(directory));

    QDomDocument document;
    QDomElement root = document.createElement(QStringLiteral("MAP"));
    for (const Shape &shape : m_shapes) {
        if (!shape.valid)
            continue;
        QStringList numbers;
        // Whatever form a shape was read from, its polygon is written: (10,10), (50,10), (50,40)
        // gives "10,10,50,10,50,40". A circle therefore comes back as a poly.
        for (const QPoint &point : shape.polygon)
            numbers << QString::number(point.x()) << QString::number(point.y());
        QDomElement area = document.createElement(QStringLiteral("area"));
        area.setAttribute(QStringLiteral("shape"), QStringLiteral("poly"));
        area.setAttribute(QStringLiteral("coords"), numbers.join(QLatin1Char(',')));
        area.setAttribute(QStringLiteral("href"), shape.name);
        root.appendChild(area);
    }
    // The document holds the root element alone: no declaration.
    document.appendChild(root);
    const QString text = document.toString(3);

    // The old map stays whole until the new one is complete.
    writeWhole(QStringLiteral("%1/areas.xml").arg(directory), text.toUtf8());
}

void SectionViewWidget::addShape(const Shape &shape)
{
    m_shapes.append(shape);
    update();
}

void SectionViewWidget::addShapes(const QVector<Shape> &shapes)
{
    m_shapes += shapes;
    update();
}

QVector<const Shape *> SectionViewWidget::checkedShapes() const
{
    QVector<const Shape *> result;
    for (const Shape &shape : m_shapes) {
        if (shape.enabled && shape.checked)
            result.append(&shape);
    }
    return result;
}

void SectionViewWidget::emitToggled(const QString &name, bool checked)
{
    emit toggled(name, checked);
    emit toggled(name);
}

void SectionViewWidget::toggle(const QString &name)
{
    for (int i = 0; i < m_shapes.size(); ++i) {
        Shape &shape = m_shapes[i];
        // Names need not be unique: every enabled shape of that name is switched, each with its
        // own signals.
        if (!shape.enabled || shape.name != name)
            continue;
        shape.checked = !shape.checked;
        // Copied before the emission, as a receiver that changes the list can leave the reference
        // dangling.
        const bool checked = shape.checked;
        emitToggled(name, checked);
    }
    update();
}

void SectionViewWidget::setChecked(const QString &name, bool checked)
{
    for (int i = 0; i < m_shapes.size(); ++i) {
        Shape &shape = m_shapes[i];
        // Shapes already in the wanted state send no signal, which ends the round when a receiver
        // calls setChecked() again with the same state.
        if (!shape.enabled || shape.name != name || shape.checked == checked)
            continue;
        shape.checked = checked;
        emitToggled(name, checked);
    }
    update();
}

void SectionViewWidget::setActiveEditMode(bool on)
{
    m_editMode = on;
    update();
}

void SectionViewWidget::setEditShapeColor(const QColor &color)
{
    m_editShapeColor = color;
    update();
}

void SectionViewWidget::setHoveredShapeColor(const QColor &color)
{
    m_hoveredShapeColor = color;
    update();
}

void SectionViewWidget::setDisabledShapeColor(const QColor &color)
{
    m_disabledShapeColor = color;
    update();
}

void SectionViewWidget::setAlwaysShowSelection(bool on)
{
    m_alwaysShowSelection = on;
    update();
}

void SectionViewWidget::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (m_editMode) {
        // Editing reports the point in widget coordinates; no shape is tested or changed.
        emit newEdgeAdded(event->position().toPoint());
        return;
    }
    const QPointF point = event->position();
    // The receivers of the signals may change the list: it is read anew at
    // every step.
    for (int i = 0; i < m_shapes.size(); ++i) {
        Shape &shape = m_shapes[i];
        if (shape.enabled && shape.path.contains(point)) {
            // A tap on a checked shape unchecks it in single selection too. The signals go out in
            // mid-loop: when A is newly checked and B, later in the list, was checked before,
            // receivers of A's signals still find both flags set.
            shape.checked = !shape.checked;
            const QString name = shape.name;
            const bool checked = shape.checked;
            emit clicked(name, checked);
            emit clicked(name);
            emitToggled(name, checked);
        } else if (!multiSelection) {
            // Missed shapes lose their check without a signal, and disabled ones do so even when
            // hit. A tap beside all shapes thus clears the selection silently.
            shape.checked = false;
        }
    }
    update();
}

// QWidget's own handler would ignore the event and so pass it on to the parent; the empty override
// keeps it here.
void SectionViewWidget::mouseMoveEvent(QMouseEvent *) {}

void SectionViewWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_inactive);

    if (m_editMode) {
        painter.setPen(QPen(m_editShapeColor, 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter.setBrush(Qt::NoBrush);
        for (const Shape &shape : m_shapes) {
            painter.drawPath(shape.path);
            paintedtext::draw(painter, shape.path.boundingRect(), Qt::AlignCenter, shape.name);
        }
        return;
    }

    const QWidget *owner = parentWidget() ? parentWidget() : this;
    const QBrush window = owner->palette().brush(QPalette::Window);
    for (const Shape &shape : m_shapes) {
        // Tested first, so a disabled shape is greyed even while its checked flag is set.
        if (!shape.enabled) {
            painter.fillPath(shape.path, m_disabledShapeColor);
        } else if (shape.hovered || (highlightChecked && shape.checked)) {
            if (m_active.isNull()) {
                painter.fillPath(shape.path, m_hoveredShapeColor);
            } else {
                // The active picture may have transparent parts: filling with the parent's window
                // brush first keeps the background picture from showing through them.
                painter.fillPath(shape.path, window);
                // A pixmap brush is laid out from the widget's origin, not the shape's, which
                // keeps the active picture aligned with the background. Beyond its own size it
                // would repeat.
                painter.fillPath(shape.path, QBrush(m_active));
                if (m_alwaysShowSelection)
                    painter.fillPath(shape.path, m_hoveredShapeColor);
            }
        }
    }
}
