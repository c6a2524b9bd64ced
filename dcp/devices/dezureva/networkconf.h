// The check of /etc/network.conf before it is taken or applied: the device's
// /bin/netsetup reads the file by sourcing it with the shell, so every line
// must be a comment, blank, or one of the network settings with a value of
// its own form, and nothing the shell would take for its own syntax.
#ifndef DEZUREVA_NETWORKCONF_H
#define DEZUREVA_NETWORKCONF_H

#include <string>

namespace dezureva {

// The fixed path of the network settings and of the program that applies
// them.
extern const char* const kNetworkConf;  // "/etc/network.conf"
extern const char* const kNetworkSetup; // "/bin/netsetup"

// True when the text is a network settings file that the shell may source:
// each line blank (blanks only), a comment beginning with "#", or
// "key=value" with no blank around "=", the key one of location, interface,
// dhcp, addr1, mask1, gateway and mac (each at most once; case ignored, as
// the user interface reads them) and the value in one pair of double quotes
// or bare, with only blanks after it:
// - location: the device's name, at most 63 bytes, no double quote, "$",
//   backquote, "#" or control character, a backslash only before a byte the
//   shell keeps as it is (the second byte of a Shift-JIS character); bare
//   only letters, digits, ".", "_" and "-";
// - interface: 1 to 15 letters, digits, ".", "_" or "-";
// - dhcp: "on" or "off";
// - addr1, mask1, gateway: empty or a dotted IPv4 address (mask1 a netmask);
// - mac: empty or six pairs of hexadecimal digits joined by ":".
// The file must name what the set-up program applies: interface and dhcp,
// and with dhcp "off" addr1 and mask1, none of them empty.
// Otherwise false, with the first bad line's number and what is wrong in
// *why, or the keys it lacks (no value: a refused file may hold anything).
bool isSafeNetworkConf(const std::string& text, std::string* why);

} // namespace dezureva

#endif
