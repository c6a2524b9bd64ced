/*
 * Sets up the hardware side of the simulated board (barriers, supplies, temperature, bus faults)
 * and checks what TarselIo makes of it in its getters, properties, report and log, and in the
 * journal of bus transfers. TarselIo keeps the values it has read, so a change on the board shows
 * only after its next read. The tests reach that read either by stepping the module through its
 * own timing or by calling readVoltage and readTemperature directly. Voltages are averaged and
 * need eight passes before they count.
 */
#include "tarselfixture.h"

#include "i2cdevices.h"
#include "ini2.h"
#include "tarselio.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

class TarselIoTest : public TarselTest {
protected:
    void SetUp() override
    {
        TarselTest::SetUp();
        // With a slew of 0 the high voltage reaches its set-point without any ticks, which the
        // tests rely on that measure straight after setPmtVoltage.
        board->setHighVoltageSlew(0);
        io.reset(new QuickIo<TarselIo>(board.get()));
    }
    void TearDown() override
    {
        // The module goes before the board, because its destructor still writes the laser
        // registers.
        io.reset();
        TarselTest::TearDown();
    }
    // Start-up as the application runs it: two steps.
    void start()
    {
        io->execute();
        io->execute();
    }
    void writeDeviceIni(const std::string &text)
    {
        // Each call replaces the whole file, and the temporary stream closes at the end of its
        // statement, so the text is on disk before the next TarselIo looks for it.
        const std::string path = scannerPath("/opt/device.ini");
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path) << text;
    }
    // The driver comes back through a base pointer, so its class is the evidence; any other
    // driver, or none, gives false.
    bool focusLaser() const { return dynamic_cast<LaserZt58Focus *>(io->laserDriver()) != nullptr; }
    std::unique_ptr<TarselIo> io;
};

TEST_F(TarselIoTest, StartUpWithoutSettingsKeepsTheStandardLaserAndUsesNoSpiMaster)
{
    start();
    EXPECT_EQ(io->getState(), 1);
    EXPECT_NE(dynamic_cast<LaserTarselView *>(io->laserDriver()), nullptr);
    // Having no setting counts as type -1 and takes the path of an unknown type: an error is
    // logged, the standard driver stays and start-up still reaches state 1.
    EXPECT_TRUE(logged("[HWIO] configureHW Error while configure laser control with type -1"));
    EXPECT_EQ(transfers(I2C_ADDR_CPU_FPGA, SimTransfer::SmbusWrite, TARSEL_CPU_LASER_SELECT), 0u);
    for (int address : {I2C_ADDR_CPU_FPGA, I2C_ADDR_MAIN_FPGA})
        for (int reg : {FPGA_SPI_DIVIDER, FPGA_SPI_BYTES})
            EXPECT_EQ(transfers(address, SimTransfer::SmbusWrite, reg), 0u) << address << " " << reg;
    // The voltage properties got their limits.
    EXPECT_EQ(io->voltageRecord(3).set, 24000);
    EXPECT_NEAR(io->voltageRecord(3).limitlo, 21587, 1);
    EXPECT_NEAR(io->voltageRecord(1).warnhi, 3389, 1);
}

