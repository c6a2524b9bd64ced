// The controller's menus and command tables.
#include "consolemenus.h"

#include "consolebridge.h"

// Table forms of the bridge's number commands.
int VRO_Action(void* id)
{
    // Unpacks the number that consoleNumber put into the pointer and leaves the work to the
    // overload that takes a number.
    return VRO_Action(consoleNumberOf(id));
}
int VroCommand(void* code)
{
    return VroCommand(consoleNumberOf(code));
}
int toggleOutput(void* which)
{
    return toggleOutput(consoleNumberOf(which));
}

namespace {
// Entry helpers: back, enter a menu, a number command, a line input.
constexpr ConsoleCommand back(unsigned char key)
{
    // The null argument tells Quit from an entry made by enter, which hands the same changeMenu
    // the address of a menu.
    return {key, "Quit", changeMenu, nullptr};
}
constexpr ConsoleCommand enter(unsigned char key, const char* label, ConsoleMenu& menu)
{
    // Only the address of the menu is kept, so the tables can name menus that are defined further
    // down.
    return {key, label, changeMenu, &menu};
}
ConsoleCommand number(unsigned char key, const char* label, int (*fn)(void*), int n)
{
    // The number travels in the pointer argument, so one function serves many entries: 'e' in the
    // scanner menu calls toggleOutput with 110. The function is not constexpr, so tables using it
    // may be filled only at program start; static constructors elsewhere should not read them.
    return {key, label, fn, consoleNumber(n)};
}
constexpr ConsoleCommand lineInput(const char* prompt, int (*fn)(void*))
{
    // CONSOLE_LINE_INPUT stands in place of a key, and the label field holds the prompt.
    return {CONSOLE_LINE_INPUT, prompt, fn, nullptr};
}
// Closes each table. A menu holds just a pointer to its table and no length, so this entry must
// stay last.
const ConsoleCommand kEnd = {CONSOLE_END, nullptr, nullptr, nullptr};

// The pointer types select the void* overloads of these names, the form a table entry needs.
int (*const vroCommand)(void*) = VroCommand;
int (*const vroAction)(void*) = VRO_Action;
int (*const toggle)(void*) = toggleOutput;
} // namespace

// Five menus share this table: transport, entry, exit, state information and test. An entry added
// here would appear in all of them; to change one menu, give it a table of its own.
ConsoleCommand cmdNotImplemented[] = {back('q'), kEnd};

// The capital inside a label marks its key where that is not the first letter: "entrY" is 'y',
// "eXit" is 'x'.
ConsoleCommand cmdMain[] = {
    back('q'),
    {'h', "Help", showHelp, nullptr},
    enter('s', "Scanner", SCANNERMENU),
    enter('c', "Control", CONTROLMENU),
    enter('y', "entrY", ENTRYMENU),
    enter('x', "eXit", EXITMENU),
    enter('t', "Transport", TRANSPORTMENU),
    enter('m', "More", MAINMENU2),
    kEnd,
};

ConsoleCommand cmdMain2[] = {
    back('q'),
    enter('l', "sLot", SLOTMENU),
    enter('f', "Fan", FANMENU),
    enter('s', "Sampler", SAMPLERMENU),
    enter('t', "Testsequences", TESTMENU),
    kEnd,
};

// Eraser and laser are switched directly through toggleOutput; the other entries after Quit open a
// menu.
ConsoleCommand cmdScanner[] = {
    back('q'),
    number('e', "Eraser", toggle, 110),
    number('l', "Laser", toggle, 111),
    enter('p', "laserPower", LASERPOWERMENU),
    enter('f', "laserFocus", LASERFOCUSMENU),
    enter('s', "Speed", PENTASPEEDMENU),
    enter('v', "HV", PMTHVMENU),
    enter('m', "MeasureSOL", SOLMEASUREMENTMENU),
    kEnd,
};

ConsoleCommand cmdSetLaserPower[] = {lineInput("New Laser Power: ", setLaserPower), kEnd};
ConsoleCommand cmdSetLaserFocus[] = {lineInput("New Laser Focus in um: ", setLaserFocus), kEnd};
ConsoleCommand cmdSetPentaSpeed[] = {lineInput("New Penta Prisma Speed [rpm]: ", setPentaSpeed), kEnd};
ConsoleCommand cmdSetHV[] = {lineInput("New PMT voltage [V]: ", setHV), kEnd};

// The cyclic entry is filled in by the start of the measurement.
ConsoleCommand cmdSOLMeasurement[] = {back('q'), {CONSOLE_CYCLIC, nullptr, nullptr, nullptr}, kEnd};

ConsoleCommand cmdSetPosition[] = {lineInput("Destination Position: ", setDestinationPosition), kEnd};

// Reject goes through VRO_Action, its neighbours through VroCommand. The two take separate
// numbers, so an entry's number has to be read together with its function.
ConsoleCommand cmdControlMenu[] = {
    back('q'),
    number('c', "Connect", vroCommand, 200),
    number('d', "Disconnect", vroCommand, 201),
    enter('m', "setMode", ENTERMODEMENU),
    number('r', "Reject", vroAction, 4),
    number('a', "stArt", vroCommand, 202),
    number('s', "Stoprequest", vroCommand, 203),
    number('t', "sTop", vroCommand, 204),
    enter('o', "mOre", CONTROLMENU2),
    kEnd,
};

