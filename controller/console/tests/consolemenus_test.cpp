// The controller's menus: labels and keys of every menu, where each key
// leads, and the line-input menus.
#include <string>
#include <vector>

#include "consolebridge.h"
#include "consolefixture.h"
#include "consolemenus.h"

using namespace consoletest;

namespace {

// Filled by recordHV and shared by all tests of this program, hence cleared in the fixture's
// SetUp.
std::vector<std::string> entered;
int recordHV(void* text)
{
    entered.push_back(static_cast<const char*>(text));
    return 0;
}

class ConsoleMenus : public ConsoleTest {
protected:
    // The base set-up must run first: it resets the engine, which would undo an earlier initGUI.
    // The menu root is left alone, so these tests start in the main menu.
    void SetUp() override
    {
        ConsoleTest::SetUp();
        entered.clear();
        initGUI();
    }
};

// Searches this one table up to the entry with key zero. MapKeyToFunction would also look in the
// generic table, so it cannot prove that the menu itself has the key. The result is null if the
// key is missing.
const ConsoleCommand* entryOf(ConsoleMenu& menu, int key)
{
    for (const ConsoleCommand* c = menu.cmds; c->key; ++c)
        if (c->key == key)
            return c;
    return nullptr;
}

} // namespace

TEST_F(ConsoleMenus, EveryMenuOffersItsCommands)
{
    struct Case {
        ConsoleMenu* menu;
        const char* name;
        const char* commandLine;
    };
    // Each label is followed by two spaces. A prompt brings a space of its own, which is why an
    // empty input line ends in three.
    const std::vector<Case> cases = {
        {&MAINMENU, "Main Menu", "Quit  Help  Scanner  Control  entrY  eXit  Transport  More  "},
        {&MAINMENU2, "Main Menu 2", "Quit  sLot  Fan  Sampler  Testsequences  "},
        {&SCANNERMENU, "Scanner Menu", "Quit  Eraser  Laser  laserPower  laserFocus  Speed  HV  MeasureSOL  "},
        {&LASERPOWERMENU, "Laser Power Menu", "New Laser Power:   "},
        {&LASERFOCUSMENU, "Laser Focus Menu", "New Laser Focus in um:   "},
        {&PENTASPEEDMENU, "Penta Prisma SpeedMenu", "New Penta Prisma Speed [rpm]:   "},
        {&PMTHVMENU, "PMT HV Menu", "New PMT voltage [V]:   "},
        {&SOLMEASUREMENTMENU, "SOL Measurement Menu", "Quit  "},
        {&TRANSPORTMENU, "Transport Menu", "Quit  "},
        {&ENTRYMENU, "Entry Menu", "Quit  "},
        {&EXITMENU, "Exit Menu", "Quit  "},
        {&SETPOSITIONMENU, "Position Set Menu", "Destination Position:   "},
        {&CONTROLMENU, "Manual Control Menu",
         "Quit  Connect  Disconnect  setMode  Reject  stArt  Stoprequest  sTop  mOre  "},
        {&CONTROLMENU2, "Manual Control Menu", "Quit  EraserOff  EraserOn  Recover  Init  Stateinfo  "},
        {&ENTERMODEMENU, "Enter Mode Menu", "New Mode:   "},
        {&STATEINFOMENU, "State Information Menu", "Quit  "},
        {&TESTMENU, "Test Sequence Menu", "Quit  "},
        {&FANMENU, "Fan Level Menu", "New Fan Level (0-2):   "},
        {&SLOTMENU, "Slot Menu", "Quit  Prepare  Off  Reject  stArt  Stop  sUspend  resuMe  "},
        {&SAMPLERMENU, "Sampler Menu", "Quit  stArt  Stop  "},
    };
    for (const Case& c : cases) {
        changeMenu(c.menu);
        EXPECT_STREQ(c.name, getMenuName());
        EXPECT_STREQ(c.commandLine, getCommandLine(0)) << c.name;
        // Every key shows under its label.
        const std::string info = getCommandLine(1);
        size_t at = 0;
        // Follows the label positions along the command line. In the main menu "Quit" starts at 0
        // with its key at (4-1)/2 = 1, "Help" starts at 6 with its key at 7, and "Scanner" starts
        // at 12 with its key at 15. Cyclic and line-input entries have no key to show and do not
        // move the position.
        for (const ConsoleCommand* e = c.menu->cmds; e->key; ++e) {
            if (e->key == CONSOLE_CYCLIC || e->key == CONSOLE_LINE_INPUT)
                continue;
            const size_t width = std::string(e->label).size();
            EXPECT_EQ(char(e->key), info[at + (width - 1) / 2]) << c.name << " " << e->label;
            at += width + 2;
        }
    }
    changeMenu(&PENTASPEEDMENU);
    EXPECT_STREQ("             (range: 2000 ... 8000)", getCommandLine(1));
}