TEST_F(TarselIoTest, LaserDriverFollowsTheHardwareSelection)
{
    // HWSelection 0 and an unknown type end with the same driver and differ in the log alone.
    // selections is the number of writes expected to the select register, which type 1 causes
    // once.
    struct Case {
        const char *ini;
        bool focus;
        const char *log;
        unsigned selections;
    };
    const Case cases[] = {
        {"[Laser]\nHWSelection=0\n", false, "configureHW Use standard laser control", 0},
        {"[Laser]\nHWSelection=1\n", true, "Use extended laser control", 1},
        {"[Laser]\nHWSelection=2\n", false, "configureHW Error while configure laser control with type 2", 0},
        {"[Laser]\nPower=3\n", false, "configureHW Error while configure laser control with type -1", 0},
    };
    for (const Case &c : cases) {
        writeDeviceIni(c.ini);
        // The old module is destroyed first so that its shutdown writes fall before the journal is
        // cleared. Clearing the register then keeps the selection made by one row from showing up
        // in the next.
        io.reset();
        board->clearJournal();
        board->setFpgaRegister(I2C_ADDR_CPU_FPGA, TARSEL_CPU_LASER_SELECT, 0);
        io.reset(new QuickIo<TarselIo>(board.get()));
        start();
        EXPECT_EQ(io->getState(), 1) << c.ini;
        EXPECT_EQ(focusLaser(), c.focus) << c.ini;
        EXPECT_EQ(tarsel().laserControlSelection(), c.focus ? 1 : 0) << c.ini;
        EXPECT_EQ(transfers(I2C_ADDR_CPU_FPGA, SimTransfer::SmbusWrite, TARSEL_CPU_LASER_SELECT), c.selections)
            << c.ini;
        EXPECT_TRUE(logged(c.log)) << c.ini;
    }
    // The selection write fails: its result comes back, the focus laser stays.
    writeDeviceIni("[Laser]\nHWSelection=1\n");
    board->setFault(I2C_ADDR_CPU_FPGA, SimFault::NoAnswer, 0, 1);
    // The last row left the standard laser in place, so the focus driver found afterwards was
    // installed by this very call, despite the failed write.
    EXPECT_LT(io->configureHW(), 0);
    EXPECT_TRUE(focusLaser());
}

TEST_F(TarselIoTest, LightBarriersAreReadEveryTenTicks)
{
    io->execute(); // the first step reads
    EXPECT_EQ(transfers(I2C_ADDR_MAIN_FPGA, SimTransfer::SmbusRead, TARSEL_FPGA_LIGHT_BARRIERS), 1u);
    tarsel().setLightBarriers(0x2B); // slots 1, 2 and 4, size barrier 2
    // Nine ticks after the first read the old word still stands; the tenth brings the new one.
    run({io.get()}, 9);
    EXPECT_EQ(io->getInputWord(), 0);
    run({io.get()}, 1);
    EXPECT_EQ(io->getInputWord(), 0x2B);
    EXPECT_EQ(transfers(I2C_ADDR_MAIN_FPGA, SimTransfer::SmbusRead, TARSEL_FPGA_LIGHT_BARRIERS), 2u);
    run({io.get()}, 100);
    // 100 ticks add ten reads to the two before.
    EXPECT_EQ(transfers(I2C_ADDR_MAIN_FPGA, SimTransfer::SmbusRead, TARSEL_FPGA_LIGHT_BARRIERS), 12u);

    struct Case {
        uint8_t byte;
        int slots[4];
        int sizes[3];
    };
    const Case cases[] = {
        {0x00, {0, 0, 0, 0}, {0, 0, 0}},
        {0x0F, {1, 1, 1, 1}, {0, 0, 0}},
        {0x70, {0, 0, 0, 0}, {1, 1, 1}},
        {0xC4, {0, 0, 1, 0}, {0, 0, 1}}, // bit 7 is copied but is no barrier
    };
    for (const Case &c : cases) {
        tarsel().setLightBarriers(c.byte);
        // The steps so far keep to multiples of ten after the first read, so the tenth tick of
        // each row is the one that reads.
        run({io.get()}, 10);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(io->getLS_Slot_State(i), c.slots[i]) << int(c.byte) << " slot " << i;
        // Size barrier i is bit 4 + i. In 0xC4 (1100 0100) bit 2 is slot index 2 and bit 6 is size
        // index 2, while bit 7 appears in the input word alone.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(io->getLS_Size_State(i), c.sizes[i]) << int(c.byte) << " size " << i;
        int word = -1;
        ASSERT_EQ(io->getProperty("input", &word), 0);
        EXPECT_EQ(word, c.byte);
    }
    // An invalid index gives -11, which is not zero either, so a caller must not take any nonzero
    // result for a blocked barrier.
    for (int index : {-1, 4})
        EXPECT_EQ(io->getLS_Slot_State(index), -11);
    for (int index : {-1, 3})
        EXPECT_EQ(io->getLS_Size_State(index), -11);
}

