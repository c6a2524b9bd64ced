// The service console of vrodemo in a real terminal: the program runs with
// the console switch in a tmux session of its own (private server socket),
// keys are typed with send-keys, the screen is read with capture-pane and
// the bytes the program wrote are taken from the pane's output pipe.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "demofiles.h"
#include "testemulator.h"
#include "zqtools.h"

namespace {

const char* const kTmux = "/usr/bin/tmux";
const std::chrono::seconds kDeadline(30);

std::string readFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

std::string runCommand(const std::string& command)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
        out.append(buffer, n);
    pclose(p);
    return out;
}

std::vector<std::string> splitLines(const std::string& text, char at = '\n')
{
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line, at))
        lines.push_back(line);
    return lines;
}

class ConsoleInTerminal : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (access(kTmux, X_OK) != 0)
            GTEST_SKIP() << "tmux is not installed";
        char pattern[] = "/tmp/vrodemo-console-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        root = pattern;
        socket = "vroconsole-test-" + std::to_string(getpid());
        // The demo's device settings, with the loopback interface as the
        // network of the console's address rows and no TCP console.
        ASSERT_EQ(0, mkdir_ex((root + "/opt").c_str()));
        std::ofstream(root + "/opt/device.ini")
            << kDemoDeviceIni << "\n[Network]\nInterface=lo\nSecondInterface=lo\n[Console]\nPort=0\n";
        std::ofstream(root + "/tmux.conf") << "set -g status off\nset -g remain-on-exit on\n";
    }
    void TearDown() override
    {
        if (!socket.empty())
            runCommand(tmux("kill-server") + " 2>&1");
        if (!root.empty())
            remove_ex_recursive(root.c_str());
    }

    std::string tmux(const std::string& args) const { return std::string(kTmux) + " -L " + socket + " " + args; }
    std::string screen() const { return runCommand(tmux("capture-pane -p -t console")); }
    std::vector<std::string> rows() const { return splitLines(screen()); }
    std::string row(int r) const
    {
        const std::vector<std::string> all = rows();
        return r < static_cast<int>(all.size()) ? all[r] : std::string();
    }
    void keys(const std::string& args) const { runCommand(tmux("send-keys -t console " + args)); }
    // Starts the program with the switch in the pane; the pane's output
    // goes to the log file.
    void startProgram(const std::string& option, const std::string& log)
    {
        // The shell waits for a line so that the pane's output is piped
        // before the program starts, and writes the program's exit status
        // to a file when it has ended. (tmux's own status of the pane can
        // be lost: a child that ends while tmux removes the pane's utmp
        // record is never reaped by it.)
        const std::string program = std::string("sh -c 'read go; env SCANNER_DCP_PORT=0 SCANNER_ROOT=") + root + " " +
                                    emulatedScript(VRODEMO_PROGRAM) + " " + option + "; echo \\$? >" + root +
                                    "/exit.new; mv " + root + "/exit.new " + root + "/exit'";
        ASSERT_EQ("", runCommand(tmux("-f " + root + "/tmux.conf new-session -d -s console -x 80 -y 25 \"" + program +
                                      "\" 2>&1")));
        runCommand(tmux("pipe-pane -o -t console 'cat >> " + log + "'"));
        keys("go Enter");
    }
    // The exit status once the program has ended ("1:<status>"); a program
    // killed by a signal is told with the signal ("1:signal <n>").
    std::string endStatus() const
    {
        std::string status;
        if (!waitFor([&] {
                status = readFile(root + "/exit");
                return !status.empty() && status.back() == '\n';
            }))
            return "no exit status; tmux: " +
                   runCommand(
                       tmux("display-message -p -t console '#{pane_dead}:#{pane_dead_status}:#{pane_dead_signal}'"));
        // (The shell gives 128 + n for a program killed by signal n.)
        const int code = std::atoi(status.c_str());
        if (code > 128)
            return "1:signal " + std::to_string(code - 128) + "\n";
        return "1:" + status;
    }

    // Polls until the condition holds; false at the deadline.
    bool waitFor(const std::function<bool()>& condition) const
    {
        const auto end = std::chrono::steady_clock::now() + kDeadline;
        while (std::chrono::steady_clock::now() < end) {
            if (condition())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return condition();
    }
    bool screenShows(const std::string& text) const
    {
        return waitFor([&] { return screen().find(text) != std::string::npos; });
    }

    std::string root;
    std::string socket;
};

} // namespace

