// Real-time clock driver.
#pragma once

#include <ctime>

class IRtc {
public:
    virtual ~IRtc() = default;
    virtual int setTime(struct tm *time) = 0;
};

// ISL12057 at I2C_ADDR_RTC; registers 0 to 6 hold the time in BCD.
class Isl12057Rtc : public IRtc {
public:
    // Writes seconds, minutes, hours, weekday, day, month (with the century
    // bit) and year. 0; -2 for a null time or a year outside 2000..2099
    // (nothing is written); -11 when a write failed (all are tried).
    int setTime(struct tm *time) override;
    static unsigned bin2bcd(unsigned v);
};