TEST_F(TarselIoTest, AFailedBarrierReadKeepsTheLastGoodInputs)
{
    tarsel().setLightBarriers(0x05);
    start();
    ASSERT_EQ(io->getInputWord(), 0x05);
    tarsel().setLightBarriers(0x3A);
    // Given without a count, the fault lasts until clearFaults, so all the reads in the next 50
    // ticks fail.
    board->setFault(I2C_ADDR_MAIN_FPGA, SimFault::NoAnswer);
    run({io.get()}, 50);
    EXPECT_EQ(io->getInputWord(), 0x05);
    // 0x05 has bit 0 and not bit 1, 0x3A the reverse; these two checks therefore tell the kept
    // inputs from the new ones.
    EXPECT_EQ(io->getLS_Slot_State(0), 1);
    EXPECT_EQ(io->getLS_Slot_State(1), 0);
    EXPECT_EQ(io->getState(), 1);
    // One log line for the series of failures.
    const std::string log = logText();
    const std::string line = "[HWIO] No such device or address";
    ASSERT_NE(log.find(line), std::string::npos) << log;
    EXPECT_EQ(log.find(line, log.find(line) + 1), std::string::npos);
    board->clearFaults();
    // The failures did not upset the ten-tick rhythm: the next regular read succeeds without a
    // restart.
    run({io.get()}, 10);
    EXPECT_EQ(io->getInputWord(), 0x3A);
}

TEST_F(TarselIoTest, VoltagesAreValidAfterEightPasses)
{
    start();
    // 23 V differs from the nominal 24 V but is within tolerance, so the result must come from the
    // measurement and not from the set value.
    board->setSupplyVoltage(3, 23.0);
    // A pass at every state time-out, 101 ticks apart.
    run({io.get()}, 101 * 7);
    // Seven passes are one short: until the average is complete the getter returns 0 and not a
    // partial mean.
    EXPECT_FALSE(io->areVoltagesValid());
    EXPECT_FLOAT_EQ(io->getVoltage(3), 0.0f);
    run({io.get()}, 101);
    ASSERT_TRUE(io->areVoltagesValid());
    // The second argument is the divider of the supply. At 5 V the converter sees 5 × 0.32787 =
    // 1.639 V, and one of its 256 steps over 3.3 V equals about 0.039 V of supply.
    EXPECT_NEAR(io->getVoltage(1), monitorVolts(3.3, 0.49383), 1e-4);
    EXPECT_NEAR(io->getVoltage(2), monitorVolts(5.0, 0.32787), 1e-4);
    EXPECT_NEAR(io->getVoltage(3), monitorVolts(23.0, 0.075188), 1e-4);
    EXPECT_FLOAT_EQ(io->getVoltage(0), 0.0f); // high voltage off
    // 23 V comes out as 134 converter steps, or 22.974 V, hence the margin around 23000.
    EXPECT_NEAR(io->voltageRecord(3).is, 23000, 60);
    EXPECT_EQ(io->checkVoltageTolerance(), 0);
    EXPECT_EQ(transfers(I2C_ADDR_MONITOR_ADC, SimTransfer::SmbusRead, 0x80), 8u);

    // The converter's bit order: the sample 0x35 arrives as the word 0x5003.
    board->setSupplyVoltage(2, 53 * 3.3 / 256 / 0.32787);
    // Eight passes push the earlier 5 V samples out of the average.
    for (int i = 0; i < 8; ++i)
        io->readVoltage();
    EXPECT_NEAR(io->getVoltage(2), 53 * 3.3 / 256 / 0.32787, 1e-5);
    EXPECT_EQ(io->checkVoltageTolerance(), -10009); // 2.05 V on the 5 V supply
}

