// vrodemo: the controller with the demo model on the simulated board.
#include "demoapp.h"
#include "demomodel.h"

// The application object first, then the modules and the pool.
DemoApp ctrl;
DemoModel model;

int main(int argc, char** argv)
{
    ctrl.setModel(&model);
    return ctrl.main(argc, argv);
}
