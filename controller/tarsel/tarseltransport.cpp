/*
 * Drives a stepper motor through FPGA registers on behalf of several slots. start() and stop()
 * mostly just mark slots, and execute(), called again and again, does the work: INIT checks the
 * drive, IDLE waits for a holder and the start condition, then computes, loads and starts a step
 * table, and RUN polls the position and frees slots. The mode and sequence bytes are copies in
 * memory; a changed bit reaches the motor only with the next WriteModus() or WriteSequenzMode().
 * Positions are motor steps counted from 0 at the start of a run, so the FPGA's counter and the
 * members must be zeroed together.
 */
#include "tarseltransport.h"

#include "i2cdev.h"
#include "i2cdevices.h"
#include "tarselio.h"
#include "vroglobals.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

// Mode byte: drive settings of a sequence run.
const uint8_t kModeDrive = 0x18;
// CalcTransportSeq() clears this bit for a sequence run; the run without a sequence in start()
// sets it.
const uint8_t kModeDecay = 0x20;
const uint8_t kModeHold = 0x40;
// Action byte: speed class bits.
const uint8_t kActionFast = 0x06;
// A subset of kActionFast: clearing bit 0x02 of the fast value leaves exactly this one, which is
// how CalcTransportSeq() changes from one to the other.
const uint8_t kActionSlow = 0x04;

// Rounded to the divider 174 this becomes 5747.13 steps per second, which is what getSpeed() then
// returns.
const double kDefaultSpeed = 5761.0;
const double kMaxSpeed = 40000.0;
// Far below what a divider can express: speeds from 0.1 up to about 15.3 all end at divider 65535
// and run at about 15.26 steps per second.
const double kMinSpeed = 0.1;

// Ticks between two position reads while the motor runs.
const unsigned long kRunPoll = 10;
// IDLE ticks with start condition 0 met before the motor starts.
const int kConditionZeroTicks = 100;

// A real number truncated to an integer type, held within its range (NaN
// gives 0).
template <typename T> T truncated(double v)
{
    // NaN is the one value that differs from itself. It has to go first, because it would fail
    // both range tests below and converting it to an integer is undefined.
    if (!(v == v))
        return 0;
    // The comparison includes equality because the maximum of a 64-bit type rounds up when it
    // becomes a double; a value equal to that rounded limit would no longer fit the type.
    if (v >= static_cast<double>(std::numeric_limits<T>::max()))
        return std::numeric_limits<T>::max();
    if (v <= static_cast<double>(std::numeric_limits<T>::min()))
        return std::numeric_limits<T>::min();
    return static_cast<T>(v);
}

} // namespace

TarselTransport::TarselTransport()
{
    setEntity(ENTITY_TRANSPORT);
    propInfo[0].setter = static_cast<PropSetter>(&VROTransport::setPropSpeed);
    // Named with the class because virtual dispatch in a constructor would not go further down
    // than this class anyway.
    TarselTransport::initProps();
    TarselTransport::Init();
    opmode = 0;
}

TarselTransport::~TarselTransport() = default;

const char *TarselTransport::createStateName(int s)
{
    switch (s) {
    case INIT:
        return "INIT";
    case IDLE:
        return "IDLE";
    case RUN:
        return "RUN";
    case ERROR:
        return "ERROR";
    case RECOVER:
        return "RECOVER";
    case USELESS:
        return "USELESS";
    default:
        return VROBase::createStateName(s);
    }
}

// The base goes first, which keeps its properties ahead of these. The properties are given the
// addresses of members, so posValue and maintenanceValue must stay in step with pos and
// maintenanceTransport; setPosition() and setMaintenanceTransport() see to that.
void TarselTransport::initProps()
{
    VROBase::initProps();
    addProperty("pos", &posValue);
    addProperty("Speed", &propInfo[0]);
    addProperty("Distance", &propInfo[1]);
    addProperty("MaintenanceDistance", &maintenanceValue);
}

