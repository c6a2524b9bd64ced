// State handlers of the system module.
//
// ENTRY and EXIT run inside stateTransition, so no handler asks for a
// transition in those steps. A handler ignores the step kinds it does not
// name.
#include <string>

#include "i2cdev.h"
#include "i2cdevices.h"
#include "vrodisplay.h"
#include "vroglobals.h"
#include "vroimagepool.h"
#include "vroio.h"
#include "vroport.h"
#include "vrosampler.h"
#include "vrostatistic.h"
#include "vrosystem.h"

namespace {

// Display LED bits of the system.
const unsigned LED_ALL = 0xFF00;
// LED_0100 is lit at the entry of INIT and goes out when INITWAIT moves on to IDLE. LED_0200 has
// no clear of its own in these handlers; it goes out with LED_ALL, whose mask 0xFF00 covers this
// bit and the four below.
const unsigned LED_0100 = 0x0100;
const unsigned LED_0200 = 0x0200;
const unsigned LED_CONNECTED = 0x0400;
const unsigned LED_ERROR = 0x0800;
const unsigned LED_SPIN_DOWN = 0x8000;

// Ticks a stop request is given to finish the plates in progress.
const unsigned long kStoppingTicks = 6000;

// Display screens and screen parameters.
const int SCREEN_STARTUP = 0;
const int SCREEN_READY = 1;
const int SCREEN_STATUSBAR = 2;
const int SCREEN_ERROR = 4;
const int SCREEN_CLEAR = 5;
const int PARAM_REFNO = 0;
const int PARAM_SERNO = 1;
const int PARAM_TITLE = 4;
const int PARAM_PROGRESS = 5;
const int PARAM_PROGRESS_END = 6;
const int PARAM_CODE = 8;

} // namespace

// Entry only prepares the display; the start-up work is done in the first DO step. Init must come
// before setup, because setup copies the members that Init filled from device.ini. A failure
// records its code and ends in USELESS.
int VROSystem::do_INIT(StateAction a)
{
    if (a == ENTRY) {
        display->clear(LED_ALL);
        display->set(LED_0200);
        display->set(LED_0100);
        if (connected)
            display->set(LED_CONNECTED);
        initConnectionInformation();
        return 0;
    }
    if (a != DO)
        return 0;

    // The counter is seeded before Init because loading the ini files can already raise it: when
    // modes.ini is rebuilt from the defaults it goes up by one. Seeded afterwards, that step would
    // be lost.
    gConfigurationChangeCount = static_cast<int>(statistic->getEvent(STAT_SYSTEM_ON_TIME));
    slog(7, "DS_SETUP: initialize configuration change count to value %d", gConfigurationChangeCount);

    int r = Init();
    // The code is that of Init itself: -11 when an ini file could not be loaded, -20 when Blanknum
    // lies outside 0 to 16.
    if (r != 0) {
        slog(3, "DS_SETUP: function Init() failed, can't continue without parameters loaded!");
        setError(r, 0);
        display->clear(LED_0100);
        stateTransition(SYS_USELESS);
        return r;
    }
    mode = SYS_START_MODE;
    r = setup(mode, 0, 0, 0);
    if (isErrorCode(r)) {
        slog(3, "DS_SETUP: function setup() failed for Mode 0x80000001, can't continue!");
        setError(-3, 0);
        display->clear(LED_0100);
        stateTransition(SYS_USELESS);
        return -3;
    }
    // useStandby is 1 for standby on, 0 for off and -1 when device.ini has no such key. Init has
    // already stopped the penta for 1, so both other values start it here.
    if (useStandby != 1)
        io->startPenta(1);
    slots.Init(assemblyMode);

    char refNo[1024] = "";
    char serNo[1024] = "";
    device.get("System", "DeviceRefNo", refNo, "");
    device.get("System", "DeviceSerNo", serNo, "");
    display->setScreenParameter(PARAM_REFNO, std::string(refNo));
    display->setScreenParameter(PARAM_SERNO, std::string(serNo));
    display->showScreen(SCREEN_STARTUP, 0);
    imagePool->Init(0);
    stateTransition(SYS_INITWAIT);
    return 0;
}

