// A picture with named areas (shapes) that a tap checks and unchecks. The
// "inactive" picture is the background; inside every highlighted shape the
// "active" picture shows through, in register with it. Disabled shapes are
// greyed and take no taps. In single selection (the default) a tap also
// unchecks every shape it misses; with multiSelection the others keep
// their states. Overlapping shapes under one tap all toggle, in list order.
//
// The areas can come from an image map, a folder with "areas.xml" (root
// element of any name, "area" elements with "shape" poly, rect or circle,
// "coords" and "href", the area's name), "normal.png" and "hovered.png";
// exportDataset writes such a folder.
//
// In edit mode the widget draws the outlines with their names and reports
// taps as points (newEdgeAdded) instead of toggling.
//
// The owner sets the geometry; the widget does not size itself to the
// picture. Event-loop thread only.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QVector>
#include <QWidget>

#include "shape.h"

class SectionViewWidget : public QWidget {
    Q_OBJECT

public:
    explicit SectionViewWidget(QWidget *parent);
    ~SectionViewWidget() override;

    bool setup(const QString &inactivePixmapPath);
    // An empty active path keeps the active picture as it is.
    bool setup(const QString &inactivePixmapPath, const QString &activePixmapPath);
    bool setup(const QVector<Shape> &shapes, const QString &inactivePixmapPath, const QString &activePixmapPath);
    bool setup(const QString &areaConfigPath, const QString &inactivePixmapPath, const QString &activePixmapPath);

    // Appends the areas of an image-map file; false when it cannot be read
    // or parsed or an area is faulty (the areas before it stay).
    bool loadCoordinates(const QString &path);
    // Writes both pictures and the valid shapes (as polygons) into the
    // folder. "areas.xml" is replaced whole or not at all.
    void exportDataset(const QString &directory);

    void addShape(const Shape &shape);
    void addShapes(const QVector<Shape> &shapes);
    const QVector<Shape> &getShapes() const { return m_shapes; }
    // The enabled and checked shapes, in list order; valid until the list
    // changes.
    QVector<const Shape *> checkedShapes() const;

    void toggle(const QString &name);
    void setChecked(const QString &name, bool checked);

    const QPixmap &inactivePixmap() const { return m_inactive; }
    const QPixmap &activePixmap() const { return m_active; }
    bool isEditMode() const { return m_editMode; }

    bool highlightChecked = true;
    bool multiSelection = false;

signals:
    void clicked(const QString &name, bool checked);
    void clicked(const QString &name);
    void toggled(const QString &name, bool checked);
    void toggled(const QString &name);
    void newEdgeAdded(const QPoint &point);

public slots:
    void setActiveEditMode(bool on);
    void setEditShapeColor(const QColor &color);
    void setHoveredShapeColor(const QColor &color);
    void setDisabledShapeColor(const QColor &color);
    void setAlwaysShowSelection(bool on);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void emitToggled(const QString &name, bool checked);

    QPixmap m_inactive;
    QPixmap m_active;
    QVector<Shape> m_shapes;
    bool m_editMode = false;
    QColor m_editShapeColor;
    QColor m_hoveredShapeColor = QColor(255, 0, 0, 64);
    QColor m_disabledShapeColor = QColor(240, 240, 240, 220);
    bool m_alwaysShowSelection = false;
};
