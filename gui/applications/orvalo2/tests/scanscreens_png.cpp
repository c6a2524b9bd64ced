// The scanning step, the scan preview and the problem-solve screen in the
// process, at one screen type per program (FRAME_SCREEN_TYPE), with the
// pictures and translations of the built application folder: the step's
// life as one transition table per class (SystemState written here, the
// controller played by a command layer that records every write and can
// fail), its button, name and animation rules as tables, the preview's
// layout and bar, and the transport buttons. Pictures in test_output.
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include "hbuttongroupwidget.h"
#include "languagemanager.h"
#include "menubar.h"
#include "openerscreen.h"
#include "recordingcommand.h"
#include "scannermodemanager.h"
#include "scannerproblemsolvescreen.h"
#include "scannerworkflowscanning.h"
#include "scanpreview.h"
#include "scanpreviewscreen.h"
#include "screentest.h"
#include "slotanimation.h"
#include "slotinformation.h"
#include "imagedata.h"

// Googletest finds this overload by the argument's namespace, so it has to stand in the global
// namespace with QString and not in the unnamed one below. Without it a failed comparison would
// not show the text in quotes.
inline void PrintTo(const QString &s, std::ostream *out)
{
    *out << '"' << s.toStdString() << '"';
}
// The separator makes empty places visible: {"", "", "ButtonEnd"} prints as "[ ;  ; ButtonEnd]". A
// list with one empty entry and an empty list both print as "[]", so a mismatch between those two
// has to be read from the sizes.
inline void PrintTo(const QStringList &l, std::ostream *out)
{
    *out << "[" << l.join(QStringLiteral(" ; ")).toStdString() << "]";
}

namespace {

// 0x31 intraoral, 0x32 intraoral in the old flag bit 12, 0x1a OPG.
const char *const ModeList = "[Mode-{00000031}]\nModeName=Intra\nModeName_de=Intraoral\nModeFlags=0x00000001\n"
                             "[Mode-{00000032}]\nModeName=Intra old\nModeFlags=0x00001000\n"
                             "[Mode-{0000001A}]\nModeName=OPG\nModeFlags=0x01000010\n";

// Prepares what the whole program shares, once before the first test: screen type, language, the
// first property values and the mode list. The fixtures below write back just the properties that
// their tests change.
class ScanEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        setUpTestScreen(FRAME_SCREEN_TYPE, str(LANTGUI_APP_DIR));
        LanguageManager::getInstance()->init(str(LANTGUI_APP_DIR "/translations"), QString());
        // The tests compare German texts such as "Beenden", "Löschen inaktiv" and the mode name
        // "Intraoral", so they depend on this locale.
        LanguageManager::getInstance()->retranslate(QLocale(str("de_DE")));
        // The values have to fit ModeList: 49 is 0x31, the mode named "Intraoral". State 2 is also
        // the state from which most rows of the life table start.
        for (const auto &[key, value] : {std::pair{"SystemState", "2"},
                                         {"Mode", "49"},
                                         {"SlotLeds", "1,1,1,1"},
                                         {"Erasor", "0"},
                                         {"imagedata/AcquisitionModeID", "0x31"}})
            fileRecord(key, {value});
        RecordingCommand::instance();
        // A fatal failure in a global set-up keeps googletest from running the tests, so a mode
        // list that does not load is reported once here and not as many wrong labels.
        ASSERT_TRUE(ScannerModeManager::getInstance()->load(QByteArray(ModeList)));
    }
};
// Registered while the statics are initialised, ahead of RUN_ALL_TESTS. Googletest owns the object
// and deletes it; the pointer must not be deleted here.
const auto *environment = ::testing::AddGlobalTestEnvironment(new ScanEnvironment);

// Plays the controller: writes the state as decimal text and lets the screens react before it
// returns. Callers check results straight afterwards, so the settle() belongs to the contract.
void setState(int state)
{
    fileRecord("SystemState", {QByteArray::number(state).constData()});
    settle();
}

// Gives the bar as one line, "id=text" per button with "|" between them. Empty places stay in it,
// so the position of a button is compared too: "||ButtonEnd=Beenden" has End in the third place.
// The screen must own a MenuBar, as the pointer is used directly.
QString barText(BaseScreen *screen)
{
    QStringList ids;
    for (QAbstractButton *b : screen->findChild<MenuBar *>()->buttons())
        ids.append(b->objectName() + (b->text().isEmpty() ? QString() : QLatin1Char('=') + b->text()));
    return ids.join(QLatin1Char('|'));
}

// Each test starts with an opener screen at the bottom, a cleared recorder and state 2. What is
// opened above the opener is logged in `shown`, the writes go to the recorder, and the answer of a
// closed screen arrives in OpenerScreen::results.
class ScanScreensTest : public ScreenTest {
protected:
    void SetUp() override
    {
        // SetUp runs for each test but the screen name is registered once per process; the comma
        // expression turns the call into the value of the static.
        static const bool registered = (manager()->registerScreen(str("Opener"), &openerFactory), true);
        Q_UNUSED(registered);
        ScreenTest::SetUp();
        StandIns::useMessageStandIn();
        ScreenGeometryManager::getInstance()->setApplicationLayout(APP_ORVALO2);
        // The recorder and the properties are put back before the opener exists, so no screen of
        // this test sees values left by the one before.
        command().reset();
        fileRecord("Erasor", {"0"});
        fileRecord("Mode", {"49"});
        setState(2);
        // The results are static and outlive a test; with the list empty lastButton() answers
        // "(open)".
        OpenerScreen::results.clear();
        opener = manager()->openScreen(nullptr, str("Opener"), {});
        ASSERT_NE(opener, nullptr);
        // Connected after the opener is up, so the opener's own activation does not get into
        // `shown`.
        QObject::connect(manager(), &ScreenManager::activeScreenChanged, &main, [this](BaseScreen *s) { seen(s); });
    }
    void TearDown() override
    {
        // Cut before the base class closes the screens; otherwise the closing would still call
        // seen() with screens on their way out.
        QObject::disconnect(manager(), &ScreenManager::activeScreenChanged, &main, nullptr);
        ScreenTest::TearDown();
        // Some tests switch to another application layout, and the setting is global.
        ScreenGeometryManager::getInstance()->setApplicationLayout(APP_ORVALO2);
    }
    static RecordingCommand &command() { return RecordingCommand::instance(); }

