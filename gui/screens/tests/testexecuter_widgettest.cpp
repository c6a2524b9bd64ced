// The self-test runners inside this test program, through Qt's test runner
// with its report in a file: what they report while no screen is open, and
// the writers of the screenshot descriptions over a hand-made screen.
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "basescreen.h"
#include "screenmanager.h"
#include "testexecuter.h"

// GoogleTest finds this by argument-dependent lookup, which searches the namespace of QString,
// here the global one. Inside the unnamed namespace below it would not be found, and failed
// comparisons would not print readable text.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

QString str(const char *text)
{
    return QString::fromUtf8(text);
}

class TestExecuterTest : public ::testing::Test {
protected:
    // The screen manager outlives a test, so screens left open are closed first; the tests here
    // count on there being no active screen. A failed assertion in SetUp makes GoogleTest skip the
    // test body.
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        ScreenManager::getInstance()->init(&main);
        ScreenManager::getInstance()->closeScreensToScreen(nullptr);
    }

    QString path(const char *name) const { return folder.filePath(str(name)); }

    // Returns void because ASSERT_TRUE needs that. The file is closed when it goes out of scope,
    // so a runner started afterwards reads the complete text.
    void write(const char *name, const QByteArray &text) const
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    // Runs the runner's test() through Qt's test runner; its report lines
    // "PASS" or "'statement' returned FALSE. (message)".
    QStringList run(QObject *runner) const
    {
        const QString report = path("report.txt");
        // The first entry stands in for the program name, which Qt skips; ",txt" selects the plain
        // text format. The return value is ignored, since failures are expected here and are read
        // from the report instead.
        QTest::qExec(runner, QStringList{str("testexecuter"), str("-o"), report + str(",txt")});
        QFile file(report);
        // An EXPECT, because an ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        QStringList found;
        // Keeps the outcome of test() alone: initTestCase and cleanupTestCase report passes of
        // their own, which the "::test()" condition leaves out. For a failure the text after
        // "::test() " is kept, 9 being the length of that marker, so "FAIL!  : X::test() 'screen'
        // returned FALSE. (...)" becomes "'screen' returned FALSE. (...)".
        for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
            if (line.startsWith(str("PASS   : ")) && line.contains(str("::test()")))
                found.append(str("PASS"));
            else if (line.startsWith(str("FAIL!  : ")))
                found.append(line.mid(line.indexOf(str("::test() ")) + 9));
        }
        return found;
    }

    // The marker keeps a file that cannot be opened apart from one that is empty.
    static QString fileText(const QString &name)
    {
        QFile file(name);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : str("<missing>");
    }

    QTemporaryDir folder;
    QWidget main;
};

TEST_F(TestExecuterTest, WithoutAScreenEveryScreenStepFailsAndTheScriptCallsDoNothing)
{
    const QString shots = path("shots");
    write("noscreen.test",
          QStringLiteral("{\"steps\": [{\"mode\": \"TEST_SCREENSHOT_DIR\", \"action\": \"%1\"}, "
                         "{\"mode\": \"TEST_CHECK\"}, {\"mode\": \"TEST_CLICK_BUTTON\", \"action\": \"ButtonOk\"}, "
                         "{\"mode\": \"TEST_SCREENSHOT\", \"action\": \"x\"}, "
                         "{\"mode\": \"TEST_SCREENSHOT_SCROLLLIST\"}]}")
              .arg(shots)
              .toUtf8());
    TestExecuter steps(path("noscreen.test"), nullptr);
    // Five steps give four failures. Setting the folder, step 0, needs no screen and reports
    // nothing; the numbers count from 0, so the check is step 1 and the click step 2. A failed
    // step does not stop the ones after it.
    EXPECT_EQ(run(&steps), (QStringList{str("'activeScreen' returned FALSE. (step:1 no screen available!)"),
                                        str("'activeScreen' returned FALSE. (step:2 no screen available!)"),
                                        str("'screen' returned FALSE. (no active screen)"),
                                        str("'screen' returned FALSE. (no active screen!)")}));
    // The index page has its frame and no block.
    EXPECT_EQ(QDir(shots).entryList(QDir::Files), QStringList{str("screenshots.html")});
    EXPECT_FALSE(fileText(shots + str("/screenshots.html")).contains(str("<h1>")));

    // The script makes the same screen calls as the steps above, then verifies that the getters
    // return empty strings and empty lists instead of failing.
    write("noscreen.js",
          "test.screenshotInit(" + ('"' + path("scripted").toUtf8() + '"') +
              ");\n"
              "test.clickButton('ButtonOk');\n"
              "test.screenshot('x');\n"
              "test.screenshotScrollList();\n"
              "test.verify(test.getScreenName() === '' && test.getScreenHeadline() === '', 'names');\n"
              "test.verify(test.getAllLabelTexts().length == 0 && test.getAllButtonTexts(15).length == 0, 'lists');\n");
    TestScriptExecuter script(path("noscreen.js"), nullptr);
    // One PASS and nothing else: a screen call that reported a failure, or a verify that did not
    // hold, would add a line of its own.
    EXPECT_EQ(run(&script), QStringList{str("PASS")});
    EXPECT_EQ(QDir(path("scripted")).entryList(QDir::Files), QStringList{str("screenshots.html")});
}

