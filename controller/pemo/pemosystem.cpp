/*
 * Puts the Pemo's own checks in front of the generic state handlers; the base handler follows
 * unless a check has already changed the state, while do_SERVICE stands on its own. The opmode
 * drives service mode: 1 enters it from idle or connected, 0 leaves it. setup() reads the
 * automatic laser power setting, and do_CAPTURING hands that value to the periodic current check.
 * The power limit in the device settings links the two: a current fault lowers it, and the next
 * setup() clamps the mode's power to it.
 */
#include "pemosystem.h"

#include "pemotransport.h"
#include "vrodisplay.h"
#include "vroglobals.h"
#include "vroio.h"
#include "vrokeyboard.h"
#include "vroslot.h"
#include "vrostatistic.h"

#include <algorithm>
#include <ctime>
#include <string>

namespace {

const unsigned LED_SERVICE = 0x1000;
const unsigned LED_SERVICE_COVER_OFF = 0x2000;

const int SCREEN_SERVICE = 3;
const int SCREEN_CLEAR = 5;
const int PARAM_SERVICE_TEXT = 7;

// Keys of the Pemo keyboard.
const int KEY_SPIN_DOWN = 1;
const int KEY_COVER = 3;
const int KEY_SLIDER_CENTER = 4;
const int EVENT_COVER_TAKEN_OFF = 6;

const char *const kDeviceIni = "/opt/device.ini";
const char *const kModesIni = "/opt/modes.ini";

} // namespace

PemoSystem::PemoSystem()
{
    laserPowerAutomatic = 0;
    lastLaserCheck = vroGetTime();
    setAppId("PemoCTRL");
    // Only the slider ids 330 to 332 have cases of their own in action(); 200, 201 and 51 reach
    // its default branch.
    static const actElement pemoActions[] = {
        {201, "Start image transport", 7},          {200, "Stop image transport", 7},
        {51, "Reset eraser statistic", 3},          {330, "Move slider to closed position", 3},
        {331, "Move slider to opened position", 3}, {332, "Move slider to cleaning position", 3},
    };
    for (const actElement &a : pemoActions)
        actions.push_back(a);
}

PemoSystem::~PemoSystem() = default;

// ---------------------------------------------------------------------------
// State handlers
// ---------------------------------------------------------------------------

int PemoSystem::do_regularTasks()
{
    // In these states the spin-down key is not looked at, so holding it cannot break off a
    // start-up, a capture or a spin-down already under way.
    switch (getState()) {
    case SYS_INIT:
    case SYS_STARTUP:
    case SYS_CAPTURING:
    case SYS_STOPPING:
    case SYS_CAPTURE_IDLE:
    case SYS_INITWAIT:
    case SYS_SPIN_DOWN:
        return VROSystem::do_regularTasks();
    default:
        break;
    }
    // The base's regular tasks are left out of this pass; once the state is SYS_SPIN_DOWN, the
    // list above runs them again.
    if (keyboard && keyboard->getSensorState(KEY_SPIN_DOWN)) {
        stateTransition(SYS_SPIN_DOWN);
        setWarning(-10017);
        return 0;
    }
    return VROSystem::do_regularTasks();
}

int PemoSystem::do_IDLE(StateAction a)
{
    // Only DO tests the mode, so the other actions of this state still reach the base. The text is
    // set before the screen is shown, so that it is there when the screen appears.
    if (a == DO && getOpmode() == 1) {
        display->setScreenParameter(PARAM_SERVICE_TEXT, std::string("SERVICE MODE"));
        display->showScreen(SCREEN_SERVICE, 0);
        stateTransition(SYS_SERVICE);
        return 0;
    }
    return VROSystem::do_IDLE(a);
}

int PemoSystem::do_CONNECTED(StateAction a)
{
    // Same way in as from idle, but leaving service mode leads to SYS_IDLE, not back here.
    if (a == DO && getOpmode() == 1) {
        display->setScreenParameter(PARAM_SERVICE_TEXT, std::string("SERVICE MODE"));
        display->showScreen(SCREEN_SERVICE, 0);
        stateTransition(SYS_SERVICE);
        return 0;
    }
    return VROSystem::do_CONNECTED(a);
}

