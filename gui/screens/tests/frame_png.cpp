// The frame of a screen as a user sees it, at one screen type per program
// (FRAME_SCREEN_TYPE): a screen with buttons, placeholders and a disabled
// button in the menu bar, two buttons, a text and two marked icons in the
// status bar, and a long breadcrumb in the info field, painted with a
// style sheet that colours the four frame widgets by class and name. The
// picture is kept in the build folder (test_output) for a look by eye.
#include <QAbstractButton>
#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include "autoconnectablebar.h"
#include "basescreen.h"
#include "buttonwidthoptimizer.h"
#include "contentrealm.h"
#include "infofield.h"
#include "menubar.h"
#include "screensetup.h"
#include "squeezelabel.h"
#include "statusbar.h"
#include "testtranslator.h"

namespace {

QString str(const char *text)
{
    return QString::fromUtf8(text);
}

const QColor StatusColour(20, 60, 140);
const QColor InfoColour(30, 120, 60);
const QColor ContentColour(90, 90, 90);
const QColor MenuColour(140, 50, 30);

const char *const StyleSheet = "StatusBar#statusBar { background: rgb(20, 60, 140); }"
                               "InfoField { background: rgb(30, 120, 60); }"
                               "ContentRealm#centralArea { background: rgb(90, 90, 90); }"
                               "MenuBar { background: rgb(140, 50, 30); }"
                               "QLabel { color: white; }";

const char *const LastHeadline = "Access points in range";

class FrameScreen : public BaseScreen {
    Q_OBJECT

public:
    FrameScreen() : BaseScreen(nullptr)
    {
        QList<MenuEntry> menu = MenuBar::createMenuEntryList(str("ButtonBack,,!ButtonNew,,ButtonWlan=TXT_MENU_WLAN"));
        menuBar->setButtons(menu);
        QList<MenuEntry> status = MenuBar::createMenuEntryList(str("ButtonHelp=TXT_HELP,ButtonMessages=TXT_MESSAGES"));
        statusBar->autoConnectableBar()->setButtons(status);
        statusBar->setText(str("INTERFACE"), str("Demo mode"));
        statusBar->setIcon(str("SDCARD"), QPixmap(str("icons:SDCARD.PNG")), StatusBar::INDICATOR_OK);
        statusBar->setIcon(str("WLAN"), QPixmap(str("icons:WLAN.PNG")), StatusBar::INDICATOR_ERROR);
        parameters.insert(str("screenheadline"), str("breadcrumb"));
    }
    QStringList getBreadcrumb() const override
    {
        return {str("TXT_SETTINGS"), str("TXT_NETWORK"), str("TXT_WLAN_POINTS")};
    }

    StatusBar *status() const { return statusBar; }
    MenuBar *menu() const { return menuBar; }
    InfoField *info() const { return infoArea; }
    ContentRealm *content() const { return centralArea; }
};

bool isRed(QColor c)
{
    return c.red() > 200 && c.green() < 60 && c.blue() < 60;
}

bool isGreen(QColor c)
{
    return c.green() > 200 && c.red() < 60 && c.blue() < 60;
}

int count(const QImage &image, const QRect &box, bool (*test)(QColor))
{
    int n = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            n += test(image.pixelColor(x, y));
    return n;
}

// The darkest grey inside the rectangle: the ink of a caption.
int darkest(const QImage &image, const QRect &box)
{
    int result = 255;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            result = std::min(result, qGray(image.pixel(x, y)));
    return result;
}

class FramePictureTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { setUpTestScreen(FRAME_SCREEN_TYPE, str(GUI_TEST_DATA)); }
    void SetUp() override
    {
        translator.set("TransTechnical", "TXT_ONSCREEN_TIMESHORT_FORMAT", str("HH:mm"));
        translator.set("TransTechnical", "TXT_ONSCREEN_DATE_FORMAT", str("dd.MM.yy"));
        translator.set("TransCommon", "TXT_MENU_WLAN", str("WLAN"));
        translator.set("TransCommon", "TXT_HELP", str("Help"));
        translator.set("TransCommon", "TXT_MESSAGES", str("Messages"));
        translator.set("TransCommon", "TXT_SETTINGS", str("System settings and service functions"));
        translator.set("TransCommon", "TXT_NETWORK", str("Network and wireless LAN configuration"));
        translator.set("TransCommon", "TXT_WLAN_POINTS", str(LastHeadline));
    }

