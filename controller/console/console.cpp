// Service console engine: screen thread and pass, screens and their
// difference output, the fixed rows and the main status page, menus and
// keys.
#include "console.h"

#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "consoleinput.h"
#include "vroglobals.h"
#include "zqcompat.h"
#include "zqtools.h"

ConsoleState vro_data;

// Quit is changeMenu without an argument, that is one step back: q ends the console only from a
// menu that has no predecessor.
ConsoleCommand GENCMD[] = {
    {'q', "Quit", changeMenu, nullptr},       {'#', "Refresh", refreshUI, nullptr},
    {'h', "Help", showHelp, nullptr},         {'u', "scrollUp", scrollUp, nullptr},
    {'d', "scrollDown", scrollDown, nullptr}, {CONSOLE_END, nullptr, nullptr, nullptr},
};

namespace {

const char* const kVersion = "1.0";
const unsigned kRefreshMs = 300;
const int kLineBytes = 80;  // command and info line, every composed row
const int kQueueBytes = 15; // at most 14 keys wait

int interactive = 1;
int useConsoleOutput = 1;
// These three are atomic because stopGUIThread, isGUIRunning and isGUIExitRequested use them
// without taking guiMutex.
std::atomic<int> exitRequest{0};
std::atomic<int> guiRunning{0};
std::atomic<int> guiPid{0};
pthread_mutex_t* guiMutex = nullptr;
int timerID = 0;
ConsoleState* vro = nullptr;

char shadow_screen[CONSOLE_ROWS][CONSOLE_ROW_BYTES];
char view_screen[CONSOLE_ROWS][CONSOLE_ROW_BYTES];
// Each updateUI starts this text afresh. A pass without an update leaves the last text standing.
char ScreenUpdateLine[CONSOLE_CHANGE_BYTES];
int clearScreenRequest = 0;
int cursorX = 0;
int cursorY = 0;

ConsoleMenu* actualMenu = nullptr;
unsigned char commandBuffer[kQueueBytes];
// Keys enter at cbInIndex and leave at cbOutIndex; equal indices mean an empty queue.
int cbInIndex = 0;
int cbOutIndex = 0;
char CommandLine[kLineBytes];
char InfoLine[kLineBytes];
int scrollPosition = 0;
int scrollPositionMax = 0;

// The mutex of the screen thread (none in inline mode).
struct GuiLock {
    GuiLock()
    {
        if (guiMutex)
            pthread_mutex_lock(guiMutex);
    }
    ~GuiLock()
    {
        if (guiMutex)
            pthread_mutex_unlock(guiMutex);
    }
    // A copy would unlock the mutex a second time.
    GuiLock(const GuiLock&) = delete;
    GuiLock& operator=(const GuiLock&) = delete;
};

char* rowOf(char* screen, int r)
{
    return screen + r * CONSOLE_ROW_BYTES;
}

void appendChange(const char* text)
{
    strxcat(ScreenUpdateLine, text, sizeof ScreenUpdateLine);
}

// The voltage of a supply from hundredths of a volt, "-------" for 0.
void voltageText(char* out, size_t size, int32_t centivolts)
{
    // Both forms are seven characters wide up to 99.99 V, so the columns after them stay in place:
    // 505 gives "+ 5.05V".
    if (centivolts == 0)
        snprintf(out, size, "-------");
    else
        snprintf(out, size, "+%2ld.%02ldV", static_cast<long>(centivolts / 100),
                 labs(static_cast<long>(centivolts % 100)));
}

bool isBackCommand(const ConsoleCommand& c)
{
    // A null argument makes changeMenu go back, so this pair is what marks a back entry, whatever
    // its key.
    return c.fn == changeMenu && c.arg == nullptr;
}

ConsoleCommand* findKey(ConsoleCommand* table, int key)
{
    // The first entry with the key wins. A null table finds nothing, and neither does key 0,
    // because the terminator ends the search before it is compared.
    for (ConsoleCommand* c = table; c && c->key != CONSOLE_END; ++c)
        if (c->key == key)
            return c;
    return nullptr;
}

void updateUIAfter();

bool isLineInputMenu(const ConsoleMenu* menu)
{
    // Only the first entry is looked at, because MapKeyToFunction uses just that one in such a
    // menu.
    return menu && menu->cmds && menu->cmds[0].key == CONSOLE_LINE_INPUT;
}

} // namespace