// Polled by DO until the slots and the image pool that INIT started are no longer busy. The slot
// error is tested before the busy test, so a faulty slot ends the wait even while something is
// still working.
int VROSystem::do_INITWAIT(StateAction a)
{
    if (a != DO)
        return 0;
    if (slots.haveError()) {
        slog(3, "DS_INITWAIT: slot tells an error, going useless!");
        setError(-1153, 0);
        display->clear(LED_0100);
        stateTransition(SYS_USELESS);
        return 0;
    }
    if (slots.isBusy() || imagePool->isBusy())
        return 0;
    int t = temperatureCheck(true);
    if (t != 0) {
        slog(3, "%s temperature too high = %d", getStateName(-1), t);
        sampler->stop();
        setError(t, 0);
        stateTransition(SYS_USELESS);
        return 0;
    }
    // A due maintenance does not hold up the start. Its warning is set only when no other warning
    // stands, so an earlier one is not overwritten.
    if (isMaintenanceNeeded() && gIsMaintenanceSurveillanceEnabled) {
        slog(5, "%s: Maintenance of the device is waiting.", getStateName(-1));
        if (getWarning() == 0)
            setWarning(-10018);
    }
    display->clear(LED_0100);
    stateTransition(SYS_IDLE);
    return 0;
}

int VROSystem::do_IDLE(StateAction a)
{
    if (a == ENTRY) {
        bufferWarning = 0;
        // No client waits for a command left from the last session (a stop
        // request of a disconnect that STOPPING had no use for); it would
        // refuse the next client's start.
        pendingCommand = SYSCMD_NONE;
        display->showScreen(SCREEN_READY, 0);
        return 0;
    }
    if (a != DO)
        return 0;
    if (connected) {
        slots.prepare();
        stateTransition(SYS_CONNECTED);
        return 0;
    }
    standbyCheck();
    return 0;
}

// A lost connection is tested before the start command, so a start that is still pending when the
// client has gone does not begin a scan; the entry of IDLE then drops it.
int VROSystem::do_CONNECTED(StateAction a)
{
    if (a == ENTRY) {
        if (slots.isBusy())
            slots.stop();
        // Only these two specific codes are cleared on a new connection; a different warning or
        // statistic error stays as it is.
        if (getWarning() == -10000)
            setWarning(0);
        if (statistic->getError() == -200)
            statistic->setError(0, 0);
        return 0;
    }
    if (a != DO)
        return 0;
    if (!connected) {
        slots.off();
        stateTransition(SYS_IDLE);
    } else if (checkCommand(SYSCMD_START)) {
        stateTransition(SYS_STARTUP);
    } else {
        standbyCheck();
    }
    return 0;
}

// Runs the whole start of a scan in one DO step. The failure branches undo nothing themselves:
// they set the code and go to ERROR, whose entry disables the watchdog and stops the slots and the
// image session.
int VROSystem::do_STARTUP(StateAction a)
{
    if (a != DO)
        return 0;
    const char* name = getStateName(-1);

    if (checkMemory() != 0) {
        slog(3, "%s check disk space faild", name);
        setError(-78, 0);
        stateTransition(SYS_ERROR);
        return 0;
    }

    // Picks one of three transfer modes: 0 sends to the remote host, 1 writes to tempFilePath for
    // a polling client, 2 writes there within an image session. For example, gImageCreationMode 0
    // with gPollMode 1 gives mode 1, the one case that enables the watchdog. CAPTURE_IDLE later
    // tests for mode 2 to choose its way out.
    if (!gImageCreationMode) {
        sampler->clearImageInfos();
        if (!gPollMode) {
            sampler->setTransferMode(0);
            sampler->setDestination(gRemoteHost);
        } else {
            sampler->setTransferMode(1);
            sampler->setDestination(tempFilePath);
            if (watchdogEnabled)
                watchdog.enable();
        }
    } else {
        imagePool->startImageSession();
        sampler->setTransferMode(2);
        sampler->setDestination(tempFilePath);
    }

    // The start passes calibrate as 1 and no plate size; the set-up for an arriving plate in
    // CAPTURE_IDLE passes 0 and the size. The recorded error is -1026 whatever setup returned, so
    // the real code is found only in the log.
    int r = setup(mode, 1, 0, 0);
    if (isErrorCode(r)) {
        slog(3, "%s setup(%d) failed with err=%d", name, mode, r);
        setError(-1026, 0);
        stateTransition(SYS_ERROR);
        return 0;
    }

    // With laser power 0 or in opmode 2 the sampler starts at once. Otherwise its first start is
    // the one in CAPTURE_IDLE, when a slot becomes busy.
    if (io->getLaserPower() == 0 || getOpmode() == 2) {
        r = sampler->start();
        if (isErrorCode(r)) {
            slog(3, "%s sample->start() failed with err=%d", name, r);
            setError(-1153, 0);
            stateTransition(SYS_ERROR);
            return 0;
        }
    }

    r = slots.start();
    if (r != 0) {
        slog(3, "%s slot->start() failed with err=%d", name, r);
        setError(r, 0);
        stateTransition(SYS_ERROR);
        return 0;
    }

    io->startPenta(1);

    int t = temperatureCheck(false);
    if (t != 0) {
        slog(3, "%s temperature too high = %d", name, t);
        setError(t, 0);
        stateTransition(SYS_ERROR);
        return 0;
    }
    stateTransition(SYS_CAPTURE_IDLE);
    return 0;
}

