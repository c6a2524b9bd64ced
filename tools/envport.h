// Ports a process is given in its environment: a second controller on the
// same machine (tests, the demo) names its own ports this way.
#pragma once

// A TCP port that an environment variable names for this process
// (SCANNER_DCP_PORT, SCANNER_CONSOLE_PORT): its decimal number 0..65535, or
// -1 when the variable is unset, empty or holds anything else.
int environmentPort(const char *variable);