    // Every screen that comes up above the step, as "wait:<bar ids>",
    // "live:<bar ids>", "problem" or "message:<importance>".
    void seen(BaseScreen *s)
    {
        // The signal may come more than once for one screen; the repeats are dropped. The
        // comparison is with the last screen alone, so a screen that comes up again after another
        // one is logged again.
        if (!s || s == lastSeen)
            return;
        lastSeen = s;
        // Empty button entries leave bare commas: {"", "", "ButtonEnd", "ButtonProblem"} on a live
        // preview is logged as "live:,,ButtonEnd,ButtonProblem". A message also carries its
        // buttons, as in "message:4:ButtonOk". Other screens are remembered in lastSeen but not
        // logged.
        const QVariantMap &p = s->getParameters();
        if (qobject_cast<ScanPreviewScreen *>(s))
            shown.append((p.value(str("scanning")).toBool() ? str("live:") : str("wait:")) +
                         p.value(str("buttons")).toStringList().join(QLatin1Char(',')));
        else if (qobject_cast<ScannerProblemSolveScreen *>(s))
            shown.append(str("problem"));
        else if (s->getScreenName() == str("MessageScreen"))
            shown.append(str("message:%1:%2")
                             .arg(p.value(str("importance")).toInt())
                             .arg(p.value(str("buttons")).toStringList().join(QLatin1Char(','))));
    }
    // Clicks a button of the screen on top by its object name. A disabled button ignores click(),
    // so the caller sees no effect and no failure. The ASSERT leaves just this function; the
    // calling test goes on.
    static void tap(const QString &id)
    {
        QAbstractButton *b = active()->findChild<QAbstractButton *>(id);
        ASSERT_NE(b, nullptr) << id.toStdString();
        b->click();
        settle();
    }
    // The calls without the preview size (whose numbers follow the type).
    static QString calls()
    {
        // Works on a copy, so the recorder keeps the preview sizes for tests that look at them.
        // The order of the remaining calls is kept.
        QStringList c = command().calls;
        c.erase(std::remove_if(c.begin(), c.end(), [](const QString &s) { return s.startsWith(str("Preview")); }),
                c.end());
        return c.join(QLatin1Char(' '));
    }
    // Tells how a step ended: the button in the newest result, or "(open)" while none has arrived
    // since the list was cleared.
    static QString lastButton()
    {
        return OpenerScreen::results.isEmpty() ? str("(open)")
                                               : OpenerScreen::results.last().value(str("button")).toString();
    }
    // The screen name is part of the file name, so the programs built for different screen types
    // do not overwrite each other's pictures. mkpath() also succeeds when the folder exists.
    static void save(QWidget *w, const QString &name)
    {
        const QString folder = str(GUI_TEST_OUTPUT);
        ASSERT_TRUE(QDir().mkpath(folder));
        EXPECT_TRUE(
            w->grab().save(folder + QLatin1Char('/') + name + QLatin1Char('_') + str(FRAME_SCREEN_NAME) + str(".png")));
    }

    // The bottom screen: tests open from it, and closeScreensToScreen(opener) returns to it
    // between table rows.
    BaseScreen *opener = nullptr;
    // Used for comparison by address alone and never followed, as the screen may be deleted in the
    // meantime.
    BaseScreen *lastSeen = nullptr;
    QStringList shown;
};

// --- the step's life -----------------------------------------------------

struct LifeCase {
    const char *name;
    const char *screen;
    // Written before the step is opened, so the step finds it as the current state and not as a
    // change.
    int startState;
    QStringList events; // "s<n>" SystemState, "tap:<id>" on the active screen
    QStringList shown;
    // The recorder's text without the preview sizes: "name=value" for a write with a value, the
    // bare name for a command, with blanks between them and in the order sent.
    const char *calls;
    const char *result; // "(open)" while the step stays
    // Property name and the code with which the recorder refuses it. The default lets the rows
    // without a failure leave it out.
    QMap<QString, int> failures = {};
    bool earlyStop = false;
};

// A button entry may carry its text key after "=". The same string is the button list's content
// and, through seen(), part of the expected log.
const QString Back = str("ButtonBack=TXT_BUTTONBACK_SCANFAST");
// The full start sequence. Mode comes first, because a refused mode must leave CreateImage and
// Start unsent; 49 is the mode recorded in SetUp.
const char *const Started = "Mode=49 CreateImage=1 Start";

