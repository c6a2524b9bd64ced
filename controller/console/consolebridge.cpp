// The console's bridge to the controller's modules.
#include "consolebridge.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "consoleinput.h"
#include "consolemenus.h"
#include "i2cdev.h"
#include "i2cdevices.h"
#include "ini2.h"
#include "scannerpath.h"
#include "vroctrl.h"
#include "vroio.h"
#include "vroport.h"
#include "vrosampler.h"
#include "vroslot.h"
#include "vrosystem.h"

namespace {

// Answer of each command and value-entry function here whose module pointer is null.
const int kNoModule = -11;
const int kSolRowBytes = 70; // the SOL rows: at most 69 characters
const int kSolSlots = 100;
// Readings tried in one SolMeasurement call; failed ones are not replaced by further tries.
const int kSolReadings = 100;
// SolMin starts high and SolMax at 0, so that ordinary readings replace both; SolMin keeps this
// value until a smaller reading arrives.
const int32_t kSolMinStart = 1048576;

// SOL measurement.
int32_t SolMin = kSolMinStart;
int32_t SolMax = 0;
int32_t SolMean = 0;
int32_t SolSignal[kSolSlots];
// Runs parallel to SolSignal: the count at an index belongs to the value at the same index.
int32_t SolSignalCnt[kSolSlots];

// The blinking laser warning.
unsigned char laserText = 0;
// Console timer that paces the blinking. 0 stands for no timer, which hasTimeout reports as run
// out, so the first drawing of the warning starts one.
int tID = 0;

// The scan modes of "Enter Mode Menu".
ini2 modes;

// Where the unreachable position menu puts its value.
double Destination = 0.0;

// The entered text as a decimal number: strtol rules (a leading minus gives
// a negative value), held within the range of int.
int decimalOf(void* text)
{
    const char* s = static_cast<const char*>(text);
    if (!s)
        return 0;
    // Parsing in long long lets the two checks below hold an oversized number: 99999999999 becomes
    // INT_MAX instead of wrapping. Text without leading digits gives 0, and parsing stops at the
    // first non-digit, so "950.7" gives 950.
    const long long v = strtoll(s, nullptr, 10);
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return static_cast<int>(v);
}

// One reading of the start-of-line counter of the CPU FPGA; false when a
// register cannot be read (the reading is then not counted).
bool readSolCount(i2cDev& fpga, int32_t* count)
{
    unsigned char b[4];
    for (unsigned i = 0; i < 4; ++i)
        if (fpga.readb(FPGA_SOL_COUNT + i, &b[i], "SolMeasurement", __LINE__) != 0)
            return false;
    *count = (b[2] << 16) + (b[1] << 8) + b[0];
    return true;
}

void countSol(int32_t reading)
{
    // The extremes are updated before the slot search, so a reading that finds no slot still
    // counts for SolMin and SolMax, though not for the mean.
    if (reading < SolMin)
        SolMin = reading;
    if (reading > SolMax)
        SolMax = reading;
    int at = -1;
    for (int i = 0; i < kSolSlots && at < 0; ++i)
        if (SolSignal[i] == reading)
            at = i;
    // A new value takes the first free slot (a reading of 0 is counted in
    // it, which stays free); with every slot taken it is not counted.
    for (int i = 0; i < kSolSlots && at < 0; ++i)
        if (SolSignal[i] == 0)
            at = i;
    if (at < 0)
        return;
    // For a known value this rewrites the same number; for a new one it claims the slot. Slots are
    // released only by StartSolMeasurement, so values stand in the order of their first
    // appearance.
    SolSignal[at] = reading;
    ++SolSignalCnt[at];
}

// The mean of the counted non-zero readings.
void updateSolMean()
{
    // 64-bit sums are needed because value times count can pass the range of int32_t within a long
    // measurement.
    long long sum = 0;
    long long n = 0;
    for (int i = 0; i < kSolSlots; ++i) {
        if (SolSignal[i] == 0)
            continue;
        sum += static_cast<long long>(SolSignal[i]) * SolSignalCnt[i];
        n += SolSignalCnt[i];
    }
    // Weighted by the counts and cut to a whole number: value 100 counted three times and 200 once
    // give 500 / 4 = 125. With nothing counted the mean is 0, which also avoids a division by
    // zero.
    SolMean = n > 0 ? static_cast<int32_t>(sum / n) : 0;
}

} // namespace

