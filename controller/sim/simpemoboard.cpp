/*
 * Simulates a scanner board with a motor-driven plate transport, an entry slider and an eraser
 * lamp, controlled through the registers of the main FPGA. Register writes change the motor mode,
 * the step list or the drive command; physics() then turns elapsed time into motor travel, slider
 * moves and scripted plate handling, and register reads report the result. Queries that depend on
 * time call update() before they look at the state. One recursive mutex guards that state, because
 * locked methods call each other. The detector bits in inputs are derived: showSlider() and
 * showPlates() rebuild them after a change.
 */
#include "simpemoboard.h"

#include "i2cdevices.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Transport registers of the main FPGA.
const uint8_t kMotorMode = 112;
const uint8_t kSequenceMode = 113; // read: motor status
// The position takes four registers, 116-119, low byte first.
const uint8_t kPosition = 116;
// The step number selects which step the registers after it describe: action in 121, divider in
// 122-123 and target in 124-127, both low byte first.
const uint8_t kStepNumber = 120;
const uint8_t kStepAction = 121;
const uint8_t kStepDivider = 122;
const uint8_t kStepTarget = 124;
const uint8_t kMotorFaultBit = 0x20;

} // namespace

SimPemoBoard::SimPemoBoard(bool persistent) : SimBoard(persistent)
{
    // Devices of other boards are not fitted on the Pemo's.
    for (int address : {I2C_ADDR_ANALOG_IO, I2C_ADDR_FM75_LASER, I2C_ADDR_LASER_DAC, I2C_ADDR_FOCUS_EEPROM,
                        I2C_ADDR_TARSEL_IO_EXPANDER})
        putDevice(address, nullptr);
    setFpgaVersion(I2C_ADDR_CPU_FPGA, 2, 5);
    setFpgaVersion(I2C_ADDR_MAIN_FPGA, 3, 14);
}

bool SimPemoBoard::readFpgaInput(bool cpu, uint8_t reg, uint8_t *value) const
{
    if (cpu) {
        // Register 198 takes the blank pixel value when written; read, it
        // gives the ADC mean, latched with its low byte.
        if (reg == FPGA_ADC_MEAN) {
            meanLatch = adcMean();
            *value = static_cast<uint8_t>(meanLatch & 0xFF);
            return true;
        }
        // The high byte comes from the latch, so both halves belong to one mean as long as the low
        // byte is read first. Read alone, it gives the high half of an earlier mean.
        if (reg == FPGA_ADC_MEAN + 1) {
            *value = static_cast<uint8_t>(meanLatch >> 8);
            return true;
        }
        return false;
    }
    switch (reg) {
    case kSequenceMode:
        *value = motorStatus();
        return true;
    case kPosition: {
        // The position is latched with its first byte.
        const double p = motorPosition();
        // The range is checked before the cast because converting a double outside int32_t is
        // undefined. The cast drops the fraction towards zero: 12.9 gives 12 and -12.9 gives -12.
        const int32_t steps = p >= 2147483647.0 ? INT32_MAX
                                                : (p <= -2147483648.0 ? INT32_MIN : static_cast<int32_t>(p));
        for (int b = 0; b < 4; ++b)
            positionLatch[b] = static_cast<uint8_t>(static_cast<uint32_t>(steps) >> (8 * b));
        *value = positionLatch[0];
        return true;
    }
    // These bytes are from the moment register 116 was last read, so a motor running between the
    // byte reads cannot tear the value.
    case kPosition + 1:
    case kPosition + 2:
    case kPosition + 3:
        *value = positionLatch[reg - kPosition];
        return true;
    case PEMO_FPGA_ERASER:
        *value = lampFaultIndication();
        return true;
    case PEMO_FPGA_ENTRY_INPUTS:
        *value = entryInputs();
        return true;
    case PEMO_FPGA_ENTRY_STATUS:
        *value = entryStatus();
        return true;
    default:
        return false;
    }
}

