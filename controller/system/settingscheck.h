// Checks of device settings that a client sends in a settings text.
//
// Some settings name files, folders and devices that the controller opens,
// mounts or writes below (the image storage, the temporary raw file, the
// SD card partition, the folder named after the serial number). A merged
// settings text must not be able to point them outside their places.
#pragma once

#include <string>

class ini2;

namespace settingscheck {

// "/a/b": begins with "/", no empty, "." or ".." component, no trailing "/"
// (the root "/" itself is accepted).
bool isNormalisedAbsolutePath(const std::string &path);

// A name joined below a folder: not empty, no empty, "." or ".." component,
// no trailing "/" (a leading "/" is allowed, since the name is appended to
// its folder after a "/").
bool isNormalisedSubPath(const std::string &path);

// "/dev/mmcblkNpM" with N and M decimal numbers.
bool isMmcPartitionDevice(const std::string &device);

// Letters, digits, ".", "_" and "-" only, and not "." or "..".
bool isSafeFolderName(const std::string &name);

// Checks one setting; keys that are not guarded are always accepted.
// Section and key compare without regard to case, like the settings file.
bool isAcceptedValue(const std::string &section, const std::string &key, const std::string &value);

// Checks every guarded setting that `text` carries (values read as the merge
// stores them). 0 when all are accepted, else -11 with the first refused
// setting described in *reason (when given).
int checkSettingsText(ini2 &text, std::string *reason);

} // namespace settingscheck
