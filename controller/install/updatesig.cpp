// Detached Ed25519 signatures with OpenSSL's libcrypto.
#include "updatesig.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "atomicfile.h"

namespace updatesig {

namespace {

// Signs and checks files with Ed25519, where the signed message is the file's SHA-512 digest and
// not the file itself. Files are digested in blocks, so their size does not affect memory use.
// signFile and verifyFile join three steps: digest the file, load the PEM key and sign or check
// the digest, and write or read the signature file. The stream and signature readers return 0 or a
// negative errno value; the key and file functions report failure as -1, false or null with a
// text. The deleters below release keys, contexts and key files on early returns too.
struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
struct FileClose {
    void operator()(FILE* f) const { fclose(f); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

// ERR_get_error takes the earliest entry of the thread's OpenSSL queue, and the final clear drops
// the rest so that they cannot turn up in a later message. With a null error the function returns
// before touching the queue.
void setError(std::string* error, const std::string& text)
{
    if (!error)
        return;
    *error = text;
    const unsigned long e = ERR_get_error();
    if (e != 0) {
        char buf[256];
        ERR_error_string_n(e, buf, sizeof buf);
        *error += " (";
        *error += buf;
        *error += ")";
    }
    ERR_clear_error();
}

// err is a positive errno value; callers that hold a negative result negate it first.
void setSystemError(std::string* error, const std::string& text, int err)
{
    if (error)
        *error = text + ": " + std::strerror(err);
}

Pkey loadKey(const std::string& path, bool isPrivate, std::string* error)
{
    std::unique_ptr<FILE, FileClose> f(fopen(path.c_str(), "re"));
    if (!f) {
        setSystemError(error, "cannot open the key " + path, errno);
        return nullptr;
    }
    Pkey key(isPrivate ? PEM_read_PrivateKey(f.get(), nullptr, nullptr, nullptr)
                       : PEM_read_PUBKEY(f.get(), nullptr, nullptr, nullptr));
    if (!key) {
        setError(error, "no PEM key in " + path);
        return nullptr;
    }
    // PEM files can hold RSA or EC keys as well, and the EVP calls would work with those too. This
    // check fixes the algorithm, and with it the signature length.
    if (EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519) {
        setError(error, "the key in " + path + " is not an Ed25519 key");
        return nullptr;
    }
    return key;
}

// Digest of a whole file by its name.
bool digestFile(const std::string& path, Digest* digest, std::string* error)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        setSystemError(error, "cannot open " + path, errno);
        return false;
    }
    // The result carries its own error code, so close cannot disturb what is reported afterwards.
    const int r = digestStream(fd, digest);
    close(fd);
    if (r != 0) {
        setSystemError(error, "cannot read " + path, -r);
        return false;
    }
    return true;
}

// An empty string means failure. With no cipher given, the private key's text is not encrypted, so
// access to it rests on the mode of the file it is written to.
std::string pemText(EVP_PKEY* key, bool isPrivate)
{
    BIO* bio = BIO_new(BIO_s_mem());
    if (!bio)
        return std::string();
    const int ok = isPrivate ? PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr)
                             : PEM_write_bio_PUBKEY(bio, key);
    std::string out;
    if (ok == 1) {
        char* data = nullptr;
        // data points into the BIO's own memory and is not null-terminated, so the text is copied
        // by length before BIO_free.
        const long n = BIO_get_mem_data(bio, &data);
        if (n > 0 && data)
            out.assign(data, static_cast<size_t>(n));
    }
    BIO_free(bio);
    return out;
}

} // namespace

// Reads from the descriptor's current position to its end and leaves both descriptors open for the
// caller. With a copyFd of 0 or more, each block is written from the same buffer that was hashed,
// so the copy matches the digest even if the source changes later. After an error the copy may be
// incomplete.
int digestStream(int fd, Digest* out, int copyFd)
{
    MdCtx ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha512(), nullptr) != 1)
        return -EIO;
    unsigned char buf[65536];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        // A signal that arrives before any data is no error; the read is repeated.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -errno;
        if (n == 0)
            break;
        if (EVP_DigestUpdate(ctx.get(), buf, static_cast<size_t>(n)) != 1)
            return -EIO;
        if (copyFd >= 0) {
            const int w = writeAllBytes(copyFd, buf, static_cast<size_t>(n));
            if (w != 0)
                return w;
        }
    }
    unsigned int len = 0;
    if (EVP_DigestFinal_ex(ctx.get(), out->data(), &len) != 1 || len != kDigestBytes)
        return -EIO;
    return 0;
}

