// The device identity and variant of the start screen's step 5 over a
// fixture database: what DeviceId, Version and DeviceConfig turn into, the
// switches of the NDT, Kanvo-only and Japanese variants, and the move of the
// dealer address to Marketeer/Line_1..5, which never loses an old value.
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "connectorwatch.h"
#include "fileconnector.h"
#include "languagemanager.h"
#include "propertydatabase.h"
#include "scannerinitscreen.h"
#include "waitfor.h"

namespace {

// The three operations, as step 5 calls them.
class IdentityScreen : public ScannerInitScreen {
public:
    using ScannerInitScreen::ScannerInitScreen;
    // Runs the three back to back with no event-loop turn between them, so a case sees their
    // combined result, not that of one of them.
    void runStep5Identity()
    {
        initStaticVariables();
        initDeviceVariant();
        checkForFirmwareUpdateChanges();
    }
};

// A value that stands for a key the database does not hold.
const char *const Missing = "<missing>";

using Keys = std::vector<std::pair<const char *, const char *>>;

// The database before each case.
const Keys Base = {
    {"DeviceId", "Scanner 4870-000-10 1"},
    {"Version", ""},
    {"DeviceConfig", ""},
    {"GuiVersion", ""},
    {"Device/Serialnumber", "old"},
    {"Device/Itemnumber", "old"},
    {"Device/Name", "old"},
    {"Device/VersionFw", "old"},
    {"gui/ObjectSelection", ""},
    {"ObjectEnable/Intra", "1"},
    {"ObjectEnable/IntraChild", "1"},
    {"ObjectEnable/Others", "1"},
    {"Workflows/Name_1", "ScannerWorkflowScan"},
    {"Workflows/Name_2", "ScannerWorkflowScanQuickIntra"},
    {"Workflows/Name_10", "ScannerWorkflowScanQuickIntra"},
    {"Workflows/Text_2", "ScannerWorkflowScanQuickIntra"},
    {"Workflows/Name_x", "ScannerWorkflowScanQuickIntra"},
    {"Workflows/Names_3", "ScannerWorkflowScanQuickIntra"},
    {"JobDescription/PatientFirstNameEnabled", "1"},
    {"JobDescription/XRayStationEnabled", "1"},
    {"JobDescription/XRaySettingsEnabled", "1"},
    {"variables/DoseInquiryOnImageDelete", "1"},
    {"Marketeer/Line_1", "L1"},
    {"Marketeer/Line_2", "L2"},
    {"Marketeer/Line_3", "L3"},
    {"Marketeer/Line_4", "L4"},
    {"Marketeer/Line_5", "L5"},
    {"Marketeer/Name", Missing},
    {"Marketeer/Street", Missing},
    {"Marketeer/City", Missing},
    {"Marketeer/Code", Missing},
    {"Marketeer/Tel", Missing},
};

// Both lists name the same four keys, which Base sets to "1". Zeros therefore prove that the
// variant code wrote them.
const Keys JapaneseSwitchesOff = {{"JobDescription/PatientFirstNameEnabled", "0"},
                                  {"JobDescription/XRayStationEnabled", "0"},
                                  {"JobDescription/XRaySettingsEnabled", "0"},
                                  {"variables/DoseInquiryOnImageDelete", "0"}};
// The same values as in Base, so this list proves that the four switches were left alone: the
// Tarsel keeps them under a Japanese locale, the Pemo under a German one.
const Keys JapaneseSwitchesOn = {{"JobDescription/PatientFirstNameEnabled", "1"},
                                 {"JobDescription/XRayStationEnabled", "1"},
                                 {"JobDescription/XRaySettingsEnabled", "1"},
                                 {"variables/DoseInquiryOnImageDelete", "1"}};

// Tarsel and Kanvo share DeviceType 21 and differ only in KanvoView, so the case that hides the
// objects hangs on that one line.
const char *const Tarsel = "[System]\nDeviceType=21\nKanvoView=0\n";
const char *const Kanvo = "[System]\nDeviceType=21\nKanvoView=1\n";
const char *const Pemo = "[System]\nDeviceType=32\n";

// One row of the table. The last two members have defaults, so a row names them only when it needs
// another locale or no connector; the members are filled in order, which is why the last row
// spells out "de_DE" as well.
struct Case {
    const char *what;
    Keys given;
    // Only the keys listed here are checked, so a case must also list what has to stay as it was.
    Keys expected;
    const char *locale = "de_DE";
    bool withPropConnector = true;
};

// Takes the first list by value, so Base itself stays as it is. A key in both lists then occurs
// twice, and since the test writes the pairs in order the case's value wins: DeviceId is first
// "Scanner 4870-000-10 1", then "12345".
Keys operator+(Keys a, const Keys &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The identity is expected to be split from the right: the last field of "Foo Bar 4871-000-93
// 12345" is the serial number, the one before it the article number, and the rest the name. With a
// Kanvo, only Workflows/Name_ keys ending in a number lose the quick intra-oral value, so Name_2
// and Name_10 become empty while Name_x, Names_3 and Text_2 keep it. Every key in a row also
// stands in Base, so no row depends on the rows before it.
const Case Cases[] = {
    {"name, article and serial number",
     {{"DeviceId", "Foo Bar 4871-000-93 12345"}, {"Version", "2.0.1"}},
     {{"Device/Name", "Foo Bar"},
      {"Device/Itemnumber", "4871-000-93"},
      {"Device/Serialnumber", "12345"},
      {"Device/VersionFw", "2.0.1"},
      {"GuiVersion", "1.2.1.2053 from Orvalo2_R1.2.1"}}},
    {"several blanks count as one",
     {{"DeviceId", "  Foo   Bar  4871-000-93    12345 "}},
     {{"Device/Itemnumber", "4871-000-93"}, {"Device/Serialnumber", "12345"}}},
    {"two fields: no name",
     {{"DeviceId", "4871-000-93 12345"}},
     {{"Device/Name", ""}, {"Device/Itemnumber", "4871-000-93"}, {"Device/Serialnumber", "12345"}}},
    {"one field: the serial number",
     {{"DeviceId", "12345"}},
     {{"Device/Name", ""}, {"Device/Itemnumber", ""}, {"Device/Serialnumber", "12345"}}},
    {"nothing reported: empty identity, no variant",
     {{"DeviceId", Missing}, {"Version", Missing}, {"DeviceConfig", Missing}},
     Keys{{"Device/Name", ""},
          {"Device/Itemnumber", ""},
          {"Device/Serialnumber", ""},
          {"Device/VersionFw", ""},
          {"gui/ObjectSelection", ""},
          {"ObjectEnable/Intra", "1"}}},
    {"Tarsel with the NDT article number",
     {{"DeviceId", "HD ZT58 4871-000-93-01 777"}, {"DeviceConfig", Tarsel}},
     {{"gui/ObjectSelection", "Ndt"},
      {"ObjectEnable/Intra", "1"},
      {"Workflows/Name_2", "ScannerWorkflowScanQuickIntra"}}},
    {"Pemo with the NDT article number",
     {{"DeviceId", "HD ZT58 4871-000-93-01 777"}, {"DeviceConfig", Pemo}},
     {{"gui/ObjectSelection", ""}}},
    {"Tarsel, another article number",
     {{"DeviceId", "HD ZT58 4871-000-94 777"}, {"DeviceConfig", Tarsel}},
     {{"gui/ObjectSelection", ""}}},
    {"Kanvo only: objects hidden, the quick intra-oral workflow not offered",
     {{"DeviceId", "HD ZT58 4871-000-93 777"}, {"DeviceConfig", Kanvo}},
     {{"gui/ObjectSelection", ""},
      {"ObjectEnable/Intra", "-1"},
      {"ObjectEnable/IntraChild", "-1"},
      {"ObjectEnable/Others", "-1"},
      {"Workflows/Name_1", "ScannerWorkflowScan"},
      {"Workflows/Name_2", ""},
      {"Workflows/Name_10", ""},
      {"Workflows/Text_2", "ScannerWorkflowScanQuickIntra"},
      {"Workflows/Name_x", "ScannerWorkflowScanQuickIntra"},
      {"Workflows/Names_3", "ScannerWorkflowScanQuickIntra"}}},
    {"Japanese on the Pemo", {{"DeviceConfig", Pemo}}, JapaneseSwitchesOff, "ja_JP"},
    {"Japanese without a device type", {}, JapaneseSwitchesOff, "ja_JP"},
    {"Japanese on the Tarsel", {{"DeviceConfig", Tarsel}}, JapaneseSwitchesOn, "ja_JP"},
    {"German on the Pemo", {{"DeviceConfig", Pemo}}, JapaneseSwitchesOn},
    {"the dealer address moved, an empty line keeps the line before",
     {{"Marketeer/Name", "Dental Depot"},
      {"Marketeer/Street", "Hauptstr. 1"},
      {"Marketeer/City", "Berlin"},
      {"Marketeer/Code", ""},
      {"Marketeer/Tel", "030 123"}},
     {{"Marketeer/Line_1", "Dental Depot"},
      {"Marketeer/Line_2", "Hauptstr. 1"},
      {"Marketeer/Line_3", "Berlin"},
      {"Marketeer/Line_4", "L4"},
      {"Marketeer/Line_5", "030 123"},
      {"Marketeer/Name", Missing},
      {"Marketeer/Street", Missing},
      {"Marketeer/City", Missing},
      {"Marketeer/Code", Missing},
      {"Marketeer/Tel", Missing}}},
    {"an old key whose new key is missing stays with its value",
     {{"Marketeer/Name", "Dental Depot"}, {"Marketeer/Street", "Hauptstr. 1"}, {"Marketeer/Line_1", Missing}},
     {{"Marketeer/Name", "Dental Depot"},
      {"Marketeer/Line_1", Missing},
      {"Marketeer/Street", Missing},
      {"Marketeer/Line_2", "Hauptstr. 1"}}},
    {"no settings connector: the old keys stay",
     {{"Marketeer/Name", "Dental Depot"}},
     {{"Marketeer/Name", "Dental Depot"}, {"Marketeer/Line_1", "L1"}},
     "de_DE",
     false},
};

TEST(DeviceIdentity, Step5TurnsWhatTheControllerReportsIntoTheSettings)
{
    // Declared first and so destroyed last, after the screen and with it the connector that works
    // on the files in this folder.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    PropertyDatabase *db = PropertyDatabase::getInstance();
    // The settings connector that deletes the old keys; the screen deletes
    // it at its end, as the program's start screen does.
    {
        QFile ini(folder.filePath(QStringLiteral("prop.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    }
    auto *props = new FileConnector(nullptr, true);
    props->connectionString = folder.filePath(QStringLiteral("prop.ini")) + QLatin1Char(',') +
                              folder.filePath(QStringLiteral("prop_user.ini"));
    ConnectorWatch watch;
    // The watch is set before start(), so the report of the init cannot be missed.
    watch.watch(*props);
    AbstractConnector::appendConnector(QStringLiteral("PropConnector"), props);
    props->start();
    ASSERT_TRUE(waitFor([&] { return watch.inits == 1; }) && watch.success);
    IdentityScreen screen(nullptr);

    for (const Case &c : Cases) {
        SCOPED_TRACE(c.what);
        for (const auto &[key, value] : Base + c.given) {
            const QString k = QString::fromUtf8(key);
            // Removing first gives each key a new record, with nothing left from the case before,
            // and leaves a Missing key absent.
            db->remove(db->id(k));
            if (qstrcmp(value, Missing) != 0) {
                GenericValueRecord record;
                record.value = QString::fromUtf8(value);
                ASSERT_TRUE(db->insert(k, record)) << key;
            }
        }
        // Set for every case, since the default has to undo "ja_JP" from the rows before: "German
        // on the Pemo" follows three Japanese ones.
        LanguageManager::getInstance()->setLocale(QLocale(QString::fromLatin1(c.locale)));
        // Only the registration goes; props still points to the connector, which is put back after
        // the run.
        if (!c.withPropConnector)
            AbstractConnector::removeConnector(QStringLiteral("PropConnector"));

        screen.runStep5Identity();

        // The last row is such a case, so without this the test would end with the connector out
        // of the registry.
        if (!c.withPropConnector)
            AbstractConnector::appendConnector(QStringLiteral("PropConnector"), props);
        for (const auto &[key, value] : c.expected) {
            // The id tells an absent key from an empty value: -1 stands for no record, while a key
            // such as Workflows/Name_2 may be there and hold "". EXPECT rather than ASSERT lets
            // one run report every mismatch.
            const GenericValueRecord record = db->find(QString::fromUtf8(key));
            if (qstrcmp(value, Missing) == 0)
                EXPECT_EQ(record.id, -1) << key << " holds " << record.value.toStdString();
            else
                EXPECT_EQ(record.value.toStdString(), value) << key;
        }
    }
}

} // namespace
