// The image reader of the scanner's 16-bit PNG images, as the static Qt
// image plug-in "pnghalvik", on libpng. It reads every PNG that libpng can
// decode; a 16-bit grey image without a transparency chunk comes out with
// its samples unchanged, as a QImage of Format_RGB16 whose 16-bit words are
// the grey samples in host byte order (not RGB565 colours).
//
// Formats: 1-bit grey Format_Mono (white, black); 2-, 4- and 8-bit grey
// Format_Indexed8 with 2^depth grey entries; 16-bit grey with tRNS
// Format_ARGB32 (8-bit grey); palettes Format_Mono (1 bit) or
// Format_Indexed8; everything else Format_ARGB32 or Format_RGB32.
//
// Texts: the tEXt and zTXt chunks before the image data, each as an image
// text; iTXt chunks (the controller's metadata) are skipped. The texts are
// also kept as the Description option ("key: value" pairs joined by blank
// lines), which the reader splits back into image texts.
//
// A handler reads one image: Ready -> (header) ReadHeader -> (image) Ready;
// any libpng error leaves it in Error, after which reads and option queries
// fail. The plug-in only reads.
#pragma once

#include <QImageIOHandler>
#include <QImageIOPlugin>
#include <QScopedPointer>

class PngHalvikHandlerPrivate;

class PngHalvikHandler : public QImageIOHandler {
public:
    PngHalvikHandler();
    ~PngHalvikHandler() override;

    QByteArray name() const;
    bool canRead() const override;
    bool read(QImage *image) override;
    bool write(const QImage &image) override;
    QVariant option(ImageOption option) const override;
    void setOption(ImageOption option, const QVariant &value) override;
    bool supportsOption(ImageOption option) const override;

    static bool canRead(QIODevice *device);

private:
    QScopedPointer<PngHalvikHandlerPrivate> d;
};

class PngHalvikPlugin : public QImageIOPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "pnghalvik.json")

public:
    Capabilities capabilities(QIODevice *device, const QByteArray &format) const override;
    QStringList keys() const;
    QImageIOHandler *create(QIODevice *device, const QByteArray &format = QByteArray()) const override;
};
