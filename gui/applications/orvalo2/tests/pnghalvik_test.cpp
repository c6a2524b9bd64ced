// The PNG reader "pnghalvik": formats, samples, colour tables and texts of
// small generated files, its states and options, broken files, and a plate
// written by the controller's own image writer.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QtPlugin>

#include <png.h>

#include "pngfixture.h"
#include "pnghalvikplugin.h"

#ifdef HAVE_CONTROLLER_WRITER
#include "controllerplate.h"
#include "pngcheck.h"
#endif

// Registers the static plugin with Qt, so that QImage and QImageReader find a handler under the
// name "pnghalvik".
Q_IMPORT_PLUGIN(PngHalvikPlugin)

namespace {

class PngHalvikTest : public ::testing::Test {
protected:
    QString path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }

    // Writes the fixture and reads it back with the format named, so Qt does not choose the reader
    // by content. A failed write is reported but does not stop the test. Loads without a name
    // reuse one file, which is harmless as the returned image holds its own pixels.
    QImage load(const PngFixture &f, const char *name = "image.png")
    {
        EXPECT_TRUE(f.write(path(name)));
        return QImage(path(name), "pnghalvik");
    }

    QTemporaryDir dir;
};

// Reads the raw 16-bit sample. QImage::pixel() would take the value for a 5-6-5 colour and return
// something else. The caller keeps x and y inside the image.
uint16_t word(const QImage &image, int x, int y)
{
    return reinterpret_cast<const uint16_t *>(image.constScanLine(y))[x];
}

QVector<QRgb> greys(std::initializer_list<int> values)
{
    QVector<QRgb> r;
    for (int g : values)
        r.append(qRgb(g, g, g));
    return r;
}

} // namespace

