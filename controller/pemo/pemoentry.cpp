/*
 * Runs the plate entry as a state machine over inputs polled from the main FPGA. The request
 * methods only choose a drive command and a state and return; repeated calls of execute() then
 * read the sensors, send the command byte, look for a blocked drive or a missing cover, and move
 * on when the sensors confirm a step. Faults end in the error state, which recover() leaves by way
 * of the start-up check. Init() has to be called before the start-up sequence runs.
 */
#include "pemoentry.h"

#include "i2cdev.h"
#include "i2cdevices.h"
#include "vroglobals.h"
#include "vrostatistic.h"

#include <cerrno>
#include <cstring>

namespace {
// Values of getDriveStatus(). Blocked leads to the error state; closing matters only for a log
// line in execute().
const int DRIVE_BLOCKED = 7;
const int DRIVE_CLOSING = 3;
} // namespace

PemoEntry::PemoEntry()
{
    lastRead = 0;
    readInterval = 20;
    prepared = 0;
    PemoEntry::initProps();
    opmode = 0;
    stateInit(ENTRY_INIT);
    setEntity(ENTITY_ENTRY);
    setInstance(255);
    entityWord[1] = 1;
}

PemoEntry::~PemoEntry() = default;

const char *PemoEntry::createStateName(int s)
{
    switch (s) {
    case ENTRY_INIT:
        return "INIT";
    case ENTRY_INIT_WAIT:
        return "INIT_WAIT";
    case ENTRY_INIT_SLIDER:
        return "INIT_SLIDER";
    case ENTRY_MOVETO_INITIALIZING:
        return "MOVETO_INITIALIZING";
    case ENTRY_INITIALIZING:
        return "INITIALIZING";
    case ENTRY_WAITFOR_REMOVEIP:
        return "WAITFOR_REMOVEIP";
    case ENTRY_ES_OPENFOR_REMOVEIP:
        return "ES_OPENFOR_REMOVEIP";
    case ENTRY_IDLE:
        return "IDLE";
    case ENTRY_OPEN:
        return "OPEN";
    case ENTRY_LOCK:
        return "LOCK";
    case ENTRY_MOVE:
        return "MOVE";
    case ENTRY_RUN:
        return "RUN";
    case ENTRY_ERROR:
        return "ERROR";
    case ENTRY_RECOVER:
        return "RECOVER";
    case ENTRY_USELESS:
        return "USELESS";
    case ENTRY_MOVETO_CLEAN:
        return "MOVETO_CLEAN";
    case ENTRY_SERVICE_CLEAN:
        return "SERVICE (CLEAN)";
    default:
        return VROPort::createStateName(s);
    }
}

void PemoEntry::initProps()
{
    cleanUpProps();
    addProperty("opmode", &opmode);
    addProperty("input", &inputProp);
    addProperty("output", &outputProp);
    static const char *const names[8] = {"SliderFront",  "SliderCenter", "SliderBack", "FoilDetLeft",
                                         "FoilDetRight", "FoilDetTop",   "Cover",      "Excenter"};
    for (int i = 0; i < 8; ++i)
        addProperty(names[i], &sensors[i]);
}

// Starts the start-up sequence from whatever state the entry is in. The timer bounds the wait for
// an empty entry in INIT_WAIT.
int PemoEntry::Init(int)
{
    command(ENTRY_CMD_STOP);
    startTimer(1000);
    stateInit(ENTRY_INIT_WAIT);
    return 0;
}

// Counts and sets the error but leaves the state alone; the caller makes the transition to
// ENTRY_ERROR itself.
void PemoEntry::fault(int c)
{
    if (stat)
        stat->Event(STAT_ERROR_ENTRY_BLOCKED, 1, c);
    setError(c, 0);
}

// A pending error blocks the requests below, except in opmode 11, which also skips the drive and
// cover checks of execute().
bool PemoEntry::refused()
{
    return hasError() != 0 && getOpmode() != 11;
}

// Goes to IDLE at once, without the wait for the eccentric that off() and reject() get through
// ENTRY_MOVE.
int PemoEntry::home()
{
    if (refused())
        return -11;
    if (getState() == ENTRY_IDLE)
        return 0;
    command(ENTRY_CMD_CLOSE);
    stateTransition(ENTRY_IDLE);
    return 0;
}

