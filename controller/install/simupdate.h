// The update files of the simulated scanner: the update script, which
// records its calls and installs nothing, and the public key of a key pair
// made when the controller is built (its private key stays in the build
// folder, for signing test packages). vroctrl -sim installs both as
// /opt/update and /opt/update-key.pem below SCANNER_ROOT.
#pragma once

extern const char* const kSimulatedUpdateScript;
extern const char* const kSimulatedUpdateKey;
