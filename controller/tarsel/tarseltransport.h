// The Tarsel's one plate transport, shared by the four slots: a stepper
// motor driven by the motion sequencer of the main FPGA. Before each start
// the module computes a speed profile (a ramp in up to five steps up to the
// scan speed, then constant speed) as a table of steps, loads it into the
// FPGA, starts the sequencer and follows the position the FPGA counts.
//
// A slot takes the transport with start(slot) and releases it with
// stop(slot); the motor runs while any slot holds it, and a released slot
// keeps it for one more run length (distance / metres per step) so that
// its plate leaves the scan path. The motor starts only when the start
// condition the system module chose is met on the light barriers.
//
// Every clock divider is held within 1..65535: the slowest speed is about
// 15.3 steps/s and no speed divides by zero. The ramp works on the speed's
// magnitude; the direction comes from the reverse flag, and distances run
// are counted as distances whichever way the motor turned.
#pragma once

#include "vroslot.h"
#include "vrostatistic.h"

#include <cstdint>

class TarselIo;

class TarselTransport : public VROTransport {
public:
    enum State {
        INIT = 0,
        IDLE = 1,
        RUN = 2,
        ERROR = 100,
        RECOVER = 101,
        USELESS = 200,
    };
    // Slot states.
    enum SlotState {
        SLOT_FREE = 0,
        SLOT_RUNNING = 1,
        SLOT_STOP_REQUESTED = 2,
        SLOT_HALTED = 3,
    };
    enum { MAX_SLOTS = 6, MAX_STEPS = 256 };

    struct Step {
        uint16_t divider = 0;
        int32_t target = 0;
        uint8_t action = 0;
    };

    TarselTransport();
    ~TarselTransport() override;

    const char *createStateName(int s) override;
    // After "opmode": "pos", "Speed", "Distance", "MaintenanceDistance".
    void initProps() override;
    // Everything back to the values of a new transport (0.105 m run length,
    // 5.815e-07 m per step, 0.03 m to scan, maintenance at 5000 m, start
    // condition 10), mode and sequence mode written, state INIT.
    virtual int Init();
    int Init(int) override { return Init(); }
    void connect(VROStatistic *statistic, TarselIo *io);

    // Steps per second, negative in reverse; above 40000 in magnitude the
    // default 5761 is used, below 0.1 the motor is switched off and the
    // speed kept.
    int setSpeed(double stepsPerSecond) override;
    double getSpeed() override;
    // The next run goes backwards when reverse is not 0.
    int prepare(int slot, int reverse, int third) override;
    // Take and release the transport for slot 0..5; -11 for another index.
    int start(int slot) override;
    int stop(int slot) override;
    // Stops everything at once and goes to IDLE (also out of ERROR).
    int halt() override;
    // Out of an error (-1117, -1120): stops as halt() does, then checks the
    // drive as at INIT: IDLE, or ERROR again (-1120) while the drive reports
    // its fault. Without an error, or a second time in one tick, nothing
    // happens.
    int recover() override;
    // 1 while the motor runs (state RUN), whatever the slot.
    int isBusy(int slot) override;
    using VROTransport::isBusy;
    // The slot's bit of the running mask (slot 0..5), else 0.
    int isRunning(int slot);
    // 1 when the start condition is met on the light barriers.
    virtual int conditionsComplied();
    int execute() override;
    void setMaintenanceTransport(int metres) override;

    // Speed profile and the FPGA's step table.
    int addSequenceStep(double positionMetres, double speed, uint8_t action, int last);
    int CalcRampe(double dS, double vStart, double vEnd, double startPos, int last, int reverse);
    int CalcTransportSeq();
    // Loads the table into the FPGA in slices of one tick: 1 when all is
    // written (or no sequence is to run), 0 while steps remain.
    int Prepare();
    int SetNextSeqNo(int n);
    int WriteModus(uint8_t mode);
    int WriteSequenzMode();
    int GetMotorStatus(uint8_t *status);
    int writePos(int position);
    int readPos();

    // The divider of a speed in steps per second, held within 1..65535.
    static uint16_t dividerFor(double stepsPerSecond);

    int stepCount() const { return steps; }
    Step step(int i) const { return i >= 0 && i < MAX_STEPS ? table[i] : Step(); }
    uint8_t modeByte() const { return mode; }
    uint8_t sequenceModeByte() const { return sequenceMode; }
    uint8_t actionByte() const { return action; }
    unsigned runningMask() const { return running; }
    int runLength() const { return length; }
    int slotState(int slot) const { return slot >= 0 && slot < MAX_SLOTS ? slotStates[slot] : -1; }
    int stopPosition(int slot) const { return slot >= 0 && slot < MAX_SLOTS ? stopPos[slot] : 0; }
    int isReverse() const { return reverseRun; }
    int startCount() const { return startCounter; }
    uint16_t speedDivider() const { return divider; }
    PropInfo &speedRecord() { return propInfo[0]; }
    PropInfo &distanceRecord() { return propInfo[1]; }

private:
    // Motor steps of a distance in metres (0 without a usable step size).
    int stepsFor(double metres) const;
    // Millimetres of a position in motor steps, as a distance.
    int millimetresRun(int position) const;
    void setPosition(int position);
    // Motor and sequence off, the distance run counted, position 0.
    void endRun();
    // INIT's work: motor off, position 0, the drive's status read; IDLE, or
    // ERROR -1120 on a drive fault.
    void checkDrive();
    int barrier(int (TarselIo::*query)(int), int index) const;

    VROStatistic *statistic = nullptr;
    TarselIo *io = nullptr;
    uint8_t action = 0;
    uint8_t mode = 0;
    uint8_t sequenceMode = 0;
    unsigned running = 0;
    int length = 0;
    int stopPos[MAX_SLOTS] = {0, 0, 0, 0, 0, 0};
    int slotStates[MAX_SLOTS] = {0, 0, 0, 0, 0, 0};
    int reverseRun = 0;
    int steps = 0;
    int nextStep = 0;
    Step table[MAX_STEPS];
    int startCounter = 0;
    int lastPos = 0;
    unsigned long lastTime = 0;
    uint16_t divider = 0;
    long posValue = 0;
    long maintenanceValue = 0;
    // Tick of the last recovery.
    bool recovered = false;
    unsigned long recoveredAt = 0;
};