int TarselTransport::Init()
{
    setError(0, 0);
    running = 0;
    length = 0;
    reverseRun = 0;
    setPosition(0);
    realPos = 0;
    lastPos = 0;
    lastTime = 0;
    for (int i = 0; i < MAX_SLOTS; ++i) {
        slotStates[i] = SLOT_FREE;
        stopPos[i] = 0;
    }
    // Empties the step table as well, since the argument also becomes the step count.
    SetNextSeqNo(0);
    mode = 0;
    sequenceMode = 0;
    action = 0;
    speed = 0;
    // With the step size below, a run length of 0.105 m is 0.105 / 5.815e-07 = 180567 steps,
    // fractions cut off.
    distance = 0.105;
    motorFactor = 5.815e-07;
    distanceToScan = 0.03;
    setMaintenanceTransport(5000);
    startCondition = TRANSPORT_CONDITION_10;
    // The bytes were only cleared in memory so far; these two writes switch off a motor or
    // sequence that was still active in the FPGA.
    WriteModus(mode);
    WriteSequenzMode();
    stateInit(INIT);
    return 0;
}

void TarselTransport::connect(VROStatistic *s, TarselIo *i)
{
    statistic = s;
    io = i;
}

void TarselTransport::setMaintenanceTransport(int metres)
{
    maintenanceTransport = metres;
    maintenanceValue = metres;
}

// Speed ---------------------------------------------------------------------------

uint16_t TarselTransport::dividerFor(double stepsPerSecond)
{
    // The divider is 1000000 divided by the speed, rounded to nearest: 5761 gives 173.58, so 174,
    // and 40000 gives 25. The sign is dropped here; direction travels in the mode and action
    // bytes.
    const double v = std::fabs(stepsPerSecond);
    // Written as a negation so that NaN takes this way too, together with 0.
    if (!(v > 0.0))
        return 65535;
    const double d = 1000000.0 / v + 0.5;
    // Tested before the conversion, because a double outside the range of uint16_t must not be
    // converted.
    if (d >= 65535.0)
        return 65535;
    if (d < 1.0)
        return 1;
    return static_cast<uint16_t>(d);
}

int TarselTransport::setSpeed(double x)
{
    // The negated test also catches NaN, which then gets the positive default. Exactly 40000 is
    // still accepted.
    if (!(std::fabs(x) <= kMaxSpeed)) {
        const double fallback = x < 0 ? -kDefaultSpeed : kDefaultSpeed;
        slog(4, "%s Speed (%.2lf) out of range. Set to default speed (%.2lf)", __func__, x, kDefaultSpeed);
        x = fallback;
    }
    if (x < 0) {
        mode |= TARSEL_MOTOR_REVERSE;
        x = -x;
    } else {
        mode &= static_cast<uint8_t>(~TARSEL_MOTOR_REVERSE);
    }
    unsigned div = 0;
    // Only the on bit and the divider change here. speed and its record keep their values, so a
    // run after halt(), which calls setSpeed(0), still ramps up to the last real speed.
    if (x < kMinSpeed) {
        mode &= static_cast<uint8_t>(~TARSEL_MOTOR_ON);
    } else {
        div = dividerFor(x);
        // The speed kept is the one the divider really produces, not the one asked for: 5761
        // becomes 1000000 / 174 = 5747.13.
        speed = 1000000.0 / div;
        if (mode & TARSEL_MOTOR_REVERSE)
            speed = -speed;
        PropInfo &r = speedRecord();
        r.set = truncated<long>(speed);
        // For 5747.13 the limits are 5172 and 6321 (10 percent) and the warning bounds 5689 and
        // 5804 (1 percent).
        const long a = truncated<long>(speed * 0.9), b = truncated<long>(speed * 1.1);
        const long c = truncated<long>(speed * 0.99), d = truncated<long>(speed * 1.01);
        // In reverse the speeds are negative: the lower limit is the lower
        // number all the same.
        r.limitlo = a < b ? a : b;
        r.limithi = a < b ? b : a;
        r.warnlo = c < d ? c : d;
        r.warnhi = c < d ? d : c;
    }
    divider = static_cast<uint16_t>(div);
    slog(9, "%s Exit %d speed=%lf devider=%d m_dVscan=%lf", __func__, 0, x, static_cast<int>(div), speed);
    return 0;
}

