// The console's bridge to the controller: the functions that the command
// tables of the controller's menus call (system, slot and sampler commands,
// eraser and laser toggles, value entry, the screens of the scanner,
// control, mode, state list and SOL measurement menus).
//
// Each function runs in the console pass while threadMutex is held.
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
int loadAllModes();

// Table forms of the number commands.
int VRO_Action(void* id);
int VroCommand(void* code);
int toggleOutput(void* which);

// Line-input functions (the entered text).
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

#endif
