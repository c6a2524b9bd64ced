/*
 * Simulates the Tarsel board's FPGA traffic, transport and plates, driven by a clock that is
 * polled, not by a thread. FPGA transfers and most calls that depend on motion first run
 * bringUpToDate(), which turns the time since the last call into motor steps, records the plates'
 * path for the scan line, carries the plates and then lets the plate script act. That state is
 * mutable so that const getters can move it on too. The recursive board lock guards it, and the
 * public calls nest freely under it.
 */
#include "simtarselboard.h"

#include "simdevices.h"

#include <cstring>

// The main FPGA of the Tarsel board: the general FPGA with the motion
// sequencer, the position counter latch and the polygon status by delay.
// Its transfers run under the board lock.
class SimTarselFpga : public SimFpga {
public:
    explicit SimTarselFpga(SimTarselBoard &board) : SimFpga(board, false), tarsel(board) {}

    bool write(const uint8_t *data, size_t len) override
    {
        // The time up to now has to run under the old register values, because motion.written()
        // changes speed and targets at once; otherwise a new divider would also apply to the time
        // before the write.
        tarsel.bringUpToDate();
        return SimFpga::write(data, len);
    }

    size_t read(uint8_t *data, size_t len) override
    {
        tarsel.bringUpToDate();
        // Only a read that starts at the first position byte uses up a fault count, as && stops
        // earlier for other registers. The update above comes first, so a plate the script puts in
        // this very read already counts for the fault at a plate.
        if (len > 0 && pointer == TARSEL_FPGA_MOTOR_POSITION && tarsel.positionReadFails())
            return 0;
        return SimFpga::read(data, len);
    }

protected:
    uint8_t readReg(uint8_t r) override
    {
        switch (r) {
        case TARSEL_FPGA_MOTOR_SEQUENCE:
            return tarsel.motion.status();
        case TARSEL_FPGA_MOTOR_POSITION: {
            // The first byte latches all four, and the other three come from the latch, so a
            // moving counter cannot tear. From 0x00FF to 0x0100, unlatched bytes could read as
            // 0x01FF. Position -2 gives FE FF FF FF.
            const uint32_t p = static_cast<uint32_t>(tarsel.motion.position());
            for (int b = 0; b < 4; ++b)
                latch[b] = static_cast<uint8_t>(p >> (8 * b));
            return latch[0];
        }
        case TARSEL_FPGA_MOTOR_POSITION + 1:
        case TARSEL_FPGA_MOTOR_POSITION + 2:
        case TARSEL_FPGA_MOTOR_POSITION + 3:
            return latch[r - TARSEL_FPGA_MOTOR_POSITION];
        case FPGA_POLYGON_STATUS: {
            bool decided = false;
            const bool reached = tarsel.polygonReachedByDelay(&decided);
            // Only bit 0 is replaced; the other status bits keep their register value.
            if (decided)
                return static_cast<uint8_t>((regs[r] & 0xFE) | (reached ? 1 : 0));
            break;
        }
        default:
            break;
        }
        return SimFpga::readReg(r);
    }

    void writeReg(uint8_t r, uint8_t v) override
    {
        // The base class goes first because written() takes the values from regs, not from v.
        SimFpga::writeReg(r, v);
        if (r >= TARSEL_FPGA_MOTOR_MODE && r <= TARSEL_FPGA_STEP_TARGET + 3)
            tarsel.motion.written(r, regs);
    }

    void endWrite(uint8_t first, const uint8_t *data, size_t count) override
    {
        // The polygon target is compared once per transfer, after its last byte, so that a
        // half-written speed word does not restart the delay.
        SimFpga::endWrite(first, data, count);
        tarsel.notePolygonTarget();
    }

private:
    SimTarselBoard &tarsel;
    uint8_t latch[4] = {0, 0, 0, 0};
};

