// Test fixture of the simulated Tarsel board: BoardTest with the Tarsel variant.
#pragma once

#include "boardfixture.h"
#include "simtarselboard.h"

class TarselBoardTest : public BoardTest {
protected:
    SimBoard *makeBoard() const override { return new SimTarselBoard(persistent()); }
    SimTarselBoard &tarsel() { return *static_cast<SimTarselBoard *>(board.get()); }
};