// The rows differ mostly in what state 2 means. After a tap on End it finishes the step with
// "ButtonForward"; without one, as in "s4", "s2", the step stays open, unless the early stop is
// set. State 1 ends the step in either case, and 100 or 200 end it as "ButtonAbort".
std::vector<LifeCase> lifeCases()
{
    // In the first row "s6" changes nothing to see, "s4" turns the waiting view into the live one,
    // and two taps on End still give one StopRequest. In the second row the stop is already asked
    // for when "s6" comes, so the waiting view appears without buttons.
    const QString wait = str("wait:ButtonAbort,") + Back;
    return {
        {"one plate, then the end",
         "ScannerWorkflowScanning",
         2,
         {"s6", "s4", "tap:ButtonEnd", "tap:ButtonEnd", "s5", "s2"},
         {wait, "live:,,ButtonEnd,ButtonProblem"},
         "Mode=49 CreateImage=1 Start StopRequest",
         "ButtonForward"},
        {"waiting between plates, stop while waiting",
         "ScannerWorkflowScanning",
         2,
         {"s4", "s6", "s4", "tap:ButtonEnd", "s6", "s2"},
         {wait, "live:,,ButtonEnd,ButtonProblem", "wait:,,ButtonEnd", "live:,,ButtonEnd,ButtonProblem", "wait:"},
         "Mode=49 CreateImage=1 Start StopRequest",
         "ButtonForward"},
        {"capturing already at the start",
         "ScannerWorkflowScanning",
         4,
         {"s1"},
         {"live:,,ButtonEnd,ButtonProblem"},
         "Mode=49 CreateImage=1 Start StopRequest",
         "ButtonForward"},
        {"connected again without a stop changes nothing",
         "ScannerWorkflowScanning",
         2,
         {"s4", "s2"},
         {wait, "live:,,ButtonEnd,ButtonProblem"},
         Started,
         "(open)"},
        {"idle ends a started step",
         "ScannerWorkflowScanning",
         2,
         {"s1"},
         {wait},
         "Mode=49 CreateImage=1 Start StopRequest",
         "ButtonForward"},
        {"abort while waiting",
         "ScannerWorkflowScanning",
         2,
         {"tap:ButtonAbort"},
         {wait},
         "Mode=49 CreateImage=1 Start StopRequest",
         "ButtonAbort"},
        {"back while waiting",
         "ScannerWorkflowScanning",
         2,
         {"tap:ButtonBack"},
         {wait},
         "Mode=49 CreateImage=1 Start StopRequest",
         "ButtonBack"},
        {"error 100 while waiting",
         "ScannerWorkflowScanning",
         2,
         {"s100"},
         {wait},
         "Mode=49 CreateImage=1 Start StopRequest",
         "ButtonAbort"},
        {"error 200 while a plate is read",
         "ScannerWorkflowScanning",
         2,
         {"s4", "s200"},
         {wait, "live:,,ButtonEnd,ButtonProblem"},
         "Mode=49 CreateImage=1 Start StopRequest",
         "ButtonAbort"},
        {"service state 201 is no error", "ScannerWorkflowScanning", 2, {"s201"}, {wait}, Started, "(open)"},
        {"problem solving, back to the plate",
         "ScannerWorkflowScanning",
         2,
         {"s4", "tap:ButtonProblem", "tap:ButtonBack"},
         {wait, "live:,,ButtonEnd,ButtonProblem", "problem", "live:,,ButtonEnd,ButtonProblem"},
         "Mode=49 CreateImage=1 Start DiagAction=101",
         "(open)"},
        {"problem solving ends on idle",
         "ScannerWorkflowScanning",
         2,
         {"s4", "tap:ButtonProblem", "s1", "tap:ButtonBack"},
         {wait, "live:,,ButtonEnd,ButtonProblem", "problem"},
         "Mode=49 CreateImage=1 Start DiagAction=101 StopRequest",
         "ButtonForward"},
        {"early stop",
         "ScannerWorkflowScanning",
         2,
         {"s4", "s2"},
         {wait, "live:,,,ButtonProblem"},
         "Mode=49 CreateImage=1 Start StopRequest",
         "ButtonForward",
         {},
         true},
        // A refused mode starts nothing; a refused start stops nothing.
        {"mode refused",
         "ScannerWorkflowScanning",
         2,
         {"tap:ButtonOk"},
         {"message:4:ButtonOk"},
         "Mode=49",
         "ButtonBack",
         {{str("Mode"), -1026}}},
        {"start refused",
         "ScannerWorkflowScanning",
         2,
         {"tap:ButtonOk"},
         {"message:4:ButtonOk"},
         Started,
         "ButtonBack",
         {{str("Start"), -1}}},
        {"error while the refusal is shown",
         "ScannerWorkflowScanning",
         2,
         {"s100"},
         {"message:4:ButtonOk"},
         "Mode=49",
         "ButtonAbort",
         {{str("Mode"), -1026}}},
        // The PC drives the scanner: no command, no abort, no end.
        {"online: a plate and the end",
         "ScannerWorkflowOnline",
         2,
         {"s4", "s6", "s1"},
         {"wait:", "live:,,,ButtonProblem", "wait:"},
         "",
         "ButtonForward"},
        {"online: back button given",
         "ScannerWorkflowOnline",
         2,
         {"tap:ButtonBack"},
         {str("wait:,") + Back},
         "",
         "ButtonBack"},
        // The controller scans a job: a step that read plates removes it.
        {"job: plates read",
         "ScannerWorkflowScanManager",
         2,
         {"s4", "s1"},
         {"wait:", "live:,,ButtonEnd,ButtonProblem"},
         "SmActiveJob= SmJobRemove=job-7",
         "ButtonForward"},
        {"job: nothing read", "ScannerWorkflowScanManager", 2, {"s1"}, {"wait:"}, "", "ButtonForward"},
    };
}

