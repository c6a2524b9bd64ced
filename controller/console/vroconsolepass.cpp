// vroconsolepass: makes the service password's hash for device.ini.
//
//     vroconsolepass [iterations]
//
// reads the password as one line from standard input (not echoed on a
// terminal) and prints the line to put into section [Console] of
// /opt/device.ini:
//     PasswordHash=pbkdf2-sha256$...
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "consolelogin.h"

int main(int argc, char** argv)
{
    int iterations = consolelogin::kDefaultIterations;
    if (argc > 2 || (argc == 2 && (iterations = atoi(argv[1])) < 1000)) {
        fprintf(stderr, "usage: %s [iterations, at least 1000]\n", argv[0]);
        return 2;
    }
    struct termios saved;
    const bool terminal = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        struct termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
        fprintf(stderr, "Service password: ");
    }
    std::string password;
    std::getline(std::cin, password);
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        fprintf(stderr, "\n");
    }
    if (!password.empty() && password.back() == '\r')
        password.pop_back();
    if (password.empty() || password.size() > consolelogin::kMaxPasswordChars) {
        fprintf(stderr, "%s: the password must have 1 to %zu characters\n", argv[0], consolelogin::kMaxPasswordChars);
        return 1;
    }
    const std::string hash = consolelogin::makePasswordHash(password, iterations);
    password.assign(password.size(), '\0');
    if (hash.empty()) {
        fprintf(stderr, "%s: no random salt available\n", argv[0]);
        return 1;
    }
    printf("PasswordHash=%s\n", hash.c_str());
    return 0;
}
