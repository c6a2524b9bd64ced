// A graphics view that a finger zooms or moves. In zoom mode a slide of
// more than a tenth of the view's width to the left zooms out one step, to
// the right in one step; in move mode the picture follows the finger. A
// double tap centres the tapped point. The wheel and the keys "+" and "-"
// scale the view without counting it in the zoom factor.
//
// The zoom factor is this view's own count of its scale; steps beyond the
// range of setZoomRange are refused silently. Presses, moves and releases
// do not reach the items of the scene.
//
// Event-loop thread only.
#pragma once

#include <QGraphicsView>

class ZoomGraphicsView : public QGraphicsView {
    Q_OBJECT

public:
    explicit ZoomGraphicsView(QWidget *parent);
    ~ZoomGraphicsView() override;

    void setMoveOnSlide();
    void setZoomOnSlide();
    bool isZoomEnabled() const { return m_zoomOnSlide; }
    bool isMoveEnabled() const { return m_moveOnSlide; }

    float getZoomFactor() const { return m_zoomFactor; }
    // Scales the view by the factor (meant for an unscaled view).
    void setZoomFactor(float factor);
    // The limits get a margin of 0.01, so a step onto a limit is allowed.
    void setZoomRange(float low, float high);
    // Zoom in by step, zoom out by 1 / step.
    void setZoomStep(float step);

    void zoomIn();
    void zoomOut();

    float lowestZoom() const { return m_lowestZoom; }
    float highestZoom() const { return m_highestZoom; }
    float zoomInStep() const { return m_zoomInStep; }
    float zoomOutStep() const { return m_zoomOutStep; }
    QPointF pressPoint() const { return QPointF(m_pressX, m_pressY); }

signals:
    void zoomChanged();
    void positionChanged();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    float m_pressX = 0.0f;
    float m_pressY = 0.0f;
    float m_zoomFactor = 1.0f;
    float m_lowestZoom = -1.0f;
    float m_highestZoom = -1.0f;
    float m_zoomInStep = 2.0f;
    float m_zoomOutStep = 0.5f;
    bool m_zoomOnSlide = false;
    bool m_moveOnSlide = false;
};