double TarselTransport::getSpeed()
{
    return speed;
}

// Only notes the direction; CalcTransportSeq() turns it into mode and action bits when the next
// run starts. The end of a run and halt() clear it again, so it has to be set before each backward
// run.
int TarselTransport::prepare(int, int reverse, int)
{
    reverseRun = reverse != 0 ? 1 : 0;
    return 0;
}

// Step table ----------------------------------------------------------------------

int TarselTransport::stepsFor(double metres) const
{
    // Fractions are cut towards zero: 0.0006 m is 1031.8 steps and gives 1031. The test keeps a
    // step size of 0 from dividing.
    return motorFactor > 0.0 ? truncated<int>(metres / motorFactor) : 0;
}

int TarselTransport::millimetresRun(int position) const
{
    return truncated<int>(std::fabs(static_cast<double>(position) * motorFactor * 1000.0));
}

int TarselTransport::addSequenceStep(double positionMetres, double stepSpeed, uint8_t stepAction, int last)
{
    const int target = stepsFor(positionMetres);
    const uint16_t div = dividerFor(stepSpeed);
    int at = steps;
    // Two steps with one target would leave the second without any way to go, so a repeated
    // position is dropped. The last one may not be lost, since it carries the end mark, and
    // overwrites its predecessor instead.
    if (steps > 0 && table[steps - 1].target == target) {
        if (!last) {
            slog(4, "skipping step at POS=%ld (DIV=%04X, AKTION=%02X), same position as before",
                 static_cast<long>(target), div, stepAction);
            return 0;
        }
        at = steps - 1; // the last step takes the place of the one before
    }
    if (last)
        stepAction |= TARSEL_STEP_LAST;
    table[at].divider = div;
    table[at].target = target;
    table[at].action = stepAction;
    // Only an appended step moves the count; a replaced one leaves it as it was.
    if (at == steps)
        steps = (steps + 1) % MAX_STEPS;
    return 0;
}

int TarselTransport::CalcRampe(double dS, double vStart, double vEnd, double startPos, int last, int reverse)
{
    // From here on speeds are magnitudes, so a negative speed of a reverse run does not turn the
    // sign of the positions; those get their sign from dS alone.
    vStart = std::fabs(vStart);
    vEnd = std::fabs(vEnd);
    if (reverse && dS > 0)
        dS = -dS;
    if (reverse)
        action |= TARSEL_STEP_REVERSE;
    else
        action &= static_cast<uint8_t>(~TARSEL_STEP_REVERSE);
    // Equal speeds need no ramp, and the division by their difference below would be one by zero.
    if (vStart == vEnd)
        return addSequenceStep(startPos + dS, vStart, action, last);
    const double dV = vEnd - vStart;
    // Distance per unit of speed change. It is made to carry the sign of dS whether the ramp
    // speeds up or slows down, so positions move the same way in both cases.
    double k = dS / dV;
    if (vEnd < vStart)
        k = -k;
    double pos = startPos;
    for (int i = 1; i <= 5; ++i) {
        double v = dV / 5 * i + vStart;
        if (v < 0)
            v = 0;
        // Each fifth adds a way proportional to its own speed. From 0 to 5747.13 with dS 0.0006 m
        // the positions are 0.00006, 0.00018, 0.00036, 0.0006 and 0.0009 m, or targets 103, 309,
        // 619, 1031 and 1547.
        pos += k / 2 * v;
        const uint16_t div = dividerFor(v);
        // A fifth that rounds to the divider already in the table changes nothing and is left out;
        // the fifth one always goes in, for it holds the ramp's end and the last mark. At 15.26
        // steps per second every fifth has divider 65535, so only the first and the last remain.
        if (steps == 0 || i == 5 || div != table[steps - 1].divider)
            addSequenceStep(pos, v, action, i == 5 ? last : 0);
    }
    return 0;
}

