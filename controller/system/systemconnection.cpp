// The client connection of the system module, its connection watchdog and
// the services that come with the action list (service actions, connection
// information, eraser switch, maintenance and disk-space checks).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "scannerpath.h"
#include "systemtext.h"
#include "vroctrl.h"
#include "vrodisplay.h"
#include "vroglobals.h"
#include "vroimagepool.h"
#include "vroio.h"
#include "vroport.h"
#include "vrosampler.h"
#include "vroscanmanager.h"
#include "vrostatistic.h"
#include "vrosystem.h"
#include "zqtools.h"

namespace {

const char* const DEVICE_INI = "/opt/device.ini";
const char* const MODES_INI = "/opt/modes.ini";
const char* const MODES_DEFAULT = "/opt/modes.default";

// A mode file whose text is shorter than this counts as missing.
const size_t MIN_TEXT = 10;

// Connection information is refreshed at most this often (ticks).
const unsigned long CONN_INFO_PERIOD = 500;

// Screen parameter of the display that shows the connection.
const int PARAM_IP = 2;

// Display flag of a connected client.
const unsigned LED_CONNECTED = 0x0400;

// Also kept in ipText like a real address, so losing the address counts as a change in
// refreshConnectionInformation.
const char* const NO_ADDRESS = "??:??:??:??";

// An entry may be empty: readAddress then gives the placeholder and readInterface gives "unknown".
VRONetworkInfo networkInfo;

// The address of the linked interface into ipText-sized text: 0, or -1 with
// the placeholder.
int readAddress(char* out, size_t capacity)
{
    char text[64] = "";
    int r = -1;
    if (networkInfo.getAddress)
        r = networkInfo.getAddress(text);
    text[sizeof text - 1] = 0;
    // A getter that reports success but leaves the text empty counts as failed too.
    if (r != 0 || !text[0]) {
        copyText(text, sizeof text, NO_ADDRESS);
        r = -1;
    }
    copyText(out, capacity, text);
    return r;
}

std::string readInterface()
{
    char* name = nullptr;
    if (networkInfo.getInterface && networkInfo.getInterface(&name) == 0 && name)
        return name;
    return "unknown";
}

} // namespace

void setNetworkInfo(const VRONetworkInfo& functions)
{
    networkInfo = functions;
}

void useLoopbackNetworkInfo()
{
    VRONetworkInfo loopback;
    loopback.getAddress = [](char* text) {
        copyText(text, 16, "127.0.0.1");
        return 0;
    };
    loopback.getInterface = [](char** name) {
        // Static, because the caller reads the name through the pointer after this function has
        // returned.
        static char lo[] = "lo";
        *name = lo;
        return 0;
    };
    setNetworkInfo(loopback);
}

// Takes a client by setting the connected flag, selecting mode 0 and lighting the display flag;
// the state machine is not moved here. Returns 0 when taken, -7 when a client is connected or
// plates are in work, -1022 during initialisation and -1020 for a state not listed.
int VROSystem::connectDevice()
{
    const char* fn = __PRETTY_FUNCTION__;
    slog(7, "%s", fn);
    int r;
    switch (getState()) {
    case SYS_INIT:
        r = -1022;
        break;
    case SYS_IDLE:
    case SYS_INITWAIT:
    case SYS_ERROR:
    case SYS_USELESS:
    case SYS_SERVICE:
    // CONNECTED with nobody connected: a Disconnect that the main loop has
    // not taken yet; the new client is taken as it would be a moment later,
    // in IDLE.
    case SYS_CONNECTED:
        if (connected) {
            r = -7;
        } else {
            connected = 1;
            mode = 0;
            display->set(0x0400);
            r = 0;
        }
        break;
    // Refused even when nobody is connected: disconnectDevice clears the flag at once but only
    // requests the stop, so a new client gets -7 until the state machine has left these states.
    case SYS_STARTUP:
    case SYS_CAPTURING:
    case SYS_STOPPING:
    case SYS_CAPTURE_IDLE:
    case SYS_RECOVER:
        r = -7;
        break;
    default:
        r = -1020;
        break;
    }
    slog(7, "%s exit %d", fn, r);
    return r;
}

