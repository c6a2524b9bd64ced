// The state snapshot from the modules and the simulated board, and the main
// status page built from it.
#include <cstring>
#include <string>
#include <vector>

#include "console.h"
#include "consolefixture.h"
#include "consolemenus.h"
#include "i2cdevices.h"
#include "vroglobals.h"
#include "vroio.h"
#include "vroport.h"
#include "stubsampler.h"
#include "vroslot.h"

using namespace consoletest;

// These globals belong to the controller; the snapshot test points them at module objects on its
// own stack.
extern VROSampler* sampler;
extern VROIo* mio;
extern VROErasor* eraser;
extern VROSlot* slot;

namespace {

// Inputs and outputs with fixed readings.
class FixedIo : public VROIo {
public:
    // A channel outside 0..4 reads 0 V instead of indexing past the table. The fractions are exact
    // in binary, so 12.25 V becomes 1225 centivolts with no rounding doubt.
    float getVoltage(int channel) override
    {
        static const float volts[5] = {0.0f, 3.5f, 5.25f, 24.0f, 12.25f};
        return channel >= 0 && channel < 5 ? volts[channel] : 0.0f;
    }
    float getPmtVoltage() override { return 850.0f; }
    // The fractions tell cutting from rounding: 31.7 must arrive in the snapshot as 31 and the
    // eraser's 28.9 as 28, where rounding would give 32 and 29.
    float getLaserTemp() override { return 31.7f; }
    float getSystemTemp() override { return 40.2f; }
    float getEraserTemp() override { return 28.9f; }
    int getFanSpeed() override { return 1; }
    int isLaserOn() override { return 0; }
    // Must not be zero, because the page shows a speed only with a laser power; without one it
    // prints "0 N/A".
    int getLaserPower() override { return 5; }
    int getPentaRPM() override { return 6000; }
    int getLaserTimeConstant() override { return 3; }
    int isPentaRPMReached() override { return 1; }
    int getADCMeanValue() override { return 1234; }
};

// A slot whose commands do nothing and report 0. The test sets busy by hand to switch the snapshot
// between idle and scanning.
class BusySlot : public VROSlot {
public:
    int start() override { return 0; }
    int stop() override { return 0; }
    int suspend() override { return 0; }
    int resume() override { return 0; }
    int isBusy() override { return busy; }
    int busy = 0;
};

class LampEraser : public VROErasor {
public:
    int isOn(int) override { return 1; }
};

// Feeds the snapshot's fifoLevel from bufferLevel, and bufferBytes and throughput from the two
// named properties. The members have their initial values before the constructor body runs, so the
// registered addresses already point at valid numbers.
class PropertySampler : public StubSampler {
public:
    PropertySampler()
    {
        bufferLevel = 42;
        addProperty("bufferbytes", &bufferbytes);
        addProperty("transmissiongoodput", &goodput);
    }
    long bufferbytes = 3 * 1048576 + 7;
    long goodput = 880;
};

std::vector<std::string> page()
{
    std::vector<std::string> rows;
    char row[CONSOLE_ROW_BYTES];
    for (int line = 0; line < CONSOLE_PAGE_LINES; ++line) {
        // Cleared for each line, so a line that MainScreen leaves untouched becomes an empty
        // string and not the text of the line before. MainScreen has to return 1 for those empty
        // lines too.
        memset(row, 0, sizeof row);
        EXPECT_EQ(1, MainScreen(line, row));
        rows.push_back(row);
    }
    return rows;
}

class ConsoleState_ : public ConsoleTest {
protected:
    void TearDown() override
    {
        // The module objects are locals of the test body and are already destroyed here, so the
        // pointers are cleared before the base class tears down the rest.
        mio = nullptr;
        slot = nullptr;
        eraser = nullptr;
        sampler = nullptr;
        ConsoleTest::TearDown();
    }
};

} // namespace