TEST_F(PngHalvikTest, FormatsSamplesAndColourTables)
{
    // 16-bit grey: the samples themselves, in host byte order.
    QImage image = load(PngFixture::grey(3, 2, 16, {0x1234, 0, 0xFFFF, 1, 65520, 0x8000}));
    ASSERT_EQ(image.format(), QImage::Format_RGB16);
    ASSERT_EQ(image.size(), QSize(3, 2));
    EXPECT_EQ(word(image, 0, 0), 0x1234);
    // PNG stores 0x1234 with the high byte first. The low byte in front shows that it was swapped,
    // which holds on a little-endian host.
    EXPECT_EQ(image.constScanLine(0)[0], 0x34);
    EXPECT_EQ(image.constScanLine(0)[1], 0x12);
    EXPECT_EQ(word(image, 2, 0), 0xFFFF);
    EXPECT_EQ(word(image, 0, 1), 1);
    EXPECT_EQ(word(image, 2, 1), 0x8000);

    // With tRNS: 8-bit grey (the high byte), the transparent sample clear.
    PngFixture trns = PngFixture::grey(2, 1, 16, {0x1234, 0xABCD});
    trns.trns = true;
    trns.trnsGrey = 0xABCD;
    image = load(trns);
    ASSERT_EQ(image.format(), QImage::Format_ARGB32);
    EXPECT_EQ(image.pixel(0, 0), qRgba(0x12, 0x12, 0x12, 255));
    EXPECT_EQ(qAlpha(image.pixel(1, 0)), 0);

    // Without tRNS, 8-bit grey keeps its samples as indices into a table of 256 greys, so sample 7
    // is colour 7.
    image = load(PngFixture::grey(2, 1, 8, {7, 255}));
    ASSERT_EQ(image.format(), QImage::Format_Indexed8);
    ASSERT_EQ(image.colorCount(), 256);
    EXPECT_EQ(image.color(7), qRgb(7, 7, 7));
    EXPECT_EQ(image.pixelIndex(1, 0), 255);

    PngFixture two = PngFixture::grey(5, 1, 2, {0, 1, 2, 3, 2});
    two.trns = true;
    two.trnsGrey = 2;
    image = load(two);
    ASSERT_EQ(image.format(), QImage::Format_Indexed8);
    // Four greys in steps of 255 / 3 = 85. Index 2 would be 170, but it is the transparent sample
    // and becomes 0, with alpha 0 as well.
    EXPECT_EQ(image.colorTable(), (QVector<QRgb>{qRgb(0, 0, 0), qRgb(85, 85, 85), 0, qRgb(255, 255, 255)}));
    for (int x = 0; x < 5; ++x)
        EXPECT_EQ(image.pixelIndex(x, 0), int(two.samples[x]));

    // Nine pixels need a second byte, so pixel 8 checks the step across the byte border.
    image = load(PngFixture::grey(9, 1, 1, {0, 1, 1, 0, 0, 0, 0, 0, 1}));
    ASSERT_EQ(image.format(), QImage::Format_Mono);
    // White comes first in the table, yet sample 0 still shows black: the stored bits are the
    // inverse of the samples in the file.
    EXPECT_EQ(image.colorTable(), greys({255, 0}));
    EXPECT_EQ(image.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(1, 0), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(8, 0), qRgb(255, 255, 255));

    // A palette of three colours, the first half transparent.
    PngFixture palette = PngFixture::grey(3, 1, 4, {2, 0, 1});
    // The samples now count as palette indices. Changing the type after grey() works because the
    // channels are only counted in write().
    palette.colorType = PNG_COLOR_TYPE_PALETTE;
    palette.palette = {0xFF0000, 0x00FF00, 0x0000FF};
    palette.paletteAlpha = {128};
    image = load(palette);
    ASSERT_EQ(image.format(), QImage::Format_Indexed8);
    // The single alpha entry belongs to colour 0; the other two colours stay opaque.
    EXPECT_EQ(image.colorTable(), (QVector<QRgb>{qRgba(255, 0, 0, 128), qRgb(0, 255, 0), qRgb(0, 0, 255)}));
    EXPECT_EQ(image.pixelIndex(0, 0), 2);
    EXPECT_EQ(image.pixelIndex(2, 0), 1);

    PngFixture rgb = PngFixture::grey(1, 1, 8, {10, 20, 30});
    rgb.colorType = PNG_COLOR_TYPE_RGB;
    image = load(rgb);
    ASSERT_EQ(image.format(), QImage::Format_RGB32);
    EXPECT_EQ(image.pixel(0, 0), qRgb(10, 20, 30));

    PngFixture rgba = PngFixture::grey(1, 1, 16, {0x1000, 0x2000, 0x3000, 0x8000});
    rgba.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    image = load(rgba);
    // 16-bit colour is cut to the high byte of each channel, alpha included: 0x8000 becomes 0x80.
    ASSERT_EQ(image.format(), QImage::Format_ARGB32);
    EXPECT_EQ(image.pixel(0, 0), qRgba(0x10, 0x20, 0x30, 0x80));
}

TEST_F(PngHalvikTest, TextChunksBeforeTheImageBecomeImageTextsAndInternationalOnesNever)
{
    PngFixture f = PngFixture::grey(1, 1, 16, {1});
    f.texts = {{"Title", "a   b  c ", -1},
               {"Long key", "v  w", -1},
               {"Comment", "zipped   text", 0},
               {"HalvikHeaderJson", "{\"A\":1}", 1},
               {"Packed", "{\"B\":2}", 2},
               {"Late", "after", -1, true},
               {"HalvikHeaderJson", "{\"C\":3}", 1, true}};
    const QImage image = load(f);
    ASSERT_FALSE(image.isNull());
    // Runs of spaces shrink to one and the trailing space goes, for plain and compressed chunks
    // alike.
    EXPECT_EQ(image.text("Title"), "a b c");
    EXPECT_EQ(image.text("Comment"), "zipped text");
    // A key with a space in it is handled differently: its own text keeps the double space, while
    // the shortened form goes with its key into "Description".
    EXPECT_EQ(image.text("Long key"), "v  w");
    EXPECT_EQ(image.text("Description"), "Long key: v w");
    QStringList keys = image.textKeys();
    keys.sort();
    // The full key list proves the absences: neither the iTXt chunks, compressed or not, nor
    // "Late" after the image data left a key. Sorting makes the comparison independent of the
    // order in the image.
    EXPECT_EQ(keys, (QStringList{"Comment", "Description", "Long key", "Title"}));

    // No text chunks: the one empty part of the split.
    const QImage plain = load(PngFixture::grey(1, 1, 16, {1}), "plain.png");
    EXPECT_EQ(plain.textKeys(), QStringList{QString()});
}