void putRow(char* row, const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    vsnprintf(row, kLineBytes, format, ap);
    va_end(ap);
}

// ---------------------------------------------------------------------------
// Thread and loop
// ---------------------------------------------------------------------------

int startGUIThread(pthread_mutex_t* mutex)
{
    if (useConsoleOutput) {
        // Without a terminal the console cannot work; the controller runs
        // on without it.
        struct termios probe;
        if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &probe) != 0) {
            slog(3, "service console: standard input is no terminal, the console stays off");
            return ENOTTY;
        }
    }
    // Both are set before the thread exists, because it reads them as soon as it runs.
    guiMutex = mutex;
    exitRequest = 0;
    pthread_t thread;
    const int r = pthread_create(&thread, nullptr, runGUI, nullptr);
    if (r != 0) {
        slog(3, "service console: the screen thread cannot be created (%d)", r);
        return r;
    }
    // Nobody joins the thread; isGUIRunning is how others learn that it has ended.
    pthread_detach(thread);
    guiRunning = 1;
    return 0;
}

void* runGUI(void*)
{
    // This is the id of the whole process, shown in the date row; in inline mode that row shows 0.
    guiPid = static_cast<int>(getpid());
    guiRunning = 1;
    TestToolGUI();
    guiRunning = 0;
    guiPid = 0;
    return nullptr;
}

void TestToolGUI()
{
    {
        char first[CONSOLE_CHANGE_BYTES];
        {
            GuiLock lock;
            initGUI();
            // The text is copied under the lock and printed after it, so that a slow terminal does
            // not hold up the other users of the mutex.
            memcpy(first, ScreenUpdateLine, sizeof first);
        }
        // The first full redraw goes out before any key is handled: a key
        // already waiting (the automatic test's sequence) would otherwise
        // replace it by the change it makes.
        if (useConsoleOutput && first[0]) {
            puts(first);
            fflush(stdout);
        }
    }
    for (;;) {
        char changes[CONSOLE_CHANGE_BYTES];
        int goOn;
        {
            GuiLock lock;
            // The pass and the copy share one lock, so no other thread can replace the change text
            // between them.
            goOn = executeGUI();
            memcpy(changes, ScreenUpdateLine, sizeof changes);
        }
        if (!goOn)
            break;
        // Nothing is read from the terminal here: keys come only from other callers of pipeInput,
        // and the sleep sets the pace of the loop.
        if (!useConsoleOutput) {
            Sleep(kRefreshMs);
            continue;
        }
        if (changes[0]) {
            puts(changes);
            fflush(stdout);
        }
        // The wait runs without the lock and also paces the loop. A key is only queued here; the
        // next pass executes it.
        const int key = getSingleInputWait(static_cast<int>(kRefreshMs));
        if (key) {
            GuiLock lock;
            pipeInput(key);
        }
    }
    GuiLock lock;
    exitGUI(0);
}

void stopGUIThread()
{
    // Only sets the flag and returns at once, without waiting for the thread to end.
    exitRequest = 1;
}

int isGUIRunning()
{
    return guiRunning.load();
}

void setGUIInteractive(int on)
{
    interactive = on;
}

void setGUIUseConsole(int on)
{
    useConsoleOutput = on;
}

void initGUI()
{
    init_VRO();
    vro = updateVroState();
    // Comes before the redraw, so that the first screen already has the menu's name and command
    // lines. Without a root menu this call requests the exit, and the first interactive pass ends
    // the console.
    changeMenu(vroscan.root);
    if (useConsoleOutput && term_rawmode(STDIN_FILENO) != 0)
        slog(4, "service console: the terminal cannot be switched to raw mode");
    refreshUI();
    timerID = startTimer(kRefreshMs);
}