// The result 0 means accepted, not open: with a plate in the way the entry first gives it back and
// opens once it is gone. The top detector does not count in LOCK, the side detectors always do.
// The prepared flag makes IDLE poll every 5 instead of 200.
int PemoEntry::prepare()
{
    if (refused())
        return -11;
    prepared = 1;
    if ((foilTop() && getState() != ENTRY_LOCK) || foilLeft() || foilRight()) {
        slog(4, "%s Es befindet sich noch eine Folie im Entry", getEntityName());
        command(ENTRY_CMD_FORWARD);
        stateTransition(ENTRY_WAITFOR_REMOVEIP);
    } else {
        command(ENTRY_CMD_OPEN);
        stateTransition(ENTRY_IDLE);
    }
    return 0;
}

int PemoEntry::off()
{
    if (refused())
        return -11;
    prepared = 0;
    command(ENTRY_CMD_CLOSE);
    stateTransition(ENTRY_MOVE);
    return 0;
}

// Counted only when accepted. ENTRY_RUN then waits for the closed eccentric and for the plate to
// leave the top detector before it goes to LOCK.
int PemoEntry::feedIn()
{
    if (refused())
        return -11;
    if (stat)
        stat->Event(STAT_ENTRY_FEEDS_1, 1, 0);
    command(ENTRY_CMD_CLOSE);
    stateTransition(ENTRY_RUN);
    return 0;
}

// Closes like off() but keeps the prepared flag, so IDLE goes on polling at the fast rate.
int PemoEntry::reject()
{
    if (refused())
        return -11;
    command(ENTRY_CMD_CLOSE);
    stateTransition(ENTRY_MOVE);
    return 0;
}

int PemoEntry::isBusy()
{
    const int s = getState();
    return s == ENTRY_INITIALIZING || s == ENTRY_MOVE || s == ENTRY_RUN ? 1 : 0;
}

// Tells the state, not the sensors: prepare() also ends in IDLE, with the open command given.
int PemoEntry::isHome()
{
    return getState() == ENTRY_IDLE ? 1 : 0;
}

int PemoEntry::isPrepared()
{
    return getState() == ENTRY_OPEN ? 1 : 0;
}

int PemoEntry::isPending()
{
    return foilTop() ? 1 : 0;
}

// 2 when both side detectors see the plate, 1 when one does. The top detector is left to
// isPending().
int PemoEntry::isFoilIn()
{
    if (foilLeft() && foilRight())
        return 2;
    return foilLeft() || foilRight() ? 1 : 0;
}

// Acts only in the error state, yet returns 0 in the others too. The timer limits how long RECOVER
// waits for its conditions.
int PemoEntry::recover()
{
    if (getState() == ENTRY_ERROR) {
        startTimer(3000);
        stateTransition(ENTRY_RECOVER);
    }
    return 0;
}

void PemoEntry::translateio()
{
    // errno is cleared before each read, so a failure that leaves it unset is logged as EIO and
    // not with an older error.
    i2cDev fpga(I2C_ADDR_MAIN_FPGA);
    errno = 0;
    if (fpga.readb(PEMO_FPGA_ENTRY_STATUS, &input2, __func__, __LINE__) != 0)
        slog(3, "%s", std::strerror(errno != 0 ? errno : EIO));
    errno = 0;
    if (fpga.readb(PEMO_FPGA_ENTRY_INPUTS, &input1, __func__, __LINE__) != 0)
        slog(3, "%s", std::strerror(errno != 0 ? errno : EIO));
    for (int i = 0; i < 8; ++i)
        sensors[i] = sensor(i) ? 1 : 0;
    // input1 is the low byte: 0x12 with input2 0x03 gives 0x0312.
    inputProp = static_cast<long>(input1) | static_cast<long>(input2) << 8;
    outputProp = output;
    fpga.writeb(PEMO_FPGA_ENTRY_DRIVE, output, __func__, __LINE__);
}

void PemoEntry::writeCommand()
{
    i2cDev fpga(I2C_ADDR_MAIN_FPGA);
    outputProp = output;
    fpga.writeb(PEMO_FPGA_ENTRY_DRIVE, output, __func__, __LINE__);
}

// The ranges compare state numbers, so a new state placed between existing ones takes over their
// interval.
unsigned long PemoEntry::intervalFor(int s) const
{
    if ((s >= ENTRY_INIT && s <= ENTRY_WAITFOR_REMOVEIP) || s == ENTRY_MOVETO_CLEAN)
        return 25;
    if (s == ENTRY_IDLE)
        return prepared ? 5 : 200;
    if (s >= ENTRY_OPEN && s <= ENTRY_RUN)
        return 15;
    return 200;
}

