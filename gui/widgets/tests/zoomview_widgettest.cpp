// The zoom view: zoom range and steps, the slide threshold in zoom mode,
// the picture following the finger in move mode, double-tap centring, the
// wheel and the keys; and the slide-show view's tap and hold. The hold is
// driven by sending the press timer's event; nothing waits.
#include <memory>

#include <QCoreApplication>
#include <QDir>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QTimerEvent>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "../../components/tests/messagecapture.h"
#include "diashowgraphicsview.h"
#include "screensetup.h"
#include "zoomgraphicsview.h"

namespace {

// Wraps the UTF-8 literals so that they can be passed where a QString is wanted.
QString str(const char *text)
{
    return QString::fromUtf8(text);
}

// An item that counts the presses that reach it.
class CountingItem : public QGraphicsRectItem {
public:
    // The rectangle covers the whole scene rectangle set in SetUp, so a press forwarded to the
    // scene would land on this item and be counted.
    CountingItem() : QGraphicsRectItem(0, 0, 2000, 2000) {}
    int presses = 0;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override
    {
        ++presses;
        QGraphicsRectItem::mousePressEvent(event);
    }
};

// Sends the event straight to the viewport, where a graphics view takes its mouse input. sendEvent
// returns after the handlers have run, so a test can check the result on the next line.
void sendMouse(QGraphicsView *view, QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held)
{
    // The button that caused the event and the buttons held during it are separate: a press names
    // its button in both, a release has nothing held, and a move has no causing button.
    QMouseEvent event(type, at, view->viewport()->mapToGlobal(at), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &event);
}

void press(QGraphicsView *view, QPointF at, Qt::MouseButton button = Qt::LeftButton)
{
    sendMouse(view, QEvent::MouseButtonPress, at, button, button);
}

void release(QGraphicsView *view, QPointF at, Qt::MouseButton button = Qt::LeftButton)
{
    sendMouse(view, QEvent::MouseButtonRelease, at, button, Qt::NoButton);
}

// The view decides by the held buttons alone whether a move is a slide, so these are what a test
// varies.
void slideTo(QGraphicsView *view, QPointF at, Qt::MouseButtons held = Qt::LeftButton)
{
    sendMouse(view, QEvent::MouseMove, at, Qt::NoButton, held);
}

// Only the angle varies; the pixel delta stays empty. A negative y angle means the wheel turns
// towards the user.
void wheel(QGraphicsView *view, QPoint angle)
{
    const QPointF at(100, 100);
    QWheelEvent event(at, view->viewport()->mapToGlobal(at), QPoint(), angle, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view->viewport(), &event);
}

// Each test gets a fresh view on a 2000 x 2000 scene, without scaling and centred on the middle of
// the scene.
class ZoomViewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { setUpTestScreen(SCREEN_480x272, str(GUI_TEST_DATA)); }

    void SetUp() override
    {
        // The scene owns the item once it is added; the fixture's pointer only serves to read the
        // press count.
        item = new CountingItem;
        item->setBrush(Qt::gray);
        scene.addItem(item);
        scene.setSceneRect(0, 0, 2000, 2000);
        view = std::make_unique<ZoomGraphicsView>(nullptr);
        // Without a frame or scroll bars the viewport is exactly 480 x 272, which makes (240, 136)
        // its middle and lets view and viewport coordinates agree.
        view->setFrameStyle(QFrame::NoFrame);
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setScene(&scene);
        view->resize(480, 272);
        view->show();
        settle();
        // Starting in the middle leaves 760 units to the left and right of the visible part, so
        // the small moves of the tests never meet the edge of the scene.
        view->centerOn(1000, 1000);
    }

    // The scene point at the middle of the view.
    QPointF centre() const { return view->mapToScene(QPoint(240, 136)); }
    // Read from the transform, not from the view's own zoom factor, because the wheel and the keys
    // change only the transform.
    double scale() const { return view->transform().m11(); }

    // Declared before the view, so it is destroyed after it and the view never outlives its scene.
    QGraphicsScene scene;
    CountingItem *item = nullptr;
    std::unique_ptr<ZoomGraphicsView> view;
};

