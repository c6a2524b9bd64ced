// vrosign: the build side's signing tool for update packages and service
// scripts that the controller runs.
//
//   vrosign keygen PRIVATE.pem PUBLIC.pem    new Ed25519 key pair (the
//                                           private key with mode 0600)
//   vrosign sign PRIVATE.pem FILE [SIG]      writes FILE.sig (or SIG)
//   vrosign verify PUBLIC.pem FILE [SIG]     checks FILE.sig (or SIG)
//
// The private key never goes onto a scanner or into the repository; the
// public key is installed on the scanner (default /opt/update-key.pem, the
// setting PublicKey in section Update of /opt/device.ini).
#include <cstdio>
#include <cstring>
#include <string>

#include "updatesig.h"

namespace {

int usage()
{
    fprintf(stderr, "usage: vrosign keygen PRIVATE.pem PUBLIC.pem\n"
                    "       vrosign sign PRIVATE.pem FILE [SIG]\n"
                    "       vrosign verify PUBLIC.pem FILE [SIG]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4 || argc > 5)
        return usage();
    const std::string cmd = argv[1];
    std::string error;
    if (cmd == "keygen" && argc == 4) {
        if (updatesig::generateKeyPair(argv[2], argv[3], &error) != 0) {
            fprintf(stderr, "vrosign: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }
    const std::string file = argv[3];
    const std::string sig = argc == 5 ? argv[4] : file + updatesig::kSignatureSuffix;
    if (cmd == "sign") {
        if (updatesig::signFile(argv[2], file, sig, &error) != 0) {
            fprintf(stderr, "vrosign: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }
    if (cmd == "verify") {
        if (!updatesig::verifyFile(argv[2], file, sig, &error)) {
            fprintf(stderr, "vrosign: %s: %s\n", file.c_str(), error.c_str());
            return 1;
        }
        printf("%s: signature good\n", file.c_str());
        return 0;
    }
    return usage();
}
