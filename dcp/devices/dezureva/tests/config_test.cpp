// Configuration, diagnostics and status handlers over TCP against the demo
// controller on the simulated board.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <limits>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "alarmmanager.h"
#include "controllerservertest.h"
#include "demomodel.h"
#include "handlers.h"
#include "ini2.h"
#include "log.h"
#include "simboard.h"
#include "vroctrl.h"
#include "vrodisplay.h"
#include "vroglobals.h"
#include "vroio.h"
#include "vrosystem.h"
#include "zqtools.h"

using namespace dezureva;
using namespace dezureva::test;

namespace {

// A file that cannot be opened gives an empty string and no error, so a test that must tell
// missing from empty has to look for something it expects in the text.
std::string readFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Replaces what the file held. The stream is flushed and closed when the function returns, so the
// next request to the server finds the whole text.
void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream f(path, std::ios::binary);
    f << text;
}

// Holds threadMutex for one scope while a test touches the controller's objects directly, beside
// the running controller. The destructor also lets go when an ASSERT leaves the test early. The
// scopes hold no client request: a handler that needs the modules would wait for the very thread
// that waits for its answer.
struct Locked {
    Locked() { pthread_mutex_lock(&threadMutex); }
    ~Locked() { pthread_mutex_unlock(&threadMutex); }
};

// A value of any type to a property.
int setTyped(DcpClient& c, const char* name, PropertyType type, int32_t i)
{
    // The number goes into value.i whatever the type says, and the other fields are zero. This way
    // a test sends the same 32 bits under another type tag and sees how the handler judges the
    // type alone.
    DCValue v{};
    v.type = type;
    v.value.i = i;
    return dcDevice_SetProperty(c.device(), c.token(name), &v);
}

// A date as the controller reads it (its parse takes the fields as local
// time), `offset` seconds from now.
std::string dateFromNow(long offset)
{
    // The fields must be local although the text ends in GMT. With UTC fields on a machine two
    // hours ahead of UTC, an offset of 600 would be read as 600 - 7200 = -6600 seconds, and a date
    // meant to be near would count as far off.
    const time_t t = time(nullptr) + offset;
    struct tm local;
    localtime_r(&t, &local);
    char text[64];
    strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &local);
    return text;
}

// Gives each test a controller that has reached idle and one connected client. Tests change a
// property through the client and then check the effect from the other side: in the files below
// the controller's root, in the module objects under Locked, or on the simulated board.
class Config : public ControllerServerTest {
protected:
    void SetUp() override
    {
        // The base class comes first, as the wait and the client's address need its controller. If
        // an ASSERT fails here the test body is skipped but TearDown still runs, so TearDown has
        // to cope with an empty client.
        ControllerServerTest::SetUp();
        ASSERT_TRUE(controller->waitForSystemState(SYS_IDLE, 20000)) << "the scanner did not become ready";
        client.reset(new DcpClient(controller->url()));
        ASSERT_TRUE(client->connected());
    }
    void TearDown() override
    {
        // Every test also checks the handlers' locking rule: log_dcp reports a line that is logged
        // by a thread holding the module lock.
        EXPECT_EQ(0, lockRuleBreaches());
        // The connection is closed while the controller still exists; the base class takes that
        // down next.
        client.reset();
        ControllerServerTest::TearDown();
    }
    std::string path(const char* fixed) const { return controller->root() + fixed; }
    int32_t getInt(const char* name)
    {
        // Starts at a value no test expects. A failed read is recorded under the property's name
        // and the test goes on, so one bad property does not hide the others.
        int32_t i = std::numeric_limits<int32_t>::min();
        EXPECT_EQ(0, client->getInt(name, &i)) << name;
        return i;
    }

    std::unique_ptr<DcpClient> client;
};

