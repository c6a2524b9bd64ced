/*
 * Checks the year, encodes a broken-down time as seven BCD bytes and writes them to the clock's
 * registers in order.
 */
#include "rtc.h"

#include "i2cdev.h"
#include "i2cdevices.h"

unsigned Isl12057Rtc::bin2bcd(unsigned v)
{
    // 59 gives 5 * 16 + 9 = 0x59.
    return ((v / 10) & 0x0F) * 16 + v % 10;
}

int Isl12057Rtc::setTime(struct tm *time)
{
    if (!time || time->tm_year < 100 || time->tm_year > 199)
        return -2;
    // The chip counts weekdays and months from 1, tm from 0; January 2026 is stored as month 0x81
    // and year 0x26.
    const unsigned char values[7] = {
        static_cast<unsigned char>(bin2bcd(static_cast<unsigned>(time->tm_sec))),
        static_cast<unsigned char>(bin2bcd(static_cast<unsigned>(time->tm_min))),
        static_cast<unsigned char>(bin2bcd(static_cast<unsigned>(time->tm_hour))),
        static_cast<unsigned char>(bin2bcd(static_cast<unsigned>(time->tm_wday + 1))),
        static_cast<unsigned char>(bin2bcd(static_cast<unsigned>(time->tm_mday))),
        static_cast<unsigned char>(bin2bcd(static_cast<unsigned>(time->tm_mon + 1)) | 0x80),
        static_cast<unsigned char>(bin2bcd(static_cast<unsigned>(time->tm_year - 100))),
    };
    i2cDev dev(I2C_ADDR_RTC);
    int result = 0;
    for (unsigned reg = 0; reg < 7; ++reg)
        if (dev.writeb(reg, values[reg], __func__, __LINE__) < 0)
            result = -11;
    return result;
}
