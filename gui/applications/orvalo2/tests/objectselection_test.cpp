// The object selection manager on the fixture tree (objectfixture.h): the
// definitions in number order with their mapped words, the image maps'
// areas, full paths with the cyclic maps, names and pictures of the areas,
// enable switches, mode flags and default modes in both forms.
#include <QIcon>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "objectfixture.h"
#include "propertydatabase.h"
#include "scannerroot.h"
#include "scannerobjectselectionmanager.h"

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

using Manager = ScannerObjectSelectionManager;

QString str(const char *text)
{
    return QString::fromUtf8(text);
}

const auto *environment = ::testing::AddGlobalTestEnvironment(
    new ObjectFixture::Environment(SCREEN_480x272, "480x272", QSize(8, 8)));

class ObjectSelectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ObjectFixture::Environment::instance());
        objects()->loadObjects(str("head"));
    }
    // The fixture's keys get their values back; the test's own keys stay
    // in the database with values that change nothing: switches on, mode
    // numbers without a ":".
    void TearDown() override
    {
        PropertyDatabase *db = PropertyDatabase::getInstance();
        for (auto it = changed.cbegin(); it != changed.cend(); ++it)
            db->update(db->find(it.key()), it.value());
    }
    static Manager *objects() { return Manager::getInstance(); }

    void set(const QString &key, const QString &value)
    {
        PropertyDatabase *db = PropertyDatabase::getInstance();
        if (db->id(key) < 0) {
            GenericValueRecord record;
            db->insert(key, record);
            if (!changed.contains(key))
                changed.insert(key, key.startsWith(str("ObjectEnable/")) ? str("1") : QString());
        } else if (!changed.contains(key)) {
            changed.insert(key, db->find(key).value);
        }
        db->update(db->find(key), value);
    }

    QMap<QString, QString> changed; // key -> value after the test
};

TEST_F(ObjectSelectionTest, DefinitionsComeInNumberOrderWithTheirWordsMapped)
{
    struct Def {
        const char *id;
        const char *name;
        int exclusive;
        int type;
        const char *list;
        int areas;
    };
    // Negative numbers first; unknown words give 0; malformed keys (no
    // number, no "_", a field name in another case, an unknown field) are
    // skipped; a missing and a broken map leave the definition without
    // areas.
    const Def expected[] = {
        {"UPPER", "Oberkiefer", 1, 3, "maps/upper.xml", 4}, {"HEAD", "Aufnahmeobjekt", 2, 1, "maps/head.xml", 4},
        {"LOOPA", "", 0, 0, "maps/loopa.xml", 1},           {"LOOPB", "", 0, 0, "maps/loopb.xml", 2},
        {"LOWER", "", 3, 2, "maps/lower.xml", 3},           {"MISSING", "", 0, 0, "maps/notthere.xml", 0},
        {"BROKEN", "", 0, 0, "maps/broken.xml", 0}};
    const QVector<Manager::ObjectDef> &defs = objects()->objects();
    ASSERT_EQ(defs.size(), int(std::size(expected)));
    for (int i = 0; i < defs.size(); ++i) {
        SCOPED_TRACE(expected[i].id);
        EXPECT_EQ(defs[i].id, str(expected[i].id));
        EXPECT_EQ(defs[i].name, str(expected[i].name));
        EXPECT_EQ(defs[i].exclusiveSelect, expected[i].exclusive);
        EXPECT_EQ(defs[i].type, expected[i].type);
        EXPECT_EQ(defs[i].objectList, str(expected[i].list));
        EXPECT_EQ(defs[i].areas.size(), expected[i].areas);
    }
    EXPECT_EQ(defs[0].objectImage, str("icons:UPPER_OFF.PNG|icons:UPPER_ON.PNG"));
    EXPECT_EQ(defs[1].help, str("TXT_HELP_OBJECT"));
    EXPECT_EQ(defs[1].defaultEntry, str("upper"));
    EXPECT_EQ(objects()->getHeadObject(), str("HEAD"));

    // Found by id or by the last section of a path, in any case.
    EXPECT_EQ(objects()->getObject(str("head.lower")), &defs[4]);
    EXPECT_EQ(objects()->getObject(str("Upper")), &defs[0]);
    EXPECT_EQ(objects()->getObject(str("17")), nullptr);
}

