// Test bench of the Tarsel modules: the simulated Tarsel board with the
// module clock and log of the model test bench.
#pragma once

#include "../../sim/tests/modelfixture.h"
#include "../../sim/tests/tarselboardfixture.h"

using TarselTest = ModelTest<TarselBoardTest>;
