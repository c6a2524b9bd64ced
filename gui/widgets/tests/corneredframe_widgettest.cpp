// The cornered frame: the parts' rectangles of a 100 by 60 frame, found by
// pixel probes, their colour through the style sheet, a later size and
// sizes set after construction, and a frame too narrow for edge lines.
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include "corneredframe.h"
#include "screensetup.h"

namespace {

QString str(const char *text)
{
    return QString::fromUtf8(text);
}

const QColor Orange(255, 128, 0);

class CorneredFrameTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { QApplication::setStyle(str("Fusion")); }
    void SetUp() override
    {
        window.resize(200, 120);
        window.setStyleSheet(str("QWidget#window { background: black; }"));
        window.setObjectName(str("window"));
        frame = new CorneredFrame(&window);
        frame->setFrameColor(Orange);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    QImage picture(const QSize &size)
    {
        frame->setGeometry(QRect(QPoint(0, 0), size));
        settle();
        return frame->grab().toImage();
    }
    // The coloured pixels of the picture.
    static QList<QPoint> coloured(const QImage &image)
    {
        QList<QPoint> result;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y) == Orange)
                    result.append(QPoint(x, y));
        return result;
    }
    // Whether exactly the pixels of the rectangles are coloured.
    static void expectParts(const QImage &image, const QList<QRect> &parts)
    {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                bool inPart = false;
                for (const QRect &r : parts)
                    inPart = inPart || r.contains(x, y);
                ASSERT_EQ(image.pixelColor(x, y) == Orange, inPart) << x << "," << y;
            }
    }

    QWidget window;
    CorneredFrame *frame = nullptr;
};

// Left, top, right, bottom, all inclusive.
QRect box(int x1, int y1, int x2, int y2)
{
    return QRect(QPoint(x1, y1), QPoint(x2, y2));
}

TEST_F(CorneredFrameTest, HundredBySixtyWithTheDefaultSizes)
{
    const QImage image = picture(QSize(100, 60));
    // The lines: top from x 20 to 79 at y 1 to 2, right at x 97 to 98 from
    // y 20 to 39, and so on.
    expectParts(image, {box(0, 0, 9, 3), box(0, 0, 3, 9), box(90, 0, 99, 3), box(96, 0, 99, 9), box(0, 56, 9, 59),
                        box(0, 50, 3, 59), box(90, 56, 99, 59), box(96, 50, 99, 59), box(1, 20, 2, 39),
                        box(20, 1, 79, 2), box(97, 20, 98, 39), box(20, 57, 79, 58)});
    EXPECT_EQ(frame->part(CorneredFrame::TopLine)->geometry(), box(20, 1, 79, 2));
    EXPECT_EQ(frame->part(CorneredFrame::RightLine)->geometry(), box(97, 20, 98, 39));
}

TEST_F(CorneredFrameTest, ColourOfEveryPart)
{
    const QList<CorneredFrameLabel *> parts = frame->findChildren<CorneredFrameLabel *>();
    ASSERT_EQ(parts.size(), 12);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(parts[i], frame->part(CorneredFrame::Part(i))); // in the order of creation
        EXPECT_EQ(parts[i]->styleSheet(), str("background:rgb(255,128,0);"));
    }
    frame->setFrameColor(QColor(101, 176, 202, 40));
    EXPECT_EQ(parts[11]->styleSheet(), str("background:rgb(101,176,202);"));
}

TEST_F(CorneredFrameTest, SizesSetLaterAndNewFrameSizes)
{
    picture(QSize(100, 60));
    frame->setFrameSizes(6, 5, 1); // line offset (5 - 1) / 2 = 2
    EXPECT_EQ(frame->part(CorneredFrame::TopLeftHorizontal)->geometry(), box(0, 0, 5, 4));
    EXPECT_EQ(frame->part(CorneredFrame::BottomRightVertical)->geometry(), box(95, 54, 99, 59));
    EXPECT_EQ(frame->part(CorneredFrame::LeftLine)->geometry(), box(2, 12, 2, 47));
    EXPECT_EQ(frame->part(CorneredFrame::BottomLine)->geometry(), box(12, 57, 87, 57));
    const QImage image = picture(QSize(150, 80));
    EXPECT_EQ(frame->part(CorneredFrame::RightLine)->geometry(), box(147, 12, 147, 67));
    EXPECT_EQ(image.pixelColor(147, 40), Orange);
    EXPECT_NE(image.pixelColor(146, 40), Orange);
}

TEST_F(CorneredFrameTest, NarrowFrameHasNoEdgeLines)
{
    // Narrower and lower than four corner lengths: only the corner marks.
    const QImage image = picture(QSize(30, 36));
    expectParts(image, {box(0, 0, 9, 3), box(0, 0, 3, 9), box(20, 0, 29, 3), box(26, 0, 29, 9), box(0, 32, 9, 35),
                        box(0, 26, 3, 35), box(20, 32, 29, 35), box(26, 26, 29, 35)});
    EXPECT_EQ(frame->part(CorneredFrame::TopLine)->width(), 0);
    EXPECT_EQ(frame->part(CorneredFrame::LeftLine)->height(), 0);
    // Smaller than two corner lengths: the marks overlap and leave only the
    // 4 by 4 middle free.
    const QImage tiny = picture(QSize(12, 12));
    EXPECT_EQ(coloured(tiny).size(), 12 * 12 - 4 * 4);
}

} // namespace
