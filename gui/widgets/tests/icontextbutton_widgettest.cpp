// The icon-and-text button (size hints, text from the object name across
// language changes, pressed and on states, measuring only changed texts)
// and the check box that reacts to a touch on its whole area. Qt's Fusion
// style and the family "DejaVu Sans" are pinned.
#include <cmath>

#include <QApplication>
#include <QFile>
#include <QHash>
#include <QCommonStyle>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

#include <gtest/gtest.h>

#include "checkbox.h"
#include "icontextbutton.h"
#include "screensetup.h"
#include "testtranslator.h"

namespace {

QString str(const char *text)
{
    return QString::fromUtf8(text);
}

// The fixture icon: 40 by 30 pixels on the 480x272 screen type.
QIcon fixtureIcon()
{
    return buttonIcon(str("buttons:BUTTON_ICON.PNG"), str("buttons:BUTTON_ICON_PRESSED.PNG"));
}

// Gives the tests the option the button paints with.
class ProbeButton : public IconTextButton {
public:
    using IconTextButton::IconTextButton;
    QStyleOptionButton option() const
    {
        QStyleOptionButton o;
        initStyleOption(&o);
        return o;
    }
};

class IconTextButtonTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        QApplication::setStyle(str("Fusion"));
        setUpTestScreen(SCREEN_480x272, str(GUI_TEST_DATA));
    }
    static int spacing() { return ScreenGeometryManager::getInstance()->scaleY(10); }
};

TEST_F(IconTextButtonTest, FontAndIconSizeOfANewButton)
{
    IconTextButton button(nullptr, false);
    const ScreenGeometryManager &geo = *ScreenGeometryManager::getInstance();
    EXPECT_EQ(button.font().family(), str("DejaVu Sans"));
    EXPECT_EQ(button.font().pointSize(), geo(FontSize(7)));
    EXPECT_EQ(button.iconSize(), QSize(0, 0));
    ASSERT_FALSE(fixtureIcon().isNull());
    EXPECT_EQ(fixtureIcon().actualSize(QSize(10000, 10000)), QSize(40, 30));
}

TEST_F(IconTextButtonTest, SizeHints)
{
    const QFontMetrics metrics(IconTextButton(nullptr, false).font());
    const int styleIcon = QApplication::style()->pixelMetric(QStyle::PM_ButtonIconSize);
    const QString twoLines = str("Start\nscan");
    struct Case {
        const char *name;
        bool iconFirst; // icon set before the first hint
        bool iconLater; // icon set after the first hint
        QString text;
        QSize first; // the first hint
        QSize later; // the hint after the late icon
    };
    const Case cases[] = {
        {"nothing", false, false, QString(), QSize(-1, -1), QSize(-1, -1)},
        {"text only", false, false, str("Scan"), QSize(metrics.horizontalAdvance(str("Scan")), metrics.height()),
         QSize(metrics.horizontalAdvance(str("Scan")), metrics.height())},
        {"icon only", true, false, QString(), QSize(40, 30), QSize(40, 30)},
        {"icon and two lines", true, false, twoLines, QSize(40, 30 + spacing() + 2 * metrics.height()),
         QSize(40, 30 + spacing() + 2 * metrics.height())},
        // The first hint fixed the invalid icon size: the style's default.
        {"icon after the first hint", false, true, QString(), QSize(-1, -1), QSize(styleIcon, styleIcon)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        IconTextButton button(nullptr, false);
        if (c.iconFirst)
            button.setIcon(fixtureIcon());
        button.setText(c.text);
        EXPECT_EQ(button.sizeHint(), c.first);
        EXPECT_EQ(button.minimumSizeHint(), c.first);
        if (c.iconLater)
            button.setIcon(fixtureIcon());
        EXPECT_EQ(button.sizeHint(), c.later);
    }
    // A text wider than the icon does not widen the button.
    IconTextButton wide(nullptr, false);
    wide.setIcon(fixtureIcon());
    wide.setText(str("A rather long caption"));
    EXPECT_EQ(wide.sizeHint().width(), 40);
}

TEST_F(IconTextButtonTest, TextFromTheObjectNameFollowsTheLanguage)
{
    TestTranslator german;
    german.set("TransCommon", "ButtonScan", str("Scannen"));
    IconTextButton named(nullptr, true);
    IconTextButton plain(nullptr, false);
    named.resize(120, 40);
    plain.resize(120, 40);
    named.setObjectName(str("ButtonScan"));
    plain.setObjectName(str("ButtonScan"));
    plain.setText(str("own text"));
    EXPECT_TRUE(named.text().isEmpty()); // set with the next size hint
    const int germanWidth = named.sizeHint().width();
    EXPECT_EQ(named.text(), str("Scannen"));
    EXPECT_EQ(germanWidth, QFontMetrics(named.font()).horizontalAdvance(str("Scannen")));

    // A second translator comes first; the application passes the language
    // change on to its windows, and the next paint shows the new text.
    TestTranslator english;
    english.set("TransCommon", "ButtonScan", str("Scan the plates"));
    QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(QEvent::LanguageChange));
    for (int pass = 0; pass < 2; ++pass)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    EXPECT_EQ(named.text(), str("Scannen"));
    named.grab();
    EXPECT_EQ(named.text(), str("Scan the plates"));
    EXPECT_EQ(named.sizeHint().width(), QFontMetrics(named.font()).horizontalAdvance(str("Scan the plates")));
    plain.grab();
    EXPECT_EQ(plain.text(), str("own text"));

    // A new object name is translated at the next hint.
    named.setObjectName(str("ButtonUnknown"));
    named.sizeHint();
    EXPECT_EQ(named.text(), str("ButtonUnknown"));
}

