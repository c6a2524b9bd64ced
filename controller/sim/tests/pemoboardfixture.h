// Test fixture of the simulated Pemo board: BoardTest with the Pemo variant.
#pragma once

#include "boardfixture.h"
#include "simpemoboard.h"

class PemoBoardTest : public BoardTest {
protected:
    SimBoard *makeBoard() const override { return new SimPemoBoard(persistent()); }
    SimPemoBoard &pemo() { return *static_cast<SimPemoBoard *>(board.get()); }
};
