// Running the update script and service scripts as child processes.
//
// Each argument is one argument of the program, never part of a command
// line. The child gets only "PATH=/bin:/opt:/sbin:/usr/bin" as environment,
// no standard input (/dev/null in its place, so that no descriptor of the
// controller lands there), none of the controller's other descriptors (its
// sockets, log files and devices), and the default signal handling. In the
// child nothing but system calls runs between fork and exec: a failed exec
// writes "exec rc failed\n" to standard error with write(2) and ends with
// _exit(2). It never logs through the protocol log hook, which takes
// threadMutex (another thread may have held it at the fork).
#ifndef DEZUREVA_COMMANDRUNNER_H
#define DEZUREVA_COMMANDRUNNER_H

namespace dezureva {

// The environment of every child.
extern const char* const kChildEnvironment;

// program with up to two arguments (null ends the list); standard error goes
// to /dev/null. With wait: the child's exit code (0 to 255; 128 + the signal
// number when a signal ended it; 0 when the child cannot be waited for);
// without: 0 at once. 255 when no child can be started ("fork of rc shell
// failed\n" is logged).
int execute_command(const char* program, const char* arg1, const char* arg2, int wait);
// The same with one argument and standard error kept.
int do_command(const char* program, const char* arg, int wait);

// Waits until every child started without waiting has ended (reaping them):
// true when all have ended within timeoutMs. The children that have ended
// are also reaped at every start of a further one.
bool waitStartedCommands(int timeoutMs);
// True while a child started without waiting is still running.
bool startedCommandsRunning();

} // namespace dezureva

#endif