TEST_F(IconTextButtonTest, UnchangedTextIsNotMeasuredAgain)
{
    IconTextButton button(nullptr, false);
    button.resize(200, 60);
    button.setText(str("Erase"));
    const QSize first = button.sizeHint();
    // A larger font alone leaves the cached size: the paint does not measure.
    QFont big = button.font();
    big.setPointSize(big.pointSize() * 3);
    button.setFont(big);
    button.grab();
    EXPECT_EQ(button.sizeHint(), first);
    // A new text is measured, with the font of that moment.
    button.setText(str("Erase!"));
    EXPECT_EQ(button.sizeHint(), QSize(QFontMetrics(big).horizontalAdvance(str("Erase!")), QFontMetrics(big).height()));
}

TEST_F(IconTextButtonTest, StatesOfThePaintedButton)
{
    ProbeButton button(nullptr, false);
    button.setIcon(fixtureIcon());
    button.resize(100, 70);
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    button.setFocus();
    settle();

    QStyleOptionButton o = button.option();
    EXPECT_EQ(o.features, QStyleOptionButton::None);
    EXPECT_FALSE(o.state & QStyle::State_HasFocus); // focused, released
    EXPECT_FALSE(o.state & QStyle::State_Sunken);
    const QImage up = button.grab().toImage();

    button.setDown(true);
    o = button.option();
    EXPECT_TRUE(o.state & QStyle::State_Sunken);
    EXPECT_TRUE(o.state & QStyle::State_HasFocus);
    const QImage down = button.grab().toImage();
    button.setDown(false);

    button.setCheckable(true);
    button.setChecked(true);
    EXPECT_TRUE(button.option().state & QStyle::State_On);

    // The icon sits in the middle: the normal picture when released, the
    // pressed one (active mode) when held; the bevel is darker when sunken.
    const QPoint iconMiddle(50, 35);
    EXPECT_EQ(up.pixelColor(iconMiddle), QColor(0, 200, 0));
    EXPECT_EQ(down.pixelColor(iconMiddle), QColor(0, 0, 200));
    const QPoint bevel(50, 65);
    EXPECT_LT(qGray(down.pixel(bevel)), qGray(up.pixel(bevel)));
}

TEST_F(IconTextButtonTest, DisabledWhileHeldIsReleased)
{
    IconTextButton button(nullptr, false);
    button.setAutoRepeat(true);
    button.setDown(true);
    button.setEnabled(false);
    EXPECT_FALSE(button.isDown());
}

