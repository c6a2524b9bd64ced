/*
 * Checks how a screen string such as "Name?key=value" or "Name{json}" becomes a screen name and a
 * parameter map. ScreenManager::getParams() first replaces $prop(key) references with values from
 * PropertyDatabase, then splits the text, merges the parameters into the caller's map and stores
 * the name under "screenname". The substitution is also tested by itself, through replaceDB() with
 * the database and through replace() with a small lookup function. The database is a singleton, so
 * the fixture fills it once and the tests share its entries.
 */
#include <QMap>
#include <QMetaType>
#include <QStringList>

#include <gtest/gtest.h>

#include "propertydatabase.h"
#include "screenmanager.h"

namespace {

using namespace ZQUi;

// Inserts the property, or updates its value when the insert is refused, so it also works for a
// key that is already present, as when the suite is repeated in one process.
void putProperty(const char *key, const QString &value)
{
    PropertyDatabase *db = PropertyDatabase::getInstance();
    GenericValueRecord record(value, Textstring, Changeable, VisibleToAll);
    if (!db->insert(QString::fromLatin1(key), record))
        db->update(db->find(QString::fromLatin1(key)), value);
}

class ScreenStringTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. The tests read these entries and do not change
    // them, so their order does not matter.
    static void SetUpTestSuite()
    {
        putProperty("server/port", QStringLiteral("2006"));
        putProperty("test/screen", QStringLiteral("HelpScreen"));
        putProperty("test/query", QStringLiteral("text=abc&b=c"));
        putProperty("test/ref", QStringLiteral("$prop(server/port)"));
        // The quotes belong to the value: put in place of a reference inside JSON, it has to form
        // a complete string there.
        putProperty("test/json", QStringLiteral("\"eins\""));
    }
};

QString str(const char *text)
{
    return QString::fromUtf8(text);
}

struct ParamsCase {
    const char *what;
    const char *screenString;
    // What the caller's map holds before the call; parameters from the screen string win over
    // entries of the same key.
    QVariantMap given;
    const char *name;
    QVariantMap expected; // without "screenname", which is always the name
};

