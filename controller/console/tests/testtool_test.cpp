// The console over TCP on the loopback address: greeting, screens, keys,
// goodbye, one client at a time, text a slow client has not taken yet, the
// service password and the settings of the listener. The test moves the
// controller's tick clock and the console's clock itself; each tick is one
// main-loop step of the console object.
#include <pthread.h>

#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "consolefixture.h"
#include "consoleinput.h"
#include "consolelogin.h"
#include "consolemenus.h"
#include "log.h"
#include "scannerpath.h"
#include "testemulator.h"
#include "tcpclient.h"
#include "testtool.h"
#include "vroglobals.h"
#include "zqtools.h"

using namespace consoletest;

namespace {

const std::string kGreeting = "Welcome at HALVIK VRO\n\r";
const std::string kBye = "Bye, have a nice day.\n\r";

unsigned long ticks = 500000;
unsigned long tickClock()
{
    return ticks;
}

std::string readLog()
{
    std::ifstream in(scannerPath("/opt/log/vro.log.001"));
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

class ConsoleTcp : public ConsoleTest {
protected:
    void SetUp() override
    {
        ConsoleTest::SetUp();
        setClockSource(tickClock);
        stdlog = new Log("file:///opt/log/vro.log", 9, "VRO", "test");
        tool.reset(new TestTool());
        ConsoleNetSettings any;
        any.port = 0;
        ASSERT_TRUE(tool->listen(any));
        port = tool->listeningPort();
        ASSERT_GT(port, 0);
    }
    void TearDown() override
    {
        stopThread();
        tool.reset();
        delete exchangeStandardLog(nullptr);
        setClockSource(nullptr);
        ConsoleTest::TearDown();
    }

    // Main-loop steps of the console object (with the screen thread, under
    // its mutex as the main loop holds threadMutex).
    void tick(int n = 1)
    {
        for (int i = 0; i < n; ++i) {
            ++ticks;
            advanceMs(10);
            if (threadRunning)
                pthread_mutex_lock(&mutex);
            tool->execute();
            if (threadRunning)
                pthread_mutex_unlock(&mutex);
        }
    }
    // The chunk reaches the console: once the server's side of the
    // connection has it, one step reads it.
    void deliver(TcpClient& c, const std::string& chunk)
    {
        ASSERT_TRUE(c.sendText(chunk));
        ASSERT_TRUE(readable(tool->clientDescriptor(), 5000));
        tick();
    }
    // Connects and steps until the console has taken the client.
    void join(TcpClient& c)
    {
        ASSERT_TRUE(c.connectTo(port));
        for (int i = 0; i < 100 && !tool->hasClient(); ++i)
            tick();
        ASSERT_TRUE(tool->hasClient());
    }
    // The client closes; steps until the console has seen it.
    void leave(TcpClient& c)
    {
        const int fd = tool->clientDescriptor();
        c.disconnect();
        ASSERT_TRUE(readable(fd, 5000));
        tick();
        ASSERT_FALSE(tool->hasClient());
    }
    // Steps past the screen pause and reads the screen that follows.
    std::string nextScreen(TcpClient& c)
    {
        tick(31);
        std::string text;
        EXPECT_TRUE(c.readUntil(&text, screenDone)) << text;
        return text;
    }

    void startThread()
    {
        ASSERT_EQ(0, tool->start(&mutex));
        threadRunning = true;
    }
    void stopThread()
    {
        if (!threadRunning)
            return;
        tool->stop();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (tool->isRunning() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_FALSE(tool->isRunning());
        threadRunning = false;
    }
    std::string menuName()
    {
        pthread_mutex_lock(&mutex);
        const std::string name = getMenuName();
        pthread_mutex_unlock(&mutex);
        return name;
    }

    std::unique_ptr<TestTool> tool;
    int port = -1;
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    bool threadRunning = false;
};

} // namespace

TEST_F(ConsoleTcp, GreetingAndScreenAtOnceAndEachClientStartsAtTheFirstScreen)
{
    TcpClient first;
    join(first);
    // The first client of the run: the greeting and, in the same step, the
    // console's first screen, a full redraw of the main menu.
    std::string text;
    ASSERT_TRUE(first.readUntil(&text, screenDone)) << text;
    EXPECT_EQ(kGreeting + getScreenChanges(), text);
    const std::string head = "\33[1;1H\33[1;1H\33[0J\33[1;1HHALVIK vrotest Test-Tool v  1.0     Menu: Main Menu\33[K";
    EXPECT_EQ(kGreeting + head, text.substr(0, kGreeting.size() + head.size()));
    EXPECT_NE(std::string::npos, text.find("Quit  Help  Scanner  Control  entrY  eXit  Transport  More  \33[K"));
    EXPECT_EQ("\33[20;61H", text.substr(text.size() - 8));
    const std::string firstScreen = text;

    // Screens every 300 ms; the console's own refresh (a 300 ms timer of
    // 100 ms steps) comes with every second one: then only the cursor move,
    // as nothing changed.
    EXPECT_EQ(text.substr(kGreeting.size()), nextScreen(first));
    EXPECT_EQ("\33[20;61H", nextScreen(first));

    // The client leaves in the high voltage's line editor with a number
    // half typed, and a key still waiting.
    deliver(first, "s");
    nextScreen(first);
    deliver(first, "v");
    nextScreen(first);
    // (One key a pass: the second waits for the next screen.)
    deliver(first, "1");
    deliver(first, "2");
    nextScreen(first);
    nextScreen(first);
    EXPECT_STREQ("New PMT voltage [V]: 12", getCommandLine(0));
    EXPECT_STREQ("PMT HV Menu", getMenuName());
    pipeInput('3');
    leave(first);

    // A later client starts at the first screen, drawn whole, with nothing
    // of the one before: no menu, no waiting key, no line.
    TcpClient second;
    join(second);
    text.clear();
    ASSERT_TRUE(second.readUntil(&text, screenDone)) << text;
    EXPECT_EQ(kGreeting + head, text.substr(0, kGreeting.size() + head.size()));
    EXPECT_EQ(firstScreen.size(), text.size()) << "every row drawn";
    EXPECT_STREQ("Main Menu", getMenuName());
    EXPECT_EQ(0, getInput());
    EXPECT_STREQ("", getLine());
    deliver(second, "s");
    nextScreen(second);
    deliver(second, "v");
    nextScreen(second);
    EXPECT_STREQ("New PMT voltage [V]:   ", getCommandLine(0)) << "the prompt, nothing typed";
    deliver(second, "\r");
    nextScreen(second);
    EXPECT_STREQ("Scanner Menu", getMenuName()) << "an empty line goes back";
}

TEST_F(ConsoleTcp, BackKeyOfTheTopMenuSaysGoodbyeAndTheConsoleRunsOn)
{
    TcpClient c;
    join(c);
    std::string text;
    ASSERT_TRUE(c.readUntil(&text, screenDone));
    // Into "Main Menu 2" and back: "q" there is an ordinary back key.
    deliver(c, "m");
    // The header row's new tail.
    EXPECT_NE(std::string::npos, nextScreen(c).find("\33[1;52H 2\33[K"));
    EXPECT_STREQ("Main Menu 2", getMenuName());
    deliver(c, "q");
    nextScreen(c);
    EXPECT_STREQ("Main Menu", getMenuName());
    EXPECT_TRUE(c.sendText("q"));
    ASSERT_TRUE(readable(tool->clientDescriptor(), 5000));
    tick();
    text.clear();
    ASSERT_TRUE(c.readToEnd(&text));
    EXPECT_EQ(kBye, text);
    EXPECT_FALSE(tool->hasClient());
    EXPECT_FALSE(isGUIExitRequested());
    EXPECT_STREQ("Main Menu", getMenuName());

    // A new client is served on a later step.
    TcpClient again;
    join(again);
    text.clear();
    ASSERT_TRUE(again.readUntil(&text, screenDone));
    EXPECT_EQ(0u, text.find(kGreeting));
}

TEST_F(ConsoleTcp, OnlyTheFirstKeyOfAChunkCountsAndKeysHoldTheScreen)
{
    TcpClient c;
    join(c);
    std::string text;
    ASSERT_TRUE(c.readUntil(&text, screenDone));

    // Three keys in one chunk: "s" opens the scanner menu; "x" and "q"
    // would have been ignored and gone back.
    deliver(c, "sxq");
    EXPECT_NE(std::string::npos, nextScreen(c).find("Scanner Menu\33[K"));
    tick(100);
    EXPECT_STREQ("Scanner Menu", getMenuName());
    EXPECT_EQ(0, getInput());

    // Keys every 200 ms: no screen goes out in between; the first one
    // comes 300 ms after the last key.
    c.readFor(50);
    for (int i = 0; i < 5; ++i) {
        deliver(c, "u");
        tick(19);
    }
    EXPECT_EQ("", c.readFor(100));
    tick(11);
    EXPECT_EQ("", c.readFor(50));
    tick(1);
    text.clear();
    EXPECT_TRUE(c.readUntil(&text, screenDone)) << text;
}

TEST_F(ConsoleTcp, ASecondClientIsRefusedWhileOneIsServed)
{
    TcpClient first;
    join(first);
    std::string text;
    ASSERT_TRUE(first.readUntil(&text, screenDone));

    TcpClient second;
    ASSERT_TRUE(second.connectTo(port));
    tick();
    std::string refused;
    ASSERT_TRUE(second.readToEnd(&refused));
    EXPECT_EQ(VRONetwork::kBusyText, refused);

    // The first client is served on as before.
    deliver(first, "m");
    nextScreen(first);
    EXPECT_STREQ("Main Menu 2", getMenuName());
    leave(first);
    TcpClient third;
    join(third);
    text.clear();
    EXPECT_TRUE(third.readUntil(&text, screenDone));
    EXPECT_EQ(0u, text.find(kGreeting));
}

TEST_F(ConsoleTcp, WithTheScreenThreadTheClientGetsTheWholeViewScreen)
{
    startThread();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (menuName() != "Main Menu" && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ("Main Menu", menuName());

    TcpClient c;
    join(c);
    const auto wholeScreen = [](const std::string& t) {
        size_t rows = 0;
        for (size_t at = t.find("\33[K\r\n"); at != std::string::npos; at = t.find("\33[K\r\n", at + 1))
            ++rows;
        return rows >= CONSOLE_ROWS;
    };
    std::string text;
    ASSERT_TRUE(c.readUntil(&text, wholeScreen)) << text;
    pthread_mutex_lock(&mutex);
    std::string expected = kGreeting + "\33[1;1H\33[0J";
    for (int r = 0; r < CONSOLE_ROWS; ++r)
        expected += viewRow(r) + "\33[K\r\n";
    pthread_mutex_unlock(&mutex);
    EXPECT_EQ(expected, text);

    // A key from the client reaches the screen thread's queue; the next
    // screen shows the new menu, without erasing the terminal again.
    deliver(c, "m");
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (menuName() != "Main Menu 2" && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ("Main Menu 2", menuName());
    tick(31);
    text.clear();
    ASSERT_TRUE(c.readUntil(&text, wholeScreen)) << text;
    EXPECT_EQ(0u, text.find("\33[1;1HHALVIK vrotest Test-Tool v  1.0     Menu: Main Menu 2\33[K\r\n"));
}

TEST_F(ConsoleTcp, ServicePasswordBeforeTheConsole)
{
    ConsoleNetSettings locked;
    locked.port = 0;
    locked.passwordRequired = true;
    locked.passwordHash = consolelogin::makePasswordHash("open sesame", 1000);
    ASSERT_TRUE(tool->listen(locked));
    port = tool->listeningPort();

    // A wrong password: denied, closed, and for three seconds no client is
    // served. Keys typed before the password never reach the console.
    TcpClient c;
    join(c);
    std::string text;
    ASSERT_TRUE(c.readUntilContains(&text, TestTool::kPasswordPrompt));
    EXPECT_EQ(kGreeting + TestTool::kPasswordPrompt, text);
    deliver(c, "m");
    deliver(c, "wrong\r\n");
    text.clear();
    ASSERT_TRUE(c.readToEnd(&text));
    EXPECT_EQ(TestTool::kDeniedText, text);
    EXPECT_EQ(0, getInput());
    EXPECT_EQ(std::string::npos, readLog().find("mwrong"));
    EXPECT_NE(std::string::npos, readLog().find("wrong service password from 127.0.0.1"));

    TcpClient next;
    ASSERT_TRUE(next.connectTo(port));
    tick(TestTool::kLoginPauseTicks - 1);
    EXPECT_FALSE(tool->hasClient());
    tick(2);
    ASSERT_TRUE(tool->hasClient());
    text.clear();
    ASSERT_TRUE(next.readUntilContains(&text, TestTool::kPasswordPrompt));

    // The right one, in two chunks: the console's first screen follows.
    deliver(next, "open ");
    deliver(next, "sesame\r");
    text.clear();
    ASSERT_TRUE(next.readUntil(&text, screenDone)) << text;
    EXPECT_NE(std::string::npos, text.find("Menu: Main Menu"));
    deliver(next, "m");
    nextScreen(next);
    EXPECT_STREQ("Main Menu 2", getMenuName());
    const std::string log = readLog();
    EXPECT_EQ(std::string::npos, log.find("sesame"));
    EXPECT_EQ(std::string::npos, log.find(locked.passwordHash.substr(20)));
    leave(next);

    // No password in time: closed after ten seconds, and the next client
    // is served at once (a silent client guessed nothing).
    TcpClient slow;
    tick(TestTool::kLoginPauseTicks + 1);
    join(slow);
    tick(TestTool::kLoginTicks - 1);
    EXPECT_TRUE(tool->hasClient());
    tick(2);
    text.clear();
    ASSERT_TRUE(slow.readToEnd(&text));
    EXPECT_EQ(kGreeting + TestTool::kPasswordPrompt + TestTool::kDeniedText, text);
    EXPECT_NE(std::string::npos, readLog().find("no service password given in time from 127.0.0.1"));
    TcpClient after;
    join(after);
    text.clear();
    ASSERT_TRUE(after.readUntilContains(&text, TestTool::kPasswordPrompt));

    // Logged in, it finds the console at its first screen, not in the menu
    // the client before left.
    deliver(after, "open sesame\n");
    text.clear();
    ASSERT_TRUE(after.readUntil(&text, screenDone)) << text;
    EXPECT_NE(std::string::npos, text.find("\33[0J\33[1;1HHALVIK vrotest Test-Tool v  1.0     Menu: Main Menu\33[K"));
    EXPECT_STREQ("Main Menu", getMenuName());
}

TEST_F(ConsoleTcp, TextTheClientHasNotTakenGoesOutLaterInOrder)
{
    // A client with a small receive buffer that reads slowly gets every
    // byte of a large screen text, in order.
    struct Network : VRONetwork {
        using VRONetwork::flush;
        void queue(const std::string& text)
        {
            outgoing = text;
            transmit();
        }
    };
    Network net;
    ASSERT_TRUE(net.connect(0, false));
    TcpClient c;
    ASSERT_TRUE(c.connectTo(net.listeningPort(), 4096));
    ASSERT_TRUE(net.checkConnection());
    std::string text;
    ASSERT_TRUE(c.readUntilContains(&text, kGreeting));

    // The server's side takes little at a time.
    const int small = 4096;
    ASSERT_EQ(0, setsockopt(net.clientDescriptor(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small));
    std::string big;
    for (int i = 0; big.size() < 200000; ++i)
        big += "row " + std::to_string(i) + "\33[K\r\n";
    net.queue(big);
    EXPECT_GT(net.pendingBytes(), 0u);
    std::string got;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (got.size() < big.size() && std::chrono::steady_clock::now() < end) {
        net.flush();
        c.readOnce(10, &got);
    }
    EXPECT_EQ(big.size(), got.size());
    EXPECT_TRUE(got == big);
    EXPECT_EQ(0u, net.pendingBytes());
    EXPECT_TRUE(net.hasClient());

    // A client that takes nothing is dropped once too much is waiting.
    for (int i = 0; i < 64 && net.hasClient(); ++i)
        net.queue(std::string(65536, 'x'));
    EXPECT_FALSE(net.hasClient());
}

TEST_F(ConsoleTcp, ListenerSettingsFromTheDeviceSettings)
{
    struct Case {
        const char* section;
        bool enabled;
        const char* address;
        int port;
        bool password;
        const char* logged;        // part of a log line, or null
        const char* env = nullptr; // SCANNER_CONSOLE_PORT, or unset
    };
    const std::string hash = consolelogin::makePasswordHash("x", 1000);
    const std::vector<Case> cases = {
        {"", true, "127.0.0.1", 2005, false, nullptr},
        {"Port=2105\n", true, "127.0.0.1", 2105, false, nullptr},
        {"Port=0\n", false, "127.0.0.1", 0, false, nullptr},
        {"Port=70000\n", true, "127.0.0.1", 2005, false, "Port=70000 is no TCP port"},
        {"ListenAddress=127.0.0.5\n", true, "127.0.0.5", 2005, false, nullptr},
        {"ListenAddress=eth0\n", true, "127.0.0.1", 2005, false, "ListenAddress=eth0 is no IPv4 address"},
        {"ListenAddress=0.0.0.0\n", true, "127.0.0.1", 2005, false, "needs a valid PasswordHash"},
        {"ListenAddress=0.0.0.0\nPasswordHash=pbkdf2-sha256$1000$00$00\n", true, "127.0.0.1", 2005, false,
         "needs a valid PasswordHash"},
        {"ListenAddress=192.168.1.20\nPasswordHash=HASH\n", true, "192.168.1.20", 2005, true, nullptr},
        // A second controller on the machine names its own port.
        {"", true, "127.0.0.1", 2205, false, "port 2205 of SCANNER_CONSOLE_PORT", "2205"},
        {"Port=2105\n", true, "127.0.0.1", 2206, false, nullptr, "2206"},
        {"Port=0\n", true, "127.0.0.1", 2207, false, nullptr, "2207"},
        {"Port=2105\n", false, "127.0.0.1", 0, false, nullptr, "0"},
        {"Port=2105\n", true, "127.0.0.1", 2105, false, "SCANNER_CONSOLE_PORT is no TCP port", "21x"},
        {"Port=2105\n", true, "127.0.0.1", 2105, false, "SCANNER_CONSOLE_PORT is no TCP port", "65536"},
    };
    mkdir_ex(scannerPath("/opt").c_str());
    for (const Case& c : cases) {
        std::string section = c.section;
        const size_t at = section.find("HASH");
        if (at != std::string::npos)
            section.replace(at, 4, hash);
        std::ofstream(scannerPath("/opt/device.ini")) << "[System]\nDemoMode=1\n[Console]\n" << section;
        if (c.env)
            setenv("SCANNER_CONSOLE_PORT", c.env, 1);
        const ConsoleNetSettings s = ConsoleNetSettings::fromDeviceSettings();
        unsetenv("SCANNER_CONSOLE_PORT");
        EXPECT_EQ(c.enabled, s.enabled) << c.section;
        EXPECT_EQ(c.address, s.address) << c.section;
        if (c.enabled) {
            EXPECT_EQ(c.port, s.port) << c.section;
        }
        EXPECT_EQ(c.password, s.passwordRequired) << c.section;
        if (c.logged) {
            EXPECT_NE(std::string::npos, readLog().find(c.logged)) << c.section;
        }
    }
    EXPECT_EQ(std::string::npos, readLog().find(hash.substr(20)));

    // The first step opens the listener the settings name.
    const int free = freeTcpPort();
    std::ofstream(scannerPath("/opt/device.ini")) << "[Console]\nPort=" << free << "\n";
    TestTool fresh;
    EXPECT_FALSE(fresh.isListening());
    fresh.execute();
    EXPECT_EQ(free, fresh.listeningPort());
    std::ofstream(scannerPath("/opt/device.ini")) << "[Console]\nPort=0\n";
    TestTool off;
    off.execute();
    EXPECT_FALSE(off.isListening());

    // A port another program holds: logged, and the controller runs on
    // without the TCP console.
    std::ofstream(scannerPath("/opt/device.ini")) << "[Console]\nPort=" << free << "\n";
    TestTool second;
    second.execute();
    EXPECT_FALSE(second.isListening());
    EXPECT_EQ(0, second.execute());
    EXPECT_NE(std::string::npos,
              readLog().find("cannot listen on 127.0.0.1 port " + std::to_string(free) + ", no TCP console"));
}

TEST(ConsolePassword, HashesAndTheirProgram)
{
    const std::string hash = consolelogin::makePasswordHash("Service-1", 1000);
    EXPECT_TRUE(consolelogin::isPasswordHash(hash));
    EXPECT_TRUE(consolelogin::checkPassword("Service-1", hash));
    EXPECT_FALSE(consolelogin::checkPassword("service-1", hash));
    EXPECT_FALSE(consolelogin::checkPassword("", hash));
    // A fresh salt each time.
    EXPECT_NE(hash, consolelogin::makePasswordHash("Service-1", 1000));
    const std::vector<std::string> malformed = {"",
                                                "Service-1",
                                                hash.substr(1),
                                                hash.substr(0, hash.size() - 2),
                                                "pbkdf2-sha256$10$" + hash.substr(hash.find('$', 14) + 1),
                                                "sha1$1000$00112233445566778899$00"};
    for (const std::string& bad : malformed) {
        EXPECT_FALSE(consolelogin::isPasswordHash(bad)) << bad;
        EXPECT_FALSE(consolelogin::checkPassword("Service-1", bad)) << bad;
    }

    // vroconsolepass prints the settings line for a password on its input.
    FILE* p = popen(
        (std::string("printf 'Service-1\\n' | ") + emulatedCommand(VROCONSOLEPASS_PROGRAM) + " 1000").c_str(), "r");
    ASSERT_NE(nullptr, p);
    char line[512] = "";
    ASSERT_NE(nullptr, fgets(line, sizeof line, p));
    EXPECT_EQ(0, pclose(p));
    std::string printed = line;
    ASSERT_EQ(0u, printed.find("PasswordHash=pbkdf2-sha256$1000$"));
    printed = printed.substr(13, printed.size() - 14);
    EXPECT_TRUE(consolelogin::checkPassword("Service-1", printed));
}
