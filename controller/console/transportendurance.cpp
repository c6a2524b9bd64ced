// The transport endurance test shared by the model add-ons.
#include "transportendurance.h"

#include "consolebridge.h"
#include "edendurance.h"
#include "vroctrl.h"
#include "vroglobals.h"
#include "vroslot.h"
#include "vrostatistic.h"
#include "vrosystem.h"

// Runs a drive-and-pause cycle on the transport from one shared state. Start saves the old speed
// and sets the transport going, each Step then either waits out a pause or measures the way, and
// Stop puts the saved speed back, so Start must come first. The kilometres and the broken-band
// flag outlive Start and Stop; Reset clears them.
TransportEnduranceState transportEndurance;

namespace {

void setSpeed(double v)
{
    if (VROTransport* t = enduranceTransport())
        t->setSpeed(v);
}

void setOpmode(int mode)
{
    if (sysctrl)
        sysctrl->setOpmode(mode);
}

void backup()
{
    if (statistic)
        statistic->Backup();
}

} // namespace

VROTransport* enduranceTransport()
{
    // Null also when the object found there is of another type, so callers test the result.
    return dynamic_cast<VROTransport*>(vroctrl::getSystemObject(ENTITY_TRANSPORT));
}

void transportEnduranceStart(const TransportEnduranceSetup& setup)
{
    TransportEnduranceState& s = transportEndurance;
    setOpmode(11);
    VROTransport* t = enduranceTransport();
    // Read before the test speed overwrites it; 0.0 without a transport.
    s.oldSpeed = t ? t->getSpeed() : 0.0;
    setSpeed(setup.speed);
    VRO_Action(201);
    slog(5, "%s", "Set Speed of transport unit");
    s.restartPending = false;
    s.bandTimer = vroGetTime();
}

void transportEnduranceStop()
{
    transportEndurance.restartPending = false;
    setSpeed(transportEndurance.oldSpeed);
    setOpmode(0);
    VRO_Action(200);
}

void transportEnduranceStep(const TransportEnduranceSetup& setup)
{
    TransportEnduranceState& s = transportEndurance;
    VROTransport* t = enduranceTransport();
    if (s.restartPending) {
        if (edTicksSince(s.restartStamp) >= setup.pauseTicks) {
            s.restartPending = false;
            setSpeed(setup.speed);
            slog(5, "%s", "Set Speed of transport unit");
            backup();
            VRO_Action(201);
        }
    } else if (t) {
        const double position = t->getRealPos();
        if (position >= setup.restartMetres) {
            // Adds the whole position, not a difference, so each run has to count from zero: 500 m
            // adds 0.5 km.
            s.kilometres += position / 1000.0;
            slog(5, setup.restartText, s.kilometres);
            VRO_Action(200);
            // While this is set the position is not looked at, so one run is added only once.
            s.restartPending = true;
            s.restartStamp = vroGetTime();
        }
    }
    // Checked during a pause too; without a bandSeen function the timer is not refreshed here.
    if (setup.bandSeen && setup.bandSeen()) {
        s.bandTimer = vroGetTime();
    } else if (!s.bandBroken && edTicksSince(s.bandTimer) > setup.bandTimeoutTicks) {
        // Reported once per run of the program; a restart still waiting
        // does not set the transport going again.
        s.bandBroken = true;
        s.restartPending = false;
        slog(3, "%s", setup.brokenText);
        slog(4, "%s", setup.stoppedText);
        backup();
        VRO_Action(200);
    }
}

void transportEnduranceReset()
{
    transportEndurance = TransportEnduranceState();
    transportEndurance.bandTimer = vroGetTime();
}