// Only the table entries are compared; none of the functions is called, so no output is switched.
// Case matters for keys: in the second control menu 'e' carries 207 and 'E' carries 206.
TEST_F(ConsoleMenus, CommandsCallTheBridgeWithTheirArguments)
{
    struct Case {
        ConsoleMenu* menu;
        char key;
        ConsoleFunction fn;
        int arg;
    };
    const ConsoleFunction command = VroCommand, action = VRO_Action, toggle = toggleOutput;
    const std::vector<Case> cases = {
        {&SCANNERMENU, 'e', toggle, 110},   {&SCANNERMENU, 'l', toggle, 111},   {&CONTROLMENU, 'c', command, 200},
        {&CONTROLMENU, 'd', command, 201},  {&CONTROLMENU, 'r', action, 4},     {&CONTROLMENU, 'a', command, 202},
        {&CONTROLMENU, 's', command, 203},  {&CONTROLMENU, 't', command, 204},  {&CONTROLMENU2, 'e', command, 207},
        {&CONTROLMENU2, 'E', command, 206}, {&CONTROLMENU2, 'r', command, 205}, {&CONTROLMENU2, 'i', action, 1},
        {&SLOTMENU, 'p', command, 300},     {&SLOTMENU, 'o', command, 301},     {&SLOTMENU, 'r', command, 302},
        {&SLOTMENU, 'a', command, 303},     {&SLOTMENU, 's', command, 304},     {&SLOTMENU, 'u', command, 305},
        {&SLOTMENU, 'm', command, 306},     {&SAMPLERMENU, 'a', command, 400},  {&SAMPLERMENU, 's', command, 401},
    };
    for (const Case& c : cases) {
        // The lookup goes by the current menu, so the menu has to be entered before its keys are
        // mapped.
        changeMenu(c.menu);
        const ConsoleCommand* e = MapKeyToFunction(c.key);
        ASSERT_NE(nullptr, e) << c.menu->name << " " << c.key;
        EXPECT_EQ(c.fn, e->fn) << c.menu->name << " " << c.key;
        EXPECT_EQ(c.arg, consoleNumberOf(e->arg)) << c.menu->name << " " << c.key;
    }
    struct Line {
        ConsoleMenu* menu;
        ConsoleFunction fn;
    };
    for (const Line& l : std::vector<Line>{{&LASERPOWERMENU, setLaserPower},
                                           {&LASERFOCUSMENU, setLaserFocus},
                                           {&PENTASPEEDMENU, setPentaSpeed},
                                           {&PMTHVMENU, setHV},
                                           {&SETPOSITIONMENU, setDestinationPosition},
                                           {&ENTERMODEMENU, VroSetMode},
                                           {&FANMENU, setFanLevel}}) {
        EXPECT_EQ(CONSOLE_LINE_INPUT, l.menu->cmds[0].key) << l.menu->name;
        EXPECT_EQ(l.fn, l.menu->cmds[0].fn) << l.menu->name;
        // A line-input function is handed the typed text when it is called, so its entry carries
        // no argument.
        EXPECT_EQ(nullptr, l.menu->cmds[0].arg) << l.menu->name;
    }
    EXPECT_EQ(setLaserOff, SCANNERMENU.onExit);
    EXPECT_EQ(LaserScreen, SCANNERMENU.screen);
    EXPECT_EQ(StartSolMeasurement, SOLMEASUREMENTMENU.onEnter);
    EXPECT_EQ(StopSolMeasurement, SOLMEASUREMENTMENU.onExit);
    EXPECT_EQ(SOLMeasurementScreen, SOLMEASUREMENTMENU.screen);
    EXPECT_EQ(CONSOLE_CYCLIC, cmdSOLMeasurement[1].key);
    EXPECT_EQ(loadAllModes, ENTERMODEMENU.onEnter);
    EXPECT_EQ(showModi, ENTERMODEMENU.screen);
    EXPECT_EQ(enableScrolling, STATEINFOMENU.onEnter);
    EXPECT_EQ(showStates, STATEINFOMENU.screen);
    for (ConsoleMenu* m : {&CONTROLMENU, &CONTROLMENU2, &TESTMENU, &SLOTMENU})
        EXPECT_EQ(getAppControlLine, m->screen) << m->name;
}

