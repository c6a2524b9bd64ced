// The scanner's condition, the confirmation of warnings, the system's part
// of the report, the report in the log and the module properties.
#include <cstdio>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "ini2.h"
#include "log.h"
#include "systemfixture.h"
#include "vroctrl.h"

namespace {

// One line of the ranking table: arrange puts faults into the modules of a booted fixture, entity
// and code are what the condition must then show.
struct ConditionCase {
    const char* name;
    std::function<void(SystemTest&)> arrange;
    int entity;
    int code;
};

// GoogleTest finds this overload through the argument's namespace and prints the case name in
// messages instead of the raw bytes of the struct.
void PrintTo(const ConditionCase& c, std::ostream* os)
{
    *os << c.name;
}

// State 200 marks the module as useless, which has to outrank state 100 set by failed. Taking the
// base class lets both helpers work on doubles and real modules alike.
void useless(VROBase& m, int c)
{
    m.setState(200);
    m.setError(c, 0);
}

void failed(VROBase& m, int c)
{
    m.setState(100);
    m.setError(c, 0);
}

// Adds the parameter to the ordinary fixture, so arrange can receive the test object itself as a
// SystemTest.
class SystemCondition : public SystemTest, public ::testing::WithParamInterface<ConditionCase> {};

// The controller application with a pool of the bench's modules and a log
// file below the bench's root, for the length of one test.
struct ControllerBench {
    // Takes pointers only; the modules stay owned by the fixture. As a local of the test body the
    // bench is gone before TearDown frees them.
    explicit ControllerBench(std::vector<VROBase*> modules) : pool(std::move(modules))
    {
        stdlog = new Log("file:///opt/log/vro.log", 9, "VRO", "test");
        // The global points into the vector's own storage, so the vector must not grow while the
        // bench lives.
        objpool = pool.data();
        objpoolsize = static_cast<int>(pool.size());
    }
    ~ControllerBench()
    {
        // The globals are cleared along with the log, or the next test would find pointers to a
        // deleted log and a destroyed vector.
        delete stdlog;
        stdlog = nullptr;
        objpool = nullptr;
        objpoolsize = 0;
    }
    // As a member, the application is constructed before the constructor body sets the globals and
    // destroyed after the destructor body has cleared them.
    vroctrl app;
    std::vector<VROBase*> pool;
};

// The report of the whole controller, as the property Report serves it.
std::string controllerReport()
{
    char* text = nullptr;
    int length = 0;
    // EXPECT instead of ASSERT, because a fatal assertion can't be used in a function that returns
    // a value. If no text was delivered, the null pointer becomes an empty string.
    EXPECT_EQ(getReport(&text, &length), 0);
    return text ? text : "";
}

} // namespace

// A useless module outranks every error, an error every warning; among
// equals the order eraser, transport, slots, sampler, I/O, image pool and
// then the system itself decides.
TEST_P(SystemCondition, ShowsTheModuleThatMattersMost)
{
    // Booting comes first because it creates sys, which some of the arrangements dereference.
    boot();
    GetParam().arrange(*this);
    // No step runs between the arrangement and this call, so the system has not yet answered a
    // module's fault with an error state of its own, which would change the result.
    const COND_STRUCT* c = sys->getCondition();
    EXPECT_EQ(c->entity[3], GetParam().entity);
    EXPECT_EQ(c->code, GetParam().code);
}

