// The scan preview in the slot status display of the host screen, fed by
// a scripted preview source, at one screen type per program
// (PREVIEW_SCREEN_TYPE; the geometry is scaled once per process) and in
// both application layouts: sizes and placement, lines drawn newest on
// top, the hourglass after empty requests, lines before the first resize.
// The display's timer is driven by sending its timer event; nothing waits.
// Each step leaves a PNG in test_output.
#include <functional>
#include <memory>

#include <QDir>
#include <QImage>
#include <QLabel>

#include <gtest/gtest.h>

#include "../../components/tests/messagecapture.h"
#include "previewhost.h"
#include "screensetup.h"

#ifndef PREVIEW_SCREEN_TYPE
#define PREVIEW_SCREEN_TYPE SCREEN_480x272
#define PREVIEW_SCREEN_NAME "480x272"
#define PREVIEW_TEST_NAME ScanPreview480x272Test
#endif

namespace {

QString str(const char *text)
{
    return QString::fromUtf8(text);
}

// The design values of the preview scaled to each screen type.
struct Expected {
    QSize pemo;
    QSize wide;
    int frame;     // FRAME_OFFSET
    int ledHeight; // LED_HEIGHT
    int top;       // the display's y, design 77
    QSize hourglass;
};

Expected expected()
{
    switch (PREVIEW_SCREEN_TYPE) {
    case SCREEN_640x480:
        return {QSize(227, 194), QSize(580, 194), 3, 18, 136, QSize(27, 53)};
    case SCREEN_800x480:
        return {QSize(283, 194), QSize(725, 194), 3, 18, 136, QSize(33, 53)};
    default:
        return {QSize(170, 110), QSize(435, 110), 2, 10, 77, QSize(20, 30)};
    }
}

// Line k of a scan: byte x is k * 7 + x (mod 256), so the first byte names
// the line.
QByteArray scanLine(int k, int width)
{
    QByteArray line(width, '\0');
    for (int x = 0; x < width; ++x)
        line[x] = char((k * 7 + x) & 0xff);
    return line;
}

QByteArray row(const QImage &image, int r)
{
    return QByteArray(reinterpret_cast<const char *>(image.constScanLine(r)), image.width());
}

class PREVIEW_TEST_NAME : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        setUpTestScreen(PREVIEW_SCREEN_TYPE, str(GUI_TEST_DATA));
        QDir().mkpath(str(GUI_TEST_OUTPUT));
    }
    void TearDown() override { ScreenGeometryManager::getInstance()->setApplicationLayout(APP_DEFAULT); }

    // The host screen scanning with the preview of the layout; shown unless
    // told otherwise.
    std::unique_ptr<PreviewHostScreen> makeHost(AppType layout, bool show = true)
    {
        ScreenGeometryManager::getInstance()->setApplicationLayout(layout);
        const int slotCount = layout == APP_PEMOVIEW ? 1 : 4;
        source = std::make_unique<ScriptedPreviewSource>(ScanPreview::getPreviewSize().width());
        auto host = std::make_unique<PreviewHostScreen>(source.get());
        host->screenInit({{str("numSlots"), slotCount}, {str("scanning"), true}});
        host->stopDisplayTimer();
        if (show) {
            host->show();
            settle();
        }
        return host;
    }

    // One cycle of the preview: six ticks, request at the third, drawing at
    // the fifth.
    static void cycle(PreviewHostScreen *host)
    {
        for (int i = 0; i < 6; ++i)
            host->tick();
    }

    // The screen as the user sees it, also kept as a PNG.
    static QImage shot(PreviewHostScreen *host, const QString &name)
    {
        settle();
        const QImage image = host->grab().toImage();
        image.save(str(GUI_TEST_OUTPUT "/scanpreview_" PREVIEW_SCREEN_NAME "_") + name + str(".png"));
        return image;
    }

    // The top-left pixel of the preview picture on the screen.
    static QPoint pictureOrigin(PreviewHostScreen *host)
    {
        return host->preview()->pictureLabel()->mapTo(host, QPoint(0, 0));
    }

    std::unique_ptr<ScriptedPreviewSource> source;
};