// Waits between plates; CAPTURING returns here after each one. A timeout of 100 ticks, one second,
// checks the temperature and is started again after a good result. In DO a pending stop is handled
// before a coming plate, so no new plate is begun once a stop was asked for.
int VROSystem::do_CAPTURE_IDLE(StateAction a)
{
    const char* name = getStateName(-1);
    if (a == ENTRY) {
        scanFinishedSeen = 0;
        startStateTimeout(100);
        return 0;
    }
    if (a == STATE_TIMEOUT) {
        int t = temperatureCheck(false);
        if (t != 0) {
            slog(3, "%s temperature too high = %d", name, t);
            setError(t, 0);
            stateTransition(SYS_ERROR);
        } else {
            startStateTimeout(100);
        }
        return 0;
    }
    if (a != DO)
        return 0;

    // pendingCommand is compared directly so that both kinds of stop take this branch. If the
    // sampler is running, SYSCMD_STOP is left for STOPPING, which checks for it and then halts the
    // sampler without waiting for the plates.
    if (pendingCommand == SYSCMD_STOP || pendingCommand == SYSCMD_STOP_REQUEST) {
        checkCommand(SYSCMD_STOP_REQUEST);
        slots.stop();
        io->setPmtVoltage(0);
        if (sampler->isRunning()) {
            stateTransition(SYS_STOPPING);
            return 0;
        }
        checkCommand(SYSCMD_STOP);
        // Mode 2 goes through STOPPING, which waits until the image pool has finished writing. The
        // other modes have nothing to wait for and return to CONNECTED directly.
        if (sampler->getTransferMode() == 2) {
            stateTransition(SYS_STOPPING);
        } else {
            watchdog.disable();
            imagePool->stopImageSession();
            stateTransition(SYS_CONNECTED);
        }
        return 0;
    }

    if (!slots.isBusy())
        return 0;

    // A plate is coming. A single slot that knows the plate size lets the
    // set-up fit the line window to the plate.
    long width = 0;
    long height = 0;
    if (slots.getCount() == 1 && slots[0]->getIpSize(&width, &height) == 0) {
        // A size below zero or above the maximum becomes the maximum. While maxIpWidth still has
        // the 0 that Init gave it, a width of 350 becomes 0, the value the other set-up calls pass
        // for no known size.
        if (width < 0 || width > maxIpWidth)
            width = maxIpWidth;
        if (height < 0 || height > maxIpHeight)
            height = maxIpHeight;
        // setup hands the eraser to the set-up sequence, so the enable state of slot 0 is read
        // before and written back after it. Whatever the sequence does to it, the state from
        // before this plate stays in force.
        int eraseEnabled = erasor->isEnabled(0);
        int r = setup(mode, 0, width, height);
        if (isErrorCode(r)) {
            slog(3, "%s setup(%d) failed with err=%d", name, mode, r);
            setError(-1026, 0);
            stateTransition(SYS_ERROR);
            return 0;
        }
        erasor->enable(0, eraseEnabled ? 1 : 0);
        io->startPenta(1);
    }
    int r = sampler->start();
    if (isErrorCode(r)) {
        slog(3, "%s sample->start() failed with err=%d", name, r);
        setError(-1153, 0);
        stateTransition(SYS_ERROR);
        return 0;
    }
    // For a mode with startOnce the slots are stopped as soon as the sampler runs for this plate;
    // CAPTURING then also asks the sampler to stop when the scan has finished.
    if (startOnce)
        slots.stop();
    stateTransition(SYS_CAPTURING);
    return 0;
}