TEST_F(ScanScreensTest, StepLifeTables)
{
    // The rows share one opener and one recorder, so each pass first clears what the row before it
    // left.
    for (const LifeCase &c : lifeCases()) {
        SCOPED_TRACE(c.name);
        // The row's failures and the job text are set after the reset, so that they hold for the
        // step opened below.
        command().reset();
        command().failures = c.failures;
        // The job id is given in all rows, yet it should come back as "SmJobRemove=job-7" just in
        // the row where the scan manager step has read a plate.
        command().texts[str("SmActiveJob")] = "job-7";
        // Moves the state while no step is open; the logs are cleared after it, so this change
        // leaves no trace in them.
        setState(c.startState);
        shown.clear();
        // A new screen can get the address of a deleted one; with the old pointer still here
        // seen() would take it for a repeat.
        lastSeen = nullptr;
        OpenerScreen::results.clear();
        QVariantMap params;
        // The second condition reads the row's title: "online: back button given" gets the
        // parameter because its name contains "back button". Renaming that row would change what
        // it tests.
        if (str(c.screen) == str("ScannerWorkflowScanning") || str(c.name).contains(str("back button")))
            params.insert(str("buttonback"), str("TXT_BUTTONBACK_SCANFAST"));
        if (c.earlyStop)
            params.insert(str("earlystop"), true);
        // The step may close itself while events are handled, so it is held by a pointer that
        // turns null on deletion.
        QPointer<BaseScreen> step = opener->openScreen(str(c.screen), params);
        ASSERT_FALSE(step.isNull());
        settle();
        for (const QString &e : c.events) {
            // "s100" becomes state 100 by dropping one character, "tap:ButtonEnd" becomes the id
            // "ButtonEnd" by dropping four. Any entry that does not start with "s" is taken as a
            // tap.
            if (e.startsWith(QLatin1Char('s')))
                setState(e.mid(1).toInt());
            else
                tap(e.mid(4));
        }
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(calls(), str(c.calls));
        EXPECT_EQ(lastButton(), str(c.result));
        // Closed after the comparisons, so what the closing itself sends or reports does not count
        // for the row.
        if (str(c.result) == str("(open)"))
            manager()->closeScreensToScreen(opener);
        // Closed screens wait for a deferred delete; it is carried out here so that they are gone
        // before the next row starts.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(active(), opener);
    }
}

TEST_F(ScanScreensTest, StepTellsThePreviewSizeAndItsMetadata)
{
    // Set before the step opens, since the preview size and the number of slots are worked out
    // from the layout during opening.
    ScreenGeometryManager::getInstance()->setApplicationLayout(APP_PEMOVIEW);
    command().texts[str("ImageMetaData")] = R"({"PatientName":"Muster^Eva","PatientID":"P-7"})";
    opener->openScreen(str("ScannerWorkflowScanning"), {});
    const QSize size = ScanPreview::getPreviewSize();
    // The size is given as 170 by 110 design units and scaled to the screen type, so the test
    // computes the pixels in the same way and holds for each program.
    EXPECT_EQ(size, (*ScreenGeometryManager::getInstance())(QSize(170, 110)));
    // The first two calls have to be the preview size, ahead of the mode and the start: the
    // controller must know the size before it produces lines.
    EXPECT_TRUE(command().calls.mid(0, 2) ==
                QStringList({str("PreviewLength=%1").arg(size.width()), str("PreviewHeight=%1").arg(size.height())}))
        << command().callText().toStdString();
    auto *preview = qobject_cast<ScanPreviewScreen *>(active());
    ASSERT_NE(preview, nullptr);
    const QVariantMap &p = preview->getParameters();
    // The name arrives as "last^first"; the step splits it at the caret and joins the parts and
    // the id with commas.
    EXPECT_EQ(p.value(str("name")).toString(), str("Muster, Eva, P-7"));
    EXPECT_EQ(p.value(str("modus")).toString(), str("Intraoral"));
    EXPECT_EQ(p.value(str("numSlots")).toInt(), 1);
    EXPECT_FALSE(p.value(str("singleAnimationWidget")).toBool());
    EXPECT_EQ(p.value(str("txtHelp")).toString(), str("TXT_HELP_SCANPREPARESCREEN"));
}

// A closed step that is not yet deleted hears a change: it closes nothing.
TEST_F(ScanScreensTest, ClosedStepIgnoresChanges)
{
    QPointer<ScannerWorkflowScanning> step = qobject_cast<ScannerWorkflowScanning *>(
        opener->openScreen(str("ScannerWorkflowScanning"), {}));
    ASSERT_FALSE(step.isNull());
    // Closes the step but does not carry out the deferred delete, so the object is still there to
    // receive a change.
    manager()->closeScreensToScreen(opener);
    // Counted after the closing, so a result from the closing itself is not taken for a reaction
    // to the later changes.
    const int results = int(OpenerScreen::results.size());
    command().reset();
    // A second opener lies on top; if the closed step still tried to close something, this screen
    // would no longer be the active one.
    BaseScreen *other = opener->openScreen(str("Opener"), {});
    // The test proves something only while the object lives, hence the second check after the
    // other screen was opened.
    ASSERT_FALSE(step.isNull());
    fileRecord("SystemState", {"100"});
    // Called directly and without settle(), so the step hears the change while it is closed but
    // not deleted. State 100 would end an open step as aborted and state 1 as finished; here both
    // must pass without effect.
    step->propertyChanged(PropertyDatabase::getInstance()->id(str("SystemState")));
    fileRecord("SystemState", {"1"});
    step->propertyChanged(PropertyDatabase::getInstance()->id(str("SystemState")));
    EXPECT_EQ(active(), other);
    EXPECT_EQ(OpenerScreen::results.size(), results);
    EXPECT_EQ(command().callText(), QString());
}

// Reaches the members of the step from a subclass and asks for its buttons without opening a
// screen or sending a command. buttons() sets all five inputs anew, so one probe serves all rows.
class ButtonsProbe : public ScannerWorkflowScanning {
public:
    QStringList buttons(int step, int startStop, bool abort, bool end, const char *back)
    {
        m_step = step;
        m_startStop = startStop;
        m_abortAllowed = abort;
        m_endAllowed = end;
        m_backText = str(back);
        QList<QVariant> list;
        setupButtons(list);
        // Turns the list of variants into strings, so that empty places can be compared like the
        // named ones.
        return QVariant(list).toStringList();
    }
};