TEST_F(PREVIEW_TEST_NAME, SizesAndPlacesThePreviewInEitherLayout)
{
    const Expected e = expected();
    struct Case {
        AppType layout;
        QSize preview;
        const char *name;
    };
    for (const Case &c : {Case{APP_PEMOVIEW, e.pemo, "pemoview"}, Case{APP_ORVALO2, e.wide, "wide"},
                          Case{APP_DEFAULT, e.wide, "default"}}) {
        SCOPED_TRACE(c.name);
        auto host = makeHost(c.layout);
        ScanPreview *preview = host->preview();
        SlotInformation *display = host->display();
        const QSize p = c.preview;
        EXPECT_EQ(ScanPreview::getPreviewSize(), p);
        EXPECT_EQ(preview->previewSize(), p);
        EXPECT_EQ(display->size(), QSize(p.width() + 2 * e.frame, p.height() + 4 * e.frame + e.ledHeight));
        EXPECT_EQ(display->pos(), QPoint((host->width() - display->width()) / 2, e.top));
        const int ledRow = 2 * e.frame + e.ledHeight;
        EXPECT_EQ(preview->geometry(), QRect(0, ledRow, p.width() + 2 * e.frame, p.height() + 2 * e.frame));
        EXPECT_EQ(preview->pictureLabel()->geometry(), QRect(e.frame, e.frame, p.width(), p.height()));
        EXPECT_EQ(preview->waitLabel()->size(), e.hourglass);
        EXPECT_TRUE(preview->waitLabel()->isHidden());
        EXPECT_TRUE(preview->numberLabel()->isHidden());

        const QImage &picture = preview->previewImage();
        EXPECT_EQ(picture.format(), QImage::Format_Grayscale8);
        EXPECT_EQ(picture.size(), p);

        // Slot states do not reach the preview.
        setSlotLeds(str("64,2,2,2,0,0"));
        host->tick();
        const QImage image = shot(host.get(), str("empty_") + str(c.name));
        const QPoint o = pictureOrigin(host.get());
        EXPECT_EQ(image.pixelColor(o), QColor(0, 0, 0));
        EXPECT_EQ(image.pixelColor(o + QPoint(p.width() - 1, p.height() - 1)), QColor(0, 0, 0));
        // A white border of FRAME_OFFSET around the picture.
        EXPECT_EQ(image.pixelColor(o + QPoint(-1, p.height() / 2)), QColor(255, 255, 255));
        EXPECT_EQ(image.pixelColor(o + QPoint(p.width(), p.height())), QColor(255, 255, 255));
        EXPECT_EQ(image.pixelColor(o + QPoint(p.width() / 2, -1)), QColor(255, 255, 255));
    }
}