TEST_F(Config, SettingsAndModesAreReadAndMergedWithTheirGuards)
{
    DcpClient& c = *client;
    std::string text;
    ASSERT_EQ(0, c.getText("DeviceConfig", &text));
    EXPECT_NE(std::string::npos, text.find("DeviceSerNo=DS000815")) << text;
    uint32_t needed = 0;
    // A buffer of 100 bytes is refused, not filled in part, and the size needed comes back with
    // the zero byte counted. The next comparison relies on the refused read leaving text as it
    // was.
    EXPECT_EQ(DCERR_PROPERTY_SIZE_MATCH, c.getText("DeviceConfig", &text, 100, &needed));
    EXPECT_EQ(text.size() + 1, needed);

    // Taken before the write because the count at start is not known; one accepted write must
    // raise it by exactly one.
    const int32_t changes = getInt("ConfigurationChangeCount");
    ASSERT_EQ(0, c.setText("DeviceConfig", "[UserSettings]\nFromClient=42\n"));
    EXPECT_EQ(changes + 1, getInt("ConfigurationChangeCount"));
    ASSERT_EQ(0, c.getText("DeviceConfig", &text));
    EXPECT_NE(std::string::npos, text.find("FromClient=42"));
    // The merged settings must be in the file by the time the write is answered, not just in
    // memory.
    EXPECT_NE(std::string::npos, readFile(path("/opt/device.ini")).find("FromClient=42"));
    // A text that would move a place of the system is refused whole.
    EXPECT_EQ(-11, c.setText("DeviceConfig", "[UserSettings]\nAlso=1\n[System]\nDeviceSerNo=../etc\n"));
    // The refused text also carried the harmless Also=1 ahead of the bad entry, so its absence
    // shows that nothing was merged before the check. The copy is compared again below, after the
    // empty write and the bare commit.
    const std::string file = readFile(path("/opt/device.ini"));
    EXPECT_EQ(std::string::npos, file.find("Also=1"));
    EXPECT_NE(std::string::npos, file.find("DeviceSerNo=DS000815"));
    // An empty text changes nothing; a commit with no text before it finds
    // nothing left of the last one.
    EXPECT_EQ(0, c.setText("DeviceConfig", ""));
    EXPECT_EQ(DCERR_PROPERTY_TYPE_MATCH, c.command("DeviceConfig"));
    EXPECT_EQ(file, readFile(path("/opt/device.ini")));

    ASSERT_EQ(0, c.getText("ModeList", &text));
    EXPECT_NE(std::string::npos, text.find("[Mode-{00000021}]")) << text;
    ASSERT_EQ(0, c.setText("ModeList", "[Mode-{00000042}]\nModeName=Client mode\n"));
    EXPECT_NE(std::string::npos, readFile(path("/opt/modes.ini")).find("[Mode-{00000042}]"));
    // Section names hold the mode number in hexadecimal: {00000042} is 0x42, or 66 in decimal.
    EXPECT_EQ(0, c.setInt("Mode", 0x42));
    // The text "66" names the same mode but has the wrong type, so the mode must survive for the
    // removal by integer that follows. After that, selecting it fails with -1026.
    EXPECT_EQ(DCERR_PROPERTY_TYPE_MATCH, c.setText("ModeRemove", "66"));
    EXPECT_EQ(0, c.setInt("ModeRemove", 0x42));
    EXPECT_EQ(-1026, c.setInt("Mode", 0x42));
    EXPECT_EQ(std::string::npos, readFile(path("/opt/modes.ini")).find("[Mode-{00000042}]"));
}

