// Test bench of the Pemo modules: the simulated Pemo board with the module
// clock and log of the model test bench.
#pragma once

#include "../../sim/tests/modelfixture.h"
#include "../../sim/tests/pemoboardfixture.h"

using PemoTest = ModelTest<PemoBoardTest>;
