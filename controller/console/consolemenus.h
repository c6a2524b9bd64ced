// The controller's menus of the service console and their command tables.
// MAINMENU is the root of the descriptor vroscan. The model's add-on sets
// the tables of TRANSPORTMENU, ENTRYMENU and TESTMENU (until then they
// offer only Quit).
#ifndef CONTROLLER_CONSOLE_CONSOLEMENUS_H
#define CONTROLLER_CONSOLE_CONSOLEMENUS_H

#include "console.h"

extern ConsoleMenu MAINMENU;
extern ConsoleMenu MAINMENU2;
extern ConsoleMenu SCANNERMENU;
extern ConsoleMenu LASERPOWERMENU;
extern ConsoleMenu LASERFOCUSMENU;
extern ConsoleMenu PENTASPEEDMENU;
extern ConsoleMenu PMTHVMENU;
extern ConsoleMenu SOLMEASUREMENTMENU;
extern ConsoleMenu TRANSPORTMENU;
extern ConsoleMenu ENTRYMENU;
extern ConsoleMenu EXITMENU;
extern ConsoleMenu SETPOSITIONMENU;
extern ConsoleMenu CONTROLMENU;
extern ConsoleMenu CONTROLMENU2;
extern ConsoleMenu ENTERMODEMENU;
extern ConsoleMenu STATEINFOMENU;
extern ConsoleMenu TESTMENU;
extern ConsoleMenu FANMENU;
extern ConsoleMenu SLOTMENU;
extern ConsoleMenu SAMPLERMENU;

extern ConsoleCommand cmdNotImplemented[];
extern ConsoleCommand cmdMain[];
extern ConsoleCommand cmdMain2[];
extern ConsoleCommand cmdScanner[];
extern ConsoleCommand cmdSetLaserPower[];
extern ConsoleCommand cmdSetLaserFocus[];
extern ConsoleCommand cmdSetPentaSpeed[];
extern ConsoleCommand cmdSetHV[];
extern ConsoleCommand cmdSOLMeasurement[];
extern ConsoleCommand cmdSetPosition[];
extern ConsoleCommand cmdControlMenu[];
extern ConsoleCommand cmdControlMenu2[];
extern ConsoleCommand cmdEnterMode[];
extern ConsoleCommand cmdSetFanLevel[];
extern ConsoleCommand cmdSlot[];
extern ConsoleCommand cmdSampler[];

#endif
