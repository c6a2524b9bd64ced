// Parts of the program: the 16-bit PNG reader as the statically imported
// image plug-in "pnghalvik", and the focus events the application drops.
#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QtPlugin>

#include <gtest/gtest.h>

#include "application.h"

// Statically linked plug-ins are not found by Qt's search of the plug-in folders; without this
// import the format "pnghalvik" would be unknown to QImageReader.
Q_IMPORT_PLUGIN(PngHalvikPlugin)

namespace {

TEST(PngHalvik, ReadsA16BitGreyPngKeepingItsValues)
{
    EXPECT_TRUE(QImageReader::supportedImageFormats().contains("pnghalvik"));
    QImage image(3, 2, QImage::Format_Grayscale16);
    for (int y = 0; y < 2; ++y) {
        // Each row is fetched anew because QImage pads rows to 4 bytes: three samples take 6
        // bytes, the row 8.
        auto *line = reinterpret_cast<quint16 *>(image.scanLine(y));
        for (int x = 0; x < 3; ++x)
            line[x] = quint16(1000 * (y * 3 + x) + 65000 * (x == 2 && y == 1));
    }
    QByteArray bytes;
    QBuffer out(&bytes);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    ASSERT_TRUE(image.save(&out, "png"));

    // A second buffer starts at position 0, while the first stands at the end of what was written;
    // QImageReader opens it itself.
    QBuffer in(&bytes);
    QImageReader reader(&in, "pnghalvik");
    const QImage read = reader.read();
    ASSERT_FALSE(read.isNull()) << reader.errorString().toStdString();
    // The samples themselves, as raw 16-bit words of a Format_RGB16 image.
    ASSERT_EQ(read.format(), QImage::Format_RGB16);
    // The loops below index both images by the same 3 by 2 range, so a differing size has to stop
    // the test here.
    ASSERT_EQ(read.size(), image.size());
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(reinterpret_cast<const quint16 *>(read.constScanLine(y))[x],
                      reinterpret_cast<const quint16 *>(image.constScanLine(y))[x]);

    // Data without the PNG signature has to yield a null image.
    QByteArray notPng("GIF89a....");
    QBuffer bad(&notPng);
    QImageReader badReader(&bad, "pnghalvik");
    EXPECT_TRUE(badReader.read().isNull());
}

TEST(Application, DropsOnlyTheFocusEventsOfTheWindowSystem)
{
    struct Case {
        QEvent::Type type;
        bool spontaneous;
        bool dropped;
    };
    // Type and origin count together: FocusIn is dropped when spontaneous and kept when the
    // program sent it, while mouse and key events pass even when spontaneous.
    const Case cases[] = {
        {QEvent::FocusIn, true, true},          {QEvent::FocusOut, true, true},
        {QEvent::WindowActivate, true, true},   {QEvent::WindowDeactivate, true, true},
        {QEvent::ActivationChange, true, true}, {QEvent::FocusIn, false, false},
        {QEvent::WindowActivate, false, false}, {QEvent::MouseButtonPress, true, false},
        {QEvent::KeyPress, true, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Application::isWindowSystemFocusEvent(c.type, c.spontaneous), c.dropped)
            << c.type << " " << c.spontaneous;
}

} // namespace
