#include "pnghalvikplugin.h"

#include <QIODevice>
#include <QImage>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <QtDebug>

#include <png.h>

#include <cstdlib>

namespace {

const QByteArray Key = QByteArrayLiteral("pnghalvik");
const QByteArray PngSignature = QByteArrayLiteral("\x89PNG\r\n\x1a\n");

extern "C" void qt_png_warning(png_structp, png_const_charp message)
{
    qWarning("libpng warning: %s", message);
}

} // namespace

class PngHalvikHandlerPrivate {
public:
    enum State { Ready, ReadHeader, Error };

    explicit PngHalvikHandlerPrivate(PngHalvikHandler *owner) : handler(owner) {}
    ~PngHalvikHandlerPrivate() { destroyReader(); }

    bool readPngHeader();
    bool readPngImage(QImage *image);
    QImage::Format readImageFormat();

    float gamma = 0.0f;
    int quality = 2;
    QString description;
    png_structp pngReader = nullptr;
    png_infop pngInfo = nullptr;
    png_infop pngEndInfo = nullptr;
    png_bytep *rowPointers = nullptr;
    State state = Ready;
    PngHalvikHandler *handler;

private:
    bool startReader();
    bool readBody(QImage *image);
    bool setup_qt(QImage *image);
    bool readEnd();
    void destroyReader();
};

namespace {

// libpng's read callback: exactly the requested bytes from the handler's
// device, or libpng's error "Read Error".
extern "C" void iod_read_fn(png_structp png, png_bytep data, png_size_t length)
{
    auto *d = static_cast<PngHalvikHandlerPrivate *>(png_get_io_ptr(png));
    QIODevice *in = d->handler->device();
    while (length > 0) {
        const qint64 n = in ? in->read(reinterpret_cast<char *>(data), static_cast<qint64>(length)) : -1;
        if (n <= 0) {
            png_error(png, "Read Error");
            return;
        }
        data += n;
        length -= static_cast<png_size_t>(n);
    }
}

bool hasTransparency(png_structp png, png_infop info)
{
    return png_get_valid(png, info, PNG_INFO_tRNS) != 0;
}

// The text chunks of the header: tEXt (compression -1) and zTXt (0). libpng
// also reports iTXt chunks here (compression 1 or 2); they are no image text.
template <typename F> void forEachText(png_structp png, png_infop info, F f)
{
    png_textp texts = nullptr;
    const int count = png_get_text(png, info, &texts, nullptr);
    for (int i = 0; i < count; ++i) {
        if (texts[i].compression > PNG_TEXT_COMPRESSION_zTXt)
            continue;
        f(QString::fromLatin1(texts[i].key), QByteArray(texts[i].text, static_cast<int>(texts[i].text_length)));
    }
}

} // namespace

void PngHalvikHandlerPrivate::destroyReader()
{
    if (pngReader)
        png_destroy_read_struct(&pngReader, pngInfo ? &pngInfo : nullptr, pngEndInfo ? &pngEndInfo : nullptr);
    pngReader = nullptr;
    pngInfo = nullptr;
    pngEndInfo = nullptr;
    std::free(rowPointers);
    rowPointers = nullptr;
}

// The part of the header read that libpng may leave by its error jump: only
// plain data lives here.
bool PngHalvikHandlerPrivate::startReader()
{
    pngReader = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, qt_png_warning);
    if (!pngReader)
        return false;
    pngInfo = png_create_info_struct(pngReader);
    pngEndInfo = pngInfo ? png_create_info_struct(pngReader) : nullptr;
    if (!pngEndInfo)
        return false;
    if (setjmp(png_jmpbuf(pngReader)))
        return false;
    // The iTXt chunks (the controller's metadata, which may be long) are
    // skipped without being decompressed.
    static const png_byte itxt[] = {'i', 'T', 'X', 't', '\0'};
    png_set_keep_unknown_chunks(pngReader, PNG_HANDLE_CHUNK_NEVER, itxt, 1);
    png_set_read_fn(pngReader, this, iod_read_fn);
    // The image data in large reads: fewer trips through the device.
    png_set_compression_buffer_size(pngReader, 1 << 17);
    png_read_info(pngReader, pngInfo);
    return true;
}

