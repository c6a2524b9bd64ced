// The controller application of the Pemo build.
//
// pemoviewctrl is the generic controller application with the Pemo's
// wiring: connectObjects hands the module objects of the model to each
// other and to the capture chain. The program (main.cpp) chooses between
// the scanner's own hardware and the simulated Pemo board before it makes
// the model, because the modules reach the bus when they are made: the
// switch "-sim" or the setting [System] Simulation=1 of /opt/device.ini
// selects the simulation. The simulation runs only below a SCANNER_ROOT (it
// never works on the machine's own folders); missing settings files are
// installed there from the Pemo's defaults, and the simulated user puts
// plates into the entry as [Simulation] of the device settings says.
#pragma once

#include "vroctrl.h"

class PemoModel;
class SimPemoBoard;

// Texts of the shipped default files (files/device.ini, files/modes.default).
extern const char *const kPemoDeviceIni;
extern const char *const kPemoModesDefault;

class pemoviewctrl : public vroctrl
{
public:
    static constexpr const char *kSimulationSwitch = "-sim";

    pemoviewctrl();
    ~pemoviewctrl() override;

    // Registers the Pemo console add-on, then runs the controller.
    int main(int argc, char **argv) override;
    // The model's wiring: 0.
    int connectObjects() override;
    // The controller's switches without the simulation switch.
    void parseParameters(int argc, char **argv) override;
    void printHelp(const char *name) override;

    void setModel(PemoModel *m) { model = m; }
    PemoModel *getModel() const { return model; }

    // The simulation switch is given, or [System] Simulation of the device
    // settings is non-zero.
    static bool simulationSelected(int argc, char **argv);
    // Folders and default files of the simulated scanner below the path
    // root: 0, or the first failure's negative code (told on standard error).
    static int installSimulationFiles();
    // The simulated user of the device settings' [Simulation] section.
    static void configurePlateScript(SimPemoBoard &board);

protected:
    PemoModel *model = nullptr;
};
