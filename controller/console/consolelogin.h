// The service password of the console's network side.
//
// The password is never stored: device.ini holds a salted PBKDF2 hash of it
// (HMAC-SHA-256) as one text,
//     pbkdf2-sha256$<iterations>$<salt, hexadecimal>$<key, hexadecimal>
// which vroconsolepass makes from a password typed on its standard input.
// Nothing here logs a password or a hash.
#ifndef CONTROLLER_CONSOLE_CONSOLELOGIN_H
#define CONTROLLER_CONSOLE_CONSOLELOGIN_H

#include <string>

namespace consolelogin {

const int kDefaultIterations = 20000;
// Longest password taken.
const size_t kMaxPasswordChars = 128;

// The stored form of the password with a fresh random salt; empty when no
// random salt can be had.
std::string makePasswordHash(const std::string& password, int iterations = kDefaultIterations);

// True when the stored text is a well-formed hash of this kind.
bool isPasswordHash(const std::string& stored);

// True when the password matches the stored hash (false for a malformed
// hash). The comparison takes the same time wherever the keys differ.
bool checkPassword(const std::string& password, const std::string& stored);

} // namespace consolelogin

#endif
