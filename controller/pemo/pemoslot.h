// The scan sequence of the Pemo's single plate entry: wait until the
// polygon motor runs at speed, open the entry, feed an inserted plate in,
// run the transport and the eraser while the plate passes the scan line,
// let the transport run out once the plate has left the entry, and start
// over for the next plate. The slot moves no hardware itself: it commands
// the entry, the transport and the eraser and reads the polygon motor and
// the start-of-line counter through the inputs and outputs module. Its
// progress shows in the slot LED bits of the display: 1 plate being fed
// and scanned, 2 ready for a plate, 4 error, 0x40 waiting for the polygon
// motor.
#pragma once

#include "vroslot.h"

class VRODisplay;
class VROStatistic;
class VROIo;
class VROErasor;
class PemoEntry;
class PemoTransport;

enum PemoSlotState {
    SLOT_SYSTEM_STARTUP = 0,
    SLOT_INIT = 1,
    SLOT_IDLE = 2,
    SLOT_WAITFORIPREMOVE = 3,
    SLOT_WAITSLOTISSETUP = 4,
    SLOT_WAITFORIP = 5,
    SLOT_FEEDIP = 6,
    SLOT_RUNNING = 7,
    SLOT_STARTUP = 8,
    SLOT_SUSPENDED = 9,
    SLOT_ERROR = 100,
    SLOT_RECOVER = 101,
    SLOT_USELESS = 200,
    SLOT_GOTO_SERVICE = 201,
    SLOT_SERVICE = 202,
};

// Slot LED bits.
enum {
    SLOT_LED_FEEDING = 0x01,
    SLOT_LED_READY = 0x02,
    SLOT_LED_ERROR = 0x04,
    SLOT_LED_WAIT_POLYGON = 0x40,
    SLOT_LED_ALL = 0xFF,
};

class PemoSlot : public VROSlot {
public:
    // Instance 255 (the Pemo's) gives slot index 0.
    explicit PemoSlot(int instance);
    ~PemoSlot() override;

    const char *createStateName(int s) override;
    int Init(int) override;
    using VROBase::Init;
    // The slot's operating mode and the entry's.
    int setOpmode(int mode) override;
    COND_STRUCT *getCondition() override;
    using VROBase::getCondition;
    int recover() override;
    int execute() override;
    int isBusy() override;
    int start() override;
    int stop() override;
    int suspend() override;
    int resume() override;

    void connect(VRODisplay *display, VROStatistic *statistic, VROIo *io, VROErasor *erasor, PemoEntry *entry,
                 PemoTransport *transport);

    int getSlotIndex() const { return slotIndex; }
    int isStopRequested() const { return stopRequest; }
    int isSuspendRequested() const { return suspendRequest; }

    // Ticks of the waits.
    static constexpr unsigned long kPolygonTicks = 7000;
    static constexpr unsigned long kFeedTicks = 1000;
    static constexpr unsigned long kFirstCheckTicks = 200;
    static constexpr unsigned long kCheckTicks = 100;
    static constexpr unsigned long kRecoverTicks = 3000;

private:
    void setBits(unsigned bits);
    void clearBits(unsigned bits);
    bool subModuleError();
    // Waiting for the polygon motor: LED, timer, entry closed.
    void waitForPolygon();
    void running();

    VRODisplay *display = nullptr;
    VROStatistic *stat = nullptr;
    VROIo *io = nullptr;
    VROErasor *erasor = nullptr;
    PemoEntry *entry = nullptr;
    PemoTransport *transport = nullptr;
    int slotIndex = 0;
    int stopRequest = 0;
    int suspendRequest = 0;
    unsigned char firstCheck = 0;
};
