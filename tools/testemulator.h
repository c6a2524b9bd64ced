// Starting the tree's own programs from a test of a cross-build.
//
// A cross-built test runs on an emulator (qemu-arm-static for the board's
// armhf build). A program it starts from there is an armhf file too, which
// the kernel runs only with binfmt_misc set up; instead, the tests get the
// emulator's command in SCANNER_TEST_EMULATOR (CTest sets it for a
// cross-build) and put it before every program of the test's own machine.
// Natively, and for the system's programs (/bin/sh), nothing changes.
//
//     emulated(args), execvEmulated(args)       a program and its arguments
//     popen(emulatedCommand(program) + " -x")   a shell command
//     emulatedScript(program)                   a path a script can run
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace testemulator {

// The words of SCANNER_TEST_EMULATOR (empty when unset).
inline std::vector<std::string> command()
{
    std::vector<std::string> words;
    const char *e = std::getenv("SCANNER_TEST_EMULATOR");
    std::istringstream in(e != nullptr ? e : "");
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

// The ELF machine field of a file (0 when it is no ELF file).
inline unsigned elfMachine(const std::string &path)
{
    unsigned char h[20] = {};
    std::ifstream f(path, std::ios::binary);
    if (!f.read(reinterpret_cast<char *>(h), sizeof h) || h[0] != 0x7f || h[1] != 'E' || h[2] != 'L' || h[3] != 'F')
        return 0;
    // e_machine in the file's own byte order (EI_DATA: 1 little, 2 big).
    return h[5] == 2 ? (h[18] << 8 | h[19]) : (h[19] << 8 | h[18]);
}

// True when the program is built for the machine this test runs on while
// that machine is emulated: it must be started through the emulator.
inline bool needed(const std::string &program)
{
    if (command().empty())
        return false;
    const unsigned machine = elfMachine(program);
    return machine != 0 && machine == elfMachine("/proc/self/exe");
}

// The arguments with the emulator before the program when it needs one.
inline std::vector<std::string> emulated(std::vector<std::string> args)
{
    if (!args.empty() && needed(args[0])) {
        std::vector<std::string> all = command();
        all.insert(all.end(), args.begin(), args.end());
        return all;
    }
    return args;
}

// execv of the arguments, through the emulator when needed: returns only
// when the program could not be started.
inline int execvEmulated(const std::vector<std::string> &args)
{
    const std::vector<std::string> all = emulated(args);
    std::vector<char *> argv;
    for (const std::string &a : all)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    return execv(argv[0], argv.data());
}

// The program as the start of a shell command, quoted.
inline std::string emulatedCommand(const std::string &program)
{
    std::string text;
    for (const std::string &w : emulated({program})) {
        std::string q = "'";
        for (char c : w)
            q += c == '\'' ? std::string("'\\''") : std::string(1, c);
        text += (text.empty() ? "" : " ") + q + "'";
    }
    return text;
}

// A path that a script can run as the program: the program itself, or the
// shell script beside it ("<program>.emulated") that starts it through the
// emulator (written whole and renamed: tests run side by side).
inline std::string emulatedScript(const std::string &program)
{
    if (!needed(program))
        return program;
    const std::string script = program + ".emulated";
    const std::string part = script + "." + std::to_string(getpid());
    std::ofstream(part, std::ios::trunc) << "#!/bin/sh\nexec " << emulatedCommand(program) << " \"$@\"\n";
    chmod(part.c_str(), 0755);
    std::rename(part.c_str(), script.c_str());
    return script;
}

} // namespace testemulator

using testemulator::emulated;
using testemulator::emulatedCommand;
using testemulator::emulatedScript;
using testemulator::execvEmulated;