int PemoEntry::execute()
{
    readInterval = intervalFor(getState());
    const unsigned long now = vroGetTime();
    // The 32-bit difference survives a wrap of the clock: from 0xFFFFFFF0 to 0x10 it is 32.
    // Setting lastRead to now also marks the inputs as fresh for the closing decision in
    // MOVETO_INITIALIZING.
    if (static_cast<uint32_t>(now - lastRead) >= readInterval) {
        lastRead = now;
        translateio();
    }

    const int drive = getDriveStatus();
    // Comes before the state step and ends the call, so a drive still blocked in RECOVER falls
    // back to the error state at once, without waiting for the timeout there.
    if (drive == DRIVE_BLOCKED && getState() != ENTRY_ERROR && getOpmode() != 11) {
        fault(-1116);
        command(ENTRY_CMD_STOP);
        stateTransition(ENTRY_ERROR);
        return 0;
    }
    // The states listed first are left out because the entry is already in error or recovering, or
    // is being cleaned, where the cover may be off; RECOVER and SERVICE_CLEAN test the cover
    // themselves.
    switch (getState()) {
    case ENTRY_ERROR:
    case ENTRY_RECOVER:
    case ENTRY_USELESS:
    case ENTRY_MOVETO_CLEAN:
    case ENTRY_SERVICE_CLEAN:
        break;
    default:
        if (coverMissing() && getOpmode() != 11) {
            startTimer(200);
            fault(-1118);
            stateTransition(ENTRY_ERROR);
        }
        break;
    }

    const char *name = getEntityName();
    // Remembering the last step's result logs the line once per closing instead of at every step.
    const bool closing = getState() == ENTRY_MOVE && getCommand() == ENTRY_CMD_CLOSE && drive == DRIVE_CLOSING;
    if (closing && !closingLogged)
        slog(3, "%s CLOSE COMMAND IS THERE", name);
    closingLogged = closing;
    switch (getState()) {
    case ENTRY_INIT:
        command(ENTRY_CMD_STOP);
        break;
    // The timeout is tested first, so an entry that clears too late still faults. An old error is
    // reset only once no detector sees a plate.
    case ENTRY_INIT_WAIT:
        if (hasTimeout()) {
            slog(3, "%s Object in Entry", name);
            fault(-1116);
            startTimer(200);
            stateTransition(ENTRY_ERROR);
        } else if (!anyFoil()) {
            setError(0, 0);
            command(ENTRY_CMD_CLOSE);
            startTimer(400);
            stateTransition(ENTRY_INIT_SLIDER);
        }
        break;
    // The eccentric has to arrive before the timeout, else -1117. Only then does the centre sensor
    // count, as it is what tells a missing slider, -1121.
    case ENTRY_INIT_SLIDER:
        if (hasTimeout()) {
            slog(3, "%s Entry position wrong", name);
            fault(-1117);
            startTimer(200);
            stateTransition(ENTRY_ERROR);
        } else if (!excenter()) {
            // wait for the eccentric
        } else if (!sliderCenter()) {
            slog(3, "%s Slider is missing", name);
            fault(-1121);
            startTimer(200);
            stateTransition(ENTRY_ERROR);
        } else {
            command(ENTRY_CMD_OPEN);
            stopTimer();
            stateTransition(ENTRY_MOVETO_INITIALIZING);
        }
        break;
    case ENTRY_MOVETO_INITIALIZING:
        if (getCommand() == ENTRY_CMD_FORWARD) {
            // Giving back a plate put in while the entry opened: open
            // again once it has been taken out.
            if (!anyFoil())
                command(ENTRY_CMD_OPEN);
        } else if (sliderBack() && foilTop()) {
            // Closing would pull the plate in, and the start-up run would
            // erase it unscanned; waiting for it to go could wait for ever.
            slog(4, "%s A plate was put in during the start-up: it is given back", name);
            command(ENTRY_CMD_FORWARD);
        } else if (sliderBack() && lastRead == now) {
            // Decided on inputs just read and sent at once: a plate put in
            // before the next read would be pulled in by the closing.
            command(ENTRY_CMD_CLOSE);
            // Otherwise the command would wait for the output write of the next translateio(), a
            // whole read interval later.
            writeCommand();
            stateTransition(ENTRY_INITIALIZING);
        }
        break;
    // Reached from the start-up and from RECOVER. The slider is judged only after the eccentric
    // has arrived; opmode 11 accepts a missing one.
    case ENTRY_INITIALIZING:
        if (coverMissing() && getOpmode() != 11) {
            slog(3, "%s Cover is missing", name);
            fault(-1118);
            startTimer(200);
            stateTransition(ENTRY_ERROR);
        } else if (!excenter()) {
            // wait for the eccentric
        } else if (sliderCenter() || getOpmode() == 11) {
            stateTransition(ENTRY_IDLE);
        } else {
            slog(3, "%s Slider is missing", name);
            fault(-1121);
            startTimer(200);
            stateTransition(ENTRY_ERROR);
        }
        break;
    // Waits without a limit until all detectors are clear, then pauses for 200 before opening.
    case ENTRY_WAITFOR_REMOVEIP:
        if (!anyFoil()) {
            startTimer(200);
            stateTransition(ENTRY_ES_OPENFOR_REMOVEIP);
        }
        break;
    case ENTRY_ES_OPENFOR_REMOVEIP:
        if (hasTimeout()) {
            command(ENTRY_CMD_OPEN);
            stateTransition(ENTRY_IDLE);
        }
        break;
    // Opmode 1 leads from here to the cleaning position, unless a side detector still sees a
    // plate.
    case ENTRY_IDLE:
        if (getOpmode() != 1)
            break;
        if (foilLeft() || foilRight()) {
            fault(-1116);
            startTimer(1);
            stateTransition(ENTRY_ERROR);
        } else {
            command(ENTRY_CMD_OPEN);
            stateTransition(ENTRY_MOVETO_CLEAN);
        }
        break;
    case ENTRY_OPEN:
    case ENTRY_LOCK:
        break;
    // Opening is done at the back sensor, closing at the eccentric; with another command the state
    // stays.
    case ENTRY_MOVE:
        if (getCommand() == ENTRY_CMD_OPEN && sliderBack()) {
            stateTransition(ENTRY_OPEN);
        } else if (getCommand() == ENTRY_CMD_CLOSE) {
            if (excenter())
                stateTransition(ENTRY_IDLE);
        }
        break;
    case ENTRY_RUN:
        if (!excenter())
            break; // still closing
        // Both ways end in LOCK, with a plate pulled in or with none there; isFoilIn() tells the
        // two apart afterwards.
        if (foilLeft() || foilRight())
            stateTransition(ENTRY_LOCK);
        else if (!foilTop())
            stateTransition(ENTRY_LOCK);
        break; // only the top detector sees it: wait
    case ENTRY_ERROR:
        // The slider is sent forward once, and only with no plate detected and the slider seen at
        // front or centre. While the drive is blocked this is tried again every 200. No branch
        // here leaves the error state.
        if (getCommand() == ENTRY_CMD_FORWARD || !(sliderFront() || sliderCenter()) || anyFoil())
            break;
        if (hasTimeout()) {
            if (drive != DRIVE_BLOCKED)
                command(ENTRY_CMD_FORWARD);
            else
                startTimer(200);
        }
        break;
    case ENTRY_RECOVER:
        if ((drive != DRIVE_BLOCKED && !coverMissing()) || getOpmode() == 11) {
            command(ENTRY_CMD_CLOSE);
            // The error is cleared before INITIALIZING checks the eccentric and the slider again,
            // which may set a new one.
            setError(0, 0);
            stateTransition(ENTRY_INITIALIZING);
        } else if (hasTimeout()) {
            slog(3, "%s: Timeout, going back to error", getStateName(-1));
            stateTransition(ENTRY_ERROR);
        }
        break;
    case ENTRY_USELESS:
        break;
    // Two stages told apart by the command: open until the slider is at the back, then forward
    // until the centre sensor sees it and the front one does not.
    case ENTRY_MOVETO_CLEAN:
        if (getCommand() == ENTRY_CMD_OPEN && sliderBack())
            command(ENTRY_CMD_FORWARD);
        if (getCommand() == ENTRY_CMD_FORWARD && sliderCenter() && !sliderFront())
            stateTransition(ENTRY_SERVICE_CLEAN);
        break;
    // Stays until opmode is back at 0. Cover, slider and an empty entry are then checked before
    // the entry opens and closes again as in the start-up.
    case ENTRY_SERVICE_CLEAN:
        if (getOpmode() != 0)
            break;
        if (coverMissing() || !sliderCenter()) {
            fault(-1118);
            startTimer(200);
            stateTransition(ENTRY_ERROR);
        } else if (anyFoil()) {
            fault(-1116);
            startTimer(200);
            stateTransition(ENTRY_ERROR);
        } else {
            command(ENTRY_CMD_OPEN);
            stateTransition(ENTRY_MOVETO_INITIALIZING);
        }
        break;
    default:
        fault(-11);
        stateTransition(ENTRY_ERROR);
        break;
    }
    return 0;
}

// -11 stands both for no target and for a request refused because of an error.
int PemoActions::moveEntryClose()
{
    return target ? target->off() : -11;
}

int PemoActions::moveEntryOpen()
{
    return target ? target->prepare() : -11;
}

// Does not touch the target; the cleaning position is reached through opmode 1 in IDLE.
int PemoActions::moveEntryClean()
{
    return -13;
}
