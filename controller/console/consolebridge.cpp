// The bridge to the controller's modules is not built yet: until then the
// commands change nothing and answer -21 (not available), and the menu
// screens leave their rows to the main status page.
#include "consolebridge.h"

namespace {
const int kNotAvailable = -21;
} // namespace

int VRO_Action(int) { return kNotAvailable; }
int VroCommand(int) { return kNotAvailable; }
int toggleOutput(int) { return kNotAvailable; }
int setLaser(int) { return kNotAvailable; }
int setLaserOff() { return kNotAvailable; }
int StartSolMeasurement() { return 0; }
int StopSolMeasurement() { return 0; }
int loadAllModes() { return kNotAvailable; }

int setLaserPower(void*) { return kNotAvailable; }
int setLaserFocus(void*) { return kNotAvailable; }
int setPentaSpeed(void*) { return kNotAvailable; }
int setHV(void*) { return kNotAvailable; }
int setFanLevel(void*) { return kNotAvailable; }
int VroSetMode(void*) { return kNotAvailable; }
int setDestinationPosition(void*) { return kNotAvailable; }

int getAppControlLine(int, char*) { return 0; }
int LaserScreen(int, char*) { return 0; }
int showModi(int, char*) { return 0; }
int showStates(int, char*) { return 0; }
int SOLMeasurementScreen(int, char*) { return 0; }
