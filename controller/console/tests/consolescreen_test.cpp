// The console engine over a small menu tree of its own: screen bytes,
// difference output, keys, menus, line input and the key queue.
#include <cstring>
#include <string>
#include <vector>

#include "console.h"
#include "consolefixture.h"
#include "consoleinput.h"

using namespace consoletest;

namespace {

std::vector<std::string> calls;

int recordNumber(void* arg)
{
    calls.push_back("n" + std::to_string(consoleNumberOf(arg)));
    return 0;
}

int recordText(void* text)
{
    calls.push_back(std::string("t:") + static_cast<const char*>(text));
    return 0;
}

int cycles = 0;
int countCycle(void*)
{
    ++cycles;
    return 0;
}

int leftSub = 0;
int onSubExit()
{
    ++leftSub;
    return 0;
}

extern ConsoleMenu SUB;
extern ConsoleMenu INPUT;

ConsoleCommand cmdTop[] = {
    {'q', "Quit", changeMenu, nullptr},       {'s', "Scanner", changeMenu, &SUB},
    {'i', "Input", changeMenu, &INPUT},       {'n', "Number", recordNumber, consoleNumber(7)},
    {CONSOLE_END, nullptr, nullptr, nullptr},
};
ConsoleCommand cmdSub[] = {
    {'q', "Quit", changeMenu, nullptr},
    {'d', "Down", recordNumber, consoleNumber(201)},
    {CONSOLE_CYCLIC, nullptr, nullptr, nullptr},
    {CONSOLE_END, nullptr, nullptr, nullptr},
};
ConsoleCommand cmdInput[] = {
    {CONSOLE_LINE_INPUT, "Value: ", recordText, nullptr},
    {CONSOLE_END, nullptr, nullptr, nullptr},
};

ConsoleMenu TOP = {"Top Menu", nullptr, cmdTop, nullptr, nullptr, nullptr, nullptr};
ConsoleMenu SUB = {"Sub", nullptr, cmdSub, nullptr, nullptr, onSubExit, nullptr};
ConsoleMenu INPUT = {"Input Menu", "   (range: 0 ... 9)", cmdInput, nullptr, nullptr, nullptr, nullptr};

const std::string kBlank27(27, ' ');

// The screen of the top menu right after the start: zero snapshot (no
// modules), loopback network, 07.03.2025 08:09:10 UTC, inline (PID 0).
std::vector<std::string> topScreen()
{
    return {
        "HALVIK vrotest Test-Tool v  1.0     Menu: Top Menu",
        "",
        "Power Supply:             Scanner:   AD:     0  Fifo:   0/100    0B",
        "Supply:   N/A   -------   Laser [0]: OFF    0degC  T_Const. [0]",
        "+12V: ON  N/A   -------   HV       : OFF     0V",
        "+ 5V: ON  N/A   -------   Eraser   : OFF    0degC  Speed:    0 N/A",
        "+ 3V: ON  N/A   -------   Prisma   : N/A     0rpm  SOL:      0 N/A ",
        "",
        "",
        "",
        "",
        "",
        "",
        "",
        "",
        "Mainboard:  0degC  Fan: 0  Hardware Rev: ---  Software Rev: 1951",
        kBlank27 + "MAC ID: 00:00:00:00:00:00",
        kBlank27 + "IP    : 127.0.0.1",
        "Board Date: 07.03.2025  Time: 08:09:10 PID: 0",
        "Quit  Scanner  Input  Number  ",
        " q       s       i      n     ",
    };
}

class ConsoleScreen : public ConsoleTest {
protected:
    void SetUp() override
    {
        ConsoleTest::SetUp();
        calls.clear();
        cycles = 0;
        leftSub = 0;
        cmdSub[2].fn = nullptr;
        vroscan.root = &TOP;
        initGUI();
    }
};

} // namespace

