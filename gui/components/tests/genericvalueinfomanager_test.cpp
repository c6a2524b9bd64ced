/*
 * Checks how default records, loaded from a JSON description file, are found by database key. Each
 * test begins with init() reading the fixture file into the one shared manager instance, and then
 * asks for single keys, lists of keys or groups. As that instance outlives the tests, entries
 * loaded by one are still there for the next. The group test also relies on the shared property
 * database for its keys and their order.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "genericvalueinfomanager.h"
#include "messagecapture.h"
#include "propertydatabase.h"

namespace {

using namespace ZQUi;

class InfoManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The current folder belongs to the whole process. It is saved here and put back in
        // TearDown(), or later tests would resolve their relative names from the test data folder.
        saved = QDir::currentPath();
        // The file includes a second one by a name relative to the
        // current folder.
        ASSERT_TRUE(QDir::setCurrent(QStringLiteral(GUI_TEST_DATA)));
        info = GenericValueInfoManager::getInstance();
        info->init(QStringLiteral("propinfo.cfg"));
    }
    void TearDown() override { QDir::setCurrent(saved); }

    // A key that is not found is reported without ending the test: value_or() supplies a default
    // record, so the caller's comparisons still run, where value() would throw.
    GenericValueRecord get(const char *key)
    {
        const auto r = info->getDefaultRecord(QString::fromLatin1(key));
        EXPECT_TRUE(r.has_value()) << key;
        return r.value_or(GenericValueRecord());
    }

    QString saved;
    GenericValueInfoManager *info = nullptr;
};

TEST_F(InfoManagerTest, MembersApplyInNameOrder)
{
    // "minVal"/"maxVal" replace the range of the kind...
    const GenericValueRecord x = get("a/x");
    // Percentage brings the range 0 to 100 by itself; the 10 and 90 of the entry are applied
    // afterwards and stay.
    EXPECT_EQ(x.announcement, Percentage);
    EXPECT_EQ(x.numberType, 1);
    EXPECT_EQ(x.unit, QStringLiteral("%"));
    EXPECT_EQ(x.minVal, QStringLiteral("10"));
    EXPECT_EQ(x.maxVal, QStringLiteral("90"));
    EXPECT_EQ(x.id, -1);
    // ...unless a "pattern" runs initAnnouncement() again, whatever the
    // order in the file.
    const GenericValueRecord xp = get("a/xp");
    // "maxVal" and "minVal" sort before "pattern", so the kind's own 0 and 100 overwrite them at
    // the end.
    EXPECT_EQ(xp.minVal, QStringLiteral("0"));
    EXPECT_EQ(xp.maxVal, QStringLiteral("100"));
    EXPECT_EQ(xp.pattern, QStringLiteral("[0-9]+"));
    // The entry's own unit always wins.
    EXPECT_EQ(get("t/k").unit, QStringLiteral("K"));
    // The literal is split because a hexadecimal escape takes in every hex digit that follows, and
    // C is one.
    EXPECT_EQ(get("t/c").unit, QString::fromLatin1("\xb0"
                                                   "C"));

    const GenericValueRecord spin = get("s/spin");
    EXPECT_EQ(spin.announcement, ValueSpinBox);
    // Without a selection list in its pattern a ValueSpinBox would get 1.
    EXPECT_EQ(spin.numberType, 0);              // a selection list
    EXPECT_EQ(spin.value, QStringLiteral("1")); // a JSON number as text
    EXPECT_EQ(spin.format, QStringLiteral("dd.MM.yyyy"));
    EXPECT_TRUE(spin.confidential);

    EXPECT_EQ(get("u/unknown").announcement, Unspecified);
    // From the included file.
    EXPECT_EQ(get("db/secret").visibility, 3);
}

TEST_F(InfoManagerTest, LaterEntryReplacesEarlierWhole)
{
    const GenericValueRecord dup = get("dup");
    EXPECT_EQ(dup.label, QStringLiteral("second"));
    // An icon here would mean that members of the earlier entry had been merged in.
    EXPECT_TRUE(dup.icon.isEmpty());
    // Entries without a key are dropped.
    EXPECT_FALSE(info->getDefaultRecord(QString()).has_value());
}

TEST_F(InfoManagerTest, TemplatesDescribeNumberedKeys)
{
    // The digits that end the key are put into the label as a number: 007 becomes 7, and
    // 99999999999, too large for an int, becomes 0. The key written with # is found too and keeps
    // the # in its label.
    const std::pair<const char *, const char *> labelled[] = {
        {"h/item_7", "Item 7"},       {"h/item_10", "Item 10"},         {"h/item_90", "Item 90"},
        {"h/item_007", "Item 7"},     {"h/item_99999999999", "Item 0"}, {"h/item_#", "Item #"},
        {"plain12", "no number here"}};
    for (const auto &row : labelled)
        EXPECT_EQ(get(row.first).label, QString::fromLatin1(row.second)) << row.first;

    const GenericValueRecord item = get("h/item_3");
    EXPECT_EQ(item.id, -1);
    EXPECT_EQ(item.icon, QStringLiteral("item.png"));
    EXPECT_EQ(item.visibility, 2);
    EXPECT_EQ(item.value, QStringLiteral("x"));

    // No template applies when the digits are missing, are followed by a letter, or make up the
    // whole key.
    for (const char *key : {"h/item_", "h/item_x", "h/item_7x", "12345", "nothing/here1"})
        EXPECT_FALSE(info->getDefaultRecord(QString::fromLatin1(key)).has_value()) << key;

    // Unknown keys are left out rather than answered with an empty record, so four keys give three
    // results, in the order asked.
    const QList<GenericValueRecord> infos = info->getKeyInfos(
        {QStringLiteral("h/item_1"), QStringLiteral("nope"), QStringLiteral("h/item_2"), QStringLiteral("h/item_3")});
    ASSERT_EQ(infos.size(), 3);
    EXPECT_EQ(infos[0].label, QStringLiteral("Item 1"));
    EXPECT_EQ(infos[1].label, QStringLiteral("Item 2"));
    EXPECT_EQ(infos[2].label, QStringLiteral("Item 3"));
}

TEST_F(InfoManagerTest, GroupInfosFollowTheDatabaseKeys)
{
    PropertyDatabase *db = PropertyDatabase::getInstance();
    for (const char *key : {"grp/v1", "grp/other", "grp/v2", "grpx/v3"}) {
        GenericValueRecord r;
        db->insert(QString::fromLatin1(key), r);
    }
    // The expected labels are built from allKeys(), so the test does not fix the order in which
    // the database lists them. For "grp/v1", mid(5) leaves "1", which gives "V1".
    QStringList expected;
    for (const QString &key : db->allKeys(QStringLiteral("grp"))) {
        if (key != QStringLiteral("grp/other"))
            expected << QStringLiteral("V") + key.mid(5);
    }
    QStringList labels;
    for (const GenericValueRecord &r : info->getGroupInfos({QStringLiteral("grp")}))
        labels << r.label;
    EXPECT_EQ(labels, expected);
    // Guards against two empty lists comparing equal, and against "grpx/v3" counting as part of
    // the group "grp".
    EXPECT_EQ(labels.size(), 2);
}

TEST_F(InfoManagerTest, UnreadableOrBrokenFilesAddNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString missing = dir.filePath(QStringLiteral("missing.cfg"));
    const QString broken = dir.filePath(QStringLiteral("broken.cfg"));
    const QString noInfos = dir.filePath(QStringLiteral("noinfos.cfg"));
    QFile b(broken);
    ASSERT_TRUE(b.open(QIODevice::WriteOnly));
    b.write("{\"infos\": [{\"key\": \"br/1\", }");
    // Closing writes the buffered bytes out before init() opens the file by its name.
    b.close();
    QFile n(noInfos);
    ASSERT_TRUE(n.open(QIODevice::WriteOnly));
    // Valid JSON, but "infos" is an object where the list of entries is expected.
    n.write("{\"infos\": {\"key\": \"br/2\"}}");
    n.close();

    MessageCapture log;
    info->init(missing);
    const QStringList warnings = log.containing(QStringLiteral("Could not open"));
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings.first().startsWith(QStringLiteral("W ")));
    // The path appears in quotes, as QDebug prints a QString.
    EXPECT_TRUE(warnings.first().contains(QLatin1Char('"') + missing + QLatin1Char('"')));

    info->init(broken);
    info->init(noInfos);
    EXPECT_EQ(log.all().size(), 1); // nothing said about bad JSON
    EXPECT_FALSE(info->getDefaultRecord(QStringLiteral("br/1")).has_value());
    EXPECT_FALSE(info->getDefaultRecord(QStringLiteral("br/2")).has_value());
    // What the map held stays.
    EXPECT_TRUE(info->getDefaultRecord(QStringLiteral("a/x")).has_value());
}

} // namespace