SimTarselBoard::SimTarselBoard(bool persistent) : SimBoard(persistent)
{
    // Devices of other boards are not fitted on the Tarsel's.
    for (int address : {I2C_ADDR_ANALOG_IO, I2C_ADDR_FM75_LASER, I2C_ADDR_FM75_ERASER, I2C_ADDR_PEMO_LED})
        putDevice(address, nullptr);
    putDevice(I2C_ADDR_MAIN_FPGA, new SimTarselFpga(*this));
    setFpgaVersion(I2C_ADDR_CPU_FPGA, 1, 22);
    setFpgaVersion(I2C_ADDR_MAIN_FPGA, 2, 41);
    // Both values are already the members' defaults; the call is needed to give the plates their
    // run-out.
    setScanGeometry(kMetresPerStep, kScanLineDistance);
}

double SimTarselBoard::entryLeftDeg(int entry)
{
    // The four entries side by side along the scanned part of the turn.
    return 110.0 + 37.0 * entry;
}

void SimTarselBoard::setScanGeometry(double perStep, double distToScan)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // Steps made so far are converted with the old geometry before it changes. A step length of 0
    // or less, or a negative distance, falls back to the default, while distance 0 is valid. The
    // defaults give 0.02 / 5.8152e-07, about 34393 steps to the scan line.
    bringUpToDate();
    metresPerStep = perStep > 0 ? perStep : kMetresPerStep;
    scanDistance = distToScan >= 0 ? distToScan : kScanLineDistance;
    // A plate is gone once its back edge has passed the scan line.
    plates.setRunOut(scanDistance / metresPerStep + 1.0);
}

void SimTarselBoard::setPlateContent(SimPlateContent content)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    plateContent = content;
}

SimPlateImage SimTarselBoard::face(const SimPlates::Moving &m) const
{
    SimPlateImage f;
    f.width = kPlateWidth;
    f.length = m.length * metresPerStep;
    f.leftDeg = entryLeftDeg(m.entry);
    f.value = simPlateSignal(plateContent, f.width, f.length);
    return f;
}

void SimTarselBoard::scanLinePlates(std::vector<SimScanLinePlate> &out) const
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    bringUpToDate();
    out.clear();
    // The last argument is how far the front edge is past the scan line, in metres, and negative
    // before it. After 50000 steps at the default geometry it is 0.0291 - 0.02, about 9 mm.
    for (const SimPlates::Moving &m : plates.moving())
        addScanLinePlate(out, face(m), m.travelled * metresPerStep - scanDistance);
}

void SimTarselBoard::scanLinePlatesAt(std::vector<SimScanLinePlate> &out, uint64_t atMs) const
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    bringUpToDate();
    if (!trail.at(atMs, out))
        scanLinePlates(out);
}

void SimTarselBoard::setLightBarriers(uint8_t bits)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    barriers = bits;
}

void SimTarselBoard::setSlotBarrier(int slot, bool plate)
{
    if (slot >= 0 && slot <= 3)
        setInputBits(barriers, static_cast<uint8_t>(TARSEL_BARRIER_SLOT1 << slot), plate);
}

void SimTarselBoard::setSizeBarrier(int sensor, bool plate)
{
    if (sensor >= 0 && sensor <= 2)
        setInputBits(barriers, static_cast<uint8_t>(TARSEL_BARRIER_SIZE1 << sensor), plate);
}

uint8_t SimTarselBoard::lightBarriers() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    bringUpToDate();
    // The two sources are ORed, so clearing a barrier by hand does not free one that a plate still
    // blocks.
    return static_cast<uint8_t>(barriers | plates.barrierBits());
}

bool SimTarselBoard::readFpgaInput(bool cpu, uint8_t reg, uint8_t *value) const
{
    if (cpu || reg != TARSEL_FPGA_LIGHT_BARRIERS)
        return false;
    *value = lightBarriers();
    return true;
}

uint8_t SimTarselBoard::laserControlSelection() const
{
    return fpgaRegister(I2C_ADDR_CPU_FPGA, TARSEL_CPU_LASER_SELECT);
}

// Mechanics -------------------------------------------------------------------

