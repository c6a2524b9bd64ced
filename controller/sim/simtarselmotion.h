// Mechanics of the simulated Tarsel board: the motion sequencer of the main
// FPGA that drives the transport's stepper motor, and the image plates that
// lie in the four entries until the transport has carried them through.
//
// Motion sequencer (registers TARSEL_FPGA_MOTOR_MODE to
// TARSEL_FPGA_STEP_TARGET + 3):
// - The step table holds up to 256 steps (clock divider, target position,
//   action byte). A step is loaded by writing its index to the step index
//   register and then its fields; every field write changes the step at the
//   index the register holds. Writing step i makes the table i + 1 steps
//   long, so a table written from step 0 on ends after its last step.
// - A write to the sequence register with bit 7 set starts the sequence
//   from the step in the index register; the motor moves only while the
//   motor-on bit of the mode register is set and the drive has no fault.
// - In the running sequence the motor moves at 1,000,000 / divider steps per
//   second of simulated time, upwards or (mode bit reverse) downwards, until
//   the position has reached or passed the step's target in that direction;
//   then the next step follows. A step whose action has bit 7 (last) stops
//   the motor at its target. After the table's last step, and when bit 7 of
//   the sequence register is cleared, the motor runs on at the speed it had
//   (free run) as long as the motor is on. Switched on without a sequence,
//   it runs at the speed of the step in the index register.
// - The position counter counts the motor steps (signed 32 bits); it is
//   latched when its first byte is read and set by writing it.
// - Read, the sequence register gives the motor status: bit 7 the sequence
//   runs, bit 5 drive fault, bit 0 the motor moves.
//
// Plates: a plate put at entry i blocks the slot barrier i, and the size
// barriers of its size mask, until the transport has moved it by its length
// (in motor steps, in either direction); then it has passed and is counted
// as carried through from that entry. Past its barrier it moves on inside
// the scanner for the run-out (setRunOut) before it is gone. Every plate that lies in an entry
// moves while the motor moves (the four entries share the transport),
// except a plate left lying, which stays until it is taken away.
#pragma once

#include <cstdint>
#include <vector>

struct SimMotionStep {
    uint16_t divider = 0;
    int32_t target = 0;
    uint8_t action = 0;
};

class SimTarselMotion {
public:
    // Brings the motion up to nowMs (simulated milliseconds) and returns the
    // motor steps moved since the last call (positive, whatever the
    // direction).
    double advance(uint64_t nowMs);

    // Register writes of the main FPGA, after advance(). regs holds the
    // register file with the new values.
    void written(uint8_t reg, const uint8_t *regs);
    // The motor status read from the sequence register.
    uint8_t status() const;
    // The position counter as it reads now.
    int32_t position() const;

    void setDriveFault(bool fault) { driveFault = fault; }
    bool hasDriveFault() const { return driveFault; }

    bool motorOn() const { return (mode & 0x01) != 0; }
    bool reverse() const { return (mode & 0x04) != 0; }
    bool sequenceRunning() const { return sequenceActive; }
    // The step the sequence is in (or was in when it ended).
    int currentStep() const { return current; }
    // Steps per second the motor runs at now (0 while it stands).
    double speed() const;
    uint8_t modeByte() const { return mode; }
    uint8_t sequenceByte() const { return sequence; }
    int stepCount() const { return length; }
    SimMotionStep step(int i) const;

private:
    uint16_t runningDivider() const;
    bool moving() const;
    void completeStep();

    SimMotionStep table[256];
    int length = 0;
    uint8_t mode = 0;
    uint8_t sequence = 0;
    bool driveFault = false;
    bool sequenceActive = false;
    bool stoppedAtLast = false;
    int current = 0;
    uint16_t freeDivider = 0;
    double pos = 0.0;
    uint64_t lastMs = 0;
    bool started = false;
};

class SimPlates {
public:
    static constexpr uint32_t kDefaultLength = 20000;

    // A plate at entry 0..3 that blocks the size barriers of sizeMask
    // (bit 0 size barrier 1 .. bit 2 size barrier 3) until the transport has
    // moved it by length motor steps. Other entries are ignored. A plate of
    // span 2 (a Kanvo plate) lies across the entry and the next one and
    // blocks both slot barriers; it counts as the plate of its first entry.
    void put(int entry, uint8_t sizeMask, uint32_t length, int span = 1);
    // A plate that the transport does not take: it stays in the entry until
    // it is taken away.
    void leave(int entry, uint8_t sizeMask);
    // Takes away every plate of the entry.
    void remove(int entry);
    // Motor steps a plate that has passed its barrier still moves inside
    // the scanner (0 at start: it is gone at once).
    void setRunOut(double steps) { runOut = steps > 0 ? steps : 0.0; }

    // A plate the transport moves, at its barrier or past it.
    struct Moving {
        int entry;
        double travelled; // motor steps since it was put
        double length;    // motor steps
    };
    std::vector<Moving> moving() const;
    // Moves every plate that the transport takes by steps.
    void carry(double steps);

    // The light-barrier bits the plates block (slot barriers in bits 0..3,
    // size barriers in bits 4..6).
    uint8_t barrierBits() const;
    int inEntry(int entry) const;
    unsigned through(int entry) const;
    // Steps the oldest plate of the entry has moved (0 without a plate).
    double travelled(int entry) const;

private:
    struct Plate {
        int entry;
        uint8_t sizeMask;
        int span;
        double length;
        double travelled;
        bool lying;
        bool past; // has passed its barrier
    };
    std::vector<Plate> plates;
    double runOut = 0.0;
    unsigned passed[4] = {0, 0, 0, 0};
};
