// The quick scan workflows' roads in the process (scanworkflowfixture.h):
// the mode choice, the scanning step and the image browser are recorders,
// and the command layer is the plain recording one.
#include "imagedata.h"
#include "scannermodemanager.h"
#include "scannerworkflowscanfast.h"
#include "scanworkflowfixture.h"

namespace {

// Two intraoral modes, one OPG mode, one service mode of category 0x80.
const char *const AllModes = "[Mode-{00000031}]\nModeName=Intra\nModeFlags=0x01000001\n"
                             "[Mode-{00000032}]\nModeName=Intra fine\nModeFlags=0x01000001\n"
                             "[Mode-{0000001A}]\nModeName=OPG\nModeFlags=0x01000010\n"
                             "[Mode-{00000090}]\nModeName=Service\nModeFlags=0x80000001\n";
// A store without an intraoral mode. The intraoral workflow then has nothing to offer, and its
// road expects a message instead of the choice, with the mode keys untouched.
const char *const OpgOnly = "[Mode-{0000001A}]\nModeName=OPG\nModeFlags=0x01000010\n";

// The one key that the roads check afterwards. It is removed or preset before each road, and the
// one-mode OPG road expects it to stay absent although a mode was taken.
const QString QuickLast = QStringLiteral("Job/AcquisitionModeIDQuickLast");
const QString OpgLast = QStringLiteral("Job/AcquisitionModeIDQuickOpgLast");

class QuickScanTest : public ScanWorkflowTest {
protected:
    // The database, the screens and the command layer are set up once and shared by the tests of
    // the suite, so each test presets the keys it depends on.
    static void SetUpTestSuite()
    {
        registerScreens({"ScannerModeSelectionScreen", "ScannerWorkflowScanning", "ImageProcessorScreen"});
        RecordingCommand::instance();
        // Neither 0x99 nor 0x5 is the number of a mode in AllModes. A road that ends with these
        // values therefore shows that the workflow left the key alone.
        startSettings(
            "[imagedata]\nAcquisitionModeID=0x99\nLegacyObjectTypeID=UPPER\n[Job]\nAcquisitionModeIDLast=0x5\n");
    }
    void SetUp() override
    {
        // The card is put back for each test because some tests empty StoragePath in the shared
        // database.
        openOpener(command());
        fileRecord("StoragePath", {"/mnt/card"});
    }
    static RecordingCommand &command() { return RecordingCommand::instance(); }
};

// One screen of a road: the name expected on top and how it is answered
// ("!card" removes the storage card instead).
struct Turn {
    const char *screen;
    // An empty answer leaves the screen open, so that the next turn can act while it is shown; the
    // card roads need this.
    QVariantMap answer;
};

QVariantMap button(const char *id)
{
    return {{str("button"), str(id)}};
}
// A uuid of 0 means that Forward was pressed without a mode. The road using it expects 0x99 to
// stay current and no key to be remembered.
QVariantMap chosen(quint32 uuid)
{
    return {{str("button"), str("ButtonForward")}, {str("modeUuid"), uuid}};
}

struct Road {
    const char *name;
    const char *workflow;
    const char *modes;
    const char *quickLast; // null: the key is absent
    // From level 2 on the choice gets category 255 instead of 127. 127 lacks the bit 0x80 of the
    // service mode, 255 has it.
    int userLevel;
    std::vector<Turn> turns;
    // False when a screen of the workflow is still open after the last turn. The test closes it
    // before the next road.
    bool ended;             // the workflow has closed after the turns
    const char *modeId;     // imagedata/AcquisitionModeID afterwards
    // Stays 0x5 except in the one-mode OPG road, where the single mode is taken without a choice
    // and written here as 0x1a.
    const char *lastFull;   // Job/AcquisitionModeIDLast afterwards
    const char *quickAfter; // the remembered key afterwards (null: absent)
    // Result codes by command name, handed to the recording command. The default lets a road
    // without a refused command leave the field out.
    QMap<QString, int> failures = {};
};

std::vector<Road> roads()
{
    // A mode is remembered when it is chosen, not when scanning succeeds. In the second road 0x1a
    // has the flags 0x01000010 and is not intraoral, so the choice opens; 0x31 is chosen, scanning
    // is aborted, and both the current and the remembered key still end as 0x31.
    return {
        {"remembered mode goes straight to scanning",
         "ScannerWorkflowScanQuickAll",
         AllModes,
         "0x32",
         0,
         {{"ScannerWorkflowScanning", button("ButtonForward")}, {"ImageProcessorScreen", button("ButtonBack")}},
         true,
         "0x32",
         "0x5",
         "0x32"},
        // The all-class and the intraoral workflow share the key: a mode
        // remembered there is taken only when the workflow offers it.
        {"OPG mode remembered by the all-class workflow makes the intraoral one ask",
         "ScannerWorkflowScanQuickIntra",
         AllModes,
         "0x1a",
         0,
         {{"ScannerModeSelectionScreen", chosen(0x31)}, {"ScannerWorkflowScanning", button("ButtonAbort")}},
         true,
         "0x31",
         "0x5",
         "0x31"},
        {"service mode remembered below level 2 asks",
         "ScannerWorkflowScanQuickAll",
         AllModes,
         "0x90",
         0,
         {{"ScannerModeSelectionScreen", button("ButtonAbort")}},
         true,
         "0x99",
         "0x5",
         "0x90"},
        {"remembered mode no longer stored asks",
         "ScannerWorkflowScanQuickAll",
         AllModes,
         "0x77",
         0,
         {{"ScannerModeSelectionScreen", chosen(0x1a)}, {"ScannerWorkflowScanning", button("ButtonAbort")}},
         true,
         "0x1a",
         "0x5",
         "0x1a"},
        {"empty remembered key asks",
         "ScannerWorkflowScanQuickIntra",
         AllModes,
         "",
         0,
         {{"ScannerModeSelectionScreen", chosen(0x31)},
          {"ScannerWorkflowScanning", button("ButtonForward")},
          {"ImageProcessorScreen", button("ButtonOk")}},
         true,
         "0x31",
         "0x5",
         "0x31"},
        {"absent remembered key is created",
         "ScannerWorkflowScanQuickAll",
         AllModes,
         nullptr,
         0,
         {{"ScannerModeSelectionScreen", chosen(0x32)}, {"ScannerWorkflowScanning", button("ButtonAbort")}},
         true,
         "0x32",
         "0x5",
         "0x32"},
        {"back from scanning to the choice, then abort",
         "ScannerWorkflowScanQuickAll",
         AllModes,
         "0x31",
         0,
         {{"ScannerWorkflowScanning", button("ButtonBack")}, {"ScannerModeSelectionScreen", button("ButtonAbort")}},
         true,
         "0x31",
         "0x5",
         "0x31"},
        {"choice without a mode keeps the current one",
         "ScannerWorkflowScanQuickAll",
         AllModes,
         nullptr,
         0,
         {{"ScannerModeSelectionScreen", chosen(0)},
          {"ScannerWorkflowScanning", button("ButtonForward")},
          {"ImageProcessorScreen", button("ButtonBack")}},
         true,
         "0x99",
         "0x5",
         nullptr},
        {"one mode is taken, back ends",
         "ScannerWorkflowScanQuickOpg",
         AllModes,
         nullptr,
         0,
         {{"ScannerWorkflowScanning", button("ButtonBack")}},
         true,
         "0x1a",
         "0x1a",
         nullptr},
        {"no mode of the class",
         "ScannerWorkflowScanQuickIntra",
         OpgOnly,
         nullptr,
         0,
         {{"MessageScreen", button("ButtonOk")}},
         true,
         "0x99",
         "0x5",
         nullptr},
        {"service scan at level 2 offers the service modes",
         "ScannerWorkflowScanService",
         AllModes,
         "0x31",
         2,
         {{"ScannerModeSelectionScreen", chosen(0x90)}, {"ScannerWorkflowScanning", button("ButtonForward")}},
         false,
         "0x90",
         "0x5",
         "0x31"},
        {"card removed in the choice",
         "ScannerWorkflowScanQuickAll",
         AllModes,
         nullptr,
         0,
         {{"ScannerModeSelectionScreen", {}}, {"!card", {}}, {"MessageScreen", button("ButtonOk")}},
         true,
         "0x99",
         "0x5",
         nullptr},
        {"card removed while scanning",
         "ScannerWorkflowScanQuickAll",
         AllModes,
         "0x31",
         0,
         {{"ScannerWorkflowScanning", {}}, {"!card", {}}, {"ScannerWorkflowScanning", button("ButtonForward")}},
         false,
         "0x31",
         "0x5",
         "0x31"},
        {"requested state 3 shows the images",
         "ScannerWorkflowScanQuickAll",
         AllModes,
         "0x31",
         0,
         {{"ScannerWorkflowScanning", {{str("requestedState"), 3}}}, {"ImageProcessorScreen", button("ButtonBack")}},
         true,
         "0x31",
         "0x5",
         "0x31"},
        // Refused metadata opens no scanning step; its warning leads back.
        {"metadata refused",
         "ScannerWorkflowScanQuickAll",
         AllModes,
         "0x31",
         0,
         {{"MessageScreen", button("ButtonOk")}, {"ScannerModeSelectionScreen", button("ButtonAbort")}},
         true,
         "0x31",
         "0x5",
         "0x31",
         {{str("ImageMetaData"), -1}}},
    };
}

// The roads run one after another in the same process, on one database and one screen stack. Each
// pass therefore presets everything it reads and closes what it opened. A failed ASSERT ends the
// whole test, so later roads do not run.
TEST_F(QuickScanTest, Roads)
{
    PropertyDatabase *db = PropertyDatabase::getInstance();
    for (const Road &r : roads()) {
        SCOPED_TRACE(r.name);
        ASSERT_TRUE(ScannerModeManager::getInstance()->load(QByteArray(r.modes)));
        // A null value removes the key, an empty string keeps it with no value. The roads treat
        // these as two cases, although both lead to the choice.
        preset(QuickLast, r.quickLast);
        preset(OpgLast, nullptr);
        // An earlier road may have removed the card with "!card".
        fileRecord("StoragePath", {"/mnt/card"});
        fileRecord("imagedata/AcquisitionModeID", {"0x99"});
        fileRecord("Job/AcquisitionModeIDLast", {"0x5"});
        // Set to a non-empty value so that the check after opening proves that the workflow
        // cleared it.
        fileRecord("imagedata/LegacyObjectTypeID", {"UPPER"});
        manager()->setUserLevel(r.userLevel);
        command().reset();
        // Assigned on each pass, so the refused ImageMetaData of one road does not reach the next.
        command().failures = r.failures;
        opener->openScreen(str(r.workflow), {});
        // The opener is at index 0 and the workflow above it at 1. value() gives null when nothing
        // was opened, which the assertion then reports.
        BaseScreen *workflow = manager()->screens().value(1);
        ASSERT_NE(workflow, nullptr);
        EXPECT_EQ(dbValue("imagedata/LegacyObjectTypeID"), QString());
        for (const Turn &t : r.turns) {
            // A "!card" turn is no screen: the helper handles it, and the checks below must not
            // run for it.
            if (cardTaken(t.screen))
                continue;
            ASSERT_EQ(active()->getScreenName(), str(t.screen));
            if (str(t.screen) == str("ScannerModeSelectionScreen")) {
                const QVariantMap &p = active()->getParameters();
                EXPECT_EQ(p.value(str("modeCategory")).toInt(), r.userLevel >= 2 ? 255 : 127);
                // The choice has to open on the mode that is current at this moment: 0x99 on a
                // first choice, but 0x31 after the step back from scanning in the road that
                // remembered 0x31.
                EXPECT_EQ(p.value(str("modeUuid")).toUInt(),
                          ScannerModeManager::modeNumber(dbValue("imagedata/AcquisitionModeID")));
                EXPECT_EQ(p.value(str("buttons")).toStringList(), QStringList({"ButtonAbort", "", "ButtonForward"}));
            }
            if (str(t.screen) == str("ScannerWorkflowScanning")) {
                EXPECT_EQ(active()->getParameters().value(str("buttonback")).toString(),
                          str("TXT_BUTTONBACK_SCANFAST"));
            }
            if (!t.answer.isEmpty())
                answerActive(t.answer);
        }
        settle();
        // The workflow has ended when the opener is on top again. The name of the active screen is
        // added to the message of a failure.
        EXPECT_EQ(active() == opener, r.ended) << active()->getScreenName().toStdString();
        EXPECT_EQ(dbValue("imagedata/AcquisitionModeID"), str(r.modeId));
        EXPECT_EQ(dbValue("Job/AcquisitionModeIDLast"), str(r.lastFull));
        if (r.quickAfter) {
            EXPECT_EQ(db->find(QuickLast).value, str(r.quickAfter));
        } else {
            // Absence is checked by the id, which is stricter than comparing the value with an
            // empty string.
            EXPECT_EQ(db->id(QuickLast), -1);
        }
        // Roads with ended set to false still have screens open here, and the level 2 of the
        // service road must not reach the next one.
        manager()->closeScreensToScreen(opener);
        manager()->setUserLevel(0);
    }
}

// Follows a key that does not exist yet from the choice through the database into the user file,
// then lets a second workflow use it.
TEST_F(QuickScanTest, CreatedKeyReachesTheUserFileAndTheNextStart)
{
    ASSERT_TRUE(ScannerModeManager::getInstance()->load(QByteArray(AllModes)));
    preset(QuickLast, nullptr);
    opener->openScreen(str("ScannerWorkflowScanQuickAll"), {});
    ASSERT_EQ(active()->getScreenName(), str("ScannerModeSelectionScreen"));
    active()->closeScreen(chosen(0x31));
    ASSERT_EQ(active()->getScreenName(), str("ScannerWorkflowScanning"));
    // Scanning is left unanswered, so the choice alone must have created the key.
    manager()->closeScreensToScreen(opener);
    // The file is read directly from disk below, so the pending write has to be finished first.
    connector().settle();
    QFile user(folder().filePath(str("prop_user.ini")));
    ASSERT_TRUE(user.open(QIODevice::ReadOnly));
    EXPECT_TRUE(user.readAll().contains("AcquisitionModeIDQuickLast=0x31"));
    // The intraoral workflow shares the key: straight to scanning.
    opener->openScreen(str("ScannerWorkflowScanQuickIntra"), {});
    EXPECT_EQ(active()->getScreenName(), str("ScannerWorkflowScanning"));
}

// An empty StoragePath stands for a missing card. The message must come before any command is
// sent, and closing it must also close the workflow.
TEST_F(QuickScanTest, NoCardAtTheStart)
{
    fileRecord("StoragePath", {""});
    opener->openScreen(str("ScannerWorkflowScanQuickAll"), {});
    ASSERT_EQ(active()->getScreenName(), str("MessageScreen"));
    const QVariantMap &p = active()->getParameters();
    EXPECT_EQ(p.value(str("importance")).toInt(), 6);
    EXPECT_EQ(p.value(str("text")).toString(), str("Keine Speicherkarte vorhanden."));
    qobject_cast<StandInScreen *>(active())->press(str("ButtonOk"));
    EXPECT_EQ(active(), opener);
    EXPECT_EQ(command().callText(), QString());
}

// Runs the same road in two layouts. The second pass can skip the choice as well, because 0x31 is
// still the remembered mode.
TEST_F(QuickScanTest, ImagesOfTheSessionGoToTheBrowser)
{
    ASSERT_TRUE(ScannerModeManager::getInstance()->load(QByteArray(AllModes)));
    preset(QuickLast, "0x31");
    // The length is given because the data contains zero bytes; without it the array would end at
    // the first one and be empty.
    command().texts[str("ImageList")] = QByteArray("\0\0\0\x07\0\0\0\x09", 8);
    command().texts[str("SaImageMetaData")] = R"({"PatientID":"Q-1"})";
    for (AppType app : {APP_PEMOVIEW, APP_ORVALO2}) {
        ScreenGeometryManager::getInstance()->setApplicationLayout(app);
        opener->openScreen(str("ScannerWorkflowScanQuickAll"), {});
        ASSERT_EQ(active()->getScreenName(), str("ScannerWorkflowScanning"));
        active()->closeScreen(button("ButtonForward"));
        // A fatal failure inside the helper would return from the helper only. The macro ends the
        // test here, before the next line closes a screen that may be the wrong one.
        ASSERT_NO_FATAL_FAILURE(expectSessionBrowser(app));
        active()->closeScreen(button("ButtonBack"));
        EXPECT_EQ(active(), opener);
    }
}

} // namespace