// Returns 0 or a negative errno value; after a failure the contents of *out must not be used, as
// part of it may be filled.
int readSignature(const std::string& path, Signature* out)
{
    // O_NOFOLLOW refuses a symbolic link as the last part of the path. O_NONBLOCK keeps open from
    // waiting for a writer when the name is a FIFO, which the type check then refuses.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return -errno;
    struct stat st;
    int r = 0;
    // Type and size are taken from the open descriptor, so they belong to the file that is read
    // below. A file of 63 or 65 bytes gives -EINVAL.
    if (fstat(fd, &st) != 0)
        r = -errno;
    else if (!S_ISREG(st.st_mode) || st.st_size != static_cast<off_t>(kSignatureBytes))
        r = -EINVAL;
    size_t got = 0;
    // A read may deliver less than asked, so got moves the target forward. An end of file here
    // means the file shrank after the size check.
    while (r == 0 && got < kSignatureBytes) {
        const ssize_t n = read(fd, out->data() + got, kSignatureBytes - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            r = -errno;
        else if (n == 0)
            r = -EINVAL;
        else
            got += static_cast<size_t>(n);
    }
    close(fd);
    return r;
}

bool verifyDigest(const std::string& publicKeyPem, const Digest& digest, const Signature& sig, std::string* error)
{
    Pkey key = loadKey(publicKeyPem, false, error);
    if (!key)
        return false;
    MdCtx ctx(EVP_MD_CTX_new());
    // The digest type stays null because Ed25519 does its own hashing and OpenSSL accepts no other
    // digest with it.
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
        setError(error, "cannot set up the signature check");
        return false;
    }
    // 1 is a match, 0 a mismatch, and a negative value an error in the check; anything but 1 is
    // refused.
    const int r = EVP_DigestVerify(ctx.get(), sig.data(), sig.size(), digest.data(), digest.size());
    if (r != 1) {
        setError(error, "the signature does not match");
        return false;
    }
    ERR_clear_error();
    return true;
}

int signDigest(const std::string& privateKeyPem, const Digest& digest, Signature* sig, std::string* error)
{
    Pkey key = loadKey(privateKeyPem, true, error);
    if (!key)
        return -1;
    MdCtx ctx(EVP_MD_CTX_new());
    // len goes in as the room in the buffer and comes back as the bytes written, which must be the
    // full signature.
    size_t len = sig->size();
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(ctx.get(), sig->data(), &len, digest.data(), digest.size()) != 1 || len != kSignatureBytes) {
        setError(error, "cannot sign");
        return -1;
    }
    return 0;
}

int generateKeyPair(const std::string& privateKeyPem, const std::string& publicKeyPem, std::string* error)
{
    std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr));
    EVP_PKEY* raw = nullptr;
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_keygen(ctx.get(), &raw) != 1) {
        setError(error, "cannot make an Ed25519 key pair");
        return -1;
    }
    Pkey key(raw);
    // Both texts are made before a file is created, so a failed conversion leaves nothing on disk.
    const std::string priv = pemText(key.get(), true);
    const std::string pub = pemText(key.get(), false);
    if (priv.empty() || pub.empty()) {
        setError(error, "cannot write the keys as PEM");
        return -1;
    }
    // O_EXCL makes an existing file an error, so a key already in use is not overwritten, and the
    // mode applies from the moment the file appears.
    const int fd = open(privateKeyPem.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        setSystemError(error, "cannot create the private key " + privateKeyPem, errno);
        return -1;
    }
    const int written = writeAllBytes(fd, priv.data(), priv.size());
    // close comes first in the condition so that it also runs after a failed write. Its errno
    // counts when the write succeeded, and err is saved before unlink can change errno.
    if (close(fd) != 0 || written != 0) {
        const int err = written != 0 ? -written : errno;
        unlink(privateKeyPem.c_str());
        setSystemError(error, "cannot write the private key " + privateKeyPem, err);
        return -1;
    }
    const int r = writeFileAtomic(publicKeyPem, pub);
    if (r != 0) {
        setSystemError(error, "cannot write the public key " + publicKeyPem, -r);
        return -1;
    }
    return 0;
}

int signFile(const std::string& privateKeyPem, const std::string& path, const std::string& sigPath, std::string* error)
{
    Digest digest;
    // The private key is loaded after the file could be read, and the signature file is written
    // after signing succeeded.
    if (!digestFile(path, &digest, error))
        return -1;
    Signature sig;
    if (signDigest(privateKeyPem, digest, &sig, error) != 0)
        return -1;
    const int w = writeFileAtomic(sigPath, sig.data(), sig.size());
    if (w != 0) {
        setSystemError(error, "cannot write " + sigPath, -w);
        return -1;
    }
    return 0;
}

bool verifyFile(const std::string& publicKeyPem, const std::string& path, const std::string& sigPath,
                std::string* error)
{
    Signature sig;
    // The signature is read first, so a missing or wrongly sized one is refused without digesting
    // a large package.
    const int s = readSignature(sigPath, &sig);
    if (s != 0) {
        setSystemError(error, "no signature " + sigPath, -s);
        return false;
    }
    Digest digest;
    if (!digestFile(path, &digest, error))
        return false;
    return verifyDigest(publicKeyPem, digest, sig, error);
}

} // namespace updatesig