TEST_F(TarselIoTest, VoltageToleranceOfEachSupply)
{
    // The values lie close to the limits on either side. 3.45 V on channel 1 passes although it is
    // above the warning limit of about 3389 mV that start-up sets, so the tolerance check is wider
    // than the warning.
    struct Case {
        int channel;
        double volts;
        int result;
    } cases[] = {
        {3, 21.4, -10009}, {3, 31.0, 0}, {3, 31.5, -10009}, {1, 3.1, -10009}, {1, 3.45, 0}, {2, 5.4, -10009},
    };
    for (const Case &c : cases) {
        // The other supplies go back to nominal first, so that only the channel of the row can
        // cause the -10009.
        for (int ch = 1; ch <= 3; ++ch)
            board->setSupplyVoltage(ch, ch == 1 ? 3.3 : ch == 2 ? 5.0 : 24.0);
        board->setSupplyVoltage(c.channel, c.volts);
        for (int i = 0; i < 8; ++i)
            io->readVoltage();
        EXPECT_EQ(io->checkVoltageTolerance(), c.result) << c.channel << " " << c.volts;
    }
}

TEST_F(TarselIoTest, ASilentConverterIsLoggedAndTheModuleGoesOn)
{
    start();
    run({io.get()}, 101 * 8);
    ASSERT_TRUE(io->areVoltagesValid());
    const float before = io->getVoltage(3);
    // One glitch on channel 3 keeps the average.
    board->setFault(I2C_ADDR_MONITOR_ADC, SimFault::NoAnswer, 3, 1);
    EXPECT_EQ(io->readVoltage(), -11);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(io->readVoltage(), 0);
    // The failed sample is left out. Taken as zero, it would have pulled an average of eight from
    // 24 V down to about 21 V.
    EXPECT_FLOAT_EQ(io->getVoltage(3), before);
    EXPECT_TRUE(logged("[HWIO] readVoltage Error: "));

    board->setFault(I2C_ADDR_MONITOR_ADC, SimFault::NoAnswer);
    // Three passes fail in full, yet the module stays in state 1 and keeps its last average.
    run({io.get()}, 101 * 3);
    EXPECT_EQ(io->getState(), 1);
    EXPECT_TRUE(logged("Error while read out system voltage with err -11"));
    EXPECT_FLOAT_EQ(io->getVoltage(3), before);
}

TEST_F(TarselIoTest, TemperatureOfTheMainBoard)
{
    // The sensor resolves 1/16 °C, so 61.0625 is 977 steps. -0.5 has no whole degrees to carry its
    // sign, which would be lost if degrees and fraction were converted apart.
    struct Case {
        double celsius;
        float expected;
    } cases[] = {
        {25.5, 25.5f},
        {-0.5, -0.5f},
        {-12.25, -12.25f},
        {61.0625, 61.0625f},
    };
    for (const Case &c : cases) {
        board->setTemperature(I2C_ADDR_FM75_MAIN, c.celsius);
        ASSERT_EQ(io->readTemperature(), 0);
        EXPECT_FLOAT_EQ(io->getSystemTemp(), c.expected);
    }
    start();
    board->setTemperature(I2C_ADDR_FM75_MAIN, 44.0);
    run({io.get()}, 101);
    EXPECT_FLOAT_EQ(io->getSystemTemp(), 44.0f);
    // The record keeps whole degrees, the getter the fraction as well.
    EXPECT_EQ(io->systemTempRecord().is, 44);

    // A silent sensor keeps the last temperature.
    board->setTemperature(I2C_ADDR_FM75_MAIN, 70.0);
    board->setFault(I2C_ADDR_FM75_MAIN, SimFault::NoAnswer);
    EXPECT_EQ(io->readTemperature(), -11);
    // One pass is enough to meet the silent sensor; it logs the failure twice, from
    // readTemperature and from the step that called it.
    run({io.get()}, 101);
    EXPECT_FLOAT_EQ(io->getSystemTemp(), 44.0f);
    EXPECT_EQ(io->getState(), 1);
    EXPECT_TRUE(logged("[HWIO] readTemperature Error: FM75-main: -11"));
    EXPECT_TRUE(logged("Error while read out system temperature with err -11"));
}

