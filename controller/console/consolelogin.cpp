// Salted password hashes of the console's service password.
#include "consolelogin.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdlib>
#include <vector>

namespace consolelogin {

namespace {

// Makes and checks salted PBKDF2 hashes held as one line of text. makePasswordHash draws a salt,
// derives a key and joins both with the iteration count; checkPassword takes the text apart with
// parse, runs derive again with the stored salt and count, and compares the two keys. Failures end
// in an empty string or false.
const char* const kScheme = "pbkdf2-sha256";
const size_t kSaltBytes = 16;
const size_t kKeyBytes = 32;
const long kMinIterations = 1000;
const long kMaxIterations = 10000000;

std::string toHex(const std::vector<unsigned char>& bytes)
{
    // Two digits for each byte plus the terminating null: a 16-byte salt needs 33 characters. The
    // '\0' separator means no separator between the bytes.
    std::string out(bytes.size() * 2 + 1, '\0');
    size_t len = 0;
    if (OPENSSL_buf2hexstr_ex(&out[0], out.size(), &len, bytes.data(), bytes.size(), '\0') != 1)
        return std::string();
    // The reported length counts the terminating null, which must not stay in the string: 33
    // becomes 32.
    out.resize(len > 0 ? len - 1 : 0);
    return out;
}

bool fromHex(const std::string& text, std::vector<unsigned char>* out)
{
    if (text.empty() || text.size() % 2 != 0)
        return false;
    out->assign(text.size() / 2, 0);
    size_t len = 0;
    return OPENSSL_hexstr2buf_ex(out->data(), out->size(), &len, text.c_str(), '\0') == 1 && len == out->size();
}

struct Parsed {
    long iterations = 0;
    std::vector<unsigned char> salt;
    std::vector<unsigned char> key;
};

bool parse(const std::string& stored, Parsed* p)
{
    const std::string prefix = std::string(kScheme) + "$";
    if (stored.compare(0, prefix.size(), prefix) != 0)
        return false;
    const size_t a = prefix.size();
    const size_t b = stored.find('$', a);
    if (b == std::string::npos)
        return false;
    const size_t c = stored.find('$', b + 1);
    if (c == std::string::npos)
        return false;
    const std::string count = stored.substr(a, b - a);
    // Digits only, so no sign or space passes, and at most nine of them, so strtol cannot overflow
    // even a 32-bit long.
    if (count.empty() || count.size() > 9 || count.find_first_not_of("0123456789") != std::string::npos)
        return false;
    p->iterations = strtol(count.c_str(), nullptr, 10);
    if (p->iterations < kMinIterations || p->iterations > kMaxIterations)
        return false;
    // A salt may be shorter than the 16 bytes made here, down to 8, but the key must have exactly
    // kKeyBytes, because checkPassword compares that many bytes.
    return fromHex(stored.substr(b + 1, c - b - 1), &p->salt) && p->salt.size() >= 8 &&
           fromHex(stored.substr(c + 1), &p->key) && p->key.size() == kKeyBytes;
}

bool derive(const std::string& password, const std::vector<unsigned char>& salt, long iterations,
            std::vector<unsigned char>* key)
{
    key->assign(kKeyBytes, 0);
    return PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                             static_cast<int>(salt.size()), static_cast<int>(iterations), EVP_sha256(),
                             static_cast<int>(kKeyBytes), key->data()) == 1;
}

} // namespace

std::string makePasswordHash(const std::string& password, int iterations)
{
    // A count out of range is replaced, not refused, so that parse accepts the result: 500 becomes
    // 20000.
    if (iterations < kMinIterations || iterations > kMaxIterations)
        iterations = kDefaultIterations;
    std::vector<unsigned char> salt(kSaltBytes);
    if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1)
        return std::string();
    std::vector<unsigned char> key;
    if (!derive(password, salt, iterations, &key))
        return std::string();
    return std::string(kScheme) + "$" + std::to_string(iterations) + "$" + toHex(salt) + "$" + toHex(key);
}

bool isPasswordHash(const std::string& stored)
{
    Parsed p;
    return parse(stored, &p);
}

bool checkPassword(const std::string& password, const std::string& stored)
{
    Parsed p;
    // Both tests come before derive, the costly step.
    if (!parse(stored, &p) || password.size() > kMaxPasswordChars)
        return false;
    std::vector<unsigned char> key;
    if (!derive(password, p.salt, p.iterations, &key))
        return false;
    return CRYPTO_memcmp(key.data(), p.key.data(), kKeyBytes) == 0;
}

} // namespace consolelogin