int TarselTransport::CalcTransportSeq()
{
    mode |= kModeDrive;
    mode &= static_cast<uint8_t>(~kModeDecay);
    mode |= kModeHold;
    if (reverseRun)
        mode |= TARSEL_MOTOR_REVERSE;
    else
        mode &= static_cast<uint8_t>(~TARSEL_MOTOR_REVERSE);
    if (reverseRun)
        action |= TARSEL_STEP_REVERSE;
    else
        action &= static_cast<uint8_t>(~TARSEL_STEP_REVERSE);
    action |= kActionFast;
    sequenceMode |= TARSEL_SEQUENCE_RUN;

    // A fiftieth of the scan length: 0.03 m gives 0.0006 m.
    const double dS = distanceToScan / 50;
    steps = 0;
    slog(8, "Calc first ramp: dS:%lf, dVStart:%lf, dVEnd:%lf, dStartPos:%lf", dS, 0.0, speed, 0.0);
    if (CalcRampe(dS, 0, speed, 0, 0, reverseRun == 1) != 0)
        return -11;
    // The ramp always uses the fast class; this choice concerns only the constant part that
    // follows.
    if (std::fabs(speed) > 8000) {
        action |= kActionFast;
    } else {
        action &= static_cast<uint8_t>(~0x02);
        action |= kActionSlow;
    }
    // The target is twice the run length, 361134 steps against 180567 with the initial values, so
    // a forward run passes its length before this step ends and execute() is the one to switch the
    // sequence off.
    addSequenceStep(2 * distance, speed, action, 0);
    addSequenceStep(0, speed, action, 0);
    // Prepare() goes on from this index, so it must be 0 before a new table is loaded.
    nextStep = 0;
    return 0;
}

// FPGA access -----------------------------------------------------------------------

int TarselTransport::Prepare()
{
    slog(8, "%s MotorOn:%d, m_ucSeqNo:%d, ucSoll:%d", __func__, (sequenceMode & TARSEL_SEQUENCE_RUN) ? 1 : 0, nextStep,
         steps);
    // Returns 1 rather than 0 so that a caller looping until the table is loaded comes to an end.
    if (!(sequenceMode & TARSEL_SEQUENCE_RUN))
        return 1;
    i2cDev fpga(I2C_ADDR_MAIN_FPGA);
    // One call writes for at most about a tick. nextStep survives the return, and the next call
    // resumes with the first step not yet written.
    startTimer(1);
    while (nextStep < steps && !hasTimeout()) {
        const Step &s = table[nextStep];
        unsigned char target[4];
        for (int b = 0; b < 4; ++b)
            target[b] = static_cast<unsigned char>(static_cast<uint32_t>(s.target) >> (8 * b));
        // The index comes first because it names the entry that the following writes fill. In
        // those, ok stands behind the call, so an earlier failure does not skip the remaining
        // registers.
        bool ok = fpga.writeb(TARSEL_FPGA_STEP_INDEX, static_cast<unsigned char>(nextStep), __func__, __LINE__) == 0;
        ok = fpga.writew(TARSEL_FPGA_STEP_DIVIDER, s.divider, __func__, __LINE__) == 0 && ok;
        ok = fpga.write(TARSEL_FPGA_STEP_TARGET, target, 4, __func__, __LINE__) == 4 && ok;
        ok = fpga.writeb(TARSEL_FPGA_STEP_ACTION, s.action, __func__, __LINE__) == 0 && ok;
        if (!ok)
            slog(3, "i2c access at failed here %d :(", nextStep);
        ++nextStep;
    }
    stopTimer();
    if (nextStep < steps)
        return 0;
    slog(7, "Sequence written: start at POS=0\n");
    // The targets are counted from the start of the run, so the FPGA's position has to be 0 before
    // the sequencer is switched on.
    writePos(0);
    return 1;
}