bool PngHalvikHandlerPrivate::readPngHeader()
{
    state = Error;
    if (!startReader()) {
        destroyReader();
        return false;
    }
    forEachText(pngReader, pngInfo, [this](const QString &key, const QByteArray &value) {
        if (!description.isEmpty())
            description += QLatin1String("\n\n");
        description += key + QLatin1String(": ") + QString::fromLatin1(value).simplified();
    });
    state = ReadHeader;
    return true;
}

namespace {

// How a PNG lands in a QImage, by its colour type and bit depth.
enum class Layout {
    Mono,           // 1-bit grey: bits inverted, white and black
    GreyAlpha16,    // 16-bit grey with tRNS: 8-bit grey with alpha
    Samples16,      // 16-bit grey: the samples themselves
    GreyIndexed,    // 2-, 4- and 8-bit grey: 2^depth grey entries
    PaletteMono,    // 1-bit palette
    PaletteIndexed, // other palettes of at most 256 entries
    Rgb32,
    Argb32,
};

Layout layoutOf(png_structp png, png_infop info)
{
    const int depth = png_get_bit_depth(png, info);
    const int colorType = png_get_color_type(png, info);
    const bool transparency = hasTransparency(png, info);
    png_colorp palette = nullptr;
    int paletteSize = 0;
    if (colorType == PNG_COLOR_TYPE_GRAY) {
        if (depth == 1 && png_get_channels(png, info) == 1)
            return Layout::Mono;
        if (depth == 16)
            return transparency ? Layout::GreyAlpha16 : Layout::Samples16;
        return Layout::GreyIndexed;
    }
    if (colorType == PNG_COLOR_TYPE_PALETTE && png_get_PLTE(png, info, &palette, &paletteSize) && paletteSize <= 256)
        return depth == 1 ? Layout::PaletteMono : Layout::PaletteIndexed;
    return (colorType & PNG_COLOR_MASK_ALPHA) || transparency ? Layout::Argb32 : Layout::Rgb32;
}

QImage::Format formatOf(Layout layout)
{
    switch (layout) {
    case Layout::Mono:
    case Layout::PaletteMono:
        return QImage::Format_Mono;
    case Layout::Samples16:
        return QImage::Format_RGB16;
    case Layout::GreyIndexed:
    case Layout::PaletteIndexed:
        return QImage::Format_Indexed8;
    case Layout::Rgb32:
        return QImage::Format_RGB32;
    case Layout::GreyAlpha16:
    case Layout::Argb32:
        break;
    }
    return QImage::Format_ARGB32;
}

// libpng's transformations for the layout. libpng may leave by its error
// jump: only plain data lives here.
bool setTransformations(png_structp png, png_infop info, Layout layout, float screenGamma)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    double fileGamma = 0.0;
    // A screen gamma libpng cannot take is no gamma correction.
    if (screenGamma > 0.0f && screenGamma < 1000.0f && png_get_gAMA(png, info, &fileGamma))
        png_set_gamma(png, screenGamma, fileGamma);
    const int depth = png_get_bit_depth(png, info);
    switch (layout) {
    case Layout::Mono:
        png_set_invert_mono(png);
        break;
    case Layout::GreyAlpha16:
        png_set_expand(png);
        png_set_strip_16(png);
        png_set_gray_to_rgb(png);
        break;
    case Layout::Samples16:
        // The file's samples are big-endian; libpng turns them into the
        // host's order while it reads.
        if (QSysInfo::ByteOrder == QSysInfo::LittleEndian)
            png_set_swap(png);
        break;
    case Layout::GreyIndexed:
    case Layout::PaletteIndexed:
        if (depth < 8)
            png_set_packing(png);
        break;
    case Layout::PaletteMono:
        break;
    case Layout::Rgb32:
    case Layout::Argb32:
        if (depth == 16)
            png_set_strip_16(png);
        png_set_expand(png);
        if (png_get_color_type(png, info) == PNG_COLOR_TYPE_GRAY_ALPHA)
            png_set_gray_to_rgb(png);
        if (layout == Layout::Rgb32)
            png_set_filler(png, 0xff, PNG_FILLER_AFTER);
        break;
    }
    // Blue, green, red: QImage's 32-bit pixel layout on a little-endian machine.
    png_set_bgr(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    return true;
}

// The colour table; depth is the file's (libpng reports the transformed one
// once the transformations are set).
QVector<QRgb> colourTable(png_structp png, png_infop info, Layout layout, int depth)
{
    QVector<QRgb> colours;
    if (layout == Layout::Mono) {
        colours = {0xFFFFFFFFu, 0xFF000000u};
    } else if (layout == Layout::GreyIndexed) {
        const int n = 1 << depth;
        colours.resize(n);
        for (int i = 0; i < n; ++i) {
            const int g = i * 255 / (n - 1);
            colours[i] = qRgb(g, g, g);
        }
        png_color_16p trans = nullptr;
        if (hasTransparency(png, info) && png_get_tRNS(png, info, nullptr, nullptr, &trans) && trans && trans->gray < n)
            colours[trans->gray] = 0;
    } else if (layout == Layout::PaletteMono || layout == Layout::PaletteIndexed) {
        png_colorp palette = nullptr;
        int paletteSize = 0;
        png_get_PLTE(png, info, &palette, &paletteSize);
        png_bytep alpha = nullptr;
        int alphaCount = 0;
        if (hasTransparency(png, info))
            png_get_tRNS(png, info, &alpha, &alphaCount, nullptr);
        colours.resize(paletteSize);
        for (int i = 0; i < paletteSize; ++i) {
            const int a = alpha && i < alphaCount ? alpha[i] : 255;
            colours[i] = qRgba(palette[i].red, palette[i].green, palette[i].blue, a);
        }
    }
    return colours;
}

} // namespace