// Where one module must win over another, the winner is set last, so showing merely the first
// reported fault would not pass.
INSTANTIATE_TEST_SUITE_P(System, SystemCondition,
                         ::testing::Values(ConditionCase{"Nothing", [](SystemTest&) {}, ENTITY_SYSTEM, 0},
                                           ConditionCase{"UselessEraserBeforeSlotError",
                                                         [](SystemTest& t) {
                                                             t.slot.fail(-1200);
                                                             useless(t.erasor, -1101);
                                                         },
                                                         ENTITY_ERASE, -1101},
                                           ConditionCase{"UselessImagePoolBeforeEraserError",
                                                         [](SystemTest& t) {
                                                             // The eraser is first in the order and the pool near
                                                             // its end, so only the higher rank of state 200 can
                                                             // bring the pool to the front.
                                                             t.erasor.failLamp(-1104);
                                                             useless(t.pool, -1500);
                                                         },
                                                         ENTITY_IMAGEPOOL, -1500},
                                           ConditionCase{"EraserLampBeforeTransportError",
                                                         [](SystemTest& t) {
                                                             failed(t.transport, -1400);
                                                             // failLamp marks lamp 0 as failed and sets the code
                                                             // but leaves the module state alone; the lamp has to
                                                             // count as an error nevertheless.
                                                             t.erasor.failLamp(-1104);
                                                         },
                                                         ENTITY_ERASE, -1104},
                                           ConditionCase{"SlotErrorBeforeSamplerError",
                                                         [](SystemTest& t) {
                                                             t.sampler.fail(-1023);
                                                             t.slot.fail(-1200);
                                                         },
                                                         ENTITY_SLOT, -1200},
                                           ConditionCase{"IoErrorBeforeImagePoolError",
                                                         [](SystemTest& t) {
                                                             failed(t.pool, -1501);
                                                             failed(*t.io, -1010);
                                                         },
                                                         ENTITY_HWIO, -1010},
                                           ConditionCase{"ImagePoolErrorBeforeOwnError",
                                                         [](SystemTest& t) {
                                                             // The system comes last in the order: its own -78
                                                             // gives way to the pool's -1501 although both are in
                                                             // state 100.
                                                             failed(*t.sys, -78);
                                                             failed(t.pool, -1501);
                                                         },
                                                         ENTITY_IMAGEPOOL, -1501},
                                           ConditionCase{"OwnErrorBeforeEraserWarning",
                                                         [](SystemTest& t) {
                                                             // The reverse check to the one above: the eraser is
                                                             // first in the order and the system last, but an
                                                             // error beats a warning, so -78 shows.
                                                             t.erasor.setWarning(-10008);
                                                             failed(*t.sys, -78);
                                                         },
                                                         ENTITY_SYSTEM, -78},
                                           ConditionCase{"ErrorBeforeWarning",
                                                         [](SystemTest& t) {
                                                             // The transport stands before the sampler, so by
                                                             // order alone -10005 would show; severity decides
                                                             // for -1023.
                                                             t.transport.setWarning(-10005);
                                                             t.sampler.fail(-1023);
                                                         },
                                                         ENTITY_IMAGER, -1023},
                                           ConditionCase{"TransportWarningBeforeSlotWarning",
                                                         [](SystemTest& t) {
                                                             // Both are warnings, so the order decides again and
                                                             // the transport comes before the slot.
                                                             t.slot.setWarning(-10020);
                                                             t.transport.setWarning(-10005);
                                                         },
                                                         ENTITY_TRANSPORT, -10005},
                                           ConditionCase{"PoolWarningBeforeOwnWarning",
                                                         [](SystemTest& t) {
                                                             t.sys->setWarning(-10018);
                                                             t.pool.setWarning(-10030);
                                                         },
                                                         ENTITY_IMAGEPOOL, -10030},
                                           ConditionCase{"ConfirmedWarningLetsAPendingOneShow",
                                                         [](SystemTest& t) {
                                                             // Unconfirmed, the transport's -10005 would win by
                                                             // order. Once confirmed it drops out of the ranking
                                                             // and the system's -10018 shows.
                                                             t.transport.setWarning(-10005);
                                                             t.transport.confirmWarning();
                                                             t.sys->setWarning(-10018);
                                                         },
                                                         ENTITY_SYSTEM, -10018},
                                           ConditionCase{"DisplayAndStatisticDoNotCount",
                                                         [](SystemTest& t) {
                                                             // Both modules are in state 100 with a code, yet the
                                                             // condition stays at the system with code 0.
                                                             failed(*t.display, -1300);
                                                             failed(*t.statistic, -200);
                                                         },
                                                         ENTITY_SYSTEM, 0}),
                         [](const ::testing::TestParamInfo<ConditionCase>& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, and they must be unique within the suite.
                             return std::string(info.param.name);
                         });

// Confirming reaches every driven module and the system; the condition
// then shows no code, also through the action.
TEST_F(SystemTest, ConfirmWarningsConfirmsEveryModule)
{
    boot();
    VROBase* modules[] = {&erasor, &transport, &slot, &sampler, io.get(), &pool, sys.get()};
    // All get the same code, so the condition below shows -10001 whichever module it picks.
    for (VROBase* m : modules)
        m->setWarning(-10001);
    // The display gets a code of its own to prove further down that confirming does not reach it.
    display->setWarning(-10002);
    EXPECT_EQ(sys->getCondition()->code, -10001);
    EXPECT_EQ(sys->confirmWarnings(0), 0);
    for (VROBase* m : modules) {
        SCOPED_TRACE(m->getEntityName());
        EXPECT_EQ(m->getCondition()->code, 0);
        EXPECT_EQ(m->getWarning(), -10001); // confirmed, not cleared
    }
    EXPECT_EQ(display->getCondition()->code, -10002);
    EXPECT_EQ(sys->getCondition()->code, 0);
}

