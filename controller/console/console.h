// The service console: one text screen of 25 rows of at most 79
// characters for a VT100-compatible terminal, driven by single keys.
//
// The engine keeps two screens: the shadow screen, composed anew on every
// update, and the view screen, what the terminal shows. An update sends
// only the difference: for each changed row one cursor move, the row's
// tail from the first changed column and an erase to the end of the row,
// then the cursor move to the command line.
//
// Rows: 0 header (program, console version, menu name), 2 to 17 the page
// (the current menu's screen function first, then the model's page lines,
// then the main status page built from the state snapshot), 18 the date
// line, 19 the command line (the labels of the menu's commands), 20 the
// info line (each key under its label, or a line-input menu's info).
//
// Menus are constant tables of records that hold function pointers. One
// pass of the console executes one command: the oldest waiting key, or,
// when none waits, the current menu's cyclic entry.
//
// The console runs either inline (the caller drives initGUI and executeGUI
// while holding the controller's threadMutex, nothing touches the terminal)
// or in its own screen thread on the controller's terminal (startGUIThread),
// which holds the given mutex around every piece of work on controller
// modules and on the console's state, and releases it while it prints the
// changes and waits up to 300 ms for a key.
//
// Plain functions over global state: one console per process.
#ifndef CONTROLLER_CONSOLE_CONSOLE_H
#define CONTROLLER_CONSOLE_CONSOLE_H

#include <pthread.h>

#include <cstdint>

// ---------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------

// A command's function, called with the entry's argument (a line-input
// entry's function with the entered text).
typedef int (*ConsoleFunction)(void* arg);

// The argument of an entry that carries a number.
inline void* consoleNumber(intptr_t n)
{
    return reinterpret_cast<void*>(n);
}
inline int consoleNumberOf(void* arg)
{
    return static_cast<int>(reinterpret_cast<intptr_t>(arg));
}

enum {
    CONSOLE_END = 0,         // key of the terminator entry
    CONSOLE_LINE_INPUT = 10, // key of a line-input menu's first entry
    CONSOLE_CYCLIC = 255,    // key of the entry run on a pass without key
};

// One entry of a command table.
struct ConsoleCommand {
    unsigned char key;
    const char* label;  // command line text; the prompt of a line input
    ConsoleFunction fn; // may be null
    void* arg;          // a number (consoleNumber), a menu, or nothing
};

// One menu.
struct ConsoleMenu {
    const char* name;                   // "Menu: %s" in the header row
    const char* info;                   // info line of a line-input menu
    ConsoleCommand* cmds;               // the command table
    ConsoleMenu* previous;              // the menu it was entered from
    int (*onEnter)();                   // may be null
    int (*onExit)();                    // may be null
    int (*screen)(int line, char* row); // page line 0..15 into a row of 80
                                        // bytes; nonzero when it wrote it
};

struct SupplyState {
    unsigned char on;    // onstate2string
    unsigned char state; // state2string
    int32_t centivolts;
};

// The state snapshot shown on the main page (the global vro_data).
struct ConsoleAddOn;
struct ConsoleState {
    char firmwareName[31];
    char hardwareRevision[5];
    char macAddress[20];
    char softwareRevision[20];
    SupplyState mainSupply;
    SupplyState supply12V;
    SupplyState supply5V;
    SupplyState supply3V;
    unsigned char second, minute, hour, day, month, yearInCentury, century;
    char ipAddress[16];
    int32_t laserPower;
    int32_t laserOn;
    int32_t laserTimeConstant;
    unsigned char hvOn;
    int32_t hvCentivolts;
    int32_t prismaRpm;
    int32_t prismaState; // 1 speed reached, 2 not
    int32_t adcMean;
    int32_t solCount;
    unsigned char solState; // 0 not read, 1 OK, 2 FAIL
    int32_t fifoLevel;
    int32_t bufferBytes;
    int32_t throughput;
    int32_t scanning;
    int32_t fanLevel;
    int32_t eraserOn;
    int32_t laserTemperature;
    int32_t mainboardTemperature;
    int32_t eraserTemperature;
    ConsoleAddOn* addOn;
};

// The descriptor through which the model plugs in (the global vroscan).
// The model's add-on fills screen, data and update before the console
// starts.
struct ConsoleAddOn {
    ConsoleMenu* root;
    int (*screen)(int line, char* row, ConsoleState* state);
    void* data;
    int (*update)(ConsoleState* state);
};

