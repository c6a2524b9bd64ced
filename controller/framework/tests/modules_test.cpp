// Port, eraser, slot list, transport, keyboard and scan-job queue.
#include <gtest/gtest.h>

#include <string>

#include "ini2.h"
#include "testmodel.h"
#include "vrokeyboard.h"
#include "vroport.h"
#include "vroscanmanager.h"
#include "vroslot.h"

using namespace testmodel;

namespace {

// The tests move time themselves, with advance() or installClock(); no test here waits in real
// time.
class FrameworkModules : public ClockedTest {};

// The base class answers the state questions as a ready port with a plate in it would, and
// feedIn() succeeds, while reject() and off() return -21. A port class that overrides none of
// these methods behaves this way.
TEST_F(FrameworkModules, PortWithoutHardwareIsHomePreparedAndHoldsPlate)
{
    VROPort p;
    EXPECT_EQ(1, p.isHome());
    EXPECT_EQ(1, p.isPrepared());
    EXPECT_EQ(1, p.isFoilIn());
    EXPECT_EQ(0, p.isPending());
    EXPECT_EQ(0, p.isBusy());
    EXPECT_EQ(0, p.feedIn());
    EXPECT_EQ(-21, p.reject());
    EXPECT_EQ(-21, p.off());
}

// The using lines make these members public, so that a test can set lamp states and start times
// directly instead of running an erasure.
class Eraser : public VROErasor {
public:
    using VROErasor::lampStart;
    using VROErasor::lampState;
    using VROErasor::multiLamp;
};

// While multiLamp is not set, the slot number does not matter: slot 3 or 4 is answered from lamp
// 0. isOn() alone looks at the entry of the slot it is given.
TEST_F(FrameworkModules, SingleLampEraserAnswersForLampZeroExceptIsOn)
{
    Eraser e;
    EXPECT_EQ(1200, e.getEraseTime());
    EXPECT_EQ(300, e.getSecondTime());
    EXPECT_EQ(0, e.getEnableMask());
    e.enable(3, 1); // lamp 0
    EXPECT_EQ(1, e.getEnableMask());
    EXPECT_NE(0, e.isEnabled(3));
    // The two lamps get different states to show which entry is read: isBusy(3) sees the idle lamp
    // 0, isOn(3) sees lamp 3.
    e.lampState[0] = LAMP_IDLE;
    e.lampState[3] = LAMP_ON;
    EXPECT_EQ(0, e.isBusy(3));
    EXPECT_EQ(1, e.isOn(3));
    EXPECT_EQ(0, e.isOn(0));
    e.lampStart[0] = 5000;
    unsigned long end = 1;
    EXPECT_EQ(0, e.endTime(&end, 3));
    // The start of lamp 0 plus the erase time: 5000 + 1200, although slot 3 was asked for.
    EXPECT_EQ(6200u, end);
    e.lampState[0] = LAMP_FAILED;
    EXPECT_EQ(-1104, e.hasError(4));
    EXPECT_EQ(-1104, e.error(4));
    // base table: opmode and the six lamp states
    EXPECT_EQ(7, e.getPropCount());
    int v = 0;
    // Property 0 is the opmode and the lamps follow from 1, so property 4 is lampState[3], set to
    // LAMP_ON above.
    e.getProperty(4, &v);
    EXPECT_EQ(LAMP_ON, v);
}

TEST_F(FrameworkModules, MultiLampEraserRangeChecks)
{
    Eraser e;
    e.multiLamp = 1;
    // With several lamps the numbers run from 0 to 5. Enabling lamp 6 is ignored without a
    // message; lamp 5 sets bit 5 of the mask, 0x20.
    e.enable(6, 1);
    EXPECT_EQ(0, e.getEnableMask());
    e.enable(5, 1);
    EXPECT_EQ(0x20, e.getEnableMask());
    e.enable(5, 0);
    EXPECT_EQ(0, e.getEnableMask());
    // hasError() reports a bad number on standard output too. The expected text contains the
    // method's full signature, so a change of its class, parameters or return type changes this
    // line.
    testing::internal::CaptureStdout();
    EXPECT_EQ(-2, e.hasError(6));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("virtual int VROErasor::hasError(int) error-code -2 slotnum=6"));
    unsigned long end = 7;
    EXPECT_EQ(-2, e.endTime(&end, -1));
    EXPECT_EQ(0, e.endTime(&end, 2));
    // A lamp without a start time gives 0, not 0 + 1200; a caller can tell it from a lamp that is
    // due.
    EXPECT_EQ(0u, end); // never started
    // These questions have yes or no answers, so a bad number gives 0: an error code would read as
    // yes.
    EXPECT_EQ(0, e.isOn(6));
    EXPECT_EQ(0, e.isBusy(6));
    EXPECT_EQ(0, e.isEnabled(6));
}