TEST_F(PngHalvikTest, HandlerStatesOptionsAndCapabilities)
{
    PngFixture f = PngFixture::grey(4, 3, 16, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    f.texts = {{"Source", "Scanner", -1}};
    ASSERT_TRUE(f.write(path("a.png")));
    QByteArray bytes = fileBytes(path("a.png"));
    PngHalvikPlugin plugin;
    EXPECT_EQ(plugin.keys(), QStringList{"pnghalvik"});

    QBuffer closed(&bytes);
    // Asked by its own name, the plugin answers without looking at the device, so a closed or null
    // one will do. With an empty name it has to see the content, which a closed buffer cannot
    // give.
    EXPECT_EQ(plugin.capabilities(&closed, "pnghalvik"), QImageIOPlugin::CanRead);
    EXPECT_EQ(plugin.capabilities(nullptr, "pnghalvik"), QImageIOPlugin::CanRead);
    EXPECT_EQ(plugin.capabilities(&closed, "png"), QImageIOPlugin::Capabilities());
    EXPECT_EQ(plugin.capabilities(&closed, ""), QImageIOPlugin::Capabilities());

    QBuffer buffer(&bytes);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    EXPECT_EQ(plugin.capabilities(&buffer, ""), QImageIOPlugin::CanRead);
    // The name "png" is refused even though the buffer holds a PNG, which leaves that format to
    // Qt's ordinary reader.
    EXPECT_EQ(plugin.capabilities(&buffer, "png"), QImageIOPlugin::Capabilities());

    std::unique_ptr<QImageIOHandler> handler(plugin.create(&buffer, "pnghalvik"));
    EXPECT_FALSE(handler->supportsOption(QImageIOHandler::ScaledSize));
    EXPECT_TRUE(handler->supportsOption(QImageIOHandler::Quality));
    EXPECT_EQ(handler->option(QImageIOHandler::Quality), 2);
    EXPECT_EQ(handler->option(QImageIOHandler::Gamma).toFloat(), 0.0f);
    EXPECT_EQ(handler->option(QImageIOHandler::Size), QSize(4, 3)); // reads the header
    EXPECT_EQ(handler->option(QImageIOHandler::Description), "Source: Scanner");
    EXPECT_EQ(handler->option(QImageIOHandler::ImageFormat), int(QImage::Format_RGB16));
    EXPECT_EQ(handler->option(QImageIOHandler::Name), 0);
    // The options above have already taken the header from the buffer. The handler remembers this
    // and read() goes on from there instead of looking for the signature again.
    EXPECT_TRUE(handler->canRead());
    QImage image;
    ASSERT_TRUE(handler->read(&image));
    // Column 3 of row 2 is sample 2 * 4 + 3 = 11 counted from 0, the last one.
    EXPECT_EQ(word(image, 3, 2), 12);
    EXPECT_EQ(image.text("Source"), "Scanner");
    // The device is read to its end: a second read finds no signature.
    EXPECT_FALSE(handler->canRead());
    EXPECT_FALSE(handler->read(&image));
    EXPECT_FALSE(handler->write(image));
    EXPECT_FALSE(QImageWriter::supportedImageFormats().contains("pnghalvik"));

    EXPECT_FALSE(PngHalvikHandler::canRead(nullptr));
}

TEST_F(PngHalvikTest, BrokenFilesFailAndLeaveTheHandlerInError)
{
    PngFixture f = PngFixture::grey(64, 64, 16, std::vector<uint16_t>(64 * 64, 0x4321));
    // Stored without compression, the samples alone take 64 * 64 * 2 = 8192 bytes, so half the
    // file surely ends inside the image data. Compressed, this uniform image would shrink to very
    // little.
    f.compressionLevel = 0;
    ASSERT_TRUE(f.write(path("whole.png")));
    const QByteArray whole = fileBytes(path("whole.png"));

    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"truncated in the image data", whole.left(whole.size() / 2)},
        {"header only", whole.left(40)},
        {"no PNG", QByteArray("GIF89a, not a PNG at all")},
        {"empty", QByteArray()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeBytes(path("broken.png"), c.bytes));
        QImage image;
        EXPECT_FALSE(image.load(path("broken.png"), "pnghalvik"));
        EXPECT_TRUE(image.isNull());

        // The same bytes again, straight through a handler, as QImage does not show the state the
        // handler is left in.
        QByteArray bytes = c.bytes;
        QBuffer buffer(&bytes);
        ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
        PngHalvikPlugin plugin;
        std::unique_ptr<QImageIOHandler> handler(plugin.create(&buffer, "pnghalvik"));
        EXPECT_FALSE(handler->read(&image));
        // Only the two cut files start with the signature and get as far as libpng's parsing. The
        // other two are turned away before that, so no lasting error is expected of them.
        if (c.bytes.startsWith("\x89PNG")) {
            // libpng's error leaves the handler in Error for good.
            EXPECT_FALSE(handler->canRead());
            EXPECT_FALSE(handler->option(QImageIOHandler::Size).isValid());
        }
    }
}

