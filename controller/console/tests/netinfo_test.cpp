// Network information on the loopback interface (and on interfaces that do
// not exist or are down).
#include <net/if.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "consolefixture.h"
#include "netinfo.h"
#include "zqtools.h"

using namespace consoletest;

namespace {

class NetInfo : public ConsoleTest {};

// An interface of this machine that is not up, or "" when there is none.
std::string downInterface()
{
    // The null handle begins a new listing, and iterateDirectory keeps its place in it between
    // calls. The loop may stop early at a match, so iterateDirectoryEnd is called after it in
    // either case.
    void* handle = nullptr;
    const char* name = nullptr;
    std::string found;
    while (found.empty() && iterateDirectory(&handle, "/sys/class/net", "*", &name) == 0 && name) {
        std::ifstream f(std::string("/sys/class/net/") + name + "/flags");
        unsigned long flags = 0;
        // The flags are a hexadecimal number whose lowest bit is IFF_UP: 0x1003 is up, 0x1002 is
        // down. An unreadable file fails the extraction and does not count as down.
        if (f >> std::hex >> flags && !(flags & IFF_UP))
            found = name;
    }
    iterateDirectoryEnd(&handle);
    return found;
}

} // namespace

TEST_F(NetInfo, LinkedInterfaceAddressesAndWhatIsReported)
{
    const std::string down = downInterface();
    struct Case {
        std::string first, second;
        // 1 for an interface that is up, 0 when one exists but none is up, -1 when the first one
        // is missing.
        int linked;
        std::string name;
        int result;
        std::string address;
    };
    std::vector<Case> cases = {
        {"lo", "nosuch1", 1, "lo", 0, "127.0.0.1"},
        // The first interface is missing: no answer, the second is not tried.
        {"nosuch0", "lo", -1, "nosuch0", -1, "??:??:??:??"},
    };
    // A first interface that exists but is down does let the second be tried. If that one is
    // missing, the result is "not linked" and the name becomes "unknown".
    if (!down.empty()) {
        cases.push_back({down, "lo", 1, "lo", 0, "127.0.0.1"});
        cases.push_back({down, "nosuch1", 0, "unknown", -1, "??:??:??:??"});
    }
    for (const Case& c : cases) {
        setNetworkInterfaceNames(c.first.c_str(), c.second.c_str());
        EXPECT_EQ(c.linked, isNetworkLinked()) << c.first << "," << c.second;
        // An address from before does not count as read now.
        char address[16] = "10.1.2.3";
        // On failure the buffer is overwritten with question marks, so the old address cannot be
        // mistaken for a current one.
        EXPECT_EQ(c.result, getNetworkAddress(address)) << c.first;
        EXPECT_EQ(c.address, address) << c.first;
        char* name = nullptr;
        EXPECT_EQ(0, getNetworkInterface(&name));
        EXPECT_EQ(c.name, name) << c.first;
    }
    if (down.empty())
        std::printf("no interface is down on this machine: the not-linked cases were left out\n");
}

TEST_F(NetInfo, HardwareAddressHasSeventeenCharacters)
{
    setNetworkInterfaceNames("lo", nullptr);
    char address[16];
    ASSERT_EQ(0, getNetworkAddress(address));
    char mac[32];
    // The filling shows that the terminator is written too: without it the comparison would run on
    // into the x characters.
    memset(mac, 'x', sizeof mac);
    ASSERT_EQ(0, getHardwareAddress(mac));
    EXPECT_STREQ("00:00:00:00:00:00", mac);
    // No such interface: nothing written.
    setNetworkInterfaceNames("nosuch0", nullptr);
    getNetworkAddress(address);
    strcpy(mac, "kept");
    EXPECT_EQ(-1, getHardwareAddress(mac));
    EXPECT_STREQ("kept", mac);
}

TEST_F(NetInfo, InterfaceNamesAreASettingWithDefaults)
{
    // Null and an empty name both select the default of their position.
    setNetworkInterfaceNames(nullptr, "");
    EXPECT_STREQ("eth0", getNetworkInterfaceName(0));
    EXPECT_STREQ("wlan0", getNetworkInterfaceName(1));
    // Names longer than the system allows are cut.
    setNetworkInterfaceNames("abcdefghijklmnopqrstuvwxyz", "lo");
    // IFNAMSIZ includes the terminating zero, so one character less remains.
    EXPECT_EQ(size_t(IFNAMSIZ - 1), strlen(getNetworkInterfaceName(0)));

    mkdir_ex((root + "/opt").c_str());
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // it is loaded.
    std::ofstream(root + "/opt/device.ini") << "[Network]\nInterface=lo\n";
    loadNetworkInterfaceNames();
    EXPECT_STREQ("lo", getNetworkInterfaceName(0));
    // The second name was "lo" before; loading a file that does not mention it brings back the
    // default.
    EXPECT_STREQ("wlan0", getNetworkInterfaceName(1));
    std::ofstream(root + "/opt/device.ini") << "[System]\nDemoMode=1\n";
    loadNetworkInterfaceNames();
    EXPECT_STREQ("eth0", getNetworkInterfaceName(0));
}

TEST_F(NetInfo, HostNameResolutionOnlySaysWhetherItWorked)
{
    char out[32];
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, getIPByName("localhost", out));
    EXPECT_EQ("trying: localhost\n", testing::internal::GetCapturedStdout());
    EXPECT_STREQ("resolved name\n", out);
    testing::internal::CaptureStdout();
    // Failure also returns 0, so only the text in out tells the two outcomes apart.
    EXPECT_EQ(0, getIPByName(nullptr, out));
    // Called just to end the capture; the text is not checked.
    testing::internal::GetCapturedStdout();
    EXPECT_STREQ("resolve host name failed.\n", out);
}