// References are resolved before the string is parsed, so they may supply the name, whole query
// items or a piece of JSON: "X?$prop(test/query)" becomes "X?text=abc&b=c" and yields two
// parameters.
TEST_F(ScreenStringTest, NamesAndParametersOfTheThreeForms)
{
    const QVariantList threeKeys{str("server/addr"), str("server/netmask"), str("server/port")};
    // Percent codes are decoded after the split at "&", so "a%20b%26c" stays one value, "a b&c".
    // Broken JSON still gives the name and leaves the given parameters as they were. Inserted text
    // is not searched again, so test/ref yields the literal "$prop(server/port)".
    const ParamsCase cases[] = {
        {"name alone keeps the caller's parameters", "HelpScreen", {{"a", 1}}, "HelpScreen", {{"a", 1}}},
        {"query items are strings",
         "MessageScreen?text=abc&buttons=ButtonOk",
         {},
         "MessageScreen",
         {{"text", str("abc")}, {"buttons", str("ButtonOk")}}},
        {"percent-encoded characters are decoded",
         "X?text=a%20b%26c&u=Gr%C3%B6%C3%9Fe&v=Größe",
         {},
         "X",
         {{"text", str("a b&c")}, {"u", str("Größe")}, {"v", str("Größe")}}},
        {"JSON list of strings",
         R"(GenericValueRecordScreen{"keys":["server/addr","server/netmask","server/port"]})",
         {},
         "GenericValueRecordScreen",
         {{"keys", threeKeys}}},
        {"JSON name is not trimmed", R"(X {"a":"b"})", {}, "X ", {{"a", str("b")}}},
        {"reference in a given parameter",
         "X",
         {{"text", str("Port $prop(server/port)")}},
         "X",
         {{"text", str("Port 2006")}}},
        {"query parameter replaces a given one",
         "X?text=new",
         {{"text", str("old")}, {"n", 2}},
         "X",
         {{"text", str("new")}, {"n", 2}}},
        {"JSON parameter replaces a given one",
         R"(X{"text":"new"})",
         {{"text", str("old")}},
         "X",
         {{"text", str("new")}}},
        {"given screenname is overwritten", "X", {{"screenname", str("Y")}}, "X", {}},
        {"JSON screenname is overwritten", R"(X{"screenname":"Y"})", {}, "X", {}},
        {"blanks around the key", "X?p=$prop( server/port )", {}, "X", {{"p", str("2006")}}},
        {"unknown key gives an empty value", "X?text=$prop(no/such/key)", {}, "X", {{"text", str("")}}},
        {"broken JSON adds nothing", R"(X{"a":1)", {{"g", 1}}, "X", {{"g", 1}}},
        {"JSON with text behind the object adds nothing", R"(X{"a":1}junk)", {}, "X", {}},
        {"inserted reference is not searched again",
         "X?a=$prop(test/ref)&b=$prop(server/port)",
         {},
         "X",
         {{"a", str("$prop(server/port)")}, {"b", str("2006")}}},
        {"reference without closing parenthesis stays",
         "X?text=$prop(server/port",
         {},
         "X",
         {{"text", str("$prop(server/port")}}},
        {"reference in the name", "$prop(test/screen)?a=1", {}, "HelpScreen", {{"a", str("1")}}},
        {"inserted value takes part in the parsing",
         "X?$prop(test/query)",
         {},
         "X",
         {{"text", str("abc")}, {"b", str("c")}}},
        {"inserted value inside JSON", R"(X{"w":$prop(test/json)})", {}, "X", {{"w", str("eins")}}},
        {"empty string gives an empty name", "", {{"g", 1}}, "", {{"g", 1}}},
    };
    for (const ParamsCase &c : cases) {
        SCOPED_TRACE(c.what);
        // A value no case expects, so a call that left the name untouched would fail, even for the
        // empty screen string.
        QString name = str("unchanged");
        QVariantMap params = c.given;
        ScreenManager::getInstance()->getParams(str(c.screenString), name, params);
        EXPECT_EQ(name, str(c.name));
        QVariantMap expected = c.expected;
        expected.insert(str("screenname"), str(c.name));
        // Whole maps are compared, so a surplus parameter fails as well as a missing one; the
        // message lists the keys found.
        EXPECT_EQ(params, expected) << QStringList(params.keys()).join(str(",")).toStdString();
    }
}

// Query items arrive as strings, but JSON and given values keep their types, so a screen can read
// a bool or a list without converting text.
TEST_F(ScreenStringTest, ValueTypesAreKept)
{
    QString name;
    QVariantMap params{
        {str("given"), 7}, {str("givenList"), QStringList{str("a")}}, {str("ref"), str("$prop(server/port)")}};
    ScreenManager::getInstance()->getParams(
        str(R"(GenericValueSelectScreen{"key":"gui/user_level","list":["TXT_USER_1","TXT_USER_2"],"storeIndex":true,"n":3,"r":1.5,"m":{"k":"v"}})"),
        name, params);
    EXPECT_EQ(name, str("GenericValueSelectScreen"));

    // Given values without a reference keep their type; one with a
    // reference becomes the replaced text.
    EXPECT_EQ(params.value(str("given")).typeId(), QMetaType::Int);
    EXPECT_EQ(params.value(str("givenList")).typeId(), QMetaType::QStringList);
    EXPECT_EQ(params.value(str("ref")).typeId(), QMetaType::QString);
    EXPECT_EQ(params.value(str("ref")).toString(), str("2006"));

    // JSON values keep the parser's types.
    EXPECT_EQ(params.value(str("key")).typeId(), QMetaType::QString);
    EXPECT_EQ(params.value(str("list")).toStringList(), (QStringList{str("TXT_USER_1"), str("TXT_USER_2")}));
    EXPECT_EQ(params.value(str("storeIndex")).typeId(), QMetaType::Bool);
    EXPECT_TRUE(params.value(str("storeIndex")).toBool());
    EXPECT_EQ(params.value(str("n")).toInt(), 3);
    // Leaves open which number type the parser picks for 3; it just must not be text.
    EXPECT_NE(params.value(str("n")).typeId(), QMetaType::QString);
    EXPECT_EQ(params.value(str("r")).typeId(), QMetaType::Double);
    EXPECT_DOUBLE_EQ(params.value(str("r")).toDouble(), 1.5);
    EXPECT_EQ(params.value(str("m")).typeId(), QMetaType::QVariantMap);
    EXPECT_EQ(params.value(str("m")).toMap().value(str("k")).toString(), str("v"));
}