// ---------------------------------------------------------------------------
// Commands
// ---------------------------------------------------------------------------

int VRO_Action(int id)
{
    return sysctrl ? sysctrl->action(id) : kNoModule;
}

int VroCommand(int code)
{
    // Each code range is tied to one module, whose pointer is checked once before the inner
    // switch. The ranges also ensure that each default below stands for exactly one code.
    if (code >= 200 && code <= 207) {
        if (!sysctrl)
            return kNoModule;
        switch (code) {
        case 200:
            return sysctrl->connectDevice();
        case 201:
            return sysctrl->disconnectDevice();
        case 202:
            return sysctrl->start();
        case 203:
            return sysctrl->stopRequest();
        case 204:
            return sysctrl->stop();
        case 205:
            return sysctrl->recover();
        case 206:
            return sysctrl->setErasorState(1);
        // Only 207 gets here: eraser state 0, the counterpart of 206.
        default:
            return sysctrl->setErasorState(0);
        }
    }
    if (code >= 300 && code <= 306) {
        if (!slot)
            return kNoModule;
        switch (code) {
        case 300:
            return slot->prepare();
        case 301:
            return slot->off();
        case 302:
            return slot->reject();
        case 303:
            return slot->start();
        case 304:
            return slot->stop();
        case 305:
            return slot->suspend();
        // Only 306 gets here.
        default:
            return slot->resume();
        }
    }
    if (code == 400 || code == 401) {
        if (!sampler)
            return kNoModule;
        return code == 400 ? sampler->start() : sampler->stop();
    }
    // Codes outside the three ranges are ignored and answer 0, so 0 alone does not show that a
    // command was carried out.
    return 0;
}

int toggleOutput(int which)
{
    if (which == 110) {
        if (!eraser)
            return kNoModule;
        // The null check comes first, so a missing eraser leaves the flag as it was. The new flag
        // value then selects the branch: on enables the output before starting it, off only stops
        // it.
        vro_data.eraserOn = vro_data.eraserOn ? 0 : 1;
        if (vro_data.eraserOn) {
            eraser->enable(0, 1);
            return eraser->start(0);
        }
        return eraser->stop(0);
    }
    // The new state is derived from vro_data.laserOn, where zero and negative values both count as
    // off and therefore switch the laser on.
    if (which == 111)
        return setLaser(vro_data.laserOn <= 0 ? 1 : 0);
    return 0;
}

int setLaser(int on)
{
    return mio ? mio->setLaser(on) : kNoModule;
}

int setLaserOff()
{
    return setLaser(0);
}

int StartSolMeasurement()
{
    // Everything is cleared before the hook is set, so the first cycle counts into empty slots; a
    // zeroed SolSignal entry is what marks a slot as free.
    SolMin = kSolMinStart;
    SolMax = 0;
    SolMean = 0;
    memset(SolSignal, 0, sizeof SolSignal);
    memset(SolSignalCnt, 0, sizeof SolSignalCnt);
    hookInCycling(SolMeasurement, 0, cmdSOLMeasurement);
    return 0;
}

int StopSolMeasurement()
{
    return 0;
}

int SolMeasurement(void*)
{
    // Adds up to 100 readings to the statistics without clearing them, so repeated calls refine
    // one measurement. The mean is worked out once after the loop, from all counts so far.
    i2cDev fpga(I2C_ADDR_CPU_FPGA);
    for (int i = 0; i < kSolReadings; ++i) {
        int32_t reading = 0;
        if (readSolCount(fpga, &reading))
            countSol(reading);
    }
    updateSolMean();
    return 0;
}