TEST_F(Config, ActionsAreListedByTheFilterAndRun)
{
    DcpClient& c = *client;
    std::string text;
    ASSERT_EQ(0, c.getText("ActionList", &text));
    ini2 list(text.c_str(), static_cast<int>(text.size()));
    long count = 0;
    ASSERT_EQ(0, list.get("Actions", "cnt", &count, 0L));
    EXPECT_GT(count, 0);
    EXPECT_TRUE(list.find("Actions", "Action#0"));
    EXPECT_TRUE(list.find("Actions", "ActionHint#0"));

    EXPECT_EQ(1, getInt("ActionQualifier"));
    // A filter of 0 leaves no action, yet the list must still state its count as 0. The fallback
    // of -1 in the read below tells a missing count from a written zero.
    ASSERT_EQ(0, c.setInt("ActionQualifier", 0));
    ASSERT_EQ(0, c.getText("ActionList", &text));
    ini2 none(text.c_str(), static_cast<int>(text.size()));
    ASSERT_EQ(0, none.get("Actions", "cnt", &count, -1L));
    EXPECT_EQ(0, count);
    EXPECT_FALSE(none.find("Actions", "Action#0"));
    // The filter accepts DC_MODE as well as the integer type used above.
    ASSERT_EQ(0, setTyped(c, "ActionQualifier", DC_MODE, 1));
    EXPECT_EQ(1, getInt("ActionQualifier"));

    // Actions take the integer of any number, and a text its decimal number.
    EXPECT_EQ(0, c.setInt("DiagAction", 20));
    // A well-formed number without an action gives -21, as integer and as text alike. That differs
    // from the type error below, which means the text is no number.
    EXPECT_EQ(-21, c.setInt("DiagAction", 4242));
    EXPECT_EQ(0, c.setText("DiagAction", "20"));
    EXPECT_EQ(-21, c.setText("DiagAction", "4242"));
    // The whole text must be a decimal number that fits: "2x" has a rest after its digits, and
    // 99999999999 is beyond 32 bits.
    for (const char* bad : {"", "two", "2x", "99999999999"})
        EXPECT_EQ(DCERR_PROPERTY_TYPE_MATCH, c.setText("DiagAction", bad)) << bad;
    // Action 2 switches the operating mode to 1 and action 1 switches it back to 0. The mode is
    // read from the system module itself, so an action that is merely accepted would not pass.
    ASSERT_EQ(0, setTyped(c, "DiagAction", DC_MODE, 2));
    {
        Locked lock;
        EXPECT_EQ(1, controller->model().system().getOpmode());
    }
    ASSERT_EQ(0, c.setInt("DiagAction", 1));
    Locked lock;
    EXPECT_EQ(0, controller->model().system().getOpmode());
}

