// Network information of the controller: which interface is linked, its
// IPv4 and hardware address, and the check of a dotted IPv4 text.
//
// Two interfaces are looked at, the wired one first: by default "eth0" and
// "wlan0"; the names are a setting ([Network] Interface and
// SecondInterface of /opt/device.ini, read at the first query) and can be
// set by the program.
//
// The functions share the name of the last linked interface and one
// interface request without a lock: every caller holds threadMutex.
// Nothing is logged; failures end in result codes.
#ifndef CONTROLLER_CONSOLE_NETINFO_H
#define CONTROLLER_CONSOLE_NETINFO_H

#include <net/if.h>

#include "zqtools.h"

// Name of the interface found by the last isNetworkLinked: one of the two
// interface names, or "unknown"; empty at start.
extern char interface_name[IFNAMSIZ];
extern struct ifreq ifr;

// The two interfaces to look at (null or empty: the default). Names longer
// than the system's limit are cut.
void setNetworkInterfaceNames(const char* first, const char* second);
// Reads the names from /opt/device.ini (defaults where a key is missing).
void loadNetworkInterfaceNames();
const char* getNetworkInterfaceName(int n); // n 0 or 1

// 1 when an interface is up and running, 0 when neither is, -1 when the
// first cannot be read (the second is then not tried). interface_name
// becomes the last interface queried, or "unknown" for 0.
int isNetworkLinked();
// *name points at interface_name; returns 0.
int getNetworkInterface(char** name);
// The IPv4 address of the linked interface as dotted text into out (at
// least 16 bytes): 0; -1 with "??:??:??:??" in out when there is none.
int getNetworkAddress(char* out);
// The hardware address of interface_name as "XX:XX:XX:XX:XX:XX" into out
// (at least 18 bytes): 0, or -1 (out unchanged).
int getHardwareAddress(char* out);
// The request's IPv4 address as dotted text into out (at least 16 bytes).
void copy_addrtochar(char* out, const struct ifreq* request);
// The address check isValidIPaddr is the tools library's (zqtools.h).
// Prints "trying: <name>" and resolves the host name; out (at least 32
// bytes) says "resolved name\n" or "resolve host name failed.\n". Returns 0.
int getIPByName(const char* name, char* out);

#endif