TEST_F(FrameworkModules, SlotDefaults)
{
    TestSlot s;
    // The values start as non-zero so that the zeros below show that a call returning -21 still
    // clears its results.
    long w = 5, h = 5;
    EXPECT_EQ(-21, s.getIpSize(&w, &h));
    EXPECT_EQ(0, w);
    EXPECT_EQ(0, h);
    unsigned long id = 9;
    EXPECT_EQ(-21, s.getIpId(&id));
    EXPECT_EQ(0u, id);
    EXPECT_EQ(1, s.isScanFinished());
    s.busy = 1;
    EXPECT_EQ(0, s.isScanFinished());
}

TEST_F(FrameworkModules, SlotListHoldsSixAndCombinesResults)
{
    TestSlot s[7];
    VROSlots list;
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(0, list.append(&s[i]));
    // The seventh slot is refused and the six already held stay as they were.
    EXPECT_EQ(-11, list.append(&s[6]));
    EXPECT_EQ(6, list.getCount());
    EXPECT_EQ(&s[5], list[5]);
    // An index outside the list gives null at either end, so a caller must check the pointer
    // before using it.
    EXPECT_EQ(nullptr, list[6]);
    EXPECT_EQ(nullptr, list[-1]);
    EXPECT_EQ(-11, list.isSlotBusy(6));
    // One busy slot is enough to make the whole list busy and its scan unfinished.
    s[2].busy = 1;
    EXPECT_EQ(1, list.isSlotBusy(2));
    EXPECT_EQ(1, list.isBusy());
    EXPECT_EQ(0, list.isScanFinished());
    // one slot accepting is enough
    s[4].rejectResult = 0;
    EXPECT_EQ(0, list.reject());
    s[4].rejectResult = -21;
    // When no slot accepts, the list returns its own -11 and not the slots' -21. start() below
    // does the same with their -5.
    EXPECT_EQ(-11, list.reject());
    for (TestSlot& x : s)
        x.startResult = -5;
    EXPECT_EQ(-11, list.start());
}

TEST_F(FrameworkModules, EmptySlotList)
{
    VROSlots list;
    // Even an empty list returns a condition that can be read, so callers need no null check here.
    const COND_STRUCT* c = list.getCondition();
    EXPECT_EQ(-20, c->code);
    EXPECT_EQ(0, c->entity[0]);
    EXPECT_EQ(255, c->entity[1]);
    EXPECT_EQ(255, c->entity[2]);
    EXPECT_EQ(ENTITY_SLOT, c->entity[3]);
    // areUseless() asks whether every slot is useless, which holds for no slots at all;
    // isUseless() asks whether one is, which does not.
    EXPECT_EQ(1, list.areUseless());
    EXPECT_EQ(0, list.isUseless());
    EXPECT_EQ(1, list.isScanFinished());
    EXPECT_EQ(-11, list.prepare());
    // haveError() also asks about every slot, yet an empty list answers 0, unlike areUseless()
    // above.
    EXPECT_EQ(0, list.haveError());
    EXPECT_EQ(0, list.isBusy());
}