TEST_F(Config, ReportConditionAndAlarmsShowWhatTheControllerKnows)
{
    DcpClient& c = *client;
    std::string report;
    ASSERT_EQ(0, c.getText("Report", &report));
    EXPECT_NE(std::string::npos, report.find("[Software]")) << report;
    EXPECT_NE(std::string::npos, report.find("[SYSTEM]"));
    uint32_t needed = 0;
    std::string shorter;
    EXPECT_EQ(DCERR_PROPERTY_SIZE_MATCH, c.getText("Report", &shorter, 10, &needed));
    EXPECT_GT(needed, 10u);
    // The report is built once a tick for every client that asks; a write
    // in between is in the next one, and so is another verbosity.
    for (int k = 0; k < 3; ++k) {
        // A fresh key in each round keeps an earlier write from satisfying the search. The read
        // before the write makes sure a report has been built, so a stale one handed out again
        // would lack the key.
        const std::string key = "ReportedAfterWrite" + std::to_string(k);
        ASSERT_EQ(0, c.getText("Report", &report));
        ASSERT_EQ(0, c.setText("DeviceConfig", "[Components]\n" + key + "=1\n"));
        ASSERT_EQ(0, c.getText("Report", &report));
        EXPECT_NE(std::string::npos, report.find(key + "=1")) << report;
    }
    ASSERT_EQ(0, c.setInt("Verbosity", 4));
    ASSERT_EQ(0, c.getText("Report", &report));
    EXPECT_EQ(std::string::npos, report.find("Build Date")) << report;
    ASSERT_EQ(0, c.setInt("Verbosity", 7));
    ASSERT_EQ(0, c.getText("Report", &report));
    EXPECT_NE(std::string::npos, report.find("Build Date")) << report;

    const dctoken condition = c.token("systemCondition");
    std::vector<uint8_t> records;
    // A record takes 8 bytes: the code in the first four and the entity in the last, at offset 7.
    // With no error the system's own record is still there, with code 0.
    ASSERT_EQ(0, c.getBytes(condition, &records, 104));
    ASSERT_EQ(8u, records.size());
    int32_t code = -1;
    std::memcpy(&code, records.data(), 4);
    EXPECT_EQ(0, code);

    // The start value shows that the empty text really came from the read.
    std::string alarms = "unset";
    ASSERT_EQ(0, c.getText("ActiveAlarms", &alarms));
    EXPECT_EQ("", alarms);

    // Thirty alarms: the text holds the whole records that fit into 640
    // bytes with their separators and the zero byte, and no part of the next.
    static const char* const message = "test alarm";
    static const BasicAlarmDescriptor descriptor(5, 257, 4711, message, 1, 0);
    std::vector<unsigned> lengths;
    {
        Locked lock;
        // One descriptor with thirty different instance numbers gives thirty separate alarms.
        for (int k = 0; k < 30; ++k)
            AlarmManagerInsert(descriptor, k);
        IAlarmActions* a = getAlarmManagerActionsInstance();
        for (unsigned k = 0; k < a->size(); ++k) {
            char record[128];
            unsigned n = 0;
            ASSERT_TRUE(a->at(k)->serialize(record, sizeof record, &n));
            lengths.push_back(n);
        }
    }
    ASSERT_EQ(30u, lengths.size());
    size_t expectedCount = 0, expectedLength = 0;
    // Counts as the handler must: a separator before every record but the first, and one byte kept
    // for the final zero. With records of 40 characters, 15 take 15 * 40 + 14 = 614 and fit with
    // the zero, while a 16th would need 656 bytes, more than 640.
    while (expectedCount < lengths.size() &&
           expectedLength + (expectedCount ? 1 : 0) + lengths[expectedCount] + 1 <= 640) {
        expectedLength += (expectedCount ? 1 : 0) + lengths[expectedCount];
        ++expectedCount;
    }
    ASSERT_LT(expectedCount, 30u) << "the records must overflow the text";
    ASSERT_EQ(0, c.getText("ActiveAlarms", &alarms));
    EXPECT_EQ(expectedLength, alarms.size());
    std::vector<std::string> parts;
    std::stringstream ss(alarms);
    for (std::string part; std::getline(ss, part, '|');)
        parts.push_back(part);
    EXPECT_EQ(expectedCount, parts.size());
    // The pattern must match the whole part, so a record cut off at the end fails even when its
    // beginning is right.
    for (const std::string& part : parts)
        EXPECT_TRUE(std::regex_match(part, std::regex("Ae\\(1,51011267,[0-9A-F]+,1,0,[0-9A-F]+,0\\)"))) << part;
    EXPECT_EQ(DCERR_PROPERTY_SIZE_MATCH, c.getText("ActiveAlarms", &shorter, 20, &needed));
    // The size asked for is that of the shortened text with its zero byte, not of all thirty
    // records.
    EXPECT_EQ(expectedLength + 1, needed);
    {
        Locked lock;
        for (int k = 0; k < 30; ++k)
            AlarmManagerErase(descriptor, k);
    }

    // Two modules that report a condition: the system's record and theirs,
    // in pool order.
    {
        Locked lock;
        controller->model().slot().setError(-1153, 0);
        controller->model().transport().setError(-1117, 0);
    }
    ASSERT_EQ(0, c.getBytes(condition, &records, 104));
    // Three records of 8 bytes: the system's at 0, the slot's at 8 and the transport's at 16.
    ASSERT_EQ(24u, records.size());
    std::memcpy(&code, records.data() + 8, 4);
    EXPECT_EQ(-1153, code);
    EXPECT_EQ(101, records[8 + 7]) << "the slot's entity";
    std::memcpy(&code, records.data() + 16, 4);
    EXPECT_EQ(-1117, code);
    EXPECT_EQ(104, records[16 + 7]) << "the transport's entity";
    // Two whole records would fit into 16 bytes, but unlike the alarms this list is refused, not
    // shortened. The direct call below shows len working both ways: the buffer's size going in,
    // the 24 bytes needed coming out.
    EXPECT_EQ(DCERR_PROPERTY_SIZE_MATCH, c.getBytes(condition, &records, 16));
    DCValue v{};
    std::vector<uint8_t> small(16);
    v.type = DC_BUFFER;
    v.value.p = small.data();
    v.len = 16;
    EXPECT_EQ(DCERR_PROPERTY_SIZE_MATCH, dcDevice_GetProperty(c.device(), condition, &v));
    EXPECT_EQ(24u, v.len);
    {
        Locked lock;
        controller->model().slot().setError(0, 0);
        controller->model().transport().setError(0, 0);
    }
}

