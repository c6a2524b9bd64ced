// Sequence control of one of the Tarsel's four slots (index 0..3). A slot
// owns nothing: it brings its entry (same index), the shared transport, its
// lamp channel of the shared eraser (channel = index), the polygon mirror
// and start-of-line counter of the I/O module and its status word of the
// display module together. Once a scan runs and the mirror is at speed it
// lets a plate in, holds the transport while the plate passes, lights its
// eraser lamp while the transport moves and waits for the next plate; a
// slot waiting while another slot's plate moves the transport follows the
// transport (its lamp lit) until it stops.
//
// Display status bits of the slot (display->setSlot / clearSlot):
//   1 a plate is taken in; the eraser failed
//   2 the slot waits for a plate
//   4 a component (entry, eraser, transport) has an error
//  64 waiting for the polygon mirror to reach its speed
#pragma once

#include "vroslot.h"

class VRODisplay;
class VROErasor;
class VROIo;
class VROPort;
class VROStatistic;
class TarselTransport;

class TarselSlot : public VROSlot {
public:
    enum State {
        SYSTEM_STARTUP = 0,
        INIT = 1,
        STARTUP = 2,
        IDLE = 3,
        WAITSLOTISSETUP = 4,
        WAITFORIP = 5,
        RUNNING = 6,
        SUSPENDED = 7,
        ERROR = 100,
        RECOVER = 101,
        USELESS = 200,
        GOTO_SERVICE = 201,
        SERVICE = 202,
    };
    enum Leds : unsigned {
        LED_PLATE = 1,
        LED_WAITING = 2,
        LED_COMPONENT_ERROR = 4,
        LED_MIRROR = 64,
        LED_ALL = 255,
    };
    // Bit of the display's system word while in service.
    static constexpr unsigned kServiceLed = 4096;

    // Index 0..3 (255 means 0).
    explicit TarselSlot(int index);
    ~TarselSlot() override;

    void connect(VRODisplay *display, VROStatistic *statistic, VROIo *io, VROErasor *erasor, TarselTransport *transport,
                 VROPort *port);

    const char *createStateName(int s) override;
    // INIT, without a transition.
    int Init(int) override;
    int setOpmode(int mode) override;
    COND_STRUCT *getCondition() override;
    using VROBase::getCondition;
    int recover() override;
    int execute() override;
    // 1 in STARTUP and RUNNING.
    int isBusy() override;
    int start() override;
    int stop() override;
    int suspend() override;
    int resume() override;

    int getIndex() const { return index; }
    bool stopRequested() const { return stopFlag; }
    bool suspendRequested() const { return suspendFlag; }

private:
    bool componentFailed();
    // Error from RUNNING: the transport share and the lamp are given back.
    void failRunning(int code);
    // The error is gone: IDLE, or WAITSLOTISSETUP while a scan runs.
    void backFromError();
    // WAITFORIP with the stop or suspend flag: true when the slot has gone
    // to IDLE or SUSPENDED, false while it follows a plate it took in.
    bool leaveWaiting();
    void setLeds(unsigned bits);
    void clearLeds(unsigned bits);

    VRODisplay *display = nullptr;
    VROStatistic *statistic = nullptr;
    VROIo *io = nullptr;
    VROErasor *erasor = nullptr;
    TarselTransport *transport = nullptr;
    VROPort *entry = nullptr;
    int index = 0;
    bool stopFlag = false;
    bool suspendFlag = false;
    // A scan runs for the slot: set by start(), cleared by stop().
    bool scanStarted = false;
};