TEST_F(ConsoleScreen, StartDrawsTheWholeScreenAndAnIdleUpdateSendsOnlyTheCursorMove)
{
    const std::vector<std::string> rows = topScreen();
    EXPECT_EQ(fullRedraw(rows), getScreenChanges());
    for (int r = 0; r < 21; ++r)
        EXPECT_EQ(rows[r], viewRow(r)) << "row " << r;
    for (int r = 21; r < 25; ++r)
        EXPECT_EQ("\n", viewRow(r)) << "row " << r;

    // Nothing changed: only the cursor goes back to the command line.
    updateUI();
    EXPECT_EQ(move(20, 31), getScreenChanges());
    updateUI();
    EXPECT_EQ(move(20, 31), getScreenChanges());
}

TEST_F(ConsoleScreen, ChangedRowsSendTheirTailFromTheFirstChangedColumn)
{
    struct Case {
        const char* what;
        std::string keys;
        std::string changes; // after the pass of the last key
    };
    const std::vector<Case> cases = {
        // Header and both bottom lines change; the header gets shorter.
        {"into the sub-menu", "s",
         move(1, 43) + "Sub\33[K" + move(20, 7) + "Down  \33[K" + move(21, 8) + "d    \33[K" + move(20, 13)},
        // The same rows back again.
        {"back to the top", "q",
         move(1, 43) + "Top Menu\33[K" + move(20, 7) + "Scanner  Input  Number  \33[K" + move(21, 8) +
             "  s       i      n     \33[K" + move(20, 31)},
        // A command without a menu change leaves the screen to the next
        // refresh: the previous change text stays.
        {"a number command", "n",
         move(1, 43) + "Top Menu\33[K" + move(20, 7) + "Scanner  Input  Number  \33[K" + move(21, 8) +
             "  s       i      n     \33[K" + move(20, 31)},
    };
    for (const Case& c : cases) {
        type(c.keys);
        EXPECT_EQ(c.changes, getScreenChanges()) << c.what;
    }
    EXPECT_EQ(std::vector<std::string>{"n7"}, calls);
    EXPECT_EQ(1, leftSub);
}

TEST_F(ConsoleScreen, EnterInAMenuThatDoesNotUseItRedrawsEverything)
{
    updateUI();
    for (const char* key : {"\n", "\r", "#"}) {
        type(key);
        EXPECT_EQ(fullRedraw(topScreen()), getScreenChanges()) << int(key[0]);
    }
}

TEST_F(ConsoleScreen, TheTimerPacesTheRefreshOfSnapshotAndScreen)
{
    updateUI();
    vro_data.adcMean = 0;
    advanceMs(200);
    executeGUI();
    EXPECT_EQ(move(20, 31), getScreenChanges());
    // 300 ms after the start: still running; then the clock moves the date
    // line and the next refresh sends the changed seconds only.
    advanceMs(100);
    executeGUI();
    EXPECT_EQ(move(20, 31), getScreenChanges());
    advanceMs(700);
    executeGUI();
    EXPECT_EQ(move(19, 38) + "1 PID: 0\33[K" + move(20, 31), getScreenChanges());
}

TEST_F(ConsoleScreen, DateLineShowsTheMonthFromOne)
{
    setClock(1704067199 + 1); // 2024-01-01 00:00:00 UTC
    updateVroState();
    updateUI();
    EXPECT_EQ("Board Date: 01.01.2024  Time: 00:00:00 PID: 0", viewRow(18));
    setClock(946684799); // 1999-12-31 23:59:59 UTC
    updateVroState();
    updateUI();
    EXPECT_EQ("Board Date: 31.12.1999  Time: 23:59:59 PID: 0", viewRow(18));
}

TEST_F(ConsoleScreen, ChangeTextIsCutAtItsBufferNeverWrittenPastIt)
{
    updateUI();
    std::string expected = getScreenChanges();
    for (int i = 0; i < 1000; ++i) {
        place_cursor(78, 24);
        expected += move(25, 79);
    }
    const std::string changes = getScreenChanges();
    EXPECT_EQ(size_t(CONSOLE_CHANGE_BYTES - 1), changes.size());
    EXPECT_EQ(expected.substr(0, CONSOLE_CHANGE_BYTES - 1), changes);
    // The next update starts afresh.
    updateUI();
    EXPECT_EQ(move(20, 31), getScreenChanges());
}

