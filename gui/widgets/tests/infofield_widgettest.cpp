// The info field with its headline, breadcrumb and message, the eliding
// label it uses, and the content area.
#include <QLabel>
#include <QLayout>
#include <QTest>

#include <gtest/gtest.h>

#include "contentrealm.h"
#include "infofield.h"
#include "screensetup.h"
#include "squeezelabel.h"
#include "testtranslator.h"

namespace {

// Builds a real info field under a shown 480x272 parent widget and checks what its labels hold,
// both in full and as shortened for display. The fixture registers translations first, then
// creates the field and exposes the screen; each test passes keys or messages in and reads the
// result back through the headline label or through children found by object name. Visibility
// checks depend on that order, since a Qt widget counts as visible only once its ancestors are
// shown. The tests for the shortening label and the content area build their own parent widgets
// instead.
QString str(const char *text)
{
    return QString::fromUtf8(text);
}

const QChar Ellipsis(0x2026);

class InfoFieldTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { setUpTestScreen(SCREEN_480x272, str(GUI_TEST_DATA)); }
    // A failed fatal assertion in here makes gtest skip the test body, so the tests can rely on an
    // exposed screen.
    void SetUp() override
    {
        translator.set("TransCommon", "A", str("Settings"));
        translator.set("TransCommon", "B", str("Network"));
        translator.set("TransCommon", "C", str("Access points"));
        QFont font(str("DejaVu Sans"));
        // Set on the parent so that the field inherits the family; its point size is checked
        // separately against the screen geometry.
        screen.setFont(font);
        screen.resize(480, 272);
        // Owned by its parent widget, so nothing deletes it here.
        field = new InfoField(&screen);
        field->setGeometry(0, 30, 480, 30);
        screen.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    }
    // Yields null when no label has that name; callers use the result directly, so the name must
    // exist in the field.
    QLabel *child(const char *name) { return field->findChild<QLabel *>(str(name)); }
    // The order is that of the child list: index 0 is the upper line and index 1 the second, which
    // the message tests rely on.
    QList<SqueezeLabel *> messageLines()
    {
        return field->findChild<QWidget *>(str("infofield_msg"))->findChildren<SqueezeLabel *>();
    }

    // Declared before the screen, so it is destroyed after it and outlives the widgets that use
    // its texts.
    TestTranslator translator;
    QWidget screen;
    InfoField *field = nullptr;
};

TEST_F(InfoFieldTest, NewFieldShowsOnlyTheHeadline)
{
    EXPECT_EQ(field->objectName(), str("Text"));
    EXPECT_EQ(field->font().pointSize(), (*ScreenGeometryManager::getInstance())(FontSize(5)));
    EXPECT_EQ(field->font().family(), str("DejaVu Sans"));
    EXPECT_TRUE(field->headlineLabel()->isVisible());
    EXPECT_EQ(field->headlineLabel()->elideMode(), Qt::ElideLeft);
    EXPECT_FALSE(child("infoLine")->isVisible());
    QWidget *box = field->findChild<QWidget *>(str("infofield_msg"));
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->isVisible());
    EXPECT_EQ(box->size(), QSize(350, 40));
    const QList<SqueezeLabel *> lines = messageLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0]->font().pointSize(), (*ScreenGeometryManager::getInstance())(FontSize(4)));
    EXPECT_EQ(lines[0]->elideMode(), Qt::ElideRight);
    EXPECT_NE(field->findChild<QLayout *>(str("breadcrumb")), nullptr);
}

TEST_F(InfoFieldTest, TextAndBreadcrumb)
{
    SqueezeLabel *headline = field->headlineLabel();
    // The argument is a translation key: the label shows the translation and keeps the key as its
    // object name. A key without a translation is shown as it is.
    field->setText(str("A"));
    EXPECT_EQ(headline->text(), str("Settings"));
    EXPECT_EQ(headline->objectName(), str("A"));
    field->setText(str("TXT_UNKNOWN"));
    EXPECT_EQ(headline->text(), str("TXT_UNKNOWN"));

    struct Case {
        QStringList headlines;
        const char *shown;
        const char *name;
    };
    // An empty first step keeps its place, giving " > Network", while a later empty step vanishes
    // together with its separator. All cases run on the same field, so each call must replace the
    // previous trail, and the empty list must clear both text and name.
    const Case cases[] = {
        {{str("A"), str("B"), str("C")}, "Settings > Network > Access points", "A > B > C"},
        {{QString(), str("B")}, " > Network", " > B"},
        {{str("B"), QString()}, "Network", "B"},
        {{str("A"), QString(), str("C")}, "Settings > Access points", "A > C"},
        // A step that repeats the one before it is shown once.
        {{str("A"), str("B"), str("B"), str("C")}, "Settings > Network > Access points", "A > B > C"},
        {{}, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        field->setBreadcrumb(c.headlines);
        EXPECT_EQ(headline->text(), str(c.shown));
        EXPECT_EQ(headline->objectName(), str(c.name));
    }
}

TEST_F(InfoFieldTest, LongBreadcrumbIsShortenedAtItsLeftEnd)
{
    const QString last = str("Wireless LAN access points in range");
    translator.set("TransCommon", "C", last);
    // No two neighbouring steps are equal, so all six stay and the trail outgrows the headline.
    // Cutting at the left keeps the current, last step readable.
    field->setBreadcrumb({str("A"), str("B"), str("C"), str("A"), str("B"), str("C")});
    SqueezeLabel *headline = field->headlineLabel();
    const QString shown = headline->displayedText();
    EXPECT_TRUE(shown.startsWith(Ellipsis)) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(last)) << shown.toStdString();
    EXPECT_LE(QFontMetrics(headline->font()).horizontalAdvance(shown), headline->contentsRect().width());
    EXPECT_TRUE(headline->text().startsWith(str("Settings > "))); // whole until it is painted
}

