// Checked update packages and signed service scripts.
//
// Nothing that a client uploads is unpacked, installed or run unless it
// carries a valid detached Ed25519 signature (updatesig.h) under the public
// key installed on the controller. The checked bytes are copied, while they
// are hashed, to a place that no client can write, and only that copy is
// used: a file changed after its check is never the one that runs.
//
// The public key: the file named by the setting PublicKey in section Update
// of /opt/device.ini, default /opt/update-key.pem. It must be a ".pem" file
// directly in /opt that clients cannot write.
//
// The stage folder /tmp/.app-update holds the checked package for the update
// script: "package", "package.sig" and "name" (the uploaded file's name).
#ifndef DEZUREVA_UPDATEPACKAGE_H
#define DEZUREVA_UPDATEPACKAGE_H

#include <string>

namespace dezureva {

extern const char* const kUpdateScript;     // "/opt/update"
extern const char* const kUpdateStage;      // "/tmp/.app-update"
extern const char* const kDefaultUpdateKey; // "/opt/update-key.pem"

// Real path of the public key, or empty with the reason.
std::string updateKeyPath(std::string* reason);

// Finds the one uploaded package in the update folder (FuFilePath: a regular
// file matching FuFileMask that is neither a signature ".sig" nor an
// information file "*_app-update.info"), copies it and its signature into a
// fresh stage folder and checks the copy. 0 and the package's name, or -1
// with the reason (the stage folder is then gone).
int stageUpdatePackage(std::string* name, std::string* reason);

// Checks the staged package once more: 0, or -1 with the reason.
int checkStagedPackage(std::string* reason);

// Removes the stage folder.
void removeUpdateStage();

// Checks the file at the real path against its signature beside it and
// copies it into a private file to run: 0 and the copy's real path (the
// caller removes it), -2195 when the file does not exist, or -2192 with the
// reason when it fails the check.
int stageSignedFile(const std::string& realPath, std::string* runPath, std::string* reason);

} // namespace dezureva

#endif