void SimPemoBoard::writeFpgaOutput(bool cpu, uint8_t reg, uint8_t value)
{
    if (cpu)
        return;
    // The note functions lock again; that works only because the mutex is recursive.
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // The step number has no branch here: it is read back from the register when a step byte
    // arrives, so it must be written before the bytes of its step.
    if (reg == kMotorMode)
        noteMotorMode(value);
    else if (reg == kSequenceMode)
        noteSequenceMode(value);
    else if (reg >= kStepAction && reg <= kStepTarget + 3)
        noteStepByte(fpgaRegister(I2C_ADDR_MAIN_FPGA, kStepNumber), reg, value);
    else if (reg == PEMO_FPGA_ENTRY_DRIVE)
        noteDriveCommand(static_cast<uint8_t>(value & 0x07));
}

void SimPemoBoard::endFpgaWrite(bool cpu, uint8_t first, const uint8_t *data, size_t count)
{
    // A new position is taken only from a message that starts at the first position register and
    // carries all four bytes. The bytes 10 27 00 00 (hex) set 10000. Shorter writes leave the
    // motor where it is.
    if (cpu || first != kPosition || count < 4)
        return;
    std::lock_guard<std::recursive_mutex> lock(mutex);
    position = static_cast<int32_t>(static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
                                    static_cast<uint32_t>(data[2]) << 16 | static_cast<uint32_t>(data[3]) << 24);
}

void SimPemoBoard::setLampBroken(int lamp, bool isBroken)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // Checked before the shift, since broken holds one bit for each of lamps 0-7.
    if (lamp < 0 || lamp > 7)
        return;
    if (isBroken)
        broken = static_cast<uint8_t>(broken | 1u << lamp);
    else
        broken = static_cast<uint8_t>(broken & ~(1u << lamp));
}

uint8_t SimPemoBoard::lampMask() const
{
    return eraserOutput();
}

bool SimPemoBoard::lampLit(int lamp) const
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // Only lamp 0 is fitted.
    return lamp == 0 && (eraserOutput() & 1) && !(broken & 1);
}

unsigned SimPemoBoard::lampMaskWrites() const
{
    return eraserOutputWrites();
}

uint8_t SimPemoBoard::lampFaultIndication() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // A broken lamp is reported only while it is switched on: bit 0 must be set in both the eraser
    // output and the broken mask.
    return (eraserOutput() & broken & 1) ? static_cast<uint8_t>(PEMO_ERASER_LAMP_FAULT) : 0;
}

// Replaces all input bits at once. Bits of the slider and plate detectors last only until
// showSlider() or showPlates() next derives them from the simulated state.
void SimPemoBoard::setEntryInputs(uint8_t bits)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    inputs = bits;
}

void SimPemoBoard::setEntryInput(uint8_t bit, bool on)
{
    setInputBits(inputs, bit, on);
}

uint8_t SimPemoBoard::entryInputs() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return inputs;
}

void SimPemoBoard::setEntryStatus(uint8_t bits)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    status = bits;
}

uint8_t SimPemoBoard::entryStatus() const
{
    // A blocked drive takes precedence over a closing one. With a status of 0x01 the result is
    // 0x1D when blocked and 0x0D while closing; the bits outside 2-4 pass through.
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // Drive status in bits 2-4: 7 blocked, 3 while it closes.
    if (blocked)
        return static_cast<uint8_t>(status | 0x1C);
    if (moving == Move::Close)
        return static_cast<uint8_t>((status & ~0x1C) | 0x0C);
    return status;
}

void SimPemoBoard::setCoverInPlace(bool inPlace)
{
    // The input bit means the cover is missing, hence the negation.
    setEntryInput(PEMO_ENTRY_COVER_MISSING, !inPlace);
}

void SimPemoBoard::setSliderAtCenter(bool atCenter)
{
    setEntryInput(PEMO_ENTRY_SLIDER_CENTER, atCenter);
}