// Follows one plate to its end. A stop request does not break the plate off: the slots are stopped
// and STOPPING lets the scan finish.
int VROSystem::do_CAPTURING(StateAction a)
{
    if (a != DO)
        return 0;
    if (pendingCommand == SYSCMD_STOP || pendingCommand == SYSCMD_STOP_REQUEST) {
        checkCommand(SYSCMD_STOP_REQUEST);
        slots.stop();
        stateTransition(SYS_STOPPING);
        return 0;
    }
    checkFifo();
    // The end takes at least two DO steps. With the buffer empty and the scan finished, the lower
    // branch notifies the sampler once and sets scanFinishedSeen; a later step that finds the
    // slots idle takes this branch and stops the sampler. Without the flag, notifyIdle would be
    // repeated at each step.
    if (bufferLevel == 0 && !slots.isBusy() && scanFinishedSeen) {
        sampler->stop();
        stateTransition(SYS_CAPTURE_IDLE);
    } else if (bufferLevel == 0 && slots.isScanFinished() && !scanFinishedSeen) {
        if (startOnce)
            sampler->requestStop();
        sampler->notifyIdle();
        scanFinishedSeen = 1;
    }
    return 0;
}

// Ends a scan in order: plates, sampler, then image pool. scanFinishedSeen is not reset on entry,
// so a scan end already seen in CAPTURING is not notified a second time.
int VROSystem::do_STOPPING(StateAction a)
{
    if (a == ENTRY) {
        stoppingSamplerStopped = 0;
        startStateTimeout(kStoppingTicks);
        return 0;
    }
    if (a == STATE_TIMEOUT) {
        // Only the image pool is still writing: its images are kept.
        if (stoppingSamplerStopped) {
            startStateTimeout(kStoppingTicks);
            return 0;
        }
        // The plates in progress did not come to an end (a transport that
        // does not stop, a slot that stays busy): the scan is ended by force
        // and the scanner waits in ERROR, which Recover leaves.
        slog(3, "%s stop not finished after %d s: transport and sampler halted", getStateName(-1),
             static_cast<int>(kStoppingTicks / 100));
        transport->halt();
        sampler->halt();
        imagePool->stopImageSession();
        setError(-1153, 0);
        stateTransition(SYS_ERROR);
        return 0;
    }
    if (a != DO)
        return 0;
    // A SYSCMD_STOP cuts the waiting short: the sampler is halted and the state left at once, even
    // if the slots or the image pool are still busy.
    if (checkCommand(SYSCMD_STOP)) {
        sampler->halt();
        imagePool->stopImageSession();
        watchdog.disable();
        stateTransition(SYS_CONNECTED);
        return 0;
    }
    // This test stands before the block that sets stoppingSamplerStopped, so the image pool is
    // first looked at one DO step after its session was stopped.
    if (stoppingSamplerStopped && !imagePool->isBusy()) {
        watchdog.disable();
        stateTransition(SYS_CONNECTED);
        return 0;
    }
    checkFifo();
    if (bufferLevel == 0 && !slots.isBusy() && scanFinishedSeen && !stoppingSamplerStopped) {
        slots.stop();
        sampler->stop();
        imagePool->stopImageSession();
        stoppingSamplerStopped = 1;
    }
    if (bufferLevel == 0 && slots.isScanFinished() && !scanFinishedSeen) {
        sampler->notifyIdle();
        scanFinishedSeen = 1;
    }
    return 0;
}