TEST_F(ScanScreensTest, ButtonsNameLineAndAnimationTables)
{
    // In these rows startStop 1 brings Abort and Back, and 2 brings End in the third place if it
    // is allowed. Step 2 adds Problem in the fourth place, except under APP_PEMOVIEW. With
    // startStop 3 the End button is gone but Problem keeps its fourth place.
    struct {
        int step, startStop;
        bool abort, end;
        const char *back;
        int app;
        QStringList expected;
    } const buttonCases[] = {
        {1, 0, true, true, "TXT_B", APP_ORVALO2, {}},
        {1, 1, true, true, "TXT_B", APP_ORVALO2, {"ButtonAbort", "ButtonBack=TXT_B"}},
        {1, 1, true, true, "", APP_ORVALO2, {"ButtonAbort"}},
        {1, 1, false, false, "", APP_ORVALO2, {}},
        {1, 2, true, true, "TXT_B", APP_ORVALO2, {"", "", "ButtonEnd"}},
        {1, 2, true, false, "TXT_B", APP_ORVALO2, {}},
        {1, 3, true, true, "TXT_B", APP_ORVALO2, {""}},
        {2, 2, true, true, "TXT_B", APP_ORVALO2, {"", "", "ButtonEnd", "ButtonProblem"}},
        {2, 2, true, true, "TXT_B", APP_PEMOVIEW, {"", "", "ButtonEnd"}},
        {2, 3, true, true, "TXT_B", APP_ORVALO2, {"", "", "", "ButtonProblem"}},
        // Back without Abort keeps its own (second) place.
        {1, 1, false, true, "TXT_B", APP_ORVALO2, {"", "ButtonBack=TXT_B"}},
        {4, 2, true, false, "", APP_DEFAULT, {}},
    };
    ButtonsProbe probe;
    for (const auto &c : buttonCases) {
        // The layout is an input of the button rule: the two rows with step 2 and startStop 2
        // differ in nothing else.
        ScreenGeometryManager::getInstance()->setApplicationLayout(AppType(c.app));
        EXPECT_EQ(probe.buttons(c.step, c.startStop, c.abort, c.end, c.back), c.expected)
            << c.step << "/" << c.startStop << " app " << c.app;
    }

    // An empty part takes its separator with it: last name "L" and id "N" without a first name
    // give "L, N", not "L, , N".
    struct {
        const char *last, *first, *id, *line;
    } const names[] = {
        {"L", "F", "N", "L, F, N"}, {"", "F", "N", "F, N"}, {"", "F", "", "F"},
        {"L", "", "N", "L, N"},     {"", "", "", ""},       {"L", "", "", "L"},
    };
    for (const auto &n : names) {
        ImageData d;
        d.patientLastName.setValue(str(n.last));
        d.patientFirstName.setValue(str(n.first));
        d.patientId.setValue(str(n.id));
        EXPECT_EQ(ScannerWorkflowScanning::nameLine(d), str(n.line)) << n.line;
    }

    // APP_PEMOVIEW has one slot whatever the flags. For APP_ORVALO2, 0x00000001 and 0x00001000
    // give an animation per slot, while 0x01000001 gives the single one although the low bit is
    // set as well. Flags of 0 also lead to the single animation.
    struct {
        int app;
        quint32 flags;
        int slotCount;
        bool single;
    } const animations[] = {
        {APP_PEMOVIEW, 0x00000001, 1, false},
        {APP_PEMOVIEW, 0x01000010, 1, false},
        {APP_ORVALO2, 0x00000001, 4, false},
        {APP_ORVALO2, 0x00001000, 4, false},
        {APP_ORVALO2, 0x01000001, 4, true},
        {APP_ORVALO2, 0x00000010, 4, true},
        {APP_ORVALO2, 0, 4, true},
    };
    for (const auto &a : animations) {
        const auto got = ScannerWorkflowScanning::modeAnimation(a.app, a.flags);
        EXPECT_EQ(got.numSlots, a.slotCount) << std::hex << a.flags;
        EXPECT_EQ(got.single, a.single) << std::hex << a.flags;
    }
}

// --- the preview ---------------------------------------------------------

class PreviewTest : public ScanScreensTest {
protected:
    // Opens the preview alone, without a step that reacts to it, and returns it once it is on the
    // screen. The caller closes it before opening the next one from the same opener.
    ScanPreviewScreen *open(QVariantMap params)
    {
        // Keeps a caption that the test gave and fills in the default key otherwise.
        params.insert(str("namelabel"), params.value(str("namelabel"), str("TXT_PREVIEW_NAME")));
        opener->openScreen(str("ScanPreviewScreen"), params);
        auto *screen = qobject_cast<ScanPreviewScreen *>(active());
        // The fatal ASSERT macros need a function that returns void, so the failure is recorded
        // here and the null is handed on for the caller to check.
        EXPECT_NE(screen, nullptr);
        if (screen) {
            // Visibility and positions are settled only once the window is exposed; the geometry
            // checks below rely on it.
            EXPECT_TRUE(QTest::qWaitForWindowExposed(screen));
            settle();
        }
        return screen;
    }
    // The rectangle in the coordinates of the direct parent, so that labels with the same parent
    // can be compared with each other.
    static QRect inCentral(QWidget *w) { return QRect(w->mapTo(w->parentWidget(), QPoint(0, 0)), w->size()); }
};

