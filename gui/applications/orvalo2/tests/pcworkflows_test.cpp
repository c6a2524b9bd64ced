// The PC workflow, the job selection screen and the job-list workflow in the
// process: opened from a recording opener, with recording stand-ins of the
// scanning steps and of the message screen, the controller's properties
// set in the property database as the mirror would, and a recording
// command layer in the place of the controller.
#include <QAbstractButton>
#include <QPointer>
#include <QTest>

#include "menubar.h"
#include "openerscreen.h"
#include "recordingcommand.h"
#include "scannermulticonnectscreen.h"
#include "scannerworkflowmc.h"
#include "scannerworkflowpc.h"
#include "screentest.h"
#include "scrolllist.h"
#include "workflowrequest.h"

// GoogleTest finds this through the namespace of QString, so it stands outside the anonymous one.
// Failed comparisons then print readable text.
inline void PrintTo(const QString &s, std::ostream *out)
{
    *out << '"' << s.toStdString() << '"';
}

namespace {

// Gives one member of a JSON object, not a whole object: list() adds the braces. The first place
// occurs twice, so the uid serves both as the member name and as "AcquisitionJobUID".
QString job(const char *uid, const char *name, const char *id, const char *station)
{
    return str(R"("%1":{"AcquisitionJobUID":"%1","PatientName":"%2","PatientID":"%3","StationName":"%4"})")
        .arg(str(uid), str(name), str(id), str(station));
}
// Three jobs whose member names sort apart from their order here.
const QString JobA = job("job-a", "Doe^John", "4711", "Room 2");
// Has no id and no station, and a third name part, to show that empty fields leave no separators
// and that the third part is dropped.
const QString JobB = job("job-b", "Roe^Jane^X", "", "");
const QString JobC = job("job-c", "", "0815", "Room 1");
// Two more jobs with the text of the first.
const QString TwinD = job("job-d", "Doe^John", "4711", "Room 2");
// Differs from JobA and TwinD in the uid alone, so a deletion that went by the displayed text
// would pick the wrong job.
const QString TwinE = job("job-e", "Doe^John", "4711", "Room 2");
// Joins members to the form of "SmJobList". The order given here is lost in parsing: list({JobC,
// JobA, JobB}) is shown as job-a, job-b, job-c.
QString list(std::initializer_list<QString> jobs)
{
    return QLatin1Char('{') + QStringList(jobs).join(QLatin1Char(',')) + QLatin1Char('}');
}

class PcWorkflowsTest : public ScreenTest {
protected:
    // The scanning steps are registered under the names by which the workflows open them, so that
    // a recorder appears in the place of a real step. This is done once for the whole suite.
    static void SetUpTestSuite()
    {
        setUpTestScreen(SCREEN_480x272, QString());
        ScreenManager *m = ScreenManager::getInstance();
        m->registerScreen(str("Opener"), &openerFactory);
        for (const char *name : {"ScannerWorkflowOnline", "ScannerWorkflowScanManager", "Other"})
            m->registerScreen(str(name), &recorderFactory);
        RecordingCommand::instance();
        for (const char *key :
             {"SystemState", "UserId", "SmJobList", "SmJobChangeCount", "SmJobCount", "config/firmware_url"})
            fileRecord(key, {""});
    }
    // Brings the shared database back to idle before the opener appears, since values set by one
    // test outlive it. The address gets a recognisable value, so a text in which a "$prop(...)"
    // reference was replaced can be detected.
    void SetUp() override
    {
        ScreenTest::SetUp();
        StandIns::useMessageStandIn();
        set("SystemState", "1");
        set("UserId", "");
        set("SmJobList", "");
        set("config/firmware_url", "http://firmware.example/secret");
        command().reset();
        OpenerScreen::results.clear();
        opener = manager()->openScreen(nullptr, str("Opener"), {});
        ASSERT_NE(opener, nullptr);
        clearAlarms();
    }
    static RecordingCommand &command() { return RecordingCommand::instance(); }
    // Returns after settle(), so the workflow has had its chance to react before the caller checks
    // the screens or sets the next value.
    static void set(const char *key, const QString &value)
    {
        fileRecord(key, {value.toUtf8().constData()});
        settle();
    }
    static QString activeName() { return active() ? active()->getScreenName() : str("none"); }
    static QString param(const char *key) { return active()->getParameters().value(str(key)).toString(); }
    static int openings(const char *name)
    {
        int n = 0;
        for (const StandIns::Opening &o : StandIns::openings())
            n += o.name == str(name);
        return n;
    }
    // Answers the active screen: a stand-in presses, another closes.
    static void answer(const QVariantMap &result)
    {
        answerActive(result);
        settle();
    }
    static ScannerMultiConnectScreen *selection() { return qobject_cast<ScannerMultiConnectScreen *>(active()); }