TEST_F(Config, NumbersBridgedToTheModules)
{
    DcpClient& c = *client;
    // Settings the system module keeps in the device file.
    ASSERT_EQ(0, c.setInt("ServiceInterval", 1234));
    EXPECT_EQ(1234, getInt("ServiceInterval"));
    ASSERT_EQ(0, c.setInt("ServiceHintEnabled", 1));
    EXPECT_EQ(1, getInt("ServiceHintEnabled"));
    EXPECT_EQ(1, getInt("DemoMode"));
    ASSERT_EQ(0, c.setInt("DemoMode", 0));
    EXPECT_EQ(0, getInt("DemoMode"));
    // Without standby at first; a timeout switches it on.
    int32_t seconds = 0;
    EXPECT_EQ(-21, c.getInt("BeamDeflectorTimeout", &seconds));
    // A text is refused here with the size error, while the settings checked further down answer a
    // wrong type with the type error. Clients see these codes, so they are kept apart.
    EXPECT_EQ(DCERR_PROPERTY_SIZE_MATCH, c.setText("BeamDeflectorTimeout", "120"));
    ASSERT_EQ(0, c.setInt("BeamDeflectorTimeout", 120));
    EXPECT_EQ(120, getInt("BeamDeflectorTimeout"));
    // Read after all the writes above, as this is a copy of the file at one moment. The keys
    // differ from the property names: ServiceInterval is stored as MaintenanceInterval, and
    // BeamDeflectorTimeout as TimeToStandby under PentaPrisma.
    ini2 device(readFile(path("/opt/device.ini")).c_str(), static_cast<int>(readFile(path("/opt/device.ini")).size()));
    long value = -1;
    EXPECT_EQ(0, device.get("UserSettings", "MaintenanceInterval", &value, -1L));
    EXPECT_EQ(1234, value);
    EXPECT_EQ(0, device.get("UserSettings", "MaintenanceEnabled", &value, -1L));
    EXPECT_EQ(1, value);
    EXPECT_EQ(0, device.get("System", "DemoMode", &value, -1L));
    EXPECT_EQ(0, value);
    EXPECT_EQ(0, device.get("PentaPrisma", "TimeToStandby", &value, -1L));
    EXPECT_EQ(120, value);
    for (const char* name : {"ServiceInterval", "ServiceHintEnabled", "DemoMode"})
        EXPECT_EQ(DCERR_PROPERTY_TYPE_MATCH, setTyped(c, name, DC_MODE, 1)) << name;

    // Eraser and verbosity take the integer of any number.
    ASSERT_EQ(0, setTyped(c, "Erasor", DC_BOOL, 0));
    EXPECT_EQ(0, c.setInt("Erasor", 1));
    ASSERT_EQ(0, setTyped(c, "Verbosity", DC_MODE, 8));
    EXPECT_EQ(8, getInt("Verbosity"));
    {
        Locked lock;
        // The level is checked on the log in use, which is connectlog when there is one and stdlog
        // otherwise.
        Log* current = connectlog ? connectlog : stdlog;
        ASSERT_NE(nullptr, current);
        EXPECT_EQ(8, current->getVerbosity());
    }
    ASSERT_EQ(0, c.setInt("Verbosity", 5));

    // Counters: another type selects the counter, DC_INT adds to it.
    uint32_t before;
    {
        Locked lock;
        before = static_cast<uint32_t>(controller->model().statistic().getEvent(STAT_IMAGE_COUNT));
    }
    ASSERT_EQ(0, setTyped(c, "StatisticCounter", DC_MODE, STAT_IMAGE_COUNT));
    ASSERT_EQ(0, c.setInt("StatisticCounter", 5));
    {
        Locked lock;
        EXPECT_EQ(before + 5, controller->model().statistic().getEvent(STAT_IMAGE_COUNT));
        // The image counter is still the selected one, so reading 777 below shows that the
        // selection steers additions and not reads.
        controller->model().statistic().Memorize(STAT_SYSTEM_ON_TIME, 777);
    }
    EXPECT_EQ(777, getInt("StatisticCounter")) << "reads give counter 0";
    // Selecting a counter out of range is accepted; the range error comes with the addition.
    ASSERT_EQ(0, setTyped(c, "StatisticCounter", DC_MODE, 31));
    EXPECT_EQ(DCERR_PROPERTY_RANGE, c.setInt("StatisticCounter", 5));
}