TEST_F(ConsoleInTerminal, MainMenuSubMenuAndBackAndAnIdleScreenSendsOnlyTheCursorMove)
{
    const std::string log = root + "/pane.log";
    startProgram("-t", log);

    // The main menu: header, the address rows of the loopback interface,
    // the command line and each key under its label.
    ASSERT_TRUE(screenShows("Menu: Main Menu")) << screen();
    ASSERT_TRUE(screenShows("IP    : 127.0.0.1")) << screen();
    std::vector<std::string> shown = rows();
    ASSERT_GE(shown.size(), 21u) << screen();
    EXPECT_EQ(0u, shown[0].find("HALVIK ")) << shown[0];
    EXPECT_NE(std::string::npos, shown[0].find(" Test-Tool v  1.0     Menu: Main Menu")) << shown[0];
    EXPECT_EQ(0u, shown[2].find("Power Supply:             Scanner:   AD:")) << shown[2];
    EXPECT_EQ(std::string(27, ' ') + "MAC ID: 00:00:00:00:00:00", shown[16]);
    EXPECT_EQ(0u, shown[18].find("Board Date: ")) << shown[18];
    EXPECT_EQ("Quit  Help  Scanner  Control  entrY  eXit  Transport  More", shown[19]);
    EXPECT_EQ(" q     h       s        c       y     x        t       m", shown[20]);

    // With nothing changing the program sends only the cursor move to the
    // command line (the info line is 60 characters long).
    const std::string idle = "\33[20;61H";
    ASSERT_TRUE(waitFor([&] {
        const std::string bytes = readFile(log);
        const size_t start = bytes.find("\33[0J");
        if (start == std::string::npos)
            return false;
        for (const std::string& sent : splitLines(bytes.substr(start)))
            if (sent == idle)
                return true;
        return false;
    })) << readFile(log).size()
        << " bytes written";

    // Into the scanner menu and back.
    keys("-l s");
    ASSERT_TRUE(screenShows("Menu: Scanner Menu")) << screen();
    EXPECT_TRUE(screenShows("Quit  Eraser  Laser  laserPower  laserFocus  Speed  HV  MeasureSOL")) << screen();
    keys("-l q");
    ASSERT_TRUE(waitFor([&] {
        const std::string header = row(0);
        return header.size() >= 15 && header.compare(header.size() - 15, 15, "Menu: Main Menu") == 0;
    })) << screen();
    EXPECT_EQ("Quit  Help  Scanner  Control  entrY  eXit  Transport  More", row(19));

    // A value through the line editor, corrected with the backspace key.
    keys("-l sv");
    ASSERT_TRUE(screenShows("Menu: PMT HV Menu")) << screen();
    keys("-l 12");
    keys("BSpace");
    keys("-l 3");
    EXPECT_TRUE(screenShows("New PMT voltage [V]: 13")) << screen();
    keys("Enter");
    ASSERT_TRUE(screenShows("Menu: Scanner Menu")) << screen();

    // Back twice ends the console and with it the program.
    keys("-l qq");
    EXPECT_EQ("1:0\n", endStatus()) << screen();
}

TEST_F(ConsoleInTerminal, TheAutomaticTestSwitchTypesTheTestSequence)
{
    // [System] Testsequence=mt of the demo's settings: "More", then
    // "Testsequences", whose menu the Pemo add-on fills.
    startProgram("-a", root + "/pane.log");
    // (The header row is cut at 79 characters after the program's long path.)
    ASSERT_TRUE(screenShows("Quit  Injectionendurancetest  Transportendurancetest  ED-Test")) << screen();
    EXPECT_NE(std::string::npos, row(0).find("Menu: Test Sequence")) << screen();
    EXPECT_TRUE(screenShows("System: Mode:")) << screen();
    keys("-l qqq");
    EXPECT_EQ("1:0\n", endStatus()) << screen();
}

TEST_F(ConsoleInTerminal, WithoutATerminalTheConsoleStaysOffAndTheControllerRuns)
{
    // The scripted scan needs the main loop to the end: it would fail if
    // the console's failed start ended the loop.
    const std::string out = root + "/out.txt";
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in, 0);
        dup2(o, 1);
        dup2(o, 2);
        setenv("SCANNER_ROOT", root.c_str(), 1);
        setenv("SCANNER_DCP_PORT", "0", 1);
        execvEmulated({VRODEMO_PROGRAM, "-t", "-scan"});
        _exit(127);
    }
    int status = -1;
    const bool ended = waitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; });
    if (!ended) {
        kill(pid, SIGTERM);
        waitpid(pid, &status, 0);
    }
    ASSERT_TRUE(ended) << readFile(out);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readFile(out);
    EXPECT_NE(std::string::npos, readFile(out).find("scripted scan done: 1 image set(s)")) << readFile(out);
    // The log says why there is no console.
    void* handle = nullptr;
    const char* name = nullptr;
    bool logged = false;
    const std::string folder = root + "/opt/log";
    while (iterateDirectory(&handle, folder.c_str(), "vro.log*", &name) == 0 && name)
        logged = logged || readFile(folder + "/" + name).find("standard input is no terminal") != std::string::npos;
    EXPECT_TRUE(logged);
}
