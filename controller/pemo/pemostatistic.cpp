#include "pemostatistic.h"

#include "i2cdevices.h"

PemoStatistic::PemoStatistic()
{
    names.clear();
    names = {
        {0, "SystemOnTime_s"},
        {1, "TransportRun_mm"},
        {2, "SystemStart"},
        {3, "ImageCount"},
        {4, "EntryFeeds"},
        {6, "EraseStarts"},
        {8, "EraseRun_s"},
        {10, "ErrorCnt_TransportTimeout"},
        {12, "ErrorCnt_Erasor"},
        {13, "ErrorCnt_EntryBlocked"},
        {18, "LastService_SystemOnTime_s"},
        {19, "LastService_TransportRun_mm"},
        {20, "LastService_Date"},
    };
    setEepromDevice(new i2cDev16(I2C_ADDR_STATISTIC_EEPROM));
}

PemoStatistic::~PemoStatistic() = default;