#ifdef HAVE_CONTROLLER_WRITER
TEST_F(PngHalvikTest, PlateOfTheControllersWriterLoadsWithItsSamplesAndWithoutItsMetadata)
{
    // The controller writes tEXt chunks before the image data and its
    // metadata as the iTXt chunk "HalvikHeaderJson" after it.
    const int width = 37, rows = 23;
    std::vector<std::vector<uint16_t>> plate(rows, std::vector<uint16_t>(width));
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < width; ++x)
            plate[y][x] = static_cast<uint16_t>(2851 * y + 97 * x + 13);
    const std::string base = writeControllerPlate(QFile::encodeName(dir.path()).toStdString(), plate);
    ASSERT_FALSE(base.empty());
    const std::string png = base + ".png";

    const pngcheck::Image plain = pngcheck::read(png);
    ASSERT_TRUE(plain.ok);
    bool metadataChunk = false;
    for (const auto &t : plain.texts)
        metadataChunk = metadataChunk || t.key == "HalvikHeaderJson";
    // Makes sure that the file does carry the metadata; otherwise its absence from the image below
    // would prove nothing.
    ASSERT_TRUE(metadataChunk);

    QImageReader reader(QString::fromStdString(png), "pnghalvik");
    const QImage image = reader.read();
    ASSERT_EQ(image.format(), QImage::Format_RGB16) << qPrintable(reader.errorString());
    ASSERT_EQ(image.width(), plain.width);
    ASSERT_EQ(image.height(), plain.height);
    std::vector<uint16_t> samples;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            samples.push_back(word(image, x, y));
    // The expected values come from pngcheck's reading of the same file, not from plate, so this
    // compares two readers and does not test the writer.
    EXPECT_EQ(samples, plain.pixels);
    EXPECT_FALSE(image.textKeys().contains("HalvikHeaderJson"));
    EXPECT_EQ(image.text("Source"), "Scanner 1");
    // 39370 dots per metre are 1000 per inch.
    EXPECT_EQ(image.dotsPerMeterX(), 39370);
}
#endif