TEST_F(PreviewTest, BarEntriesEndWithTheEraseButton)
{
    // Entries without empty places are put in the bar's own order: {"ButtonProblem",
    // "ButtonAbort"} shows Abort first. With empty places the given positions hold. No list, an
    // empty list and a list with one empty entry all give four free places.
    struct {
        QVariant buttons;
        const char *bar;
    } const cases[] = {
        // Four places for the step's buttons, the erase button in the fifth.
        {QStringList{"ButtonEnd"}, "ButtonEnd=Beenden||||ButtonErase=Löschen inaktiv"},
        {QStringList{"", "", "ButtonEnd", "ButtonProblem"},
         "||ButtonEnd=Beenden|ButtonProblem=Problem lösen|ButtonErase=Löschen inaktiv"},
        {QStringList{"ButtonProblem", "ButtonAbort"},
         "ButtonAbort=Abbrechen|ButtonProblem=Problem lösen|||ButtonErase=Löschen inaktiv"},
        {QStringList{}, "||||ButtonErase=Löschen inaktiv"},
        {QStringList{""}, "||||ButtonErase=Löschen inaktiv"},
        {QVariant(), "||||ButtonErase=Löschen inaktiv"},
    };
    for (const auto &c : cases) {
        QVariantMap params;
        // An invalid variant stands for a caller that leaves the parameter out altogether.
        if (c.buttons.isValid())
            params.insert(str("buttons"), c.buttons);
        ScanPreviewScreen *s = open(params);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(barText(s), str(c.bar)) << c.bar;
        s->closeScreen();
    }
}

TEST_F(PreviewTest, EraseButtonFollowsTheEraser)
{
    ScanPreviewScreen *live = open({{str("scanning"), true}, {str("buttons"), QStringList{"ButtonEnd"}}});
    QAbstractButton *erase = live->findChild<QAbstractButton *>(str("ButtonErase"));
    ASSERT_NE(erase, nullptr);
    EXPECT_FALSE(erase->isEnabled());
    EXPECT_EQ(erase->text(), str("Löschen inaktiv"));
    // While a plate is read the button still shows the state of the eraser but cannot be used: the
    // text changes, the button stays disabled.
    fileRecord("Erasor", {"1"});
    settle();
    EXPECT_EQ(erase->text(), str("Löschen aktiv"));
    EXPECT_FALSE(erase->isEnabled());
    live->closeScreen();

    // Back to 0 before the waiting view opens, because the tap sends the opposite of the current
    // value; from 0 it has to send 1.
    fileRecord("Erasor", {"0"});
    ScanPreviewScreen *waiting = open({{str("numSlots"), 4}});
    tap(str("ButtonErase"));
    EXPECT_EQ(command().callText(), str("Erasor=1"));
    EXPECT_EQ(active(), waiting);
}

TEST_F(PreviewTest, EndAsksForTheStopOnce)
{
    ScanPreviewScreen *s = open({{str("scanning"), true}, {str("buttons"), QStringList{"ButtonEnd", "ButtonProblem"}}});
    // Nothing listens to the signal here besides the spy, so the screen stays as it is after End
    // and its own behaviour can be seen.
    QSignalSpy stops(s, &ScanPreviewScreen::stopRequest);
    EXPECT_FALSE(s->stoppingText()->isVisible());
    tap(str("ButtonEnd"));
    // The second tap must not ask again; the preview remains open until whoever opened it closes
    // it.
    tap(str("ButtonEnd"));
    EXPECT_EQ(stops.count(), 1);
    EXPECT_EQ(active(), s);
    // What the screen waits for, said over the preview.
    EXPECT_TRUE(s->stoppingText()->isVisible());
    EXPECT_TRUE(s->stoppingText()->text().startsWith(str("Der Scan wird beendet.")));
    // Problem solving stays available during the wait for the stop, and unlike End it closes the
    // screen with a result.
    tap(str("ButtonProblem"));
    ASSERT_FALSE(OpenerScreen::results.isEmpty());
    EXPECT_EQ(OpenerScreen::results.last().value(str("button")).toString(), str("ButtonProblem"));
}

// As the plate goes in, the waiting bar gives way to the live one: a tap
// meant for "Abbrechen" (or the eraser) must not land on "Beenden". Each
// button keeps a place of its own; the stopping view says what it waits for.
TEST_F(PreviewTest, ATapKeepsItsMeaningWhenThePlateGoesIn)
{
    // Collects the visible, named buttons with their rectangles in screen coordinates. Empty
    // places have no name and are left out, since a tap there means nothing.
    auto places = [](BaseScreen *screen) {
        QMap<QString, QRect> at;
        for (QAbstractButton *b : screen->findChild<MenuBar *>()->buttons())
            if (b->isVisible() && !b->objectName().isEmpty())
                at.insert(b->objectName(), QRect(b->mapTo(screen, QPoint(0, 0)), b->size()));
        return at;
    };
    ScanPreviewScreen *waiting = open({{str("buttons"), QStringList{"ButtonAbort", "ButtonBack=TXT_B"}}});
    // Taken before closeScreen(), as the buttons belong to the screen.
    const QMap<QString, QRect> before = places(waiting);
    waiting->closeScreen();
    ScanPreviewScreen *live = open(
        {{str("scanning"), true}, {str("buttons"), QStringList{"", "", "ButtonEnd", "ButtonProblem"}}});
    const QMap<QString, QRect> after = places(live);
    // With one of the two bars empty the loops below would compare nothing and pass, so both
    // buttons have to be there.
    ASSERT_TRUE(before.contains(str("ButtonAbort")) && after.contains(str("ButtonEnd")));
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        for (auto was = before.cbegin(); was != before.cend(); ++was)
            if (it.key() != was.key()) {
                // Buttons of different meaning may not overlap even in part. The same id in both
                // bars is skipped, because it may well stay where it is, as the erase button does.
                EXPECT_FALSE(it.value().intersects(was.value()))
                    << it.key().toStdString() << " on " << was.key().toStdString();
            }
    EXPECT_EQ(after.value(str("ButtonErase")), before.value(str("ButtonErase")));
    EXPECT_FALSE(live->stoppingText()->isVisible());
    live->closeScreen();
    ScanPreviewScreen *stopping = open({{str("stopping"), true}, {str("buttons"), QStringList{""}}});
    EXPECT_TRUE(stopping->stoppingText()->isVisible());
    save(stopping, str("scanpreview_stopping"));
}