TEST_F(FrameworkModules, SlotListConditionPrefersUselessThenErrorThenWarning)
{
    TestSlot a(0), b(1), c(2);
    VROSlots list;
    list.append(&a);
    list.append(&b);
    list.append(&c);
    // The addresses are compared: the list hands out the chosen slot's own condition. With nothing
    // to report, that is the first slot's.
    EXPECT_EQ(a.getCondition(), list.getCondition());
    c.setWarning(-10020);
    EXPECT_EQ(c.getCondition(), list.getCondition());
    EXPECT_EQ(-10020, list.hasWarning());
    b.setState(150);
    b.setError(-30, 0);
    // The error of the second slot goes before the warning of the third, which is still set.
    EXPECT_EQ(b.getCondition(), list.getCondition());
    EXPECT_EQ(-30, list.hasError());
    EXPECT_EQ(0, list.haveError()); // not every slot has an error
    // State 200 makes the slot useless, which goes before the error -30 of the other slot. One
    // useless slot of three sets isUseless() but not areUseless().
    c.setState(200);
    EXPECT_EQ(c.getCondition(), list.getCondition());
    EXPECT_EQ(1, list.isUseless());
    EXPECT_EQ(0, list.areUseless());
    list.recover();
    EXPECT_EQ(0, b.getError());
    list.setOpmode(2);
    EXPECT_EQ(2, a.getOpmode());
    list.confirmWarning();
}

TEST_F(FrameworkModules, TransportParametersAndSpeedSetter)
{
    TestTransport t;
    EXPECT_EQ(0, t.setMotorPara(100.0, 8));
    // The factor is the first value divided by the second: 100 / 8 = 12.5.
    EXPECT_DOUBLE_EQ(12.5, t.getMotorFactor());
    EXPECT_EQ(8, t.getMotorDivisor());
    t.setMotorPara(1.0, 0);
    // A divisor of 0 gives the factor 0 instead of a division by zero.
    EXPECT_DOUBLE_EQ(0.0, t.getMotorFactor());
    EXPECT_EQ(0, t.setSpeedPara(1, 2, 3));
    EXPECT_DOUBLE_EQ(3, t.getSpeedPara(2));
    t.setStartCondition(TRANSPORT_CONDITION_10);
    EXPECT_EQ(TRANSPORT_CONDITION_10, t.getStartCondition());
    // The index is looked up by name, so the test does not depend on the order of the property
    // table. A negative result must stop the test, as the index is used below.
    const int speed = t.getPropNameIdx("Speed");
    ASSERT_GE(speed, 0);
    EXPECT_EQ(0, t.setProperty(speed, 40));
    EXPECT_DOUBLE_EQ(40.0, t.getSpeed());
    char text[128];
    t.serializeProperty(speed, text, sizeof text, true);
    EXPECT_STREQ("VroProp(TRANSPORT.Speed,is=40)", text);
    t.busyMotor0 = 1;
    EXPECT_EQ(1, t.isAtScanPosition(0));
    EXPECT_EQ(0, t.isAtScanPosition(1));
    EXPECT_EQ(0, t.getEndPos());
    EXPECT_EQ(0, t.prepare(1, 2, 3));
}

// ---- keyboard ----

BUTTON key(int id, int pressTime, int releaseTime, int pressCode, int releaseCode)
{
    // Only these five fields are filled in. The tests count on raw, state and elapsed starting at
    // zero from BUTTON itself.
    BUTTON b;
    b.id = id;
    b.pressTime = pressTime;
    b.releaseTime = releaseTime;
    b.pressCode = pressCode;
    b.releaseCode = releaseCode;
    return b;
}

TEST_F(FrameworkModules, DebounceNeedsMoreThanTheDebounceTime)
{
    // The time must be exceeded, not just reached: with a press time of 10, ten ticks change
    // nothing and eleven do.
    struct Case {
        int ticks;
        int state;
    } cases[] = {{10, 0}, {11, 1}};
    for (const Case& c : cases) {
        VROKeyboard k;
        BUTTON b = key(1, 10, 10, 'a', 'A');
        k.addKey(b);
        k.getButtons()[0].raw = 1;
        k.updatePortState(c.ticks);
        EXPECT_EQ(c.state, k.getSensorState(1)) << c.ticks;
        EXPECT_EQ(c.state ? 'a' : 0, k.getKey());
    }
}