int loadAllModes()
{
    return modes.load(scannerPath("/opt/modes.ini").c_str());
}

int setLED()
{
    return 0;
}

int doEmvTest(int on)
{
    slog(6, on ? "starting EMV test %d" : "stopping EMV test %d", on);
    if (!sysctrl)
        return kNoModule;
    return sysctrl->setOpmode(on ? 10 : 0);
}

// ---------------------------------------------------------------------------
// Value entry
// ---------------------------------------------------------------------------

int setLaserPower(void* text)
{
    if (!mio)
        return kNoModule;
    int power = decimalOf(text);
    // Too large a number falls back to 0 instead of the maximum: 8 stays 8, 9 becomes 0.
    if (power > 8)
        power = 0;
    const int r = mio->setLaserPower(power);
    // The new power takes effect on a laser that is on.
    if (vro_data.laserOn)
        setLaser(1);
    // The answer is that of the power setting; the result of switching the laser on again is not
    // reported.
    return r;
}

int setLaserFocus(void* text)
{
    if (!mio)
        return kNoModule;
    int focus = decimalOf(text);
    if (focus < 0)
        focus = 0;
    return mio->setLaserFocus(focus);
}

int setPentaSpeed(void* text)
{
    if (!mio)
        return kNoModule;
    int rpm = decimalOf(text);
    // Zero is tested before the lower limit, which would otherwise raise it to 2000 and make
    // stopping impossible. Text without a number also reads as 0 and stops the polygon.
    if (rpm == 0)
        return mio->startPenta(0);
    if (rpm < 2000)
        rpm = 2000;
    if (rpm > 8000)
        rpm = 8000;
    // The speed is set before the start, held within the limits: 500 runs at 2000 and 9000 at
    // 8000. Only the result of startPenta is returned.
    mio->setPentaRPM(rpm);
    return mio->startPenta(1);
}

int setHV(void* text)
{
    if (!mio)
        return kNoModule;
    int volts = decimalOf(text);
    if (volts > 1200)
        volts = 1200;
    return mio->setPmtVoltage(static_cast<float>(volts));
}

int setFanLevel(void* text)
{
    if (!mio)
        return kNoModule;
    int level = decimalOf(text);
    // As with the laser power, a level above the range becomes 0, not 2.
    if (level > 2)
        level = 0;
    return mio->setFanSpeed(level);
}

int VroSetMode(void* text)
{
    if (!sysctrl)
        return kNoModule;
    const char* s = static_cast<const char*>(text);
    const unsigned long id = s ? strtoul(s, nullptr, 16) : 0;
    // Going through uint32_t keeps the bit pattern of ids with the top bit set: FFFFFFFF becomes
    // -1, and getAppControlLine shows such an id in its hexadecimal form again by casting back to
    // unsigned.
    return sysctrl->setMode(static_cast<int>(static_cast<uint32_t>(id)));
}

int setDestinationPosition(void*)
{
    Destination = 0.1;
    return 0;
}

// ---------------------------------------------------------------------------
// Menu screens
// ---------------------------------------------------------------------------

int getAppControlLine(int line, char* row)
{
    // Only rows 13 to 15 are written; 0 tells the caller that the row was left alone. Without a
    // module the mode shows as 0 and the state name stays empty.
    switch (line) {
    case 13:
        putRow(row, "System: Mode: %8X  State: %s", sysctrl ? static_cast<unsigned>(sysctrl->getMode()) : 0u,
               sysctrl ? sysctrl->getStateName(-1) : "");
        return 1;
    case 14:
        putRow(row, "Slot  :                 State: %s", slot ? slot->getStateName(-1) : "");
        return 1;
    case 15:
        putRow(row, " ");
        return 1;
    default:
        return 0;
    }
}