TEST_F(ZoomViewTest, StepsStayWithinTheRange)
{
    MessageCapture messages;
    QSignalSpy zoomed(view.get(), &ZoomGraphicsView::zoomChanged);
    EXPECT_FLOAT_EQ(view->getZoomFactor(), 1.0f);
    // 1 / 1.3 is 0.7692, and the margin of 0.01 puts the stored limit at 0.7592. The comparison is
    // strict, so without the margin the first step out would be refused.
    view->setZoomRange(1 / 1.3f, 20);
    view->setZoomStep(1.3f);
    EXPECT_NEAR(view->lowestZoom(), 0.7592, 1e-4);
    EXPECT_NEAR(view->highestZoom(), 20.01, 1e-4);
    EXPECT_FLOAT_EQ(view->zoomOutStep(), 1 / 1.3f);
    EXPECT_EQ(messages.containing(str("zoom step: ")).size(), 1);
    EXPECT_EQ(messages.containing(str("rounded set range value: ")).size(), 1);

    view->zoomOut();
    EXPECT_NEAR(view->getZoomFactor(), 0.769, 1e-3);
    // The spy counts accepted steps; the refused one that follows must leave both the factor and
    // this count alone.
    EXPECT_EQ(zoomed.size(), 1);
    view->zoomOut(); // 0.592 is below the range
    EXPECT_NEAR(view->getZoomFactor(), 0.769, 1e-3);
    EXPECT_EQ(zoomed.size(), 1);
    view->zoomIn();
    EXPECT_NEAR(view->getZoomFactor(), 1.0, 1e-5);

    // Eleven steps from 1.0 give 1.3 to the power of 11, or 17.92, still below 20.01. The signals
    // add up to 13: one step out, one back in and these eleven.
    for (int i = 1; i <= 11; ++i)
        view->zoomIn();
    EXPECT_NEAR(view->getZoomFactor(), 17.92, 0.01);
    EXPECT_EQ(zoomed.size(), 13);
    view->zoomIn(); // 23.3 is above the range
    EXPECT_NEAR(view->getZoomFactor(), 17.92, 0.01);
    EXPECT_EQ(zoomed.size(), 13);
    EXPECT_NEAR(scale(), 17.92, 0.01);

    // Without a range every step is allowed.
    ZoomGraphicsView free(nullptr);
    // The default limits are negative, which switches the check off. Five doublings give 32, and
    // ten halvings from there give 1 / 32.
    for (int i = 0; i < 5; ++i)
        free.zoomIn();
    EXPECT_FLOAT_EQ(free.getZoomFactor(), 32.0f);
    for (int i = 0; i < 10; ++i)
        free.zoomOut();
    EXPECT_FLOAT_EQ(free.getZoomFactor(), 1.0f / 32);
    EXPECT_NEAR(free.transform().m11(), 1.0 / 32, 1e-9);

    ZoomGraphicsView set(nullptr);
    QSignalSpy setZoomed(&set, &ZoomGraphicsView::zoomChanged);
    set.setZoomFactor(2.5f);
    EXPECT_FLOAT_EQ(set.getZoomFactor(), 2.5f);
    EXPECT_DOUBLE_EQ(set.transform().m11(), 2.5);
    EXPECT_EQ(setZoomed.size(), 1);
    // The messages of setZoomRange and setZoomStep do not contain this exact text, so the one
    // match comes from setZoomFactor.
    EXPECT_EQ(messages.containing(str("zoom: ")).size(), 1);
}