TEST_F(ConsoleState_, MainPageFormatsTheSnapshot)
{
    // One case changes a few fields of a default state through set and compares one complete page
    // line with row. The setters capture nothing, which lets them convert to plain function
    // pointers.
    struct Case {
        const char* what;
        void (*set)(ConsoleState&);
        int line;
        std::string row;
    };
    // The buffer cases sit at the unit limits: a larger unit is used only above 1 MB or 1 kB, so
    // exactly 1048576 still prints as 1024kB and exactly 1024 as 1024B.
    const std::vector<Case> cases = {
        {"buffer in MB", [](ConsoleState& v) { v.bufferBytes = 2 * 1048576 + 5; }, 0,
         "Power Supply:             Scanner:   AD:     0  Fifo:   0/100    2MB"},
        {"buffer of 1 MB in kB", [](ConsoleState& v) { v.bufferBytes = 1048576; }, 0,
         "Power Supply:             Scanner:   AD:     0  Fifo:   0/100  1024kB"},
        {"buffer up to 1 kB in bytes", [](ConsoleState& v) { v.bufferBytes = 1024; }, 0,
         "Power Supply:             Scanner:   AD:     0  Fifo:   0/100  1024B"},
        {"buffer unknown", [](ConsoleState& v) { v.bufferBytes = -1; }, 0,
         "Power Supply:             Scanner:   AD:     0  Fifo:   0/100   -1B"},
        {"supply and laser",
         [](ConsoleState& v) {
             v.mainSupply = {1, 1, 2400};
             v.laserPower = 5;
             v.laserOn = 1;
             v.laserTemperature = -3;
             v.laserTimeConstant = 2;
         },
         1, "Supply:   OK    +24.00V   Laser [5]: ON    -3degC  T_Const. [2]"},
        {"12 V and high voltage",
         [](ConsoleState& v) {
             // Across the supply cases the first value selects 0 OFF, 1 ON or 2 N/A, the second 1
             // OK, 2 FAIL or 3 OVL, and the third is in centivolts. So {1, 3, 1210} prints as ON,
             // OVL and +12.10V.
             v.supply12V = {1, 3, 1210};
             v.hvOn = 1;
             // Whole volts are cut, not rounded: 85099 centivolts print as 850V.
             v.hvCentivolts = 85099;
         },
         2, "+12V: ON  OVL   +12.10V   HV       : ON    850V"},
        {"speed from the SOL count",
         [](ConsoleState& v) {
             v.supply5V = {0, 2, 505};
             v.solCount = 100000;
             v.laserPower = 5;
             v.eraserOn = 1;
             v.eraserTemperature = 28;
         },
         3, "+ 5V: OFF FAIL  + 5.05V   Eraser   : ON    28degC  Speed: 6000 OK"},
        {"no speed without laser power",
         [](ConsoleState& v) {
             // Neither 7 nor 9 is a known code; both texts stay blank while the columns after them
             // keep their places.
             v.supply5V = {7, 9, 505};
             v.solCount = 100000;
         },
         3, "+ 5V:           + 5.05V   Eraser   : OFF    0degC  Speed:    0 N/A"},
        {"polygon and SOL",
         [](ConsoleState& v) {
             v.supply3V = {2, 1, 330};
             v.prismaState = 1;
             v.prismaRpm = 6000;
             v.solCount = 100000;
             v.solState = 1;
         },
         4, "+ 3V: N/A OK    + 3.30V   Prisma   : OK   6000rpm  SOL: 100000 OK  "},
        {"scanning", [](ConsoleState& v) { v.scanning = 1, v.throughput = 880; }, 5,
         std::string(51, ' ') + "SCANNING 880KB/s"},
        {"mainboard",
         [](ConsoleState& v) {
             v.mainboardTemperature = 40;
             v.fanLevel = 2;
             strcpy(v.hardwareRevision, "---");
             strcpy(v.softwareRevision, "1951");
         },
         13, "Mainboard: 40degC  Fan: 2  Hardware Rev: ---  Software Rev: 1951"},
    };
    for (const Case& c : cases) {
        // Starting from a default state keeps the fields set by one case out of the next.
        vro_data = ConsoleState();
        c.set(vro_data);
        EXPECT_EQ(c.row, page()[c.line]) << c.what;
    }
    vro_data = ConsoleState();
    const std::vector<std::string> rows = page();
    for (int line = 5; line <= 12; ++line)
        EXPECT_EQ("", rows[line]) << line;
}

TEST_F(ConsoleState_, ModelPageLinesTakePrecedence)
{
    // The hook returns 1 when it has filled the row and 0 to leave the line to the standard page.
    // The state check makes row 5 fail unless the page passes the global snapshot itself.
    vroscan.screen = [](int line, char* row, ConsoleState* state) {
        if (line != 5 || state != &vro_data)
            return 0;
        strcpy(row, "Mechanics      POS");
        return 1;
    };
    vro_data.scanning = 1;
    const std::vector<std::string> rows = page();
    EXPECT_EQ("Mechanics      POS", rows[5]);
    EXPECT_EQ(0u, rows[0].find("Power Supply:"));
}