TEST_F(PREVIEW_TEST_NAME, DrawsTheNewestLineOnTop)
{
    auto host = makeHost(APP_ORVALO2);
    ScanPreview *preview = host->preview();
    const int w = preview->previewSize().width();
    const int h = preview->previewSize().height();
    int next = 0; // the next scan line to hand out
    auto addLines = [&](int count) {
        for (int i = 0; i < count; ++i)
            source->addLine(scanLine(next++, w));
    };

    struct Case {
        const char *name;
        std::function<void()> feed;
        std::function<void(const QImage &)> check;
    };
    const std::vector<Case> cases = {
        {"full_buffer", [&] { addLines(h); },
         [&](const QImage &picture) {
             // Lines 0 .. h-1: the first at the bottom, the last on top.
             EXPECT_EQ(row(picture, h - 1), scanLine(0, w));
             EXPECT_EQ(row(picture, 0), scanLine(h - 1, w));
             EXPECT_EQ(row(picture, h / 2), scanLine(h - 1 - h / 2, w));
         }},
        {"three_lines", [&] { addLines(3); },
         [&](const QImage &picture) {
             EXPECT_EQ(row(picture, 0), scanLine(h + 2, w));
             EXPECT_EQ(row(picture, 1), scanLine(h + 1, w));
             EXPECT_EQ(row(picture, 2), scanLine(h, w));
             EXPECT_EQ(row(picture, 3), scanLine(h - 1, w));
             EXPECT_EQ(row(picture, h - 1), scanLine(3, w));
         }},
        {"line_and_a_half",
         [&] {
             source->addRaw(scanLine(next, w) + scanLine(next + 1, w).left(w / 2));
             source->script({ScriptedPreviewSource::Raw});
             next += 2;
         },
         [&](const QImage &picture) {
             EXPECT_EQ(row(picture, 0), scanLine(h + 3, w));
             EXPECT_EQ(row(picture, 1), scanLine(h + 2, w));
             EXPECT_EQ(row(picture, h - 1), scanLine(4, w));
         }},
        {"line_wider_than_picture",
         [&] {
             // A picture label held narrower than the preview: the picture
             // takes the label's width and the lines are cut there.
             preview->pictureLabel()->setMaximumWidth(w - 10);
             host->display()->resize(host->display()->width() + 1, host->display()->height());
             settle();
             addLines(2);
         },
         [&](const QImage &picture) {
             EXPECT_EQ(picture.width(), w - 10);
             EXPECT_EQ(row(picture, 0), scanLine(next - 1, w).left(w - 10));
             EXPECT_EQ(row(picture, 1), scanLine(next - 2, w).left(w - 10));
             EXPECT_EQ(row(picture, 2), QByteArray(w - 10, '\0'));
         }},
        {"resize",
         [&] {
             preview->pictureLabel()->setMaximumWidth(QWIDGETSIZE_MAX);
             host->display()->resize(host->display()->width() - 1, host->display()->height());
             settle();
         },
         [&](const QImage &picture) {
             EXPECT_EQ(picture.size(), QSize(w, h));
             for (int r : {0, 1, h / 2, h - 1})
                 EXPECT_EQ(row(picture, r), QByteArray(w, '\0')) << r;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.feed();
        cycle(host.get());
        EXPECT_EQ(source->waitingLines(), 0);
        EXPECT_EQ(preview->step(), 0);
        const QImage &picture = preview->previewImage();
        c.check(picture);
        // What the screen shows is the picture, byte for byte as grey.
        const QImage image = shot(host.get(), str(c.name));
        const QPoint o = pictureOrigin(host.get());
        for (QPoint at : {QPoint(0, 0), QPoint(5, 1), QPoint(picture.width() - 1, picture.height() - 1)}) {
            const int grey = picture.constScanLine(at.y())[at.x()];
            EXPECT_EQ(image.pixelColor(o + at), QColor(grey, grey, grey)) << at.x() << "," << at.y();
        }
    }
}

TEST_F(PREVIEW_TEST_NAME, HourglassAfterFiveEmptyRequestsCreepsAndJumpsBack)
{
    const Expected e = expected();
    MessageCapture messages;
    auto host = makeHost(APP_ORVALO2);
    ScanPreview *preview = host->preview();
    QLabel *wait = preview->waitLabel();
    const int w = preview->previewSize().width();
    const int h = preview->previewSize().height();
    using S = ScriptedPreviewSource;

    // Pauses and failed reads alike are empty requests.
    source->script({S::Pause, S::Fail, S::Pause, S::Fail});
    for (int i = 0; i < 4; ++i)
        cycle(host.get());
    EXPECT_EQ(preview->emptyFetches(), 4);
    EXPECT_TRUE(wait->isHidden());
    source->script({S::Pause});
    cycle(host.get());
    EXPECT_FALSE(wait->isHidden());
    EXPECT_EQ(messages.containing(str("Label Wait show")).size(), 1);
    EXPECT_EQ(wait->pos(), QPoint((w - e.hourglass.width()) / 2, e.frame));
    EXPECT_EQ(preview->lowestWaitPosition(), h - e.hourglass.height());
    {
        const QImage image = shot(host.get(), str("hourglass"));
        const QPoint at = wait->mapTo(host.get(), QPoint(e.hourglass.width() / 2, e.hourglass.height() / 2));
        EXPECT_EQ(image.pixelColor(at), QColor(200, 120, 0));
    }

    // It creeps down 5 pixels a cycle and jumps back to the top before it
    // would pass its lowest place; later empty requests do not show it anew.
    int y = e.frame;
    int jumps = 0;
    const int cycles = (h - e.hourglass.height()) / 5 + 2;
    for (int i = 0; i < cycles; ++i) {
        source->script({i % 2 ? S::Fail : S::Pause});
        cycle(host.get());
        y += 5;
        if (y > preview->lowestWaitPosition()) {
            y = e.frame;
            ++jumps;
        }
        ASSERT_EQ(wait->y(), y) << i;
        EXPECT_LE(wait->y() + wait->height(), h);
    }
    EXPECT_EQ(jumps, 1);
    EXPECT_EQ(messages.containing(str("Label Wait show")).size(), 1);
    shot(host.get(), str("hourglass_jumped"));

    // Lines hide it and the count starts again.
    source->addLine(scanLine(1, w));
    cycle(host.get());
    EXPECT_TRUE(wait->isHidden());
    EXPECT_EQ(preview->emptyFetches(), 0);
    EXPECT_EQ(messages.containing(str("Label Wait hide")).size(), 1);
    EXPECT_EQ(row(preview->previewImage(), 0), scanLine(1, w));
    for (int i = 0; i < 4; ++i)
        cycle(host.get());
    EXPECT_TRUE(wait->isHidden());
    cycle(host.get());
    EXPECT_FALSE(wait->isHidden());
    EXPECT_EQ(messages.containing(str("Label Wait show")).size(), 2);

    // Less than a line counts as bytes: hidden, nothing drawn.
    source->addRaw(scanLine(9, w).left(w / 3));
    source->script({S::Raw});
    cycle(host.get());
    EXPECT_TRUE(wait->isHidden());
    EXPECT_EQ(row(preview->previewImage(), 0), scanLine(1, w));
    shot(host.get(), str("lines_again"));

    // While the screen is covered (hidden) the hourglass still shows,
    // creeps and goes away with the lines.
    host->hide();
    for (int i = 0; i < 5; ++i)
        cycle(host.get());
    EXPECT_FALSE(wait->isHidden());
    const int shownAt = wait->y();
    cycle(host.get());
    EXPECT_EQ(wait->y(), shownAt + 5 > preview->lowestWaitPosition() ? e.frame : shownAt + 5);
    source->addLine(scanLine(2, w));
    cycle(host.get());
    host->show();
    settle();
    EXPECT_TRUE(wait->isHidden());
    EXPECT_EQ(row(preview->previewImage(), 0), scanLine(2, w));
    EXPECT_EQ(messages.containing(str("Label Wait hide")).size(), 3);
}

TEST_F(PREVIEW_TEST_NAME, RequestsFollowTheStepCycle)
{
    auto host = makeHost(APP_PEMOVIEW);
    ScanPreview *preview = host->preview();
    const int w = preview->previewSize().width();
    const int h = preview->previewSize().height();
    // More lines waiting than the buffer holds: one buffer now, the rest at
    // the next request.
    for (int k = 0; k < h + 5; ++k)
        source->addLine(scanLine(k, w));
    host->tick();
    host->tick();
    EXPECT_EQ(source->requests(), 0);
    host->tick();
    EXPECT_EQ(source->requests(), 1);
    EXPECT_EQ(source->lastBufferSize(), w * h);
    host->tick();
    host->tick();
    EXPECT_EQ(row(preview->previewImage(), 0), scanLine(h - 1, w));
    host->tick();
    EXPECT_EQ(preview->step(), 0);
    EXPECT_EQ(source->waitingLines(), 5);
    cycle(host.get());
    EXPECT_EQ(source->requests(), 2);
    EXPECT_EQ(row(preview->previewImage(), 0), scanLine(h + 4, w));
    EXPECT_EQ(row(preview->previewImage(), 5), scanLine(h - 1, w));
}

TEST_F(PREVIEW_TEST_NAME, AnOverfilledBufferKeepsTheNewestLines)
{
    auto host = makeHost(APP_ORVALO2);
    ScanPreview *preview = host->preview();
    const int w = preview->previewSize().width();
    const int h = preview->previewSize().height();
    // A receiver that ignores the buffer's size: two lines too many.
    QObject::connect(preview, &ScanPreview::updatePreviewData, preview, [&](QByteArray &buffer) {
        buffer.clear();
        for (int k = 0; k < h + 2; ++k)
            buffer += scanLine(k, w);
    });
    cycle(host.get());
    EXPECT_EQ(row(preview->previewImage(), 0), scanLine(h + 1, w));
    EXPECT_EQ(row(preview->previewImage(), h - 1), scanLine(2, w));
}

TEST_F(PREVIEW_TEST_NAME, LinesBeforeTheFirstShowAreDropped)
{
    auto host = makeHost(APP_ORVALO2, false);
    ScanPreview *preview = host->preview();
    const int w = preview->previewSize().width();
    for (int k = 0; k < 3; ++k)
        source->addLine(scanLine(k + 1, w));
    cycle(host.get());
    EXPECT_EQ(source->requests(), 1);
    EXPECT_EQ(source->waitingLines(), 0);
    EXPECT_TRUE(preview->previewImage().isNull());

    host->show();
    settle();
    const QImage &picture = preview->previewImage();
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(row(picture, 0), QByteArray(w, '\0'));
    const QImage image = shot(host.get(), str("first_show"));
    EXPECT_EQ(image.pixelColor(pictureOrigin(host.get())), QColor(0, 0, 0));

    // Without a receiver every request brings nothing: the picture stays
    // black and the hourglass comes.
    QObject::disconnect(preview, &ScanPreview::updatePreviewData, nullptr, nullptr);
    for (int i = 0; i < 5; ++i)
        cycle(host.get());
    EXPECT_EQ(source->requests(), 1);
    EXPECT_EQ(preview->emptyFetches(), 5);
    EXPECT_FALSE(preview->waitLabel()->isHidden());
    for (int r = 0; r < picture.height(); ++r)
        ASSERT_EQ(row(picture, r), QByteArray(w, '\0')) << r;
}

} // namespace