// Ends the session whatever it returns: the watchdog, flag, session texts and scan-manager job are
// cleared in each case. The result is -10007 when a stop had to be requested first, 0 when an idle
// client left, and -1020 when nobody was connected.
int VROSystem::disconnectDevice()
{
    const char* fn = __PRETTY_FUNCTION__;
    slog(7, "%s entry state=%s", fn, getStateName(-1));
    int r;
    int s = getState();
    // Relies on the numeric order of the state constants; a state inserted between these two would
    // be treated as a running capture.
    if (s >= SYS_STARTUP && s <= SYS_CAPTURE_IDLE) {
        if (imagePool->hasRecoverImagesAbility()) {
            // Finish the plates in progress; the image pool keeps their
            // images.
            pendingCommand = SYSCMD_STOP_REQUEST;
            // Must be read before gImageCreationMode is zeroed further down, otherwise the
            // recovery branch would be taken in image creation mode as well.
            if (!gImageCreationMode) {
                sampler->setTransferMode(2);
                imagePool->recoverImages();
            }
        } else {
            pendingCommand = SYSCMD_STOP;
        }
        armStandbyTimer(fn);
        r = -10007;
    } else {
        r = connected ? 0 : -1020;
    }
    // A disabled watchdog reports no trigger, so the departed client cannot time out afterwards.
    watchdog.disable();
    connected = 0;
    display->clear(0x0400);
    gImageCreationMode = 0;
    // The image-find configuration takes these four texts whenever they are set, so values left
    // here could end up in the configuration of the next client.
    setGlobalString(&pAppId, nullptr);
    setGlobalString(&pUserId, nullptr);
    setGlobalString(&pImageId, nullptr);
    setGlobalString(&pExtHeader, nullptr);
    clearScanManagerJob();
    slog(7, "%s exit %d", fn, r);
    return r;
}

int VROSystem::hasConnectionWatchdogTriggered()
{
    return watchdog.hasTriggered() ? 1 : 0;
}

int VROSystem::resetWatchdog()
{
    watchdog.reset();
    return 0;
}

// The operating time is compared in seconds: an interval of 100 hours gives 360000, and
// maintenance is due from 360001 on. Either counter alone is enough, and a limit of 0 makes it due
// as soon as its counter leaves zero.
bool VROSystem::isMaintenanceNeeded()
{
    // Counted from the last maintenance (action 40), not from the first day.
    unsigned long onTime = statistic->sinceLastService(STAT_SYSTEM_ON_TIME);
    unsigned long transportRun = statistic->sinceLastService(STAT_TRANSPORT_RUN);
    return onTime > static_cast<unsigned long>(maintenanceInterval) * 3600UL ||
           transportRun > static_cast<unsigned long>(maintenanceTransport) * 1000UL;
}

// ---------------------------------------------------------------------------
// Service actions
// ---------------------------------------------------------------------------