TEST_F(ConsoleScreen, LongTextsAreCutAtTheRowWidth)
{
    static ConsoleCommand wide[] = {
        {'a', "Aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", nullptr, nullptr},
        {'b', "Bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb", nullptr, nullptr},
        {CONSOLE_END, nullptr, nullptr, nullptr},
    };
    static ConsoleMenu WIDE = {"W", nullptr, wide, nullptr, nullptr, nullptr, [](int, char* row) {
                                   memset(row, 'x', 79);
                                   row[79] = '\0';
                                   return 1;
                               }};
    changeMenu(&WIDE);
    updateUI();
    EXPECT_EQ(79u, strlen(getCommandLine(0)));
    EXPECT_EQ(79u, strlen(getCommandLine(1)));
    EXPECT_EQ(std::string(getCommandLine(0)), viewRow(19));
    EXPECT_EQ(std::string(79, 'x'), viewRow(2));
    EXPECT_EQ(std::string(79, 'x'), viewRow(17));
}

TEST_F(ConsoleScreen, InfoLineShowsEachKeyUnderTheMiddleOfItsLabel)
{
    EXPECT_EQ("Quit  Scanner  Input  Number  ", std::string(getCommandLine(0)));
    const std::string info = getCommandLine(1);
    EXPECT_EQ('q', info[1]);      // second letter of "Quit"
    EXPECT_EQ('s', info[6 + 3]);  // fourth letter of "Scanner"
    EXPECT_EQ('i', info[15 + 2]); // middle of "Input"
    EXPECT_EQ('n', info[22 + 2]); // left of the middle of "Number"
    EXPECT_EQ("", std::string(getCommandLine(2)));
    // A line-input menu shows its prompt and its info.
    type("i");
    EXPECT_EQ("Value:   ", std::string(getCommandLine(0)));
    EXPECT_EQ("   (range: 0 ... 9)", std::string(getCommandLine(1)));
}

TEST_F(ConsoleScreen, LineInputTakesTextWithBackspaceAndEnter)
{
    type("i");
    ASSERT_EQ(&INPUT, getActualMenu());
    // Keys of the generic table are typed as text.
    type("q#d");
    EXPECT_EQ("Value: q#d", std::string(getCommandLine(0)));
    type(std::string("\b\b\x7f") + "12\t3\b4");
    EXPECT_EQ("Value: 124", std::string(getCommandLine(0)));
    type("\r");
    EXPECT_EQ(std::vector<std::string>{"t:124"}, calls);
    EXPECT_EQ(&TOP, getActualMenu());

    // Enter on an empty line goes back without calling the function.
    type("i\n");
    EXPECT_EQ(&TOP, getActualMenu());
    EXPECT_EQ(1u, calls.size());

    // Cursor up goes back through the lines entered before (the empty one
    // counts as well).
    type("i");
    EscapeSequenceExpander(27);
    EscapeSequenceExpander('[');
    EscapeSequenceExpander('A');
    type("\33");
    EXPECT_EQ("Value: ", std::string(getCommandLine(0)));
    type("\33");
    EXPECT_EQ("Value: 124", std::string(getCommandLine(0)));
    type("\n");
    EXPECT_EQ((std::vector<std::string>{"t:124", "t:124"}), calls);
}

TEST_F(ConsoleScreen, KeyQueueKeepsTheFirstFourteenKeys)
{
    for (int k = 'a'; k < 'a' + 16; ++k)
        pipeInput(k);
    std::string waiting;
    while (int k = getInput())
        waiting += static_cast<char>(k);
    EXPECT_EQ("abcdefghijklmn", waiting);
    EXPECT_EQ(0, getInput());
    // The ring goes on working after being full.
    pipeInput('z');
    EXPECT_EQ('z', getInput());
}