TEST_F(ObjectSelectionTest, ImageMapAreasTakeTheirKindsOutlinesAndTexts)
{
    QVector<Manager::ObjectArea> upper, head;
    ASSERT_TRUE(Manager::loadObjectList(str("maps/upper.xml"), upper));
    ASSERT_TRUE(Manager::loadObjectList(str("maps/head.xml"), head));
    using P = QVector<QPoint>;
    const struct {
        const Manager::ObjectArea &area;
        const char *href;
        int kind;
        P points;
    } cases[] = {
        // A rect gives its four corners; a coordinate that is no number
        // counts as 0; three pairs give no outline.
        {upper[0], "18", 1, P{{10, 20}, {30, 20}, {30, 40}, {10, 40}}},
        {upper[1], "17", 1, P{{40, 20}, {0, 20}, {0, 40}, {40, 40}}},
        {upper[2], "16", 1, P{}},
        // A poly keeps its pairs; the unpaired last number is dropped.
        {upper[3], "15", 1, P{{1, 2}, {3, 4}}},
        {head[1], "LOWER", 1, P{{0, 136}, {240, 136}, {120, 272}}},
        // A button (also deeper in the document) and an unknown shape
        // have no outline.
        {head[2], "LOOPA", 2, P{}},
        {head[3], "MISSING", 0, P{}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.href);
        EXPECT_EQ(c.area.href, str(c.href));
        EXPECT_EQ(c.area.areaKind, c.kind);
        EXPECT_EQ(c.area.points, c.points);
    }
    EXPECT_EQ(upper[1].alt, str("Zahn 17,icons:TOOTH.PNG"));

    // A second map is appended; a missing or broken one adds nothing.
    EXPECT_FALSE(Manager::loadObjectList(str("maps/notthere.xml"), upper));
    EXPECT_FALSE(Manager::loadObjectList(str("maps/broken.xml"), upper));
    EXPECT_EQ(upper.size(), 4);
    ASSERT_TRUE(Manager::loadObjectList(str("maps/lower.xml"), upper));
    EXPECT_EQ(upper.size(), 7);

    // A well-formed map without areas is read, by its fixed path below the
    // test's own root.
    QTemporaryDir dir;
    const ScopedScannerRoot root(QFile::encodeName(dir.path()).toStdString());
    QFile empty(dir.filePath(str("empty.xml")));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.write("<map><area/></map>");
    empty.close();
    QVector<Manager::ObjectArea> none;
    EXPECT_TRUE(Manager::loadObjectList(str("/empty.xml"), none));
    ASSERT_EQ(none.size(), 1);
    EXPECT_EQ(none[0].areaKind, 0);
    EXPECT_TRUE(none[0].href.isEmpty());
}

