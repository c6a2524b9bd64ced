// One of the Tarsel's four plate entries (index 0..3). An entry has no
// motor: it watches its slot light barrier and keeps track of the plate its
// slot takes in. The slot prepares it to accept a plate, feeds a plate in
// and switches it off; the entry tells whether it is home, prepared, busy,
// holding a plate, or whether a plate waits at its barrier. It counts the
// plates fed in (Entry1Feeds to Entry4Feeds) and reports a barrier that
// stays blocked for 30 s after a start, a recovery or the end of service
// (-1116, counted in ErrorCnt_EntryBlocked); the error goes by itself once
// the barrier is free again.
#pragma once

#include "vroport.h"
#include "vrostatistic.h"

class TarselIo;

class TarselEntry : public VROPort {
public:
    enum State {
        INIT = 0,
        INIT_WAIT = 1,
        IDLE = 2,
        WAITFORIP = 3,
        IPINSIDE = 4,
        WAITFOR_IPMOVEOUT = 5,
        ERROR = 100,
        RECOVER = 101,
        USELESS = 200,
        SERVICE = 201,
    };

    // Index 0..3 (255 means 0).
    explicit TarselEntry(int index);
    ~TarselEntry() override;

    void connect(VROStatistic *statistic, TarselIo *io);

    const char *createStateName(int s) override;
    // "opmode" and "slotnum" only.
    void initProps() override;
    // 30 s for the barrier to become free, from INIT_WAIT.
    int Init(int) override;
    // Only in ERROR: clears the error and checks the barrier again (30 s).
    int recover() override;
    int execute() override;

    int isBusy() override;
    int isHome() override;
    int home() override;
    int isPrepared() override;
    int prepare() override;
    int off() override;
    // 1 while a plate is at the slot barrier.
    int isPending() override;
    int feedIn() override;
    int reject() override;
    int isFoilIn() override;

    int getIndex() const { return static_cast<int>(index); }

private:
    // An error refuses the commands, except in the stress test (opmode 11).
    bool refused();
    void checkBarrierAgain();

    VROStatistic *statistic = nullptr;
    TarselIo *io = nullptr;
    long index = 0;
};