// Holds the scan with slots and sampler stopped until a Recover command comes, then repeats the
// set-up with calibration and goes on in CAPTURING. Unlike RECOVER, it does not pass through IDLE.
int VROSystem::do_PROBLEM_SOLVE(StateAction a)
{
    const char* name = getStateName(-1);
    switch (a) {
    case ENTRY:
        slots.stop();
        sampler->stop();
        // The timer runs only if an action is waiting, which is then carried out after one second.
        // EXIT drops an action whose time has not come, so it cannot run on a later visit to this
        // state.
        if (delayedAction)
            startStateTimeout(100);
        break;
    case EXIT:
        delayedAction = 0;
        break;
    case STATE_TIMEOUT:
        if (delayedAction) {
            slog(3, "%s performaing delayed action %d", name, delayedAction);
            action(delayedAction);
            delayedAction = 0;
        }
        break;
    case DO: {
        if (!checkCommand(SYSCMD_RECOVER))
            break;
        // setup also applies the transport settings, so a transport that is still moving is halted
        // first.
        if (transport->isBusy(0))
            transport->halt();
        int r = setup(mode, 1, 0, 0);
        if (isErrorCode(r)) {
            slog(3, "%s setup(%d) failed with err=%d", name, mode, r);
            setError(-1026, 0);
            stateTransition(SYS_ERROR);
            break;
        }
        r = sampler->start();
        if (isErrorCode(r)) {
            slog(3, "%s sample->start() failed with err=%d", name, r);
            setError(-1153, 0);
            stateTransition(SYS_ERROR);
            break;
        }
        r = slots.start();
        if (r != 0) {
            slog(3, "%s slot->start() failed with err=%d", name, r);
            setError(r, 0);
            stateTransition(SYS_ERROR);
            break;
        }
        stateTransition(SYS_CAPTURING);
        break;
    }
    default:
        break;
    }
    return 0;
}

// Shuts the scan down whichever state it came from, then waits for Recover. Useless slots or a
// useless sampler are tested before the command, so Recover cannot lead out of that condition.
int VROSystem::do_ERROR(StateAction a)
{
    if (a == ENTRY) {
        watchdog.disable();
        display->set(LED_ERROR);
        slots.stop();
        for (int i = 0; i < slots.getCount(); ++i)
            erasor->stop(i);
        imagePool->stopImageSession();
        // Entry runs inside stateTransition, so a caller has to call setError before it asks for
        // ERROR; set later, the new code would miss this screen and the report below.
        display->setScreenParameter(PARAM_CODE, conditionCode());
        display->showScreen(SCREEN_ERROR, 0);
        appendReportToLogfile();
        startStateTimeout(100);
        return 0;
    }
    if (a == STATE_TIMEOUT) {
        // Checked once a second. Once the penta has been stopped the timer is not started again,
        // so the stop is given once per visit.
        if (useStandby == 1 && io->isPentaRPMReached() && !slots.isBusy())
            io->stopPenta();
        else
            startStateTimeout(100);
        return 0;
    }
    if (a != DO)
        return 0;
    if (slots.areUseless() || sampler->isUseless())
        stateTransition(SYS_USELESS);
    else if (checkCommand(SYSCMD_RECOVER))
        stateTransition(SYS_RECOVER);
    return 0;
}

// Entry starts the recovery of whichever part reports an error; DO then polls the result. If the
// code is not cleared within 3000 ticks, 30 seconds, the state falls back to ERROR.
int VROSystem::do_RECOVER(StateAction a)
{
    if (a == ENTRY) {
        if (slots.hasError())
            slots.recover();
        if (sampler->hasError())
            sampler->recover();
        startStateTimeout(3000);
        return 0;
    }
    if (a == STATE_TIMEOUT) {
        slog(3, "%s: Timeout, going back to error", getStateName(-1));
        stateTransition(SYS_ERROR);
        return 0;
    }
    if (a != DO)
        return 0;
    // -1153 is cleared only when neither slots nor sampler report an error. Other codes need only
    // good temperatures: a -1026 from a failed set-up is cleared at the first DO step with
    // checkTemperatures at 0, while a -1153 with a faulty sampler stays until the timeout.
    if (!slots.haveError() && !sampler->hasError() && code == -1153)
        setError(0, 0);
    if (checkTemperatures() == 0 && code != -1153)
        setError(0, 0);
    if (code == 0) {
        display->clear(LED_ERROR);
        for (int i = 0; i < 6; ++i)
            display->clearSlot(i, 4);
        display->showScreen(SCREEN_CLEAR, 0);
        // The way back leads to IDLE even with a client connected; the next DO step there moves on
        // to CONNECTED. A pending command is dropped on the way.
        stateTransition(SYS_IDLE);
    }
    return 0;
}