void SimTarselBoard::bringUpToDate() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    const uint64_t now = nowMs();
    const double steps = motion.advance(now);
    // The trail needs each plate's place before and after this move, so it is recorded before
    // carry() adds the steps and drops plates that have run out. On the first call trailMs is 0
    // and there is no start time to record from.
    if (steps > 0.0 && trailMs != 0) {
        std::vector<SimPlateTrail::Carried> carried;
        for (const SimPlates::Moving &m : plates.moving()) {
            const double y = m.travelled * metresPerStep - scanDistance;
            carried.push_back(SimPlateTrail::Carried{face(m), y, y + steps * metresPerStep});
        }
        trail.record(trailMs, now, std::move(carried));
    }
    trailMs = now;
    plates.carry(steps);
    // The script comes after carry(), so a plate it puts now starts with no travel.
    playScript(now);
}

void SimTarselBoard::playScript(uint64_t now) const
{
    if (scriptEntries.empty())
        return;
    // This stands before the scriptCount check so that the last plate of a script can still be
    // exchanged. The exchange changes neither scriptCount nor scriptPut, and putScriptPlate()
    // starts the waiting time afresh.
    if (scriptWaiting) {
        if (plates.inEntry(scriptWaitEntry) == 0 || plates.travelled(scriptWaitEntry) > 0.0 || motion.motorOn()) {
            scriptWaiting = false;
        } else if (now - scriptPutMs >= kTakeBackMs && highVoltageOn()) {
            // Not taken: out again, and the other kind in.
            plates.remove(scriptWaitEntry);
            scriptWide = !scriptWide;
            putScriptPlate(now, scriptWide ? 1 : scriptWaitEntry);
            return;
        }
    }
    if (scriptCount == 0)
        return;
    // Plates that have cleared their barriers no longer count here, even while they are still on
    // their way to the scan line.
    bool empty = true;
    for (int e = 0; e < 4; ++e)
        empty = empty && plates.inEntry(e) == 0;
    // Any break in these conditions clears ready, so the delay has to pass again in full. With a
    // delay of 500, the plate goes in at the first update 500 ms or more after the one that found
    // them all met.
    if (!(empty && highVoltageOn() && !motion.motorOn())) {
        ready = false;
        return;
    }
    if (!ready) {
        ready = true;
        readySinceMs = now;
    }
    if (now - readySinceMs < scriptDelayMs)
        return;
    const int entry = scriptEntries[scriptNext % scriptEntries.size()];
    scriptNext = (scriptNext + 1) % scriptEntries.size();
    putScriptPlate(now, scriptWide ? 1 : entry);
    ++scriptPut;
    ready = false;
    // A count of -1 is never decremented and so runs for ever; a count of 1 drops to 0, which ends
    // the script at the check above.
    if (scriptCount > 0)
        --scriptCount;
}

void SimTarselBoard::putScriptPlate(uint64_t now, int entry) const
{
    // A Kanvo plate covers both size barriers and the slot barriers of the
    // entries 2 and 3.
    if (scriptWide)
        plates.put(entry, 0x03, scriptLength, 2);
    else
        plates.put(entry, 0, scriptLength);
    scriptWaiting = true;
    scriptWaitEntry = entry;
    scriptPutMs = now;
}

void SimTarselBoard::setPlateScript(const std::vector<int> &entries, int count, unsigned delayMs, uint32_t length)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // The old script plays up to now before it is replaced. Plates already in the entries stay,
    // and scriptPut is not reset, so it counts on across scripts.
    bringUpToDate();
    scriptEntries.clear();
    for (int e : entries)
        if (e >= 0 && e < 4)
            scriptEntries.push_back(e);
    scriptCount = count;
    scriptDelayMs = delayMs;
    scriptLength = length;
    scriptNext = 0;
    ready = false;
    scriptWaiting = false;
    scriptWide = false;
}

unsigned SimTarselBoard::scriptPlatesPut() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    bringUpToDate();
    return scriptPut;
}

void SimTarselBoard::setDriveFault(bool fault)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    bringUpToDate();
    motion.setDriveFault(fault);
}

void SimTarselBoard::setPositionReadFault(bool on, int after, int times)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    positionFault = on;
    positionFaultAfter = after < 0 ? 0 : after;
    positionFaultTimes = times < 0 ? 0 : times;
}

