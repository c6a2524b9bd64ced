// Test bench of the whole Tarsel controller: the Tarsel application with its
// model on the simulated four-entry board and card (the controller bench
// with the Tarsel's default settings). The board's pixel stream is not
// pumped: a plate passes the slots and the transport, the sampler runs
// without data.
#pragma once

#include "tarselfixture.h"

#include "../../framework/tests/controllerbench.h"

#include "../tarselmodel.h" // the application's model (tests/tarselmodel.h is the module bench)
#include "tarselctrl.h"

#include <string>

class TarselScannerTest : public ControllerBench<TarselTest, TarselModel, tarselctrl> {
protected:
    // The mirror's wait would not see the manual clock move either.
    void customiseBoard() override { board->setPolygonRamp(0); }

    // The last lines of the log, for a failure message.
    std::string logTail(size_t count = 30) const
    {
        const std::string all = logText();
        size_t at = all.size();
        for (size_t n = 0; n <= count && at > 0;)
            if (all[--at] == '\n')
                ++n;
        return all.substr(at);
    }

    TarselSystem &sys() { return model->system(); }
    TarselTransport &transport() { return model->transport(); }
    unsigned long counter(int id) { return model->statistic().getEvent(static_cast<VROSTAT>(id)); }

    // For failure messages.
    std::string where() { return std::string(sys().getStateName(-1)) + "\n" + logTail(); }

    // Starts the scan and ticks until the system waits for a plate.
    void startScan()
    {
        ASSERT_EQ(0, sys().start());
        ASSERT_TRUE(reachState(SYS_CAPTURE_IDLE, 3000)) << sys().getStateName(-1);
    }
};