int TarselTransport::SetNextSeqNo(int n)
{
    // Sets the number of steps along with the FPGA's index. execute() calls it with 0 after
    // loading, to point the sequencer at the first step; stepCount() then reads 0 although the
    // entries are still in the table.
    steps = n;
    i2cDev fpga(I2C_ADDR_MAIN_FPGA);
    return fpga.writeb(TARSEL_FPGA_STEP_INDEX, static_cast<unsigned char>(n), __func__, __LINE__) == 0 ? 0 : -11;
}

int TarselTransport::WriteModus(uint8_t b)
{
    i2cDev fpga(I2C_ADDR_MAIN_FPGA);
    return fpga.writeb(TARSEL_FPGA_MOTOR_MODE, b, __func__, __LINE__) == 0 ? 0 : -11;
}

int TarselTransport::WriteSequenzMode()
{
    i2cDev fpga(I2C_ADDR_MAIN_FPGA);
    return fpga.writeb(TARSEL_FPGA_MOTOR_SEQUENCE, sequenceMode, __func__, __LINE__) == 0 ? 0 : -11;
}

int TarselTransport::GetMotorStatus(uint8_t *status)
{
    i2cDev fpga(I2C_ADDR_MAIN_FPGA);
    // Starts with all bits set, the drive fault bit among them, so a read that delivers nothing is
    // reported as a fault and not as a healthy drive.
    unsigned char s = 0xFF;
    const int r = fpga.readb(TARSEL_FPGA_MOTOR_SEQUENCE, &s, __func__, __LINE__);
    if (status)
        *status = s;
    return r == 0 ? 0 : -11;
}

int TarselTransport::writePos(int p)
{
    unsigned char b[4];
    // Lowest byte first, negative positions in two's complement: -2 goes out as FE FF FF FF.
    // readPos() puts the bytes together in the same order.
    for (int i = 0; i < 4; ++i)
        b[i] = static_cast<unsigned char>(static_cast<uint32_t>(p) >> (8 * i));
    i2cDev fpga(I2C_ADDR_MAIN_FPGA);
    // The block calls return the number of bytes moved, unlike writeb() and writew(), where 0
    // means success.
    if (fpga.write(TARSEL_FPGA_MOTOR_POSITION, b, 4, __func__, __LINE__) != 4) {
        slog(3, "%s ret=%d pos=%d", __func__, -11, p);
        return -11;
    }
    return 0;
}

void TarselTransport::setPosition(int p)
{
    pos = p;
    posValue = p;
}

int TarselTransport::readPos()
{
    unsigned char b[4] = {0, 0, 0, 0};
    i2cDev fpga(I2C_ADDR_MAIN_FPGA);
    // On failure the position, the measured speed and the reference for the next measurement all
    // stay as they were; execute() makes an error of it.
    if (fpga.read(TARSEL_FPGA_MOTOR_POSITION, b, 4, __func__, __LINE__) != 4) {
        slog(3, "%s ret=%d pos=%d rpos=%d", __func__, -11, pos, static_cast<int>(distanceRecord().is));
        return -11;
    }
    const int value = static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                                           static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
    setPosition(value);
    realPos = value * motorFactor;
    distanceRecord().is = truncated<long>(realPos * 1000);
    const unsigned long now = vroGetTime();
    // The unsigned difference stays right when the tick counter passes its 32-bit end between two
    // reads.
    const uint32_t ticks = static_cast<uint32_t>(now - lastTime);
    // Two reads within one tick give no time to divide by; the last measured speed then stays.
    if (ticks > 0) {
        // Signed: a backward run reads as a negative speed.
        const int64_t moved = static_cast<int64_t>(value) - lastPos;
        // Steps per second from ticks of 10 ms: 575 steps in 10 ticks are 5750. The product is
        // taken in 64 bits and before the division, so neither range nor precision suffers.
        speedRecord().is = static_cast<long>(moved * 100 / static_cast<int64_t>(ticks));
    }
    lastPos = value;
    lastTime = now;
    slog(8, "%s pos=%d", __func__, value);
    return 0;
}