void SimTarselBoard::setPositionReadFaultAtPlate(unsigned plate)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    positionFaultPlate = plate;
}

bool SimTarselBoard::positionReadFails()
{
    // This fault fires once and leaves the after and times counts alone. Since it compares with
    // scriptPut, plates of earlier scripts count as well.
    if (positionFaultPlate > 0 && scriptPut >= positionFaultPlate) {
        positionFaultPlate = 0;
        return true;
    }
    if (!positionFault)
        return false;
    // With after 2 and times 3, reads 1 and 2 succeed, reads 3 to 5 fail, and the fifth switches
    // the fault off. With times 0 nothing is counted down and the reads go on failing.
    if (positionFaultAfter > 0) {
        --positionFaultAfter;
        return false;
    }
    if (positionFaultTimes > 0 && --positionFaultTimes == 0)
        positionFault = false;
    return true;
}

int32_t SimTarselBoard::motorPosition() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    bringUpToDate();
    return motion.position();
}

double SimTarselBoard::motorSpeed() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    bringUpToDate();
    return motion.speed();
}

bool SimTarselBoard::motorOn() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return motion.motorOn();
}

bool SimTarselBoard::linesTriggered() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // This tests the switch and the drive fault, not movement: moving() also wants a divider other
    // than 0 and no stop at a last step.
    return motion.motorOn() && !motion.hasDriveFault();
}

bool SimTarselBoard::motorReverse() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return motion.reverse();
}

bool SimTarselBoard::sequenceRunning() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    bringUpToDate();
    return motion.sequenceRunning();
}

int SimTarselBoard::sequenceStep() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    bringUpToDate();
    return motion.currentStep();
}

int SimTarselBoard::motionStepCount() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return motion.stepCount();
}

SimMotionStep SimTarselBoard::motionStep(int i) const
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return motion.step(i);
}

// Polygon by delay --------------------------------------------------------------

void SimTarselBoard::setPolygonReachDelay(int ms)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    polygonByDelay = true;
    polygonDelayMs = ms;
}

void SimTarselBoard::usePolygonRamp()
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    polygonByDelay = false;
}

void SimTarselBoard::notePolygonTarget()
{
    const double target = polygonTargetRpm();
    // Writing the same speed again does not restart the delay. The change is noted while the ramp
    // decides too, so setPolygonReachDelay() counts from the last change, even one before that
    // call.
    if (target != polygonTarget) {
        polygonTarget = target;
        polygonSinceMs = nowMs();
    }
}

bool SimTarselBoard::polygonReachedByDelay(bool *decided) const
{
    *decided = polygonByDelay;
    // With a negative delay or a stopped polygon, decided stays true and the status reads not
    // reached, instead of falling back to the ramp.
    if (!polygonByDelay || polygonDelayMs < 0 || polygonTarget <= 0.0)
        return false;
    return nowMs() - polygonSinceMs >= static_cast<uint64_t>(polygonDelayMs);
}

// Plates ------------------------------------------------------------------------

void SimTarselBoard::putPlate(int entry, uint8_t sizeMask, uint32_t length)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // Elapsed time has to be used up before the plate exists, or it would be carried by steps the
    // motor made before it was put.
    bringUpToDate();
    plates.put(entry, sizeMask, length);
}

void SimTarselBoard::leavePlate(int entry, uint8_t sizeMask)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    bringUpToDate();
    plates.leave(entry, sizeMask);
}

void SimTarselBoard::removePlates(int entry)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // A plate that has got through by now is thereby counted and kept, not taken away as one still
    // in the entry.
    bringUpToDate();
    plates.remove(entry);
}

int SimTarselBoard::platesInEntry(int entry) const
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    bringUpToDate();
    return plates.inEntry(entry);
}

unsigned SimTarselBoard::platesThrough(int entry) const
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    bringUpToDate();
    return plates.through(entry);
}

double SimTarselBoard::plateTravel(int entry) const
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    bringUpToDate();
    return plates.travelled(entry);
}

SimTarselBoard *startSimulatedTarselBoard()
{
    return startSimulatedVariant<SimTarselBoard>();
}
