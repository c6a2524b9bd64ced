// The console's bridge to the controller: the functions that the command
// tables of the controller's menus call (system, slot and sampler commands,
// eraser and laser toggles, value entry, the screens of the scanner,
// control, mode, state list and SOL measurement menus).
//
// Each function runs in the console pass while threadMutex is held (the
// main loop's in inline mode, the screen thread's otherwise), so none takes
// it again; register reads take the I2C bus lock inside i2cDev, always
// after threadMutex. A missing module answers -11 and changes nothing.
//
// The functions with a number argument exist twice: the typed form for
// callers and the table form (ConsoleFunction) that takes the number as
// the entry's argument (consoleNumber). Line-input functions take the
// entered text.
#ifndef CONTROLLER_CONSOLE_CONSOLEBRIDGE_H
#define CONTROLLER_CONSOLE_CONSOLEBRIDGE_H

#include "console.h"

// Commands.
int VRO_Action(int id);
int VroCommand(int code);
int toggleOutput(int which);
int setLaser(int on);
int setLaserOff();
int StartSolMeasurement();
int StopSolMeasurement();
int SolMeasurement(void* unused = nullptr);
int loadAllModes();
int setLED();
int doEmvTest(int on);

// Table forms of the number commands.
int VRO_Action(void* id);
int VroCommand(void* code);
int toggleOutput(void* which);

// Line-input functions (the entered text, a decimal number unless said).
// Laser power 0..8 (above 8: 0); laser focus (negative: 0); polygon speed
// (0 stops, else 2000..8000 rpm and start); high voltage (at most 1200 V);
// fan level (above 2: 0); scan mode id (hexadecimal).
int setLaserPower(void* text);
int setLaserFocus(void* text);
int setPentaSpeed(void* text);
int setHV(void* text);
int setFanLevel(void* text);
int VroSetMode(void* text);
int setDestinationPosition(void* text);

// Screen functions of menus: page line 0..15 into a row of 80 bytes,
// nonzero when written.
int getAppControlLine(int line, char* row);
int LaserScreen(int line, char* row);
int showModi(int line, char* row);
int showStates(int line, char* row);
int SOLMeasurementScreen(int line, char* row);

// The SOL measurement so far.
struct SolStatistics {
    int32_t min, max, mean;
    const int32_t* value; // 100 slots, 0 free
    const int32_t* count;
};
SolStatistics getSolStatistics();

#endif
