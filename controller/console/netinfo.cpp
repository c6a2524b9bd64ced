// Network information: link state, addresses, address check.
#include "netinfo.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "ini2.h"

// Finds the linked one of two network interfaces and reads its addresses through socket ioctls.
// isNetworkLinked records the interface in interface_name, and the address queries then work on
// that name. They all fill the one request ifr, so each query overwrites the result of the one
// before. The names are loaded from the settings at the first link query unless the program has
// set them.
char interface_name[IFNAMSIZ] = "";
struct ifreq ifr;

namespace {

const char* const kDefaultNames[2] = {"eth0", "wlan0"};
char names[2][IFNAMSIZ] = {"eth0", "wlan0"};
bool namesChosen = false;

const char* const kNoAddress = "??:??:??:??";

void copyName(char* dst, const char* src)
{
    // Cuts the name to IFNAMSIZ - 1 characters and always ends it with a null.
    snprintf(dst, IFNAMSIZ, "%s", src);
}

void chooseDefaultsOnce()
{
    // setNetworkInterfaceNames sets the flag, also when called by the load, so names set by the
    // program are not replaced here.
    if (!namesChosen)
        loadNetworkInterfaceNames();
}

// The shared request, set up for the named interface.
struct ifreq* request(const char* name)
{
    // Cleared so that no address or flags of an earlier query remain.
    memset(&ifr, 0, sizeof ifr);
    copyName(ifr.ifr_name, name);
    return &ifr;
}

// 1 up and running, 0 not, -1 the flags cannot be read.
int linkState(int fd, const char* name)
{
    if (ioctl(fd, SIOCGIFFLAGS, request(name)) != 0)
        return -1;
    const short flags = ifr.ifr_flags;
    // IFF_UP says the interface is enabled, IFF_RUNNING that it is operational; both are needed.
    return (flags & IFF_UP) && (flags & IFF_RUNNING) ? 1 : 0;
}

} // namespace

void setNetworkInterfaceNames(const char* first, const char* second)
{
    copyName(names[0], first && *first ? first : kDefaultNames[0]);
    copyName(names[1], second && *second ? second : kDefaultNames[1]);
    namesChosen = true;
}

void loadNetworkInterfaceNames()
{
    ini2 device("/opt/device.ini");
    char first[1024] = "";
    char second[1024] = "";
    device.get("Network", "Interface", first, kDefaultNames[0]);
    device.get("Network", "SecondInterface", second, kDefaultNames[1]);
    setNetworkInterfaceNames(first, second);
}

const char* getNetworkInterfaceName(int n)
{
    chooseDefaultsOnce();
    return names[n == 1 ? 1 : 0];
}

int isNetworkLinked()
{
    chooseDefaultsOnce();
    // The socket serves only as a handle for the ioctl; nothing is sent.
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return -1;
    const char* queried = names[0];
    int result = linkState(fd, names[0]);
    // Only a clear "not linked" moves on to the second interface. If the flags of that one cannot
    // be read, it counts as not linked.
    if (result == 0) {
        queried = names[1];
        result = linkState(fd, names[1]) == 1 ? 1 : 0;
    }
    // After -1 the first name is kept, so getNetworkAddress, which stops only at 0, can still ask
    // for its address.
    copyName(interface_name, result != 0 ? queried : "unknown");
    close(fd);
    return result;
}

int getNetworkInterface(char** name)
{
    if (name)
        *name = interface_name;
    return 0;
}

int getNetworkAddress(char* out)
{
    bool read = false;
    if (isNetworkLinked() != 0) {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        if (fd >= 0) {
            struct ifreq* r = request(interface_name);
            r->ifr_addr.sa_family = AF_INET;
            if (ioctl(fd, SIOCGIFADDR, r) == 0) {
                copy_addrtochar(out, r);
                read = true;
            }
            close(fd);
        }
    }
    // Only an address read now counts: the caller's buffer may hold an old
    // one.
    if (read && isValidIPaddr(out))
        return 0;
    snprintf(out, 16, "%s", kNoAddress);
    return -1;
}

int getHardwareAddress(char* out)
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return -1;
    int result = -1;
    // Uses the name left by the last isNetworkLinked, so that must have run before.
    if (ioctl(fd, SIOCGIFHWADDR, request(interface_name)) == 0) {
        const unsigned char* a = reinterpret_cast<const unsigned char*>(ifr.ifr_hwaddr.sa_data);
        // Six pairs and five colons are 17 characters, 18 with the terminating null.
        snprintf(out, 18, "%02X:%02X:%02X:%02X:%02X:%02X", a[0], a[1], a[2], a[3], a[4], a[5]);
        result = 0;
    }
    close(fd);
    return result;
}

void copy_addrtochar(char* out, const struct ifreq* r)
{
    struct sockaddr_in in;
    // Copied because ifr_addr is a general sockaddr; the copy gives typed access to the IPv4
    // address.
    memcpy(&in, &r->ifr_addr, sizeof in);
    if (!inet_ntop(AF_INET, &in.sin_addr, out, 16))
        out[0] = '\0';
}

int getIPByName(const char* name, char* out)
{
    printf("trying: %s\n", name ? name : "");
    struct addrinfo hints;
    memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    struct addrinfo* found = nullptr;
    // A null name fails without a lookup. Only success counts: the address list is freed at once
    // and no address is returned.
    const bool ok = name && getaddrinfo(name, nullptr, &hints, &found) == 0;
    if (found)
        freeaddrinfo(found);
    snprintf(out, 32, "%s", ok ? "resolved name\n" : "resolve host name failed.\n");
    return 0;
}
