// Checks of the device settings that name places of the system.
//
// Some settings name files, folders and devices that the controller opens,
// mounts or writes below (the image storage, the temporary raw file, the
// SD card partition, the folder named after the serial number, the log
// file). Neither a settings text that a client sends nor the settings file
// itself may point them outside their places: a merged text that would is
// refused as a whole, and such a value in the file is dropped when the file
// is loaded, so that the reader's default takes its place.
#pragma once

#include <string>
#include <vector>

class ini2;

namespace settingscheck {

// The largest limit of the photomultiplier's high voltage ([PMT]
// VoltageMin and VoltageMax), in volts.
constexpr long kMaxPmtVolts = 1250;

// A number as a settings value gives it: decimal digits with an optional
// sign and fraction, blanks around it; no exponent, no hexadecimal, no
// "inf" or "nan", nothing else after it. Its value in *value when given.
bool isDecimalNumber(const std::string &text, double *value);

// A name joined below a folder: not empty, no empty, "." or ".." component,
// no trailing "/" (a leading "/" is allowed, since the name is appended to
// its folder after a "/").
bool isNormalisedSubPath(const std::string &path);

// "/dev/mmcblkNpM" with N and M decimal numbers.
bool isMmcPartitionDevice(const std::string &device);

// A name that becomes one folder name: not empty, not "." or "..", no "/"
// and no control character (blanks and other printable characters pass).
bool isSafeFolderName(const std::string &name);

// The value as stored when accepted: paths lose trailing "/" (the root "/"
// stays); every other value stands as it is. False when refused; keys that
// are not guarded are always accepted. Section and key compare without
// regard to case, like the settings file.
bool normaliseValue(const std::string &section, const std::string &key, const std::string &value, std::string *stored);
bool isAcceptedValue(const std::string &section, const std::string &key, const std::string &value);

// Checks every guarded setting of a text that a client sends (values read
// as the merge stores them) and normalises the accepted ones in the text.
// 0 when all are accepted, else -11 with the first refused setting
// described in *reason (when given); the text is then left as it was.
int checkSettingsText(ini2 &text, std::string *reason);

// The same checks on the loaded settings file: a refused setting is removed
// from the document (its reader's default applies), an accepted one is
// normalised. The descriptions of the removed settings, in table order.
std::vector<std::string> checkLoadedSettings(ini2 &device);

// The settings that decide who may reach or change the device: every key
// of [Console] (the service console) and [Update] (the update key), and
// every setting that names a place of the system ([Storage] Path,
// TempPath, TempFile, Device, MonitorPoint, [Log] LogDestination). Only the device's own panel changes them.
bool isAccessSetting(const std::string &section, const std::string &key);

// The first of them that a settings text would change in the current
// settings (a value, as the merge stores it, that differs from the stored
// one or that the settings lack), as "[section] key"; empty when none.
std::string accessSettingChange(ini2 &text, ini2 &current);

} // namespace settingscheck