    BaseScreen *opener = nullptr;
};

// The menu bar is found by its object name, as a child at any depth.
MenuBar *bar(BaseScreen *screen)
{
    return screen->findChild<MenuBar *>(str("menuBar"));
}

QVariantMap button(const char *id)
{
    return {{str("button"), str(id)}};
}

// One event of a road: a property set, a child answered, a job tapped.
struct Event {
    // The kind decides which of the fields below play() reads; the others keep their defaults.
    enum Kind { Set, Answer, Tap, DeleteTap } kind;
    // Read for Set alone.
    const char *key = nullptr;
    // The property's new value for Set, the row number as text for the two taps.
    QString value = {};
    // Read for Answer alone. It may be empty, which stands for a screen closed without anything.
    QVariantMap result = {};
};
Event setTo(const char *key, const QString &value)
{
    return {Event::Set, key, value};
}
Event answered(const QVariantMap &result)
{
    return {Event::Answer, nullptr, QString(), result};
}
Event tap(int i)
{
    return {Event::Tap, nullptr, QString::number(i)};
}
// Stands for two clicks: the delete button of the bar, then the row.
Event deleteTap(int i)
{
    return {Event::DeleteTap, nullptr, QString::number(i)};
}

// One line of a transition table: a start state, the events and the expected end. The end is
// compared by the active screen and by the commands sent, which are written one after the other
// with a space between them.
struct Road {
    const char *name;
    const char *systemState; // at the opening
    QString jobList;         // at the opening ("SmJobList")
    std::vector<Event> events;
    const char *screen; // active afterwards ("Opener": the workflow closed)
    QString calls;      // the commands sent
    int opened = 1;     // openings of the stand-in on top afterwards
};

// Runs the events in order, each on the screen the one before has left active. The setter comes as
// a pointer because set() is a protected member of the fixture and this function stands outside
// it.
void play(const std::vector<Event> &events, void (*setter)(const char *, const QString &))
{
    for (const Event &e : events) {
        // Fetched anew for each event, as the previous one may have closed or replaced the screen.
        BaseScreen *top = ScreenManager::getInstance()->getActiveScreen();
        switch (e.kind) {
        case Event::Set:
            setter(e.key, e.value);
            break;
        case Event::Answer:
            if (auto *standIn = qobject_cast<StandInScreen *>(top); standIn && e.result.contains(str("button")))
                standIn->press(e.result.value(str("button")).toString());
            else
                top->closeScreen(e.result);
            break;
        case Event::Tap:
        case Event::DeleteTap:
            if (auto *s = qobject_cast<ScannerMultiConnectScreen *>(top)) {
                // The mode has to be on before the row is clicked, otherwise the click would
                // choose the job.
                if (e.kind == Event::DeleteTap)
                    bar(s)->button(str("ButtonDelete"))->click();
                if (QAbstractButton *item = s->list()->item(e.value.toInt()))
                    item->click();
            } else {
                // A tap while another screen is active is an error in the road or in the workflow.
                // It is reported here, as the later comparisons might not show the cause.
                ADD_FAILURE() << "no selection to tap";
            }
            break;
        }
        settle();
    }
}

// Covers the states that move the PC workflow. 4 and 6 lead from the message to scanning, 2 leads
// back and 1 ends. The range that ends it is tested at its borders: 100 and 200 close the
// workflow, 99 and 201 change nothing.
TEST_F(PcWorkflowsTest, PcTransitions)
{
    // Example with two answers: opened at state 2 the message appears; it closes with requested
    // state 2, which opens the scanning step; forward from there, with the controller still at 2,
    // ends at the opener. No commands are expected in any of these roads: this workflow only
    // follows the PC.
    const std::vector<Road> roads{
        {"opened capturing: scanning at once", "4", {}, {}, "ScannerWorkflowOnline", ""},
        {"opened connected: the message", "2", {}, {}, "MessageScreen", ""},
        {"state 3 at the message: nothing", "2", {}, {setTo("SystemState", "3")}, "MessageScreen", ""},
        {"4 at the message: scanning", "2", {}, {setTo("SystemState", "4")}, "ScannerWorkflowOnline", ""},
        {"6 at the message: scanning", "2", {}, {setTo("SystemState", "6")}, "ScannerWorkflowOnline", ""},
        {"1 at the message: the end", "2", {}, {setTo("SystemState", "1")}, "Opener", ""},
        {"6 while scanning: nothing", "4", {}, {setTo("SystemState", "6")}, "ScannerWorkflowOnline", ""},
        {"2 while scanning: the message", "4", {}, {setTo("SystemState", "2")}, "MessageScreen", ""},
        {"1 while scanning: the end", "4", {}, {setTo("SystemState", "1")}, "Opener", ""},
        {"100 at the message", "2", {}, {setTo("SystemState", "100")}, "Opener", ""},
        {"200 while scanning", "4", {}, {setTo("SystemState", "200")}, "Opener", ""},
        {"99 at the message", "2", {}, {setTo("SystemState", "99")}, "MessageScreen", ""},
        {"201 while scanning", "4", {}, {setTo("SystemState", "201")}, "ScannerWorkflowOnline", ""},
        {"new user id at the message: shown again", "2", {}, {setTo("UserId", "PC-2")}, "MessageScreen", "", 2},
        {"new user id while scanning: nothing", "4", {}, {setTo("UserId", "PC-2")}, "ScannerWorkflowOnline", ""},
        {"scanning back: scanning again", "4", {}, {answered(button("ButtonBack"))}, "ScannerWorkflowOnline", ""},
        {"scanning forward at 2: the end",
         "2",
         {},
         {answered({{str("requestedState"), 2}}), answered(button("ButtonForward"))},
         "Opener",
         ""},
        {"scanning abort: the end", "4", {}, {answered(button("ButtonAbort"))}, "Opener", ""},
        {"message closed without anything: the end", "2", {}, {answered({})}, "Opener", ""},
        {"requested state 2 from the message",
         "2",
         {},
         {answered({{str("requestedState"), 2}})},
         "ScannerWorkflowOnline",
         ""},
    };
    for (const Road &r : roads) {
        SCOPED_TRACE(r.name);
        set("SystemState", str(r.systemState));
        set("UserId", str("PC-1"));
        // Reset after the start values are set and before the opening, so the counts and commands
        // belong to this road alone.
        StandIns::reset();
        command().reset();
        opener->openScreen(str("ScannerWorkflowPc"), {});
        settle();
        play(r.events, &PcWorkflowsTest::set);
        EXPECT_EQ(activeName(), str(r.screen));
        EXPECT_EQ(command().callText(), r.calls);
        // The message is the same screen for several roads, so its content is compared too: the
        // text must fit the current user id, also after that id has changed, and no "buttons"
        // parameter is passed.
        if (activeName() == str("MessageScreen")) {
            EXPECT_EQ(openings("MessageScreen"), r.opened);
            EXPECT_EQ(param("text"), ScannerWorkflowPc::messageText(dbValue("UserId")));
            EXPECT_FALSE(active()->getParameters().contains(str("buttons")));
            EXPECT_EQ(active()->getParameters().value(str("importance")).toInt(), 6);
        }
        manager()->closeScreensToScreen(opener);
        // A closed screen is deleted later through the event queue. Forcing that here keeps the
        // workflow of this road from reacting to the values set for the next one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The message is rich text, so a user id needs its markup characters escaped. The dollar sign
// becomes a character entity as well, which keeps a "$prop(...)" in the id from being replaced by
// the setting's value.
TEST_F(PcWorkflowsTest, PcMessageShowsTheUserIdAsItIs)
{
    EXPECT_EQ(ScannerWorkflowPc::messageText(QString()), str("PC Verbunden.<br>"));
    EXPECT_EQ(ScannerWorkflowPc::messageText(str("<b>Dr. A & B</b> $prop(config/firmware_url)")),
              str("PC Verbunden.<br>&lt;b&gt;Dr. A &amp; B&lt;/b&gt; &#36;prop(config/firmware_url)"));
    set("SystemState", "2");
    set("UserId", "$prop(config/firmware_url)");
    // The same again through the real opening, to cover what happens to the text on its way into
    // the screen's parameters.
    opener->openScreen(str("ScannerWorkflowPc"), {});
    settle();
    ASSERT_EQ(activeName(), str("MessageScreen"));
    EXPECT_FALSE(param("text").contains(str("firmware.example")));
}

// A notification that reaches the closed workflow before its deletion
// closes nothing: the screen now above the opener stays.
TEST_F(PcWorkflowsTest, PcLateNotificationAfterClosing)
{
    set("SystemState", "2");
    opener->openScreen(str("ScannerWorkflowPc"), {});
    settle();
    // Index 0 is the opener, 1 the workflow and 2 its message. The guarded pointer turns null if
    // the workflow is deleted, and value() gives null if the stack is too short.
    QPointer<BaseScreen> workflow = manager()->screens().value(1);
    ASSERT_NE(workflow, nullptr);
    answer(button("ButtonAbort"));
    ASSERT_EQ(active(), opener);
    BaseScreen *other = opener->openScreen(str("Other"), {});
    // The test means something only while the closed workflow still exists, so this is asserted
    // here and again before the call.
    ASSERT_TRUE(workflow);
    set("SystemState", "150");
    ASSERT_TRUE(workflow);
    // Called directly, so the notification arrives even if closing has cut the connection. 150
    // lies in the range that ends an open workflow; closing a second time would take away the
    // screen that now stands above the opener.
    qobject_cast<ScannerWorkflowPc *>(workflow.data())
        ->propertyChanged(PropertyDatabase::getInstance()->id(str("SystemState")));
    EXPECT_EQ(active(), other);
    EXPECT_EQ(manager()->screens().size(), 2);
}

// Expected text of the waiting message: the job's lines, an empty line and the closing sentence,
// with the line breaks turned into markup by plainLines().
QString waiting(const char *text)
{
    return WorkflowRequest::plainLines(str(text) + str("\n\nWarte auf PC ..."));
}

// Covers the job-list workflow, where the commands matter as much as the screens. The opening
// clears the active job, so the expected commands start with an empty "SmActiveJob=" even if
// nothing else happens.
TEST_F(PcWorkflowsTest, JobListTransitions)
{
    const QString AB = list({JobA, JobB});
    // The usual beginning: the clearing at the opening, then job-a activated by a tap or as the
    // last job left.
    const QString active0 = str("SmActiveJob= SmActiveJob=job-a");
    // How a job became active decides its fate. Left alone by a shrinking list, job-a is activated
    // by itself and is withdrawn when job-c arrives, unless a plate was read meanwhile (6, then
    // 4). Tapped by the user, it stays when job-c arrives. At state 2 a tap activates nothing: the
    // second command is an empty "SmActiveJob=" again and the list returns.
    const std::vector<Road> roads{
        {"three jobs: the list in member-name order",
         "1",
         list({JobC, JobA, JobB}),
         {},
         "ScannerMultiConnectScreen",
         str("SmActiveJob=")},
        {"opened with one job: it waits for a tap",
         "1",
         list({JobA}),
         {},
         "ScannerMultiConnectScreen",
         str("SmActiveJob=")},
        {"a tap at idle: the job's waiting message",
         "1",
         AB,
         {tap(1)},
         "MessageScreen",
         str("SmActiveJob= SmActiveJob=job-b")},
        {"a tap at state 2: the list again, nothing activated",
         "2",
         AB,
         {tap(0)},
         "ScannerMultiConnectScreen",
         str("SmActiveJob= SmActiveJob=")},
        {"back from the message: the list, the job cleared",
         "1",
         AB,
         {tap(0), answered(button("ButtonBack"))},
         "ScannerMultiConnectScreen",
         active0 + str(" SmActiveJob=")},
        {"the PC starts: the scanning step",
         "1",
         AB,
         {tap(0), setTo("SystemState", "4")},
         "ScannerWorkflowScanManager",
         active0},
        {"the PC leaves at the message: the list",
         "1",
         AB,
         {tap(0), setTo("SystemState", "2"), setTo("SystemState", "1")},
         "ScannerMultiConnectScreen",
         active0 + str(" SmActiveJob=")},
        {"the scan complete: the list, the job cleared",
         "1",
         AB,
         {tap(0), setTo("SystemState", "4"), answered(button("ButtonForward"))},
         "ScannerMultiConnectScreen",
         active0 + str(" SmActiveJob=")},
        {"back from scanning: the job cleared, the list",
         "1",
         AB,
         {tap(0), setTo("SystemState", "4"), answered(button("ButtonBack"))},
         "ScannerMultiConnectScreen",
         active0 + str(" SmActiveJob= SmActiveJob=")},
        {"scanning aborted: the end, the job kept",
         "1",
         AB,
         {tap(0), setTo("SystemState", "4"), answered(button("ButtonAbort"))},
         "Opener",
         active0},
        {"scanning closed without anything: scanning again",
         "1",
         AB,
         {tap(0), setTo("SystemState", "4"), answered({})},
         "ScannerWorkflowScanManager",
         active0},
        {"one job left: activated without a tap",
         "1",
         AB,
         {setTo("SmJobList", list({JobA}))},
         "MessageScreen",
         active0},
        {"a second job before a plate: withdrawn",
         "1",
         AB,
         {setTo("SmJobList", list({JobA})), setTo("SmJobList", list({JobA, JobC}))},
         "ScannerMultiConnectScreen",
         active0 + str(" SmActiveJob= SmActiveJob=")},
        {"a second job once a plate is read: kept",
         "1",
         AB,
         {setTo("SmJobList", list({JobA})), setTo("SystemState", "6"), setTo("SystemState", "4"),
          setTo("SmJobList", list({JobA, JobC}))},
         "ScannerWorkflowScanManager",
         active0},
        {"a chosen job is not withdrawn",
         "1",
         AB,
         {tap(0), setTo("SmJobList", list({JobA, JobB, JobC}))},
         "MessageScreen",
         active0},
        {"the list emptied: the end", "1", AB, {setTo("SmJobList", str("{}"))}, "Opener", str("SmActiveJob=")},
        {"a top-level array: no job, the end",
         "1",
         AB,
         {setTo("SmJobList", str("[1,2]"))},
         "Opener",
         str("SmActiveJob=")},
        {"empty text and text that is no JSON: the jobs kept",
         "1",
         AB,
         {setTo("SmJobList", str("")), setTo("SmJobList", str("{\"job-a\":"))},
         "ScannerMultiConnectScreen",
         str("SmActiveJob=")},
        {"an error at the message: shown again",
         "1",
         AB,
         {tap(0), setTo("SystemState", "150")},
         "MessageScreen",
         active0 + str(" SmActiveJob=job-a"),
         2},
        {"an error at the list: the end", "1", AB, {setTo("SystemState", "150")}, "Opener", str("SmActiveJob=")},
        {"a confirmed deletion: removed, the list again",
         "1",
         AB,
         {deleteTap(1), answered(button("ButtonYes"))},
         "ScannerMultiConnectScreen",
         str("SmActiveJob= SmJobRemove=job-b SmActiveJob=")},
        {"a declined deletion: normal mode again",
         "1",
         AB,
         {deleteTap(1), answered(button("ButtonNo")), tap(0)},
         "MessageScreen",
         active0,
         2},
        {"the list replaced under the question: nothing deleted",
         "1",
         list({JobA, JobB, JobC}),
         {deleteTap(1), setTo("SmJobList", list({JobA, JobC})), answered(button("ButtonYes"))},
         "ScannerMultiConnectScreen",
         str("SmActiveJob=")},
        // Two jobs of one patient and station show the same text: the job
        // asked about is removed by its uid, wherever the new list put it.
        {"twins moved under the question: the asked one removed",
         "1",
         list({JobA, TwinD}),
         {deleteTap(1), setTo("SmJobList", list({TwinD, TwinE})), answered(button("ButtonYes"))},
         "ScannerMultiConnectScreen",
         str("SmActiveJob= SmJobRemove=job-d SmActiveJob=")},
        {"twin replaced under the question: nothing deleted",
         "1",
         list({JobA, TwinD}),
         {deleteTap(1), setTo("SmJobList", list({JobA, TwinE})), answered(button("ButtonYes"))},
         "ScannerMultiConnectScreen",
         str("SmActiveJob=")},
    };
    for (const Road &r : roads) {
        SCOPED_TRACE(r.name);
        set("SystemState", str(r.systemState));
        set("SmJobList", r.jobList);
        StandIns::reset();
        command().reset();
        opener->openScreen(str("ScannerWorkflowMC"), {});
        settle();
        // Index 1 is right above the opener. A road may close the workflow, so the pointer is used
        // below only where a screen of the workflow is still on top.
        auto *workflow = qobject_cast<ScannerWorkflowMC *>(manager()->screens().value(1));
        ASSERT_NE(workflow, nullptr);
        play(r.events, &PcWorkflowsTest::set);
        EXPECT_EQ(activeName(), str(r.screen));
        EXPECT_EQ(command().callText(), r.calls);
        if (activeName() == str("MessageScreen")) {
            EXPECT_EQ(openings("MessageScreen"), r.opened);
            // The expected text is built from the workflow's current job, so this also fails if
            // the message and the chosen job have come apart.
            EXPECT_EQ(param("text"),
                      WorkflowRequest::plainLines(ScannerWorkflowMC::waitingText(workflow->currentJob())));
            EXPECT_EQ(active()->getParameters().value(str("buttons")).toStringList(), QStringList{str("ButtonBack")});
        }
        if (ScannerMultiConnectScreen *s = selection()) {
            QStringList shown;
            // The rows must match the workflow's jobs in number and order, because the selection
            // screen returns a row number and the workflow has to find the job by it.
            for (const MCJobData &j : workflow->jobs())
                shown.append(j.displayText);
            EXPECT_EQ(s->texts(), shown);
            // The list must come back in normal mode after a deletion was confirmed or refused;
            // otherwise the next tap would ask for another one.
            EXPECT_FALSE(s->deleteMode());
            EXPECT_EQ(param("screenheadline"), str("TXT_INFO_SCANMANAGER_JOBS"));
        }
        if (activeName() == str("ScannerWorkflowScanManager")) {
            EXPECT_EQ(param("buttonback"), str("TXT_BUTTONBACK_SCANMANAGER"));
        }
        manager()->closeScreensToScreen(opener);
        // Deletes the closed workflow now, so that the list and state set for the next road don't
        // reach it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Checks the order and the row texts together: given as c, a, b the jobs appear as a, b, c. JobC
// has no name and starts with its id, JobB shows only two name parts. Tapping row 1 must then lead
// to the second job as sorted, not as given.
TEST_F(PcWorkflowsTest, JobListOrderAndTexts)
{
    set("SmJobList", list({JobC, JobA, JobB}));
    opener->openScreen(str("ScannerWorkflowMC"), {});
    settle();
    ASSERT_NE(selection(), nullptr);
    EXPECT_EQ(selection()->texts(),
              QStringList({str("Doe, John, 4711 - Room 2"), str("Roe, Jane"), str("0815 - Room 1")}));
    play({tap(1)}, &PcWorkflowsTest::set);
    ASSERT_EQ(activeName(), str("MessageScreen"));
    EXPECT_EQ(param("text"), waiting("Roe, Jane"));
}

// An empty list closes the workflow 500 ms after the counter moved or after
// the opening, unless jobs come first.
TEST_F(PcWorkflowsTest, EmptyListClosesAfterATimeout)
{
    set("SmJobList", str("{}"));
    set("SmJobChangeCount", str("0"));
    opener->openScreen(str("ScannerWorkflowMC"), {});
    settle();
    ASSERT_NE(selection(), nullptr);
    EXPECT_TRUE(selection()->texts().isEmpty());
    // The opening with no jobs starts the time-out; the generous limit is for slow machines and
    // doesn't delay a passing run.
    EXPECT_TRUE(QTest::qWaitFor([this] { return active() == opener; }, 5000));

    set("SmJobList", list({JobA, JobB}));
    opener->openScreen(str("ScannerWorkflowMC"), {});
    settle();
    set("SmJobList", str("[]"));
    // A workflow that already has jobs doesn't wait for the time-out when the list becomes empty.
    // The empty top-level array counts as a list without jobs.
    ASSERT_EQ(active(), opener) << "an empty list closes at once";

    set("SmJobList", list({JobA, JobB}));
    opener->openScreen(str("ScannerWorkflowMC"), {});
    settle();
    set("SmJobChangeCount", str("2"));
    set("SmJobList", list({JobA, JobB}));
    // Remembered to prove afterwards that the very same screen is still there, not a newly opened
    // one. The time-out is then called directly, which spares the wait and makes the moment
    // certain.
    ScannerMultiConnectScreen *shown = selection();
    ASSERT_NE(shown, nullptr);
    // The time-out of the counter's change finds jobs: nothing closes.
    qobject_cast<ScannerWorkflowMC *>(manager()->screens().value(1))->joblistTimeout();
    settle();
    EXPECT_EQ(active(), shown);
}

// Texts from a PC reach the screens as they are: no markup, no setting's
// value.
TEST_F(PcWorkflowsTest, JobTextsShowAsTheyAre)
{
    // The J delimiter is needed because the text contains a closing parenthesis followed by a
    // quote.
    const QString raw = str(
        R"J({"j1":{"AcquisitionJobUID":"j1","PatientName":"<b>Doe</b>^$prop(config/firmware_url)"},)J"
        R"J("j2":{"AcquisitionJobUID":"j2","PatientName":"x"}})J");
    set("SmJobList", raw);
    opener->openScreen(str("ScannerWorkflowMC"), {});
    settle();
    ASSERT_NE(selection(), nullptr);
    // The list shows plain text, so the name must arrive unescaped; only the "^" has become a
    // comma.
    EXPECT_EQ(selection()->texts().value(0), str("<b>Doe</b>, $prop(config/firmware_url)"));
    play({tap(0)}, &PcWorkflowsTest::set);
    ASSERT_EQ(activeName(), str("MessageScreen"));
    // The message shows rich text, so here the same name has to be escaped. Escaping in both
    // places, or in neither, would fail one of the two comparisons.
    EXPECT_EQ(param("text"), str("&lt;b&gt;Doe&lt;/b&gt;, &#36;prop(config/firmware_url)<br><br>Warte auf PC ..."));
}

// Row text and waiting text are built from the same fields by different rules: the row puts them
// on one line, the waiting text gives each its own line.
TEST(MCJobDataTest, DisplayAndWaitingTexts)
{
    struct Case {
        const char *json;
        const char *display;
        const char *waiting;
    };
    // Name and id are joined by a comma, the station follows after a dash, and a missing field
    // takes its separator with it: a station alone gives "Room 2". An empty first name part is
    // skipped, so "^John" gives "John". Numbers are accepted as text: 4711 and 2.5 give "4711 -
    // 2.5".
    const Case cases[] = {
        {R"({"PatientName":"Doe^John","PatientID":"4711","StationName":"Room 2"})", "Doe, John, 4711 - Room 2",
         "Doe, John\n4711\nRoom 2\n\nWarte auf PC ..."},
        {R"({"PatientName":"Doe","StationName":"Room 2"})", "Doe - Room 2", "Doe\nRoom 2\n\nWarte auf PC ..."},
        {R"({"StationName":"Room 2"})", "Room 2", "Room 2\n\nWarte auf PC ..."},
        {R"({"PatientName":"^John","PatientID":"4711"})", "John, 4711", "John\n4711\n\nWarte auf PC ..."},
        {R"({"PatientName":"Roe^Jane^III"})", "Roe, Jane", "Roe, Jane\n\nWarte auf PC ..."},
        {R"({"PatientID":"0815"})", "0815", "0815\n\nWarte auf PC ..."},
        {R"({"PatientID":4711,"StationName":2.5,"AcquisitionJobUID":7})", "4711 - 2.5",
         "4711\n2.5\n\nWarte auf PC ..."},
        {R"({})", "", "Warte auf PC ..."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        QList<MCJobData> jobs;
        // The case is wrapped as the only member of an object, the form the parser expects. The
        // assertions guard the access to the first job.
        ASSERT_TRUE(MCJobData::parseList(QByteArray("{\"k\":") + c.json + "}", jobs));
        ASSERT_EQ(jobs.size(), 1);
        EXPECT_EQ(jobs[0].displayText, str(c.display));
        EXPECT_EQ(ScannerWorkflowMC::waitingText(jobs[0]), str(c.waiting));
    }
}

// Separates two outcomes: unreadable text returns false and leaves the caller's list alone,
// readable JSON returns true and replaces it, possibly by nothing. This is what lets the workflow
// keep its jobs when a broken or empty text arrives.
TEST(MCJobDataTest, BadListInput)
{
    struct Case {
        const char *text;
        bool parsed;
        QStringList uids; // afterwards; "old" stays when not parsed
    };
    // An array is readable but holds no jobs. A member that is no object still gives a job, with
    // an empty uid: {"a":5,"b":{...}} yields two entries, the empty one first because "a" sorts
    // first. The numeric uid 12 becomes "12", and a name of the wrong type doesn't reject the job.
    const Case cases[] = {
        {"", false, {str("old")}},
        {"   \n", false, {str("old")}},
        {"not json", false, {str("old")}},
        {"{\"a\":{\"AcquisitionJobUID\":\"a\"}", false, {str("old")}},
        {"[{\"AcquisitionJobUID\":\"a\"}]", true, {}},
        {"{}\n", true, {}},
        {"{\"b\":{\"AcquisitionJobUID\":\"b\"},\"a\":{\"AcquisitionJobUID\":\"a\"}}\n", true, {str("a"), str("b")}},
        {"{\"a\":5,\"b\":{\"AcquisitionJobUID\":\"b\"}}", true, {QString(), str("b")}},
        {"{\"a\":{\"AcquisitionJobUID\":12,\"PatientName\":{\"x\":1}}}", true, {str("12")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        MCJobData old;
        old.jobUid = str("old");
        // The list starts with one old job, so an untouched list can be told from an emptied one.
        QList<MCJobData> jobs{old};
        EXPECT_EQ(MCJobData::parseList(QByteArray(c.text), jobs), c.parsed);
        QStringList uids;
        for (const MCJobData &j : jobs)
            uids.append(j.jobUid);
        EXPECT_EQ(uids, c.uids);
    }
    // The controller's buffer with its terminating zero.
    QList<MCJobData> jobs;
    EXPECT_TRUE(MCJobData::parseList(QByteArray("{\"a\":{\"AcquisitionJobUID\":\"a\"}}\n\0", 31), jobs));
    EXPECT_EQ(jobs.size(), 1);
}

// The selection screen alone: the list kept as given, the results.
TEST_F(PcWorkflowsTest, SelectionScreen)
{
    // Null if the opened screen is of another type, which the callers check for.
    auto open = [this](const QVariant &texts) {
        return qobject_cast<ScannerMultiConnectScreen *>(
            opener->openScreen(str("ScannerMultiConnectScreen"), {{str("list"), texts}}));
    };
    struct Case {
        const char *name;
        QVariant given;
        QStringList shown;
    };
    // Only real lists are taken. "a,b" isn't split at the comma, and it doesn't become a single
    // row either, though a QVariant would convert a text to a list of one. The reference in the
    // first case must stay unreplaced.
    const Case cases[] = {
        {"a list of variants",
         QVariantList{str("a"), str("$prop(config/firmware_url)"), str("c")},
         {str("a"), str("$prop(config/firmware_url)"), str("c")}},
        {"a string list", QStringList{str("x"), str("y")}, {str("x"), str("y")}},
        {"a text", str("a,b"), {}},
        {"a number", 3, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScannerMultiConnectScreen *s = open(c.given);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->texts(), c.shown);
        manager()->closeScreensToScreen(opener);
    }

    // Starts with four rows, then goes to two, two and three, so that updateList() is tested both
    // shrinking and growing the list.
    ScannerMultiConnectScreen *s = open(QVariantList{str("a"), str("b"), str("c"), str("d")});
    QAbstractButton *toggle = bar(s)->button(str("ButtonDelete"));
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(bar(s)->buttons().size(), 1);
    EXPECT_EQ(toggle->text(), str("Loeschen"));
    QStringList shorter{str("b2"), str("c2")};
    s->updateList(shorter);
    EXPECT_EQ(s->texts(), shorter);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(s->list()->item(i)->text(), shorter[i]);
    // Too wide for its button: smaller, at last cut short; the screen keeps
    // the whole text.
    QStringList wide{str("<b>Roe</b>, $prop(config/firmware_url) - Room 1"), str("W").repeated(200)};
    s->updateList(wide);
    EXPECT_EQ(s->texts(), wide);
    // Checks the fitting by its effect: the text's wanted width must not exceed the button's
    // limit.
    for (int i = 0; i < 2; ++i)
        EXPECT_LE(s->list()->item(i)->sizeHint().width(), s->list()->item(i)->maximumWidth()) << i;
    // The first text is still complete on its button, while the second, 200 letters long, has to
    // end in an ellipsis.
    EXPECT_EQ(s->list()->item(0)->text(), wide[0]);
    EXPECT_TRUE(s->list()->item(1)->text().endsWith(QChar(0x2026)));
    // Three rows are also what the deletion below needs, as it taps row 2.
    QStringList longer{str("1"), str("2"), str("3")};
    s->updateList(longer);
    EXPECT_EQ(s->texts(), longer);

    // Delete mode on and off again: a tap chooses.
    toggle->click();
    EXPECT_TRUE(s->deleteMode());
    toggle->click();
    EXPECT_FALSE(s->deleteMode());
    toggle->click();
    s->list()->item(2)->click();
    settle();
    ASSERT_EQ(activeName(), str("MessageScreen"));
    // The question repeats the text of the tapped row, here "3", so the user sees which job is
    // meant.
    EXPECT_EQ(param("text"), str("3<br><br>Loeschen?"));
    EXPECT_EQ(active()->getParameters().value(str("buttons")).toStringList(),
              QStringList({str("ButtonNo"), str("ButtonYes")}));
    EXPECT_EQ(param("action"), str("QuestionDelete"));
    answer(button("ButtonNo"));
    // Refusing returns to the same screen object, not to a new one, and leaves delete mode. The
    // toggle must therefore be clicked again before the next deletion.
    EXPECT_EQ(active(), s);
    EXPECT_FALSE(s->deleteMode());
    toggle->click();
    s->list()->item(2)->click();
    settle();
    answer(button("ButtonYes"));
    ASSERT_EQ(active(), opener);
    // The result carries the row counted from zero and a separate flag for the deletion. The
    // screen itself removes nothing; that is left to its opener.
    EXPECT_EQ(OpenerScreen::results.last().value(str("value")).toInt(), 2);
    EXPECT_TRUE(OpenerScreen::results.last().value(str("removejob")).toBool());

    // The plain choice for comparison: no question, the screen closes at once and reports row 1
    // with "ButtonOk".
    s = open(QStringList{str("a"), str("b"), str("c")});
    s->list()->item(1)->click();
    settle();
    ASSERT_EQ(active(), opener);
    EXPECT_EQ(OpenerScreen::results.last().value(str("value")).toInt(), 1);
    EXPECT_EQ(OpenerScreen::results.last().value(str("button")).toString(), str("ButtonOk"));
}

} // namespace
