/*
 * Gives the generic statistic module this scanner's names for five counters and hands it the
 * driver for the EEPROM that holds the counts.
 */
#include "tarselstatistic.h"

#include "i2cdevices.h"

TarselStatistic::TarselStatistic()
{
    useModelCounterNames({
        {STAT_ENTRY_FEEDS_1, "Entry1Feeds"},
        {STAT_ENTRY_FEEDS_2, "Entry2Feeds"},
        {STAT_LASER_SMOT_ENDURANCE, "LaserSMOT_Endurancecounter"},
        {STAT_ENTRY_FEEDS_3, "Entry3Feeds"},
        {STAT_ENTRY_FEEDS_4, "Entry4Feeds"},
    });
    setEepromDevice(new i2cDev16(I2C_ADDR_STATISTIC_EEPROM));
}

TarselStatistic::~TarselStatistic() = default;
