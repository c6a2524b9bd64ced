#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "fileinclude.h"

namespace {

// File names inside directives are taken relative to the current folder,
// as in the application folder: the tests run inside the fixture folder.
class FileIncludeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(QStringLiteral(GUI_TEST_DATA "/include")));
    }
    void TearDown() override { QDir::setCurrent(saved); }

    QString saved;
};

struct Case {
    const char *file;
    QByteArray expected;
    bool ok;
};

TEST_F(FileIncludeTest, FixtureFilesExpandToTheExpectedBytes)
{
    const Case cases[] = {
        // An include inside an included file.
        {"nested.json", "{\"outer\": {\"inner\": \"deep\"}}", true},
        // Repeats: the comma of the body kept, the inner $index first,
        // counts that are no number or 0 vanish, a repeat without comma and
        // an unknown replacement stay, the body keeps its leading blank.
        {"repeat.json", "[a0,a1,a2,] xy0y1xy0y1  $repeat(3)  x x $replace(X)", true},
        // A missing file and a file whose own include fails stay as
        // directives; everything else is still expanded.
        {"missing.json", "{\"a\": $include(nothere.json), \"b\": [01], \"c\": \"deep\", \"d\": $include(broken.json)}",
         false},
        // A repeat without its ")" ends the expansion of the later repeats
        // (it is not a failed directive); includes are still expanded.
        {"unclosed.json", "aa $repeat(2,b \"deep\" $repeat(2,c)", true},
        // Parentheses in a file name.
        {"parens.json", "{\"p\": \"p1\"}", true},
        // Bytes above 127 pass unchanged, in a repeat body and in file
        // names; the UTF-8 name is found, the Latin-1 one is missing.
        {"highbytes.json",
         "\"\xe9t\xe9 \xfc"
         "0\xfc"
         "1\" \"\xc3\xa4\xff\" $include(\xe4.json)",
         false},
        // A file that includes itself, directly or through another file,
        // fails like a missing file instead of recursing.
        {"self.json", "[$include(self.json)]", false},
        {"cycle_a.json", "{\"a\": $include(cycle_b.json)}", false},
    };
    for (const Case &c : cases) {
        bool ok = !c.ok;
        const QByteArray result = FileInclude::read(QString::fromLatin1(c.file), &ok);
        EXPECT_EQ(result, c.expected) << c.file;
        EXPECT_EQ(ok, c.ok) << c.file;
    }
}

TEST_F(FileIncludeTest, UnopenableFileGivesEmptyResult)
{
    bool ok = true;
    EXPECT_TRUE(FileInclude::read(QStringLiteral("nothere.json"), &ok).isEmpty());
    EXPECT_FALSE(ok);
    // The flag pointer may be null.
    EXPECT_EQ(FileInclude::read(QStringLiteral("level2.json"), nullptr), QByteArray("\"deep\""));
}

TEST_F(FileIncludeTest, ReplacementsExpandBeforeRepeatsAndIncludes)
{
    const QMap<QString, QString> map{{QStringLiteral("N"), QStringLiteral("2")},
                                     {QStringLiteral("F"), QStringLiteral("level2.json")},
                                     {QStringLiteral("U"), QString::fromUtf8("\xc3\xa4")}};
    QByteArray data("$repeat($replace(N),i$index) $include($replace(F)) $replace(U) $replace(Q)");
    EXPECT_TRUE(FileInclude::replaceAll(data, map));
    EXPECT_EQ(data, QByteArray("i0i1 \"deep\" \xc3\xa4 $replace(Q)"));
}

TEST_F(FileIncludeTest, IncludesDeeperThanTheLimitFail)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QDir::setCurrent(dir.path());
    // f0 includes f1 ... includes fN, which holds "end".
    auto makeChain = [](int levels) {
        for (int i = 0; i <= levels; ++i) {
            QFile f(QStringLiteral("f%1.json").arg(i));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            if (i == levels)
                f.write("end");
            else
                f.write(QStringLiteral("[$include(f%1.json)]").arg(i + 1).toLatin1());
        }
    };

    makeChain(FileInclude::MaxIncludeDepth);
    bool ok = false;
    QByteArray result = FileInclude::read(QStringLiteral("f0.json"), &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(result,
              QByteArray(FileInclude::MaxIncludeDepth, '[') + "end" + QByteArray(FileInclude::MaxIncludeDepth, ']'));

    makeChain(FileInclude::MaxIncludeDepth + 1);
    result = FileInclude::read(QStringLiteral("f0.json"), &ok);
    EXPECT_FALSE(ok);
    // The failure travels up: the top file keeps its directive.
    EXPECT_EQ(result, QByteArray("[$include(f1.json)]"));
}

TEST(GetContent, FindsTheMatchingCloseAndTrims)
{
    QString arg;
    int length = 0;
    const QString text = QStringLiteral("ab $include( x(1).json ) $include(y");
    EXPECT_EQ(getContent(text, "$include(", "(", ")", 0, arg, length), 3);
    EXPECT_EQ(arg, QStringLiteral("x(1).json"));
    EXPECT_EQ(length, 21);
    // The next one has no close.
    EXPECT_EQ(getContent(text, "$include(", "(", ")", 4, arg, length), -1);
    EXPECT_EQ(getContent(text, "$repeat(", "(", ")", 0, arg, length), -1);
}

} // namespace
