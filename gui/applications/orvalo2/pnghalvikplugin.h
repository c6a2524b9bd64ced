// The image reader of the scanner's 16-bit PNG images, as the static Qt
// image plug-in "pnghalvik": reads PNG files (also 16-bit grey) through
// Qt's own PNG decoder, keeping the 16 bits.
#pragma once

#include <QImageIOHandler>
#include <QImageIOPlugin>

class PngHalvikHandler : public QImageIOHandler
{
public:
    bool canRead() const override;
    bool read(QImage *image) override;
    static bool canRead(QIODevice *device);
};

class PngHalvikPlugin : public QImageIOPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "pnghalvik.json")

public:
    Capabilities capabilities(QIODevice *device, const QByteArray &format) const override;
    QImageIOHandler *create(QIODevice *device, const QByteArray &format = QByteArray()) const override;
};
