// The service console on the controller's own terminal, as the controller
// application sees it (VROConsoleLink): the console switch starts the
// screen thread on standard input and output; the application's main loop
// ends when the thread has ended.
//
// A console object with a network side takes its place once there is one;
// this one has none, so its main-loop step does nothing.
#ifndef CONTROLLER_CONSOLE_CONSOLETERMINAL_H
#define CONTROLLER_CONSOLE_CONSOLETERMINAL_H

#include "vrolinks.h"

class TestTool;

// The model's console add-on, as the application registers it
// (vroctrl::setTestToolAddOn).
typedef void (*ConsoleAddOnFunction)(TestTool* console);

class ConsoleTerminal : public VROConsoleLink {
public:
    // Calls the add-on (when not null) with the controller's TestTool
    // pointer TCon.
    int appendTest(void* fn) override;
    // The screen thread: 0, or the error (the console stays off).
    int start(pthread_mutex_t* m) override;
    // Queues the keys of the text in order (caller holds threadMutex);
    // returns their number.
    int setCommand(char* text) override;
    int execute() override { return 0; }
    int isRunning() override;
};

#endif
