// The controller application of the Pemo build.
//
// pemoviewctrl is the generic controller application with the Pemo's
// wiring: connectObjects hands the module objects of the model to each
// other and to the capture chain. The program (main.cpp) chooses between
// the scanner's own hardware and the simulated Pemo board before it makes
// the model, because the modules reach the bus when they are made: the
// switch "-sim" or the setting [System] Simulation=1 of /opt/device.ini
// selects the simulation (simulatedctrl); missing settings files are
// installed from the Pemo's defaults, and the simulated user puts plates
// into the entry as [Simulation] of the device settings says.
#pragma once

#include "simulatedctrl.h"

class PemoModel;
class SimPemoBoard;

// Texts of the shipped default files (files/device.ini, files/modes.default,
// files/ONetMode.xml).
extern const char *const kPemoDeviceIni;
extern const char *const kPemoModesDefault;
extern const char *const kPemoModeDescription;

class pemoviewctrl : public simulatedctrl {
public:
    pemoviewctrl();
    ~pemoviewctrl() override;

    // Registers the Pemo console add-on, then runs the controller.
    int main(int argc, char **argv) override;
    // The model's wiring: 0.
    int connectObjects() override;
    void setModel(PemoModel *m) { model = m; }
    PemoModel *getModel() const { return model; }

    // The Pemo's default files of the simulation.
    static SimulationFiles simulationFiles();
    static int installSimulationFiles() { return simulatedctrl::installSimulationFiles(simulationFiles()); }
    // The simulated user of the device settings' [Simulation] section.
    static void configurePlateScript(SimPemoBoard &board);

protected:
    PemoModel *model = nullptr;
};