TEST_F(FrameworkModules, FlickerResetsElapsedAndOnlyOneEventIsPending)
{
    VROKeyboard k;
    BUTTON b = key(1, 10, 5, 'a', 'A');
    k.addKey(b);
    BUTTON& in = k.getButtons()[0];
    in.raw = 1;
    k.updatePortState(8);
    in.raw = 0;
    k.updatePortState(1);
    // The input is back at the accepted state, so the time counted so far is dropped.
    EXPECT_EQ(0, in.elapsed);
    in.raw = 1;
    k.updatePortState(8);
    EXPECT_EQ(0, in.state); // 8 + 8 would have passed without the reset
    // Now 8 + 3 = 11 ticks in a row exceed the press time of 10.
    k.updatePortState(3);
    EXPECT_EQ(1, in.state);
    in.raw = 0;
    // The release has its own time of 5, so 6 ticks are enough.
    k.updatePortState(6); // the release clears the press not taken
    EXPECT_EQ(0, in.pressed);
    EXPECT_EQ('A', k.getKey());
    EXPECT_EQ(0, k.getKey());
}

TEST_F(FrameworkModules, EventsComeInListOrderAndByCode)
{
    VROKeyboard k;
    // With times of 0 a single tick already exceeds the limit.
    BUTTON a = key(1, 0, 0, 'a', 'A'), b = key(2, 0, 0, 'b', 'B');
    k.addKey(a);
    k.addKey(b);
    k.getButtons()[0].raw = 1;
    k.getButtons()[1].raw = 1;
    k.updatePortState(1);
    EXPECT_EQ('a', k.getKey());
    EXPECT_EQ('b', k.getKey());
    k.getButtons()[0].raw = 0;
    k.getButtons()[1].raw = 0;
    k.updatePortState(1);
    EXPECT_EQ(0, k.isKeyPressed('b')); // only a release is pending
    // Asking for a code also takes its event, as the cleared flag of the second button shows;
    // getKey() would have given 'A' first.
    EXPECT_EQ('B', k.isKeyPressed('B'));
    EXPECT_EQ(0, k.getButtons()[1].released);
    EXPECT_EQ(1, k.getButtons()[0].released); // the other event stays
    EXPECT_EQ('A', k.getKey());
    EXPECT_EQ(0, k.getSensorState(3));
}

TEST_F(FrameworkModules, KeyboardStepHandsOnTicksSinceItsLastStep)
{
    VROKeyboard k;
    BUTTON b = key(4, 5, 5, 'k', 'K');
    k.addKey(b);
    k.execute(); // starts the measurement
    k.getButtons()[0].raw = 1;
    advance(3);
    k.execute();
    EXPECT_EQ(3, k.getButtons()[0].elapsed);
    advance(3);
    k.execute();
    // 3 + 3 = 6 ticks exceed the press time of 5.
    EXPECT_EQ(1, k.getSensorState(4));
    VROKeyboard empty;
    EXPECT_EQ(0, empty.getKey());
    EXPECT_EQ(0, empty.getSensorState(1));
}

TEST_F(FrameworkModules, FirstKeyboardStepCountsFromConstruction)
{
    // A tick count that is negative as an int: the first step must not hand
    // on the ticks since the clock's origin.
    installClock(3000000000UL);
    // The keyboard must be made after the clock is installed, because its first step counts from
    // the tick at which it was made.
    VROKeyboard k;
    BUTTON b = key(4, 5, 5, 'k', 'K');
    k.addKey(b);
    k.getButtons()[0].raw = 1;
    advance(2);
    k.execute();
    // Two ticks since construction, not 3000000002; 2 + 4 = 6 then exceed the press time of 5.
    EXPECT_EQ(2, k.getButtons()[0].elapsed);
    EXPECT_EQ(0, k.getSensorState(4));
    advance(4);
    k.execute();
    EXPECT_EQ(1, k.getSensorState(4));
}

// ---- scan-job queue ----

class ScanJobQueue : public FrameworkModules {
protected:
    // The mode and the active job's id are globals that outlive a test, so they are set before
    // each test and put back after it. The base fixture is set up first and torn down last.
    void SetUp() override
    {
        FrameworkModules::SetUp();
        gIsSmModeEnabled = 1;
        gSmActiveJobId[0] = '\0';
    }
    void TearDown() override
    {
        gIsSmModeEnabled = 0;
        gSmActiveJobId[0] = '\0';
        FrameworkModules::TearDown();
    }
    VROScanManager sm;
};