TEST_F(IconTextButtonTest, CenterRect)
{
    struct Case {
        QRect rect;
        QSize size;
        QRect result;
    };
    const Case cases[] = {
        {QRect(0, 0, 100, 50), QSize(40, 30), QRect(30, 10, 40, 30)},
        {QRect(10, 20, 101, 51), QSize(40, 30), QRect(40, 30, 40, 30)},
        {QRect(0, 0, 40, 30), QSize(101, 31), QRect(-30, 0, 101, 31)}, // -61/2 and -1/2 truncate toward zero
    };
    for (const Case &c : cases)
        EXPECT_EQ(getCenterRect(c.rect, c.size), c.result);
}

class CheckBoxTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        QApplication::setStyle(str("Fusion"));
        setUpTestScreen(SCREEN_480x272, str(GUI_TEST_DATA));
    }
};

// Taps on a line from each edge inwards, away from indicator and label:
// only those inside the ring of the given widths toggle the box.
void tapFromTheEdges(CheckBox &box, int ringX, int ringY)
{
    const int w = box.width();
    const int h = box.height();
    for (int k = 0; k <= std::max(ringX, ringY) + 2; ++k) {
        SCOPED_TRACE(k);
        struct Tap {
            QPoint at;
            bool inside;
        };
        for (const Tap &tap : {Tap{QPoint(w - 1 - k, h / 2), k >= ringX}, Tap{QPoint(k, h / 2), k >= ringX},
                               Tap{QPoint(250, k), k >= ringY}, Tap{QPoint(250, h - 1 - k), k >= ringY}}) {
            const bool before = box.isChecked();
            QTest::mouseClick(&box, Qt::LeftButton, Qt::NoModifier, tap.at);
            EXPECT_EQ(box.isChecked() != before, tap.inside) << tap.at.x() << "," << tap.at.y();
        }
    }
}

TEST_F(CheckBoxTest, TapsFromTheEdgeInwards)
{
    CheckBox box(str("Lamp"), nullptr);
    box.resize(300, 40);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));

    // The common style: frame width and one pixel on every side.
    QCommonStyle common;
    box.setStyle(&common);
    const int ring = common.pixelMetric(QStyle::PM_DefaultFrameWidth) + 1;
    ASSERT_GT(ring, 1);
    tapFromTheEdges(box, ring, ring);

    // Fusion takes the same rule and moves top and bottom one pixel further in.
    box.setStyle(nullptr);
    ASSERT_EQ(box.style()->name().toLower(), str("fusion"));
    const int fusionRing = box.style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 1;
    tapFromTheEdges(box, fusionRing, fusionRing + 1);

    // A plain check box does not react there.
    QCheckBox standard(str("Lamp"));
    standard.resize(300, 40);
    standard.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&standard));
    QTest::mouseClick(&standard, Qt::LeftButton, Qt::NoModifier, QPoint(290, 20));
    EXPECT_FALSE(standard.isChecked());

    CheckBox bare(nullptr);
    EXPECT_TRUE(bare.text().isEmpty());
}

// A key that cannot be typed (the keypad's "." and "-" under a pattern
// without them) stays readable in the shipped style: its sign at 4.5:1 at
// least on the key's bevel.
TEST_F(IconTextButtonTest, ADisabledKeyIsReadableInTheShippedStyle)
{
    QFile css(str(GUI_TEST_DATA "/../../../applications/orvalo2/app/zq_style.css"));
    ASSERT_TRUE(css.open(QIODevice::ReadOnly));
    qApp->setStyleSheet(QString::fromUtf8(css.readAll()));
    auto luminance = [](QRgb c) {
        auto channel = [](int v) {
            const double s = v / 255.0;
            return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
    };
    for (const char *sign : {"-", ".", "5"}) {
        SCOPED_TRACE(sign);
        IconTextButton key(nullptr, false);
        key.setText(str(sign));
        key.resize(60, 40);
        key.setEnabled(false);
        const QImage image = key.grab().toImage();
        QHash<QRgb, int> counts;
        for (int y = 4; y < image.height() - 4; ++y)
            for (int x = 4; x < image.width() - 4; ++x)
                ++counts[image.pixel(x, y) | 0xff000000u];
        QRgb ground = 0;
        int most = -1;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            if (it.value() > most) {
                most = it.value();
                ground = it.key();
            }
        double best = 1.0;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            const double a = luminance(ground);
            const double b = luminance(it.key());
            best = std::max(best, (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05));
        }
        EXPECT_GE(best, 4.5);
    }
    qApp->setStyleSheet(QString());
}

} // namespace
