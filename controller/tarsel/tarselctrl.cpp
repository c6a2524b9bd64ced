/*
 * Runs the shared controller with this model's console add-on, wiring and default files, and turns
 * the device settings into the simulated board's plate script. The add-on is registered before the
 * base main runs, and the wiring needs setModel to have been called first. The settings code is
 * static and keeps nothing in the application object: it reads, replaces unusable values and hands
 * the results to the board.
 */
#include "tarselctrl.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ini2.h"
#include "scannerpath.h"
#include "simtarselboard.h"
#include "tarselconsole.h"
#include "tarselmodel.h"

tarselctrl::tarselctrl() : simulatedctrl("Tarsel")
{
    firmwareVersion = kFirmwareVersion;
}

tarselctrl::~tarselctrl() = default;

int tarselctrl::main(int argc, char **argv)
{
    // The function pointer passes through an untyped pointer, so the compiler cannot notice if its
    // signature changes.
    setTestToolAddOn(reinterpret_cast<void *>(addTarselScanTest));
    return vroctrl::main(argc, argv);
}

int tarselctrl::connectObjects()
{
    if (!model) {
        slog(0, "%s no model to wire", "connectObjects");
        return -11;
    }
    return model->connectObjects();
}

simulatedctrl::SimulationFiles tarselctrl::simulationFiles()
{
    SimulationFiles f;
    f.deviceIni = kTarselDeviceIni;
    f.modesDefault = kTarselModesDefault;
    f.modeDescription = kTarselModeDescription;
    f.cardFolder = TarselModel::kCardFolder;
    return f;
}

void tarselctrl::configurePlateScript(SimTarselBoard &board)
{
    ini2 device(scannerPath("/opt/device.ini").c_str());
    char list[1024] = ""; // ini2 fills up to 1024 bytes
    long count = -1;
    double delay = 1.0;
    long length = SimPlates::kDefaultLength;
    device.get("Simulation", "PlateEntries", list, "1,2,3,4");
    device.get("Simulation", "PlateCount", &count, -1L);
    device.get("Simulation", "PlateDelay", &delay, 1.0);
    device.get("Simulation", "PlateLength", &length, length);
    std::vector<int> entries;
    // Each pass moves p forward: past a number, or past one character where no number starts.
    // "2,x,4,7" thus gives the indices 1 and 3; x is skipped and 7 is out of range.
    for (char *p = list; *p;) {
        char *end = nullptr;
        const long e = strtol(p, &end, 10);
        if (end == p) {
            ++p;
            continue;
        }
        if (e >= 1 && e <= 4)
            entries.push_back(static_cast<int>(e) - 1);
        p = end;
    }
    // Settings outside what the simulation can do fall back to the defaults.
    if (entries.empty())
        entries = {0, 1, 2, 3};
    // The negated test also catches NaN, for which both comparisons are false; the two geometry
    // checks below use the same form.
    if (!(delay >= 0 && delay <= 600))
        delay = 1.0;
    if (count < -1 || count > 1000000)
        count = -1;
    if (length < 1 || length > 100000000)
        length = SimPlates::kDefaultLength;
    // The plates pass the scan line as the transport settings say.
    double increment = SimTarselBoard::kMetresPerStep;
    long microSteps = 1;
    double distToScan = SimTarselBoard::kScanLineDistance;
    device.get("Transport", "Increment", &increment, increment);
    device.get("Transport", "MicroStepMode", &microSteps, 1L);
    device.get("Transport", "DistToScan", &distToScan, distToScan);
    if (microSteps < 1)
        microSteps = 1;
    if (!(increment > 0 && increment < 0.001))
        increment = SimTarselBoard::kMetresPerStep;
    if (!(distToScan >= 0 && distToScan < 1))
        distToScan = SimTarselBoard::kScanLineDistance;
    // microSteps is at least 1 here, so the division is defined: an increment of 0.0001 m with 4
    // micro steps gives 0.000025 m per motor step.
    board.setScanGeometry(increment / microSteps, distToScan);
    std::string complaint;
    const SimPlateContent plateContent = simPlateContentSetting(device, &complaint);
    if (!complaint.empty())
        slog(3, "%s", complaint.c_str());
    board.setPlateContent(plateContent);
    // The delay is read in seconds and passed on in thousandths: 1.5 becomes 1500.
    board.setPlateScript(entries, static_cast<int>(count), static_cast<unsigned>(delay * 1000.0),
                         static_cast<uint32_t>(length));
    // A transport fault to try the recovery on: the position counter does
    // not answer once while the transport carries the plate of this number.
    long faultPlate = 0;
    device.get("Simulation", "PositionFaultPlate", &faultPlate, 0L);
    if (faultPlate > 0 && faultPlate <= 1000000)
        board.setPositionReadFaultAtPlate(static_cast<unsigned>(faultPlate));
}
