/*
 * Models the transport's motor and the plates it carries. Register writes reach written(), which
 * loads the step table and starts or stops the sequence; advance() turns elapsed time into motor
 * steps, passing through as many sequence steps as fit. The caller hands the distance it returns
 * to SimPlates::carry(), which frees barriers and drops plates that have run out. The functions
 * here take no lock, so the caller has to serialise them, and it has to call advance() before a
 * write changes the speed.
 */
#include "simtarselmotion.h"

#include "i2cdevices.h"

#include <algorithm>
#include <cmath>

namespace {

int32_t le32(const uint8_t *b)
{
    // The bytes are joined unsigned because shifting a top byte of 0x80 or more into a signed int
    // would overflow. FE FF FF FF gives -2.
    return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                                static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
}

bool within(uint8_t reg, int first, int count)
{
    return reg >= first && reg < first + count;
}

} // namespace

// Motion sequencer --------------------------------------------------------------

void SimTarselMotion::written(uint8_t reg, const uint8_t *regs)
{
    // The index comes from one byte, 0 to 255, so it always fits the table of 256 steps.
    const int index = regs[TARSEL_FPGA_STEP_INDEX];
    if (reg == TARSEL_FPGA_MOTOR_MODE) {
        const bool wasOn = motorOn();
        mode = regs[reg];
        // Switched on without a sequence: the speed of the step the index
        // register names.
        if (!wasOn && motorOn() && !sequenceActive && freeDivider == 0 && index < length)
            freeDivider = table[index].divider;
    } else if (reg == TARSEL_FPGA_MOTOR_SEQUENCE) {
        sequence = regs[reg];
        if (sequence & TARSEL_SEQUENCE_RUN) {
            // Each write with the run bit restarts at the indexed step and lifts the stop left by
            // a last step. An index at or beyond length starts nothing.
            current = index;
            stoppedAtLast = false;
            sequenceActive = current < length;
        } else if (sequenceActive) {
            // The motor keeps the speed of the step it was in when the sequence is switched off.
            freeDivider = table[current].divider;
            sequenceActive = false;
        }
    } else if (within(reg, TARSEL_FPGA_MOTOR_POSITION, 4)) {
        // Runs for each of the four bytes, so pos is right only once the last one is in. Any
        // fraction of a step is dropped.
        pos = le32(regs + TARSEL_FPGA_MOTOR_POSITION);
    } else if (within(reg, TARSEL_FPGA_STEP_ACTION, 7)) {
        SimMotionStep &s = table[index];
        if (reg == TARSEL_FPGA_STEP_ACTION)
            s.action = regs[reg];
        else if (within(reg, TARSEL_FPGA_STEP_DIVIDER, 2))
            s.divider = static_cast<uint16_t>(regs[TARSEL_FPGA_STEP_DIVIDER] | regs[TARSEL_FPGA_STEP_DIVIDER + 1] << 8);
        else
            s.target = le32(regs + TARSEL_FPGA_STEP_TARGET);
        // The table ends at the step written last, so steps have to be loaded in rising order:
        // writing step 0 again cuts the length to 1.
        length = index + 1;
    }
}

uint16_t SimTarselMotion::runningDivider() const
{
    // current can lie beyond length when a lower step is written during a run; the free divider
    // then applies.
    if (sequenceActive && current < length)
        return table[current].divider;
    return freeDivider;
}

bool SimTarselMotion::moving() const
{
    return motorOn() && !driveFault && !stoppedAtLast && runningDivider() != 0;
}

double SimTarselMotion::speed() const
{
    // The divider is the time per step in microseconds: 1000 gives 1000 steps per second. moving()
    // rules out a divider of 0.
    return moving() ? 1000000.0 / runningDivider() : 0.0;
}

void SimTarselMotion::completeStep()
{
    const SimMotionStep &s = table[current];
    // Kept for the case that the table runs out below, where the motor goes on at this step's
    // speed.
    freeDivider = s.divider;
    if (s.action & TARSEL_STEP_LAST) {
        stoppedAtLast = true;
        sequenceActive = false;
        return;
    }
    if (++current >= length)
        sequenceActive = false; // ran out of steps: the motor runs on
}

