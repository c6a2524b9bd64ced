// The duty-cycle test's state and screen lines.
#include "edendurance.h"

#include <cstdlib>

#include "console.h"
#include "consolebridge.h"
#include "vroctrl.h"
#include "vroglobals.h"
#include "vroio.h"

// Runs a duty-cycle test whose whole state is edTest. edBeginTest saves the laser power and
// switches the chain on, edPhaseStep is then called pass after pass to change between the phases,
// and edEndTest switches off and restores the power. Phases are timed by comparing a stamp with
// the clock through edTicksSince.
EDTestState edTest;

namespace {
const float kTestVolts = 1250.0f;
const int kTestLaserPower = 8;
} // namespace

uint32_t edTicksSince(unsigned long start)
{
    // The unsigned 32-bit difference stays right when a 32-bit clock wraps: from 0xFFFFFFF0 to
    // 0x10 is 32 ticks.
    return static_cast<uint32_t>(vroGetTime() - start);
}

void edTakeLevel(const char* text)
{
    char* end = nullptr;
    const long level = text ? strtol(text, &end, 10) : -1;
    // end equal to text means that no number was found. 101 or an empty text leaves the level
    // alone.
    if (text && end != text && level >= 0 && level <= 100)
        edTest.level = static_cast<int>(level);
}

void edBeginTest(int rpm)
{
    if (mio) {
        // Has to be read before the test power is set. A second begin without edEndTest between
        // would save 8 as the old power.
        edTest.oldLaserPower = mio->getLaserPower();
        mio->setLaserPower(kTestLaserPower);
        mio->setPentaRPM(rpm);
        mio->startPenta(1);
        mio->setPmtVoltage(kTestVolts);
        mio->execute();
    }
    VRO_Action(301);
    edTest.stage = 0;
    edTest.loops = 0;
    edTest.transportRestartTime = edTest.testTime = vroGetTime();
}

void edEndTest()
{
    if (mio) {
        mio->startPenta(0);
        mio->setPmtVoltage(0.0f);
        mio->setLaserPower(edTest.oldLaserPower);
    }
    VRO_Action(300);
}

void edScanningChain(bool on)
{
    if (mio) {
        mio->startPenta(on ? 1 : 0);
        mio->setPmtVoltage(on ? kTestVolts : 0.0f);
        mio->execute();
    }
    VRO_Action(on ? 301 : 300);
}

void edStartTransport()
{
    VRO_Action(201);
    edTest.transportRestartTime = vroGetTime();
}

void edRenewTransport(uint32_t restartTicks)
{
    if (edTest.stage == 0 && edTicksSince(edTest.transportRestartTime) > restartTicks)
        edStartTransport();
}

void edPhaseStep(void (*startTransport)())
{
    if (edTest.stage == 0) {
        // With level 25 the on phase lasts 25 * 600 = 15000 ticks and the off phase 75 * 600 =
        // 45000.
        if (edTicksSince(edTest.testTime) > static_cast<uint32_t>(edTest.level) * kEDTicksPerPercent) {
            edTest.stage = 1;
            edScanningChain(false);
            VRO_Action(200);
            // Stamped after the switching, so the time that takes is not counted in the new phase.
            edTest.testTime = vroGetTime();
        }
    } else if (edTicksSince(edTest.testTime) > static_cast<uint32_t>(100 - edTest.level) * kEDTicksPerPercent) {
        ++edTest.loops;
        edTest.stage = 0;
        edScanningChain(true);
        startTransport();
        edTest.testTime = vroGetTime();
    }
}

int EDEnduranceScreen(int line, char* row)
{
    const uint32_t elapsed = edTicksSince(edTest.testTime);
    switch (line) {
    case 13:
        putRow(row, edTest.stage ? "State:   OFF" : "State:    ON");
        return 1;
    case 14:
        putRow(row, "Loops: %5d", edTest.loops);
        return 1;
    case 15:
        // 100 ticks make a second and 6000 a minute: 15000 shows as 2 min 30 sec.
        putRow(row, "Time:  min:%1d sec:%2d     Level: %3d Prozent", static_cast<int>(elapsed / 6000),
               static_cast<int>((elapsed % 6000) / 100), edTest.level);
        return 1;
    default:
        return 0;
    }
}