// The text is changed in place, and the result is true as soon as one reference was replaced, even
// by an empty value: "$prop()" becomes "" and returns true. An unfinished reference stays and does
// not undo the ones before it.
TEST_F(ScreenStringTest, ReplaceDbReportsWhetherItReplaced)
{
    struct Case {
        const char *text;
        const char *expected;
        bool replaced;
    };
    const Case cases[] = {
        {"no reference", "no reference", false},
        {"$prop(server/port)", "2006", true},
        {"a $prop(server/port) b $prop(no/such) c", "a 2006 b  c", true},
        {"$prop(server/port", "$prop(server/port", false},
        {"$prop(server/port) $prop(server/port", "2006 $prop(server/port", true},
        {"$PROP(server/port)", "$PROP(server/port)", false},
        {"$prop()", "", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        QString text = str(c.text);
        EXPECT_EQ(ScreenManager::replaceDB(text), c.replaced);
        EXPECT_EQ(text, str(c.expected));
    }
}

// Stands in for the database. An unknown key comes back with a "?" in front, which makes the exact
// key cut out by replace() visible in the result.
QString lookup(const QString &key)
{
    // The value of "a" is itself a reference, to show that inserted text is not searched again.
    static const QMap<QString, QString> values{{str("a"), str("[[b]]")}, {str("b"), str("B")}, {str(""), str("empty")}};
    return values.value(key, str("?") + key);
}

// The key is trimmed before the lookup, so "[[ b ]]" asks for "b". The search goes on behind the
// inserted value: "[[a]][[b]]" gives "[[b]]" for the first and "B" for the second. An empty begin
// mark matches nothing and returns false.
TEST(ScreenStringReplace, GeneralSubstitution)
{
    struct Case {
        const char *text;
        const char *begin;
        const char *end;
        const char *expected;
        bool replaced;
    };
    const Case cases[] = {
        {"x[[ b ]]y", "[[", "]]", "xBy", true},
        // The inserted value holds a reference: it stays as inserted.
        {"[[a]][[b]]", "[[", "]]", "[[b]]B", true},
        // The end is searched behind the begin, not before it.
        {"]][[b]]", "[[", "]]", "]]B", true},
        {"[[]]", "[[", "]]", "empty", true},
        // A second begin inside an unfinished reference becomes part of the key.
        {"[[x [[b]]", "[[", "]]", "?x [[b", true},
        {"[[b", "[[", "]]", "[[b", false},
        {"b", "[[", "]]", "b", false},
        {"[[b]]", "", "]]", "[[b]]", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        QString text = str(c.text);
        EXPECT_EQ(replace(text, str(c.begin), str(c.end), &lookup), c.replaced);
        EXPECT_EQ(text, str(c.expected));
    }
}

TEST_F(ScreenStringTest, PropertyValueOfAKey)
{
    EXPECT_EQ(getPropertyValue(str("server/port")), str("2006"));
    // A null and an empty QString compare equal, so this accepts either for an unknown key.
    EXPECT_EQ(getPropertyValue(str("no/such/key")), QString());
    EXPECT_EQ(ScreenManager::getInstance(), ScreenManager::getInstance());
}

} // namespace