int PemoSystem::do_STARTUP(StateAction a)
{
    return VROSystem::do_STARTUP(a);
}

int PemoSystem::do_SERVICE(StateAction a)
{
    if (a != DO)
        return 0;
    // The order decides: leaving service mode comes before the cover checks, and the cover event
    // before the sensors. Without the event and without both sensors active, the LEDs stay as they
    // were.
    if (getOpmode() == 0) {
        display->clear(LED_SERVICE | LED_SERVICE_COVER_OFF);
        display->showScreen(SCREEN_CLEAR, 0);
        stateTransition(SYS_IDLE);
    } else if (keyboard && keyboard->isKeyPressed(EVENT_COVER_TAKEN_OFF)) {
        display->clear(LED_SERVICE);
        display->set(LED_SERVICE_COVER_OFF);
    } else if (keyboard && keyboard->getSensorState(KEY_SLIDER_CENTER) && keyboard->getSensorState(KEY_COVER)) {
        display->clear(LED_SERVICE_COVER_OFF);
        display->set(LED_SERVICE);
    }
    return 0;
}

int PemoSystem::do_ERROR(StateAction a)
{
    // Hands the reported power back to the setter, so the level is set again without a new one
    // being chosen.
    if (a == ENTRY)
        io->setLaserPower(io->getLaserPower());
    return VROSystem::do_ERROR(a);
}

int PemoSystem::do_CAPTURE_IDLE(StateAction a)
{
    if (a == EXIT) {
        io->setLaserPower(io->getLaserPower());
        if (!io->isPentaRPMReached())
            display->showScreen(SCREEN_CLEAR, 0);
    }
    return VROSystem::do_CAPTURE_IDLE(a);
}

int PemoSystem::do_CAPTURING(StateAction a)
{
    if (a == DO && vroIsTimeOver(lastLaserCheck, kLaserCheckTicks - 1)) {
        // The interval restarts before the check, whatever its result. A fault that cannot be
        // lowered away goes to SYS_ERROR without the base's capture step.
        lastLaserCheck = vroGetTime();
        if (automaticLaserPowerControl(static_cast<int>(laserPowerAutomatic)) < 0) {
            setError(-1171, 0);
            stateTransition(SYS_ERROR);
            return 0;
        }
    }
    return VROSystem::do_CAPTURING(a);
}

// ---------------------------------------------------------------------------
// Temperatures and laser
// ---------------------------------------------------------------------------

int PemoSystem::checkTemperatures()
{
    const int eraser = static_cast<int>(io->getEraserTemp());
    const int board = static_cast<int>(io->getSystemTemp());
    const char *name = getEntityName();
    int result = 0;
    if (eraser > erasorTempMax) {
        slog(3, "%s Eraser overtemperature %i deg.C (max. %i deg.C)", name, eraser, erasorTempMax);
        result = -1150;
    } else if (eraser > erasorTempWarn) {
        slog(4, "%s High eraser-temperature %i deg.C (warning. %i deg.C)", name, eraser, erasorTempWarn);
        result = -10008;
    }
    // The board is tested last and overwrites the eraser's result: with both too hot, both are
    // logged but only -1010 is returned.
    if (board > systemTempMax) {
        slog(3, "%s Mainboard overtemperature %i deg.C (max. %i deg.C)", name, board, systemTempMax);
        result = -1010;
    }
    // A result that is neither an error nor 0 leaves the fan at its level, so a fan started by an
    // overtemperature is not switched back while the eraser is still warm.
    if (isErrorCode(result))
        io->setFanSpeed(1);
    else if (result == 0)
        io->setFanSpeed(0);
    return result;
}