int executeGUI()
{
    bool refreshed = false;
    if (hasTimeout(timerID)) {
        vro = updateVroState();
        updateUI();
        // The timer is started anew after each refresh, so the next one is due 300 ms after this
        // one has finished.
        timerID = startTimer(kRefreshMs);
        refreshed = true;
    }
    if (interactive) {
        // Kept to tell whether the command has switched menus.
        ConsoleMenu* before = actualMenu;
        handleMenu(waitForCommand());
        // Checked after the command, so that a quit ends the console in the same pass.
        if (exitRequest)
            return 0;
        // A menu change shows at once, not on the next refresh. The rows
        // this pass's refresh changed are in the view screen already: their
        // change text stays in front of the menu's.
        if (actualMenu != before) {
            if (refreshed)
                updateUIAfter();
            else
                updateUI();
        }
        return 1;
    }
    // Without interaction no command is executed: the first one found, from a key or from the
    // menu's cyclic entry, ends the console.
    return waitForCommand() || exitRequest ? 0 : 1;
}

int exitGUI(int code)
{
    exit_VRO(code);
    if (useConsoleOutput)
        term_originalmode(STDIN_FILENO);
    return code;
}

// ---------------------------------------------------------------------------
// Screen
// ---------------------------------------------------------------------------

int refreshUI(void*)
{
    clear_screen(&shadow_screen[0][0]);
    clear_screen(&view_screen[0][0]);
    clearScreenRequest = 1;
    updateUI();
    return 0;
}

void updateUI()
{
    // Everything below appends to this text, so it must be emptied first.
    ScreenUpdateLine[0] = '\0';
    if (clearScreenRequest) {
        place_cursor(0, 0);
        erase_screen();
        clearScreenRequest = 0;
    }
    setup_screen(&shadow_screen[0][0]);
    setupCommandWindow(&shadow_screen[0][0]);
    for (int r = 0; r < CONSOLE_ROWS; ++r) {
        const char* shadow = shadow_screen[r];
        char* view = view_screen[r];
        // The comparison stops at the terminator, so leftover bytes behind it do not make a row
        // count as changed.
        if (strncmp(shadow, view, CONSOLE_ROW_BYTES) == 0)
            continue;
        int col = 0;
        // Skips the part the terminal already shows: when only the last digit of the date row
        // changes, only that digit is sent. When the new row is shorter, the scan stops at its
        // terminator and the erase removes the old tail.
        while (col < CONSOLE_ROW_CHARS && shadow[col] == view[col])
            ++col;
        // From here on the row counts as shown, so a change text that never reaches the terminal
        // leaves it out of step until the view screen is cleared.
        memcpy(view, shadow, CONSOLE_ROW_BYTES);
        place_cursor(col, r);
        appendChange(shadow + col);
        appendChange("\33[K");
    }
    // cursorY counts from 1, and 0 means that no position is set: 20 puts the cursor on row 19,
    // the command line, at the column given by the info line's length.
    if (cursorY > 0)
        place_cursor(cursorX, cursorY - 1);
}

namespace {
// A second update in one pass: its changes follow the first's; when both do
// not fit, the whole screen is drawn afresh instead.
void updateUIAfter()
{
    char first[CONSOLE_CHANGE_BYTES];
    // The first changes are in the view screen already, so the next update would not produce them
    // again; they must be saved before it empties the text.
    memcpy(first, ScreenUpdateLine, sizeof first);
    updateUI();
    // Strictly less leaves room for the terminator: 3999 characters fit into the 4000 bytes.
    if (strlen(first) + strlen(ScreenUpdateLine) < sizeof ScreenUpdateLine) {
        char second[CONSOLE_CHANGE_BYTES];
        memcpy(second, ScreenUpdateLine, sizeof second);
        memcpy(ScreenUpdateLine, first, sizeof ScreenUpdateLine);
        appendChange(second);
        return;
    }
    clear_screen(&view_screen[0][0]);
    clearScreenRequest = 1;
    updateUI();
}
} // namespace

char* getGUIScreen()
{
    return &view_screen[0][0];
}

const char* getScreenChanges()
{
    return ScreenUpdateLine;
}

