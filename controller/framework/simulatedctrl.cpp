#include "simulatedctrl.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "atomicfile.h"
#include "ini2.h"
#include "scannerpath.h"
#include "simupdate.h"

namespace {

// The simulated network set-up program: it reads /etc/network.conf as the
// device's own script does, by sourcing it with the shell, and records what
// it would apply; it changes no interface. It is run with the program's path
// as its name, below SCANNER_ROOT.
const char *const kSimulatedNetworkSetup =
    "#!/bin/sh\n"
    "# The simulated scanner's network set-up: sources /etc/network.conf as the\n"
    "# device's script does and records the settings; it changes no interface.\n"
    "root=\"${0%/bin/netsetup}\"\n"
    ". \"$root/etc/network.conf\" || exit 1\n"
    "echo \"netsetup location=[$location] interface=[$interface] dhcp=[$dhcp] addr1=[$addr1] mask1=[$mask1]"
    " gateway=[$gateway] mac=[$mac]\" >> \"$root/opt/log/simulated-netsetup.txt\"\n";

} // namespace

simulatedctrl::simulatedctrl(const char *boardName) : board(boardName ? boardName : "") {}

simulatedctrl::~simulatedctrl() = default;

void simulatedctrl::parseParameters(int argc, char **argv)
{
    std::vector<char *> args;
    for (int i = 0; i < argc; ++i) {
        if (i > 0 && argv[i] && strcmp(argv[i], kSimulationSwitch) == 0)
            continue;
        args.push_back(argv[i]);
    }
    args.push_back(nullptr);
    vroctrl::parseParameters(static_cast<int>(args.size()) - 1, args.data());
}

void simulatedctrl::printHelp(const char *name)
{
    vroctrl::printHelp(name);
    printf("  %-9s run on the simulated %s board and storage card (needs SCANNER_ROOT)\n\n", kSimulationSwitch, board);
}

bool simulatedctrl::simulationSelected(int argc, char **argv)
{
    for (int i = 1; i < argc && argv; ++i)
        if (argv[i] && strcmp(argv[i], kSimulationSwitch) == 0)
            return true;
    ini2 device(scannerPath("/opt/device.ini").c_str());
    long on = 0;
    device.get("System", "Simulation", &on, 0L);
    return on != 0;
}

int simulatedctrl::installSimulationFiles(const SimulationFiles &files)
{
    int r = 0;
    const char *const folders[] = {"/opt", "/opt/log", "/tmp", "/bin", "/etc"};
    for (const char *folder : folders)
        if (r == 0 && folder)
            r = makeFixedFolder(folder);
    // The storage folders: one that cannot be made (a link on its way, told
    // on standard error) is left out, and the controller runs without that
    // storage, as without a card.
    for (const char *folder : {"/mnt/SD1", files.cardFolder})
        if (r == 0 && folder)
            makeFixedFolder(folder);
    if (r == 0)
        r = installFixedFile("/opt/device.ini", files.deviceIni);
    if (r == 0)
        r = installFixedFile("/opt/modes.default", files.modesDefault);
    if (r == 0 && files.modeDescription)
        r = installFixedFile("/opt/ONetMode.xml", files.modeDescription);
    // A network set-up program of a test's own stays.
    if (r == 0)
        r = installFixedFile("/bin/netsetup", kSimulatedNetworkSetup);
    // The update script and key belong to the build: they are written anew
    // at every start, so that a package signed by this build's key passes.
    const struct {
        const char *fixed;
        const char *text;
    } updateFiles[] = {{"/opt/update", kSimulatedUpdateScript}, {"/opt/update-key.pem", kSimulatedUpdateKey}};
    for (const auto &f : updateFiles) {
        if (r != 0)
            break;
        r = fixedPathHasLink(f.fixed) ? -ELOOP : writeFileAtomic(scannerPath(f.fixed), std::string(f.text));
        if (r != 0)
            fprintf(stderr, "cannot write %s (%s)\n", f.fixed, strerror(-r));
    }
    return r;
}

int simulatedctrl::prepareSimulation(const char *program, const SimulationFiles &files)
{
    if (scannerRoot().empty()) {
        fprintf(stderr,
                "%s: the simulation needs SCANNER_ROOT to name the folder that stands for the scanner's file system\n",
                program);
        return 2;
    }
    if (installSimulationFiles(files) != 0) {
        fprintf(stderr, "%s: the simulation's files cannot be installed below %s\n", program, scannerRoot().c_str());
        return 2;
    }
    return 0;
}