double SimTarselMotion::advance(uint64_t nowMs)
{
    // The first call only sets the time base, so time before it moves nothing.
    if (!started) {
        started = true;
        lastMs = nowMs;
        return 0.0;
    }
    const double seconds = nowMs > lastMs ? static_cast<double>(nowMs - lastMs) / 1000.0 : 0.0;
    lastMs = nowMs;
    double moved = 0.0;
    double remaining = seconds;
    const double direction = reverse() ? -1.0 : 1.0;
    // Each pass either ends a step or uses up the time; the table has 256
    // steps at most.
    for (int pass = 0; pass < 600 && remaining > 0.0 && moving(); ++pass) {
        // Example: from position 0 with 0.5 s to use, divider 1000 and target 200 take 0.2 s; the
        // next step with divider 500 and a far target moves 600 in the remaining 0.3 s, and 800 is
        // returned.
        const double v = 1000000.0 / runningDivider();
        if (sequenceActive) {
            const double toGo = direction * (table[current].target - pos);
            // A target already reached, or behind in the running direction, ends its step without
            // using time.
            if (toGo <= 0.0) {
                completeStep();
                continue;
            }
            const double t = toGo / v;
            if (t <= remaining) {
                pos += direction * toGo;
                // Distance is added up without sign, so it is positive in reverse as well.
                moved += toGo;
                remaining -= t;
                completeStep();
                continue;
            }
        }
        pos += direction * v * remaining;
        moved += v * remaining;
        remaining = 0.0;
    }
    return moved;
}

uint8_t SimTarselMotion::status() const
{
    return static_cast<uint8_t>((sequenceActive ? TARSEL_SEQUENCE_RUN : 0) |
                                (driveFault ? TARSEL_MOTOR_STATUS_DRIVE_FAULT : 0) |
                                (moving() ? TARSEL_MOTOR_STATUS_MOVING : 0));
}

int32_t SimTarselMotion::position() const
{
    // A 32-bit counter: it wraps as the FPGA's does.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(std::llround(pos))));
}

SimMotionStep SimTarselMotion::step(int i) const
{
    return i >= 0 && i < 256 ? table[i] : SimMotionStep();
}

// Plates ----------------------------------------------------------------------

void SimPlates::put(int entry, uint8_t sizeMask, uint32_t length, int span)
{
    if (entry < 0 || entry > 3)
        return;
    // The span is cut at the last entry: entry 3 with span 2 becomes 1. A length of 0 is raised to
    // 1.
    span = std::max(1, std::min(span, 4 - entry));
    plates.push_back(Plate{entry, static_cast<uint8_t>(sizeMask & 0x07), span,
                           static_cast<double>(std::max<uint32_t>(length, 1)), 0.0, false, false});
}

void SimPlates::leave(int entry, uint8_t sizeMask)
{
    if (entry < 0 || entry > 3)
        return;
    plates.push_back(Plate{entry, static_cast<uint8_t>(sizeMask & 0x07), 1, 0.0, 0.0, true, false});
}

void SimPlates::remove(int entry)
{
    // Plates past their barriers stay, as they may still be under the scan line.
    plates.erase(
        std::remove_if(plates.begin(), plates.end(), [entry](const Plate &p) { return p.entry == entry && !p.past; }),
        plates.end());
}

void SimPlates::carry(double steps)
{
    if (steps <= 0.0)
        return;
    for (auto it = plates.begin(); it != plates.end();) {
        if (!it->lying) {
            it->travelled += steps;
            // With length 1000 and run-out 34000, the plate is counted and frees its barriers at
            // 1000 steps and is erased at 35000. One large move can do both, which is why counting
            // comes first.
            if (!it->past && it->travelled >= it->length) {
                ++passed[it->entry];
                it->past = true;
            }
            if (it->past && it->travelled >= it->length + runOut) {
                it = plates.erase(it);
                continue;
            }
        }
        ++it;
    }
}

uint8_t SimPlates::barrierBits() const
{
    uint8_t bits = 0;
    for (const Plate &p : plates)
        if (!p.past)
            for (int i = 0; i < p.span; ++i)
                bits = static_cast<uint8_t>(bits | (TARSEL_BARRIER_SLOT1 << (p.entry + i)) | (p.sizeMask << 4));
    return bits;
}

int SimPlates::inEntry(int entry) const
{
    return static_cast<int>(
        std::count_if(plates.begin(), plates.end(), [entry](const Plate &p) { return p.entry == entry && !p.past; }));
}

unsigned SimPlates::through(int entry) const
{
    return entry >= 0 && entry <= 3 ? passed[entry] : 0;
}

double SimPlates::travelled(int entry) const
{
    // Plates are appended, so the first match is the one put in earliest.
    for (const Plate &p : plates)
        if (p.entry == entry && !p.past)
            return p.travelled;
    return 0.0;
}

std::vector<SimPlates::Moving> SimPlates::moving() const
{
    std::vector<Moving> out;
    // Plates past their barriers are included, because the scan line lies behind them.
    for (const Plate &p : plates)
        if (!p.lying)
            out.push_back(Moving{p.entry, p.travelled, p.length});
    return out;
}
