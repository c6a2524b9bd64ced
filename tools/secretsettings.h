// Settings that hold a secret: the service console's password hash
// ([Console] PasswordHash, "pbkdf2-sha256$<iterations>$<salt>$<hash>").
//
// The hash is salted and slow to check, but a short password (a PIN) still
// falls to an offline search in minutes: no host but the device's own panel
// reads it. Every text of the settings that goes to another host, to a log
// or to a page leaves such lines out; everything else stays byte for byte.
#pragma once

#include <string>

namespace secretsettings {

// The scheme that begins a stored password hash.
extern const char* const kHashScheme; // "pbkdf2-sha256"

// True for a settings line that holds a password hash: a key named
// "PasswordHash" (any section, case ignored, blanks and double quotes
// around it as the settings reader takes them), or a line with the hash
// scheme and "$" anywhere in it (a value, a comment that keeps an old one).
bool isSecretLine(const std::string& line);

// The text without its secret lines (each with its line end: a line feed,
// a carriage return or both, as the settings reader splits lines); every
// other byte unchanged.
std::string withoutSecrets(const std::string& text);

// True when the text holds a secret line.
bool holdsSecret(const std::string& text);

} // namespace secretsettings
