// The controller application of the Tarsel build.
//
// tarselctrl is the generic controller application with the Tarsel's
// wiring: connectObjects hands the module objects of the model to each
// other and to the capture chain. The program (app/main.cpp) chooses
// between the scanner's own hardware and the simulated Tarsel board (four
// entries) before it makes the model, as simulatedctrl describes; the
// simulated user puts plates into the entries as [Simulation] of the device
// settings says.
#pragma once

#include "simulatedctrl.h"

class TarselModel;
class SimTarselBoard;

// Texts of the shipped default files (files/device.ini, files/modes.default,
// files/ONetMode.xml).
extern const char *const kTarselDeviceIni;
extern const char *const kTarselModesDefault;
extern const char *const kTarselModeDescription;

class tarselctrl : public simulatedctrl {
public:
    static constexpr const char *kFirmwareVersion = "1.2.2.1950 from TarselView_R1.2.2";

    tarselctrl();
    ~tarselctrl() override;

    // Registers the Tarsel console add-on, then runs the controller.
    int main(int argc, char **argv) override;
    // The model's wiring: 0.
    int connectObjects() override;

    void setModel(TarselModel *m) { model = m; }
    TarselModel *getModel() const { return model; }

    static SimulationFiles simulationFiles();
    // The simulated user of the device settings' [Simulation] section:
    // PlateEntries (a comma list of entries 1..4, taken in turn), PlateCount
    // (-1 for ever), PlateDelay (seconds), PlateLength (motor steps); and
    // the way the plates pass the scan line, from [Transport] Increment /
    // MicroStepMode (metres per motor step) and DistToScan. PositionFaultPlate
    // N (0: none): one read of the transport position fails while plate N
    // is carried (-1117, to try the recovery on).
    static void configurePlateScript(SimTarselBoard &board);

private:
    TarselModel *model = nullptr;
};