TEST_F(ConsoleState_, SnapshotReadsTheModulesAndTheBoard)
{
    FixedIo io;
    BusySlot busySlot;
    LampEraser lamps;
    PropertySampler smp;
    mio = &io;
    slot = &busySlot;
    eraser = &lamps;
    sampler = &smp;
    board->setPolygonRamp(0);
    board->setPolygonWord(4223 - 1000); // 6000 rpm: SOL count 100000
    // The enable register read as 1 gives hvOn 1; once the FPGA stops answering the same field
    // becomes 2.
    board->setFpgaRegister(I2C_ADDR_CPU_FPGA, FPGA_HV_ENABLE, 1);
    int updates = 0;
    // A lambda used as a plain function pointer cannot capture updates, but it can reach a static.
    // The pointer is assigned separately because a static's initialiser would run only once.
    static int* counter;
    counter = &updates;
    vroscan.update = [](ConsoleState* s) {
        ++*counter;
        return s == &vro_data ? 0 : -1;
    };

    // Not scanning: the laser is off, so the SOL count is not read.
    EXPECT_EQ(&vro_data, updateVroState());
    // A reference to the global, so the checks after each later updateVroState see the new values
    // without fetching them again.
    const ConsoleState& v = vro_data;
    EXPECT_EQ(1, updates);
    // Centivolts are the readings of FixedIo times 100: 24.0 V on channel 3 gives 2400, and 850 V
    // of high voltage gives 85000.
    EXPECT_EQ(2400, v.mainSupply.centivolts);
    EXPECT_EQ(1225, v.supply12V.centivolts);
    EXPECT_EQ(525, v.supply5V.centivolts);
    EXPECT_EQ(350, v.supply3V.centivolts);
    EXPECT_EQ(85000, v.hvCentivolts);
    EXPECT_EQ(31, v.laserTemperature);
    EXPECT_EQ(40, v.mainboardTemperature);
    EXPECT_EQ(28, v.eraserTemperature);
    EXPECT_EQ(1, v.eraserOn);
    EXPECT_EQ(1, v.fanLevel);
    EXPECT_EQ(1, v.prismaState);
    EXPECT_EQ(1, v.hvOn);
    EXPECT_EQ(1234, v.adcMean);
    EXPECT_EQ(42, v.fifoLevel);
    EXPECT_EQ(3 * 1048576 + 7, v.bufferBytes);
    EXPECT_EQ(880, v.throughput);
    EXPECT_EQ(0, v.scanning);
    EXPECT_EQ(0, v.laserOn);
    EXPECT_EQ(0, v.solCount);

    // While the slot is busy the page shows SCANNING and the SOL count,
    // though the laser was reported off.
    busySlot.busy = 1;
    updateVroState();
    EXPECT_EQ(1, v.scanning);
    EXPECT_EQ(1, v.laserOn);
    EXPECT_EQ(100000, v.solCount);
    EXPECT_EQ(1, v.solState);
    std::vector<std::string> rows = page();
    EXPECT_NE(std::string::npos, rows[3].find("Speed: 6000 OK")) << rows[3];
    EXPECT_NE(std::string::npos, rows[4].find("SOL: 100000 OK")) << rows[4];
    EXPECT_NE(std::string::npos, rows[5].find("SCANNING 880KB/s")) << rows[5];

    // The polygon stands: the counter says "not valid".
    board->setPolygonWord(POLYGON_SPEED_MOTOR_OFF);
    updateVroState();
    // The slot is still busy, so the counter is still read; state 2 comes from the reading itself.
    EXPECT_EQ(2, v.solState);

    // An FPGA that does not answer: enable "N/A", no SOL count.
    board->setFault(I2C_ADDR_CPU_FPGA, SimFault::NoAnswer);
    updateVroState();
    EXPECT_EQ(2, v.hvOn);
    EXPECT_EQ(0, v.solCount);
    // State 0 means that nothing was read, unlike the 2 above for a counter that answered without
    // a valid count.
    EXPECT_EQ(0, v.solState);
    rows = page();
    EXPECT_NE(std::string::npos, rows[2].find("HV       : N/A")) << rows[2];
}

TEST_F(ConsoleState_, StartFillsNamesAndAddresses)
{
    setGlobalString(&pFirmwareName, "/a/very/long/path/to/the/controller/vroctrl");
    init_VRO();
    // The name is cut after 29 characters, so a long path loses its end, here the program name.
    EXPECT_STREQ("/a/very/long/path/to/the/cont", vro_data.firmwareName);
    EXPECT_STREQ("1951", vro_data.softwareRevision);
    EXPECT_STREQ("---", vro_data.hardwareRevision);
    EXPECT_STREQ("127.0.0.1", vro_data.ipAddress);
    EXPECT_STREQ("00:00:00:00:00:00", vro_data.macAddress);
    EXPECT_EQ(1, vro_data.supply12V.on);
    // init_VRO also links the add-on into the snapshot and makes the main menu its root.
    EXPECT_EQ(&vroscan, vro_data.addOn);
    EXPECT_EQ(&MAINMENU, vroscan.root);
    setGlobalArray(gFwVersion, "9.9.9.77 from X");
    init_VRO();
    EXPECT_STREQ("77", vro_data.softwareRevision);
    // exit_VRO hands back the code it was given.
    EXPECT_EQ(5, exit_VRO(5));
}
