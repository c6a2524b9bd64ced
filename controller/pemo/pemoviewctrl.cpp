#include "pemoviewctrl.h"

#include "ini2.h"
#include "pemoconsole.h"
#include "pemomodel.h"
#include "scannerpath.h"
#include "simpemoboard.h"
#include "simphantom.h"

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
    char content[1024] = ""; // ini2 fills up to 1024 bytes
    SimPlateContent plateContent = SimPlateContent::Phantom;
    device.get("Simulation", "PlateContent", content, "phantom");
    if (!simPlateContentFromText(content, plateContent))
        slog(3, "[Simulation] PlateContent=%s is neither phantom nor gradient: the plates show the phantom", content);
    plate.value = simPlateSignal(plateContent, plate.width, plate.length);
    board.setPlateScript(static_cast<int>(count), static_cast<unsigned>(delay * 1000.0), plate);
}