    TestTranslator translator;
};

TEST_F(FramePictureTest, FRAME_TEST_NAME)
{
    const ScreenGeometryManager &geo = *ScreenGeometryManager::getInstance();
    FrameScreen screen;
    screen.setStyleSheet(str(StyleSheet));
    screen.changeLanguage();
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    settle();
    const QImage image = screen.grab().toImage();
    ASSERT_EQ(image.size(), geo(AREA_SCREEN).size());

    const QString folder = str(GUI_TEST_OUTPUT);
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(image.save(folder + str("/frame_") + str(FRAME_SCREEN_NAME) + str(".png"), "PNG"));

    // The frame widgets in their areas, each painted by the style sheet.
    StatusBar *status = screen.status();
    const QRect statusArea = geo(AREA_STATUSBAR);
    const QRect infoArea = geo(AREA_INFO);
    const QRect contentArea = geo(AREA_CONTENT);
    const QRect menuArea = geo(AREA_MENUBAR);
    EXPECT_EQ(status->geometry(), statusArea);
    EXPECT_EQ(screen.info()->geometry(), infoArea);
    EXPECT_EQ(screen.content()->geometry(), contentArea);
    EXPECT_EQ(screen.menu()->geometry(), menuArea);
    EXPECT_EQ(image.pixelColor(statusArea.right() - 1, 1), StatusColour);
    EXPECT_EQ(image.pixelColor(1, infoArea.top() + 1), InfoColour);
    EXPECT_EQ(image.pixelColor(contentArea.center()), ContentColour);
    EXPECT_EQ(image.pixelColor(contentArea.topLeft()), ContentColour);
    EXPECT_EQ(image.pixelColor(contentArea.bottomRight()), ContentColour);

    // Status bar: time and date at the right end, the icons to their left
    // in ascending id order, the text in what is left, the buttons in the
    // button area.
    const QRect line = geo(QRect(177, 0, 303, 25));
    const int h = line.height();
    const int s = geo(QPoint(3, 0)).x();
    const int timeWidth = geo(QPoint(40, 0)).x();
    const int dateWidth = geo(QPoint(80, 0)).x();
    const QRect time(line.right() + 1 - s - timeWidth, 0, timeWidth, h);
    const QRect date(time.left() - s - dateWidth, 0, dateWidth, h);
    const QRect textArea(QPoint(line.left() + s, 0), QPoint(date.left() - 1, h - 1));
    auto label = [&](const char *name) {
        auto *l = status->findChild<QLabel *>(str(name));
        EXPECT_NE(l, nullptr) << name;
        return l ? l->geometry() : QRect();
    };
    EXPECT_EQ(label("time"), time);
    EXPECT_EQ(label("date"), date);
    EXPECT_EQ(status->findChild<QLabel *>(str("time"))->text(), QTime::currentTime().toString(str("HH:mm")));
    const int a = geo.scaleX(4);
    const QSize picture = geo.scaleXSquared(16);
    const QSize marked(picture.width() + a - 2, picture.height() + a - 2);
    const QRect sd(QPoint(textArea.right() + 1 - s - marked.width(), (h - marked.height()) / 2), marked);
    const QRect wlan(QPoint(sd.left() - s - marked.width(), sd.top()), marked);
    EXPECT_EQ(label("SDCARD"), sd);
    EXPECT_EQ(label("WLAN"), wlan);
    EXPECT_EQ(label("text"), QRect(textArea.topLeft(), QSize(textArea.width() - 3 * s - 2 * marked.width(), h)));
    EXPECT_EQ(label("line"), QRect(0, statusArea.height() - 3, statusArea.width(), 3));

    // The marks: a green check on the card, a red cross on the antenna,
    // each in the lower right corner of its icon and nowhere else.
    const QRect sdMark(sd.topLeft() + QPoint(picture.width() - a - 2, picture.height() - a - 2), QSize(2 * a, 2 * a));
    const QRect wlanMark(wlan.topLeft() + QPoint(picture.width() - a - 2, picture.height() - a - 2),
                         QSize(2 * a, 2 * a));
    EXPECT_GE(count(image, sdMark, isGreen), 3 * a);
    EXPECT_EQ(count(image, sdMark, isRed), 0);
    EXPECT_GE(count(image, wlanMark, isRed), 4 * a);
    EXPECT_EQ(count(image, wlanMark, isGreen), 0);
    EXPECT_EQ(count(image, statusArea, isGreen), count(image, sdMark, isGreen));
    EXPECT_EQ(count(image, statusArea, isRed), count(image, wlanMark, isRed));

    const QRect buttonArea = geo(QRect(0, 0, 177, 25));
    AutoConnectableBar *statusButtons = status->autoConnectableBar();
    EXPECT_EQ(statusButtons->geometry(), buttonArea);
    ButtonWidthOptimizer widths(2, unsigned(buttonArea.width()), 50, 200);
    const QFontMetrics metrics(status->font());
    widths.append(unsigned(metrics.horizontalAdvance(str("Help"))));
    widths.append(unsigned(metrics.horizontalAdvance(str("Messages"))));
    widths.optimize();
    EXPECT_EQ(statusButtons->button(str("ButtonHelp"))->geometry(), QRect(0, 0, widths.width(0), h));
    EXPECT_EQ(statusButtons->button(str("ButtonMessages"))->geometry(), QRect(widths.width(0), 0, widths.width(1), h));

    // Menu bar: five equal slots; the placeholders hidden in theirs.
    const QList<QAbstractButton *> buttons = screen.menu()->buttons();
    ASSERT_EQ(buttons.size(), 5);
    const int slot = menuArea.width() / 5;
    for (int i : {0, 2, 4}) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(buttons[i]->isHidden());
        EXPECT_EQ(buttons[i]->x(), i * slot);
        EXPECT_EQ(buttons[i]->width(), slot);
    }
    EXPECT_EQ(buttons[0]->text(), str("Zurueck"));
    EXPECT_EQ(buttons[4]->text(), str("WLAN"));
    for (int i : {1, 3}) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(buttons[i]->isHidden());
        EXPECT_EQ(image.pixelColor(menuArea.left() + i * slot + slot / 2, menuArea.center().y()), MenuColour);
    }
    // The disabled button's caption is paler than the others'.
    QAbstractButton *disabled = screen.menu()->button(str("ButtonNew"));
    ASSERT_EQ(disabled, buttons[2]);
    EXPECT_FALSE(disabled->isEnabled());
    auto onScreen = [&](QWidget *w) {
        return QRect(w->mapTo(&screen, QPoint(0, 0)), w->size()).adjusted(4, 4, -4, -4);
    };
    EXPECT_GT(darkest(image, onScreen(disabled)), darkest(image, onScreen(buttons[0])) + 40);

    // Info field: the breadcrumb shortened at its left end, so the current
    // screen's headline stays whole.
    SqueezeLabel *headline = screen.info()->headlineLabel();
    EXPECT_EQ(headline->objectName(), str("TXT_SETTINGS > TXT_NETWORK > TXT_WLAN_POINTS"));
    const QString shown = headline->displayedText();
    EXPECT_TRUE(shown.startsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(str(" > ") + str(LastHeadline))) << shown.toStdString();
    EXPECT_LE(QFontMetrics(headline->font()).horizontalAdvance(shown), headline->contentsRect().width());
    const QRect headlineOnScreen = onScreen(headline);
    EXPECT_TRUE(infoArea.contains(headlineOnScreen));
    int ink = 0;
    for (int x = headlineOnScreen.left(); x <= headlineOnScreen.right(); ++x)
        for (int y = headlineOnScreen.top(); y <= headlineOnScreen.bottom(); ++y)
            ink += qGray(image.pixel(x, y)) > 200;
    EXPECT_GT(ink, 100);
}

} // namespace

#include "frame_png.moc"
