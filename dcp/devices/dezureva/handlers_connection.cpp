// Connection, scan control and watchdog handlers.
#include "handlers.h"

#include "simplewatchdog.h"
#include "vroctrl.h"
#include "vrosystem.h"

namespace dezureva {

int isConnectionWatchdogEnabled = 0;

SimpleWatchdog& connectWatchdog()
{
    // Made disabled; a client switches it on.
    static SimpleWatchdog watchdog(6000);
    return watchdog;
}

bool hasWatchdogTriggered() { return connectWatchdog().hasTriggered(); }

bool connectionWatchdogsExpired()
{
    if (hasWatchdogTriggered())
        return true;
    ModuleLock lock;
    return sysctrl && sysctrl->hasConnectionWatchdogTriggered() != 0;
}

// The connected client is the connection whose Connect installed a clean-up;
// its reads feed both connection watchdogs.
int get_systemState(RemoteDevice* dev, DCValue* v)
{
    const bool client = dev && dev->cleanup;
    int state = 0;
    {
        ModuleLock lock;
        if (client) {
            connectWatchdog().reset();
            if (sysctrl)
                sysctrl->resetWatchdog();
        }
        if (sysctrl)
            state = sysctrl->getState();
    }
    v->type = DC_INT;
    v->value.i = state;
    return 0;
}

int set_connect(RemoteDevice*, DCValue*) { return notAvailable("set_connect"); }

int set_disconnect(RemoteDevice*, DCValue*) { return notAvailable("set_disconnect"); }

int set_start(RemoteDevice*, DCValue*) { return notAvailable("set_start"); }

int set_stop(RemoteDevice*, DCValue*) { return notAvailable("set_stop"); }

int set_stopRequest(RemoteDevice*, DCValue*) { return notAvailable("set_stopRequest"); }

int get_mode(RemoteDevice*, DCValue*) { return notAvailable("get_mode"); }

int set_mode(RemoteDevice*, DCValue*) { return notAvailable("set_mode"); }

int get_PollMode(RemoteDevice*, DCValue*) { return notAvailable("get_PollMode"); }

int set_PollMode(RemoteDevice*, DCValue*) { return notAvailable("set_PollMode"); }

int get_WatchdogEnable(RemoteDevice*, DCValue*) { return notAvailable("get_WatchdogEnable"); }

int set_WatchdogEnable(RemoteDevice*, DCValue*) { return notAvailable("set_WatchdogEnable"); }

int get_WatchdogTimeout(RemoteDevice*, DCValue*) { return notAvailable("get_WatchdogTimeout"); }

} // namespace dezureva
