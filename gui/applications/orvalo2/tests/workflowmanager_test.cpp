// The workflow registry over the settings group "Workflows": buttons in
// numeric order of their keys, entries without a name dropped, keys of
// another form ignored, pictures for the two icon modes.
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "propertydatabase.h"
#include "scannerworkflowmanager.h"

namespace {

// A registry of its own per case; the process's one instance is never made.
struct Registry : ScannerWorkflowManager {};

using Keys = std::vector<std::pair<const char *, const char *>>;

// Each case works on the process-wide property database, so the fixture has to empty the group
// "Workflows" after use. set() stores the keys, names() loads a registry from them, and TearDown()
// removes them by id.
class WorkflowRegistryTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        PropertyDatabase *db = PropertyDatabase::getInstance();
        for (const QString &key : db->allKeys(QStringLiteral("Workflows")))
            db->remove(db->id(key));
    }
    // Both strings are read as UTF-8. The keys go in exactly in the order given, so a table can
    // store them out of numeric order.
    static void set(const Keys &keys)
    {
        PropertyDatabase *db = PropertyDatabase::getInstance();
        for (const auto &key : keys) {
            GenericValueRecord record;
            record.value = QString::fromUtf8(key.second);
            db->insert(QString::fromUtf8(key.first), record);
        }
    }
    // Stores the keys, loads a new registry from them and returns the names in the registry's own
    // order. The keys stay in the database until TearDown().
    static QStringList names(const Keys &keys)
    {
        set(keys);
        Registry registry;
        // Loading has to report success for an empty group as well, since the last row of the
        // table comes through here.
        EXPECT_TRUE(registry.loadWorkflows());
        QStringList names;
        for (const auto &def : registry.getAllWorkflowDefs())
            names << def.name;
        return names;
    }
};

TEST_F(WorkflowRegistryTest, ButtonsFollowTheNumbersOfTheirKeys)
{
    struct Case {
        const char *what;
        Keys keys;
        QStringList expected;
    };
    // The rows are stored so that a simpler order fails: 20, 1, 5 must come out as 1, 5, 20, and
    // sorted as text "Name_10" would stand before "Name_9".
    const Case cases[] = {
        {"numeric order, gaps allowed",
         {{"Workflows/Name_20", "C"}, {"Workflows/Name_1", "A"}, {"Workflows/Name_5", "B"}},
         {"A", "B", "C"}},
        {"10 after 9", {{"Workflows/Name_10", "Ten"}, {"Workflows/Name_9", "Nine"}}, {"Nine", "Ten"}},
        {"negative before 0", {{"Workflows/Name_0", "Zero"}, {"Workflows/Name_-3", "Minus"}}, {"Minus", "Zero"}},
        {"an empty name leaves no gap",
         {{"Workflows/Name_1", "A"},
          {"Workflows/Name_2", ""},
          {"Workflows/Text_2", "TXT_B"},
          {"Workflows/Name_3", "C"}},
         {"A", "C"}},
        {"fields without a name",
         {{"Workflows/Icon_4", "x.png"}, {"Workflows/IconPressed_4", "y.png"}, {"Workflows/Text_4", "TXT_D"}},
         {}},
        {"keys of another form",
         {{"Workflows/Name", "Bare"},
          {"Workflows/Name_x", "Word"},
          {"Workflows/Label_1", "Other"},
          {"Workflows/name_2", "Case"},
          {"Workflows/Name_3", "Kept"}},
         {"Kept"}},
        {"empty group", {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(names(c.keys), c.expected);
        // All rows share one test body, so the group is emptied by hand after each. Otherwise
        // Name_1 of the first row would show up in the second.
        TearDown();
    }
}

TEST_F(WorkflowRegistryTest, AnEntryCarriesItsTextAndBothPictures)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString normal = dir.filePath(QStringLiteral("normal.png"));
    const QString pressed = dir.filePath(QStringLiteral("pressed.png"));
    QImage picture(16, 12, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(normal));
    picture.fill(Qt::blue);
    ASSERT_TRUE(picture.save(pressed));
    // The key table holds bare pointers, so these byte arrays must live until set() has copied the
    // paths into records.
    const QByteArray normalPath = normal.toUtf8(), pressedPath = pressed.toUtf8();

    set({{"Workflows/Name_1", "ScannerWorkflowScan"},
         {"Workflows/Icon_1", normalPath.constData()},
         {"Workflows/IconPressed_1", pressedPath.constData()},
         {"Workflows/Text_1", "TXT_WORKFLOW_SCAN"},
         {"Workflows/Name_2", "ScannerWorkflowScanQuickAll"},
         {"Workflows/Icon_2", "/no/such/picture.png"}});
    Registry registry;
    registry.loadWorkflows();
    // A reference into the registry, which therefore has to outlive the checks below.
    const auto &defs = registry.getAllWorkflowDefs();
    ASSERT_EQ(defs.size(), 2);
    EXPECT_EQ(defs[0].text, QStringLiteral("TXT_WORKFLOW_SCAN"));
    EXPECT_EQ(defs[0].icon.pixmap(QSize(16, 12), QIcon::Normal, QIcon::Off).toImage().pixelColor(3, 3),
              QColor(Qt::red));
    // The file under IconPressed_ answers for the Active mode. An icon with only the red picture
    // would give no blue here, so this proves that both were added.
    EXPECT_EQ(defs[0].icon.pixmap(QSize(16, 12), QIcon::Active, QIcon::Off).toImage().pixelColor(3, 3),
              QColor(Qt::blue));
    // A picture that does not load adds nothing; no text key, no label.
    EXPECT_TRUE(defs[1].icon.isNull());
    EXPECT_TRUE(defs[1].text.isEmpty());
}

} // namespace