// Brings the penta to rest and shows the falling speed as progress. DO is ignored and no step asks
// for a transition, so the timer alone drives this state: first after 1 second, then every 5.
int VROSystem::do_SPIN_DOWN(StateAction a)
{
    const char* name = getStateName(-1);
    if (a == ENTRY) {
        display->clearSlot(0, 0xFF);
        io->setLaserPower(8);
        io->setLaser(1);
        display->clear(LED_ALL);
        display->set(LED_SPIN_DOWN);
        io->stopPenta();
        statistic->Backup();
        waitMilliseconds(450);
        // Waits for a usable speed reading, at most five times 2 ms. If none comes, the display
        // simply starts from the value read next.
        for (int retry = 0; retry < 5 && io->getActualPentaRPM() <= 0; ++retry) {
            slog(7, "%s SOL-Counter not initialized. Still trying. counter=%d retry=%d", name,
                 static_cast<int>(io->getSOLcount()), retry);
            waitMilliseconds(2);
        }
        int setSpeed = io->getPentaRPM();
        // Percentage of the set speed: 3150 of 6300 gives 50. A set speed of 0 shows 0, because
        // the division would give no finite number and converting that to int is undefined.
        int progress = setSpeed != 0 ? static_cast<int>(static_cast<float>(io->getActualPentaRPM()) /
                                                        static_cast<float>(setSpeed) * 100.0f)
                                     : 0;
        display->setScreenParameter(PARAM_PROGRESS, progress);
        display->setScreenParameter(PARAM_TITLE, std::string("SPINDOWN DO NOT MOVE"));
        display->setScreenParameter(PARAM_PROGRESS_END, -1);
        display->showScreen(SCREEN_STATUSBAR, 0);
        startStateTimeout(100);
        return 0;
    }
    if (a == EXIT) {
        display->setScreenParameter(PARAM_TITLE, std::string(""));
        return 0;
    }
    if (a != STATE_TIMEOUT)
        return 0;
    int actual = io->getActualPentaRPM();
    slog(5, "%s Current speed = %d (count=%d)", name, actual, static_cast<int>(io->getSOLcount()));
    int setSpeed = io->getPentaRPM();
    int progress = setSpeed != 0 ? static_cast<int>(static_cast<float>(actual) / static_cast<float>(setSpeed) * 100.0f)
                                 : 0;
    display->setScreenParameter(PARAM_PROGRESS, progress);
    // The timer is started again in either case, so this write is repeated at each timeout while
    // the speed stays below 300.
    if (actual < 300) {
        i2cDev cpuFpga(I2C_ADDR_CPU_FPGA);
        cpuFpga.writeb(FPGA_GPIO, 5, __PRETTY_FUNCTION__, __LINE__);
    }
    startStateTimeout(500);
    return 0;
}

// An end state: only entry does something and no transition is asked for, so a Recover command is
// not looked at here.
int VROSystem::do_USELESS(StateAction a)
{
    if (a != ENTRY)
        return 0;
    display->set(LED_ERROR);
    display->setScreenParameter(PARAM_CODE, conditionCode());
    display->showScreen(SCREEN_ERROR, 0);
    // In opmode 11 the eraser and the transport are left as they are.
    if (getOpmode() != 11) {
        erasor->stop(0);
        transport->halt();
    }
    return 0;
}

// With standby on, the penta is stopped on entry; with useStandby at 0 or -1 it is left as it was.
int VROSystem::do_SERVICE(StateAction a)
{
    if (a == ENTRY && useStandby == 1)
        io->stopPenta();
    return 0;
}