void place_cursor(int x, int y)
{
    char move[32];
    // The terminal counts from 1 and takes the row first: x 0, y 19 becomes row 20, column 1.
    snprintf(move, sizeof move, "\33[%d;%dH", y + 1, x + 1);
    appendChange(move);
}

void erase_screen()
{
    // The sequence erases from the cursor to the end of the screen, hence the move to the top left
    // corner first.
    place_cursor(0, 0);
    appendChange("\33[0J");
}

void invers(int on)
{
    appendChange(on ? "\33[7m" : "\33[0m");
}

void show_status_line() {}

void clear_screen(char* screen)
{
    for (int r = 0; r < CONSOLE_ROWS; ++r) {
        char* row = rowOf(screen, r);
        // A lone line feed differs from an empty row, so after clearing the view screen even blank
        // rows are sent and erased. Rows 21 to 24 are never composed; once both screens have been
        // cleared they match and are not sent.
        row[0] = '\n';
        row[1] = '\0';
    }
}

void setup_screen(char* screen)
{
    putRow(rowOf(screen, 0), "HALVIK %s Test-Tool v%5s     Menu: %s", vro_data.firmwareName, getVersion(),
           getMenuName());
    rowOf(screen, 1)[0] = '\0';
    for (int line = 0; line < CONSOLE_PAGE_LINES; ++line) {
        char* row = rowOf(screen, 2 + line);
        row[0] = '\0';
        if (!hasUserLine() || !getUserLine(line, row)) {
            // The menu's function may have written part of the row before it declined the line, so
            // the row is emptied again for the main page.
            row[0] = '\0';
            MainScreen(line, row);
        }
        // Bounds the row to 79 characters, whatever a screen function put there.
        row[CONSOLE_ROW_CHARS] = '\0';
    }
}

void setupCommandWindow(char* screen)
{
    const ConsoleState& v = vro_data;
    // The year is printed as two pairs of digits: century 20 and year 7 give 2007.
    putRow(rowOf(screen, 18), "Board Date: %02d.%02d.%02d%02d  Time: %02d:%02d:%02d PID: %d", v.day, v.month, v.century,
           v.yearInCentury, v.hour, v.minute, v.second, guiPid.load());
    putRow(rowOf(screen, 19), "%s", getCommandLine(0));
    putRow(rowOf(screen, 20), "%s", getCommandLine(1));
    cursorY = 20;
    // Taken from the info line as it stands now, so it follows every menu change.
    cursorX = static_cast<int>(strlen(InfoLine));
}

// Every text is three characters wide, so that a changed state does not shift the columns after
// it; an unknown state is blank.
const char* onstate2string(int state)
{
    switch (state) {
    case 0:
        return "OFF";
    case 1:
        return "ON ";
    case 2:
        return "N/A";
    default:
        return "   ";
    }
}

// Every text is four characters wide for the same reason as in onstate2string.
const char* state2string(int state)
{
    switch (state) {
    case 0:
        return "N/A ";
    case 1:
        return "OK  ";
    case 2:
        return "FAIL";
    case 3:
        return "OVL ";
    default:
        return "    ";
    }
}