TEST_F(TarselIoTest, HighVoltageSetPointAsConverterBytes)
{
    // Register = code >> 4, data = the low four bits in the upper half; the
    // code is held within 0..255, so that a set-point above the range gives
    // the top of the range rather than its low eight bits.
    struct Case {
        // One code step is 4.883 V and the fraction is dropped: 600 / 4.883 = 122.9 gives 122, or
        // 0x7A, sent as register 0x07 with data 0xA0. 4.9 V just reaches code 1, and 1300 V would
        // be 266 but is held at 255.
        float volts;
        uint16_t word;
    } cases[] = {
        {600.0f, 0x07A0},  {1000.0f, 0x0CC0}, {0.0f, 0x0000},    {4.9f, 0x0010},   {1245.0f, 0x0FE0},
        {1250.0f, 0x0FF0}, {1300.0f, 0x0FF0}, {2000.0f, 0x0FF0}, {-50.0f, 0x0000},
    };
    for (const Case &c : cases) {
        // Clearing the list for each row makes the comparison prove that a set-point sends exactly
        // one word.
        board->clearHighVoltageWords();
        ASSERT_EQ(io->setHVSetpoint(c.volts), 0);
        EXPECT_EQ(board->highVoltageWords(), std::vector<uint16_t>{c.word}) << c.volts;
    }
    board->setFault(I2C_ADDR_HV_DAC, SimFault::NoAnswer);
    EXPECT_EQ(io->setHVSetpoint(800.0f), -11);
    board->clearFaults();

    // Through the PMT set-point: switched on and measured on channel 0.
    board->clearHighVoltageWords();
    ASSERT_EQ(io->setPmtVoltage(600.0f), 0);
    EXPECT_EQ(board->highVoltageWords(), std::vector<uint16_t>{0x07A0});
    EXPECT_TRUE(board->highVoltageEnabled());
    // The expected value starts from code 122, about 595.7 V, because the dropped fraction never
    // reaches the converter.
    EXPECT_NEAR(io->getPmtVoltage(), monitorVolts(122 * 4.883, 0.002599), 1e-3);
    // Channel 0 is kept in volts, unlike the supplies in millivolts, and its upper limit lies 50
    // above the set-point.
    EXPECT_EQ(io->voltageRecord(0).limithi, 650);
}

