#include "xraypictureitem.h"

#include <QPainter>
#include <QPaintDevice>

#include <algorithm>
#include <cmath>

#include "xrayimageview.h"

XrayPictureItem::XrayPictureItem(const XrayImageView *model, QGraphicsItem *parent)
    : QGraphicsItem(parent), m_model(model)
{}

QRectF XrayPictureItem::boundingRect() const
{
    return QRectF(QPointF(0, 0), QSizeF(m_model->image.size()));
}

void XrayPictureItem::prepare(const QTransform &toDevice, const QSize &deviceSize)
{
    const QRect image = m_model->image.rect();
    // Screen pixels per image pixel: the transform turns and mirrors, and
    // scales alike in both directions.
    const double scale = std::sqrt(std::abs(toDevice.determinant()));
    if (image.isEmpty() || !(scale > 0) || !toDevice.isInvertible() || deviceSize.isEmpty())
        return;
    const int step = std::max(1, int(std::floor(1.0 / scale + 1e-9)));
    QRect visible = toDevice.inverted().mapRect(QRectF(QPointF(0, 0), QSizeF(deviceSize))).toAlignedRect() & image;
    if (visible.isEmpty())
        return;
    // On the grid of the step, so that the pictures of neighbouring parts
    // take the same samples and the picture does not flicker in a pan.
    const int left = visible.left() / step * step;
    const int top = visible.top() / step * step;
    visible.setTopLeft(QPoint(left, top));
    if (!m_picture.isNull() && m_step == step && m_version == m_model->displayVersion() && m_source.contains(visible))
        return;
    m_picture = m_model->pictureOf(visible, step);
    m_source = m_picture.isNull() ? QRect() : visible;
    m_step = step;
    m_version = m_model->displayVersion();
}

void XrayPictureItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const QPaintDevice *device = painter->device();
    if (!device)
        return;
    // The whole device, so that a paint of a small part (behind an
    // overlay) keeps the picture of all that is on view.
    prepare(painter->worldTransform(), QSize(device->width(), device->height()));
    if (m_picture.isNull())
        return;
    const QRectF target(m_source);
    const QRectF source(0, 0, m_source.width() / double(m_step), m_source.height() / double(m_step));
    painter->drawImage(target, m_picture, source);
}