int LaserScreen(int line, char* row)
{
    if (line != 15 || !vro_data.laserOn)
        return 0;
    // hasTimeout frees the timer when it reports the end, so startTimer can take it again at once.
    // Times move in steps of 100 ms and exactly 500 still counts as running, so the text changes
    // after about 600 ms. If no timer is free, tID becomes 0 and the text flips at every drawing.
    if (hasTimeout(tID)) {
        laserText = laserText ? 0 : 1;
        tID = startTimer(500);
    }
    const char* blanks = "                   ";
    if (laserText)
        putRow(row, "%s%s%s", blanks, "    Laser is ON    ", blanks);
    else
        putRow(row, "%s%s%s", "  **** ALERT ****  ", blanks, "  **** ALERT ****  ");
    return 1;
}

int showModi(int line, char* row)
{
    void* it = nullptr;
    char name[256] = "";
    int n = -1;
    while (n < line && modes.iterateSect(&it, "Mode-", name) == 0 && it)
        ++n;
    // The walk usually stops in the middle of the list, so the open iterator has to be ended here;
    // a null one needs no ending.
    if (it)
        modes.iterEnd(&it);
    char modeName[1024] = "";
    if (n == line && modes.get(name, "ModeName", modeName) == 0)
        putRow(row, "%2d) %.74s: %.74s", line + 1, name, modeName);
    else
        putRow(row, " ");
    return 1;
}

int showStates(int line, char* row)
{
    if (line == 0) {
        putRow(row, "Module:     Error:  Busy:  OPM:  State:");
        return 1;
    }
    // Row 0 holds the heading, hence the minus 1: with a scroll position of 10, row 3 shows
    // objpool[12].
    const int index = line - 1 + getScrollPosition();
    if (index > objpoolsize || !objpool)
        return 0;
    // One blank row follows the last module; rows beyond it are not written. This test must
    // precede the array access below, since objpoolsize is already past the end.
    if (index == objpoolsize) {
        putRow(row, " ");
        return 1;
    }
    VROBase* m = objpool[index];
    if (!m) {
        putRow(row, " ");
        return 1;
    }
    const int error = m->getError();
    const COND_STRUCT* condition = m->getCondition();
    // Marks an error with 'c' when it lies from -13000 to -10000 and the module's condition code
    // is 0: -10500 can get the mark, -9999 cannot. A null condition gives no mark.
    const bool warning = error >= -13000 && error <= -10000 && condition && condition->code == 0;
    putRow(row, "%-10s %6d%c  %4d  %4d   %s", m->getEntityName(), error, warning ? 'c' : ' ', m->isBusy(),
           m->getOpmode(), m->getStateName(-1));
    return 1;
}

int SOLMeasurementScreen(int line, char* row)
{
    if (line == 5) {
        snprintf(row, kSolRowBytes, "SOL Measurements:");
        return 1;
    }
    if (line == 6) {
        snprintf(row, kSolRowBytes, "MIN: %d  MEAN: %d  MAX: %d", SolMin, SolMean, SolMax);
        return 1;
    }
    if (line >= 7 && line <= 15) {
        // Rows 7 to 15 show slots 0 to 8, the first nine of the 100, in order of first appearance
        // and not by size or count.
        const int slotIndex = line - 7;
        if (SolSignal[slotIndex] == 0)
            return 0;
        snprintf(row, kSolRowBytes, "SOL %d: %d Counts", SolSignal[slotIndex], SolSignalCnt[slotIndex]);
        return 1;
    }
    return 0;
}

SolStatistics getSolStatistics()
{
    // The three numbers are copies, but the two pointers lead to the live arrays, whose contents
    // change with the next measurement. The order must match the fields of SolStatistics.
    return {SolMin, SolMax, SolMean, SolSignal, SolSignalCnt};
}
