/*
 * Loads a table of speed steps into the FPGA, which then drives the motor while execute() polls
 * the position every 10 ticks. start() builds the table from speed, distance and distanceToScan,
 * writes it and turns the motor on. stop() only notes the position; execute() ends the run one run
 * length further on, whereas halt() ends it at once. motorMode and sequenceMode mirror the two
 * mode registers: a change goes into the field first and reaches the hardware only through
 * WriteModus() or WriteSequenzMode().
 */
#include "pemotransport.h"

#include "i2cdev.h"
#include "i2cdevices.h"
#include "vroglobals.h"
#include "vrostatistic.h"

#include <climits>
#include <cmath>

namespace {

// Registers of the transport on the main FPGA.
enum {
    REG_MOTOR_MODE = 112,
    REG_SEQUENCE_MODE = 113, // read: motor status
    REG_POSITION = 116,
    REG_STEP_NUMBER = 120,
    REG_STEP_ACTION = 121,
    REG_STEP_DIVIDER = 122,
    REG_STEP_TARGET = 124,
};

// MOTOR_STRESS and MOTOR_FAULT share the value 0x20 but belong to different registers: the first
// is written to REG_MOTOR_MODE, the second read from REG_SEQUENCE_MODE.
const unsigned char MOTOR_ON = 0x01;
const unsigned char MOTOR_REVERSE = 0x04;
const unsigned char MOTOR_STRESS = 0x20;
const unsigned char SEQUENCER_ON = 0x80;
const unsigned char MOTOR_FAULT = 0x20;
const MotorAktion ACTION_REVERSE = 0x01;
const MotorAktion ACTION_FLAG = 0x80;

// With these defaults a run length is 0.0657 / 3.752e-07, cut to 175106 steps.
const double kDefaultRunLength = 0.0657;
const double kDefaultMetresPerStep = 3.752e-07;
const int kDefaultMaintenance = 5000;
const double kMaxSpeed = 36000.0;
const double kDefaultSpeed = 17000.0;

// Converting a double outside the range of long is undefined in C++, so such values are pinned to
// the nearest end and NaN or infinity becomes 0.
long truncLong(double v)
{
    if (!std::isfinite(v))
        return 0;
    if (v >= static_cast<double>(LONG_MAX))
        return LONG_MAX;
    if (v <= static_cast<double>(LONG_MIN))
        return LONG_MIN;
    return static_cast<long>(v);
}

} // namespace

PemoTransport::PemoTransport()
{
    setEntity(ENTITY_TRANSPORT);
    setInstance(255);
    PemoTransport::initProps();
    Init();
    opmode = 0;
}

PemoTransport::~PemoTransport()
{
    // setSpeed(0) changes only fields; the two writes below switch the sequencer and then the
    // motor off, so neither runs on without this object.
    setSpeed(0);
    sequenceMode = static_cast<unsigned char>(sequenceMode & ~SEQUENCER_ON);
    WriteSequenzMode();
    motorMode = static_cast<unsigned char>(motorMode & ~MOTOR_ON);
    WriteModus(motorMode);
}

const char *PemoTransport::createStateName(int s)
{
    switch (s) {
    case TRANSPORT_INIT:
        return "INIT";
    case TRANSPORT_IDLE:
        return "IDLE";
    case TRANSPORT_RUN:
        return "RUN";
    case TRANSPORT_ERROR:
        return "ERROR";
    case TRANSPORT_RECOVER:
        return "RECOVER";
    case TRANSPORT_USELESS:
        return "USELESS";
    default:
        return VROTransport::createStateName(s);
    }
}

void PemoTransport::initProps()
{
    cleanUpProps();
    addProperty("opmode", &opmode);
    addProperty("pos", &posProp);
    propInfo[0].setter = static_cast<PropSetter>(&VROTransport::setPropSpeed);
    addProperty("Speed", &propInfo[0]);
    addProperty("Distance", &propInfo[1]);
    addProperty("MaintenanceDistance", &maintenanceProp);
}