TEST_F(ZoomViewTest, SlideZoomsBeyondATenthOfTheWidth)
{
    view->setZoomOnSlide();
    EXPECT_TRUE(view->isZoomEnabled());
    EXPECT_FALSE(view->isMoveEnabled());
    QSignalSpy zoomed(view.get(), &ZoomGraphicsView::zoomChanged);
    // The threshold is 480 / 10 = 48 pixels and must be exceeded, hence the slides of 48 and 49 on
    // either side of it.
    press(view.get(), QPointF(300, 100));
    slideTo(view.get(), QPointF(252, 100)); // 48 to the left: nothing
    slideTo(view.get(), QPointF(300, 250)); // vertical: nothing
    EXPECT_EQ(zoomed.size(), 0);
    slideTo(view.get(), QPointF(251, 100)); // 49: one step out
    EXPECT_EQ(zoomed.size(), 1);
    EXPECT_FLOAT_EQ(view->getZoomFactor(), 0.5f);
    EXPECT_EQ(view->pressPoint(), QPointF(251, 100));
    // 251 - 203 is 48, so no step happens and the reference point stays at 251. The next slide to
    // 300 is therefore measured as 49, not as 97.
    slideTo(view.get(), QPointF(203, 100)); // counted from the new point
    EXPECT_EQ(zoomed.size(), 1);
    slideTo(view.get(), QPointF(300, 100)); // 49 to the right: one step in
    EXPECT_EQ(zoomed.size(), 2);
    EXPECT_FLOAT_EQ(view->getZoomFactor(), 1.0f);

    // Only with the left button alone held.
    press(view.get(), QPointF(300, 100));
    // These slides cover 200 pixels, far beyond the threshold, so only the check of the held
    // buttons can stop them.
    slideTo(view.get(), QPointF(100, 100), Qt::LeftButton | Qt::RightButton);
    slideTo(view.get(), QPointF(100, 100), Qt::NoButton);
    // A right press does not move the reference point, and the slide after it is ignored because
    // the left button is not held.
    press(view.get(), QPointF(100, 100), Qt::RightButton);
    slideTo(view.get(), QPointF(300, 100), Qt::RightButton);
    EXPECT_EQ(zoomed.size(), 2);
    release(view.get(), QPointF(300, 100));
    // Several presses were sent to the viewport by now, yet none may have been passed on to the
    // scene.
    EXPECT_EQ(item->presses, 0);

    // Neither mode: slides do nothing.
    ZoomGraphicsView idle(nullptr);
    idle.resize(480, 272);
    QSignalSpy idleZoomed(&idle, &ZoomGraphicsView::zoomChanged);
    // The slide is long enough for a step, so a zoom here could only come from a mode being on by
    // default.
    press(&idle, QPointF(300, 100));
    slideTo(&idle, QPointF(100, 100));
    EXPECT_EQ(idleZoomed.size(), 0);
}

TEST_F(ZoomViewTest, PictureFollowsTheFingerInMoveMode)
{
    view->setMoveOnSlide();
    EXPECT_TRUE(view->isMoveEnabled());
    EXPECT_FALSE(view->isZoomEnabled());
    QSignalSpy moved(view.get(), &ZoomGraphicsView::positionChanged);
    QSignalSpy zoomed(view.get(), &ZoomGraphicsView::zoomChanged);
    const QPointF start = centre();
    press(view.get(), QPointF(200, 100));
    slideTo(view.get(), QPointF(210, 100)); // 10 to the right
    EXPECT_EQ(moved.size(), 1);
    // The centre moves against the finger: at scale 1 a slide of 10 pixels to the right shows a
    // part of the scene 10 units further left. The tolerance of 1 leaves room for rounding to
    // whole pixels.
    EXPECT_NEAR(centre().x(), start.x() - 10, 1.0);
    EXPECT_NEAR(centre().y(), start.y(), 1.0);
    // Measured from (210, 100), where the last move left the reference point: another 10 to the
    // right and 10 up, which adds up to 20 and 10 from the start.
    slideTo(view.get(), QPointF(220, 90)); // and on, one event at a time
    EXPECT_EQ(moved.size(), 2);
    EXPECT_NEAR(centre().x(), start.x() - 20, 1.0);
    EXPECT_NEAR(centre().y(), start.y() + 10, 1.0);
    EXPECT_EQ(zoomed.size(), 0);
    release(view.get(), QPointF(220, 90));

    // A double tap centres the tapped point and reports nothing.
    const QPointF target = view->mapToScene(QPoint(100, 50));
    // The target had to be mapped before this call, since centring changes which scene point lies
    // under pixel (100, 50).
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 50));
    EXPECT_NEAR(centre().x(), target.x(), 1.0);
    EXPECT_NEAR(centre().y(), target.y(), 1.0);
    EXPECT_EQ(moved.size(), 2);
    EXPECT_EQ(zoomed.size(), 0);
    EXPECT_EQ(item->presses, 0);
}

