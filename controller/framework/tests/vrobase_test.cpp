// Module base: state machine, codes and alarms, condition record, properties
// and report section.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "alarmmanager.h"
#include "ini2.h"
#include "testmodel.h"
#include "vrobase.h"

using namespace testmodel;

namespace {

// Checks the module base through small modules that request transitions, set codes or bind
// properties, and then reads back the recorded steps, the condition record, the alarms and the
// report sections. The inherited set-up and tear-down install the fake clock and empty the
// process-wide alarm container, so each test counts alarms from zero. Time passes only through
// advance(), which makes every timeout exact to the tick. The index given to alarm() must be below
// alarmCount(), which is why tests assert the count before they look at an element.
class VroBaseTest : public ClockedTest {
protected:
    static unsigned alarmCount() { return getAlarmManagerActionsInstance()->size(); }
    static IAlarmElement* alarm(unsigned i) { return getAlarmManagerActionsInstance()->at(i); }
};

// Requests a transition from the step kind given, to the state given.
class Jumper : public StepRecorder {
public:
    StateAction when = DO;
    int target = 5;
    bool armed = true;
    void onStep(StateAction kind) override
    {
        // Disarmed before the call, because stateTransition() runs the EXIT and ENTRY steps
        // through execute() and so comes back here while the outer call is still active.
        if (armed && kind == when && getState() == 0) {
            armed = false;
            stateTransition(target);
        }
    }
};

// Plain-mode module with public access to its protected parts.
class Plain : public VROBase {
public:
    using VROBase::pendingCommand;
    using VROBase::setEntity;
    using VROBase::setInstance;
    // Stays 0 when a transition runs no steps, which is how plain mode is told from extended mode.
    int executes = 0;
    int execute() override
    {
        ++executes;
        return 0;
    }
};

TEST_F(VroBaseTest, FirstStepAfterStateInitIsEntryThenDo)
{
    StepRecorder m;
    // getStepKind() only looks: the ENTRY seen here is still delivered by the getStateAction()
    // that follows.
    EXPECT_EQ(ENTRY, m.getStepKind());
    EXPECT_EQ(ENTRY, m.getStateAction());
    EXPECT_EQ(DO, m.getStateAction());
    EXPECT_EQ(DO, m.getStateAction());
}

TEST_F(VroBaseTest, TimeoutAndTimerAreEachDeliveredOnceTimeoutFirst)
{
    StepRecorder m;
    m.getStateAction(); // ENTRY
    m.startStateTimeout(5);
    m.startTimer(5);
    advance(5); // not over yet: the span must be exceeded
    EXPECT_EQ(DO, m.getStateAction());
    advance(1);
    // Both spans are over at tick 6. The state timeout comes first, the next call is an ordinary
    // DO, and only then does the timer get its turn.
    EXPECT_EQ(STATE_TIMEOUT, m.getStateAction());
    EXPECT_EQ(DO, m.getStateAction());
    EXPECT_EQ(TIMER_EXPIRED, m.getStateAction());
    EXPECT_EQ(DO, m.getStateAction());
    EXPECT_EQ(DO, m.getStateAction());
    // Delivery also disarms: the timeout span reads 0 again and no expired timer is left.
    EXPECT_EQ(0u, m.getStateTimeout());
    EXPECT_EQ(0, m.hasTimeout());
}

TEST_F(VroBaseTest, TimerMeasuresTicksAndStopTimerDisarms)
{
    Plain m;
    m.startTimer(3);
    advance(2);
    EXPECT_EQ(2u, m.getTimer());
    m.stopTimer();
    advance(10);
    EXPECT_EQ(0, m.hasTimeout());
    // stopTimer() ends the supervision but not the measurement: 2 ticks before it and 10 after it
    // give 12.
    EXPECT_EQ(12u, m.getTimer());
    // Only the elapsed ticks wrap at 32 bits, not the span: a span above
    // 32 bits (where unsigned long has them) is not cut to a small one.
    if (sizeof(unsigned long) > 4) {
        m.startTimer(static_cast<unsigned long>(0x100000005ULL));
        // Cut to 32 bits the span would be 5, and these 6 ticks would wrongly count as a timeout.
        advance(6);
        EXPECT_EQ(0, m.hasTimeout());
    }
}

TEST_F(VroBaseTest, TransitionFromDoRunsExitOfOldAndEntryOfNewState)
{
    Jumper m;
    m.execute(); // ENTRY of 0
    // Left running on purpose, to show below that the change of state resets it to 0.
    m.startStateTimeout(100);
    m.execute(); // DO: jumps to 5
    // The EXIT and ENTRY steps both ran inside the second execute(), so the module already stands
    // at DO in state 5.
    EXPECT_EQ((std::vector<std::string>{"0:ENTRY", "0:EXIT", "5:ENTRY"}), m.steps);
    EXPECT_EQ(5, m.getState());
    EXPECT_EQ(0, m.getLastState());
    EXPECT_EQ(DO, m.getStepKind());
    EXPECT_EQ(0u, m.getStateTimeout());
    m.execute();
    EXPECT_EQ(3u, m.steps.size()); // a plain DO step follows
}

// Requests one transition at a given (state, step kind).
class Scripted : public StepRecorder {
public:
    int atState = 0;
    StateAction atKind = DO;
    int target = 0;
    void onStep(StateAction kind) override
    {
        // Brings the module to state 5 first, so that the forbidden request comes from a state
        // reached in the normal way.
        if (getState() == 0 && kind == DO)
            stateTransition(5); // an ordinary transition first
        else if (getState() == atState && kind == atKind)
            stateTransition(target);
    }
};

TEST_F(VroBaseTest, TransitionInsideEntryOrExitMakesModuleUseless)
{
    // With ENTRY the second execute() already fails, as entering 5 asks for 6. With EXIT the
    // module rests in 5 until the request for 7 runs its EXIT step. Both end in state 200 with
    // error -1180.
    for (StateAction when : {ENTRY, EXIT}) {
        clearAlarms();
        Scripted m;
        m.atState = 5;
        m.atKind = when;
        m.target = 6;
        m.execute(); // ENTRY of 0
        m.execute(); // DO of 0: to 5; ENTRY of 5 may ask for 6
        if (when == EXIT)
            m.stateTransition(7); // leaving 5: its EXIT step asks for 6
        EXPECT_EQ(200, m.getState()) << when;
        EXPECT_EQ(-1180, m.getError());
        EXPECT_TRUE(m.isUseless());
        EXPECT_EQ(DO, m.getStepKind());
        // State 200 gets one regular ENTRY step, and the interrupted change to 7 is not carried on
        // after it.
        EXPECT_EQ(1, std::count(m.steps.begin(), m.steps.end(), "200:ENTRY"));
        EXPECT_EQ(0, std::count(m.steps.begin(), m.steps.end(), "7:ENTRY"));
        ASSERT_EQ(1u, alarmCount());
        EXPECT_EQ(-1180, alarm(0)->getProblem());
        EXPECT_EQ(3, alarm(0)->getImportance());
    }
}

TEST_F(VroBaseTest, PlainModeTransitionOnlyChangesState)
{
    Plain m;
    m.startStateTimeout(9);
    m.stateTransition(4);
    // The last state follows each change: 0 to 4 to 120 leaves 4 here, and setState(3) below then
    // leaves 120.
    m.stateTransition(120);
    EXPECT_EQ(0, m.executes);
    EXPECT_EQ(120, m.getState());
    EXPECT_EQ(4, m.getLastState());
    EXPECT_EQ(0u, m.getStateTimeout());
    m.setState(3);
    EXPECT_EQ(3, m.getState());
    EXPECT_EQ(120, m.getLastState());
}

TEST_F(VroBaseTest, CodeClassesGiveImportanceAndConfirmability)
{
    // The codes sit on both sides of the limits: -10000 and -13000 still count as warnings, with
    // importance 4 and action 1, while -9999 and -13001 are errors with importance 3 and action 0.
    struct Case {
        bool warning; // given to setWarning, else setError
        int code;
        int importance;
        int action;
    } cases[] = {
        {true, -10000, 4, 1},  {true, -13000, 4, 1}, {false, -9999, 3, 0},
        {false, -13001, 3, 0}, {true, -9999, 3, 0}, // setWarning of an error code on a clean module
    };
    for (const Case& c : cases) {
        clearAlarms();
        Plain m;
        if (c.warning)
            m.setWarning(c.code);
        else
            m.setError(c.code, 0);
        ASSERT_EQ(1u, alarmCount()) << c.code;
        EXPECT_EQ(c.importance, alarm(0)->getImportance()) << c.code;
        EXPECT_EQ(c.action, alarm(0)->getAction()) << c.code;
        EXPECT_EQ(ENTITY_OTHER, alarm(0)->getFacility());
        EXPECT_EQ(c.code, alarm(0)->getProblem());
        // The code decides, not the setter used: -9999 given to setWarning() is an error, so
        // getWarning() stays 0.
        EXPECT_EQ(c.importance == 4 ? c.code : 0, m.getWarning());
        EXPECT_EQ(0, m.getInfo());
    }
}

TEST_F(VroBaseTest, WarningIsRefusedWhileAnErrorIsSetAndInfoOnlyOnCleanModule)
{
    Plain m;
    m.setError(-20, 1);
    // Neither this warning nor the info after it may hide the error, so code -20 and its single
    // alarm remain.
    m.setWarning(-10001);
    m.setInfo(-10002);
    EXPECT_EQ(-20, m.getError());
    EXPECT_EQ(1u, alarmCount());
    m.setError(0, 0);
    EXPECT_EQ(0u, alarmCount());
    m.setInfo(-10002);
    EXPECT_EQ(-10002, m.getError());
    m.setInfo(-10003); // only on a clean module
    EXPECT_EQ(-10002, m.getError());
    m.setWarning(-10004); // a warning replaces a warning
    ASSERT_EQ(1u, alarmCount());
    EXPECT_EQ(-10004, alarm(0)->getProblem());
    // The count stays 1 through these changes, since a new code takes the place of the module's
    // old alarm.
    m.setError(-30, 0); // an error replaces the warning
    ASSERT_EQ(1u, alarmCount());
    EXPECT_EQ(-30, alarm(0)->getProblem());
}

TEST_F(VroBaseTest, RepeatedErrorKeepsFirstSubcode)
{
    Plain m;
    m.setError(-20, 3);
    // The same code again is no new error, so subcode 3 from the first report is kept and 7 is
    // dropped.
    m.setError(-20, 7);
    EXPECT_EQ(3, m.getSubcode());
    EXPECT_EQ(1u, alarmCount());
}

TEST_F(VroBaseTest, ConfirmedWarningLeavesConditionButNotWarning)
{
    Plain m;
    m.setWarning(-10007);
    // Confirming hides the warning from the condition record only; getWarning() keeps the code and
    // the alarm stays listed, marked as confirmed.
    m.confirmWarning();
    EXPECT_EQ(0, m.getCondition()->code);
    EXPECT_EQ(-10007, m.getWarning());
    ASSERT_EQ(1u, alarmCount());
    EXPECT_TRUE(alarm(0)->isConfirmed());
    // a new warning is unconfirmed again
    m.setWarning(-10008);
    EXPECT_EQ(-10008, m.getCondition()->code);
}

TEST_F(VroBaseTest, ConditionRecordBytesAndReadAndClear)
{
    Plain m;
    m.setEntity(ENTITY_SLOT);
    m.setInstance(0);
    // Only the low byte of the subcode fits into the record: 0x1FF becomes 0xFF in entity[0].
    // Instance 0 goes to entity[2] and the entity to entity[3].
    m.setError(-20, 0x1FF);
    const COND_STRUCT* c = m.getCondition();
    EXPECT_EQ(-20, c->code);
    EXPECT_EQ((std::vector<int>{0xFF, 255, 0, ENTITY_SLOT}),
              (std::vector<int>{c->entity[0], c->entity[1], c->entity[2], c->entity[3]}));
    unsigned char raw[8];
    memcpy(raw, c, 8);
    // As a 32-bit number -20 is 0xFFFFFFEC, so the lowest byte comes first and the sign fills byte
    // 3.
    EXPECT_EQ(0xEC, raw[0]); // -20 little-endian
    EXPECT_EQ(0xFF, raw[3]);

    COND_STRUCT r;
    // The 1 asks for read and clear: the copy in r keeps -20 while the module loses its code and
    // its alarm.
    EXPECT_EQ(-20, m.getCondition(&r, 1));
    EXPECT_EQ(-20, r.code);
    EXPECT_EQ(0xFF, r.entity[0]);
    EXPECT_EQ(0, m.getError());
    EXPECT_EQ(0u, alarmCount());
    EXPECT_EQ(0, m.getCondition(&r, 0));

    // a positive code carries its subcode only in the module's own record
    m.setError(5, 7);
    EXPECT_EQ(7, m.getCondition()->entity[0]);
    EXPECT_EQ(5, m.getCondition(&r, 0));
    EXPECT_EQ(0, r.entity[0]);
}

TEST_F(VroBaseTest, EntityNamesAndAlarmInstanceNumbers)
{
    Plain first, only;
    first.setEntity(ENTITY_SLOT);
    first.setInstance(0);
    only.setEntity(ENTITY_SLOT);
    // Instance 0 is shown as 1, and a module without an instance number gets no suffix.
    EXPECT_STREQ("SLOT_1", first.getEntityName());
    EXPECT_STREQ("SLOT", only.getEntityName());
    // The same four bytes as in the record, highest first: entity 0x65, instance 0, 0xFF and
    // subcode 0.
    EXPECT_EQ(0x6500FF00u, first.getEntity());
    first.setError(-1, 0);
    only.setError(-1, 0);
    ASSERT_EQ(2u, alarmCount());
    EXPECT_EQ(1, first.getAlarmElement()->getFacilityNo());
    // Numbers start at 1 for real instances, so 0 is free to mean a module without one.
    EXPECT_EQ(0, only.getAlarmElement()->getFacilityNo());
    EXPECT_STREQ("SCANMANAGER", VROBase::getEntityName(117));
    EXPECT_EQ(nullptr, VROBase::getEntityName(99));
    Plain other;
    EXPECT_STREQ("OTHER", other.getEntityName());
}

TEST_F(VroBaseTest, EntityNameIsReadyAfterConstructionAndStaysInPlace)
{
    // A module's own threads log without threadMutex: the name must be
    // built by the constructor, not by the first thread that logs.
    struct Peek : public Plain {
        // Reads the member directly, since going through getEntityName() could not show that the
        // constructor built the text.
        const char* built() const { return entityName; }
    } m;
    ASSERT_NE(nullptr, m.built());
    EXPECT_STREQ("OTHER", m.built());
    const char* before = m.built();
    m.setEntity(ENTITY_SLOT);
    m.setInstance(2);
    // The text is rewritten in the same buffer, so a pointer fetched before the renaming still
    // points to the current name.
    EXPECT_EQ(before, m.built());
    EXPECT_STREQ("SLOT_3", m.built());
    EXPECT_EQ(before, m.getEntityName());
}

TEST_F(VroBaseTest, StateNames)
{
    Worker w;
    // -1 stands for the current state, here 0.
    EXPECT_STREQ("INIT", w.getStateName(-1));
    EXPECT_STREQ("ERROR", w.getStateName(100));
    Plain m;
    // The number is cut to four characters, so 12345 loses its last digit.
    EXPECT_STREQ("1234", m.createStateName(12345));
    m.setState(42);
    EXPECT_STREQ("42", m.getStateName(-1));
    const char* cached = m.getStateName(42);
    m.createStateName(7); // the work text changes, the cache does not
    EXPECT_STREQ("42", cached);
}

TEST_F(VroBaseTest, FollowUpErrorIsShownOnlyWithoutAnotherError)
{
    Plain cause, follower;
    follower.setEntity(ENTITY_TRANSPORT);
    cause.setWarning(-10010);
    follower.setError(-1153, 0);
    EXPECT_EQ(2u, alarmCount()); // the worst alarm is only a warning
    follower.setError(0, 0);
    cause.setError(-40, 0);
    follower.setError(-1153, 0);
    // The error of the other module is now the only alarm: the follow-up code -1153 is stored in
    // its module but not shown.
    EXPECT_EQ(1u, alarmCount());
    EXPECT_EQ(-1153, follower.getError());
    // Must leave the other module's alarm alone, hence the count of 1 afterwards.
    follower.setError(0, 0); // clearing an alarm that was never shown
    EXPECT_EQ(1u, alarmCount());
}

TEST_F(VroBaseTest, ErrorStatesAndSubcodeNames)
{
    // The entry with the null name ends the table.
    static const codeElement names[] = {{3, "motor"}, {4, "sensor"}, {0, nullptr}};
    Plain m;
    EXPECT_STREQ("no error, no subcode!", m.getErrorSubcodename());
    m.setState(100);
    // An error state without a code still has to report something, so -11 is returned until a real
    // code such as -50 is set.
    EXPECT_EQ(-11, m.hasError());
    EXPECT_NE(nullptr, m.getErrorEntity());
    m.setError(-50, 4);
    EXPECT_EQ(-50, m.hasError());
    // Without a name table the subcode is given as its number.
    EXPECT_STREQ("4", m.getErrorSubcodename());
    m.setErrorSubcodenames(names);
    EXPECT_STREQ("sensor", m.getErrorSubcodename());
    // The state decides for hasError(): in 99 it returns 0 although nothing here has cleared code
    // -50 yet.
    m.setState(99);
    EXPECT_EQ(0, m.hasError());
    EXPECT_EQ(nullptr, m.getErrorEntity());
    EXPECT_EQ(0, m.recover());
    EXPECT_EQ(0, m.getError());
}

TEST_F(VroBaseTest, CommandMailboxIsOneShot)
{
    Plain m;
    m.pendingCommand = 2;
    // Asking for another command leaves the mailbox as it is; only the match below empties it.
    EXPECT_EQ(0, m.checkCommand(1));
    EXPECT_EQ(1, m.checkCommand(2));
    EXPECT_EQ(0, m.checkCommand(2));
}

TEST_F(VroBaseTest, ModuleLogCarriesEntityPrefix)
{
    Plain slotModule, other;
    slotModule.setEntity(ENTITY_SLOT);
    slotModule.setInstance(1);
    // Without a logger the messages go to standard output, where the test can catch them.
    testing::internal::CaptureStdout();
    slotModule.slog(5, "value %d", 42);
    other.slog(5, "100%% %s", "plain");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("no logger: ([SLOT_2] value 42)"));
    // A module of entity OTHER gets no prefix, and %% has become a single percent sign.
    EXPECT_NE(std::string::npos, out.find("no logger: (100% plain)"));
}

