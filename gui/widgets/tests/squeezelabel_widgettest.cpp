// The eliding label as it is painted: a fitting text unchanged, a long one
// shortened at the place of each mode (the gap of the ellipsis found in the
// picture) and kept shortened as the label's text; a label whose margins
// leave no room for the shortened text paints the whole text, clipped.
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include "../../components/tests/messagecapture.h"
#include "screensetup.h"
#include "squeezelabel.h"

namespace {

QString str(const char *text)
{
    return QString::fromUtf8(text);
}

const QChar Ellipsis(0x2026);
const QChar Block(0x2588); // full block: ink over the whole glyph cell

class SqueezeLabelPaintTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        QApplication::setStyle(str("Fusion"));
        setUpTestScreen(SCREEN_480x272, str(GUI_TEST_DATA));
    }
    void SetUp() override
    {
        window.resize(260, 40);
        label = new SqueezeLabel(&window);
        label->setFont(QFont(str("DejaVu Sans"), 12));
        label->setGeometry(10, 5, 200, 30);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // Paints the label until its text settles, then its picture.
    QImage paint()
    {
        for (int pass = 0; pass < 3; ++pass) {
            label->repaint();
            settle();
        }
        return label->grab().toImage();
    }
    // Columns whose upper half holds no ink, where the label's text lies
    // (from the contents' left edge, as wide as the text, clipped): the gap
    // that the ellipsis leaves in a row of blocks.
    QList<int> gapColumns(const QImage &image) const
    {
        const QRect room = label->contentsRect();
        const int textWidth = QFontMetrics(label->font()).horizontalAdvance(label->text());
        const int right = std::min(room.right(), room.left() + textWidth - 1);
        QList<int> gap;
        for (int x = room.left(); x <= right; ++x) {
            bool inked = false;
            for (int y = image.height() / 4; y < image.height() / 2; ++y)
                inked = inked || qGray(image.pixel(x, y)) < 100;
            if (!inked)
                gap.append(x);
        }
        return gap;
    }

    QWidget window;
    SqueezeLabel *label = nullptr;
};

TEST_F(SqueezeLabelPaintTest, FittingTextIsPaintedUnchanged)
{
    EXPECT_EQ(label->elideMode(), Qt::ElideMiddle);
    const QString text = QString(5, Block);
    label->setText(text);
    const QImage image = paint();
    EXPECT_EQ(label->text(), text);
    EXPECT_TRUE(gapColumns(image).isEmpty());
}

TEST_F(SqueezeLabelPaintTest, LongTextIsShortenedAtTheModesPlace)
{
    const QString text = QString(40, Block);
    struct Case {
        Qt::TextElideMode mode;
        const char *name;
        int gapFrom; // the gap's middle lies in [gapFrom, gapTo) of the width
        int gapTo;
    };
    const Case cases[] = {
        {Qt::ElideLeft, "left", 0, 40},
        {Qt::ElideMiddle, "middle", 80, 120},
        {Qt::ElideRight, "right", 160, 200},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        label->setElideMode(c.mode);
        label->setText(text);
        const QImage image = paint();
        const QString shown = label->text();
        EXPECT_LT(shown.size(), text.size());
        EXPECT_EQ(shown.count(Ellipsis), 1);
        EXPECT_EQ(shown, label->displayedText());
        EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(shown), label->contentsRect().width());
        const qsizetype at = shown.indexOf(Ellipsis);
        switch (c.mode) {
        case Qt::ElideLeft:
            EXPECT_EQ(at, 0);
            break;
        case Qt::ElideRight:
            EXPECT_EQ(at, shown.size() - 1);
            break;
        default:
            EXPECT_TRUE(at > 0 && at < shown.size() - 1);
            break;
        }
        const QList<int> gap = gapColumns(image);
        ASSERT_FALSE(gap.isEmpty());
        const int middle = (gap.first() + gap.last()) / 2;
        EXPECT_GE(middle, c.gapFrom);
        EXPECT_LT(middle, c.gapTo);
    }
    // The full text is gone: a wider label keeps the short one.
    const QString shortText = label->text();
    label->setGeometry(10, 5, 250, 30);
    paint();
    EXPECT_EQ(label->text(), shortText);
}

TEST_F(SqueezeLabelPaintTest, NoRoomForTheShortenedTextPaintsItWhole)
{
    // Elided for the label's whole width, the text is still wider than the
    // contents inside wide margins.
    label->setContentsMargins(40, 0, 40, 0);
    const QString text = QString(40, Block);
    label->setText(text);
    MessageCapture messages;
    const QImage image = paint();
    EXPECT_EQ(label->text(), text);
    EXPECT_FALSE(
        messages
            .containing(str("SqueezeLabel::paintEvent: error in QFontMetrics::elidedText. text does still not fit!"))
            .isEmpty());
    EXPECT_TRUE(gapColumns(image).isEmpty());
}

} // namespace
