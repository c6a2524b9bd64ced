#include "pemoviewctrl.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "ini2.h"
#include "pemoconsole.h"
#include "pemomodel.h"
#include "scannerpath.h"
#include "simpemoboard.h"

pemoviewctrl::pemoviewctrl() = default;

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

void pemoviewctrl::parseParameters(int argc, char **argv)
{
    std::vector<char *> args;
    for (int i = 0; i < argc; ++i) {
        if (i > 0 && argv[i] && strcmp(argv[i], kSimulationSwitch) == 0)
            continue;
        args.push_back(argv[i]);
    }
    args.push_back(nullptr);
    vroctrl::parseParameters(static_cast<int>(args.size()) - 1, args.data());
}

void pemoviewctrl::printHelp(const char *name)
{
    vroctrl::printHelp(name);
    printf("  %-9s run on the simulated Pemo board and storage card (needs SCANNER_ROOT)\n\n", kSimulationSwitch);
}

bool pemoviewctrl::simulationSelected(int argc, char **argv)
{
    for (int i = 1; i < argc && argv; ++i)
        if (argv[i] && strcmp(argv[i], kSimulationSwitch) == 0)
            return true;
    ini2 device(scannerPath("/opt/device.ini").c_str());
    long on = 0;
    device.get("System", "Simulation", &on, 0L);
    return on != 0;
}

int pemoviewctrl::installSimulationFiles()
{
    int r = 0;
    const char *const folders[] = {"/opt", "/opt/log", "/mnt/SD1", PemoModel::kCardFolder};
    for (const char *folder : folders)
        if (r == 0)
            r = makeFixedFolder(folder);
    if (r == 0)
        r = installFixedFile("/opt/device.ini", kPemoDeviceIni);
    if (r == 0)
        r = installFixedFile("/opt/modes.default", kPemoModesDefault);
    return r;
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
    board.setPlateScript(static_cast<int>(count), static_cast<unsigned>(delay * 1000.0), plate);
}