int VROSystem::action(int id)
{
    const char* fn = __PRETTY_FUNCTION__;
    slog(7, "%s %d", fn, id);
    int r = 0;
    const int slotCount = slots.getCount();
    switch (id) {
    case 1:
        slog(5, "%s: leaving service mode", fn);
        setOpmode(0);
        break;
    case 2:
        slog(5, "%s: entering service mode", fn);
        setOpmode(1);
        break;
    case 5:
        slog(5, "%s: entering oszilloskop mode", fn);
        setOpmode(2);
        break;
    case 6:
        slog(5, "%s: leaving oszilloskop mode", fn);
        setOpmode(0);
        break;
    case 20:
        slog(7, "%s: confirming warnings", fn);
        confirmWarnings(0);
        break;
    case 50:
        slog(5, "%s: resetting modes", fn);
        r = resetModes();
        break;
    case 100:
        slog(5, "%s: clear scanner of image plates", fn);
        r = clearScanner();
        break;
    case 101:
        slog(5, "%s: error recover requested", fn);
        r = recover();
        break;
    case 204:
        slog(5, "%s: stop pentaprisma drive", fn);
        io->stopPenta();
        // Action 205 does the reverse: the operation mode is set before the drive starts and taken
        // back after it has stopped.
        io->setOpmode(0);
        break;
    case 205:
        slog(5, "%s: start pentaprisma drive", fn);
        io->setOpmode(1);
        io->startPenta(1);
        break;
    case 206:
        slog(5, "%s: switch off PMT voltage", fn);
        io->stopPmt();
        break;
    case 207:
        slog(5, "%s: switch on PMT voltage", fn);
        io->startPmt();
        break;
    case 300:
        slog(5, "%s: stopping eraser", fn);
        for (int i = 0; i < slotCount; ++i)
            erasor->stop(i);
        break;
    case 301:
        slog(5, "%s: starting eraser", fn);
        for (int i = 0; i < slotCount; ++i) {
            // Enabled before started. Action 300 only stops the erasers and leaves them enabled,
            // unlike setErasorState(0), which also disables them.
            erasor->enable(i, 1);
            erasor->start(i);
        }
        break;
    case 700:
        slog(5, "%s: stop pentaprisma drive together with laser", fn);
        // The laser goes off before the drive stops, and action 701 switches it on only after the
        // drive was started. Keep both orders, so that the laser is not on while the drive is
        // being stopped or has yet to be started.
        io->setLaser(0);
        io->stopPenta();
        io->setOpmode(0);
        break;
    case 701:
        slog(5, "%s: start pentaprisma drive together with laser", fn);
        io->setOpmode(1);
        io->startPenta(1);
        io->setLaser(1);
        break;
    case 782:
        slog(5, "%s: stop laser. Laser is OFF now", fn);
        io->setLaser(0);
        break;
    case 783:
        slog(4, "%s: start LASER. LASER is ON NOW!", fn);
        io->setLaser(1);
        break;
    case 800:
        // A toggle that works only in service mode, which action 2 enters. A display mode other
        // than 0 or 1 is left alone and still gives 0.
        if (getOpmode() != 1) {
            r = -1020;
        } else if (display->getOpmode() == 0) {
            display->setOpmode(1);
        } else if (display->getOpmode() == 1) {
            display->setOpmode(0);
        }
        break;
    case 1000:
        slog(5, "%s: restarting system", fn);
        // Has to come before exit, which ends the process: the closing log line and the return
        // below are not reached for this action.
        statistic->Backup();
        // Whatever runs the controller starts it again.
        exit(0);
    case 1002:
        slog(5, "%s SYSTEM_ASSEMBLYMODE", fn);
        // When the mode is already on, the settings file is not written again, the change counter
        // stays put and the result is 0. Action 1003 writes in any case.
        if (assemblyMode == 0) {
            slog(5, "%s enabling assembly mode", fn);
            r = setAssemblyMode(1);
        }
        break;
    case 1003:
        slog(5, "%s SYSTEM_OPERATIONMODE", fn);
        slog(5, "%s disabling assembly mode", fn);
        r = setAssemblyMode(0);
        break;
    default:
        r = -21;
        break;
    }
    slog(5, "%s %d = %d", fn, id, r);
    return r;
}

int VROSystem::resetModes()
{
    const char* fn = __PRETTY_FUNCTION__;
    // The factory set replaces the modes only when it is there; a missing
    // or broken default file leaves the modes as they are.
    ini2 defaults(MODES_DEFAULT);
    if (std::strlen(defaults.getBuffer()) < MIN_TEXT) {
        slog(3, "%s %s is corrupted / missing, modes not reset", fn, MODES_DEFAULT);
        return -11;
    }
    // A copy of the modes in memory, put back if copying the defaults or writing the file fails,
    // so that a failed reset does not leave the new set active.
    ini2 before;
    before.copyFrom(modes);
    int r = modes.copyFrom(defaults);
    if (r == 0)
        r = writeIni(modes, MODES_INI);
    if (r != 0) {
        modes.copyFrom(before);
        // Callers get a negative code for a failure: -3 passes through, while a positive 5 becomes
        // -11.
        return r < 0 ? r : -11;
    }
    ++gConfigurationChangeCount;
    return 0;
}

// Keeps the document, the file and assemblyMode in step: the file is written only when the set
// succeeded, a failure of either restores the document, and the member changes last.
int VROSystem::setAssemblyMode(int on)
{
    ini2 before;
    before.copyFrom(device);
    if (device.set("System", "StopAtInit", on) < 0 || writeIni(device, DEVICE_INI) != 0) {
        device.copyFrom(before);
        return -11;
    }
    ++gConfigurationChangeCount;
    assemblyMode = on;
    return 0;
}