int MainScreen(int line, char* row)
{
    // The model's function sees each line first, and a nonzero result keeps its text. It can
    // replace single lines and leave the others to the page below.
    if (vroscan.screen) {
        const int r = vroscan.screen(line, row, &vro_data);
        if (r)
            return r;
    }
    const ConsoleState& v = vro_data;
    char volts[16];
    char buffer[16];
    switch (line) {
    case 0:
        // The size is cut to whole units, not rounded: 65536 shows as 64kB and 1536 as 1kB.
        // Exactly 1048576 still shows as 1024kB, because the comparison is strict.
        if (v.bufferBytes > 1048576)
            snprintf(buffer, sizeof buffer, "%3dMB", v.bufferBytes >> 20);
        else if (v.bufferBytes <= 1024)
            snprintf(buffer, sizeof buffer, "%3dB", v.bufferBytes);
        else
            snprintf(buffer, sizeof buffer, "%3dkB", v.bufferBytes >> 10);
        putRow(row, "Power Supply:             Scanner:   AD: %5d  Fifo: %3d/100  %s", v.adcMean, v.fifoLevel, buffer);
        break;
    case 1:
        voltageText(volts, sizeof volts, v.mainSupply.centivolts);
        putRow(row, "Supply:   %s  %s   Laser [%d]: %s  %3ddegC  T_Const. [%1d]", state2string(v.mainSupply.state),
               volts, v.laserPower, onstate2string(v.laserOn), v.laserTemperature, v.laserTimeConstant);
        break;
    case 2:
        voltageText(volts, sizeof volts, v.supply12V.centivolts);
        putRow(row, "+12V: %s %s  %s   HV       : %s  %4ldV", onstate2string(v.supply12V.on),
               state2string(v.supply12V.state), volts, onstate2string(v.hvOn), static_cast<long>(v.hvCentivolts / 100));
        break;
    case 3:
        voltageText(volts, sizeof volts, v.supply5V.centivolts);
        // The speed is divided by solCount, so 0 must take the other branch. A count of 200000
        // gives a speed of 3000.
        if (v.solCount > 0 && v.laserPower > 0)
            putRow(row, "+ 5V: %s %s  %s   Eraser   : %s  %3ddegC  Speed: %4ld OK", onstate2string(v.supply5V.on),
                   state2string(v.supply5V.state), volts, onstate2string(v.eraserOn), v.eraserTemperature,
                   static_cast<long>(6.0e8 / v.solCount));
        else
            putRow(row, "+ 5V: %s %s  %s   Eraser   : %s  %3ddegC  Speed:    0 N/A", onstate2string(v.supply5V.on),
                   state2string(v.supply5V.state), volts, onstate2string(v.eraserOn), v.eraserTemperature);
        break;
    case 4:
        voltageText(volts, sizeof volts, v.supply3V.centivolts);
        putRow(row, "+ 3V: %s %s  %s   Prisma   : %s %4drpm  SOL:%7ld %s", onstate2string(v.supply3V.on),
               state2string(v.supply3V.state), volts, state2string(v.prismaState), v.prismaRpm,
               static_cast<long>(v.solCount), state2string(v.solState));
        break;
    case 5:
        if (v.scanning)
            putRow(row, "%51sSCANNING %dKB/s", "", v.throughput);
        else
            row[0] = '\0';
        break;
    case 13:
        putRow(row, "Mainboard: %2ddegC  Fan: %d  Hardware Rev: %s  Software Rev: %s", v.mainboardTemperature,
               v.fanLevel, v.hardwareRevision, v.softwareRevision);
        break;
    case 14:
        putRow(row, "%27sMAC ID: %s", "", v.macAddress);
        break;
    case 15:
        putRow(row, "%27sIP    : %s", "", v.ipAddress);
        break;
    default:
        row[0] = '\0';
        break;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Menus and keys
// ---------------------------------------------------------------------------

void pipeInput(int key)
{
    // One slot stays free, because a completely full ring would have equal indices and look empty:
    // 15 slots hold 14 keys.
    const int next = (cbInIndex + 1) % kQueueBytes;
    if (next == cbOutIndex)
        return;
    commandBuffer[cbInIndex] = static_cast<unsigned char>(key);
    cbInIndex = next;
}

int getInput()
{
    if (cbOutIndex == cbInIndex)
        return 0;
    const int key = commandBuffer[cbOutIndex];
    cbOutIndex = (cbOutIndex + 1) % kQueueBytes;
    return key;
}

ConsoleCommand* waitForCommand()
{
    // A waiting key takes the whole pass, even when it maps to no command, so the cyclic entry
    // runs only once the queue is empty.
    if (cbOutIndex != cbInIndex)
        return MapKeyToFunction(getInput());
    return hasCycleFunction();
}

ConsoleCommand* MapKeyToFunction(int key)
{
    // In a line-input menu every key goes to the line editor, so letters such as q are text there
    // and not commands. The entry is returned only when the editor reports 10 for a finished line;
    // until then the prompt and the text so far replace the command line.
    if (isLineInputMenu(actualMenu)) {
        ConsoleCommand* entry = &actualMenu->cmds[0];
        if (getLineInputAsync(key) == 10)
            return entry;
        snprintf(CommandLine, sizeof CommandLine, "%s%s", entry->label ? entry->label : "", getLine());
        return nullptr;
    }
    // The menu's own table comes first, so a menu can give a general key another meaning, or use
    // the Enter keys 10 and 13 itself before they are turned into a refresh.
    if (actualMenu) {
        if (ConsoleCommand* c = findKey(actualMenu->cmds, key))
            return c;
    }
    if (key == 10 || key == 13)
        key = '#';
    return findKey(GENCMD, key);
}

ConsoleCommand* hasCycleFunction()
{
    if (!actualMenu)
        return nullptr;
    return findKey(actualMenu->cmds, CONSOLE_CYCLIC);
}

void handleMenu(ConsoleCommand* cmd)
{
    if (!cmd)
        return;
    if (cmd->key == CONSOLE_LINE_INPUT) {
        char* text = getLine();
        // The function runs before the menu changes, so it still sees the input menu as the
        // current one.
        if (cmd->fn && text[0])
            cmd->fn(text);
        // An empty line goes back one menu. After a text, a null argument also goes back, while an
        // argument naming the current menu stays there for the next line without entering it
        // again.
        if (!text[0])
            changeMenu(nullptr);
        else if (cmd->arg != actualMenu)
            changeMenu(cmd->arg);
        // Cleared last, because text is still read after the function has run.
        clearLine();
        return;
    }
    if (cmd->fn)
        cmd->fn(cmd->arg);
}

int changeMenu(void* arg)
{
    ConsoleMenu* menu = static_cast<ConsoleMenu*>(arg);
    if (menu) {
        // Entering the current menu again must not make it its own
        // predecessor (back would never leave it).
        if (menu != actualMenu) {
            // The link is set on every entry, so a menu reachable from several places goes back to
            // the one it was last entered from.
            menu->previous = actualMenu;
            actualMenu = menu;
        }
        // Runs also when the current menu is entered again, but not when a submenu goes back to
        // this one.
        if (menu->onEnter)
            menu->onEnter();
    } else if (actualMenu) {
        // The exit function runs while its menu is still the current one, also when leaving the
        // last menu ends the console.
        if (actualMenu->onExit)
            actualMenu->onExit();
        if (actualMenu->previous)
            actualMenu = actualMenu->previous;
        else
            exitRequest = 1;
    } else {
        exitRequest = 1;
    }
    // Both text lines belong to the current menu, so they are rebuilt on every path, which also
    // drops a half-typed input line.
    setupMenuLines();
    return 0;
}

void setupMenuLines()
{
    CommandLine[0] = '\0';
    InfoLine[0] = '\0';
    if (!actualMenu)
        return;
    for (const ConsoleCommand* c = actualMenu->cmds; c && c->key != CONSOLE_END; ++c) {
        // The cyclic entry has no key that a user could press, so it is not listed.
        if (c->key == CONSOLE_CYCLIC)
            continue;
        const char* label = c->label ? c->label : "";
        strxcat(CommandLine, label, sizeof CommandLine);
        strxcat(CommandLine, "  ", sizeof CommandLine);
        if (c->key == CONSOLE_LINE_INPUT) {
            strxcat(InfoLine, actualMenu->info ? actualMenu->info : "", sizeof InfoLine);
            continue;
        }
        const size_t width = strlen(label);
        char field[kLineBytes];
        // A label longer than the field is cut to 79 characters.
        const size_t n = width < sizeof field - 1 ? width : sizeof field - 1;
        memset(field, ' ', n);
        field[n] = '\0';
        // Centres the key under its label: "Quit" has width 4, so q goes to index 1 and the field
        // reads " q  ". An empty label has no place for a key.
        if (width > 0 && (width - 1) / 2 < n)
            field[(width - 1) / 2] = static_cast<char>(c->key);
        strxcat(InfoLine, field, sizeof InfoLine);
        strxcat(InfoLine, "  ", sizeof InfoLine);
    }
}

const char* getCommandLine(int n)
{
    if (n == 0)
        return CommandLine;
    if (n == 1)
        return InfoLine;
    return "";
}

const char* getMenuName()
{
    return actualMenu && actualMenu->name ? actualMenu->name : "";
}

ConsoleMenu* getActualMenu()
{
    return actualMenu;
}

int hasUserLine()
{
    return actualMenu && actualMenu->screen ? 1 : 0;
}

int getUserLine(int line, char* row)
{
    if (!hasUserLine())
        return 0;
    return actualMenu->screen(line, row);
}

int showHelp(void*)
{
    return 0;
}

int hookInCycling(ConsoleFunction fn, int value, ConsoleCommand* table)
{
    ConsoleCommand* c = findKey(table, CONSOLE_CYCLIC);
    if (!c)
        return 255;
    if (c->fn == fn)
        return 0;
    // The entry is changed in the table itself, so the function stays hooked in after the menu is
    // left and entered again.
    c->fn = fn;
    c->arg = consoleNumber(value);
    return 1;
}

const char* getVersion()
{
    return kVersion;
}

int willCommandAbort(int key)
{
    // A menu with a predecessor only goes back to it, so its back key does not end the console.
    if (!actualMenu || actualMenu->previous)
        return 0;
    const ConsoleCommand* c = findKey(actualMenu->cmds, key);
    return c && isBackCommand(*c) ? 1 : 0;
}

int enableScrolling()
{
    scrollPosition = 0;
    // The upper bound is 0 until this call, so scrollDown has no effect before it.
    scrollPositionMax = 100;
    return 0;
}

int scrollDown(void*)
{
    if (scrollPosition < scrollPositionMax)
        ++scrollPosition;
    return 0;
}

int scrollUp(void*)
{
    if (scrollPosition > 0)
        --scrollPosition;
    return 0;
}

int getScrollPosition()
{
    return scrollPosition;
}

int isGUIExitRequested()
{
    return exitRequest.load();
}

void startOverForNewUser()
{
    ConsoleMenu* root = vroscan.root;
    if (!actualMenu || !root)
        return;
    // Every menu is left as its back key leaves it (their exit functions
    // switch off what they switched on); a chain that does not lead back to
    // the top menu is cut.
    for (int i = 0; i < 64 && actualMenu != root && actualMenu->previous; ++i) {
        if (actualMenu->onExit)
            actualMenu->onExit();
        actualMenu = actualMenu->previous;
    }
    if (actualMenu != root) {
        if (actualMenu->onExit)
            actualMenu->onExit();
        actualMenu = root;
        // Only a cut chain enters the root menu this way; walking back to it skips onEnter, as the
        // back key does.
        if (root->onEnter)
            root->onEnter();
    }
    // With a predecessor left here, the back key in the top menu would go to that menu instead of
    // ending the console.
    root->previous = nullptr;
    // Keys the earlier user left in the queue must not act on the new session.
    cbInIndex = 0;
    cbOutIndex = 0;
    forgetLines();
    scrollPosition = 0;
    setupMenuLines();
    // The whole screen anew; the refresh timer starts again, so that the
    // next pass does not replace the redraw by the changes after it.
    clear_screen(&view_screen[0][0]);
    clearScreenRequest = 1;
    updateUI();
    stopTimer(timerID);
    timerID = startTimer(kRefreshMs);
}

// The state snapshot, the add-on descriptor and the links between the menus stay as they are;
// changeMenu sets a menu's link again when it is entered.
void resetGUI()
{
    interactive = 1;
    useConsoleOutput = 1;
    exitRequest = 0;
    guiMutex = nullptr;
    timerID = 0;
    vro = nullptr;
    memset(shadow_screen, 0, sizeof shadow_screen);
    memset(view_screen, 0, sizeof view_screen);
    ScreenUpdateLine[0] = '\0';
    clearScreenRequest = 0;
    cursorX = 0;
    cursorY = 0;
    actualMenu = nullptr;
    cbInIndex = 0;
    cbOutIndex = 0;
    CommandLine[0] = '\0';
    InfoLine[0] = '\0';
    scrollPosition = 0;
    scrollPositionMax = 0;
    resetConsoleInput();
}