TEST_F(PreviewTest, PreviewReadKeepsWholeBytesOrNone)
{
    ScanPreviewScreen *s = open({{str("scanning"), true}, {str("numSlots"), 1}});
    // The recorder's length is the answer to the read: 120 cuts the 400 bytes to 120, while 0 and
    // the negative error code both leave an empty buffer, so nothing stale gets drawn.
    for (int length : {120, 0, -3}) {
        command().previewLength = length;
        QByteArray buffer(400, '\0');
        s->refreshPreviewData(buffer);
        EXPECT_EQ(buffer.size(), std::max(length, 0)) << length;
    }
}

TEST_F(PreviewTest, SlotsAndAnimationsOfTheWaitingView)
{
    // The LEDs follow the number of slots, the animations do not: four slots with `single` have
    // four LEDs and one wide animation. Zero slots must give an empty display and no failure.
    struct {
        int slotCount;
        bool single;
        int leds, animations, wide;
    } const cases[] = {{4, false, 4, 4, 0}, {4, true, 4, 1, 1}, {1, false, 1, 1, 0}, {0, false, 0, 0, 0}};
    for (const auto &c : cases) {
        ScanPreviewScreen *s = open({{str("numSlots"), c.slotCount}, {str("singleAnimationWidget"), c.single}});
        ASSERT_NE(s, nullptr);
        SlotInformation *display = s->slotDisplay();
        EXPECT_EQ(display->leds().size(), c.leds);
        EXPECT_EQ(display->animations().size(), c.animations);
        int wide = 0;
        // The wide plate pictures are 90 design units across, the narrow 40.
        for (ISingleSlot *a : display->animations())
            wide += qobject_cast<SlotAnimation *>(a)->firstHandLabel()->pixmap().width() >
                    ScreenGeometryManager::getInstance()->scaleX(60);
        // Every animation under the LED row, inside the display.
        for (ISingleSlot *a : display->animations())
            EXPECT_TRUE(display->rect().contains(a->geometry())) << a->x() << "," << a->y();
        EXPECT_EQ(wide, c.wide) << c.slotCount << c.single;
        // The waiting view has no live preview, so the accessor returns null; code that uses
        // preview() has to check it.
        EXPECT_EQ(s->preview(), nullptr);
        if (c.slotCount == 4)
            save(s, c.single ? str("scanpreview_wait_wide") : str("scanpreview_wait"));
        s->closeScreen();
    }
}

TEST_F(PreviewTest, RowsAndSlotDisplayStandAtTheirPoints)
{
    ScreenGeometryManager *geo = ScreenGeometryManager::getInstance();
    // The first caption is a key and is translated to the short "Name", the second is plain text
    // and longer. Together they move the value column, which depends on the wider of the two
    // captions.
    for (const char *caption : {"TXT_PREVIEW_NAME", "Name des Patienten im Auftrag"}) {
        ScanPreviewScreen *s = open({{str("numSlots"), 4},
                                     {str("modus"), str("Intraoral")},
                                     {str("name"), str("Muster, Eva")},
                                     {str("namelabel"), str(caption)}});
        ASSERT_NE(s, nullptr);
        // The design points mark the left end of the base line, so a caption's lower edge is
        // compared with y and not its top.
        const QPoint modus = (*geo)(QPoint(19, 33)), name = (*geo)(QPoint(19, 60));
        const QRect mc = inCentral(s->modeCaption()), nc = inCentral(s->nameCaption());
        const QRect mv = inCentral(s->modeLabel()), nv = inCentral(s->nameLabel());
        EXPECT_EQ(mc.left(), modus.x());
        // Top plus height is used because QRect::bottom() lies one pixel higher.
        EXPECT_EQ(mc.top() + mc.height(), modus.y());
        EXPECT_EQ(nc.left(), name.x());
        EXPECT_EQ(nc.top() + nc.height(), name.y());
        // The values on the base line, in the column after the wider caption.
        EXPECT_EQ(mv.top() + mv.height(), modus.y() + 1);
        EXPECT_EQ(nv.top() + nv.height(), name.y() + 1);
        // Both values share one column: the wider caption plus a gap of 5 design units, whichever
        // row that caption is in.
        const int column = std::max(mc.width(), nc.width()) + geo->scaleX(5);
        EXPECT_EQ(mv.left(), modus.x() + column);
        EXPECT_EQ(nv.left(), name.x() + column);
        EXPECT_EQ(s->modeLabel()->text(), str("Intraoral"));
        EXPECT_EQ(s->nameCaption()->text(), str(caption) == str("TXT_PREVIEW_NAME") ? str("Name") : str(caption));
        const QRect display = inCentral(s->slotDisplay());
        EXPECT_EQ(display.top(), geo->scaleY(77));
        EXPECT_EQ(display.left(), (s->slotDisplay()->parentWidget()->width() - display.width()) / 2);
        EXPECT_TRUE(s->slotDisplay()->parentWidget()->rect().contains(display));
        EXPECT_TRUE(s->slotDisplay()->parentWidget()->rect().contains(nv));
        s->closeScreen();
    }
}

