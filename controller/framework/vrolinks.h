// What the controller application needs of the modules that live above the
// framework (system module, sampler, inputs and outputs, statistics, service
// console) and of the property server. The framework cannot name those
// classes, so each of them also derives from its link interface here; the
// application finds the pooled ones by entity (dynamic_cast of the module of
// that entity), the console is handed to it with vroctrl::setConsole, and
// the property server installs its functions with setPropertyServerHooks.
#ifndef CONTROLLER_FRAMEWORK_VROLINKS_H
#define CONTROLLER_FRAMEWORK_VROLINKS_H

#include <pthread.h>

class vroctrl;

// System module (entity SYSTEM): VROSystem derives from VROBase and this.
class VROSystemLink {
public:
    virtual ~VROSystemLink() {}
    virtual int connectDevice() = 0;
    virtual int setMode(int mode) = 0;
    virtual int start() = 0;
    virtual void setCommunicationType(int type) = 0;
    virtual int hasConnectionWatchdogTriggered() = 0;
};

// Sampler (entity IMAGER).
class VROSamplerLink {
public:
    virtual ~VROSamplerLink() {}
    virtual int setTransferMode(int mode) = 0;
};

// Inputs and outputs module (entity HWIO).
class VROIoLink {
public:
    virtual ~VROIoLink() {}
    virtual int setSystemDate(char* date, bool immediate) = 0;
};

// Statistics module (entity STATISTIC).
class VROStatisticLink {
public:
    virtual ~VROStatisticLink() {}
    // Clears every counter.
    virtual void StatClear() = 0;
};

// Service console (not a pooled module).
class VROConsoleLink {
public:
    virtual ~VROConsoleLink() {}
    virtual int appendTest(void* fn) = 0;
    // Starts the console screen thread, which takes m around its work.
    virtual int start(pthread_mutex_t* m) = 0;
    virtual int setCommand(char* text) = 0;
    // One network step; called every tick under threadMutex.
    virtual int execute() = 0;
    virtual int isRunning() = 0;
};

// Property server services. Every member may stay null: without a server the
// application keeps running and logs that no property server is present.
struct VROPropertyServerHooks {
    // Installs the server's log function in the protocol log hook.
    void (*logInit)(vroctrl* app) = nullptr;
    // Registers the daemon's property table (runs in the server thread).
    void (*registerProperties)() = nullptr;
    // The server loop on TCP port 2006 (socket, clients, watchdogs); returns
    // only on failure, with its code.
    int (*serve)(vroctrl* app) = nullptr;
    // Version text of the protocol library.
    const char* (*version)() = nullptr;
    // Ends the server loop and waits (bounded) until its thread has left
    // the modules, before the program's objects are destroyed.
    void (*stop)() = nullptr;
};
void setPropertyServerHooks(const VROPropertyServerHooks& hooks);
const VROPropertyServerHooks& getPropertyServerHooks();

#endif
