// vroctrl of the Tarsel build: the controller on the scanner's hardware, or
// with "-sim" (or [System] Simulation=1) on the simulated Tarsel board with
// its four entries and storage card below SCANNER_ROOT; its property server
// on TCP port 2006 and the service console on the terminal.
#include <cstdio>
#include <memory>

#include "dezureva.h"
#include "simtarselboard.h"
#include "tarselctrl.h"
#include "tarselmodel.h"
#include "testtool.h"
#include "vrosystem.h"

// The application object first, then the model: at exit the modules go
// before the application.
tarselctrl ctrl;
static std::unique_ptr<TarselModel> model;
// The service console: on the terminal with the console switch t, over TCP
// ([Console] of device.ini, port 2005 on the loopback address by default).
static TestTool console;

int main(int argc, char **argv)
{
    const char *program = argc > 0 && argv && argv[0] ? argv[0] : "vroctrl";
    TarselModel::Options options;
    if (tarselctrl::simulationSelected(argc, argv)) {
        if (tarselctrl::prepareSimulation(program, tarselctrl::simulationFiles()) != 0)
            return 2;
        useLoopbackNetworkInfo();
        options.board = startSimulatedTarselBoard();
        if (!options.board) {
            fprintf(stderr, "%s: the simulated Tarsel board cannot be started\n", program);
            return 2;
        }
        tarselctrl::configurePlateScript(*options.board);
    }
    model.reset(new TarselModel(options));
    ctrl.setModel(model.get());
    TCon = &console;
    ctrl.setConsole(&console);
    // The property server on TCP port 2006 (SCANNER_DCP_PORT may name another).
    dezureva::installPropertyServer();
    return ctrl.main(argc, argv);
}