// Level 4 writes the device id only (and the base's error keys); levels 5
// to 9 add the mode names, up to the first mode without a name, and the
// components; 7 to 9 add the module properties.
TEST_F(SystemTest, ReportSectionDependsOnTheLevel)
{
    // The section is appended, so the default settings stay valid and Components holds exactly the
    // two entries counted below.
    writeFile("/opt/device.ini", std::string(kDeviceIni) + "[Components]\nLaser=LX-3\nMotor=PM 12\n");
    // Zebra is put in front so that file order differs from both numeric and alphabetic order: 20,
    // 80000001, 10. Section Other has a ModeName but is no mode and is passed over. Mode 30 has no
    // name and ends the list, so mode 40 never appears.
    writeFile("/opt/modes.ini", std::string("[Mode-{00000020}]\nModeName=Zebra\n") + kModesIni +
                                    "[Other]\nModeName=Not a mode\n"
                                    "[Mode-{00000030}]\nRes_X=10\n"
                                    "[Mode-{00000040}]\nModeName=After the gap\n");
    boot();
    // Without a target the report is refused with -2.
    EXPECT_EQ(sys->report(nullptr, -1, 5), -2);

    ini2 level4;
    ASSERT_EQ(sys->report(&level4, -1, 4), 0);
    char text[1024] = "";
    EXPECT_EQ(level4.get("SYSTEM", "DeviceId", text), 0);
    EXPECT_STREQ(text, "Vista Scan 0815");
    // find gives 0 for something absent and 1 for something present, as the level 9 check of Modes
    // shows.
    EXPECT_EQ(level4.find("Modes"), 0);
    EXPECT_EQ(level4.find("Components"), 0);
    EXPECT_EQ(level4.find("SYSTEM", "state"), 0);

    ini2 level5;
    ASSERT_EQ(sys->report(&level5, -1, 5), 0);
    // Joins the entries in the order they are stored, so one comparison covers names, order and
    // unwanted extras. The iterator starts as null, and the loop ends when iterate fails or hands
    // back null.
    const std::string modes = [&] {
        char key[256], value[1024], section[256] = "Modes";
        std::string listed;
        void* it = nullptr;
        while (level5.iterate(&it, section, key, value, 0) == 0 && it)
            listed += std::string(key) + "=" + value + ";";
        return listed;
    }();
    EXPECT_EQ(modes, "Mode-{00000020}=Zebra;Mode-{80000001}=Start mode;Mode-{00000010}=Standard;");
    EXPECT_EQ(level5.get("Components", "Motor", text), 0);
    EXPECT_STREQ(text, "PM 12");
    EXPECT_EQ(level5.count("Components"), 2);
    EXPECT_EQ(level5.find("SYSTEM", "state"), 0);

    ini2 level9;
    ASSERT_EQ(sys->report(&level9, -1, 9), 0);
    // The default device.ini has no keys of these names, so the table expects the values the
    // module holds without them.
    const struct {
        const char* key;
        long value;
    } props[] = {{"state", SYS_IDLE},   {"error", 0},        {"Standby", -1},
                 {"StandbyTime_s", 60}, {"AssemblyMode", 1}, {"MaintenanceInterval", 4500}};
    for (const auto& p : props) {
        SCOPED_TRACE(p.key);
        // -99 is both the start value and the default for a missing key. It differs from every
        // expected value, including the -1 of Standby, so an absent key can't pass.
        long value = -99;
        EXPECT_EQ(level9.get("SYSTEM", p.key, &value, -99), 0);
        EXPECT_EQ(value, p.value);
    }
    EXPECT_EQ(level9.get("SYSTEM", "StateName", text), 0);
    EXPECT_STREQ(text, "IDLE");
    EXPECT_EQ(level9.find("Modes"), 1);

    // Without a device id the report says so.
    sys->getDeviceIni().remove("System", "DeviceID");
    // A fresh target, so no DeviceId from an earlier report can remain in it. The key was removed
    // from the loaded settings, not from the file, and the next report shows this without another
    // boot.
    ini2 noId;
    ASSERT_EQ(sys->report(&noId, -1, 3), 0);
    EXPECT_EQ(noId.get("SYSTEM", "DeviceId", text), 0);
    EXPECT_STREQ(text, "unknown id");
}