void SimPemoBoard::setTopFoil(bool plateSeen)
{
    setEntryInput(PEMO_ENTRY_FOIL_TOP, plateSeen);
}

uint8_t SimPemoBoard::entryDriveCommand() const
{
    return static_cast<uint8_t>(fpgaRegister(I2C_ADDR_MAIN_FPGA, PEMO_FPGA_ENTRY_DRIVE) & 0x07);
}

int SimPemoBoard::fanLevel() const
{
    return fanOn() ? 1 : 0;
}

void SimPemoBoard::setAdcMean(uint16_t value)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // From here on adcMean() returns this value, ahead of the reference window and the light
    // model.
    adcMeanFixed = true;
    fixedAdcMean = value;
}

uint16_t SimPemoBoard::adcMean() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (adcMeanFixed)
        return fixedAdcMean;
    // While lines sample a reference window, the mean is that of its samples.
    const double ref = referenceMean();
    // A negative reference mean says that no window is being sampled; the grabber sets -1 for that
    // and limits real means to 0xFFF8, so they fit 16 bits.
    if (ref >= 0.0)
        return static_cast<uint16_t>(std::round(ref));
    // Without a window the mean is the converter's zero plus the stray light, which counts only
    // with high voltage on: zero 100 and ambient 20.4 give 120, or 100 with it off. The limits
    // keep the cast within 16 bits.
    double v = std::round(zero + (highVoltageOn() ? ambient : 0.0));
    return static_cast<uint16_t>(v < 0 ? 0 : (v > 65535 ? 65535 : v));
}

void SimPemoBoard::setAdcZero(double counts)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    zero = counts;
}

void SimPemoBoard::setAmbientLight(double counts)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    ambient = counts;
}

double SimPemoBoard::adcZero() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return zero;
}

double SimPemoBoard::ambientLight() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return ambient;
}

bool SimPemoBoard::linesTriggered() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // Lines need the motor switched on and turning. While this is false the grabber counts a line
    // rate of 0 and no new lines fall due.
    return (motorMode & 0x01) && !motorFault;
}

bool SimPemoBoard::laserReleased() const
{
    return fpgaRegister(I2C_ADDR_CPU_FPGA, FPGA_LASER_GATE) == 0;
}

uint8_t SimPemoBoard::ledRegister(unsigned reg) const
{
    return fpgaRegister(I2C_ADDR_PEMO_LED, reg);
}

// Transport ----------------------------------------------------------------------

void SimPemoBoard::setMotorFault(bool fault)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // The time up to now is accounted for under the old fault state before the flag changes;
    // otherwise a stall would also cancel travel already made.
    update();
    motorFault = fault;
}

double SimPemoBoard::motorPosition() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    update();
    return position;
}

double SimPemoBoard::motorRate() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    update();
    // A stalled motor reports 0 here although rate keeps its value for when the fault clears.
    return (motorMode & 0x01) && !motorFault ? rate : 0.0;
}

uint8_t SimPemoBoard::motorModeRegister() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return motorMode;
}

bool SimPemoBoard::sequencerOn() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return (sequenceMode & 0x80) != 0;
}

std::vector<SimPemoBoard::SequencerStep> SimPemoBoard::sequencerSteps() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // Copies steps 0 up to the highest one written, so the caller can use the list without the
    // lock.
    return std::vector<SequencerStep>(steps, steps + stepsWritten);
}

int SimPemoBoard::sequencerStep() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    update();
    return currentStep;
}

uint8_t SimPemoBoard::motorStatus() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return motorFault ? kMotorFaultBit : 0;
}

void SimPemoBoard::noteMotorMode(uint8_t value)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    motorMode = value;
    // Switching the motor off forgets its rate and ends the sequence. Switched on again it runs
    // freely at kFreeRunRate until a sequence is started anew.
    if (!(value & 0x01)) {
        rate = 0.0;
        sequenceActive = false;
    }
}

