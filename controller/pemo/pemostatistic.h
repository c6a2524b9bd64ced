// The Pemo's counters: the statistic module with the Pemo's thirteen counter
// names and its counter EEPROM at 0x50. The unnamed counters are kept in the
// EEPROM as well, but are neither properties nor report entries.
#pragma once

#include "vrostatistic.h"

class PemoStatistic : public VROStatistic {
public:
    PemoStatistic();
    ~PemoStatistic() override;
};