// Slots -------------------------------------------------------------------------------

int TarselTransport::start(int slot)
{
    if (slot < 0 || slot >= MAX_SLOTS)
        return -11;
    const unsigned bit = 1u << slot;
    // Possible only during RUN, as stop() clears the running bit at once in other states. The slot
    // keeps its hold and the motor does not pause.
    if ((running & bit) && slotStates[slot] == SLOT_STOP_REQUESTED && state == RUN) {
        slotStates[slot] = SLOT_RUNNING; // the stop is withdrawn
        return 0;
    }
    // The distance since the last maintenance; a warning that maintenance
    // has answered goes.
    if (statistic && statistic->transportMaintenanceDue(maintenanceValue))
        setWarning(-10011);
    else if (getWarning() == -10011)
        setWarning(0);
    // A repeated start() renews the maintenance warning above but changes nothing else.
    if (slotStates[slot] == SLOT_RUNNING)
        return 0;
    slotStates[slot] = SLOT_RUNNING;
    length = stepsFor(distance);
    running |= bit;
    slog(7, "%s slot %d running flags=0x%x pos=%d", __func__, slot, running, pos);
    // Operating mode 11 starts the motor right here, with no step table and without waiting for
    // the start condition; in other modes execute() starts it from IDLE.
    if (getOpmode() == 11) {
        // Switched on without a sequence the motor takes the speed of the
        // step the index register names: the programmed speed is loaded
        // there first.
        const uint16_t div = divider ? divider : dividerFor(kDefaultSpeed);
        i2cDev fpga(I2C_ADDR_MAIN_FPGA);
        if (fpga.writeb(TARSEL_FPGA_STEP_INDEX, 0, __func__, __LINE__) != 0 ||
            fpga.writew(TARSEL_FPGA_STEP_DIVIDER, div, __func__, __LINE__) != 0)
            slog(3, "%s the speed of the stress run cannot be loaded", __func__);
        mode |= TARSEL_MOTOR_ON;
        mode |= kModeDrive;
        // These are kModeDecay and kModeHold together.
        mode |= 0x60;
        mode &= static_cast<uint8_t>(~TARSEL_MOTOR_REVERSE);
        WriteModus(mode);
        startTimer(kRunPoll);
        stateTransition(RUN);
    }
    return 0;
}

int TarselTransport::stop(int slot)
{
    if (slot < 0 || slot >= MAX_SLOTS)
        return -11;
    // A second stop() must not move the stop position, or the slot would hold the transport longer
    // with every call.
    if (slotStates[slot] == SLOT_STOP_REQUESTED)
        return 0;
    slotStates[slot] = SLOT_STOP_REQUESTED;
    stopPos[slot] = pos;
    // Only the RUN branch of execute() frees slots later, so outside RUN the hold has to end here;
    // otherwise IDLE would start the motor for a slot that has already let go.
    if (state != RUN)
        running &= ~(1u << slot);
    return 0;
}

void TarselTransport::endRun()
{
    mode &= static_cast<uint8_t>(~TARSEL_MOTOR_ON);
    WriteModus(mode);
    // Must come before the position is zeroed, since the distance is taken from pos.
    if (statistic)
        statistic->Event(STAT_TRANSPORT_RUN, millimetresRun(pos), 0);
    writePos(0);
    setPosition(0);
    realPos = 0;
    // The motor stands: the measured speed is 0 (its last reading would
    // stay shown until the next run), and the next run measures from 0.
    speedRecord().is = 0;
    lastPos = 0;
}

int TarselTransport::halt()
{
    for (int i = 0; i < MAX_SLOTS; ++i)
        slotStates[i] = SLOT_HALTED;
    running = 0;
    // Clears the motor's on bit and the divider while the last speed is kept. The bit reaches the
    // FPGA through endRun(), after the sequence has been switched off.
    setSpeed(0);
    reverseRun = 0;
    sequenceMode &= static_cast<uint8_t>(~TARSEL_SEQUENCE_RUN);
    WriteSequenzMode();
    endRun();
    setError(0, 0);
    if (state != IDLE)
        stateTransition(IDLE);
    return 0;
}