void SimPemoBoard::noteSequenceMode(uint8_t value)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    const bool on = (value & 0x80) != 0;
    // Only the change of bit 7 from 0 to 1 starts a sequence. Writing it again while it is set
    // changes nothing, so a restart needs a write with the bit clear in between.
    if (on && !(sequenceMode & 0x80)) {
        // The sequence runs from the step the step number names.
        currentStep = fpgaRegister(I2C_ADDR_MAIN_FPGA, kStepNumber);
        sequenceActive = true;
        sequenceStarted = true;
    }
    sequenceMode = value;
}

void SimPemoBoard::noteStepByte(uint8_t step, unsigned reg, uint8_t value)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // Step 0 written after a run begins a new sequence.
    if (step == 0 && sequenceStarted) {
        // Only the count starts again; the entries keep their old bytes until these are
        // overwritten.
        stepsWritten = 0;
        sequenceStarted = false;
    }
    SequencerStep &s = steps[step];
    if (reg == kStepAction) {
        s.action = value;
    } else if (reg == kStepDivider || reg == kStepDivider + 1u) {
        const unsigned shift = 8 * (reg - kStepDivider);
        // Replaces one byte of the divider and keeps the other: with 0x1234 stored, 0x56 written
        // to the second divider register gives 0x5634. The target below is put together the same
        // way from four bytes.
        s.divider = static_cast<uint16_t>((s.divider & ~(0xFFu << shift)) | static_cast<unsigned>(value) << shift);
    } else {
        const unsigned shift = 8 * (reg - kStepTarget);
        s.target = static_cast<int32_t>((static_cast<uint32_t>(s.target) & ~(0xFFu << shift)) |
                                        static_cast<uint32_t>(value) << shift);
    }
    // The count follows the highest step written, so steps may arrive in any order and be
    // rewritten without lengthening the list.
    stepsWritten = std::max(stepsWritten, step + 1);
}

// Spends the given time piece by piece, since several steps may end within it. With divider 500
// the rate is 2000 steps per second: from 0 to a target of 1000 takes 0.5 s, and of 0.8 s the
// remaining 0.3 s go to the next step.
void SimPemoBoard::runMotor(double seconds)
{
    // A stalled motor keeps its rate for when it turns again.
    if (!(motorMode & 0x01) || motorFault)
        return;
    const double direction = (motorMode & 0x04) ? -1.0 : 1.0;
    const double before = position;
    double left = seconds;
    // Passes that only skip or end a step use up no time, so the number of passes is bounded as
    // well.
    for (int guard = 0; left > 0 && guard < 300; ++guard) {
        if ((sequenceMode & 0x80) && sequenceActive && currentStep < stepsWritten) {
            const SequencerStep &s = steps[currentStep];
            // Set before the target is checked, because a step whose target is not ahead still
            // leaves its rate to the motor. A divider of 0 counts as 1 to avoid dividing by zero.
            rate = 1000000.0 / (s.divider ? s.divider : 1);
            // Positive when the target lies in the direction of travel: moving backwards from 500
            // to 200 gives (200 - 500) * -1 = 300.
            const double ahead = (s.target - position) * direction;
            if (ahead <= 0) {
                // A target that is not ahead ends the sequence: the motor
                // runs on at that step's rate.
                if (s.target != static_cast<int32_t>(position))
                    sequenceActive = false;
                else
                    ++currentStep;
                continue;
            }
            const double t = ahead / rate;
            if (t <= left) {
                // The target is assigned rather than added up, so no rounding error remains and a
                // following step with the same target compares equal and is skipped.
                position = s.target;
                left -= t;
                ++currentStep;
            } else {
                position += direction * rate * left;
                left = 0;
            }
        } else {
            // After a sequence the motor keeps the last step's rate; the free-run rate applies
            // only when no rate is set.
            if (rate <= 0)
                rate = kFreeRunRate;
            position += direction * rate * left;
            left = 0;
        }
    }
    // Only a net forward movement carries plates; running backwards changes the position but
    // leaves them where they are.
    if (position > before)
        carryPlates((position - before) * kMetresPerStep);
}

