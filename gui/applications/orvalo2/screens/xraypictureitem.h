// The picture of an X-ray image in a graphics scene, made from the image's
// samples at the size it is shown, never at the image's full size: of the
// part of the image on view, at a zoom below 1:1 every n-th sample of every
// n-th line (n the whole number of image pixels a screen pixel spans),
// through the display table of the image model. The painter scales and
// turns that picture the rest of the way, as it did a full picture.
//
// The item is as large as the image, in its pixel coordinates (scene
// coordinates stay the image's). It keeps the last picture and makes it
// again when the part on view, the zoom or the display table changed.
//
// Event-loop thread only; the model outlives the item.
#pragma once

#include <QGraphicsItem>
#include <QImage>
#include <QRect>

class XrayImageView;

class XrayPictureItem : public QGraphicsItem {
public:
    explicit XrayPictureItem(const XrayImageView *model, QGraphicsItem *parent = nullptr);

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    // Makes the picture for a device of that size on which the item is
    // drawn through that transform (item to device pixels), unless the one
    // kept already serves; paint does the same for its painter.
    void prepare(const QTransform &toDevice, const QSize &deviceSize);

    // The picture kept (null before the first paint), the image pixels it
    // shows, and the step between the samples taken.
    const QImage &picture() const { return m_picture; }
    QRect pictureSource() const { return m_source; }
    int pictureStep() const { return m_step; }

private:
    const XrayImageView *m_model;
    QImage m_picture;
    QRect m_source;
    int m_step = 1;
    quint64 m_version = 0;
};