TEST_F(ConsoleMenus, KeysWalkTheMenuTree)
{
    struct Case {
        std::string keys;
        const char* menu;
    };
    // Each step starts where the one before ended, so the order matters. The same key can lead to
    // different places: 'm' opens the second main menu from the first, but the SOL measurement
    // from the scanner menu. In "sv" the first key enters the scanner menu and the second the
    // voltage input, which Enter on an empty line leaves again.
    const std::vector<Case> walk = {
        {"m", "Main Menu 2"},
        {"l", "Slot Menu"},
        {"q", "Main Menu 2"},
        {"q", "Main Menu"},
        {"c", "Manual Control Menu"},
        {"o", "Manual Control Menu"},
        {"s", "State Information Menu"},
        {"qqq", "Main Menu"},
        {"sv", "PMT HV Menu"},
        {"\n", "Scanner Menu"},
        {"m", "SOL Measurement Menu"},
        {"q", "Scanner Menu"},
        {"q", "Main Menu"},
    };
    for (const Case& c : walk) {
        type(c.keys);
        EXPECT_STREQ(c.menu, getMenuName()) << c.keys;
    }
    // Both control menus have the same name, so the walk's name check cannot tell whether 'o'
    // changed anything; the target is compared here.
    EXPECT_EQ(&CONTROLMENU2, entryOf(CONTROLMENU, 'o')->arg);
    // "d" disconnects in the control menu and scrolls elsewhere.
    EXPECT_EQ(static_cast<ConsoleFunction>(scrollDown), MapKeyToFunction('d')->fn);
    // The walk has ended in the main menu, the root, where there is no menu to go back to and 'q'
    // requests the end of the console.
    EXPECT_TRUE(willCommandAbort('q'));
    type("q");
    EXPECT_TRUE(isGUIExitRequested());
}

TEST_F(ConsoleMenus, HighVoltageLineInput)
{
    // The command table is global and outlives the test, so the real function is kept and put back
    // at the end. The checks in between are EXPECT ones, which carry on after a failure; an ASSERT
    // would return before the table is restored.
    const ConsoleFunction bridge = cmdSetHV[0].fn;
    cmdSetHV[0].fn = recordHV;
    type("sv");
    // During line input 'q' is text, not the quit command: it shows after the prompt and the menu
    // stays.
    type("q");
    EXPECT_STREQ("New PMT voltage [V]: q", getCommandLine(0));
    EXPECT_STREQ("PMT HV Menu", getMenuName());
    // Backspace empties the line again, and Enter on an empty line goes back without calling the
    // function.
    type("\b\n");
    EXPECT_STREQ("Scanner Menu", getMenuName());
    EXPECT_TRUE(entered.empty());
    // The scanner menu is already open, so 'v' alone leads to the input. The function gets "1200"
    // without the Enter key.
    type("v1200\n");
    EXPECT_STREQ("Scanner Menu", getMenuName());
    EXPECT_EQ(std::vector<std::string>{"1200"}, entered);
    cmdSetHV[0].fn = bridge;
}