TEST_F(Config, AFailedSettingsWriteIsAnsweredWithItsError)
{
    DcpClient& c = *client;
    // The file cannot be replaced: a folder stands in its place.
    const std::string file = path("/opt/device.ini");
    ASSERT_EQ(0, std::remove(file.c_str()));
    ASSERT_EQ(0, mkdir(file.c_str(), 0755));
    // The entry inside keeps the folder from being removed as an empty one, so no way of replacing
    // the file can succeed.
    ASSERT_EQ(0, mkdir((file + "/keep").c_str(), 0755));
    // Passes for any negative answer, as the exact code is left open. The value must also stay at
    // 1: a setting takes effect only once it is stored.
    EXPECT_GT(0, c.setInt("DemoMode", 0));
    EXPECT_EQ(1, getInt("DemoMode")) << "unchanged when it could not be stored";
    EXPECT_GT(0, c.setInt("BeamDeflectorTimeout", 30));
    EXPECT_GT(0, c.setInt("ServiceInterval", 99));
    EXPECT_GT(0, c.setInt("ServiceHintEnabled", 1));
    EXPECT_NE(99, getInt("ServiceInterval"));
    EXPECT_GT(0, c.setText("DeviceConfig", "[UserSettings]\nX=1\n"));
}

TEST_F(Config, PhotomultiplierVoltageAsFloatOrWholeVolts)
{
    DcpClient& c = *client;
    const dctoken hv = c.token("PMT_HV");
    // Locks for the single read and lets go on return, so it can stand between client requests.
    auto setPoint = [&] {
        Locked lock;
        return mio->getPmtSetVoltage();
    };
    // Whole volts, as the user interface sends them.
    ASSERT_EQ(0, c.setInt(hv, 700));
    EXPECT_FLOAT_EQ(700.0f, setPoint());
    EXPECT_NEAR(700.0, controller->model().board()->highVoltageSetpoint(), 5.0);
    float volts = 0;
    ASSERT_EQ(0, c.getFloat(hv, &volts));
    EXPECT_NEAR(700.0, volts, 100.0);
    // The cast drops the fraction, so 699.8 is compared as 699. This needs a simulated reading
    // that stays put between the two requests.
    EXPECT_EQ(static_cast<int32_t>(volts), getInt("PmtVoltage"));
    // A float in volts.
    ASSERT_EQ(0, c.setFloat(hv, 650.5f));
    // The set point is kept in whole volts: 650.5 becomes 650.
    EXPECT_FLOAT_EQ(650.0f, setPoint());
    EXPECT_NEAR(650.5, controller->model().board()->highVoltageSetpoint(), 5.0);
    ASSERT_EQ(0, c.setInt("PmtVoltage", 800));
    EXPECT_FLOAT_EQ(800.0f, setPoint());
    // Never beyond the device's maximum: refused, the set point stays.
    EXPECT_EQ(DCERR_PROPERTY_RANGE, c.setInt(hv, 5000));
    EXPECT_FLOAT_EQ(800.0f, setPoint());
    // Other types, and no number.
    DCValue v{};
    v.type = DC_BOOL;
    v.value.i = 1;
    EXPECT_EQ(DCERR_PROPERTY_TYPE_MATCH, dcDevice_SetProperty(c.device(), hv, &v));
    // NaN compares false with every limit, so a plain check for too low or too high would let it
    // through; it needs a refusal of its own.
    EXPECT_EQ(DCERR_PROPERTY_RANGE, c.setFloat(hv, std::nanf("")));
    EXPECT_FLOAT_EQ(800.0f, setPoint());
}

TEST_F(Config, SlotsAndDisplayText)
{
    DcpClient& c = *client;
    {
        Locked lock;
        display->setSlot(0, 0x01);
        display->setSlot(2, 0x10);
        display->setSlot(5, 0x04);
    }
    // Bit n stands for slot n: the values 0x01 in slot 0 and 0x10 in slot 2 give 1 + 4 = 5. Slot 5
    // with 0x04 does not count, or bit 5 would be set as well.
    EXPECT_EQ(0x05, getInt("SlotFoilIn"));
    std::string leds;
    ASSERT_EQ(0, c.getText("SlotLeds", &leds));
    // One decimal number per slot, so 0x10 appears as 16. The text has 12 characters, which makes
    // 13 bytes with the zero.
    EXPECT_EQ("1,0,16,0,0,4", leds);
    uint32_t needed = 0;
    EXPECT_EQ(DCERR_PROPERTY_SIZE_MATCH, c.getText("SlotLeds", &leds, 5, &needed));
    EXPECT_EQ(13u, needed);

    ASSERT_EQ(0, c.setText("DisplayText", "Hello"));
    {
        Locked lock;
        EXPECT_EQ("Hello", display->getAppOutput());
    }
    EXPECT_EQ(DCERR_PROPERTY_SIZE_MATCH, c.setInt("DisplayText", 5));
}