// The module properties show the members behind them; state and error
// cannot be written, the settings can.
TEST_F(SystemTest, ModulePropertiesFollowTheModule)
{
    // Only built, not stepped: the property list must be complete before the module has run for
    // the first time.
    build();
    const char* names[] = {"state", "error", "Standby", "StandbyTime_s", "AssemblyMode", "MaintenanceInterval"};
    // Fatal, since the loop below relies on six names. Their positions are the indexes used
    // further down: 0 is state, 3 is StandbyTime_s, 5 is MaintenanceInterval.
    ASSERT_EQ(sys->getPropCount(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_STREQ(sys->getPropName(i), names[i]);
    // Keeps the system built above and only steps it to IDLE.
    boot();
    int value = -1;
    EXPECT_EQ(sys->getProperty("state", &value), 0);
    EXPECT_EQ(value, SYS_IDLE);
    char text[1024];
    // Index 0 is state, and the 1 in the text is the number behind SYS_IDLE.
    sys->serializeProperty(0, text, sizeof text, true);
    EXPECT_STREQ(text, "VroProp(SYSTEM.state,is=1)");
    // The error property also carries warnings: with no error set, it shows the warning's code.
    sys->setWarning(-10018);
    EXPECT_EQ(sys->getProperty("error", &value), 0);
    EXPECT_EQ(value, -10018);
    EXPECT_EQ(sys->getProperty("AssemblyMode", &value), 0);
    EXPECT_EQ(value, 1);

    // State and error refuse the write with a nonzero result; the two checks after them make sure
    // that nothing was changed in spite of it.
    EXPECT_NE(sys->setProperty(0, 7), 0);
    EXPECT_NE(sys->setProperty(1, 0), 0);
    EXPECT_EQ(sys->getState(), SYS_IDLE);
    EXPECT_EQ(sys->getError(), -10018);
    EXPECT_EQ(sys->setProperty(3, 90), 0);
    // Read from the member itself, which TestSystem makes public, to show that the property writes
    // through and keeps no copy.
    EXPECT_EQ(sys->standbyTime, 90);
    EXPECT_EQ(sys->setProperty(5, 300), 0);
    EXPECT_EQ(sys->getMaintenanceInterval(), 300);
    // Valid indexes run from 0 to 5, so 6 is the first one outside.
    EXPECT_EQ(sys->setProperty(6, 1), -1);
}

// An error writes the whole controller report into the log, at full
// detail from then on, until the log settings are read again.
TEST_F(SystemTest, ErrorWritesTheReportIntoTheLog)
{
    startScan();
    // The scan is already running when the log and the module list are put in place. The list
    // holds the four real modules; the doubles reach the system through the fixture's wiring only.
    ControllerBench bench({statistic.get(), io.get(), display.get(), sys.get()});
    // Boot has taken the 5 from device.ini. The test needs this start value, or the rise to 7
    // below would prove nothing.
    ASSERT_EQ(gLogVerbosity, 5);
    {
        const std::string text = controllerReport();
        // The report is parsed back as an ini so that keys can be looked up by section. At level 5
        // the device id is there but the module properties, such as state, are not.
        ini2 report(text.c_str(), static_cast<int>(text.size()));
        EXPECT_EQ(report.find("SYSTEM", "DeviceId"), 1);
        EXPECT_EQ(report.find("SYSTEM", "state"), 0);
    }

    sampler.fail(-1023);
    // The failure sits in the sampler until this step, in which the system notices it, enters its
    // error state and writes the report.
    step();
    ASSERT_EQ(sys->getState(), SYS_ERROR);
    // 7 is the lowest level that includes the module properties, so state and error get into the
    // logged report.
    EXPECT_EQ(gLogVerbosity, 7);
    // The log adds a number to the name given to it, hence the 001 at the end.
    const std::string log = readFile("/opt/log/vro.log.001");
    const size_t begin = log.find("showing actual device report due to an error condition:");
    // The marker is compared letter by letter and has to match the text in the log exactly.
    const size_t end = log.find("device report finshed.");
    // Both must be fatal: substr throws when its start lies beyond the end of the string, as npos
    // does.
    ASSERT_NE(begin, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    const std::string body = log.substr(begin, end - begin);
    // The error in the report is the system's own -1153, not the sampler's -1023. The last entry
    // stops after the equals sign, so it holds for any version number.
    for (const char* line : {"[SYSTEM] DeviceId=Vista Scan 0815", "[SYSTEM] state=100", "[SYSTEM] error=-1153",
                             "[Modes] Mode-{00000010}=Standard", "[Software] Version="}) {
        SCOPED_TRACE(line);
        EXPECT_NE(body.find(line), std::string::npos);
    }
    // The raised level is still in force after the error, so a report asked for now includes
    // state, which the first one lacked.
    EXPECT_NE(controllerReport().find("state=100"), std::string::npos);

    // A new INIT reads [Log] LogVerbosity again.
    sys->clearScanner();
    // The way back to IDLE leads through initialisation, which is where the 5 from device.ini
    // replaces the raised level.
    ASSERT_TRUE(stepUntil(SYS_IDLE));
    EXPECT_EQ(gLogVerbosity, 5);
}