extern ConsoleState vro_data;
extern ConsoleAddOn vroscan;
// Searched after the menu's own table in every menu that is not a
// line-input menu: quit, refresh, help, scroll up and down.
extern ConsoleCommand GENCMD[];

// Screen size.
enum {
    CONSOLE_ROWS = 25,
    CONSOLE_ROW_BYTES = 81,
    CONSOLE_ROW_CHARS = 79,
    CONSOLE_PAGE_LINES = 16,
    CONSOLE_CHANGE_BYTES = 4000,
};

// ---------------------------------------------------------------------------
// Thread and loop
// ---------------------------------------------------------------------------

// Starts the screen thread, which takes mutex around its work: 0, or the
// error (the console then stays off). With terminal output on, standard
// input must be a terminal: otherwise ENOTTY with a log line.
int startGUIThread(pthread_mutex_t* mutex);
void* runGUI(void*);
// The screen thread's loop (see the header comment).
void TestToolGUI();
// Asks the screen thread to end on its next pass.
void stopGUIThread();
int isGUIRunning();
void setGUIInteractive(int on);
void setGUIUseConsole(int on);
// State snapshot, root menu, raw terminal (with terminal output), full
// redraw, the 300 ms refresh timer.
void initGUI();
// One pass: refresh when the timer has run out, then one command. 0 when
// the console is to end.
int executeGUI();
int exitGUI(int code);

// ---------------------------------------------------------------------------
// Screen
// ---------------------------------------------------------------------------

// Empties both screens and redraws everything (the refresh command).
int refreshUI(void* unused = nullptr);
// Composes the shadow screen and makes the change text.
void updateUI();
// The view screen: CONSOLE_ROWS rows of CONSOLE_ROW_BYTES bytes.
char* getGUIScreen();
// The change text of the last update (cursor moves and row tails).
const char* getScreenChanges();
// Append to the change text; nothing is written past its end.
void place_cursor(int x, int y);
void erase_screen();
void invers(int on);
void show_status_line();
void clear_screen(char* screen);
void setup_screen(char* screen);
void setupCommandWindow(char* screen);
const char* onstate2string(int state);
const char* state2string(int state);
int MainScreen(int line, char* row);
// Writes a page row: at most 79 characters (80 bytes with the terminator).
void putRow(char* row, const char* format, ...) __attribute__((format(printf, 2, 3)));

// ---------------------------------------------------------------------------
// State snapshot
// ---------------------------------------------------------------------------

void init_VRO();
int exit_VRO(int x);
ConsoleState* updateVroState();
void updateTime();
void updateVoltages();
void updateTemperatures();
void updatesStates();

// ---------------------------------------------------------------------------
// Menus and keys
// ---------------------------------------------------------------------------

// Queues a key (at most 14 wait; a further key is dropped).
void pipeInput(int key);
// The oldest waiting key, or 0.
int getInput();
ConsoleCommand* waitForCommand();
ConsoleCommand* MapKeyToFunction(int key);
ConsoleCommand* hasCycleFunction();
void handleMenu(ConsoleCommand* cmd);
// Enters a menu; null goes back to the previous menu (ends the console in
// the top menu). The table function of the back command.
int changeMenu(void* menu);
void setupMenuLines();
const char* getCommandLine(int n);
const char* getMenuName();
ConsoleMenu* getActualMenu();
int hasUserLine();
int getUserLine(int line, char* row);
int showHelp(void* unused = nullptr);
// Makes fn with value the cyclic function of table: 1, 0 when it already
// was, 255 when the table has no cyclic entry.
int hookInCycling(ConsoleFunction fn, int value, ConsoleCommand* table);
const char* getVersion();
// True when the key is the back command of the top menu.
int willCommandAbort(int key);
int enableScrolling();
int scrollDown(void* unused = nullptr);
int scrollUp(void* unused = nullptr);
int getScrollPosition();
// True once the console is to end.
int isGUIExitRequested();

// For a new user (a client that logs in over TCP): back to the top menu,
// each menu on the way left as its back key leaves it, no key waiting, the
// line editor and its history empty, the scroll position at the top, and
// the whole screen drawn anew into the change text. Nothing when the
// console has not started. With the screen thread, under its mutex.
void startOverForNewUser();

// Back to the state at program start (no menu, empty screens and queue,
// flags as at start, timers and line editor reset). Not while the screen
// thread runs.
void resetGUI();

#endif