int VROSystem::getActionList(char** text, int* size, int filter)
{
    // The section is rebuilt on each call; without the removal, entries of a longer earlier list
    // would remain behind the new ones. Numbers count only the matching actions: if the first and
    // third match the filter, they get 0 and 1, and cnt is 2. A filter of 0 gives an empty list
    // with cnt 0.
    actionText.remove("Actions");
    int n = 0;
    char key[256];
    for (const actElement& a : actions) {
        if ((a.mask & filter) == 0)
            continue;
        actionText.set("Actions", ini2::index(key, "Action#", n), static_cast<long>(a.id));
        actionText.set("Actions", ini2::index(key, "ActionHint#", n), a.hint);
        ++n;
    }
    actionText.set("Actions", "cnt", static_cast<long>(n));
    char* buffer = actionText.getBuffer();
    // The size includes the terminating zero. The text handed out is actionText's own buffer, so
    // the caller must not free it and should take what it needs before the list is built again.
    const int length = static_cast<int>(std::strlen(buffer)) + 1;
    if (text)
        *text = buffer;
    if (size)
        *size = length;
    slog(7, "%s %d", __PRETTY_FUNCTION__, length);
    return 0;
}

// ---------------------------------------------------------------------------
// Connection information
// ---------------------------------------------------------------------------

int VROSystem::initConnectionInformation()
{
    slog(5, "initConnectionInformation()");
    // Bit 0 selects the network; without it the connection is shown as USB and no address is read.
    if (communicationType & 1) {
        const int r = readAddress(ipText, sizeof ipText);
        // Without an address the display shows the bare label, while gInterface still gets the
        // placeholder.
        std::string shown = "IP:";
        if (r == 0)
            shown = std::string("IP: ") + ipText;
        display->setScreenParameter(PARAM_IP, shown);
        setGlobalArray(gInterface, (std::string("TCP: ") + ipText).c_str());
        copyText(interfaceName, sizeof interfaceName, readInterface().c_str());
        slog(5, "Network interface: %s", interfaceName);
    } else {
        setGlobalArray(gInterface, "USB");
        interfaceName[0] = 0;
        display->setScreenParameter(PARAM_IP, std::string("using USB"));
    }
    slog(5, "Network IP adress: %s", ipText);
    ++gConfigurationChangeCount;
    return 0;
}