int PemoSystem::automaticLaserPowerControl(int enabled)
{
    const bool fault = io->getLaserError() < 0;
    const int board = static_cast<int>(io->getSystemTemp());
    const char *name = getEntityName();
    // With the automatic off, a laser error ends the scan whatever the board temperature is.
    if (!enabled) {
        if (fault) {
            slog(3, "%s Problem with laser current detected", name);
            return -11;
        }
        return 0;
    }
    // A warm board explains the current; it is not taken for a laser fault.
    if (!fault || board >= laserTempWarn - 5)
        return 0;
    long limit = 0;
    if (device.get("Laser", "PowerStepLimit", &limit, 0L) != 0) {
        // Without a limit there is no power step to take away: the fault
        // ends the scan.
        slog(3, "%s Problem with laser current detected, no PowerStepLimit to reduce", name);
        return -11;
    }
    // At limit 5 a fault still lowers it to 4; the next fault finds 4 and ends the scan.
    if (limit <= kLowestPowerStepLimit) {
        slog(3, "%s Can not reduce Laser power from %d", name, static_cast<int>(limit));
        return -11;
    }
    const long lowered = limit - 1;
    // The laser never runs brighter after a current fault than before it.
    const int power = io->getLaserPower();
    // From limit 10 the new limit is 9: a power of 10 drops to 9, a power of 7 stays at 7.
    io->setLaserPower(static_cast<int>(power > 0 && power < lowered ? power : lowered));
    // The file is written only after the setting was stored, which keeps the lower limit beyond
    // this run. The result stays 0 so that the capture goes on.
    if (device.set("Laser", "PowerStepLimit", lowered) >= 0) {
        slog(5, "%s Reduce maximum Laser power from %d to %d ret=%d", name, static_cast<int>(limit),
             static_cast<int>(lowered), 0);
        writeIni(device, kDeviceIni);
    }
    return 0;
}

int PemoSystem::setup(int modeId, int calibrate, long widthMm, long heightMm)
{
    const std::string section = modeSection(modeId);
    laserPowerAutomatic = 0;
    // A missing key gives 0, which turns off both the clamp below and the reduction while
    // capturing.
    device.get("UserSettings", "LaserPowerAutomatic", &laserPowerAutomatic, 0L);
    if (laserPowerAutomatic) {
        long limit = 0;
        long power = 0;
        // Both keys must be present. With limit 6, a mode power of 8 is rewritten to 6 and saved,
        // so later set-ups of this mode start from 6 as well; a power of 6 is left alone.
        if (device.get("Laser", "PowerStepLimit", &limit, 0L) == 0 &&
            modes.get(section.c_str(), "Laser", &power, 0L) == 0 && power > limit) {
            slog(3, "%s Laserpower=%d to high", getEntityName(), static_cast<int>(power));
            // The key exists: its comment is set apart from the value.
            modes.set(section.c_str(), "Laser", limit);
            modes.setComment(section.c_str(), "Laser", "Reduce Laser power by FW");
            writeIni(modes, kModesIni);
        }
    }
    return VROSystem::setup(modeId, calibrate, widthMm, heightMm);
}

// ---------------------------------------------------------------------------
// Service actions
// ---------------------------------------------------------------------------

int PemoSystem::action(int id)
{
    const char *fn = __PRETTY_FUNCTION__;
    slog(7, "%s %d", fn, id);
    int r = 0;
    switch (id) {
    case 330:
        slog(5, "%s: move entry slider to closed position", fn);
        r = entryActions.moveEntryClose();
        break;
    case 331:
        slog(5, "%s: move entry slider to opened position", fn);
        r = entryActions.moveEntryOpen();
        break;
    case 332:
        slog(5, "%s: move entry slider to cleaning position", fn);
        r = entryActions.moveEntryClean();
        break;
    default:
        // The helpers are asked in turn and the base gets the id only if both decline it. An id
        // taken by a helper returns 0.
        if (!transportEntryAction(id, fn) && !serviceCounterAction(id, fn))
            r = VROSystem::action(id);
        break;
    }
    slog(6, "%s %d = %d", fn, id, r);
    return r;
}
