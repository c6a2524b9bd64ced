/*
 * Gives the base its counter names and EEPROM device, all at construction.
 */
#include "pemostatistic.h"

#include "i2cdevices.h"

PemoStatistic::PemoStatistic()
{
    useModelCounterNames({{STAT_ENTRY_FEEDS_1, "EntryFeeds"}});
    setEepromDevice(new i2cDev16(I2C_ADDR_STATISTIC_EEPROM));
}

PemoStatistic::~PemoStatistic() = default;