// Needs no fixture, as the function works on two string lists alone.
TEST(ScreenshotWriters, MergeListsPairsByPositionAndDropsEmptyPairs)
{
    // In the first row the middle pair is empty on both sides and is dropped, while "c" stays with
    // an empty text. In the second row the lists differ in length, and the missing name counts as
    // empty, which gives "    =2".
    const struct {
        QStringList names, texts, merged;
    } cases[] = {
        {{str("a"), str(""), str("c")}, {str("1"), str(""), str("")}, {str("    a=1"), str("    c=")}},
        {{str("a")}, {str("1"), str("2")}, {str("    a=1"), str("    =2")}},
        {{}, {}, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(mergeLists(c.names, c.texts), c.merged) << c.names.join(',').toStdString();
}

TEST_F(TestExecuterTest, TheDescriptionsOfAScreenWithAndWithoutObjectNames)
{
    BaseScreen screen(&main);
    auto *named = new QLabel(str("shown <i>"), &screen);
    // The "=" in the object name is deliberate: a "name=text" line is later split at its first
    // "=", so the table shows "key" and "with=shown <i>".
    named->setObjectName(str("key=with"));
    // Without an object name the part before the "=" is empty; the label is listed all the same.
    new QLabel(str("plain"), &screen);
    auto *hidden = new QLabel(str("ghost"), &screen);
    hidden->setObjectName(str("hiddenLabel"));
    auto *empty = new QPushButton(&screen);
    empty->setObjectName(str("ButtonEmpty"));
    main.resize(480, 272);
    // A child counts as visible only when its ancestors are shown too, so main has to be shown as
    // well as the screen.
    main.show();
    screen.resize(main.size());
    screen.show();
    // The other widgets become visible along with the screen; the explicit hide is what moves this
    // label to the invisible list.
    hidden->hide();

    const QStringList visible = getVisibleLabel(&screen);
    EXPECT_TRUE(visible.contains(str("    key=with=shown <i>")));
    EXPECT_TRUE(visible.contains(str("    =plain")));
    EXPECT_FALSE(visible.contains(str("    hiddenLabel=ghost")));
    EXPECT_TRUE(getInvisibleLabel(&screen).contains(str("    hiddenLabel=ghost")));
    EXPECT_TRUE(getVisibleButton(&screen).contains(str("    ButtonEmpty=")));

    QFile html(path("page.html"));
    ASSERT_TRUE(html.open(QIODevice::WriteOnly));
    // An empty table: no header row.
    writeListToHtmlFile(html, str("Labels (visible):"), {}, str("de"), true);
    // Marks where a section ends, so that the page can be cut into three parts below. These are
    // byte positions used as character positions, which agree because the expected text is pure
    // ASCII.
    const qint64 emptyEnd = html.pos();
    writeListToHtmlFile(html, str("T"), {str("    key=with=shown <i>"), str("    ButtonEmpty="), str("no pair")},
                        str("de"), true);
    const qint64 namedEnd = html.pos();
    // The last argument leaves out the column of object names; the table then has the texts only.
    writeListToHtmlFile(html, str("T"), {str("    key=with=shown <i>"), str("    ButtonEmpty=")}, str("en"), false);
    // Closing writes out what is still buffered before the page is read back through a second file
    // object.
    html.close();
    const QString page = fileText(path("page.html"));
    EXPECT_EQ(page.left(int(emptyEnd)),
              str("<t><b>Labels (visible):</b></t><br/>\r\n<table border=\"1\">\r\n</table>\r\n<br/>\r\n"));
    // Split at the first "=", texts escaped, an entry without "=" skipped.
    EXPECT_EQ(page.mid(int(emptyEnd), int(namedEnd - emptyEnd)),
              str("<t><b>T</b></t><br/>\r\n<table border=\"1\">\r\n"
                  "<tr><td><t><b>ObjectName</b></t><br/></td><td><t><b>Text (de)</b></t><br/></td></tr>\r\n"
                  "<tr><td><t>    key</t><br/></td><td><t>with=shown &lt;i&gt;</t><br/></td></tr>\r\n"
                  "<tr><td><t>    ButtonEmpty</t><br/></td><td><t></t><br/></td></tr>\r\n"
                  "</table>\r\n<br/>\r\n"));
    // Texts only: an empty text leaves an empty line.
    EXPECT_EQ(page.mid(int(namedEnd)), str("<t><b>T</b></t><br/>\r\n<table border=\"1\">\r\n"
                                           "<td><t><b>Text (en)</b></t><br/></td></tr>\r\n"
                                           "<td><t>with=shown &lt;i&gt;</t><br/></td></tr>\r\n"
                                           "\r\n"
                                           "</table>\r\n<br/>\r\n"));

    // The text file lists the invisible widgets too; a hidden info area
    // gives "-".
    if (QWidget *info = screen.findChild<QWidget *>(str("infoArea")))
        info->hide();
    writeTextFile(&screen, path("screen.txt"));
    const QString text = fileText(path("screen.txt"));
    // This screen was built directly, without a name, headline or help, so those entries are empty
    // after their labels. The comparison covers the fixed head and the start of the first list.
    EXPECT_TRUE(text.startsWith(str("Screenname: \r\nHeadline: \r\nInfo: -\r\nHelp: \r\n\r\nLabels (visible):\r\n")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(str("Labels (invisible):\r\n")));
    EXPECT_TRUE(text.contains(str("    hiddenLabel=ghost\r\n")));
    EXPECT_TRUE(text.endsWith(str("\r\n\r\n")));
}

} // namespace
