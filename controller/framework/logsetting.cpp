/*
 * Decides which log settings are acceptable and, separately, turns a setting into destination
 * text; the conversion refuses nothing, so unrecognised text becomes a file path.
 */
#include "logsetting.h"

#include <cctype>
#include <cstring>

#include "scannerpath.h"
#include "zqtools.h"

const char* const kLogFolder = "/opt/log";
const char* const kDefaultLogDestinationSetting = "127.0.0.1";

bool isAcceptedLogDestinationSetting(const std::string& setting)
{
    if (setting == "stdout" || setting == "syslog" || isValidIPaddr(setting.c_str()))
        return true;
    return isPathBelow(setting, kLogFolder);
}

std::string logDestinationOfSetting(const char* setting)
{
    // Null counts as empty text, because a std::string must not be built from null.
    const std::string text = setting ? setting : "";
    if (text == "stdout")
        return text;
    if (text == "syslog")
        return "://127.0.0.1";
    if (isValidIPaddr(text.c_str()))
        return "://" + text;
    return "file://" + text;
}
