// The console on the controller's terminal.
#include "consoleterminal.h"

#include "console.h"
#include "vroctrl.h"

// Hands the controller's console calls on to the screen thread and the key input, keeping no state
// of its own; a null add-on or text is skipped.
int ConsoleTerminal::appendTest(void* fn)
{
    if (fn)
        reinterpret_cast<ConsoleAddOnFunction>(fn)(TCon);
    return 0;
}

int ConsoleTerminal::start(pthread_mutex_t* m) { return startGUIThread(m); }

int ConsoleTerminal::setCommand(char* text)
{
    int n = 0;
    for (; text && text[n]; ++n)
        pipeInput(static_cast<unsigned char>(text[n]));
    return n;
}

int ConsoleTerminal::isRunning() { return isGUIRunning(); }
