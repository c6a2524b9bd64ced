// The [Log] LogDestination setting of device.ini, as the -p option reads it.
//
// The setting names the terminal ("stdout"), the local log receiver
// ("syslog"), a log receiver by its dotted IPv4 address, or a log file. A
// log file must lie inside the log folder: the controller writes and rotates
// that file with its own rights, so a file elsewhere could overwrite any
// file of the system.
#pragma once

#include <string>

// The folder of the controller's log files.
extern const char* const kLogFolder;

// Default of the setting when the key is missing or refused.
extern const char* const kDefaultLogDestinationSetting;

// True for the forms named above, a file only as a normalised absolute path
// below kLogFolder.
bool isAcceptedLogDestinationSetting(const std::string& setting);

// The Log destination text of a setting: "stdout", "://127.0.0.1" for
// "syslog", "://<address>" for a dotted address, "file://<path>" otherwise.
std::string logDestinationOfSetting(const char* setting);