TEST_F(VroBaseTest, DestroyedModuleTakesItsAlarmAlong)
{
    {
        Plain m;
        m.setError(-77, 0);
        EXPECT_EQ(1u, alarmCount());
    }
    EXPECT_EQ(0u, alarmCount());
}

// ---- properties ----

class PropModule : public VROBase {
public:
    PropModule()
    {
        // The base has already put opmode at index 0, so Distance, Speed and count get 1, 2 and 3,
        // the indexes used in the tests below.
        setEntity(ENTITY_TRANSPORT);
        addProperty("Distance", &distance);
        addProperty("Speed", &speed);
        addProperty("count", &count);
        // The table refers to the PropInfo itself, so a setter assigned after addProperty() still
        // takes effect.
        speed.setter = static_cast<PropSetter>(&PropModule::setSpeed);
    }
    int setSpeed(int v)
    {
        // Stored even when the result is -2, so a test can see both the refusal and the value that
        // arrived.
        speed.is = v;
        return v < 0 ? -2 : 0;
    }
    PropInfo distance, speed;
    long count = 7;
};

TEST_F(VroBaseTest, FreshModuleHasOnlyOpmode)
{
    Plain m;
    EXPECT_EQ(1, m.getPropCount());
    EXPECT_STREQ("opmode", m.getPropName(0));
    EXPECT_STREQ("", m.getPropName(1));
    EXPECT_STREQ("", m.getPropName(-1));
    EXPECT_EQ(0, m.getPropNameIdx("opmode"));
    // Names are compared with case.
    EXPECT_EQ(-1, m.getPropNameIdx("Opmode"));
    m.setOpmode(2);
    int v = -1;
    EXPECT_EQ(0, m.getProperty("opmode", &v));
    EXPECT_EQ(2, v);
    EXPECT_EQ(-1, m.getProperty(1, &v));
    EXPECT_EQ(-1, m.getProperty("nope", &v));
    EXPECT_EQ(-1, m.setProperty(1, 3));
    EXPECT_EQ(0, m.setProperty(0, 1));
    EXPECT_EQ(1, m.getOpmode());
}

