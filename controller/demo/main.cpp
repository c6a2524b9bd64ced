// vrodemo: the controller with the demo model on the simulated board.
#include "demoapp.h"
#include "demomodel.h"
#include "dezureva.h"
#include "pemoconsole.h"
#include "testtool.h"

// The application object first, then the modules and the pool.
DemoApp ctrl;
DemoModel model;
// The service console: on the terminal with the console switch t, over TCP
// ([Console] of device.ini, port 2005 on the loopback address by default).
TestTool console;

int main(int argc, char** argv)
{
    TCon = &console;
    ctrl.setModel(&model);
    ctrl.setConsole(&console);
    // The demo model has the Pemo's module pool: the Pemo's console pages.
    ctrl.setTestToolAddOn(reinterpret_cast<void*>(addPemoScanTest));
    // The property server on TCP port 2006 (SCANNER_DCP_PORT may name another).
    dezureva::installPropertyServer();
    return ctrl.main(argc, argv);
}
