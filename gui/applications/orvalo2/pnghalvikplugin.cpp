#include "pnghalvikplugin.h"

#include <QImage>
#include <QImageReader>
#include <QIODevice>

namespace {

const QByteArray Key = QByteArrayLiteral("pnghalvik");
const QByteArray PngSignature = QByteArrayLiteral("\x89PNG\r\n\x1a\n");

} // namespace

bool PngHalvikHandler::canRead(QIODevice *device)
{
    return device && device->peek(PngSignature.size()) == PngSignature;
}

bool PngHalvikHandler::canRead() const
{
    if (!canRead(device()))
        return false;
    setFormat(Key);
    return true;
}

bool PngHalvikHandler::read(QImage *image)
{
    QImageReader reader(device(), QByteArrayLiteral("png"));
    QImage result = reader.read();
    if (result.isNull())
        return false;
    *image = result;
    return true;
}

QImageIOPlugin::Capabilities PngHalvikPlugin::capabilities(QIODevice *device, const QByteArray &format) const
{
    if (format == Key)
        return CanRead;
    if (!format.isEmpty() || !device || !device->isReadable())
        return {};
    return PngHalvikHandler::canRead(device) ? CanRead : Capabilities();
}

QImageIOHandler *PngHalvikPlugin::create(QIODevice *device, const QByteArray &format) const
{
    auto *handler = new PngHalvikHandler;
    handler->setDevice(device);
    handler->setFormat(format.isEmpty() ? Key : format);
    return handler;
}