TEST_F(ZoomViewTest, WheelAndKeysScaleWithoutTheZoomFactor)
{
    QSignalSpy zoomed(view.get(), &ZoomGraphicsView::zoomChanged);
    view->setZoomStep(1.5f);
    wheel(view.get(), QPoint(0, -120)); // towards the user: in
    EXPECT_NEAR(scale(), 1.5, 1e-6);
    wheel(view.get(), QPoint(0, 120));
    EXPECT_NEAR(scale(), 1.0, 1e-6);
    wheel(view.get(), QPoint(120, 0)); // horizontal: ignored
    EXPECT_NEAR(scale(), 1.0, 1e-6);

    // Two steps from scale 1.0 give 1.5 * 1.5 = 2.25, and the minus key then divides by 1.5 again.
    QTest::keyClick(view.get(), Qt::Key_Plus);
    QTest::keyClick(view.get(), Qt::Key_Plus);
    EXPECT_NEAR(scale(), 2.25, 1e-5);
    QTest::keyClick(view.get(), Qt::Key_Minus);
    EXPECT_NEAR(scale(), 1.5, 1e-5);
    // Neither a letter nor an arrow key may change the scale.
    QTest::keyClick(view.get(), Qt::Key_A);
    QTest::keyClick(view.get(), Qt::Key_Down);
    EXPECT_NEAR(scale(), 1.5, 1e-5);
    // The transform stands at 1.5 while the counted factor is still 1.0, and no signal was sent
    // for any of the steps.
    EXPECT_FLOAT_EQ(view->getZoomFactor(), 1.0f);
    EXPECT_EQ(zoomed.size(), 0);
}

TEST(DiashowViewTest, TapClicksAndHoldExits)
{
    setUpTestScreen(SCREEN_480x272, str(GUI_TEST_DATA));
    DiashowGraphicsView view(nullptr);
    view.resize(200, 100);
    view.show();
    settle();
    QSignalSpy clicked(&view, &DiashowGraphicsView::clicked);
    QSignalSpy exited(&view, &DiashowGraphicsView::exit);

    // A release without a press, and other buttons: nothing.
    release(&view, QPointF(50, 50));
    press(&view, QPointF(50, 50), Qt::RightButton);
    // An id of 0 means that no press is being timed; the right button must not start one.
    EXPECT_EQ(view.pressTimerId(), 0);
    release(&view, QPointF(50, 50), Qt::RightButton);

    press(&view, QPointF(50, 50));
    EXPECT_NE(view.pressTimerId(), 0);
    release(&view, QPointF(50, 50));
    // The spy has listened since before the stray releases, so a count of 1 also proves that those
    // did not click.
    EXPECT_EQ(clicked.size(), 1);
    EXPECT_EQ(exited.size(), 0);
    EXPECT_EQ(view.pressTimerId(), 0);

    // Held: the press timer's event ends the show; the release says nothing.
    press(&view, QPointF(50, 50));
    // Kept in a variable because the view resets its id to 0 once the hold has fired, and the
    // event is needed again below.
    const int id = view.pressTimerId();
    ASSERT_NE(id, 0);
    // A timer event with a foreign id must neither end the show nor stop the running press timer.
    QTimerEvent other(id + 1000);
    QCoreApplication::sendEvent(&view, &other);
    EXPECT_EQ(exited.size(), 0);
    EXPECT_EQ(view.pressTimerId(), id);
    QTimerEvent hold(id);
    QCoreApplication::sendEvent(&view, &hold);
    EXPECT_EQ(exited.size(), 1);
    EXPECT_EQ(view.pressTimerId(), 0);
    release(&view, QPointF(50, 50));
    // The id is now stale, so the repeated event must not send a second exit.
    QCoreApplication::sendEvent(&view, &hold);
    EXPECT_EQ(clicked.size(), 1);
    EXPECT_EQ(exited.size(), 1);
}

} // namespace