TEST_F(VroBaseTest, AddingANameTwiceRebindsIt)
{
    Plain m;
    long a = 1, b = 2;
    m.addProperty("x", &a);
    m.addProperty("x", &b);
    // The count is opmode plus one x; the second call redirected x from a to b instead of adding
    // an entry.
    EXPECT_EQ(2, m.getPropCount());
    int v = 0;
    m.getProperty("x", &v);
    EXPECT_EQ(2, v);
    m.cleanUpProps();
    EXPECT_EQ(0, m.getPropCount());
}

TEST_F(VroBaseTest, SetPropertyGoesToSetterSetFieldOrPlainValue)
{
    PropModule m;
    m.distance.is = 40;
    // Without a setter the request only reaches the set field; reading still returns the actual
    // value, 40.
    EXPECT_EQ(0, m.setProperty(1, 55));
    EXPECT_EQ(55, m.distance.set);
    int v = 0;
    m.getProperty(1, &v);
    EXPECT_EQ(40, v);
    EXPECT_EQ(-2, m.setProperty(2, -4)); // the setter's result
    m.getProperty("Speed", &v);
    EXPECT_EQ(-4, v);
    // A plain long has no separate set value, so it is written directly.
    EXPECT_EQ(0, m.setProperty(3, 9));
    EXPECT_EQ(9, m.count);
}