TEST_F(ScanJobQueue, ModeOffRefusesAddAndStateButNotRemove)
{
    EXPECT_EQ(0, sm.addJob("{\"AcquisitionJobUID\":\"A1\"}"));
    gIsSmModeEnabled = 0;
    EXPECT_EQ(-3300, sm.addJob("{\"AcquisitionJobUID\":\"B2\"}"));
    EXPECT_EQ(-3300, sm.getJobState("A1"));
    // Removal works with the mode off, so jobs left in the queue can still be cleared.
    EXPECT_EQ(0, sm.removeJob("A1"));
    EXPECT_EQ(0, sm.getJobCount());
}

TEST_F(ScanJobQueue, AddRejectsDuplicatesAndJobsWithoutId)
{
    EXPECT_EQ(0, sm.addJob("{\"AcquisitionJobUID\":\"A1\",\"n\":1}"));
    // Only the id is compared: the missing "n" does not make this another job.
    EXPECT_EQ(-3301, sm.addJob("{\"AcquisitionJobUID\":\"A1\"}"));
    // The counter goes up by one for a job taken; the refused duplicate leaves it alone.
    EXPECT_EQ(1, gSmJobListIsModified);
    for (const char* bad : {"{\"AcquisitionJobUID\":null}", "not json", "[1,2]", "{\"other\":1}", ""})
        EXPECT_EQ(-2, sm.addJob(bad)) << bad;
    EXPECT_EQ(-2, sm.addJob(nullptr));
    EXPECT_EQ(1, sm.getJobCount());
    EXPECT_EQ(0, sm.getJobState("A1"));
    // The states seen here are 0 for a waiting job, 1 for the active one and 2 for an id that is
    // not queued.
    EXPECT_EQ(2, sm.getJobState("Z9"));
}

TEST_F(ScanJobQueue, ActiveJobCannotBeRemoved)
{
    sm.addJob("{\"AcquisitionJobUID\":\"A1\"}");
    strcpy(gSmActiveJobId, "A1");
    EXPECT_EQ(1, sm.getJobState("A1"));
    // The result 1 means that the job is active and stays queued. What makes it active is only
    // that its id equals gSmActiveJobId.
    EXPECT_EQ(1, sm.removeJob("A1"));
    EXPECT_EQ(1, sm.getJobCount());
    gSmActiveJobId[0] = '\0';
    EXPECT_EQ(0, sm.removeJob("A1"));
    EXPECT_EQ(0, sm.getJobCount());
    // One for the addition and one for the removal; the refused removal did not count.
    EXPECT_EQ(2, gSmJobListIsModified);
    EXPECT_EQ(0, sm.removeJob("A1")); // not queued: counter unchanged
    EXPECT_EQ(2, gSmJobListIsModified);
    // a job whose id equals the active id but is not queued is accepted
    strcpy(gSmActiveJobId, "C3");
    EXPECT_EQ(0, sm.addJob("{\"AcquisitionJobUID\":\"C3\"}"));
    // without an active job, a job with an empty id is an ordinary one
    gSmActiveJobId[0] = '\0';
    EXPECT_EQ(0, sm.addJob("{\"AcquisitionJobUID\":\"\"}"));
    // The empty id equals the empty gSmActiveJobId, yet the job counts as waiting; otherwise it
    // could never be removed.
    EXPECT_EQ(0, sm.getJobState(""));
    EXPECT_EQ(0, sm.removeJob(""));
    EXPECT_EQ(2, sm.getJobState(""));
}

