// The scan-mode store without a controller: the mode list text read and
// written (sections, Range split, names and their character sets), the
// questions of the scan workflows, adding, copying, new modes and removal,
// the mode metadata of a small fixture, and the store's exchanges with a
// command layer whose controller is played by the test.
#include <QFile>
#include <QLocale>
#include <QTextCodec>

#include <map>

#include <gtest/gtest.h>

#include "dcpvrocommand.h"
#include "languagemanager.h"
#include "messagecapture.h"
#include "playedcommand.h"
#include "scannermodemanager.h"

namespace {

using Values = QList<QPair<QString, QString>>;
using Modes = std::map<quint32, Values>;

Values values(std::initializer_list<std::pair<const char *, const char *>> entries)
{
    Values v;
    for (const auto &e : entries)
        v.append(qMakePair(QString::fromUtf8(e.first), QString::fromUtf8(e.second)));
    return v;
}

// Wraps bare values as a mode. The uuid is left to the caller, who has to set it before setMode,
// because setMode finds the stored mode by it.
ScanMode mode(const Values &v)
{
    ScanMode m;
    m.values = v;
    return m;
}

// A file that cannot be opened gives an empty array instead of a failure here. The tests notice it
// at their own checks, on the array itself or on the result of loadMetaData.
QByteArray fixture()
{
    QFile f(QStringLiteral(MODE_TEST_DATA "/onetmode.xml"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// "ModeName_ja" in Shift-JIS: the katakana of "mode".
const char *const ShiftJisName = "\x83\x82\x81\x5b\x83\x68";
// The same three characters as ShiftJisName, here for values() to decode. In Shift-JIS the second
// one ends in the byte 0x5b, which is '[' in ASCII, so a section's opening character also occurs
// inside a value.
const char *const JapaneseName = "\u30e2\u30fc\u30c9";

// The store is a singleton that outlives each test, so SetUp has to bring modes, metadata and
// language back to a known state. Without that the results would depend on the order in which the
// tests run.
class ModeStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Empty, and no mode left that an earlier load brought.
        PlayedCommand empty;
        // The load goes through a command layer, not through a text, because the store also
        // remembers which uuids the controller held: addMode passes over them and save removes
        // them. Left over from another test, they would spoil cases such as "first mode added gets
        // uuid 1".
        AbstractConnector::appendConnector(QStringLiteral("Command"), &empty);
        store.load();
        // Must come before the end of SetUp, since the registered object is a local. The plain
        // ModeStore tests also rely on there being no command layer.
        AbstractConnector::removeConnector(QStringLiteral("Command"));
        // A bare root element is valid metadata without parameters, so it replaces the groups that
        // an earlier test loaded.
        store.loadMetaData(QByteArray("<mode/>"));
        // The locale decides which translation uuidToModeName and createCopyMode take. Two tests
        // below switch it to German and do not switch it back.
        LanguageManager::getInstance()->setLocale(QLocale(QStringLiteral("en_US")));
    }
    // The stored modes: each one that the written text names.
    Modes stored() const
    {
        // The written text serves only to find the uuids, and the values come from the store
        // itself. A character that the writer has to replace by '?' therefore still compares in
        // its original form.
        QByteArray text;
        store.save(text);
        Modes m;
        for (int at = text.indexOf("[Mode-{"); at >= 0; at = text.indexOf("[Mode-{", at + 1)) {
            // The prefix "[Mode-{" is 7 bytes long and 8 hex digits follow it: "[Mode-{0000ABCD}]"
            // gives 0xABCD.
            const quint32 uuid = text.mid(at + 7, 8).toUInt(nullptr, 16);
            if (const ScanMode *mode = store.getMode(uuid))
                m[uuid] = mode->values;
        }
        return m;
    }
    // Fills the store with the modes.
    void put(const Modes &modes)
    {
        // setMode refuses a uuid that the store lacks, so a text with one dummy key per mode
        // creates the entries first. The uuid is padded to 8 digits because the reader does not
        // take a shorter one: 12 becomes "0000000c".
        QByteArray text;
        for (const auto &[uuid, v] : modes)
            text += QByteArray("[Mode-{") + QByteArray::number(uuid, 16).rightJustified(8, '0') + "}]\nX=1\n";
        ASSERT_TRUE(store.load(text));
        for (const auto &[uuid, v] : modes) {
            // The real values replace the dummy without passing through the parser. This lets a
            // test store what no mode list text could produce, such as a Range entry without its
            // parts.
            ScanMode m = mode(v);
            m.uuid = uuid;
            ASSERT_TRUE(store.setMode(m));
        }
    }

    ScannerModeManager &store = *ScannerModeManager::getInstance();
};

// --- the mode list text -----------------------------------------------------

TEST_F(ModeStore, WorkedExampleSurvivesLoadAndSave)
{
    // The digits in the section name are hexadecimal, so 0000000C is mode 12 below. The Range line
    // is one entry in the text but four in the store.
    const QByteArray text = "[Mode-{0000000C}]\n"
                            "ModeName=Example A\n"
                            "ModeName_de=Beispiel A\n"
                            "ModeFlags=0x01000011\n"
                            "PMT_HV=600\n"
                            "Range=AutoGrayRange lo=1200 up=60000 htyp=2\n";
    ASSERT_TRUE(store.load(text));
    const ScanMode *m = store.getMode(12);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->uuid, 12u);
    EXPECT_EQ(m->values, values({{"ModeName", "Example A"},
                                 {"ModeName_de", "Beispiel A"},
                                 {"ModeFlags", "0x01000011"},
                                 {"PMT_HV", "600"},
                                 {"Range", "AutoGrayRange"},
                                 {"Range_lo", "1200"},
                                 {"Range_up", "60000"},
                                 {"Range_htyp", "2"}}));
    QByteArray written;
    store.save(written);
    // Byte for byte the text that was loaded: the four Range entries are joined again, and the
    // number in ModeFlags keeps its spelling because values are held as strings.
    EXPECT_EQ(written.toStdString(), text.toStdString());
    // 0x01000011 splits into the category 1 in the top byte and the object bits 0x11 below it.
    // Both bits 1 and 16 are therefore found, and category 2 finds nothing.
    EXPECT_EQ(store.getModes(127, 1).size(), 1);
    EXPECT_EQ(store.getModes(1, 16).size(), 1);
    EXPECT_TRUE(store.getModes(2, 0xFFFFFF).isEmpty());
}

// ok is what load returns, and modes is what the store holds afterwards. The two are separate: a
// load can return false and still leave the modes it could read.
struct LoadCase {
    const char *what;
    QByteArray text;
    bool ok;
    Modes modes;
};

TEST_F(ModeStore, LoadReadsSectionsRangesAndNames)
{
    const QByteArray longValue(600, 'v');
    // For the uuids the result follows the last one: a bad one followed by a good one gives true,
    // the other order false. For Range, a part that is absent gets a default (lo and up 1500, htyp
    // 0), while a part that is present but not a number becomes 0, as with "up=x".
    const std::vector<LoadCase> cases = {
        {"an empty text", "", true, {}},
        {"a uuid of fewer than 8 digits", "[Mode-{12}]\nModeName=A\n", false, {}},
        {"uuid 0", "[Mode-{00000000}]\nModeName=A\n", true, {}},
        {"keys before the first section", "ModeName=A\n[Mode-{00000001}]\nX=1\n", true, {{1, values({{"X", "1"}})}}},
        {"lower-case digits, other sections passed over",
         "[General]\nModeName=A\n[Mode-{0000abcd}]\nModeName=B\n",
         true,
         {{0xABCD, values({{"ModeName", "B"}})}}},
        {"a failed uuid before one that converts",
         "[Mode-{ABCDEFGH}]\nModeName=A\n[Mode-{B0000000}]\nModeName=B\n",
         true,
         {{0xB0000000, values({{"ModeName", "B"}})}}},
        {"a failed uuid after one that converts",
         "[Mode-{00000001}]\nModeName=A\n[Mode-{zzzzzzzz}]\nX=1\n",
         false,
         {{1, values({{"ModeName", "A"}})}}},
        {"Range parts in runs of spaces",
         "[Mode-{00000001}]\nRange=AutoGrayRange  lo=7   up=x\n",
         true,
         {{1, values({{"Range", "AutoGrayRange"}, {"Range_lo", "7"}, {"Range_up", "0"}, {"Range_htyp", "0"}})}}},
        {"a Range word alone",
         "[Mode-{00000001}]\nRange=W\n",
         true,
         {{1, values({{"Range", "W"}, {"Range_lo", "1500"}, {"Range_up", "1500"}, {"Range_htyp", "0"}})}}},
        {"the Range word is a part too",
         "[Mode-{00000001}]\nRange=lo=5\n",
         true,
         {{1, values({{"Range", "lo=5"}, {"Range_lo", "5"}, {"Range_up", "1500"}, {"Range_htyp", "0"}})}}},
        {"a later Range part wins",
         "[Mode-{00000001}]\nA=1\nRange=R up=1 htyp=3 up=2\nB=2\n",
         true,
         {{1, values({{"A", "1"},
                      {"Range", "R"},
                      {"Range_lo", "1500"},
                      {"Range_up", "2"},
                      {"Range_htyp", "3"},
                      {"B", "2"}})}}},
        {"a translation before the name is dropped, one after it kept",
         "[Mode-{00000001}]\nModeName_de=B\nModeName=A\nModeName_fr=C\n",
         true,
         {{1, values({{"ModeName", "A"}, {"ModeName_fr", "C"}})}}},
        {"a value ends at ';'", "[Mode-{00000001}]\nModeName=a;b\n", true, {{1, values({{"ModeName", "a"}})}}},
        {"a value beyond 255 bytes is kept",
         "[Mode-{00000001}]\nNote=" + longValue + "\n",
         true,
         {{1, {qMakePair(QStringLiteral("Note"), QString::fromLatin1(longValue))}}}},
        {"a value beyond 1023 bytes is cut there",
         "[Mode-{00000001}]\nNote=" + QByteArray(1500, 'w') + "\n",
         true,
         {{1, {qMakePair(QStringLiteral("Note"), QString(1023, QLatin1Char('w')))}}}},
        {"Latin-1 names and values",
         "[Mode-{00000001}]\nModeName_de=Gr\xf6\xdf"
         "e\nNote=\xe9\n",
         true,
         {{1, values({{"ModeName_de", "Gr\u00f6\u00dfe"}, {"Note", "\u00e9"}})}}},
        {"a Japanese name in Shift-JIS, the same bytes elsewhere in Latin-1",
         QByteArray("[Mode-{00000001}]\nModeName_ja=") + ShiftJisName + "\nNote=" + ShiftJisName + "\n",
         true,
         {{1, values({{"ModeName_ja", JapaneseName}, {"Note", "\u0083\u0082\u0081[\u0083h"}})}}},
    };
    for (const LoadCase &c : cases) {
        SCOPED_TRACE(c.what);
        // Puts a mode into the store that none of the cases contains. If a load added to the old
        // modes instead of replacing them, or left them alone when it returns false, mode 0x99
        // would show up in stored().
        store.load(QByteArray("[Mode-{00000099}]\nModeName=before\n"));
        EXPECT_EQ(store.load(c.text), c.ok);
        EXPECT_EQ(stored(), c.modes);
        for (const auto &[uuid, v] : c.modes)
            EXPECT_EQ(store.getMode(uuid)->uuid, uuid);
    }
}

// modes goes into the store through put, and text is the exact output expected, blank lines
// included.
struct SaveCase {
    const char *what;
    Modes modes;
    QByteArray text;
};

TEST_F(ModeStore, SaveWritesSectionsInUuidOrderWithTheirCharacterSets)
{
    // Two blank lines stand between sections and none after the last one. Keys are written in
    // stored order and not sorted, so B=2 comes before A=1. The character set is chosen per key:
    // only the value of ModeName_ja is written in Shift-JIS here.
    const std::vector<SaveCase> cases = {
        {"no mode", {}, ""},
        {"upper-case digits, ascending uuids, keys in their order",
         {{0x80000000, values({{"B", "2"}, {"A", "1"}})}, {0xabcd, values({{"ModeName", "x"}})}},
         "[Mode-{0000ABCD}]\nModeName=x\n\n\n[Mode-{80000000}]\nB=2\nA=1\n"},
        {"the Range entry rebuilt whole",
         {{1,
           values(
               {{"Range", "lo=5"}, {"Range_lo", "5"}, {"Range_up", "1500"}, {"Range_htyp", "0"}, {"PMT_HV", "600"}})}},
         "[Mode-{00000001}]\nRange=lo=5 lo=5 up=1500 htyp=0\nPMT_HV=600\n"},
        {"Latin-1 with '?' for other characters, Shift-JIS for Japanese names",
         {{1, values({{"ModeName", "\u03a9 \u00e9"}, {"ModeName_ja", JapaneseName}, {"Note", "\u03a9"}})}},
         QByteArray("[Mode-{00000001}]\nModeName=? \xe9\nModeName_ja=") + ShiftJisName + "\nNote=?\n"},
        {"a name with ';' is written whole", {{1, values({{"ModeName", "a;b"}})}}, "[Mode-{00000001}]\nModeName=a;b\n"},
    };
    for (const SaveCase &c : cases) {
        SCOPED_TRACE(c.what);
        put(c.modes);
        QByteArray text;
        store.save(text);
        EXPECT_EQ(text.toStdString(), c.text.toStdString());
    }
}

// The writer joins Range with the three entries behind it and checks their number and their keys
// by position. When a check fails it writes the Range word alone and passes over those three
// entries whatever their keys are, so in the second case X is not written but Y, the fourth, is.
TEST_F(ModeStore, RangeWithoutItsPartsIsReportedAndWrittenAlone)
{
    struct Case {
        Values v;
        const char *expression;
        QByteArray text;
    };
    // In the first case Range is at index 0 of two entries, so 0+3 < 2 is false. The other cases
    // have enough entries and fail at the key one, two and three places behind Range. The
    // expression text is part of the logged message and is matched literally.
    const std::vector<Case> cases = {
        {values({{"Range", "R"}, {"Range_lo", "1"}}), "i+3 < values.size()", "[Mode-{00000001}]\nRange=R\n"},
        {values({{"Range", "R"}, {"X", "1"}, {"Range_up", "2"}, {"Range_htyp", "3"}, {"Y", "4"}}),
         "values[i+1].first == \"Range_lo\"", "[Mode-{00000001}]\nRange=R\nY=4\n"},
        {values({{"Range", "R"}, {"Range_lo", "1"}, {"Range_htyp", "3"}, {"Range_up", "2"}}),
         "values[i+2].first == \"Range_up\"", "[Mode-{00000001}]\nRange=R\n"},
        {values({{"Range", "R"}, {"Range_lo", "1"}, {"Range_up", "2"}, {"Z", "3"}}),
         "values[i+3].first == \"Range_htyp\"", "[Mode-{00000001}]\nRange=R\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expression);
        put({{1, c.v}});
        // Capturing starts after put, so that only what save reports is counted.
        MessageCapture log;
        QByteArray text;
        store.save(text);
        EXPECT_EQ(text.toStdString(), c.text.toStdString());
        EXPECT_EQ(log.containing(QStringLiteral("ScannerModeManager")).filter(QString::fromLatin1(c.expression)).size(),
                  1)
            << log.all().join(QLatin1Char('\n')).toStdString();
    }
}

// --- the questions of the workflows -------------------------------------------

TEST_F(ModeStore, GetModesMatchesCategoryAndObjectFlags)
{
    // The flags are read with their number prefix: "012" is octal, so 10, which is category 0 with
    // the object bits 2 and 8. "-1" sets every bit. Mode 6 has a category but no object bit,
    // "junk" gives no bits, and mode 5 has no ModeFlags entry, so none of these three is listed.
    // ModeFlags2 is a different key and changes nothing for mode 9.
    put({{1, values({{"ModeFlags", "0x01000011"}})},
         {2, values({{"ModeFlags", "-1"}})},
         {3, values({{"ModeFlags", "0x80000001"}})},
         {4, values({{"ModeFlags", "0x7F000002"}})},
         {5, values({{"ModeName", "no flags"}})},
         {6, values({{"ModeFlags", "0x02000000"}})},
         {7, values({{"ModeFlags", "012"}})},
         {8, values({{"ModeFlags", "junk"}})},
         {9, values({{"ModeFlags", "0xFF000004"}, {"ModeFlags2", "1"}})}});
    struct Case {
        quint8 category;
        quint32 flags;
        std::vector<quint32> uuids;
    };
    // In these cases 127 takes the categories 0 to 0x7F, 255 takes every category, and any other
    // number only its own: 128 finds mode 3 but not mode 2, whose category is 0xFF. The object
    // flags match when one of the lower 24 bits is shared, so 0xFF000000 finds nothing, not even
    // mode 2.
    const std::vector<Case> cases = {
        {127, 1, {1}},
        {127, 0xFFFFFF, {1, 4, 7}},
        {255, 0xFFFFFF, {1, 2, 3, 4, 7, 9}},
        {128, 0xFFFFFF, {3}},
        {1, 16, {1}},
        {2, 0xFFFFFF, {}},
        {0, 2, {7}},
        {255, 8, {2, 7}},
        {255, 0xFF000000, {}},
    };
    for (const Case &c : cases) {
        // Without the int() the quint8 would be printed as a character.
        SCOPED_TRACE(testing::Message() << int(c.category) << " " << std::hex << c.flags);
        std::vector<quint32> listed;
        for (const ScanMode *m : store.getModes(c.category, c.flags))
            listed.push_back(m->uuid);
        EXPECT_EQ(listed, c.uuids);
    }
}

// The controller's start mode is no mode of a scan: offered only where every
// category is asked for (the service's lists).
TEST_F(ModeStore, TheStartModeIsOfferedOnlyToTheServicesLists)
{
    // The start mode carries the same flags as mode 0x31, so category and object bits cannot tell
    // them apart. Only its uuid keeps it out of the offer.
    put({{0x31, values({{"ModeFlags", "1"}})},
         {0x80000001, values({{"ModeName", "Start mode"}, {"ModeFlags", "1"}})},
         {0x80000002, values({{"ModeFlags", "0x80000004"}})}});
    struct Case {
        quint8 category;
        std::vector<quint32> uuids;
    };
    for (const Case &c : std::vector<Case>{{127, {0x31}}, {0, {0x31}}, {255, {0x31, 0x80000001, 0x80000002}}}) {
        SCOPED_TRACE(int(c.category));
        std::vector<quint32> offered;
        for (const ScanMode *m : store.getOfferedModes(c.category, 0xFFFFFF))
            offered.push_back(m->uuid);
        // For 127 and 0 the start mode would match by its flags and is left out; for 255 it stays
        // in. The last mode is missing from the first two because its category is 0x80.
        EXPECT_EQ(offered, c.uuids);
    }
    // getModes itself still lists it.
    EXPECT_EQ(store.getModes(127, 1).size(), 2);
}

// setValue keeps a key unique within a mode and ties the translations to the name: they belong to
// one value of ModeName and go when that value changes.
TEST_F(ModeStore, SetValueKeepsOneEntryPerKeyAndTheNameRule)
{
    struct Case {
        const char *what;
        Values sets;
        Values result;
    };
    // In the third case no name was set before, and that counts as a change too, so the
    // ModeName_de set earlier is dropped. In the fourth the name is set to the value it already
    // has, and the translation stays. ModeNameX survives because the underscore is missing.
    const std::vector<Case> cases = {
        {"appended in order", values({{"A", "1"}, {"B", "2"}}), values({{"A", "1"}, {"B", "2"}})},
        {"replaced in place", values({{"A", "1"}, {"B", "2"}, {"A", "3"}}), values({{"A", "3"}, {"B", "2"}})},
        {"a new name drops the translations", values({{"ModeName_de", "x"}, {"X", "1"}, {"ModeName", "n"}}),
         values({{"X", "1"}, {"ModeName", "n"}})},
        {"the same name keeps them", values({{"ModeName", "n"}, {"ModeName_de", "x"}, {"ModeName", "n"}}),
         values({{"ModeName", "n"}, {"ModeName_de", "x"}})},
        {"a changed name drops them", values({{"ModeName", "n"}, {"ModeName_de", "x"}, {"ModeName", "m"}}),
         values({{"ModeName", "m"}})},
        {"keys are case-sensitive; only 'ModeName_' keys are translations",
         values({{"modename", "a"}, {"ModeNameX", "b"}, {"ModeName", "c"}}),
         values({{"modename", "a"}, {"ModeNameX", "b"}, {"ModeName", "c"}})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ScanMode m;
        for (const auto &e : c.sets)
            m.setValue(e.first, e.second);
        EXPECT_EQ(m.values, c.result);
    }
}

TEST_F(ModeStore, NamesByLanguage)
{
    // uuidToModeName is given no language and goes by this locale, which is why mode 8 is "B"
    // further down and not "A".
    LanguageManager::getInstance()->setLocale(QLocale(QStringLiteral("de_DE")));
    struct Case {
        Values v;
        const char *language;
        const char *name;
    };
    // A language without a translation falls back to ModeName, as "ja" does here, and so does a
    // translation that is present but empty. Without a ModeName there is nothing to fall back to:
    // another language's translation is not used in its place.
    const std::vector<Case> cases = {
        {values({{"ModeName", "A"}, {"ModeName_de", "B"}}), "", "B"},
        {values({{"ModeName", "A"}, {"ModeName_de", "B"}}), "ja", "A"},
        {values({{"ModeName", "A"}, {"ModeName_de", ""}}), "", "A"},
        {values({{"ModeName_de", "B"}}), "fr", ""},
        {values({}), "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.language << " -> " << c.name);
        EXPECT_EQ(mode(c.v).getNameLanguage(QString::fromLatin1(c.language)), QString::fromUtf8(c.name));
    }

    put({{7, values({{"ModeFlags", "1"}})}, {8, values({{"ModeName", "A"}, {"ModeName_de", "B"}})}});
    // A stored mode without a name gives an empty string; the "Unknown Mode" text is for a uuid
    // that is not stored. It shows the uuid in decimal, so 0x80000002 appears as 2147483650.
    EXPECT_EQ(store.uuidToModeName(7), QString());
    EXPECT_EQ(store.uuidToModeName(8), QStringLiteral("B"));
    EXPECT_EQ(store.uuidToModeName(5), QStringLiteral("Unknown Mode(5)"));
    EXPECT_EQ(store.uuidToModeName(0x80000002), QStringLiteral("Unknown Mode(2147483650)"));

    // The codec depends on the key and not on the locale, which is still German here.
    EXPECT_EQ(store.codecForModeName(QStringLiteral("ModeName_ja"))->name(), QByteArray("Shift_JIS"));
    EXPECT_EQ(store.codecForModeName(QStringLiteral("ModeName_de"))->mibEnum(), 4) << "ISO 8859-1";
}

// --- changing the modes ------------------------------------------------------

TEST_F(ModeStore, AddModeTakesTheNextUuid)
{
    struct Case {
        std::vector<quint32> stored;
        quint32 added;
    };
    // Normally the highest uuid plus one, and gaps are not filled: after 3 and 0x80000004 comes
    // 0x80000005, not 4. After 0xFFFFFFFF the sum would wrap to 0, which is no mode's uuid, so the
    // lowest free one from 1 upwards is taken: 3 when 1 and 2 are in use.
    const std::vector<Case> cases = {
        {{}, 1},
        {{3, 0x80000004}, 0x80000005},
        {{0xFFFFFFFF}, 1},
        {{1, 2, 0xFFFFFFFF}, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "after " << (c.stored.empty() ? 0 : c.stored.back()));
        Modes modes;
        for (quint32 uuid : c.stored)
            modes[uuid] = values({{"X", "1"}});
        put(modes);
        ScanMode added = mode(values({{"ModeName", "new"}}));
        // A uuid that the caller brings along is ignored. The mode is stored under the returned
        // one only, and the stored copy carries that uuid.
        added.uuid = 77;
        EXPECT_EQ(store.addMode(added), c.added);
        ASSERT_NE(store.getMode(c.added), nullptr);
        EXPECT_EQ(store.getMode(c.added)->uuid, c.added);
        EXPECT_EQ(store.getMode(c.added)->values, added.values);
        EXPECT_EQ(store.getMode(77), nullptr);
    }
}

TEST_F(ModeStore, SetRemoveAndCopy)
{
    put({{3, values({{"ModeName", "A"}, {"ModeName_de", "B"}, {"PMT_HV", "600"}})}});
    ScanMode changed = mode(values({{"ModeName", "C"}}));
    changed.uuid = 4;
    // setMode only replaces. A uuid that the store lacks is refused and no entry is made for it;
    // new modes go through addMode.
    EXPECT_FALSE(store.setMode(changed));
    EXPECT_EQ(store.getMode(4), nullptr);
    changed.uuid = 3;
    EXPECT_TRUE(store.setMode(changed));
    EXPECT_EQ(store.getMode(3)->values, changed.values);

    // setMode above replaced the values as a whole, so translation and voltage are gone and have
    // to be put back for the copy.
    put({{3, values({{"ModeName", "A"}, {"ModeName_de", "B"}, {"PMT_HV", "600"}})}});
    LanguageManager::getInstance()->setLocale(QLocale(QStringLiteral("de_DE")));
    // The copy is named after the name in the current language, hence "Copy of B". Setting the new
    // ModeName drops the translations, which would otherwise still name the original. The uuid 0
    // marks a mode that is not stored yet; addMode gives it one.
    const ScanMode copy = store.createCopyMode(3);
    EXPECT_EQ(copy.uuid, 0u);
    EXPECT_EQ(copy.values, values({{"ModeName", "Copy of B"}, {"PMT_HV", "600"}}));
    EXPECT_EQ(store.getMode(3)->values.size(), 3) << "the stored mode is not changed";
    // An unknown uuid gives a mode without values instead of an error, so a caller has to check
    // for that.
    EXPECT_TRUE(store.createCopyMode(9).values.isEmpty());

    EXPECT_FALSE(store.removeMode(9));
    EXPECT_TRUE(store.removeMode(3));
    EXPECT_EQ(store.getMode(3), nullptr);
    QByteArray text;
    store.save(text);
    EXPECT_TRUE(text.isEmpty());
}

// --- the mode metadata ---------------------------------------------------------

struct Group {
    QString path;
    QStringList names;
    bool operator==(const Group &o) const { return path == o.path && names == o.names; }
};

// GoogleTest finds this by its name and argument types and uses it to print a Group when a
// comparison fails. Without it the failure would show raw bytes.
void PrintTo(const Group &g, std::ostream *os)
{
    *os << g.path.toStdString() << " [" << g.names.join(QLatin1Char(' ')).toStdString() << "]";
}

// Brings the store's groups into a form that can be compared as a whole. The visible groups have
// an index of their own, so count and parameters must come from the same pair of getters.
std::vector<Group> groups(const ScannerModeManager &s, bool visible)
{
    std::vector<Group> out;
    const int n = visible ? s.getNumOfVisibleGroups() : s.getNumOfGroups();
    for (int i = 0; i < n; ++i) {
        const QList<ModeParam> params = visible ? s.getParamsOfVisibleGroup(i) : s.getParamsOfGroup(i);
        // The getters return parameters only, so the path is taken from the first one. The loop
        // then checks that the others in the group carry the same path.
        Group g{params.isEmpty() ? QString() : params.first().group, {}};
        for (const ModeParam &p : params) {
            EXPECT_EQ(p.group, g.path);
            g.names.append(p.name);
        }
        out.push_back(g);
    }
    return out;
}

ModeParam param(const ScannerModeManager &s, const QString &group, const QString &name)
{
    for (int i = 0; i < s.getNumOfGroups(); ++i)
        for (const ModeParam &p : s.getParamsOfGroup(i))
            if (p.group == group && p.name == name)
                return p;
    // The test is marked as failed but goes on with a default parameter, so the remaining cases of
    // the table still run.
    ADD_FAILURE() << "no parameter " << group.toStdString() << " " << name.toStdString();
    return ModeParam();
}

TEST_F(ModeStore, MetaDataGroupsInOrder)
{
    const QByteArray xml = fixture();
    ASSERT_FALSE(xml.isEmpty());
    // The second round shows that a load replaces the groups and starts the numbering of the
    // unnamed ones afresh. Otherwise there would be doubled parameters or a notnamedgroup3.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first load" : "the same file again");
        ASSERT_TRUE(store.loadMetaData(xml));
        // Laser stands in a second Operations element at the end of the file, as the walk test
        // below shows. The store merges it into the first group of that path, behind Mirror.
        const std::vector<Group> all = {
            {"root", {"ModeName", "ModeFlags"}},
            {"root.Operations", {"PMT_HV", "Mirror", "Laser"}},
            {"root.Operations.Grey_value_range", {"Range_lo", "Range_up", "Range_htyp"}},
            {"root.Wrapper.Inner", {"lo"}},
            {"root.notnamedgroup1", {"Res_X"}},
            {"root.notnamedgroup2", {"Hidden"}},
        };
        EXPECT_EQ(groups(store, false), all);
        // Hidden parameters are taken out first, and a group with none left is dropped: ModeFlags
        // is missing from root, and notnamedgroup2 is missing altogether.
        const std::vector<Group> visible = {
            {"root", {"ModeName"}},
            {"root.Operations", {"PMT_HV", "Mirror", "Laser"}},
            {"root.Operations.Grey_value_range", {"Range_lo", "Range_up", "Range_htyp"}},
            {"root.Wrapper.Inner", {"lo"}},
            {"root.notnamedgroup1", {"Res_X"}},
        };
        EXPECT_EQ(groups(store, true), visible);
    }
    // An index outside the range, on either side, gives an empty list.
    EXPECT_TRUE(store.getParamsOfGroup(-1).isEmpty());
    EXPECT_TRUE(store.getParamsOfGroup(store.getNumOfGroups()).isEmpty());
    EXPECT_TRUE(store.getParamsOfVisibleGroup(store.getNumOfVisibleGroups()).isEmpty());
}

TEST_F(ModeStore, MetaDataParameterFields)
{
    ASSERT_TRUE(store.loadMetaData(fixture()));
    using Pairs = QList<QPair<QString, QString>>;
    struct Case {
        const char *group;
        const char *name;
        const char *type;
        bool visible;
        bool hasRange;
        qint32 min, max;
        const char *defaultValue;
        const char *unit;
        Pairs valueSet;
        QStringList unitValueSet;
        const char *value;
    };
    // Only the bounds and the default are converted to ppm, and only for Range_lo and Range_up:
    // Range_htyp in the same group keeps its "%" and its 0 to 3. The parameter "lo" in
    // root.Wrapper.Inner keeps name, unit and default as well, since the rule goes by the group's
    // path. value is separate from the default: PMT_HV has 600 against 850.
    const std::vector<Case> cases = {
        {"root", "ModeName", "string", true, false, 0, 0, "New mode", "", {}, {}, ""},
        {"root", "ModeFlags", "integer", false, false, 0, 0, "0x01000001", "", {}, {}, ""},
        {"root.Operations", "PMT_HV", "integer", true, true, 0, 1250, "850", "V", {}, {"V", "kV"}, "600"},
        {"root.Operations", "Mirror", "boolean", true, false, 0, 0, "0", "", {{"off", "0"}, {"on", "1"}}, {}, ""},
        // The grey-value range: percent held in ppm, bounds kept in 32 bits.
        {"root.Operations.Grey_value_range", "Range_lo", "double", true, true, 0, 1000000, "25000", "ppm", {}, {}, ""},
        {"root.Operations.Grey_value_range",
         "Range_up",
         "double",
         true,
         true,
         std::numeric_limits<qint32>::min(),
         std::numeric_limits<qint32>::max(),
         "1",
         "ppm",
         {},
         {},
         ""},
        {"root.Operations.Grey_value_range", "Range_htyp", "integer", true, true, 0, 3, "2", "%", {}, {}, ""},
        {"root.Wrapper.Inner", "lo", "", true, false, 0, 0, "3", "%", {}, {}, ""},
        {"root.notnamedgroup1", "Res_X", "integer", true, true, 0, 400, "100", "", {}, {}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ModeParam p = param(store, QString::fromLatin1(c.group), QString::fromLatin1(c.name));
        EXPECT_EQ(p.type, QString::fromLatin1(c.type));
        EXPECT_EQ(p.visible, c.visible);
        EXPECT_EQ(p.hasRange, c.hasRange);
        EXPECT_EQ(p.rangeMin, c.min);
        EXPECT_EQ(p.rangeMax, c.max);
        EXPECT_EQ(p.defaultValue, QString::fromLatin1(c.defaultValue));
        EXPECT_EQ(p.unitValue, QString::fromLatin1(c.unit));
        EXPECT_EQ(p.valueSet, c.valueSet);
        EXPECT_EQ(p.unitValueSet, c.unitValueSet);
        EXPECT_EQ(p.value, QString::fromLatin1(c.value));
    }
}

TEST_F(ModeStore, MetaDataConversionsAndFailures)
{
    // The ppm default: to single precision, a half rounding up; a bound of
    // another unit keeps its numbers.
    struct Case {
        const char *lo;
        const char *unit;
        const char *defaultValue;
        qint32 max;
    };
    // One percent is 10000 ppm, so 1.5 becomes 15000 and the bound 100 becomes 1000000. 0.00005
    // gives 0.5 and rounds up to 1, while -0.00005 gives -0.5 and rounds up to 0. A default that
    // is no number becomes 0. In ppm already, "2.5" stays as it is written and is not rounded.
    const std::vector<Case> cases = {
        {"1.5", "%", "15000", 1000000}, {"0.00005", "%", "1", 1000000}, {"-0.00005", "%", "0", 1000000},
        {"", "%", "0", 1000000},        {"x", "%", "0", 1000000},       {"-1.5", "%", "-15000", 1000000},
        {"2.5", "ppm", "2.5", 100},     {"2.5", "", "2.5", 100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.lo << " " << c.unit);
        // Both group names are needed in this nesting, because the conversion and the prefix
        // "Range_" apply only to the path root.Operations.Grey_value_range. The parameter is
        // called just "lo" in the XML and is looked up as Range_lo below.
        const QByteArray xml = QByteArray("<mode><paramDescription><paramGroup name=\"Operations\"><paramDescription>"
                                          "<paramGroup name=\"Grey_value_range\"><paramDescription><param name=\"lo\">"
                                          "<defaultValue>") +
                               c.lo + "</defaultValue><range><max>100</max></range><unit><unitValue>" + c.unit +
                               "</unitValue></unit></param></paramDescription></paramGroup></paramDescription>"
                               "</paramGroup></paramDescription></mode>";
        ASSERT_TRUE(store.loadMetaData(xml));
        const ModeParam p = param(store, QStringLiteral("root.Operations.Grey_value_range"),
                                  QStringLiteral("Range_lo"));
        EXPECT_EQ(p.defaultValue, QString::fromLatin1(c.defaultValue));
        EXPECT_EQ(p.rangeMax, c.max);
    }

    // Loads a full set first, so that the zero groups expected below can only come from the failed
    // load clearing them.
    ASSERT_TRUE(store.loadMetaData(fixture()));
    {
        MessageCapture log;
        EXPECT_FALSE(store.loadMetaData(QByteArray("not < xml")));
        EXPECT_EQ(store.getNumOfGroups(), 0);
        EXPECT_EQ(store.getNumOfVisibleGroups(), 0);
        EXPECT_EQ(log.containing(QStringLiteral("parse of oNetMode failed")).size(), 1);
    }
    ASSERT_TRUE(store.loadMetaData(fixture()));
    {
        MessageCapture log;
        // Well-formed XML, but the root element is called "modes" and not "mode". It is refused
        // and the groups are cleared as for broken XML, though without a critical message.
        EXPECT_FALSE(
            store.loadMetaData(QByteArray("<modes><paramDescription><param name=\"A\"/></paramDescription></modes>")));
        EXPECT_EQ(store.getNumOfGroups(), 0);
        EXPECT_TRUE(log.containing(QStringLiteral("Critical")).isEmpty());
    }
}

// What the walk reports, in order.
class Recorder : public ScannerModeManager::IModeVisitor {
public:
    // The events form one flat list, and leaveGroup carries no name. Which group is left follows
    // from the order, so enter and leave have to be balanced.
    void enterGroup(const QString &name) override { events << QStringLiteral("enter ") + name; }
    void enterParameter(const ModeParam &p) override { events << p.group + QLatin1Char(':') + p.name; }
    void leaveGroup() override { events << QStringLiteral("leave"); }
    QStringList events;
};

TEST_F(ModeStore, TheWalkReportsALevelsParametersBeforeItsGroups)
{
    Recorder r;
    ASSERT_TRUE(store.parseMetaData(fixture(), r));
    // The walk gives the file as it stands: the names are still "lo", "up" and "htyp", and
    // Operations is entered twice. The prefix and the merging are added by loadMetaData. The root
    // level has no enter or leave of its own.
    const QStringList expected = {
        "root:ModeName",
        "root:ModeFlags",
        "enter Operations",
        "root.Operations:PMT_HV",
        "root.Operations:Mirror",
        "enter Grey_value_range",
        "root.Operations.Grey_value_range:lo",
        "root.Operations.Grey_value_range:up",
        "root.Operations.Grey_value_range:htyp",
        "leave",
        "leave",
        "enter Wrapper",
        "enter Inner",
        "root.Wrapper.Inner:lo",
        "leave",
        "leave",
        "enter notnamedgroup1",
        "root.notnamedgroup1:Res_X",
        "leave",
        "enter notnamedgroup2",
        "root.notnamedgroup2:Hidden",
        "leave",
        "enter Operations",
        "root.Operations:Laser",
        "leave",
    };
    EXPECT_EQ(r.events, expected);
}

TEST_F(ModeStore, NewModeHoldsEveryParameterWithItsDefault)
{
    ASSERT_TRUE(store.loadMetaData(fixture()));
    const ScanMode m = store.createNewMode();
    EXPECT_EQ(m.uuid, 0u);
    // Eleven parameters give twelve entries, because the word for Range is put in front of
    // Range_lo. Those four must stay together in this order, or save cannot join them into one
    // line. Hidden parameters are included, and the group paths are dropped, so the "lo" of the
    // inner group stands here under its bare name.
    EXPECT_EQ(m.values, values({{"ModeName", "New mode"},
                                {"ModeFlags", "0x01000001"},
                                {"PMT_HV", "850"},
                                {"Mirror", "0"},
                                {"Laser", "8"},
                                {"Range", "AutoGrayRange"},
                                {"Range_lo", "25000"},
                                {"Range_up", "1"},
                                {"Range_htyp", "2"},
                                {"lo", "3"},
                                {"Res_X", "100"},
                                {"Hidden", "7"}}));
}

// --- with a command layer -------------------------------------------------------

class ModeStoreWithCommand : public ModeStore {
protected:
    void SetUp() override
    {
        // The base class has to run first: it registers a "Command" of its own and removes it
        // again by name, which would otherwise hit the one registered below.
        ModeStore::SetUp();
        command.modeList = "[Mode-{00000001}]\nModeName=one\n[Mode-{00000002}]\nModeName=two\n"
                           "[Mode-{00000003}]\nModeName=three\n";
        AbstractConnector::appendConnector(QStringLiteral("Command"), &command);
    }
    // The registered object is a member of the fixture, so it has to be taken out before the
    // fixture is destroyed.
    void TearDown() override { AbstractConnector::removeConnector(QStringLiteral("Command")); }
    PlayedCommand command;
};

TEST_F(ModeStore, WithoutCommandLayerNothingIsExchanged)
{
    // Mode and metadata are filled in from texts, which needs no command layer. The checks below
    // can then show that the three failed calls leave both untouched.
    put({{5, values({{"ModeName", "kept"}})}});
    store.loadMetaData(fixture());
    MessageCapture log;
    EXPECT_FALSE(store.load());
    EXPECT_FALSE(store.save());
    EXPECT_FALSE(store.loadMetaData());
    EXPECT_NE(store.getMode(5), nullptr);
    EXPECT_EQ(store.getNumOfGroups(), 6);
    // One critical message for each of the three calls.
    EXPECT_EQ(log.containing(QStringLiteral("Critical")).filter(QStringLiteral(" command ")).size(), 3)
        << log.all().join(QLatin1Char('\n')).toStdString();
}

TEST_F(ModeStoreWithCommand, LoadReadsTheControllersTextAndKeepsTheModesWhenItFails)
{
    ASSERT_TRUE(store.load());
    EXPECT_EQ(store.uuidToModeName(2), QStringLiteral("two"));
    command.readResult = -1;
    // The list changes together with the result code. If the store took the text in spite of the
    // failure, mode 9 would appear and mode 2 would be gone.
    command.modeList = "[Mode-{00000009}]\nModeName=nine\n";
    EXPECT_FALSE(store.load());
    EXPECT_EQ(store.uuidToModeName(2), QStringLiteral("two"));
    EXPECT_EQ(store.getMode(9), nullptr);
}

TEST_F(ModeStoreWithCommand, SaveRemovesTheModesTheStoreNoLongerHolds)
{
    // The load is what makes the store remember that the controller holds 1, 2 and 3. Without it
    // save would have nothing to compare with and would send no removals.
    ASSERT_TRUE(store.load());
    ASSERT_TRUE(store.removeMode(2));
    ASSERT_TRUE(store.removeMode(3));
    // A uuid the controller still holds for a removed mode is not given again.
    EXPECT_EQ(store.addMode(mode(values({{"ModeName", "new"}}))), 4u);

    command.removalCodes[3] = -2349; // refused
    // The text has been sent and mode 2 is removed; the result is false only because of mode 3. A
    // false from save therefore does not mean that nothing has changed at the controller.
    EXPECT_FALSE(store.save());
    ASSERT_EQ(command.sent.size(), 1);
    QByteArray text;
    store.save(text);
    EXPECT_EQ(command.sent.last(), text);
    EXPECT_EQ(command.removals, (QList<quint32>{2, 3}));

    // The refused one again; a mode the controller no longer has counts as
    // removed.
    command.removalCodes[3] = -62;
    EXPECT_TRUE(store.save());
    // Mode 2 is not asked for again, since its removal succeeded the first time. The next save
    // finds nothing left to remove and the count stays at 3.
    EXPECT_EQ(command.removals, (QList<quint32>{2, 3, 3}));
    EXPECT_TRUE(store.save());
    EXPECT_EQ(command.removals.size(), 3);

    // A refused text: no removal is tried.
    ASSERT_TRUE(store.load());
    ASSERT_TRUE(store.removeMode(1));
    command.writeResult = -1;
    // The text goes first and the removals follow only once it is accepted, so the controller
    // loses no mode while the new list has not arrived.
    EXPECT_FALSE(store.save());
    EXPECT_EQ(command.removals.size(), 3);
    // A controller without removal.
    command.writeResult = 0;
    // Mode 1 is still waiting for its removal from the refused save. Without this property the
    // controller cannot do it, and save leaves it at that and still succeeds.
    command.properties.remove(QStringLiteral("ModeRemove"));
    EXPECT_TRUE(store.save());
    EXPECT_EQ(command.removals.size(), 3);
}

TEST_F(ModeStoreWithCommand, SaveSendsNoTextTheControllerCouldNotHandOutAgain)
{
    // Each mode's section is about 1 KiB; the text and its zero byte must
    // fit into the controller's 32000 bytes.
    const QString filler(1000, QLatin1Char('x'));
    Modes modes;
    // A section is 1024 bytes: 18 for its header line and 1006 for "Note=", the filler and the
    // line end. With two line feeds between sections, 40 modes make 41038 bytes, well above the
    // limit.
    for (quint32 uuid = 1; uuid <= 40; ++uuid)
        modes[uuid] = {qMakePair(QStringLiteral("Note"), filler)};
    put(modes);
    QByteArray text;
    for (;;) {
        store.save(text);
        // Taking away the last mode each time ends at 31 modes with 31804 bytes; 32 modes would
        // still be 32830.
        if (text.size() < 32000)
            break;
        ASSERT_TRUE(store.removeMode(store.getLastUuid()));
    }
    ASSERT_TRUE(store.save());
    EXPECT_EQ(command.sent.size(), 1);
    // Grow the text to exactly 32000 bytes: one byte too many with its zero.
    ScanMode last = *store.getMode(store.getLastUuid());
    // With 31804 bytes this is 31999 - 31804 - 5 + 1 = 191 characters. "Pad=" and the line end add
    // 5, so the text grows by 196 bytes to 32000.
    last.setValue(QStringLiteral("Pad"), QString(31999 - text.size() - int(qstrlen("Pad=\n")) + 1, QLatin1Char('p')));
    ASSERT_TRUE(store.setMode(last));
    store.save(text);
    ASSERT_EQ(text.size(), 32000);
    MessageCapture log;
    EXPECT_FALSE(store.save());
    // Still the one text from the save before: the size is checked ahead of sending, so the
    // controller keeps its last complete list.
    EXPECT_EQ(command.sent.size(), 1);
    EXPECT_EQ(log.containing(QStringLiteral("not sent")).size(), 1);
}

TEST_F(ModeStoreWithCommand, MetaDataFromTheController)
{
    // The description ends at the zero byte. What follows it is not XML and would make the parse
    // fail if it were passed on.
    command.metaData = fixture() + QByteArray(1, '\0') + "trailing bytes";
    ASSERT_TRUE(store.loadMetaData());
    EXPECT_EQ(store.getNumOfGroups(), 6);

    // A failed read keeps the groups.
    command.metaDataResult = -1;
    {
        MessageCapture log;
        EXPECT_FALSE(store.loadMetaData());
        // Told as a missing description, not as an internal error.
        EXPECT_EQ(log.containing(QStringLiteral("gives no mode description (/opt/ONetMode.xml, result -1)")).size(), 1);
        EXPECT_TRUE(log.containing(QStringLiteral(" 432 ")).isEmpty());
    }
    EXPECT_EQ(store.getNumOfGroups(), 6);

    // A file that is not XML: every new mode tries to load it again.
    command.metaDataResult = 0;
    command.metaData = "not xml";
    // Unlike the failed read above, this read succeeds and the parse fails, so the groups are
    // cleared. With no groups left, createNewMode asks the controller again.
    EXPECT_FALSE(store.loadMetaData());
    const int reads = command.metaDataReads;
    EXPECT_TRUE(store.createNewMode().values.isEmpty());
    EXPECT_TRUE(store.createNewMode().values.isEmpty());
    EXPECT_EQ(command.metaDataReads, reads + 2);
    command.metaData = fixture();
    // The third attempt gets a readable file, and the mode comes out complete in the same call.
    // From then on the groups are there, so the next new mode causes no further read.
    EXPECT_EQ(store.createNewMode().values.size(), 12);
    EXPECT_EQ(command.metaDataReads, reads + 3);
    store.createNewMode();
    EXPECT_EQ(command.metaDataReads, reads + 3);
}

} // namespace