// Slider drive ---------------------------------------------------------------------

SimPemoBoard::Slider SimPemoBoard::sliderPosition() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    update();
    return moving != Move::None ? Slider::Between : slider;
}

void SimPemoBoard::setEntryBlocked(bool on)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    update();
    blocked = on;
    // A block stops the slider midway. Clearing the block does not resume the move; that takes a
    // new drive command.
    if (on && moving != Move::None) {
        moving = Move::None;
        slider = Slider::Between;
        showSlider();
    }
}

void SimPemoBoard::setSliderMissing(bool missing)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    sliderMissing = missing;
    showSlider();
}

void SimPemoBoard::showSlider()
{
    // Clears the four slider bits and sets those that hold at rest, leaving the other inputs
    // alone. During a move none is set. A missing slider hides its three position bits, while the
    // excenter bit still shows.
    uint8_t bits = static_cast<uint8_t>(
        inputs & ~(PEMO_ENTRY_SLIDER_FRONT | PEMO_ENTRY_SLIDER_CENTER | PEMO_ENTRY_SLIDER_BACK | PEMO_ENTRY_EXCENTER));
    if (!sliderMissing && moving == Move::None) {
        if (slider == Slider::Front)
            bits |= PEMO_ENTRY_SLIDER_FRONT;
        else if (slider == Slider::Center)
            bits |= PEMO_ENTRY_SLIDER_CENTER;
        else if (slider == Slider::Back)
            bits |= PEMO_ENTRY_SLIDER_BACK;
    }
    if (excenter && moving == Move::None)
        bits |= PEMO_ENTRY_EXCENTER;
    inputs = bits;
}

void SimPemoBoard::noteDriveCommand(uint8_t command)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // Only a change of command acts. The command is remembered even when the drive is blocked, so
    // repeating it after the block clears has no effect until another one has been written.
    if (command == drive)
        return;
    drive = command;
    if (blocked)
        return;
    const uint64_t now = nowMs();
    // A command given during a move starts from Between, so it is not refused as already done and
    // takes the full time of the new move.
    const Slider at = moving != Move::None ? Slider::Between : slider;
    switch (command) {
    case 0:
        if (moving != Move::None) {
            moving = Move::None;
            slider = Slider::Between;
            excenter = false;
        }
        break;
    case 3:
        if (at == Slider::Back)
            return;
        moving = Move::Open;
        moveDoneMs = now + kOpenMs;
        break;
    case 2:
        // At the center without the excenter set, as after a forward move from the back, a close
        // still runs.
        if (at == Slider::Center && excenter)
            return;
        // Noted before the move starts, because only a close from the fully open position pulls a
        // plate in; one begun midway does not.
        closeFromBack = at == Slider::Back;
        moving = Move::Close;
        moveDoneMs = now + kCloseMs;
        break;
    case 1:
        if (at == Slider::Front)
            return;
        // Forward goes one stage at a time: from the back to the center, from elsewhere to the
        // front. Going from back to front therefore takes command 1, then another command such as
        // 0, then 1 again.
        forwardTarget = at == Slider::Back ? Slider::Center : Slider::Front;
        moving = Move::Forward;
        moveDoneMs = now + kForwardMs;
        break;
    default:
        return;
    }
    // Any move that starts clears the excenter; only a finished close sets it again.
    if (moving != Move::None)
        excenter = false;
    showSlider();
}

