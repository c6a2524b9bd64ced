// Texts drawn through paintedtext::draw: drawn as QPainter::drawText draws
// them, and told to the listener with the widget painted on, the text's
// place in the widget (through the painter's transformation) and the font's
// size as it reaches the screen; nothing told without a listener.
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

#include "paintedtext.h"

namespace {

// Draws "12" at a baseline and "34" in a rectangle, the second at twice
// the size and turned by 90 degrees (as the vertical axis of a plot).
class Painting : public QWidget {
public:
    Painting()
    {
        resize(200, 100);
        QFont f = font();
        f.setPixelSize(10);
        setFont(f);
    }
    bool plain = false;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        p.setPen(Qt::black);
        if (plain)
            p.drawText(QPointF(20, 30), QStringLiteral("12"));
        else
            paintedtext::draw(p, QPointF(20, 30), QStringLiteral("12"));
        p.translate(150, 80);
        p.scale(2, 2);
        p.rotate(-90);
        if (plain)
            p.drawText(QRectF(0, 0, 30, 12), Qt::AlignLeft, QStringLiteral("34"));
        else
            paintedtext::draw(p, QRectF(0, 0, 30, 12), Qt::AlignLeft, QStringLiteral("34"));
    }
};

TEST(PaintedText, ToldWithWidgetPlaceAndSizeWhileAListenerIsSet)
{
    Painting w;
    std::vector<paintedtext::Text> told;
    paintedtext::setListener([&told](const paintedtext::Text &t) { told.push_back(t); });
    QImage drawn(w.size(), QImage::Format_ARGB32);
    w.render(&drawn);
    paintedtext::setListener({});

    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0].widget, &w);
    EXPECT_EQ(told[0].text, QStringLiteral("12"));
    EXPECT_EQ(told[0].pixelSize, 10);
    // The glyphs above the baseline, from x 20 on.
    EXPECT_TRUE(told[0].area.bottom() <= 31 && told[0].area.top() >= 18 && told[0].area.left() >= 19)
        << told[0].area.x() << "," << told[0].area.y() << " " << told[0].area.width() << "x" << told[0].area.height();
    EXPECT_EQ(told[1].text, QStringLiteral("34"));
    EXPECT_EQ(told[1].pixelSize, 20);
    // Turned upwards from (150, 80): taller than wide, left of x 150 + its
    // doubled line height, above y 80.
    EXPECT_GT(told[1].area.height(), told[1].area.width());
    EXPECT_TRUE(told[1].area.left() >= 149 && told[1].area.bottom() <= 81)
        << told[1].area.x() << "," << told[1].area.y();

    // Without a listener nothing is told, and the picture is QPainter's own.
    w.render(&drawn);
    w.plain = true;
    QImage plainPicture(w.size(), QImage::Format_ARGB32);
    w.render(&plainPicture);
    EXPECT_EQ(drawn, plainPicture);
    EXPECT_EQ(told.size(), 2u);
}

} // namespace