TEST_F(InfoFieldTest, MessageInOneOrTwoLines)
{
    QPixmap picture(16, 16);
    picture.fill(Qt::red);
    const QList<SqueezeLabel *> lines = messageLines();
    ASSERT_EQ(lines.size(), 2);
    const QFontMetrics metrics(lines[0]->font());
    const int room = lines[0]->width();
    ASSERT_EQ(room, 350);

    field->setMessage(picture, str("Insert the plate"));
    EXPECT_EQ(lines[0]->text(), str("Insert the plate"));
    EXPECT_FALSE(lines[1]->isVisible());
    EXPECT_TRUE(child("infoLine")->isVisible());
    EXPECT_TRUE(field->findChild<QWidget *>(str("infofield_msg"))->isVisible());

    // Split at the space in front of the word that makes the line too wide.
    QStringList words;
    QString text;
    // Words are added until the text is at least as wide as the line, so only the last one
    // overflows. If the loop stopped after word5, the first line would hold word0 to word4 and the
    // second "word5 and  more".
    while (metrics.horizontalAdvance(text) < room) {
        words.append(str("word%1").arg(words.size()));
        text = words.join(QLatin1Char(' '));
    }
    const QString rest = str("and  more");
    field->setMessage(picture, text + str(" ") + rest);
    EXPECT_EQ(lines[0]->text(), QStringList(words.mid(0, words.size() - 1)).join(QLatin1Char(' ')));
    EXPECT_EQ(lines[1]->text(), words.last() + str(" ") + rest); // runs of spaces kept
    EXPECT_TRUE(lines[1]->isVisible());

    // A first word wider than the line stands alone, shortened.
    const QString longWord = QString(80, QLatin1Char('W'));
    field->setMessage(picture, longWord + str(" tail"));
    EXPECT_EQ(lines[0]->text(), longWord);
    EXPECT_TRUE(lines[0]->displayedText().endsWith(Ellipsis));
    EXPECT_EQ(lines[1]->text(), str("tail"));

    // A fitting text after a two-line one hides the second line again.
    field->setMessage(picture, str("Done"));
    EXPECT_EQ(lines[0]->text(), str("Done"));
    EXPECT_FALSE(lines[1]->isVisible());
}

TEST(SqueezeLabelTest, ShortensOnlyWhatDoesNotFit)
{
    QWidget window;
    window.resize(200, 40);
    auto *label = new SqueezeLabel(&window);
    EXPECT_EQ(label->elideMode(), Qt::ElideMiddle);
    label->setFont(QFont(str("DejaVu Sans"), 10));
    // A fixed font and width let the shortening be checked before the window is shown.
    label->setGeometry(0, 0, 120, 30);
    label->setText(str("short"));
    EXPECT_EQ(label->displayedText(), str("short"));

    const QString text = str("a text that is much too long for the label");
    label->setText(text);
    const QString middle = label->displayedText();
    // The ellipsis must lie strictly inside the text, with characters kept on both sides.
    EXPECT_EQ(middle.size() > 2 && middle.contains(Ellipsis) && !middle.startsWith(Ellipsis) &&
                  !middle.endsWith(Ellipsis),
              true)
        << middle.toStdString();
    // Changing the mode alone must alter the displayed text, without setting the text again.
    label->setElideMode(Qt::ElideRight);
    EXPECT_TRUE(label->displayedText().endsWith(Ellipsis));
    EXPECT_EQ(label->text(), text);

    // It paints the shortened text: ink ends before the right edge.
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QImage image = label->grab().toImage();
    int rightmostInk = -1;
    // Columns are scanned from left to right, so the last dark pixel found has the largest x. The
    // start value -1 remains if nothing was painted and then fails the check against 60.
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (qGray(image.pixel(x, y)) < 100)
                rightmostInk = x;
    EXPECT_GT(rightmostInk, 60);
    EXPECT_LT(rightmostInk, 120);
}

TEST(ContentRealmTest, NameAndFont)
{
    // Called here because this test has no fixture; the expected point size comes from the
    // geometry manager set up for this screen type.
    setUpTestScreen(SCREEN_480x272, str(GUI_TEST_DATA));
    QWidget screen;
    screen.setFont(QFont(str("DejaVu Sans")));
    ContentRealm realm(&screen);
    EXPECT_EQ(realm.objectName(), str("CentralAreaClass"));
    EXPECT_EQ(realm.font().pointSize(), (*ScreenGeometryManager::getInstance())(FontSize(7)));
    EXPECT_EQ(realm.font().family(), str("DejaVu Sans"));
}

} // namespace
