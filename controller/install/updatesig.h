// Detached Ed25519 signatures of update packages and service scripts.
//
// A signed file F travels with its signature file F.sig beside it: 64 raw
// bytes, the Ed25519 signature of the SHA-512 digest of F's bytes. The
// digest is what is signed, so a file of any size is checked in one pass
// without holding it in memory, and the bytes can be copied to the place
// where they are used while they are hashed (what is used is then exactly
// what was checked).
//
// Keys are PEM files as OpenSSL writes them: the private key as PKCS#8
// ("-----BEGIN PRIVATE KEY-----"), the public key as SubjectPublicKeyInfo
// ("-----BEGIN PUBLIC KEY-----"). The controller holds only the public key;
// the private key stays on the build side (vrosign).
//
// The same signature can be made with the OpenSSL command line:
//   openssl dgst -sha512 -binary F > F.digest
//   openssl pkeyutl -sign -rawin -inkey private.pem -in F.digest -out F.sig
//
// Paths are real paths (callers map fixed paths with scannerPath). No
// function throws; failures come back as results with a text in *error.
#pragma once

#include <array>
#include <string>

namespace updatesig {

constexpr size_t kSignatureBytes = 64;
constexpr size_t kDigestBytes = 64;
// Name of a file's signature: the file's name followed by this.
constexpr const char* kSignatureSuffix = ".sig";

using Digest = std::array<unsigned char, kDigestBytes>;
using Signature = std::array<unsigned char, kSignatureBytes>;

// SHA-512 of everything read from fd up to its end. With copyFd >= 0 every
// byte read is also written there. 0, or the negative system error number
// of the read or write that failed (-EIO when the digest cannot be made).
int digestStream(int fd, Digest* out, int copyFd = -1);

// Reads a signature file, which must hold exactly 64 bytes: 0, -EINVAL for
// another size, or the negative system error number.
int readSignature(const std::string& path, Signature* out);

// True when sig is the Ed25519 signature of digest under the public key in
// the PEM file (which must hold an Ed25519 key).
bool verifyDigest(const std::string& publicKeyPem, const Digest& digest, const Signature& sig, std::string* error);

// Signs a digest with the private key in the PEM file: 0 or -1.
int signDigest(const std::string& privateKeyPem, const Digest& digest, Signature* sig, std::string* error);

// Makes a new key pair: the private key is created with mode 0600 and never
// over an existing file; the public key is written whole. 0 or -1.
int generateKeyPair(const std::string& privateKeyPem, const std::string& publicKeyPem, std::string* error);

// The file's digest, signed into sigPath (written whole): 0 or -1.
int signFile(const std::string& privateKeyPem, const std::string& path, const std::string& sigPath, std::string* error);

// True when sigPath holds a valid signature of the file's bytes.
bool verifyFile(const std::string& publicKeyPem, const std::string& path, const std::string& sigPath,
                std::string* error);

} // namespace updatesig