TEST_F(ObjectSelectionTest, FullPathsSearchTheTreeDepthFirstAndEndOnCyclicMaps)
{
    const struct {
        const char *id;
        const char *full;
    } cases[] = {
        {"17", "HEAD.UPPER.17"},                                      // below UPPER and LOWER: UPPER comes first
        {"47", "HEAD.LOWER.47"},       {"99", "HEAD.LOOPA.LOOPB.99"}, // through the maps that name each other
        {"loopb", "HEAD.LOOPA.LOOPB"}, {"head", "HEAD"},
        {"Missing", "HEAD.MISSING"},   {"broken", "BROKEN"}, // defined, but in no map
        {"nowhere", "NOWHERE"},                              // the search over the cycle ends
        {"lower.17", "LOWER.17"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(objects()->objectId2Full(str(c.id)), str(c.full)) << c.id;

    EXPECT_EQ(objects()->objectIds2Full({str("17"), str("x.y")}), QStringList({str("HEAD.UPPER.17"), str("X.Y")}));
    EXPECT_EQ(Manager::full2objectIds({str("HEAD.UPPER.17"), str("loopa")}), QStringList({str("17"), str("LOOPA")}));
    EXPECT_EQ(objects()->objectId2FullRecursive(str("HEAD.LOWER"), str("17")), str("HEAD.LOWER.17"));
    EXPECT_EQ(objects()->objectId2FullRecursive(str("HEAD.NOTDEFINED"), str("17")), QString());

    // Without a head object every id stands for itself.
    objects()->loadObjects(QString());
    EXPECT_EQ(objects()->getHeadObject(), QString());
    EXPECT_EQ(objects()->objectId2Full(str("x")), str("X"));
    EXPECT_EQ(objects()->objectId2Full(str("17")), str("17"));
}

TEST_F(ObjectSelectionTest, MatchListsRunFromTheLongestPathWithTheLastSection)
{
    EXPECT_EQ(Manager::generateMatchList(str("A.B.C")),
              QStringList({str("A.B.C"), str("B.C"), str("C"), str("A.B"), str("B"), str("A")}));
    EXPECT_EQ(Manager::generateMatchList(str("head.X")), QStringList({str("head.X"), str("X"), str("head")}));
    EXPECT_EQ(Manager::generateMatchList(str("A")), QStringList({str("A")}));
}

TEST_F(ObjectSelectionTest, AreasAndNamesComeFromTheParentsMap)
{
    const struct {
        const char *arg;
        const char *name;
        bool area;
    } cases[] = {
        {"17", "Zahn 17", true},        // through the full path
        {"lower.17", "Unten 17", true}, // the parent given
        {"HEAD.LOWER.18", "Unten 18", true},
        {"x.17", "Zahn 17", true}, // an unknown parent: the full path
        {"Upper", "Oberkiefer", true},
        {"47", "47", true},        // no alt text: the href
        {"16", "16", true},        // only pictures: the href
        {"intra", "intra", false}, // no area: the argument as it is
        {"head", "head", false},   // the head object has no parent
        {"broken", "broken", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arg);
        EXPECT_EQ(objects()->getObjectName(str(c.arg)), str(c.name));
        EXPECT_EQ(objects()->getArea(str(c.arg).toUpper()) != nullptr, c.area);
    }
    // getArea compares the href exactly.
    EXPECT_EQ(objects()->getArea(str("HEAD.Upper")), nullptr);
}

TEST_F(ObjectSelectionTest, AnAreasPicturesAreTheOffAndTheOnState)
{
    const auto colour = [](const QIcon &icon, QIcon::State state) {
        return icon.pixmap(QSize(12, 10), QIcon::Normal, state).toImage().pixelColor(5, 5);
    };
    const struct {
        const char *object;
        const char *text;
        bool pictures;
        QColor off;
        QColor on;
    } cases[] = {
        {"UPPER", "Oberkiefer", true, ObjectFixture::UpperOff, ObjectFixture::UpperOn}, // two pictures
        {"LOWER", "Unterkiefer", true, ObjectFixture::Lower, ObjectFixture::Lower},     // one for both
        {"LOOPA", "LOOPA", false, QColor(), QColor()},                                  // none
        {"HEAD.UPPER.16", "16", true, ObjectFixture::Tooth, ObjectFixture::Tooth},
    };
    // One icon through all cases: each call starts it empty.
    QIcon icon;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.object);
        const Manager::ObjectArea *area = objects()->getArea(str(c.object));
        ASSERT_NE(area, nullptr);
        QString text;
        area->getTextAndIcon(text, icon);
        EXPECT_EQ(text, str(c.text));
        ASSERT_EQ(!icon.isNull(), c.pictures);
        if (!c.pictures)
            continue;
        EXPECT_EQ(colour(icon, QIcon::Off), c.off);
        EXPECT_EQ(colour(icon, QIcon::On), c.on);
    }
    // Only UPPER has a picture of its own for the on state.
    QString text;
    QIcon lower;
    objects()->getArea(str("LOWER"))->getTextAndIcon(text, lower);
    EXPECT_TRUE(lower.availableSizes(QIcon::Normal, QIcon::On).isEmpty());
}