void SimPemoBoard::moveSlider(uint64_t now)
{
    if (moving == Move::None || blocked || now < moveDoneMs)
        return;
    const Move done = moving;
    // Cleared before showSlider() is called below, which shows no position while a move is under
    // way.
    moving = Move::None;
    bool platesChanged = false;
    switch (done) {
    case Move::Open:
        slider = Slider::Back;
        break;
    case Move::Close:
        slider = Slider::Center;
        excenter = true;
        // Closing the open entry pulls a plate at the top in.
        if (closeFromBack)
            for (Plate &p : plates)
                if (p.where == Where::Top) {
                    p.where = Where::Inside;
                    p.travel = 0.0;
                    p.sidesSeen = true;
                    platesChanged = true;
                }
        break;
    case Move::Forward:
        slider = forwardTarget;
        // Moving forward gives back a plate that has not gone in yet.
        for (Plate &p : plates)
            if (p.where == Where::Inside && p.travel < 0.005) {
                p.where = Where::Top;
                platesChanged = true;
            }
        break;
    default:
        break;
    }
    showSlider();
    if (platesChanged)
        showPlates();
}

// Plates -----------------------------------------------------------------------------

void SimPemoBoard::showPlates()
{
    // Derives the three foil bits from all plates together. A plate at the top sets only the top
    // bit; one inside sets the left bit while the sides see it, and the right bit too unless it is
    // one-sided.
    bool top = false, left = false, right = false;
    for (const Plate &p : plates) {
        if (p.where == Where::Top)
            top = true;
        else if (p.sidesSeen) {
            left = true;
            right = right || !p.spec.oneSided;
        }
    }
    uint8_t bits = static_cast<uint8_t>(inputs & ~(PEMO_ENTRY_FOIL_TOP | PEMO_ENTRY_FOIL_LEFT | PEMO_ENTRY_FOIL_RIGHT));
    if (top)
        bits |= PEMO_ENTRY_FOIL_TOP;
    if (left)
        bits |= PEMO_ENTRY_FOIL_LEFT;
    if (right)
        bits |= PEMO_ENTRY_FOIL_RIGHT;
    inputs = bits;
}

void SimPemoBoard::insertPlate(const PlateSpec &plate)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    update();
    putPlate(plate);
}

// Expects the caller to hold the lock and to have brought the state up to date. playScript() uses
// it from within a time step, where insertPlate() would call update() again; takePlates() is split
// from removePlates() in the same way.
void SimPemoBoard::putPlate(const PlateSpec &plate)
{
    Plate p;
    p.spec = plate;
    plates.push_back(p);
    showPlates();
}

void SimPemoBoard::removePlates()
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    update();
    takePlates();
}

void SimPemoBoard::takePlates()
{
    // Only plates at the top can be taken out; those inside stay with the transport.
    plates.erase(std::remove_if(plates.begin(), plates.end(), [](const Plate &p) { return p.where == Where::Top; }),
                 plates.end());
    showPlates();
}

int SimPemoBoard::platesAtTop() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    update();
    return static_cast<int>(
        std::count_if(plates.begin(), plates.end(), [](const Plate &p) { return p.where == Where::Top; }));
}

int SimPemoBoard::platesInside() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    update();
    return static_cast<int>(
        std::count_if(plates.begin(), plates.end(), [](const Plate &p) { return p.where == Where::Inside; }));
}

int SimPemoBoard::platesThrough() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    update();
    return through;
}

void SimPemoBoard::carryPlates(double metres)
{
    // Records where each plate's front edge began and ended this step relative to the scan line,
    // negative before it: 10 mm short and carried 4 mm gives -0.010 to -0.006. This comes before
    // the plates are moved and removed, so one that leaves in this step is still in the trail.
    std::vector<SimPlateTrail::Carried> carried;
    for (const Plate &p : plates)
        if (p.where == Where::Inside)
            carried.push_back(
                SimPlateTrail::Carried{p.spec, p.travel - kScanLineDistance, p.travel - kScanLineDistance + metres});
    trail.record(stepFromMs, stepToMs, std::move(carried));
    bool changed = false;
    for (Plate &p : plates) {
        if (p.where != Where::Inside)
            continue;
        p.travel += metres;
        // The side detectors see the plate until its back edge has passed.
        if (p.sidesSeen && p.travel >= p.spec.length) {
            p.sidesSeen = false;
            changed = true;
        }
    }
    const size_t before = plates.size();
    plates.erase(std::remove_if(plates.begin(), plates.end(),
                                [](const Plate &p) {
                                    // A plate is gone once its back edge is more than 5 mm past
                                    // the scan line. The drop in the list's size is then added to
                                    // through.
                                    return p.where == Where::Inside &&
                                           p.travel > kScanLineDistance + p.spec.length + 0.005;
                                }),
                 plates.end());
    if (plates.size() != before) {
        through += static_cast<int>(before - plates.size());
        changed = true;
    }
    if (changed)
        showPlates();
}

