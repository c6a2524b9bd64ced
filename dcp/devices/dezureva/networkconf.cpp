// The check of the network settings file.
#include "networkconf.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>

namespace dezureva {

// Decides whether a settings text may be sourced, by letting through a short list of keys whose
// values fit a fixed form. One pass splits each line at its first "=", trims and unquotes the
// value, tests it by its key and records it; the first line that fails ends the pass with its
// number. The recorded values are then searched for the settings that must be present. No state is
// kept between calls, and the file itself is neither opened nor changed here.
const char* const kNetworkConf = "/etc/network.conf";
const char* const kNetworkSetup = "/bin/netsetup";

namespace {

// Takes an unsigned char because std::isalnum is undefined for the negative values a plain char
// above 0x7f can have.
bool isNameChar(unsigned char c)
{
    return std::isalnum(c) || c == '.' || c == '_' || c == '-';
}

bool isNameText(const std::string& v, size_t most)
{
    if (v.empty() || v.size() > most)
        return false;
    for (unsigned char c : v)
        if (!isNameChar(c))
            return false;
    return true;
}

// Four decimal parts of 0 to 255, without leading zeros (the shell and the
// network tools would read "010" in octal).
bool isDottedIpv4(const std::string& v, unsigned long* value)
{
    unsigned long out = 0;
    size_t i = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (i >= v.size() || v[i] != '.')
                return false;
            ++i;
        }
        const size_t start = i;
        unsigned n = 0;
        // At most three digits are taken, so n cannot overflow. A fourth digit stays unread and
        // then fails the test for the dot or for the end of the text.
        while (i < v.size() && std::isdigit(static_cast<unsigned char>(v[i])) && i - start < 3)
            n = n * 10 + static_cast<unsigned>(v[i++] - '0');
        if (i == start || n > 255 || (i - start > 1 && v[start] == '0'))
            return false;
        out = (out << 8) | n;
    }
    if (value)
        *value = out;
    return i == v.size();
}

bool isNetmask(const std::string& v)
{
    unsigned long m = 0;
    if (!isDottedIpv4(v, &m))
        return false;
    // Ones from the top, then zeros.
    const unsigned long inverted = ~m & 0xFFFFFFFFul;
    return (inverted & (inverted + 1)) == 0;
}

bool isMac(const std::string& v)
{
    if (v.size() != 17)
        return false;
    for (size_t i = 0; i < v.size(); ++i) {
        if (i % 3 == 2 ? v[i] != ':' : !std::isxdigit(static_cast<unsigned char>(v[i])))
            return false;
    }
    return true;
}

// The device's name inside double quotes: what the shell keeps literally.
bool isQuotedName(const std::string& v)
{
    if (v.size() > 63)
        return false;
    for (size_t i = 0; i < v.size(); ++i) {
        // Bytes from 0x80 up pass, as multi-byte characters need them; as a signed char they would
        // compare below 0x20.
        const unsigned char c = static_cast<unsigned char>(v[i]);
        if (c < 0x20 || c == 0x7f || c == '"' || c == '$' || c == '`' || c == '#')
            return false;
        if (c == '\\') {
            // Inside double quotes a backslash escapes only these (and the
            // end of the line); before any other byte both stay as they are.
            if (i + 1 >= v.size() || std::strchr("$`\"\\", v[i + 1]))
                return false;
            // The pair is consumed as a whole, so a second byte is not taken for the start of
            // another pair. The loop does not see it again, hence its own test here.
            ++i;
            const unsigned char next = static_cast<unsigned char>(v[i]);
            if (next < 0x20 || next == 0x7f || next == '#')
                return false;
        }
    }
    return true;
}

std::string lower(const std::string& s)
{
    std::string out = s;
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Expects the key in lower case. Only location has a wider form inside quotes; the other keys take
// the same values quoted or bare.
bool valueFits(const std::string& key, const std::string& v, bool quoted)
{
    if (key == "location")
        return quoted ? isQuotedName(v) : (v.empty() || isNameText(v, 63));
    if (key == "interface")
        return isNameText(v, 15);
    if (key == "dhcp")
        return v == "on" || v == "off";
    if (key == "addr1" || key == "gateway")
        return v.empty() || isDottedIpv4(v, nullptr);
    if (key == "mask1")
        return v.empty() || isNetmask(v);
    if (key == "mac")
        return v.empty() || isMac(v);
    return false;
}

bool fail(std::string* why, size_t line, const std::string& what)
{
    if (why)
        *why = "line " + std::to_string(line) + ": " + what;
    return false;
}

} // namespace

bool isSafeNetworkConf(const std::string& text, std::string* why)
{
    static const char* const kKeys[] = {"location", "interface", "dhcp", "addr1", "mask1", "gateway", "mac"};
    std::map<std::string, std::string> seen;
    size_t number = 0;
    size_t begin = 0;
    while (begin < text.size()) {
        size_t end = text.find('\n', begin);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(begin, end - begin);
        // A last line without a newline moves begin past the end, which stops the loop. A carriage
        // return is not stripped, so "dhcp=on\r" fails its form.
        begin = end + 1;
        ++number;
        if (line.find('\0') != std::string::npos)
            return fail(why, number, "a zero byte");
        if (line.find_first_not_of(" \t") == std::string::npos)
            continue;
        if (line[line.find_first_not_of(" \t")] == '#')
            continue;
        const size_t eq = line.find('=');
        if (eq == std::string::npos || eq == 0)
            return fail(why, number, "neither a comment nor a setting");
        const std::string key = lower(line.substr(0, eq));
        bool known = false;
        for (const char* k : kKeys)
            known = known || key == k;
        if (!known)
            return fail(why, number, "no network setting: \"" + line.substr(0, std::min<size_t>(eq, 32)) + "\"");
        for (unsigned char c : line.substr(0, eq))
            if (!std::isalnum(c))
                return fail(why, number, "a bad key");
        // The key is already in lower case, so "DHCP" after "dhcp" counts as a repeat.
        if (seen.count(key))
            return fail(why, number, key + " a second time");
        std::string rest = line.substr(eq + 1);
        const size_t last = rest.find_last_not_of(" \t");
        rest = last == std::string::npos ? std::string() : rest.substr(0, last + 1);
        bool quoted = false;
        std::string value = rest;
        if (!rest.empty() && rest[0] == '"') {
            // The length test catches a lone quote, which is its own first and last byte.
            if (rest.size() < 2 || rest.back() != '"')
                return fail(why, number, key + " has no closing quote, or text after it");
            quoted = true;
            value = rest.substr(1, rest.size() - 2);
        }
        if (!valueFits(key, value, quoted))
            return fail(why, number, key + " is not of its form");
        seen[key] = value;
    }
    // What the set-up program cannot do without: the interface and how it
    // gets its address, and for a fixed address the address and its mask.
    // An empty file would have it apply empty values.
    std::string missing;
    // An absent key and an empty value count alike, and the names are gathered: with only
    // interface and dhcp=off set, *why becomes "without addr1, mask1".
    const auto need = [&](const char* key) {
        const auto it = seen.find(key);
        if (it == seen.end() || it->second.empty())
            missing += std::string(missing.empty() ? "" : ", ") + key;
    };
    need("interface");
    need("dhcp");
    const auto dhcp = seen.find("dhcp");
    if (dhcp != seen.end() && dhcp->second == "off") {
        need("addr1");
        need("mask1");
    }
    if (!missing.empty()) {
        if (why)
            *why = "without " + missing;
        return false;
    }
    return true;
}

} // namespace dezureva