TEST_F(ObjectSelectionTest, SwitchedOffIdsAndSubPathsDisableEveryPathThatHoldsThem)
{
    // 17=0, UPPER.18=-1, lower=1, 47=yes, opg=2, intra=1, loopa=-1.
    const struct {
        const char *arg;
        bool enabled;
    } cases[] = {
        {"HEAD.UPPER.17", false},
        {"head.lower.17", false},
        {"17", false},
        {"HEAD.UPPER.18", false},
        {"upper.18", false},
        {"HEAD.LOWER.18", true},
        {"18", true},
        {"HEAD.LOWER.47", false}, // a word switches off
        {"OPG", true},            // 2 leaves it on
        {"intra", true},
        {"HEAD.LOWER", true},
        {"HEAD.LOOPA.LOOPB.99", false},
        {"HEAD", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(objects()->isEnabled(str(c.arg)), c.enabled) << c.arg;
    EXPECT_TRUE(objects()->areAllEnabled({}));
    EXPECT_TRUE(objects()->areAllEnabled({str("HEAD.LOWER.18"), str("intra")}));
    EXPECT_FALSE(objects()->areAllEnabled({str("intra"), str("17")}));

    // The filter alone is read again; the tree stays.
    set(str("ObjectEnable/17"), str("1"));
    set(str("ObjectEnable/Head.Lower"), str("0"));
    EXPECT_FALSE(objects()->isEnabled(str("HEAD.UPPER.17"))) << "read only by a load";
    objects()->loadObjectFilter();
    EXPECT_TRUE(objects()->isEnabled(str("HEAD.UPPER.17")));
    EXPECT_FALSE(objects()->isEnabled(str("HEAD.LOWER.18")));
    EXPECT_TRUE(objects()->isEnabled(str("LOWER.18")));
    EXPECT_EQ(objects()->objects().size(), 7);
}

TEST_F(ObjectSelectionTest, ModeFlagsAndDefaultModesTakeTheFirstNamedSubPath)
{
    // ModeFilter: 0x10:intra|opg, 010:upper, 0:upper.17, 3:17, -1:lower,
    // 0X20:head; 5:A:B, 7 and zz:A are skipped. DefaultMode: 1001:upper,
    // 1002:17, 0:lower.17, 1003:head.
    const struct {
        const char *path;
        uint32_t flags;
        uint32_t mode;
    } cases[] = {
        {"HEAD.UPPER.17", 0, 1002},           // UPPER.17 holds 0 for the flags
        {"HEAD.UPPER.18", 8, 1001},           // octal
        {"HEAD.LOWER.17", 3, 0},              // the id before its parent
        {"HEAD.LOWER.47", 0xFFFFFFFFu, 1003}, // a signed number
        {"HEAD.LOOPA.LOOPB.99", 0x20, 1003},
        {"INTRA", 16, 0},
        {"OPG", 16, 0},
        {"A", 0, 0},
        {"B", 0, 0},
        {"intra", 0, 0}, // the single form keeps the case
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(objects()->getModeFlags(str(c.path)), c.flags);
        EXPECT_EQ(objects()->getDefaultModeUuid(str(c.path)), c.mode);
    }

    // The list forms: the first selected object with a number that is not
    // 0, the ids completed to full paths.
    EXPECT_EQ(objects()->getModeFlags(QStringList{str("17"), str("18")}), 8u);
    EXPECT_EQ(objects()->getModeFlags(QStringList{str("intra"), str("18")}), 16u);
    EXPECT_EQ(objects()->getDefaultModeUuid(QStringList{str("lower.17"), str("upper.18")}), 1001u);
    EXPECT_EQ(objects()->getModeFlags(QStringList{}), 0u);
    EXPECT_EQ(objects()->getDefaultModeUuid(QStringList{str("a"), str("b")}), 0u);
}

TEST_F(ObjectSelectionTest, EachNearerSubPathWinsInMatchListOrder)
{
    // From the weakest entry to the strongest (the fixture names HEAD);
    // each new one takes over.
    const char *order[] = {"LOOPA", "HEAD.LOOPA", "LOOPB",          "LOOPA.LOOPB",        "HEAD.LOOPA.LOOPB",
                           "99",    "LOOPB.99",   "LOOPA.LOOPB.99", "HEAD.LOOPA.LOOPB.99"};
    const QString path = str("HEAD.LOOPA.LOOPB.99");
    EXPECT_EQ(objects()->getModeFlags(path), 0x20u);
    EXPECT_EQ(objects()->getDefaultModeUuid(path), 1003u);
    for (const char *group : {"ModeFilter", "DefaultMode"}) {
        for (int i = 0; i < int(std::size(order)); ++i) {
            set(str("%1/order%2").arg(str(group)).arg(i), str("%1:%2").arg(100 + i).arg(str(order[i])));
            objects()->loadObjects(str("head"));
            const uint32_t got = str(group) == str("ModeFilter") ? objects()->getModeFlags(path)
                                                                 : objects()->getDefaultModeUuid(path);
            EXPECT_EQ(got, uint32_t(100 + i)) << group << " " << order[i];
        }
    }
    // A 0 at the strongest place hides the rest; the list form goes on to
    // the next object.
    set(str("ModeFilter/order8"), str("0:HEAD.LOOPA.LOOPB.99"));
    objects()->loadObjects(str("head"));
    EXPECT_EQ(objects()->getModeFlags(path), 0u);
    EXPECT_EQ(objects()->getModeFlags(QStringList{str("99"), str("intra")}), 16u);
}

} // namespace