// 'e' and 'E' are different commands, 207 and 206, so keys must be matched with their case kept.
ConsoleCommand cmdControlMenu2[] = {
    back('q'),
    number('e', "EraserOff", vroCommand, 207),
    number('E', "EraserOn", vroCommand, 206),
    number('r', "Recover", vroCommand, 205),
    number('i', "Init", vroAction, 1),
    enter('s', "Stateinfo", STATEINFOMENU),
    kEnd,
};

ConsoleCommand cmdEnterMode[] = {lineInput("New Mode: ", VroSetMode), kEnd};
ConsoleCommand cmdSetFanLevel[] = {lineInput("New Fan Level (0-2): ", setFanLevel), kEnd};

// These are VroCommand numbers. The duty-cycle test passes 300 and 301 to VRO_Action, where they
// switch the eraser lamps instead.
ConsoleCommand cmdSlot[] = {
    back('q'),
    number('p', "Prepare", vroCommand, 300),
    number('o', "Off", vroCommand, 301),
    number('r', "Reject", vroCommand, 302),
    number('a', "stArt", vroCommand, 303),
    number('s', "Stop", vroCommand, 304),
    number('u', "sUspend", vroCommand, 305),
    number('m', "resuMe", vroCommand, 306),
    kEnd,
};

ConsoleCommand cmdSampler[] = {
    back('q'),
    number('a', "stArt", vroCommand, 400),
    number('s', "Stop", vroCommand, 401),
    kEnd,
};

// The initialisers go by position: title, a second text, command table, a pointer that is null
// throughout, then three functions. SOLMEASUREMENTMENU fills all three, with its start, its stop
// and its screen, and shows their order.
ConsoleMenu MAINMENU = {"Main Menu", nullptr, cmdMain, nullptr, nullptr, nullptr, nullptr};
ConsoleMenu MAINMENU2 = {"Main Menu 2", nullptr, cmdMain2, nullptr, nullptr, nullptr, nullptr};
// setLaserOff sits where the SOL menu has its stop function; the place for a start function is
// empty.
ConsoleMenu SCANNERMENU = {"Scanner Menu", nullptr, cmdScanner, nullptr, nullptr, setLaserOff, LaserScreen};
ConsoleMenu LASERPOWERMENU = {"Laser Power Menu", nullptr, cmdSetLaserPower, nullptr, nullptr, nullptr, nullptr};
ConsoleMenu LASERFOCUSMENU = {"Laser Focus Menu", nullptr, cmdSetLaserFocus, nullptr, nullptr, nullptr, nullptr};
// The range is only text for the operator; its leading spaces are part of it.
ConsoleMenu PENTASPEEDMENU = {"Penta Prisma SpeedMenu",
                              "             (range: 2000 ... 8000)",
                              cmdSetPentaSpeed,
                              nullptr,
                              nullptr,
                              nullptr,
                              nullptr};
ConsoleMenu PMTHVMENU = {"PMT HV Menu", nullptr, cmdSetHV, nullptr, nullptr, nullptr, nullptr};
// Start and stop belong together. cmdSOLMeasurement has an empty cyclic entry until the start
// function has run.
ConsoleMenu SOLMEASUREMENTMENU = {
    "SOL Measurement Menu", nullptr, cmdSOLMeasurement, nullptr, StartSolMeasurement, StopSolMeasurement,
    SOLMeasurementScreen};
ConsoleMenu TRANSPORTMENU = {"Transport Menu", nullptr, cmdNotImplemented, nullptr, nullptr, nullptr, nullptr};
ConsoleMenu ENTRYMENU = {"Entry Menu", nullptr, cmdNotImplemented, nullptr, nullptr, nullptr, nullptr};
ConsoleMenu EXITMENU = {"Exit Menu", nullptr, cmdNotImplemented, nullptr, nullptr, nullptr, nullptr};
ConsoleMenu SETPOSITIONMENU = {"Position Set Menu", nullptr, cmdSetPosition, nullptr, nullptr, nullptr, nullptr};
// CONTROLMENU2 has the same title and the same screen function, so only the commands tell the two
// apart.
ConsoleMenu CONTROLMENU = {"Manual Control Menu", nullptr, cmdControlMenu, nullptr, nullptr, nullptr,
                           getAppControlLine};
ConsoleMenu CONTROLMENU2 = {"Manual Control Menu", nullptr, cmdControlMenu2, nullptr, nullptr, nullptr,
                            getAppControlLine};
// loadAllModes stands in the start place, ahead of showModi in the screen place.
ConsoleMenu ENTERMODEMENU = {"Enter Mode Menu", nullptr, cmdEnterMode, nullptr, loadAllModes, nullptr, showModi};
ConsoleMenu STATEINFOMENU = {"State Information Menu", nullptr, cmdNotImplemented, nullptr,
                             enableScrolling,          nullptr, showStates};
ConsoleMenu TESTMENU = {"Test Sequence Menu", nullptr, cmdNotImplemented, nullptr, nullptr, nullptr, getAppControlLine};
ConsoleMenu FANMENU = {"Fan Level Menu", nullptr, cmdSetFanLevel, nullptr, nullptr, nullptr, nullptr};
ConsoleMenu SLOTMENU = {"Slot Menu", nullptr, cmdSlot, nullptr, nullptr, nullptr, getAppControlLine};
ConsoleMenu SAMPLERMENU = {"Sampler Menu", nullptr, cmdSampler, nullptr, nullptr, nullptr, nullptr};

// Only the root menu is set here. The other pointers begin as null, and updateVroState tests the
// update pointer before it calls it.
ConsoleAddOn vroscan = {&MAINMENU, nullptr, nullptr, nullptr};