TEST_F(Config, SystemDateSetsTheClockThroughTheHook)
{
    DcpClient& c = *client;
    SimBoard* board = controller->model().board();
    // Requests are counted from here, whatever the board recorded during start-up.
    const size_t before = board->clockRequests().size();
    // Ten minutes off: left as it is, unless asked for at once.
    ASSERT_EQ(0, c.setText("SystemDate", dateFromNow(600)));
    EXPECT_EQ(before, board->clockRequests().size());
    ASSERT_EQ(0, c.setInt("ImmediateSystemDate", 1));
    EXPECT_EQ(1, gImmediateTimeUpdate);
    ASSERT_EQ(0, c.setText("SystemDate", dateFromNow(600)));
    ASSERT_EQ(before + 1, board->clockRequests().size());
    // The board just records the request. Had the machine's clock really moved, time(nullptr) +
    // 600 would be ten minutes past the recorded time.
    EXPECT_NEAR(static_cast<double>(time(nullptr) + 600), static_cast<double>(board->clockRequests().back().tv_sec),
                5.0);
    // The flag serves for one date and is then cleared, so the same offset sent again is ignored.
    EXPECT_EQ(0, gImmediateTimeUpdate);
    ASSERT_EQ(0, c.setText("SystemDate", dateFromNow(600)));
    EXPECT_EQ(before + 1, board->clockRequests().size());
    // Far off: set without asking.
    ASSERT_EQ(0, c.setText("SystemDate", dateFromNow(-7200)));
    EXPECT_EQ(before + 2, board->clockRequests().size());
    // No date: refused, the clock untouched.
    EXPECT_EQ(DCERR_PROPERTY_RANGE, c.setText("SystemDate", "yesterday"));
    EXPECT_EQ(DCERR_PROPERTY_RANGE, c.setText("SystemDate", ""));
    EXPECT_EQ(DCERR_PROPERTY_RANGE, c.setBytes(c.token("SystemDate"), std::vector<uint8_t>()));
    EXPECT_EQ(before + 2, board->clockRequests().size());
    // A Connect clears the flag.
    ASSERT_EQ(0, c.setInt("ImmediateSystemDate", 1));
    ASSERT_EQ(0, c.command("Connect"));
    EXPECT_EQ(0, gImmediateTimeUpdate);
    EXPECT_EQ(0, c.command("Disconnect"));
}

TEST_F(Config, FilesAreServedAsTheyAreAndLoadedOnce)
{
    DcpClient& c = *client;
    // A missing file is an empty text and is tried again.
    std::string text = "unset";
    // The empty result of a missing file must not be remembered, or the file written next would
    // never be served.
    ASSERT_EQ(0, c.getText("DiagnosticGroups", &text));
    EXPECT_EQ("", text);
    writeFile(path("/opt/diagnostic.json"), "{\"groups\":[1,2]}");
    ASSERT_EQ(0, c.getText("DiagnosticGroups", &text));
    EXPECT_EQ("{\"groups\":[1,2]}", text);

    const std::string xml = "<modes><mode id=\"33\"/></modes>\n";
    writeFile(path("/opt/ONetMode.xml"), xml);
    ASSERT_EQ(0, c.getText("ModeDescription", &text));
    EXPECT_EQ(xml, text);
    uint32_t needed = 0;
    EXPECT_EQ(DCERR_PROPERTY_SIZE_MATCH, c.getText("ModeDescription", &text, 4, &needed));
    EXPECT_EQ(xml.size() + 1, needed);
    // With the file gone, the text can come only from what the first read kept. A change to this
    // file therefore does not show once it has been loaded.
    std::remove(path("/opt/ONetMode.xml").c_str());
    ASSERT_EQ(0, c.getText("ModeDescription", &text));
    EXPECT_EQ(xml, text) << "loaded once";

    // No image-plate reader in this model.
    EXPECT_EQ(-21, c.getText("RfidData", &text));
    EXPECT_EQ(-21, c.setText("RfidData", "plate"));
}

} // namespace
