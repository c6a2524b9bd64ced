// The Pemo's plate transport: a stepper motor run by the step sequencer of
// the main FPGA. For a run the module computes a sequence of steps (target
// position, clock divider, action byte) that accelerates the motor from
// standstill to the scan speed in ten steps and keeps the speed, writes it
// into the FPGA and switches the sequencer and the motor on. While it runs
// the position is read every 10 ticks; after stop() the motor runs on for
// the run length and then switches itself off. Up to six slot numbers can
// hold the transport (the Pemo uses slot 0).
//
// Main FPGA registers: 112 motor mode, 113 sequence mode (read: motor
// status, bit 5 motor fault), 116 position (32 bits), 120 step number,
// 121 step action, 122 step divider (16 bits), 124 step target (32 bits).
#pragma once

#include "vroslot.h"

#include <cstdint>

class VROStatistic;

// Action byte of a sequence step: bit 0 reverse, bits 1 and 2 mark the
// parts of the sequence, bit 7 flags a step.
typedef unsigned char MotorAktion;

enum PemoTransportState {
    TRANSPORT_INIT = 0,
    TRANSPORT_IDLE = 1,
    TRANSPORT_RUN = 2,
    TRANSPORT_ERROR = 100,
    TRANSPORT_RECOVER = 101,
    TRANSPORT_USELESS = 200,
};

// Run command (the module's pending-command field).
enum PemoTransportCommand {
    TRANSPORT_CMD_NONE = 0,
    TRANSPORT_CMD_RUN = 1,
    TRANSPORT_CMD_RUN_OUT = 2,
    TRANSPORT_CMD_HALTED = 3,
};

class PemoTransport : public VROTransport {
public:
    struct Step {
        uint16_t divider = 0;
        MotorAktion action = 0;
        int32_t position = 0; // steps
    };

    PemoTransport();
    // Speed 0, sequencer and motor off.
    ~PemoTransport() override;

    const char *createStateName(int s) override;
    // "opmode", "pos", "Speed", "Distance", "MaintenanceDistance".
    void initProps() override;
    int execute() override;
    // Steps per second; negative runs in reverse. Above 36000 the default
    // 17000 is taken. Writes no register.
    int setSpeed(double v) override;
    double getSpeed() override;
    // 0, or -11 for a slot number outside 0..5.
    int start(int n) override;
    int stop(int n) override;
    int halt() override;
    int isBusy(int n) override;
    using VROBase::isBusy;

    void connect(VROStatistic *statistic) { stat = statistic; }
    void Init();
    int isRunning(int n);
    int CalcTransportSeq();
    int CalcRampe(double dS, double vStart, double vEnd, double start, int lastFlagged, int reverse);
    int addSequenceStep(double position, double v, MotorAktion a, int flagged);
    // Writes the steps left into the FPGA, as many as one tick allows:
    // 1 when all are written (or the sequencer is off), else 0.
    int Prepare();
    int WriteModus(unsigned char v);
    int WriteSequenzMode();
    int SetNextSeqNo(unsigned char k);
    int GetMotorStatus(unsigned char *status);
    int readPos();
    int writePos(int p);

    // Clock divider of a speed in steps per second: 1 000 000 / v rounded,
    // held within the register's 1..65535 (no division by 0 in the FPGA).
    static uint16_t stepDivider(double v);

    // State for the slot, the console and tests.
    unsigned char getMotorMode() const { return motorMode; }
    unsigned char getSequenceMode() const { return sequenceMode; }
    int getStepCount() const { return stepCount; }
    const Step &getStep(int i) const { return steps[i & 0xFF]; }
    int getRunningMask() const { return runningMask; }
    int getRunLengthSteps() const { return runLengthSteps; }
    int getRunCommand() const { return pendingCommand; }
    uint16_t getDivider() const { return divider; }
    const PropInfo &speedRecord() const { return propInfo[0]; }
    const PropInfo &distanceRecord() const { return propInfo[1]; }

private:
    // Position in metres as motor steps (0 without a step size).
    int32_t toSteps(double metres) const;
    // Adds the run since the last zero position to TransportRun_mm.
    void countRun();
    void motorOff();

    VROStatistic *stat = nullptr;
    unsigned char motorMode = 0;
    unsigned char sequenceMode = 0;
    MotorAktion action = 0;
    Step steps[256];
    unsigned char stepCount = 0;
    unsigned char nextStep = 0;
    uint16_t divider = 0;
    int runningMask = 0;
    int runLengthSteps = 0;
    int runOutStart[6] = {0, 0, 0, 0, 0, 0};
    int lastPos = 0;
    unsigned long lastTime = 0;
    long posProp = 0;
    long maintenanceProp = 0;
    long maintenanceSeen = 0;
};
