#include "logsetting.h"

#include <cctype>
#include <cstring>

#include "scannerpath.h"

const char* const kLogFolder = "/opt/log";
const char* const kDefaultLogDestinationSetting = "127.0.0.1";

bool isDottedAddress(const char* text)
{
    int dots = 0;
    if (!text || !*text)
        return false;
    for (const char* p = text; *p; ++p) {
        if (*p == '.')
            ++dots;
        else if (!isdigit(static_cast<unsigned char>(*p)))
            return false;
    }
    return dots == 3;
}

bool isAcceptedLogDestinationSetting(const std::string& setting)
{
    if (setting == "stdout" || setting == "syslog" || isDottedAddress(setting.c_str()))
        return true;
    return isPathBelow(setting, kLogFolder);
}

std::string logDestinationOfSetting(const char* setting)
{
    const std::string text = setting ? setting : "";
    if (text == "stdout")
        return text;
    if (text == "syslog")
        return "://127.0.0.1";
    if (isDottedAddress(text.c_str()))
        return "://" + text;
    return "file://" + text;
}