// Chooses the image's format and libpng's transformations; the image is
// reused when it already has the size and format. False when libpng fails
// or the image cannot be allocated.
bool PngHalvikHandlerPrivate::setup_qt(QImage *image)
{
    const Layout layout = layoutOf(pngReader, pngInfo);
    const int depth = png_get_bit_depth(pngReader, pngInfo);
    if (!setTransformations(pngReader, pngInfo, layout, gamma))
        return false;
    const QImage::Format format = formatOf(layout);
    const QSize size(static_cast<int>(png_get_image_width(pngReader, pngInfo)),
                     static_cast<int>(png_get_image_height(pngReader, pngInfo)));
    if (image->size() != size || image->format() != format) {
        if (!QImageIOHandler::allocateImage(size, format, image))
            *image = QImage();
    }
    if (image->isNull())
        return false;
    const QVector<QRgb> colours = colourTable(pngReader, pngInfo, layout, depth);
    if (!colours.isEmpty())
        image->setColorTable(colours);
    return true;
}

// The end of the file. libpng may leave by its error jump.
bool PngHalvikHandlerPrivate::readEnd()
{
    if (setjmp(png_jmpbuf(pngReader)))
        return false;
    png_read_end(pngReader, pngEndInfo);
    return true;
}

// The part of the image read that libpng may leave by its error jump: the
// row table is plain memory held by this object.
bool PngHalvikHandlerPrivate::readBody(QImage *image)
{
    if (setjmp(png_jmpbuf(pngReader)))
        return false;
    const int height = image->height();
    const qsizetype bpl = image->bytesPerLine();
    // A line as libpng delivers it must fit into the image's line.
    if (png_get_rowbytes(pngReader, pngInfo) > static_cast<size_t>(bpl))
        return false;
    rowPointers = static_cast<png_bytep *>(std::malloc(sizeof(png_bytep) * static_cast<size_t>(height)));
    if (!rowPointers)
        return false;
    uchar *data = image->bits();
    for (int y = 0; y < height; ++y)
        rowPointers[y] = data + y * bpl;
    png_read_image(pngReader, rowPointers);
    return true;
}

