// The Tarsel's counters: the statistic module with the Tarsel's seventeen
// counter names (feeds of four entries, the laser focus endurance count)
// and its counter EEPROM at 0x50. The unnamed counters are kept in the
// EEPROM as well, but are neither properties nor report entries.
#pragma once

#include "vrostatistic.h"

class TarselStatistic : public VROStatistic {
public:
    TarselStatistic();
    ~TarselStatistic() override;
};