TEST_F(PreviewTest, ModeLabelFollowsTheController)
{
    ScanPreviewScreen *s = open({{str("numSlots"), 4}, {str("modus"), str("Intraoral")}});
    // The controller's value may be hexadecimal text: 0x1a is the mode "OPG" in ModeList. A number
    // that the list lacks, such as 999, is shown in decimal in the fallback text. The "modus"
    // parameter gives just the first label.
    fileRecord("Mode", {"0x1a"});
    settle();
    EXPECT_EQ(s->modeLabel()->text(), str("OPG"));
    fileRecord("Mode", {"999"});
    settle();
    EXPECT_EQ(s->modeLabel()->text(), str("Unknown Mode(999)"));
}

TEST_F(PreviewTest, LiveViewShowsTheLines)
{
    for (AppType app : {APP_ORVALO2, APP_PEMOVIEW}) {
        // Has to come before open(), because the preview takes its size from the layout as it is
        // built.
        ScreenGeometryManager::getInstance()->setApplicationLayout(app);
        ScanPreviewScreen *s = open(
            {{str("scanning"), true},
             {str("numSlots"), app == APP_PEMOVIEW ? 1 : 4},
             {str("modus"), str("Intraoral")},
             {str("name"), str("Muster, Eva, P-7")},
             {str("buttons"),
              app == APP_PEMOVIEW ? QStringList{"ButtonEnd"} : QStringList{"ButtonEnd", "ButtonProblem"}}});
        ASSERT_NE(s, nullptr);
        ScanPreview *preview = s->preview();
        ASSERT_NE(preview, nullptr);
        // With the display's own timer stopped, the calls to animate() below are the only ticks,
        // and the picture does not depend on how fast the machine is.
        s->slotDisplay()->killTimer(s->slotDisplay()->tickTimerId());
        // One byte per pixel, so this is enough for 30 lines: with a width of 340 pixels it is
        // 10200 bytes.
        command().previewLength = preview->previewSize().width() * 30;
        // One request and the drawing of its lines: six ticks.
        for (int i = 0; i < 6; ++i)
            preview->animate(i);
        settle();
        const QImage picture = s->grab().toImage();
        // Row 5 lies within the 30 lines and must have the grey of the data; row 40 lies below
        // them and must still be black.
        const QPoint row = preview->pictureLabel()->mapTo(s, QPoint(preview->previewSize().width() / 2, 5));
        EXPECT_EQ(picture.pixelColor(row), QColor(0x80, 0x80, 0x80));
        const QPoint below = preview->pictureLabel()->mapTo(s, QPoint(preview->previewSize().width() / 2, 40));
        EXPECT_EQ(picture.pixelColor(below), QColor(0, 0, 0));
        save(s, app == APP_PEMOVIEW ? str("scanpreview_live_pemoview") : str("scanpreview_live"));
        s->closeScreen();
    }
}

// --- moving the plate by hand ----------------------------------------------

TEST_F(ScanScreensTest, TransportButtonsSendTheirActions)
{
    opener->openScreen(str("ScannerProblemSolveScreen"), {});
    auto *s = qobject_cast<ScannerProblemSolveScreen *>(active());
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(s));
    settle();
    const QList<QAbstractButton *> buttons = s->buttonGroup()->buttons();
    // Fatal, because the buttons are used by index further down.
    ASSERT_EQ(buttons.size(), 3);
    for (QAbstractButton *b : buttons) {
        EXPECT_TRUE(b->isVisible());
        EXPECT_FALSE(b->text().startsWith(str("TXT_"))) << b->text().toStdString();
    }
    EXPECT_FALSE(s->findChild<QAbstractButton *>(str("ButtonHelp"))->isEnabled());
    save(s, str("problemsolve"));

    // Press and release are sent apart, because the first button acts while it is held: 202 goes
    // out on the press and 200 on the release. A plain click would not show which of the two sends
    // what.
    QTest::mousePress(buttons[0], Qt::LeftButton);
    EXPECT_EQ(command().callText(), str("DiagAction=202"));
    QTest::mouseRelease(buttons[0], Qt::LeftButton);
    // One action per click: the second button sends 201 both times and does not toggle, the third
    // sends 200.
    buttons[1]->click();
    buttons[1]->click();
    buttons[2]->click();
    EXPECT_EQ(command().callText(), str("DiagAction=202 DiagAction=200 DiagAction=201 DiagAction=201 DiagAction=200"));
    // Cleared so that the 101 of the back button can be checked by itself.
    command().reset();
    tap(str("ButtonBack"));
    EXPECT_EQ(command().callText(), str("DiagAction=101"));
    ASSERT_FALSE(OpenerScreen::results.isEmpty());
    EXPECT_EQ(OpenerScreen::results.last().value(str("button")).toString(), str("ButtonBack"));
}

// Closed from below while the plate runs backwards: the transport stops;
// the recover action is the back button's alone.
TEST_F(ScanScreensTest, ProblemScreenClosedWhileReversingStops)
{
    opener->openScreen(str("ScannerProblemSolveScreen"), {});
    auto *s = qobject_cast<ScannerProblemSolveScreen *>(active());
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(s));
    settle();
    // The press has no release, so the transport is still running when the screen is closed from
    // below.
    QTest::mousePress(s->buttonGroup()->buttons()[0], Qt::LeftButton);
    manager()->closeScreensToScreen(opener);
    settle();
    // The closing adds the stop, 200, in place of the release that never came; 101 must not
    // appear.
    EXPECT_EQ(command().callText(), str("DiagAction=202 DiagAction=200"));

    // The counterpart: when no button was held, closing the screen sends nothing, so the stop
    // depends on a running movement and not on the closing alone.
    command().reset();
    opener->openScreen(str("ScannerProblemSolveScreen"), {});
    manager()->closeScreensToScreen(opener);
    EXPECT_EQ(command().callText(), QString());
}

} // namespace