// Puts back the default distance, step factor and maintenance distance, so values set earlier are
// lost on a repeated call. Speed is 0 afterwards and has to be set before a run. The opmode is not
// touched; the constructor sets it.
void PemoTransport::Init()
{
    setError(0, 0);
    runLengthSteps = 0;
    runningMask = 0;
    pos = 0;
    realPos = 0;
    lastPos = 0;
    lastTime = 0;
    pendingCommand = TRANSPORT_CMD_NONE;
    SetNextSeqNo(0);
    nextStep = 0;
    motorMode = 0;
    sequenceMode = 0;
    action = 0;
    speed = 0;
    divider = 0;
    distance = kDefaultRunLength;
    motorFactor = kDefaultMetresPerStep;
    motorDivisor = 1;
    maintenanceTransport = kDefaultMaintenance;
    // All three start equal, so the first execute() does not take the property for changed.
    maintenanceProp = maintenanceSeen = maintenanceTransport;
    WriteModus(motorMode);
    WriteSequenzMode();
    stateInit(TRANSPORT_INIT);
}

uint16_t PemoTransport::stepDivider(double v)
{
    // The half rounds to the nearest divider: 17000 gives 58.82 + 0.5, cut to 59. Speeds of about
    // 15 and below end at the slowest divider, 65535.
    const double d = 1000000.0 / v + 0.5;
    if (!(d >= 1.0))
        return v > 0 ? 1 : 65535; // beyond the fastest rate, or no speed at all (0, NaN)
    if (d >= 65535.0)
        return 65535;
    return static_cast<uint16_t>(d);
}

