// Checked update packages and signed service scripts.
#include "updatepackage.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "atomicfile.h"
#include "fileaccess.h"
#include "handlers.h"
#include "ini2.h"
#include "scannerpath.h"
#include "updatesig.h"
#include "vroctrl.h"
#include "vroglobals.h"
#include "vrosystem.h"
#include "zqtools.h"

namespace dezureva {

// Takes an uploaded file through copy, hash and signature check, so that later steps work on bytes
// no longer tied to the upload. stageUpdatePackage empties the stage folder, finds the upload,
// copies it while hashing and stores package, signature and name; checkStagedPackage then repeats
// the check on those stored files. stageSignedFile does the same for a single file, with a
// temporary copy that the caller must remove. These checks obtain their key from updateKeyPath,
// which reads the setting afresh, so a changed key counts from the next check on.
const char* const kUpdateScript = "/opt/update";
const char* const kUpdateStage = "/tmp/.app-update";
const char* const kDefaultUpdateKey = "/opt/update-key.pem";

namespace {

const char* const kInfoPattern = "*_app-update.info";
const char* const kRunPrefix = "/tmp/.app-run-";

std::string systemError(const std::string& what, int err)
{
    return what + ": " + std::strerror(err);
}

bool endsWith(const std::string& text, const char* tail)
{
    const size_t n = std::strlen(tail);
    // The size test comes first because the subtraction is unsigned and would wrap for a text
    // shorter than the tail.
    return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

// Opens a regular file for reading without following a link at its name.
int openRegular(const std::string& path, int* err)
{
    // O_NONBLOCK keeps the open from hanging on a FIFO without a writer; the fstat below then
    // rejects it as not a regular file.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        *err = errno;
        return -1;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        *err = EINVAL;
        return -1;
    }
    return fd;
}

// Copies from an open file to a new file (mode 0600, never over an existing
// one) while hashing: 0 or -1 with the reason.
int copyHashed(int in, const std::string& to, updatesig::Digest* digest, std::string* reason)
{
    const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (out < 0) {
        *reason = systemError("cannot create " + to, errno);
        return -1;
    }
    const int r = updatesig::digestStream(in, digest, out);
    // The close result counts too, since a write error may be reported only here; either failure
    // removes the partial copy.
    const int c = close(out);
    if (r != 0 || c != 0) {
        *reason = systemError("cannot copy to " + to, r != 0 ? -r : errno);
        unlink(to.c_str());
        return -1;
    }
    return 0;
}

// Reloads the key and verifies a digest already computed during the copy, so the file itself is
// not read a second time.
bool checkDigest(const updatesig::Digest& digest, const updatesig::Signature& sig, std::string* reason)
{
    const std::string key = updateKeyPath(reason);
    if (key.empty())
        return false;
    return updatesig::verifyDigest(key, digest, sig, reason);
}

// Real path of a file in the update folder.
std::string uploadPath(const std::string& name)
{
    const std::string folder = scannerPath(gUpdateFilePath);
    if (folder.empty())
        return std::string();
    // Both "/data" and "/data/" give "/data/pkg" for the name "pkg".
    return folder + (folder.back() == '/' ? "" : "/") + name;
}

// Insists on exactly one candidate: with two, nothing tells which is meant, so the call fails
// rather than picking by directory order.
int findUploadedPackage(std::string* name, std::string* reason)
{
    const std::string folder = scannerPath(gUpdateFilePath);
    DIR* d = folder.empty() ? nullptr : opendir(folder.c_str());
    if (!d) {
        *reason = systemError("cannot open the update folder " + std::string(gUpdateFilePath), errno);
        return -1;
    }
    std::vector<std::string> found;
    while (dirent* e = readdir(d)) {
        const std::string n = e->d_name;
        if (n.empty() || n[0] == '.' || !wildcard_match(gUpdateFileMask, n.c_str()) ||
            endsWith(n, updatesig::kSignatureSuffix) || wildcard_match(kInfoPattern, n.c_str()))
            continue;
        struct stat st;
        // lstat does not follow links, so a link to a regular file is no candidate.
        if (lstat(uploadPath(n).c_str(), &st) == 0 && S_ISREG(st.st_mode))
            found.push_back(n);
    }
    closedir(d);
    if (found.size() != 1) {
        *reason = found.empty() ? "no update package in the update folder"
                                : "more than one update package in the update folder";
        return -1;
    }
    *name = found.front();
    return 0;
}

} // namespace

std::string updateKeyPath(std::string* reason)
{
    char fixed[1024] = "";
    {
        // The lock covers only the read of the setting; the path checks below work on the local
        // copy. Without a sysctrl the default path applies.
        ModuleLock lock;
        if (sysctrl)
            sysctrl->getDeviceIni().get("Update", "PublicKey", fixed, kDefaultUpdateKey);
        else
            std::strcpy(fixed, kDefaultUpdateKey);
    }
    // Both sides of the folder comparison are resolved, so a link in the path to /opt itself does
    // not make them differ.
    const std::string opt = resolveExistingPart(scannerPath("/opt"));
    const std::string real = fixed[0] == '/' && !hasParentPart(fixed) ? resolveExistingPart(scannerPath(fixed))
                                                                      : std::string();
    const std::string::size_type slash = real.rfind('/');
    struct stat st;
    // The part before the last slash must equal the resolved /opt: "/opt/a.pem" passes,
    // "/opt/keys/a.pem" leaves "/opt/keys" and is refused. Client write access is tested on the
    // name as configured and on the resolved one, as a link can make them differ.
    if (real.empty() || opt.empty() || slash == std::string::npos || real.substr(0, slash) != opt ||
        !endsWith(real, ".pem") || isClientWritable(fixed) || isClientWritable(scannerUnmapPath(real).c_str())) {
        // The reason may be null in this function, unlike in the staging functions, which write to
        // it unconditionally.
        if (reason)
            *reason = std::string("the public key ") + fixed + " is not a .pem file directly in /opt";
        return std::string();
    }
    if (stat(real.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        if (reason)
            *reason = std::string("no public key ") + fixed;
        return std::string();
    }
    return real;
}

void removeUpdateStage()
{
    const std::string stage = scannerPath(kUpdateStage);
    if (!stage.empty())
        remove_ex_recursive(stage.c_str());
}

int stageUpdatePackage(std::string* name, std::string* reason)
{
    reason->clear();
    // Runs before the search, so a package staged earlier does not survive a call that finds no
    // upload.
    removeUpdateStage();
    if (findUploadedPackage(name, reason) != 0)
        return -1;
    const std::string upload = uploadPath(*name);
    const std::string stage = scannerPath(kUpdateStage);
    // mkdir fails if the name already exists, so a folder made by someone else is not taken over;
    // mode 0700 limits it to the owner.
    if (mkdir(stage.c_str(), 0700) != 0) {
        *reason = systemError("cannot make the stage folder", errno);
        return -1;
    }
    int err = 0;
    const int in = openRegular(upload, &err);
    if (in < 0) {
        *reason = systemError("cannot open " + *name, err);
        removeUpdateStage();
        return -1;
    }
    updatesig::Digest digest;
    const int copied = copyHashed(in, stage + "/package", &digest, reason);
    close(in);
    updatesig::Signature sig;
    // After a failed copy the signature is not read and s stays 0, which keeps the copy's reason
    // from being overwritten.
    const int s = copied == 0 ? updatesig::readSignature(upload + updatesig::kSignatureSuffix, &sig) : 0;
    if (copied == 0 && s != 0)
        *reason = systemError("no signature " + *name + updatesig::kSignatureSuffix, -s);
    // The order matters: the signature and name are written only after the digest verifies, and
    // the signature stored is the one in memory that was checked, not a second read of the upload.
    if (copied != 0 || s != 0 || !checkDigest(digest, sig, reason) ||
        writeFileAtomic(stage + "/package.sig", sig.data(), sig.size()) != 0 ||
        writeFileAtomic(stage + "/name", *name) != 0) {
        // The reason was cleared at the start, so an empty one here means that no earlier step
        // explained the failure.
        if (reason->empty())
            *reason = "cannot write the stage folder";
        removeUpdateStage();
        return -1;
    }
    return 0;
}

int checkStagedPackage(std::string* reason)
{
    const std::string key = updateKeyPath(reason);
    const std::string stage = scannerPath(kUpdateStage);
    // Without a key verifyFile is not called, and the reason left by updateKeyPath stands.
    return !key.empty() && updatesig::verifyFile(key, stage + "/package", stage + "/package.sig", reason) ? 0 : -1;
}

int stageSignedFile(const std::string& realPath, std::string* runPath, std::string* reason)
{
    int err = 0;
    const int in = openRegular(realPath, &err);
    if (in < 0) {
        *reason = systemError("cannot open the file", err);
        // Only a missing file gives -2195; a link or a folder at that name gives -2192.
        return err == ENOENT ? -2195 : -2192;
    }
    updatesig::Signature sig;
    // Read before the temporary file is made, so a missing signature leaves nothing to unlink.
    const int s = updatesig::readSignature(realPath + updatesig::kSignatureSuffix, &sig);
    if (s != 0) {
        close(in);
        *reason = systemError("no signature beside the file", -s);
        return -2192;
    }
    std::string pattern = scannerPath(kRunPrefix) + "XXXXXX";
    // mkostemp replaces the X characters in place, so it needs a writable buffer with a
    // terminating NUL. It creates a new file with mode 0600.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    const int out = mkostemp(name.data(), O_CLOEXEC);
    if (out < 0) {
        close(in);
        *reason = systemError("cannot make the file to run", errno);
        return -2192;
    }
    updatesig::Digest digest;
    const int r = updatesig::digestStream(in, &digest, out);
    close(in);
    const int c = close(out);
    // The path is handed to the caller only after a complete copy and a good signature; otherwise
    // the copy is unlinked and runPath stays unchanged.
    if (r != 0 || c != 0 || !checkDigest(digest, sig, reason)) {
        if (r != 0 || c != 0)
            *reason = systemError("cannot copy the file", r != 0 ? -r : errno);
        unlink(name.data());
        return -2192;
    }
    *runPath = name.data();
    return 0;
}

} // namespace dezureva