TEST_F(ConsoleScreen, MenuTableBeforeTheGenericOneAndUnknownKeysIgnored)
{
    enableScrolling();
    type("d");
    EXPECT_EQ(1, getScrollPosition());
    type("uu");
    EXPECT_EQ(0, getScrollPosition());
    type("s");
    type("d"); // the sub-menu's own "d"
    EXPECT_EQ(std::vector<std::string>{"n201"}, calls);
    EXPECT_EQ(0, getScrollPosition());
    EXPECT_EQ(nullptr, MapKeyToFunction('z'));
    EXPECT_EQ(&GENCMD[1], MapKeyToFunction('\n'));
    EXPECT_EQ(&cmdSub[0], MapKeyToFunction('q'));
}

TEST_F(ConsoleScreen, CyclicEntryRunsOnEveryPassWithoutAKey)
{
    EXPECT_EQ(255, hookInCycling(countCycle, 3, cmdTop));
    EXPECT_EQ(1, hookInCycling(countCycle, 3, cmdSub));
    EXPECT_EQ(0, hookInCycling(countCycle, 3, cmdSub));
    EXPECT_EQ(consoleNumber(3), cmdSub[2].arg);
    executeGUI();
    EXPECT_EQ(0, cycles); // the top menu has none
    type("s");
    EXPECT_EQ(0, cycles); // that pass ran the key
    executeGUI();
    executeGUI();
    EXPECT_EQ(2, cycles);
    // The cyclic entry is no command of the command line.
    EXPECT_EQ("Quit  Down  ", std::string(getCommandLine(0)));
}

TEST_F(ConsoleScreen, BackInTheTopMenuEndsTheConsole)
{
    EXPECT_TRUE(willCommandAbort('q'));
    EXPECT_FALSE(willCommandAbort('s'));
    EXPECT_FALSE(willCommandAbort('x'));
    type("s");
    EXPECT_FALSE(willCommandAbort('q'));
    type("q");
    EXPECT_FALSE(isGUIExitRequested());
    pipeInput('q');
    EXPECT_EQ(0, executeGUI());
    EXPECT_TRUE(isGUIExitRequested());
}

TEST_F(ConsoleScreen, WithoutInteractionAPassEndsAtTheFirstCommand)
{
    setGUIInteractive(0);
    EXPECT_EQ(1, executeGUI());
    pipeInput('z');
    EXPECT_EQ(1, executeGUI());
    pipeInput('n');
    EXPECT_EQ(0, executeGUI());
    EXPECT_TRUE(calls.empty());
    // A stop request ends it as well.
    EXPECT_EQ(1, executeGUI());
    stopGUIThread();
    EXPECT_EQ(0, executeGUI());
}

TEST_F(ConsoleScreen, ScreenThreadStaysOffWithoutATerminal)
{
    int fds[2];
    ASSERT_EQ(0, pipe(fds));
    const int savedIn = dup(0);
    dup2(fds[0], 0);
    setGUIUseConsole(1);
    testing::internal::CaptureStdout();
    const int r = startGUIThread(nullptr);
    const std::string out = testing::internal::GetCapturedStdout();
    dup2(savedIn, 0);
    close(savedIn);
    close(fds[0]);
    close(fds[1]);
    EXPECT_EQ(ENOTTY, r);
    EXPECT_FALSE(isGUIRunning());
    EXPECT_NE(std::string::npos, out.find("standard input is no terminal")) << out;
}

TEST_F(ConsoleScreen, ARefreshAndAMenuChangeInOnePassBothReachTheTerminal)
{
    // The clock moves the date line; in the same pass a key changes the
    // menu. The change text carries both, so a terminal that applies it
    // shows the view screen.
    advanceMs(1000);
    pipeInput('s');
    executeGUI();
    ASSERT_STREQ("Sub", getMenuName());
    const std::string changes = getScreenChanges();
    EXPECT_NE(std::string::npos, changes.find(move(19, 38) + "1 PID: 0\33[K")) << changes;
    EXPECT_NE(std::string::npos, changes.find("Sub\33[K")) << changes;
    EXPECT_EQ(move(20, 13), changes.substr(changes.size() - move(20, 13).size()));
}
