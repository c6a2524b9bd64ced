// The controller application of a build that can run on its simulated
// board: the switch "-sim" or the setting [System] Simulation=1 of
// /opt/device.ini selects the simulation. The simulation runs only below a
// SCANNER_ROOT (it never works on the machine's own folders); the folders of
// the simulated scanner are made there and missing settings files are
// installed from the build's defaults, with the simulation's update script
// and key (simupdate.h), which install nothing. The program takes the choice before
// it makes its model, because the modules reach the bus when they are made.
#pragma once

#include "vroctrl.h"

class simulatedctrl : public vroctrl {
public:
    static constexpr const char *kSimulationSwitch = "-sim";

    // The build's default settings of the simulation, the descriptions of
    // the scan-mode parameters (/opt/ONetMode.xml, none when null) and the
    // folder of the simulated card.
    struct SimulationFiles {
        const char *deviceIni = nullptr;
        const char *modesDefault = nullptr;
        const char *modeDescription = nullptr;
        const char *cardFolder = nullptr;
    };

    // boardName: the simulated board the help text names ("Pemo").
    explicit simulatedctrl(const char *boardName);
    ~simulatedctrl() override;

    // The controller's switches without the simulation switch.
    void parseParameters(int argc, char **argv) override;
    void printHelp(const char *name) override;

    // The simulation switch is given, or [System] Simulation of the device
    // settings is non-zero.
    static bool simulationSelected(int argc, char **argv);
    // Folders and default files of the simulated scanner below the path
    // root: 0, or the first failure's negative code (told on standard error).
    static int installSimulationFiles(const SimulationFiles &files);
    // The program's preparation of the simulation: 0, or 2 with the reason
    // on standard error (no SCANNER_ROOT, files not installed).
    static int prepareSimulation(const char *program, const SimulationFiles &files);

private:
    const char *board;
};