int32_t PemoTransport::toSteps(double metres) const
{
    // The negated test also catches a NaN factor. Results beyond 32 bits are pinned to the ends,
    // since the FPGA takes the position as four bytes.
    if (!(motorFactor > 0))
        return 0;
    const double s = metres / motorFactor;
    if (!std::isfinite(s))
        return 0;
    if (s >= 2147483647.0)
        return INT32_MAX;
    if (s <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(s);
}

int PemoTransport::setSpeed(double v)
{
    if (v > kMaxSpeed) {
        slog(4, "%s Speed (%.2lf) out of range. Set to default speed (%.2lf)", __func__, v, kDefaultSpeed);
        v = kDefaultSpeed;
    }
    if (v < 0) {
        motorMode = static_cast<unsigned char>(motorMode | MOTOR_REVERSE);
        v = -v;
    }
    // The field speed keeps its last value here, so a start() after halt() still ramps to the
    // speed set before.
    if (v < 0.1) {
        motorMode = static_cast<unsigned char>(motorMode & ~MOTOR_ON);
        divider = 0;
    } else {
        divider = stepDivider(v);
        // The speed is worked back from the whole-number divider, so it is the rate really
        // reached: 17000 gives divider 59 and 16949.15. The property then warns outside 16779 to
        // 17118 and has its limits at 15254 and 18644.
        speed = 1000000.0 / divider;
        if (motorMode & MOTOR_REVERSE)
            speed = -speed;
        PropInfo &p = propInfo[0];
        p.set = truncLong(speed);
        p.warnlo = truncLong(speed * 0.99);
        p.warnhi = truncLong(speed * 1.01);
        p.limitlo = truncLong(speed * 0.9);
        p.limithi = truncLong(speed * 1.1);
    }
    slog(8, "%s Exit %d devider=%d", __func__, 0, static_cast<int>(divider));
    return 0;
}

double PemoTransport::getSpeed()
{
    return speed;
}

int PemoTransport::addSequenceStep(double position, double v, MotorAktion a, int flagged)
{
    const int32_t target = toSteps(position);
    const uint16_t div = stepDivider(v);
    // Positions are compared in whole steps, so two distances in metres that differ by less than a
    // step can count as the same.
    if (stepCount > 0 && steps[stepCount - 1].position == target) {
        if (!flagged) {
            slog(4, "skipping step at POS=%ld (DIV=%04X, AKTION=%02X), same position as before",
                 static_cast<long>(target), static_cast<unsigned>(div), static_cast<unsigned>(a));
            return 0;
        }
        --stepCount; // the flagged step replaces the last one
    }
    if (flagged)
        a = static_cast<MotorAktion>(a | ACTION_FLAG);
    Step &s = steps[stepCount];
    s.divider = div;
    s.action = a;
    s.position = target;
    ++stepCount; // a byte: the table has 256 entries
    return 0;
}

// Splits a speed change into ten equal speed increments and moves each target on in proportion to
// the speed of its slice, so faster slices are longer. From standstill slice i adds dS * i / 50:
// the first target is 0.02 dS and the last 1.1 dS.
int PemoTransport::CalcRampe(double dS, double vStart, double vEnd, double start, int lastFlagged, int reverse)
{
    if (reverse && dS > 0)
        dS = -dS;
    const MotorAktion direction = reverse ? ACTION_REVERSE : 0;
    // Equal speeds would divide by zero below, so they become one step over the whole distance.
    if (vStart == vEnd) {
        action = static_cast<MotorAktion>((action & ~ACTION_REVERSE) | direction);
        addSequenceStep(start + dS, vStart, action, lastFlagged);
        return 0;
    }
    const double dV = vEnd - vStart;
    double k = dS / dV;
    // When slowing down dV is negative; the sign change keeps the targets moving in the direction
    // of dS.
    if (vEnd < vStart)
        k = -k;
    double p = start;
    for (int i = 1; i <= 10; ++i) {
        double v = vStart + dV / 10 * i;
        if (v < 0)
            v = 0;
        p = p + k / 5 * v;
        const uint16_t div = stepDivider(v);
        // A slice with the same divider as the step before would change nothing and is left out.
        // The tenth is kept even then, because it marks the end of the ramp and carries the flag.
        if (stepCount == 0 || i == 10 || div != steps[stepCount - 1].divider) {
            action = static_cast<MotorAktion>((action & ~ACTION_REVERSE) | direction);
            addSequenceStep(p, v, action, lastFlagged && i == 10);
        }
    }
    return 0;
}

// Builds the table for one run: the ramp up to speed, a step at a quarter of distanceToScan, one
// at twice the run length and a closing one at 0. Action bits 0x02 and 0x04 are both set on the
// ramp, only 0x04 on the next step, and neither after that.
int PemoTransport::CalcTransportSeq()
{
    motorMode = static_cast<unsigned char>((motorMode | 0x08 | 0x10 | 0x40) & ~(MOTOR_STRESS | MOTOR_REVERSE));
    action = static_cast<MotorAktion>((action & ~ACTION_REVERSE) | 0x02 | 0x04);
    // Prepare() writes nothing unless this bit is set.
    sequenceMode = static_cast<unsigned char>(sequenceMode | SEQUENCER_ON);
    stepCount = 0;
    const double dS = distanceToScan / 20;
    slog(8, "Calc first ramp: dS:%lf, dVStart:%lf, dVEnd:%lf, dStartPos:%lf", dS, 0.0, 1000000.0 / 28, 0.0);
    if (CalcRampe(dS, 0, speed, 0, 0, 0) != 0)
        return -11;
    action = static_cast<MotorAktion>((action & ~0x02) | 0x04);
    addSequenceStep(5 * dS, speed, action, 0);
    action = static_cast<MotorAktion>(action & ~(0x02 | 0x04));
    // execute() switches the sequencer off once the position passes distance, which is half of
    // this target.
    addSequenceStep(2 * distance, speed, action, 0);
    addSequenceStep(0, speed, action, 0);
    nextStep = 0;
    return 0;
}

// Returns 1 when the table is written or the sequencer is off, and 0 when the one-tick budget ran
// out first. nextStep keeps the place, so the caller repeats the call until it gets 1.
int PemoTransport::Prepare()
{
    slog(7, "%s MotorOn:%d, m_ucSeqNo:%d, ucSoll:%d", __func__, (sequenceMode & SEQUENCER_ON) ? 1 : 0,
         static_cast<int>(nextStep), static_cast<int>(stepCount));
    if (!(sequenceMode & SEQUENCER_ON))
        return 1;
    startTimer(1);
    i2cDev fpga(I2C_ADDR_MAIN_FPGA);
    // At least one step per call, so that every call gets on.
    do {
        const Step &s = steps[nextStep];
        const int32_t target = s.position;
        // The step number goes first, as it selects the table entry that the other three writes
        // fill.
        if (fpga.writeb(REG_STEP_NUMBER, nextStep, __func__, __LINE__) != 0 ||
            fpga.writew(REG_STEP_DIVIDER, s.divider, __func__, __LINE__) != 0 ||
            fpga.write(REG_STEP_TARGET, &target, 4, __func__, __LINE__) < 0 ||
            fpga.writeb(REG_STEP_ACTION, s.action, __func__, __LINE__) != 0)
            slog(3, "i2c access at failed here %d :(", static_cast<int>(nextStep));
        ++nextStep;
    } while (nextStep < stepCount && !hasTimeout());
    stopTimer();
    if (nextStep < stepCount)
        return 0;
    slog(7, "Sequence written: start at POS=0\n");
    // The targets count from the start of the run, so the position is zeroed once the last step is
    // in place.
    writePos(0);
    return 1;
}

// Does not store the byte; callers update motorMode first so that field and register agree.
int PemoTransport::WriteModus(unsigned char v)
{
    i2cDev fpga(I2C_ADDR_MAIN_FPGA);
    return fpga.writeb(REG_MOTOR_MODE, v, __func__, __LINE__) != 0 ? -11 : 0;
}

int PemoTransport::WriteSequenzMode()
{
    i2cDev fpga(I2C_ADDR_MAIN_FPGA);
    return fpga.writeb(REG_SEQUENCE_MODE, sequenceMode, __func__, __LINE__);
}

int PemoTransport::SetNextSeqNo(unsigned char k)
{
    // Sets the step count along with the register. start() calls this with 0 after Prepare(),
    // which leaves the register at the last step written.
    stepCount = k;
    i2cDev fpga(I2C_ADDR_MAIN_FPGA);
    return fpga.writeb(REG_STEP_NUMBER, k, __func__, __LINE__) != 0 ? -11 : 0;
}

int PemoTransport::GetMotorStatus(unsigned char *status)
{
    i2cDev fpga(I2C_ADDR_MAIN_FPGA);
    return fpga.readb(REG_SEQUENCE_MODE, status, __func__, __LINE__) != 0 ? -11 : 0;
}

int PemoTransport::readPos()
{
    int32_t value = 0;
    i2cDev fpga(I2C_ADDR_MAIN_FPGA);
    // Block transfers answer the byte count, or a negative code.
    const int r = fpga.read(REG_POSITION, &value, 4, __func__, __LINE__);
    // On a failed read the position, speed and time of the last good reading stay in place.
    if (r < 0) {
        slog(3, "%s ret=%d pos=%d rpos=%d", __func__, r, pos, static_cast<int>(value));
        return -11;
    }
    const unsigned long now = vroGetTime();
    pos = value;
    posProp = pos;
    realPos = pos * motorFactor;
    propInfo[1].is = truncLong(realPos * 1000.0);
    // The 32-bit difference stays right when the tick counter wraps. The factor 100 below turns
    // steps per tick into steps per second: 1695 steps in 10 ticks give 16950.
    const unsigned long ticks = static_cast<uint32_t>(now - lastTime);
    // A reading in the same tick gives no speed; the first after the
    // position was set back to 0 gives the backward difference.
    if (ticks > 0)
        propInfo[0].is = truncLong(static_cast<double>(pos - lastPos) * 100.0 / static_cast<double>(ticks));
    lastPos = pos;
    lastTime = now;
    slog(8, "%s pos=%d", __func__, pos);
    return 0;
}

int PemoTransport::writePos(int p)
{
    const int32_t value = p;
    i2cDev fpga(I2C_ADDR_MAIN_FPGA);
    const int r = fpga.write(REG_POSITION, &value, 4, __func__, __LINE__);
    if (r < 0) {
        slog(3, "%s ret=%d pos=%d", __func__, r, p);
        return -11;
    }
    return 0;
}

int PemoTransport::isRunning(int n)
{
    // Keeps the shift within the six slots; other numbers count as not running.
    if (n < 0 || n > 5)
        return 0;
    return (runningMask >> n) & 1;
}

int PemoTransport::isBusy(int n)
{
    return isRunning(n);
}

int PemoTransport::start(int n)
{
    if (n < 0 || n > 5)
        return -11;
    // A new plate during the run-out cancels the stop without touching the motor, the table or the
    // position.
    if (isRunning(n) && pendingCommand == TRANSPORT_CMD_RUN_OUT) {
        pendingCommand = TRANSPORT_CMD_RUN; // the run goes on
        return 0;
    }
    // The distance since the last maintenance; a warning that maintenance
    // has answered goes.
    if (stat && stat->transportMaintenanceDue(maintenanceTransport))
        setWarning(-10011);
    else if (getWarning() == -10011)
        setWarning(0);
    if (pendingCommand == TRANSPORT_CMD_RUN)
        return 0;
    pendingCommand = TRANSPORT_CMD_RUN;
    // The length is fixed here, so a later change of distance counts from the next start.
    runLengthSteps = toSteps(distance);
    runningMask |= 1 << n;
    slog(7, "%s slot %d running flags=0x%x pos=%d", __func__, n, static_cast<unsigned>(runningMask), pos);
    // Opmode 11 runs without a step table. The run-out in execute() needs opmode 0, so such a run
    // goes on until halt().
    if (getOpmode() == 11) {
        motorMode = static_cast<unsigned char>((motorMode | MOTOR_ON | 0x08 | 0x10 | MOTOR_STRESS | 0x40) &
                                               ~MOTOR_REVERSE);
        WriteModus(motorMode);
    } else {
        CalcTransportSeq();
        // Blocks until the whole table is written, however many one-tick rounds that takes.
        while (Prepare() == 0) {
        }
        SetNextSeqNo(0);
        slog(6, "Start Transport MotorMode:0x%X, SeqMode:0x%X", static_cast<unsigned>(motorMode),
             static_cast<unsigned>(sequenceMode));
        // The sequencer is switched on before the motor, so that the motor starts on the ramp.
        sequenceMode = static_cast<unsigned char>(sequenceMode | SEQUENCER_ON);
        WriteSequenzMode();
        motorMode = static_cast<unsigned char>(motorMode | MOTOR_ON);
        WriteModus(motorMode);
    }
    // Prepare() used this same timer for its budget, so the polling interval is set only now.
    startTimer(10);
    stateTransition(TRANSPORT_RUN);
    return 0;
}

int PemoTransport::stop(int n)
{
    if (n < 0 || n > 5)
        return -11;
    // A repeated stop keeps the first position, so it cannot lengthen the run-out. Stopped at
    // 200000 with a length of 175106, the motor goes off at the first reading above 375106.
    if (pendingCommand != TRANSPORT_CMD_RUN_OUT) {
        pendingCommand = TRANSPORT_CMD_RUN_OUT;
        runOutStart[n] = pos;
        slog(7, "%s slot %d running flags=0x%x", __func__, n, static_cast<unsigned>(runningMask));
    }
    return 0;
}

void PemoTransport::countRun()
{
    // Uses the current position, so it has to run before pos is set back to 0. Runs shorter than a
    // millimetre are not counted.
    const long mm = truncLong(pos * motorFactor * 1000.0);
    if (stat && mm != 0)
        stat->Event(STAT_TRANSPORT_RUN, static_cast<int>(mm), 0);
}

void PemoTransport::motorOff()
{
    motorMode = static_cast<unsigned char>(motorMode & ~MOTOR_ON);
    WriteModus(motorMode);
}

int PemoTransport::halt()
{
    // A second call does nothing, so a run is counted once. From the error state the first call
    // clears the error and returns to idle.
    if (pendingCommand == TRANSPORT_CMD_HALTED || getState() == TRANSPORT_IDLE)
        return 0;
    pendingCommand = TRANSPORT_CMD_HALTED;
    runningMask = 0;
    setSpeed(0);
    sequenceMode = static_cast<unsigned char>(sequenceMode & ~SEQUENCER_ON);
    WriteSequenzMode();
    motorOff();
    countRun();
    writePos(0);
    pos = 0;
    posProp = 0;
    realPos = 0;
    setError(0, 0);
    stateTransition(TRANSPORT_IDLE);
    return 0;
}

int PemoTransport::execute()
{
    // The maintenance distance follows whoever changed it last: the device
    // settings (setMaintenanceTransport) or the property.
    if (maintenanceProp != maintenanceSeen)
        maintenanceTransport = static_cast<int>(maintenanceProp);
    // A property that differs from the value last seen was written from outside and wins;
    // otherwise the field is copied to the property. With 5000 seen, a property of 6000 becomes
    // the new distance.
    maintenanceProp = maintenanceSeen = maintenanceTransport;

    switch (getState()) {
    case TRANSPORT_INIT: {
        setError(0, 0);
        pendingCommand = TRANSPORT_CMD_NONE;
        motorOff();
        writePos(0);
        unsigned char status = 0;
        GetMotorStatus(&status);
        if (status & MOTOR_FAULT) {
            if (stat)
                stat->Event(STAT_ERROR_TRANSPORT_TIMEOUT, 1, -1120);
            setError(-1120, 0);
            stateTransition(TRANSPORT_ERROR);
        } else {
            stateTransition(TRANSPORT_IDLE);
        }
        break;
    }
    case TRANSPORT_RUN: {
        if (!hasTimeout())
            break;
        startTimer(10);
        if (readPos() != 0) {
            if (stat)
                stat->Event(STAT_ERROR_TRANSPORT_TIMEOUT, 1, -1117);
            setError(-1117, 0);
            stateTransition(TRANSPORT_ERROR);
            break;
        }
        // Past 5000 steps the two bits set at the start are cleared; testing them first limits
        // this to one write per run.
        if (getOpmode() == 11 && pos > 5000 && (motorMode & (0x08 | 0x10))) {
            motorMode = static_cast<unsigned char>(motorMode & ~(0x08 | 0x10));
            WriteModus(motorMode);
        }
        if (pos > runLengthSteps && (sequenceMode & SEQUENCER_ON)) {
            sequenceMode = static_cast<unsigned char>(sequenceMode & ~SEQUENCER_ON);
            WriteSequenzMode();
        }
        for (int n = 0; n < 6; ++n) {
            if (!isRunning(n) || runLengthSteps == 0 || getOpmode() != 0)
                continue;
            // The sum is taken in 64 bits because the start position and a length near INT32_MAX
            // would overflow an int.
            if (static_cast<long long>(pos) > static_cast<long long>(runOutStart[n]) + runLengthSteps &&
                pendingCommand == TRANSPORT_CMD_RUN_OUT) {
                slog(8, "%s slot %d stop pos=%d start=%d len=%d", __func__, n, pos, runOutStart[n], runLengthSteps);
                pendingCommand = TRANSPORT_CMD_NONE;
                motorOff();
                // The run is counted while pos still holds its length; only then are the register
                // and the fields zeroed for the next run.
                countRun();
                writePos(0);
                pos = 0;
                posProp = 0;
                realPos = 0;
                runningMask &= ~(1 << n);
                stateTransition(TRANSPORT_IDLE);
                break;
            }
        }
        break;
    }
    default:
        break;
    }
    return 0;
}
