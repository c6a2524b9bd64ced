// The button bar: buttons made from entries, connected by name to the
// receiver's slots, clicks reported by id, hidden and disabled buttons,
// clearing, and the layout of equal slots.
#include <QAbstractButton>
#include <QBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "autoconnectablebar.h"
#include "screensetup.h"

namespace {

QString str(const char *text)
{
    return QString::fromUtf8(text);
}

// Records the slots the bar's buttons reach.
class Receiver : public QObject {
    Q_OBJECT

public:
    QStringList calls;
    AutoConnectableBar *bar = nullptr;

public slots:
    void on_ButtonOk_clicked() { calls.append(str("ok clicked()")); }
    // A checkable-style overload beside the one without argument: one click must reach both, and
    // the separate texts tell them apart.
    void on_ButtonOk_clicked(bool) { calls.append(str("ok clicked(bool)")); }
    void on_ButtonBack_clicked() { calls.append(str("back clicked()")); }
    void on_ButtonNext_pressed() { calls.append(str("next pressed()")); }
    // Replaces the bar's buttons while its own click is delivered.
    void on_ButtonReplace_clicked()
    {
        calls.append(str("replace clicked()"));
        QList<MenuEntry> entries{MenuEntry(str("ButtonOk"), str("OK"), QString())};
        // The button whose click is being delivered is among those replaced, so the bar must cope
        // with losing it in the middle of its own signal.
        bar->setButtons(entries);
    }
};

class BarTest : public ::testing::Test {
protected:
    // Runs once before the first test, so the screen type is set before any bar is built.
    static void SetUpTestSuite() { setUpTestScreen(SCREEN_480x272, str(GUI_TEST_DATA)); }
    // The bar inside a window, as on a screen (a window would take the
    // minimum size of the bar's layout).
    void SetUp() override
    {
        window.resize(480, 31);
        bar = new AutoConnectableBar(&window, &receiver);
        receiver.bar = bar;
        bar->setGeometry(0, 0, 480, 31);
        window.show();
        // Waits until the window is really on the screen, since the tests send mouse events to its
        // buttons.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    void setButtons(std::initializer_list<MenuEntry> list)
    {
        QList<MenuEntry> entries(list);
        bar->setButtons(entries);
    }
    void click(const char *id)
    {
        QAbstractButton *b = bar->button(str(id));
        // A failed ASSERT leaves only this helper, not the calling test; it keeps the null button
        // from reaching mouseClick.
        ASSERT_NE(b, nullptr) << id;
        QTest::mouseClick(b, Qt::LeftButton);
    }

    // Declared before window and therefore destroyed after it: the bar, a child of the window,
    // goes while its receiver still exists.
    Receiver receiver;
    QWidget window;
    AutoConnectableBar *bar = nullptr;
};

MenuEntry entry(const char *id, const char *text)
{
    return MenuEntry(str(id), str(text), QString());
}

TEST_F(BarTest, ButtonsReachTheSlotsOfTheirNamesAndReportTheirIds)
{
    QSignalSpy clicked(bar, qOverload<const QString &>(&AutoConnectableBar::buttonClicked));
    // The exclamation mark asks for a disabled button and is not part of the id, as the lookup of
    // ButtonBack further down shows. ButtonOther has no slot in the receiver.
    setButtons({entry("ButtonOk", "OK"), entry("!ButtonBack", "Back"), entry("ButtonNext", "Next"),
                entry("ButtonOther", "Other")});

    // Both slots of ButtonOk, each on its own signal of the button.
    QStringList made;
    for (const ConnectionData &c : bar->connections())
        made.append(c.slotName);
    EXPECT_EQ(made.count(str("on_ButtonOk_clicked()")), 1);
    EXPECT_EQ(made.count(str("on_ButtonOk_clicked(bool)")), 1);
    EXPECT_EQ(made.count(str("on_ButtonBack_clicked()")), 1);
    EXPECT_EQ(made.count(str("on_ButtonNext_pressed()")), 1);
    // Two for ButtonOk, one each for ButtonBack and ButtonNext, none for ButtonOther.
    EXPECT_EQ(made.size(), 4);

    click("ButtonOk");
    EXPECT_EQ(receiver.calls.count(str("ok clicked()")), 1);
    EXPECT_EQ(receiver.calls.count(str("ok clicked(bool)")), 1);
    // Two slots ran, but the id is reported once per click, not once per connection.
    ASSERT_EQ(clicked.size(), 1);
    EXPECT_EQ(clicked[0][0].toString(), str("ButtonOk"));

    // A button without slot still reports its id.
    receiver.calls.clear();
    click("ButtonOther");
    EXPECT_TRUE(receiver.calls.isEmpty());
    EXPECT_EQ(clicked.last()[0].toString(), str("ButtonOther"));

    // A simulated click is a press and a release, so a slot on pressed is reached too.
    click("ButtonNext");
    EXPECT_EQ(receiver.calls, QStringList{str("next pressed()")});

    // The disabled button is connected, and reaches its slot once enabled.
    receiver.calls.clear();
    QAbstractButton *back = bar->button(str("ButtonBack"));
    ASSERT_NE(back, nullptr);
    EXPECT_FALSE(back->isEnabled());
    click("ButtonBack");
    EXPECT_TRUE(receiver.calls.isEmpty());
    back->setEnabled(true);
    click("ButtonBack");
    EXPECT_EQ(receiver.calls, QStringList{str("back clicked()")});
    EXPECT_EQ(clicked.last()[0].toString(), str("ButtonBack"));
}

TEST_F(BarTest, ConnectingTwiceRemembersTwiceButDeliversOnce)
{
    setButtons({entry("ButtonOk", "OK")});
    const qsizetype once = bar->connections().size();
    // setButtons has already connected the slots, so this is the second time for the same pairs.
    bar->connectSlotsByName();
    EXPECT_EQ(bar->connections().size(), 2 * once);
    click("ButtonOk");
    // The records doubled from 2 to 4, yet each slot still runs once; a second real connection
    // would make this 2.
    EXPECT_EQ(receiver.calls.count(str("ok clicked()")), 1);

    bar->disconnectSlots();
    EXPECT_TRUE(bar->connections().isEmpty());
    receiver.calls.clear();
    click("ButtonOk");
    EXPECT_TRUE(receiver.calls.isEmpty());
}

TEST_F(BarTest, HiddenButtonsKeepTheirPlaceUntilTheyGetACaption)
{
    // An entry with neither caption nor picture gives a button that exists but is hidden.
    setButtons({entry("ButtonOk", "OK"), entry("ButtonLater", "")});
    QAbstractButton *later = bar->button(str("ButtonLater"));
    ASSERT_NE(later, nullptr);
    EXPECT_TRUE(later->isHidden());
    // The hidden button is still listed, at the position of its entry.
    EXPECT_EQ(bar->buttons().indexOf(later), 1);

    QSignalSpy changed(bar, &AutoConnectableBar::buttonsChangedEvent);
    bar->setTextOfButton(str("ButtonLater"), str("Later"));
    EXPECT_FALSE(later->isHidden());
    EXPECT_EQ(later->text(), str("Later"));
    ASSERT_EQ(changed.size(), 1);
    // The flag is false for a changed caption and true for a new size, which the resize at the end
    // of this test checks.
    EXPECT_FALSE(changed[0][0].toBool());

    bar->setTextOfButton(str("ButtonLater"), QString());
    EXPECT_TRUE(later->isHidden());
    bar->setTextOfButton(str("ButtonUnknown"), str("x"));
    // Setting the caption and emptying it make two signals; the unknown id adds none.
    EXPECT_EQ(changed.size(), 2);

    // A picture alone shows the button too.
    QPixmap picture(8, 8);
    picture.fill(Qt::blue);
    bar->addButton(str("ButtonPicture"), QString(), QIcon(picture));
    EXPECT_FALSE(bar->button(str("ButtonPicture"))->isHidden());

    bar->resize(400, 31);
    // Only a lower bound, so the test does not fix how many signals addButton and the resize send;
    // just the last one is checked.
    ASSERT_GE(changed.size(), 3);
    EXPECT_TRUE(changed.last()[0].toBool());
}

TEST_F(BarTest, AnEntryOfTheIdAloneIsConnectedAndShownOnceItHasACaption)
{
    const MenuEntry idOnly(str("ButtonOk"));
    EXPECT_EQ(idOnly.id, str("ButtonOk"));
    EXPECT_TRUE(idOnly.text.isEmpty());
    EXPECT_TRUE(idOnly.iconPath.isEmpty());
    EXPECT_TRUE(idOnly.icon.isNull());

    QList<MenuEntry> entries{idOnly};
    bar->setButtons(entries);
    QAbstractButton *ok = bar->button(str("ButtonOk"));
    ASSERT_NE(ok, nullptr);
    EXPECT_TRUE(ok->isHidden());
    EXPECT_TRUE(ok->text().isEmpty());
    EXPECT_TRUE(ok->icon().isNull());
    // Connected while still hidden.
    EXPECT_EQ(bar->connections().size(), 2);

    bar->setTextOfButton(str("ButtonOk"), str("OK"));
    EXPECT_FALSE(ok->isHidden());
    QTest::mouseClick(ok, Qt::LeftButton);
    // Comparing the whole list also fixes the order: the slot without argument runs before the one
    // with bool.
    EXPECT_EQ(receiver.calls, QStringList({str("ok clicked()"), str("ok clicked(bool)")}));
}

TEST_F(BarTest, ClearDeletesTheButtonsAndKeepsTheRecords)
{
    setButtons({entry("ButtonOk", "OK"), entry("#Marker", ""), entry("ButtonBack", "Back")});
    // Three entries but two buttons: the one starting with # makes no button.
    ASSERT_EQ(bar->buttons().size(), 2);
    // A QPointer becomes null when its object is destroyed. Finding it null right after clear()
    // shows that the buttons are deleted at once and not left to the event loop.
    QPointer<QAbstractButton> ok = bar->button(str("ButtonOk"));
    const qsizetype records = bar->connections().size();
    bar->clear();
    EXPECT_TRUE(ok.isNull());
    EXPECT_TRUE(bar->buttons().isEmpty());
    EXPECT_EQ(bar->button(str("ButtonOk")), nullptr);
    // clear() removes the buttons but not the connection records; only disconnectSlots empties
    // that list.
    EXPECT_EQ(bar->connections().size(), records);
    // The records of deleted buttons are skipped.
    bar->disconnectSlots();
    EXPECT_TRUE(bar->connections().isEmpty());

    // Group numbers start again at 0.
    bar->addButton(str("ButtonNew"), str("New"), QIcon());
    EXPECT_EQ(bar->buttons().size(), 1);
}

TEST_F(BarTest, ASlotMayReplaceTheButtonsOfItsOwnClick)
{
    QSignalSpy clicked(bar, qOverload<const QString &>(&AutoConnectableBar::buttonClicked));
    setButtons({entry("ButtonReplace", "Replace")});
    click("ButtonReplace");
    // The slot ran once, although its button was replaced before the click was fully handled.
    EXPECT_EQ(receiver.calls, QStringList{str("replace clicked()")});
    ASSERT_EQ(bar->buttons().size(), 1);
    EXPECT_EQ(bar->buttons()[0]->objectName(), str("ButtonOk"));
    // The replacement must be a working button, connected to its slot like those made outside a
    // click.
    click("ButtonOk");
    EXPECT_EQ(receiver.calls.count(str("ok clicked()")), 1);

    // So may a handler of buttonClicked(QString).
    QObject::connect(bar, qOverload<const QString &>(&AutoConnectableBar::buttonClicked), bar, [this] {
        // Runs while the click of ButtonOk is still being reported, so it replaces the button that
        // caused the signal.
        QList<MenuEntry> entries{MenuEntry(str("ButtonBack"), str("Back"), QString())};
        bar->setButtons(entries);
    });
    click("ButtonOk");
    ASSERT_EQ(bar->buttons().size(), 1);
    EXPECT_EQ(bar->buttons()[0]->objectName(), str("ButtonBack"));
}

TEST_F(BarTest, WithoutReceiverClicksAreReportedOnly)
{
    AutoConnectableBar alone(nullptr, nullptr);
    EXPECT_EQ(alone.receiver(), nullptr);
    QSignalSpy clicked(&alone, qOverload<const QString &>(&AutoConnectableBar::buttonClicked));
    QList<MenuEntry> entries{entry("ButtonOk", "OK")};
    alone.setButtons(entries);
    EXPECT_TRUE(alone.connections().isEmpty());
    // This bar is never shown, so the click is made by a call and not by a mouse event.
    alone.button(str("ButtonOk"))->click();
    // The fixture's receiver belongs to the other bar and must not hear of this click.
    EXPECT_TRUE(receiver.calls.isEmpty());
    ASSERT_EQ(clicked.size(), 1);
    EXPECT_EQ(clicked[0][0].toString(), str("ButtonOk"));
}

TEST_F(BarTest, DefaultLayoutGivesEqualSlots)
{
    setButtons({entry("ButtonOk", "OK"), entry("", ""), entry("ButtonBack", "Back")});
    // Five slots on a bar 480 wide make 96 pixels each, the number expected below.
    bar->defaultLayout(5);
    QLayout *layout = bar->layout();
    ASSERT_NE(layout, nullptr);
    // Makes the layout compute its geometry now; otherwise that waits for the event loop and the
    // checks would read old positions.
    layout->activate();
    const QList<QAbstractButton *> buttons = bar->buttons();
    EXPECT_EQ(buttons[0]->geometry().x(), 0);
    EXPECT_EQ(buttons[0]->width(), 96);
    EXPECT_EQ(buttons[2]->geometry().x(), 192); // the hidden button keeps slot 1 free
    EXPECT_EQ(buttons[2]->width(), 96);
    // Two visible buttons, one spacer in place of the hidden button and two stretches for the
    // unused slots.
    ASSERT_EQ(layout->count(), 5);
    EXPECT_NE(layout->itemAt(1)->spacerItem(), nullptr);
    EXPECT_EQ(layout->itemAt(1)->sizeHint().width(), 96);
    for (int i = 3; i < 5; ++i) {
        ASSERT_NE(layout->itemAt(i)->spacerItem(), nullptr);
        EXPECT_EQ(static_cast<QBoxLayout *>(layout)->stretch(i), 100);
    }

    // Two visible narrow buttons in five slots: two buttons and three
    // stretches.
    setButtons({entry("ButtonOk", "OK"), entry("ButtonBack", "Back")});
    bar->defaultLayout(5);
    bar->layout()->activate();
    EXPECT_EQ(bar->layout()->count(), 5);
    EXPECT_EQ(bar->button(str("ButtonOk"))->width(), 96);
    // Only x and width are tested; y and height are taken from the button itself, so they match by
    // construction.
    EXPECT_EQ(bar->button(str("ButtonBack"))->geometry(),
              QRect(96, bar->button(str("ButtonBack"))->y(), 96, bar->button(str("ButtonBack"))->height()));
}

TEST_F(BarTest, DefaultLayoutOfButtonsWiderThanTheirSlots)
{
    const QString wide = str("A caption much wider than one fifth of the bar");
    setButtons({entry("ButtonOk", "OK"), MenuEntry(str("ButtonWide"), wide, QString()), entry("", "")});
    QAbstractButton *wideButton = bar->button(str("ButtonWide"));
    const int hint = wideButton->sizeHint().width();
    // The premise of the test: the caption must need more than one slot of 96 in whatever font is
    // in use.
    ASSERT_GT(hint, 96);
    bar->defaultLayout(5);
    bar->layout()->activate();
    // All fit: the wide button keeps its natural width, the narrow one its
    // slot.
    EXPECT_EQ(wideButton->width(), hint);
    EXPECT_EQ(bar->button(str("ButtonOk"))->width(), 96);

    // Not all fit: the narrow button is no longer held at its slot width,
    // the hidden one gives up its slot.
    bar->resize(hint + 40, 31);
    bar->defaultLayout(5);
    bar->layout()->activate();
    // A minimum width left from the previous layout would keep the button from shrinking.
    EXPECT_EQ(bar->button(str("ButtonOk"))->minimumWidth(), 0);
    // The spacer of the hidden button stays in the layout as an item but claims no width.
    EXPECT_EQ(bar->layout()->itemAt(2)->sizeHint().width(), 0);

    // No slots is one slot.
    bar->defaultLayout(0);
    bar->layout()->activate();
    // One item for each of the three entries; with more buttons than slots no stretch is added.
    EXPECT_EQ(bar->layout()->count(), 3);
}

} // namespace

#include "autoconnectablebar_widgettest.moc"