TEST_F(ScanJobQueue, QueueIsBoundedInJobsAndBytesAndKnowsWhoPostedEachJob)
{
    // Jobs this large reach the limit in bytes before the limit in jobs. The text of "big0" has
    // 60035 characters, so 60100 is a little more than one job needs.
    const std::string pad(60000, 'x');
    int taken = 0;
    int r = 0;
    while (
        (r = sm.addJob(("{\"AcquisitionJobUID\":\"big" + std::to_string(taken) + "\",\"p\":\"" + pad + "\"}").c_str(),
                       0x0300007f)) == 0)
        ++taken;
    EXPECT_EQ(SM_ERR_QUEUE_FULL, r);
    EXPECT_GE(taken, 60);
    EXPECT_LE(sm.queuedBytes(), VROScanManager::kMostQueueBytes);
    EXPECT_GT(sm.queuedBytes() + 60100, VROScanManager::kMostQueueBytes) << "refused only when the next did not fit";
    uint32_t poster = 0;
    ASSERT_TRUE(sm.jobPoster("big0", &poster));
    EXPECT_EQ(0x0300007fu, poster);
    EXPECT_FALSE(sm.jobPoster("nothing", &poster));
    for (int i = 0; i < taken; ++i)
        EXPECT_EQ(0, sm.removeJob(("big" + std::to_string(i)).c_str()));
    // Each removal gives back the bytes its job had taken; a remainder would slowly use up the
    // queue.
    EXPECT_EQ(0u, sm.queuedBytes());
    // Short jobs reach the other limit, the number of jobs.
    for (int i = 0; i < VROScanManager::kMostJobs; ++i)
        ASSERT_EQ(0, sm.addJob(("{\"AcquisitionJobUID\":\"s" + std::to_string(i) + "\"}").c_str()));
    EXPECT_EQ(SM_ERR_QUEUE_FULL, sm.addJob("{\"AcquisitionJobUID\":\"one-more\"}"));
    // The queue is still full here, so -2 instead of SM_ERR_QUEUE_FULL shows that the id is
    // checked first.
    EXPECT_EQ(-2, sm.addJob(("{\"AcquisitionJobUID\":\"" + std::string(255, 'i') + "\"}").c_str()))
        << "an id that could never be the active one";
}

TEST_F(ScanJobQueue, ListAndReportAreOrderedById)
{
    const char* text = nullptr;
    int length = 0;
    sm.getJobList(&text, &length);
    EXPECT_STREQ("{}\n", text);
    // Three characters and the closing zero, which the length includes.
    EXPECT_EQ(4, length);
    sm.addJob("{\"AcquisitionJobUID\":\"B2\",\"x\":2}");
    // Added second and with blanks, this job is listed first and without them: the list is ordered
    // by id and written anew from the parsed values.
    sm.addJob("{ \"AcquisitionJobUID\" : \"A1\" }");
    sm.getJobList(&text, &length);
    EXPECT_STREQ("{\"A1\":{\"AcquisitionJobUID\":\"A1\"},\"B2\":{\"AcquisitionJobUID\":\"B2\",\"x\":2}}\n", text);
    EXPECT_EQ(static_cast<int>(strlen(text)) + 1, length);

    ini2 full;
    // The last argument sets the detail: 9 lists the jobs and the type, 5 below leaves both out
    // but still names the active job.
    EXPECT_EQ(0, sm.report(&full, 10, 9));
    char v[1024] = "";
    full.get("SCANMANAGER", "Job_0", v);
    EXPECT_STREQ("A1", v);
    full.get("SCANMANAGER", "Job_1", v);
    EXPECT_STREQ("B2", v);
    full.get("SCANMANAGER", "ActiveJobId", v);
    EXPECT_STREQ("-- no active job --", v);
    long n = 0;
    full.get("SCANMANAGER", "JobsWaiting", &n, 0L);
    EXPECT_EQ(2, n);
    EXPECT_EQ(1, full.find("SCANMANAGER", "type"));

    ini2 brief;
    strcpy(gSmActiveJobId, "A1");
    sm.report(&brief, 10, 5);
    EXPECT_EQ(0, brief.find("SCANMANAGER", "Job_0"));
    EXPECT_EQ(0, brief.find("SCANMANAGER", "type"));
    brief.get("SCANMANAGER", "ActiveJobId", v);
    EXPECT_STREQ("A1", v);
    brief.get("SCANMANAGER", "ScanManagerActive", &n, 0L);
    EXPECT_EQ(1, n);
    EXPECT_EQ(-2, sm.report(nullptr, 0, 5));
}

} // namespace