void TarselTransport::checkDrive()
{
    setError(0, 0);
    for (int i = 0; i < MAX_SLOTS; ++i)
        slotStates[i] = SLOT_FREE;
    mode &= static_cast<uint8_t>(~TARSEL_MOTOR_ON);
    WriteModus(mode);
    writePos(0);
    uint8_t status = 0xFF;
    // A failed read still leaves the fault bit set in status, so the test below leads to ERROR.
    if (GetMotorStatus(&status) != 0)
        slog(3, "%s motor status not readable: taken as a drive fault", __func__);
    if (status & TARSEL_MOTOR_STATUS_DRIVE_FAULT) {
        if (statistic)
            statistic->Event(STAT_ERROR_TRANSPORT_TIMEOUT, 1, -1120);
        setError(-1120, 0);
        if (state != ERROR)
            stateTransition(ERROR);
    } else if (state != IDLE) {
        stateTransition(IDLE);
    }
}

int TarselTransport::recover()
{
    // Every slot passes a recovery on to the transport they share: the first
    // one of a tick checks the drive, the others find its answer.
    const unsigned long now = vroGetTime();
    // The flag is needed beside the tick: recoveredAt starts at 0, and without it a first recovery
    // in tick 0 would be taken for a repeated one.
    if ((!hasError() && state != ERROR) || (recovered && recoveredAt == now))
        return 0;
    recovered = true;
    recoveredAt = now;
    slog(5, "%s error %d: transport stopped, drive checked again", __func__, getError());
    // halt() clears the error and passes through IDLE; checkDrive() then decides afresh and
    // returns to ERROR if the fault persists.
    halt();
    checkDrive();
    return 0;
}

int TarselTransport::isBusy(int)
{
    return state == RUN ? 1 : 0;
}

int TarselTransport::isRunning(int slot)
{
    if (slot < 0 || slot >= MAX_SLOTS)
        return 0;
    return (running & (1u << slot)) ? 1 : 0;
}

int TarselTransport::barrier(int (TarselIo::*query)(int), int index) const
{
    // Without a connected io, or with any answer other than 1, the barrier counts as not set.
    return io && (io->*query)(index) == 1 ? 1 : 0;
}

int TarselTransport::conditionsComplied()
{
    switch (startCondition) {
    case TRANSPORT_CONDITION_0: {
        // Condition 0 needs both size barriers clear and at least one of the four slot barriers
        // set.
        if (barrier(&TarselIo::getLS_Size_State, 0) || barrier(&TarselIo::getLS_Size_State, 1))
            return 0;
        for (int i = 0; i < 4; ++i)
            if (barrier(&TarselIo::getLS_Slot_State, i))
                return 1;
        return 0;
    }
    case TRANSPORT_CONDITION_1:
    case TRANSPORT_CONDITION_2:
        return barrier(&TarselIo::getLS_Size_State, 0) && barrier(&TarselIo::getLS_Size_State, 1) &&
                       barrier(&TarselIo::getLS_Slot_State, 1) && barrier(&TarselIo::getLS_Slot_State, 2)
                   ? 1
                   : 0;
    default:
        // Other conditions, TRANSPORT_CONDITION_10 of a new transport among them, do not look at
        // the barriers.
        return 1;
    }
}

// State machine ---------------------------------------------------------------------------

