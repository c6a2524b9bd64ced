// vroctrl of the Pemo build: the controller on the scanner's hardware, or
// with "-sim" (or [System] Simulation=1) on the simulated Pemo board and
// storage card below SCANNER_ROOT; its property server on TCP port 2006 and
// the service console on the terminal.
#include <cstdio>
#include <memory>

#include "dezureva.h"
#include "pemomodel.h"
#include "pemoviewctrl.h"
#include "simpemoboard.h"
#include "testtool.h"
#include "vrosystem.h"

// The application object first, then the model: at exit the modules go
// before the application. The simulated board is kept to the very end, so
// that modules that save their state on the way out still reach it.
pemoviewctrl ctrl;
static std::unique_ptr<PemoModel> model;
// The service console: on the terminal with the console switch t, over TCP
// ([Console] of device.ini, port 2005 on the loopback address by default).
static TestTool console;

int main(int argc, char **argv)
{
    const char *program = argc > 0 && argv && argv[0] ? argv[0] : "vroctrl";
    PemoModel::Options options;
    if (pemoviewctrl::simulationSelected(argc, argv)) {
        if (pemoviewctrl::prepareSimulation(program, pemoviewctrl::simulationFiles()) != 0)
            return 2;
        useLoopbackNetworkInfo();
        options.board = startSimulatedPemoBoard();
        if (!options.board) {
            fprintf(stderr, "%s: the simulated Pemo board cannot be started\n", program);
            return 2;
        }
        pemoviewctrl::configurePlateScript(*options.board);
    }
    model.reset(new PemoModel(options));
    ctrl.setModel(model.get());
    TCon = &console;
    ctrl.setConsole(&console);
    // The property server on TCP port 2006 (SCANNER_DCP_PORT may name another).
    dezureva::installPropertyServer();
    return ctrl.main(argc, argv);
}