TEST_F(TarselIoTest, ReportKeysWithTheirTrailingBlanks)
{
    // Passing the new object to reset directly would build it before the old one is destroyed, and
    // the old shutdown writes would then hit the board after the new module had started.
    io.reset();
    io.reset(new TarselIo()); // the report names the class
    board->setTemperature(I2C_ADDR_FM75_MAIN, 35.5);
    tarsel().setLightBarriers(0x25); // slot 1, slot 3, size 2
    ASSERT_EQ(io->setPmtVoltage(600.0f), 0);
    io->execute();
    // The first step reads the barriers but is not a temperature pass, so the sensor is read by
    // hand.
    io->readTemperature();

    struct Case {
        // Measured values appear at levels 5 to 9 and the common keys at 7 to 9; level 10 writes
        // neither, so the upper end is a limit too.
        int level;
        bool values;
        bool common;
    } cases[] = {
        {4, false, false}, {5, true, false}, {7, true, true}, {9, true, true}, {10, false, false},
    };
    for (const Case &c : cases) {
        // A new document for each level, or keys from the row before would still be found.
        ini2 doc;
        ASSERT_EQ(io->report(&doc, 0, c.level), 0);
        EXPECT_EQ(doc.find("Software", "CPU FPGAVersion") == 1, c.values) << c.level;
        EXPECT_EQ(doc.find("HWIO", "LS_Slot1 ") == 1, c.values) << c.level;
        EXPECT_EQ(doc.find("HWIO", "Spannung 24V ") == 1, c.values) << c.level;
        EXPECT_EQ(doc.find("HWIO", "type") == 1, c.common) << c.level;
    }

    // Builds the text of a measured value with its leading blank: 35.5 becomes " 35.50".
    auto real = [](double v) {
        char text[32];
        std::snprintf(text, sizeof text, " %4.2f", v);
        return std::string(text);
    };
    struct Entry {
        const char *section;
        const char *key;
        std::string text;
    };
    // The blanks at the end of the keys belong to them and are needed to find the entry. 0x25
    // (0010 0101) sets slots 1 and 3 and size 2, and the report has no key for size 3.
    const Entry entries[] = {
        {"Software", "CPU FPGAVersion", "1022"},
        {"Software", "Main FPGAVersion", "2041"},
        {"HWIO", "PMTVoltageSet ", "600.00"}, // the whole volts as a real number
        {"HWIO", "Spannung HV ", real(monitorVolts(122 * 4.883, 0.002599))},
        {"HWIO", "Spannung 3,3V ", real(monitorVolts(3.3, 0.49383))},
        {"HWIO", "Spannung 5V ", real(monitorVolts(5.0, 0.32787))},
        {"HWIO", "Spannung 24V ", real(monitorVolts(24.0, 0.075188))},
        {"HWIO", "SystemTemp ", " 35.50"},
        {"HWIO", "LS_Slot1 ", " 1"},
        {"HWIO", "LS_Slot2 ", " 0"},
        {"HWIO", "LS_Slot3 ", " 1"},
        {"HWIO", "LS_Slot4 ", " 0"},
        {"HWIO", "LS_Size1 ", " 0"},
        {"HWIO", "LS_Size2 ", " 1"},
        {"HWIO", "LS_Size3 ", "(missing)"},
        {"HWIO", "type", "TarselIo"},
    };
    ini2 doc;
    ASSERT_EQ(io->report(&doc, 0, 7), 0);
    for (const Entry &e : entries)
        EXPECT_EQ(reportValue(doc, e.section, e.key), e.text) << e.key;
    const std::string text = doc.getBuffer();
    // One blank before the equals sign comes from the key, the one after it from the value;
    // PMTVoltageSet has no leading blank in its value.
    EXPECT_NE(text.find("LS_Slot1 = 1"), std::string::npos) << text;
    EXPECT_NE(text.find("PMTVoltageSet =600.00"), std::string::npos) << text;

    EXPECT_EQ(io->report(nullptr, 0, 7), -2);
    EXPECT_TRUE(logged("[HWIO] report -2"));
}

TEST_F(TarselIoTest, PropertiesAfterTheGenericOnes)
{
    // The number of inherited properties is taken from a plain VROIo, so the test still holds when
    // the base class gains one.
    const int generic = VROIo().getPropCount();
    const char *names[] = {"input", "FoilDet1", "FoilDet2", "FoilDet3", "FoilDet4", "FoilSize12", "FoilSize34"};
    ASSERT_EQ(io->getPropCount(), generic + 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_STREQ(io->getPropName(generic + i), names[i]);
    tarsel().setLightBarriers(0x7F);
    io->execute();
    // Starts at 1 because input carries the barrier word. With 0x7F all seven barriers are on, so
    // the zeros show that these six properties do not follow them.
    for (int i = 1; i < 7; ++i) {
        int v = -1;
        ASSERT_EQ(io->getProperty(names[i], &v), 0);
        EXPECT_EQ(v, 0) << names[i];
    }
}

TEST_F(TarselIoTest, ShutdownSwitchesTheLaserOff)
{
    io->setLaserPower(3);
    io->setLaser(1);
    // The laser has to be seen on first, or the 0 after the shutdown would prove nothing.
    ASSERT_NE(board->fpgaRegister(I2C_ADDR_MAIN_FPGA, FPGA_LASER_MODE), 0);
    EXPECT_EQ(board->fpgaRegister(I2C_ADDR_MAIN_FPGA, FPGA_LASER_POWER), 2);
    EXPECT_EQ(io->isLaserOn(), 1);
    io.reset();
    EXPECT_EQ(board->fpgaRegister(I2C_ADDR_MAIN_FPGA, FPGA_LASER_MODE), 0);
    // Shutdown reaches both FPGAs: the mode in the main one and the gate in the CPU one.
    EXPECT_EQ(board->fpgaRegister(I2C_ADDR_CPU_FPGA, FPGA_LASER_GATE), 8);
}