int VROSystem::refreshConnectionInformation()
{
    // At 10 ms a tick, 500 ticks let the network be asked about every 5 seconds, however often
    // this is called. USB has nothing to refresh.
    if (!(communicationType & 1) || !vroIsTimeOver(connInfoTime, CONN_INFO_PERIOD))
        return 0;
    connInfoTime = vroGetTime();
    bool changed = false;
    const std::string name = readInterface();
    if (name != interfaceName) {
        slog(5, "Network interface changed from %s to %s", interfaceName, name.c_str());
        copyText(interfaceName, sizeof interfaceName, name.c_str());
        changed = true;
    }
    // The same size as ipText, so both texts are cut at the same length; with a larger buffer, an
    // overlong address would differ from its stored form at every refresh.
    char address[sizeof ipText];
    readAddress(address, sizeof address);
    if (std::strcmp(address, ipText) != 0) {
        slog(5, "IP address changed from %s to %s", ipText, address);
        copyText(ipText, sizeof ipText, address);
        changed = true;
    }
    // Name and address changing together advance the counter once.
    if (changed) {
        ++gConfigurationChangeCount;
        display->setScreenParameter(PARAM_IP, std::string("IP: ") + ipText);
        setGlobalArray(gInterface, (std::string("TCP: ") + ipText).c_str());
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Eraser switch
// ---------------------------------------------------------------------------

int VROSystem::getErasorState(int slot)
{
    switch (getState()) {
    case SYS_CAPTURE_IDLE:
    case SYS_CAPTURING:
    case SYS_STOPPING:
        // While plates are in work the live switch of the slot counts, since setErasorState may
        // have changed it. In other states the slot is ignored and the selected mode decides, with
        // 1 when it has no EraseEnable.
        return erasor->isEnabled(slot);
    default:
        break;
    }
    int enabled = 1;
    modes.get(modeSection(mode).c_str(), "EraseEnable", &enabled, 1);
    return enabled;
}

int VROSystem::setErasorState(int on)
{
    const char* fn = __PRETTY_FUNCTION__;
    const int slotCount = slots.getCount();
    if (on) {
        // Switching on skips busy slots and only enables the erasers without starting them.
        // Switching off reaches busy slots too.
        for (int i = 0; i < slotCount; ++i) {
            if (slots.isSlotBusy(i))
                continue;
            slog(5, "%s: Eraser of Slot %d was switched ON by user", fn, i);
            erasor->enable(i, 1);
        }
    } else {
        slog(5, "%s: All erasers were switched OFF by user", fn);
        for (int i = 0; i < slotCount; ++i) {
            erasor->enable(i, 0);
            erasor->stop(i);
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Maintenance
// ---------------------------------------------------------------------------

int VROSystem::setMaintenanceInterval(int hours)
{
    slog(5, "%s changing  maintenance interval from %d to %d", __PRETTY_FUNCTION__, maintenanceInterval, hours);
    // The member follows only after the file was written, so a failure leaves the old interval in
    // force and the setting unchanged.
    if (storeUserSetting("MaintenanceInterval", hours) != 0)
        return -11;
    maintenanceInterval = hours;
    return 0;
}

int VROSystem::setMaintenanceEnabled(int enabled)
{
    slog(5, "%s changing maintenance surveillance from %d to %d", __PRETTY_FUNCTION__,
         gIsMaintenanceSurveillanceEnabled, enabled);
    if (storeUserSetting("MaintenanceEnabled", enabled) != 0)
        return -11;
    gIsMaintenanceSurveillanceEnabled = enabled;
    return 0;
}

int VROSystem::getMaintenanceInterval()
{
    return maintenanceInterval;
}

// Changes one key of [UserSettings] in memory and on disk together: if either step fails, the
// earlier document is restored, the counter stays as it was and the result is -11.
int VROSystem::storeUserSetting(const char* key, int value)
{
    ini2 before;
    before.copyFrom(device);
    if (device.set("UserSettings", key, value) < 0 || writeIni(device, DEVICE_INI) != 0) {
        device.copyFrom(before);
        return -11;
    }
    ++gConfigurationChangeCount;
    return 0;
}

// ---------------------------------------------------------------------------
// Disk space and scan-manager job
// ---------------------------------------------------------------------------

int VROSystem::checkMemory()
{
    int required = 200;
    device.get("Storage", "RequiredSpaceLeft", &required, 200);
    char tempPath[1024] = "/mnt/SD1";
    device.get("Storage", "TempPath", tempPath, "/mnt/SD1");
    if (!hasSpaceLeft(tempPath, required))
        return -11;
    // Images go to the storage path only in this mode, so that place is checked only then; the
    // temporary path is checked in both cases.
    if (gImageCreationMode) {
        char imagePath[1024] = "/mnt/card";
        device.get("Storage", "Path", imagePath, "/mnt/card");
        if (!hasSpaceLeft(imagePath, required))
            return -11;
    }
    return 0;
}

bool VROSystem::hasSpaceLeft(const char* fixedPath, int requiredMb)
{
    // DiskFree asks /bin/df with the path as its one argument; no shell.
    const uint64_t freeMb = DiskFree(scannerPath(fixedPath).c_str()) >> 20;
    // The shift rounds down to whole MB: with 200 required, 209715200 free bytes give 200 and
    // pass, one byte less gives 199 and fails. A negative requirement counts as 0, because the
    // cast would otherwise turn it into a huge number.
    if (freeMb < static_cast<uint64_t>(requiredMb < 0 ? 0 : requiredMb)) {
        slog(3, "%s Not enough disk space left on %s with %dMB (%dMB required)", "checkMemory", fixedPath,
             static_cast<int>(freeMb), requiredMb);
        return false;
    }
    return true;
}

int VROSystem::clearScanManagerJob()
{
    if (!gSmActiveJobId[0])
        return 0;
    char id[sizeof gSmActiveJobId];
    // Copied first because removeJob needs the id after the global is emptied. Emptying it before
    // the removal means the job counts as inactive even when no manager is found.
    copyText(id, sizeof id, gSmActiveJobId);
    gSmActiveJobId[0] = 0;
    // The cast gives null when the registered object is absent or of another type; the job is then
    // only forgotten here.
    if (VROScanManager* manager = dynamic_cast<VROScanManager*>(vroctrl::getSystemObject(ENTITY_SCANMANAGER)))
        manager->removeJob(id);
    return 0;
}
