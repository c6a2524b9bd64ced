// Test fixture of the console: the engine reset to its start state, a
// manual clock (UTC), the loopback interface as the network, a program name
// and version, the simulated board as the bus in a temporary SCANNER_ROOT,
// no modules, the screen driven inline (no terminal).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "console.h"
#include "simboard.h"

namespace consoletest {

// The manual clock of the console (seconds since the epoch and
// microseconds).
void setClock(long seconds, long micros = 0);
void advanceMs(long ms);

// Rows of the view screen as texts.
std::string viewRow(int r);

// The change text of a full redraw whose rows 0..20 are the given texts
// (rows 21..24 stay as they are), ending with the cursor move to the
// command line at the info line's end.
std::string fullRedraw(const std::vector<std::string>& rows);

// The cursor move "\33[row;colH" (both counted from 1).
std::string move(int row, int col);

class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Pipes the keys and runs one console pass for each.
    void type(const std::string& keys);

    std::string root; // SCANNER_ROOT
    std::unique_ptr<SimBoard> board;
};

} // namespace consoletest