bool PngHalvikHandlerPrivate::readPngImage(QImage *image)
{
    if (state == Error)
        return false;
    if (state == Ready && !readPngHeader()) {
        state = Error;
        return false;
    }
    bool ok = setup_qt(image);
    if (ok) {
        qDebug() << "bpl" << image->bytesPerLine() << "bit_depth" << png_get_bit_depth(pngReader, pngInfo);
        ok = readBody(image);
    }
    if (!ok) {
        destroyReader();
        state = Error;
        return false;
    }

    image->setDotsPerMeterX(static_cast<int>(png_get_x_pixels_per_meter(pngReader, pngInfo)));
    image->setDotsPerMeterY(static_cast<int>(png_get_y_pixels_per_meter(pngReader, pngInfo)));

    forEachText(pngReader, pngInfo, [image](const QString &key, const QByteArray &value) {
        image->setText(key, QString::fromLatin1(value));
    });
    const QStringList parts = description.split(QLatin1String("\n\n"));
    for (const QString &part : parts) {
        const int colon = part.indexOf(QLatin1Char(':'));
        const int space = part.indexOf(QLatin1Char(' '));
        if (colon >= 0 && (space < 0 || space < colon))
            image->setText(QStringLiteral("Description"), part.simplified());
        else
            image->setText(part.left(colon), part.mid(colon + 2).simplified());
    }

    ok = readEnd();
    destroyReader();
    if (!ok) {
        state = Error;
        return false;
    }
    state = Ready;

    if (image->format() == QImage::Format_Indexed8) {
        const int colours = image->colorCount();
        const int width = image->width();
        for (int y = 0; y < image->height(); ++y) {
            uchar *line = image->scanLine(y);
            for (int x = 0; x < width; ++x)
                if (line[x] >= colours)
                    line[x] = 0;
        }
    }
    return true;
}

QImage::Format PngHalvikHandlerPrivate::readImageFormat()
{
    return formatOf(layoutOf(pngReader, pngInfo));
}

PngHalvikHandler::PngHalvikHandler() : d(new PngHalvikHandlerPrivate(this)) {}

PngHalvikHandler::~PngHalvikHandler() = default;

QByteArray PngHalvikHandler::name() const
{
    return Key;
}

bool PngHalvikHandler::canRead(QIODevice *device)
{
    if (!device) {
        qWarning("PngHalvikHandler::canRead() called with no device");
        return false;
    }
    return device->peek(PngSignature.size()) == PngSignature;
}

bool PngHalvikHandler::canRead() const
{
    switch (d->state) {
    case PngHalvikHandlerPrivate::Ready:
        if (!canRead(device()))
            return false;
        setFormat(Key);
        return true;
    case PngHalvikHandlerPrivate::ReadHeader:
        return true;
    case PngHalvikHandlerPrivate::Error:
        break;
    }
    return false;
}

bool PngHalvikHandler::read(QImage *image)
{
    if (!canRead())
        return false;
    return d->readPngImage(image);
}

bool PngHalvikHandler::write(const QImage &)
{
    // The plug-in offers no writing.
    return false;
}

bool PngHalvikHandler::supportsOption(ImageOption option) const
{
    return option == Size || option == Description || option == Gamma || option == Quality || option == ImageFormat;
}

void PngHalvikHandler::setOption(ImageOption option, const QVariant &value)
{
    if (option == Gamma)
        d->gamma = value.toFloat();
    else if (option == Quality)
        d->quality = value.toInt();
    else if (option == Description)
        d->description = value.toString();
}

QVariant PngHalvikHandler::option(ImageOption option) const
{
    if (d->state == PngHalvikHandlerPrivate::Error)
        return QVariant();
    if (d->state == PngHalvikHandlerPrivate::Ready && !d->readPngHeader())
        return QVariant();
    switch (option) {
    case Size:
        return QSize(static_cast<int>(png_get_image_width(d->pngReader, d->pngInfo)),
                     static_cast<int>(png_get_image_height(d->pngReader, d->pngInfo)));
    case Description:
        return d->description;
    case Gamma:
        return d->gamma;
    case Quality:
        return d->quality;
    case ImageFormat:
        return d->readImageFormat();
    default:
        return 0;
    }
}

QImageIOPlugin::Capabilities PngHalvikPlugin::capabilities(QIODevice *device, const QByteArray &format) const
{
    if (format == Key)
        return CanRead;
    if (!format.isEmpty() || !device || !device->isOpen() || !device->isReadable())
        return {};
    return PngHalvikHandler::canRead(device) ? CanRead : Capabilities();
}

QStringList PngHalvikPlugin::keys() const
{
    return {QString::fromLatin1(Key)};
}

QImageIOHandler *PngHalvikPlugin::create(QIODevice *device, const QByteArray &format) const
{
    auto *handler = new PngHalvikHandler;
    handler->setDevice(device);
    handler->setFormat(format.isEmpty() ? Key : format);
    return handler;
}
