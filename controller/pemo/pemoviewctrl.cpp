/*
 * Joins the generic controller application to the Pemo: the console add-on is registered before
 * the base class runs, and wiring is passed on to the model. setModel has to come before
 * connectObjects, which otherwise logs and returns -11. The two static functions need no
 * controller object: one names the files the simulation installs, the other turns device settings
 * into the board's plate script.
 */
#include "pemoviewctrl.h"

#include "ini2.h"
#include "pemoconsole.h"
#include "pemomodel.h"
#include "scannerpath.h"
#include "simpemoboard.h"
#include "simphantom.h"

#include <string>

pemoviewctrl::pemoviewctrl() : simulatedctrl("Pemo") {}

pemoviewctrl::~pemoviewctrl() = default;

int pemoviewctrl::main(int argc, char **argv)
{
    // The Pemo's menus, page lines and endurance tests of the console.
    setTestToolAddOn(reinterpret_cast<void *>(addPemoScanTest));
    return vroctrl::main(argc, argv);
}

int pemoviewctrl::connectObjects()
{
    if (!model) {
        slog(0, "%s no model to wire", "connectObjects");
        return -11;
    }
    return model->connectObjects();
}

simulatedctrl::SimulationFiles pemoviewctrl::simulationFiles()
{
    SimulationFiles f;
    f.deviceIni = kPemoDeviceIni;
    f.modesDefault = kPemoModesDefault;
    f.modeDescription = kPemoModeDescription;
    f.cardFolder = PemoModel::kCardFolder;
    return f;
}

void pemoviewctrl::configurePlateScript(SimPemoBoard &board)
{
    ini2 device(scannerPath("/opt/device.ini").c_str());
    long count = -1;
    double delay = 1.0;
    SimPemoBoard::PlateSpec plate;
    device.get("Simulation", "PlateCount", &count, -1L);
    device.get("Simulation", "PlateDelay", &delay, 1.0);
    device.get("Simulation", "PlateWidth", &plate.width, plate.width);
    device.get("Simulation", "PlateLength", &plate.length, plate.length);
    device.get("Simulation", "PlateLeft", &plate.leftDeg, plate.leftDeg);
    // Settings outside what a plate can be fall back to the defaults.
    const SimPemoBoard::PlateSpec standard;
    // Written as a negated range so that NaN, which fails both comparisons, also falls back. The
    // limits are exclusive: a width of 0.2 is replaced.
    if (!(plate.width > 0.001 && plate.width < 0.2))
        plate.width = standard.width;
    if (!(plate.length > 0.001 && plate.length < 0.5))
        plate.length = standard.length;
    if (!(plate.leftDeg >= 0 && plate.leftDeg < 360))
        plate.leftDeg = standard.leftDeg;
    if (!(delay >= 0 && delay <= 600))
        delay = 1.0;
    if (count < -1 || count > 1000000)
        count = -1;
    std::string complaint;
    const SimPlateContent plateContent = simPlateContentSetting(device, &complaint);
    if (!complaint.empty())
        slog(3, "%s", complaint.c_str());
    // Must follow the range checks, since the signal is computed from the corrected width and
    // length.
    plate.value = simPlateSignal(plateContent, plate.width, plate.length);
    // The delay becomes whole milliseconds: 1.5 gives 1500, and the limit of 600 gives 600000.
    board.setPlateScript(static_cast<int>(count), static_cast<unsigned>(delay * 1000.0), plate);
}