void SimPemoBoard::scanLinePlates(std::vector<SimScanLinePlate> &out) const
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    update();
    out.clear();
    for (const Plate &p : plates) {
        if (p.where != Where::Inside)
            continue;
        addScanLinePlate(out, p.spec, p.travel - kScanLineDistance);
    }
}

void SimPemoBoard::scanLinePlatesAt(std::vector<SimScanLinePlate> &out, uint64_t atMs) const
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    update();
    // The grabber makes several lines in one pass, each for its own earlier time, so the trail is
    // asked first. If it has no answer for that time, the present positions are used.
    if (!trail.at(atMs, out))
        scanLinePlates(out);
}

void SimPemoBoard::setPlateScript(int count, unsigned delayMs, const PlateSpec &plate)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // 0 turns the script off. A negative count never runs down, because only positive counts are
    // reduced, so plates keep coming.
    scriptCount = count;
    scriptDelayMs = delayMs;
    scriptPlate = plate;
    // 0 means that the wait is not running; playScript() starts it when its condition is first
    // met.
    openSinceMs = 0;
    givenBackSinceMs = 0;
}

void SimPemoBoard::playScript(uint64_t now)
{
    if (scriptCount == 0)
        return;
    bool atTop = false, inEntry = false;
    for (const Plate &p : plates) {
        atTop = atTop || p.where == Where::Top;
        // Only a plate still seen by the side detectors occupies the entry, so the next may follow
        // while the first is further inside.
        inEntry = inEntry || (p.where == Where::Inside && p.sidesSeen);
    }
    // A plate the closed entry gave back is taken out.
    if (atTop && moving == Move::None && slider != Slider::Back) {
        if (givenBackSinceMs == 0)
            givenBackSinceMs = now;
        else if (now - givenBackSinceMs >= scriptDelayMs) {
            takePlates();
            givenBackSinceMs = 0;
        }
    } else {
        givenBackSinceMs = 0;
    }
    // A plate goes into the open, empty entry.
    if (!atTop && !inEntry && moving == Move::None && slider == Slider::Back && !sliderMissing) {
        // The first pass that finds the entry ready only notes the time. With a delay of 500 ms
        // and readiness noted at 1000, the plate goes in at the first pass from 1500 on; if the
        // condition fails in between, the wait starts over.
        if (openSinceMs == 0)
            openSinceMs = now;
        else if (now - openSinceMs >= scriptDelayMs) {
            putPlate(scriptPlate);
            if (scriptCount > 0)
                --scriptCount;
            openSinceMs = 0;
        }
    } else {
        openSinceMs = 0;
    }
}

void SimPemoBoard::physics(double seconds, uint64_t now)
{
    // The interval is set before the motor runs because carryPlates() records it with the plates.
    // At 1000 ms a step of 0.02 s covers 980 to 1000; the minimum stops the unsigned start time
    // from wrapping below 0.
    stepToMs = now;
    stepFromMs = now - std::min<uint64_t>(now, static_cast<uint64_t>(std::llround(seconds * 1000.0)));
    // The motor comes first, so a plate pulled in by the slider in this step is not carried for
    // time before it was inside. The script comes last and sees the slider and plates as they now
    // stand.
    runMotor(seconds);
    moveSlider(now);
    playScript(now);
}

SimPemoBoard *startSimulatedPemoBoard()
{
    return startSimulatedVariant<SimPemoBoard>();
}
