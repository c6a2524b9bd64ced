// vrodemo: the controller with the demo model on the simulated board.
#include "consoleterminal.h"
#include "demoapp.h"
#include "demomodel.h"
#include "dezureva.h"

// The application object first, then the modules and the pool.
DemoApp ctrl;
DemoModel model;
// The service console on the terminal (console switch t).
ConsoleTerminal console;

int main(int argc, char** argv)
{
    ctrl.setModel(&model);
    ctrl.setConsole(&console);
    // The property server on TCP port 2006 (SCANNER_DCP_PORT may name another).
    dezureva::installPropertyServer();
    return ctrl.main(argc, argv);
}