int TarselTransport::execute()
{
    switch (state) {
    case INIT:
        checkDrive();
        break;
    case IDLE: {
        const int complied = conditionsComplied();
        // Counts ticks even while no slot holds the transport, and an unmet tick does not reset
        // it. The motor may start on the 101st such tick; the bound keeps a long wait from
        // overflowing the counter.
        if (complied && startCondition == TRANSPORT_CONDITION_0 && startCounter < INT_MAX)
            ++startCounter;
        if (complied && running != 0 &&
            (startCounter > kConditionZeroTicks || startCondition != TRANSPORT_CONDITION_0)) {
            startCounter = 0;
            CalcTransportSeq();
            // The slices are joined again here: the state machine stays in this tick until the
            // whole table is in the FPGA.
            while (Prepare() == 0) {
            }
            SetNextSeqNo(0);
            slog(6, "Start Transport MotorMode:0x%X, SeqMode:0x%X", mode, sequenceMode);
            sequenceMode |= TARSEL_SEQUENCE_RUN;
            // The sequence is enabled before the motor, so that the motor starts on the ramp.
            // Switched on alone it would take the speed of the indexed step at once.
            WriteSequenzMode();
            mode |= TARSEL_MOTOR_ON;
            WriteModus(mode);
            // Matches the position Prepare() has zeroed, so the first poll measures this run and
            // not a jump from the previous one.
            lastPos = 0;
            lastTime = vroGetTime();
            startTimer(kRunPoll);
            stateTransition(RUN);
        }
        break;
    }
    case RUN: {
        if (!hasTimeout())
            break;
        startTimer(kRunPoll);
        if (readPos() != 0) {
            if (statistic)
                statistic->Event(STAT_ERROR_TRANSPORT_TIMEOUT, 1, -1117);
            // Without its position the motor is out of control: it stops
            // until halt() takes the transport out of the error.
            sequenceMode &= static_cast<uint8_t>(~TARSEL_SEQUENCE_RUN);
            WriteSequenzMode();
            mode &= static_cast<uint8_t>(~TARSEL_MOTOR_ON);
            WriteModus(mode);
            speedRecord().is = 0;
            setError(-1117, 0);
            stateTransition(ERROR);
            break;
        }
        // The smallest int has no positive counterpart, so it is mapped to the largest instead of
        // being negated.
        const int travelled = pos < 0 ? (pos == INT_MIN ? INT_MAX : -pos) : pos;
        if (getOpmode() == 11 && pos > 5000 && (mode & kModeDrive)) {
            mode |= kModeDrive;
            WriteModus(mode);
        }
        if (sequenceMode & TARSEL_SEQUENCE_RUN) {
            const bool sizeSeen = startCondition == TRANSPORT_CONDITION_0 &&
                                  (barrier(&TarselIo::getLS_Size_State, 0) || barrier(&TarselIo::getLS_Size_State, 1));
            // Ends the sequence once a run length is covered, or earlier under condition 0 when a
            // size barrier is set. The motor's on bit stays: the motor goes off only when no slot
            // holds the transport.
            if (travelled > length || sizeSeen) {
                sequenceMode &= static_cast<uint8_t>(~TARSEL_SEQUENCE_RUN);
                WriteSequenzMode();
                if (sizeSeen) {
                    mode |= kModeDrive;
                    WriteModus(mode);
                }
            }
        }
        for (int i = 0; i < MAX_SLOTS; ++i) {
            // In operating modes other than 0 no slot is freed here, so stop() alone does not end
            // such a run; halt() does.
            if (!(running & (1u << i)) || length == 0 || getOpmode() != 0)
                continue;
            const int from = stopPos[i] < 0 ? -stopPos[i] : stopPos[i];
            // A slot released at position 50000 with length 180567 is freed once more than 230567
            // steps are covered. The sum is formed in 64 bits because it may exceed an int.
            if (static_cast<long long>(travelled) > static_cast<long long>(from) + length &&
                slotStates[i] == SLOT_STOP_REQUESTED) {
                slog(8, "%s slot %d stop pos=%d start=%d len=%d", __func__, i, pos, stopPos[i], length);
                slotStates[i] = SLOT_FREE;
                running &= ~(1u << i);
            }
        }
        if (running == 0) {
            endRun();
            reverseRun = 0;
            stateTransition(IDLE);
        }
        break;
    }
    // ERROR has no work of its own: the transport stays there until halt() or recover() takes it
    // out.
    default:
        break;
    }
    return 0;
}
