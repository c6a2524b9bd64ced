// The Pemo's plate entry: a slider driven through an eccentric, three slider
// position sensors, three foil (plate) detectors, the cover sensor and the
// eccentric's sensor on the main FPGA (registers 224 and 228), and the
// three-bit slider drive command (register 231). The module initialises the
// slider at start-up, opens the entry for a plate, pulls an inserted plate
// in, closes the entry, moves the slider to the cleaning position in service
// mode and watches for a blocked drive, a wrong slider position, a missing
// slider and a missing cover. The slot drives it through the port
// operations.
//
// The inputs are read and the command is written at an interval that
// depends on the state (5 to 200 ticks), so a command reaches the drive at
// the next read.
#pragma once

#include "vroport.h"

class VROStatistic;

// States of the entry.
enum PemoEntryState {
    ENTRY_INIT = 0,
    ENTRY_INIT_WAIT = 1,
    ENTRY_INIT_SLIDER = 2,
    ENTRY_MOVETO_INITIALIZING = 3,
    ENTRY_INITIALIZING = 4,
    ENTRY_WAITFOR_REMOVEIP = 5,
    ENTRY_ES_OPENFOR_REMOVEIP = 6,
    ENTRY_IDLE = 7,
    ENTRY_OPEN = 8,
    ENTRY_LOCK = 9,
    ENTRY_MOVE = 10,
    ENTRY_RUN = 11,
    ENTRY_ERROR = 100,
    ENTRY_RECOVER = 101,
    ENTRY_USELESS = 200,
    ENTRY_MOVETO_CLEAN = 201,
    ENTRY_SERVICE_CLEAN = 202,
};

// Slider drive commands (output bits 0-2).
enum PemoEntryCommand {
    ENTRY_CMD_STOP = 0,
    ENTRY_CMD_FORWARD = 1, // cleaning position, releasing a plate
    ENTRY_CMD_CLOSE = 2,   // eccentric to its sensor, slider at centre
    ENTRY_CMD_OPEN = 3,    // slider to the back
};

class PemoEntry : public VROPort {
public:
    PemoEntry();
    ~PemoEntry() override;

    const char *createStateName(int s) override;
    // "opmode", "input", "output" and the eight sensor properties.
    void initProps() override;
    // Command 0, the 1000-tick timer, INIT_WAIT.
    int Init(int) override;
    using VROBase::Init;
    // In ERROR: the 3000-tick timer and RECOVER. 0.
    int recover() override;
    int execute() override;
    int isBusy() override;
    int isHome() override;
    int home() override;
    int isPrepared() override;
    int prepare() override;
    int off() override;
    int isPending() override;
    int feedIn() override;
    int reject() override;
    // 2 when both side detectors see the plate, 1 when one does, else 0.
    int isFoilIn() override;

    void connect(VROStatistic *statistic) { stat = statistic; }
    // Reads both input bytes and writes the output byte.
    void translateio();
    // Writes the output byte alone.
    void writeCommand();

    int getCommand() const { return output & 0x07; }
    int getDriveStatus() const { return (input2 >> 2) & 0x07; }
    unsigned char getInput() const { return input1; }
    int isPreparedFlag() const { return prepared; }
    unsigned long getReadInterval() const { return readInterval; }

private:
    bool sensor(int bit) const { return (input1 >> bit) & 1; }
    bool sliderFront() const { return sensor(0); }
    bool sliderCenter() const { return sensor(1); }
    bool sliderBack() const { return sensor(2); }
    bool foilLeft() const { return sensor(3); }
    bool foilRight() const { return sensor(4); }
    bool foilTop() const { return sensor(5); }
    bool coverMissing() const { return sensor(6); }
    bool excenter() const { return sensor(7); }
    bool anyFoil() const { return foilLeft() || foilRight() || foilTop(); }
    void command(int c) { output = static_cast<unsigned char>(c & 0x07); }
    // Counts the error in ErrorCnt_EntryBlocked and raises it.
    void fault(int code);
    // Commands are refused while the entry has an error (but in a stress run).
    bool refused();
    unsigned long intervalFor(int state) const;

    VROStatistic *stat = nullptr;
    unsigned char input1 = 0;
    unsigned char input2 = 0;
    unsigned char output = 0;
    unsigned char prepared = 0;
    unsigned long lastRead = 0;
    unsigned long readInterval = 20;
    long inputProp = 0;
    long outputProp = 0;
    long sensors[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    // The drive closes on the close command: logged once per such closing.
    bool closingLogged = false;
};

// The service actions 330 to 332 of the system module on the entry object
// of the model.
class PemoEntry;
class PemoActions {
public:
    explicit PemoActions(PemoEntry *entry = nullptr) : target(entry) {}
    virtual ~PemoActions() {}
    void setEntry(PemoEntry *entry) { target = entry; }
    // off() of the entry.
    int moveEntryClose();
    // prepare() of the entry.
    int moveEntryOpen();
    // The Pemo's slider has no cleaning move of its own here: -13.
    int moveEntryClean();

private:
    PemoEntry *target;
};
