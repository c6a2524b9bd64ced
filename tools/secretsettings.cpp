#include "secretsettings.h"

#include <strings.h>

namespace secretsettings {

const char* const kHashScheme = "pbkdf2-sha256";

namespace {

// The part without blanks, carriage returns and double quotes at its ends.
std::string trimmed(const std::string& s)
{
    const auto skip = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '"' || c == '\''; };
    size_t begin = 0;
    size_t end = s.size();
    while (begin < end && skip(s[begin]))
        ++begin;
    while (end > begin && skip(s[end - 1]))
        --end;
    return s.substr(begin, end - begin);
}

// A hash anywhere in the line (a value, a bare line, a comment that keeps
// an old one).
bool holdsHashText(const std::string& line)
{
    const std::string scheme = std::string(kHashScheme) + "$";
    for (size_t at = 0; at + scheme.size() <= line.size(); ++at)
        if (strncasecmp(line.c_str() + at, scheme.c_str(), scheme.size()) == 0)
            return true;
    return false;
}

} // namespace

bool isSecretLine(const std::string& line)
{
    if (holdsHashText(line))
        return true;
    const std::string t = trimmed(line);
    if (t.empty() || t[0] == '[' || t[0] == ';' || t[0] == '#')
        return false;
    const size_t eq = t.find('=');
    if (eq == std::string::npos)
        return false;
    std::string key;
    for (char c : trimmed(t.substr(0, eq)))
        if (c != '"')
            key += c;
    return strcasecmp(key.c_str(), "PasswordHash") == 0;
}

std::string withoutSecrets(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    size_t begin = 0;
    while (begin < text.size()) {
        // The settings reader ends a line at a line feed or a carriage
        // return alike.
        size_t end = text.find_first_of("\r\n", begin);
        if (end == std::string::npos)
            end = text.size();
        else if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
            end += 2;
        else
            ++end;
        const std::string line = text.substr(begin, end - begin);
        if (!isSecretLine(line))
            out += line;
        begin = end;
    }
    return out;
}

bool holdsSecret(const std::string& text)
{
    return withoutSecrets(text).size() != text.size();
}

} // namespace secretsettings
