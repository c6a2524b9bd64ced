// What the tests of update packages share: whole files, running a program
// without a shell, and building a signed package with the build side's tools.
// The tests that include it define VROSIGN_PROGRAM and MAKE_UPDATE_PACKAGE.
#ifndef CONTROLLER_INSTALL_TESTS_PACKAGETESTKIT_H
#define CONTROLLER_INSTALL_TESTS_PACKAGETESTKIT_H

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testemulator.h"
#include "zqtools.h"

namespace packagetest {

inline std::string readFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Writes the file whole, making its folders.
inline void writeFile(const std::string& path, const std::string& text)
{
    mkdir_ex2(path.c_str());
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << text;
}

// Runs a program with its arguments (no shell): its exit code.
inline int run(const std::vector<std::string>& args)
{
    const pid_t pid = fork();
    if (pid == 0) {
        execvEmulated(args);
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

// make-update-package: FOLDER/NAME_app-update.tgz and its .sig, signed with
// the private key; the package's path, or empty when the maker failed.
inline std::string makePackage(const std::string& privateKey, const std::string& version, const std::string& name,
                               const std::string& folder, const std::string& payload, const std::string& post = "")
{
    std::vector<std::string> args = {"/bin/sh", MAKE_UPDATE_PACKAGE,
                                     "-k",      privateKey,
                                     "-v",      version,
                                     "-n",      name,
                                     "-o",      folder,
                                     "-s",      emulatedScript(VROSIGN_PROGRAM)};
    if (!post.empty()) {
        args.push_back("-p");
        args.push_back(post);
    }
    args.push_back(payload);
    if (run(args) != 0)
        return std::string();
    return folder + "/" + name + "_app-update.tgz";
}

} // namespace packagetest

#endif