TEST_F(VroBaseTest, PropertyText)
{
    PropModule m;
    m.speed.is = 10;
    m.speed.set = 12;
    m.speed.limitlo = 5;
    m.distance.is = 3;
    m.distance.set = 1;
    m.distance.warnlo = 2;
    m.distance.warnhi = 4;
    // A limit of 0 is printed like any other value, so a field left out of the text is one that
    // was never assigned.
    m.distance.limitlo = 0;
    m.distance.limithi = 9;
    char buf[1024];
    struct Case {
        int index;
        bool limits;
        const char* text;
    } cases[] = {
        {0, true, "VroProp(TRANSPORT.opmode,is=0)"},
        {2, true, "VroProp(TRANSPORT.Speed,is=10,set=12,limitlo=5)"},
        {2, false, "VroProp(TRANSPORT.Speed,is=10)"},
        {1, true, "VroProp(TRANSPORT.Distance,is=3,set=1,warnlo=2,warnhi=4,limitlo=0,limithi=9)"},
        {3, true, "VroProp(TRANSPORT.count,is=7)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(static_cast<int>(strlen(c.text)), m.serializeProperty(c.index, buf, sizeof buf, c.limits));
        EXPECT_STREQ(c.text, buf);
    }
    PropModule unset;
    unset.serializeProperty(2, buf, sizeof buf, true);
    EXPECT_STREQ("VroProp(TRANSPORT.Speed,is=0)", buf);
    // Nine characters and the terminator fill the 10 bytes; the result is then the buffer size,
    // not the text length.
    EXPECT_EQ(10, m.serializeProperty(2, buf, 10, true));
    EXPECT_STREQ("VroProp(T", buf);
    EXPECT_EQ(0, m.serializeProperty(4, buf, sizeof buf, true));
}

TEST_F(VroBaseTest, ReportSectionByVerbosity)
{
    PropModule m;
    m.distance.hidden = 1;
    m.setState(3);
    ini2 quiet;
    // A module without a code and in an ordinary state adds no section at verbosity 5.
    EXPECT_EQ(0, m.report(&quiet, 0, 5));
    EXPECT_EQ(0, quiet.find("TRANSPORT"));

    ini2 full;
    EXPECT_EQ(0, m.report(&full, 0, 9));
    char text[1024] = "";
    long v = -1;
    full.get("TRANSPORT", "type", text);
    EXPECT_STREQ("(anonymous namespace)::PropModule", text);
    EXPECT_EQ(0, full.get("TRANSPORT", "lastError", &v, -1L));
    EXPECT_EQ(0, v);
    EXPECT_EQ(0, full.get("TRANSPORT", "count", &v, -1L));
    EXPECT_EQ(7, v);
    EXPECT_EQ(0, full.find("TRANSPORT", "Distance")); // hidden
    EXPECT_EQ(1, full.find("TRANSPORT", "Speed"));
    full.get("TRANSPORT", "StateName", text);
    // State 3 has no name of its own, so its number appears as the name.
    EXPECT_STREQ("3", text);
    char prop[256];
    m.serializeProperty(1, prop, sizeof prop, true);
    EXPECT_STREQ("VroProp(TRANSPORT.Distance,is=0)", prop); // still in the table

    Plain broken;
    broken.setEntity(ENTITY_SLOT);
    broken.setInstance(1);
    // Passed through first so that PreviousState has a known value, 7, once state 200 is set.
    broken.setState(7);
    broken.setState(200);
    broken.setError(-5, 0);
    ini2 doc;
    // An error brings the section out even at verbosity 4, but without the type entry seen at 9.
    broken.report(&doc, 2, 4);
    doc.get("SLOT_2", "StateName", text);
    EXPECT_STREQ("UNRECOVERABLE ERROR", text);
    doc.get("SLOT_2", "ErrorCode", &v, 0L);
    EXPECT_EQ(-5, v);
    doc.get("SLOT_2", "PreviousState", text);
    EXPECT_STREQ("7", text);
    doc.get("SLOT_2", "StateNumber", &v, 0L);
    EXPECT_EQ(200, v);
    EXPECT_EQ(0, doc.find("SLOT_2", "type"));

    Plain warned;
    warned.setWarning(-10003);
    ini2 w;
    warned.report(&w, 0, 7);
    // The code is filed by its class: a warning fills lastWarning and leaves no lastError behind.
    EXPECT_EQ(1, w.find("OTHER", "lastWarning"));
    EXPECT_EQ(0, w.find("OTHER", "lastError"));

    EXPECT_EQ(-2, m.report(nullptr, 0, 9));

    // The name is appended to what the section holds, within its size.
    char section[16] = "ABCDEFGHIJ";
    m.GetReportSection(section, sizeof section);
    // Ten characters and the terminator leave room for 5 more in 16 bytes, so TRANSPORT is cut to
    // TRANS.
    EXPECT_STREQ("ABCDEFGHIJTRANS", section);
}

} // namespace
