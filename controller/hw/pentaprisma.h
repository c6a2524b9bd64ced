// Polygon-mirror motor drivers behind the interface IPentaPrisma.
#pragma once

#include "i2cdev.h"

#include <memory>

class IPentaPrisma {
public:
    virtual ~IPentaPrisma() = default;
    // Writes the speed word for rpm; on 0 adds the motor-off bit. 0 or -11.
    virtual int setRpm(int on, unsigned rpm) = 0;
    // 1 when the controller reports the set speed reached; 0 otherwise and
    // when the status cannot be read.
    virtual int isRpmReached() = 0;
};

class PentaPrisma : public IPentaPrisma {
public:
    PentaPrisma();
    int setRpm(int on, unsigned rpm) override;
    int isRpmReached() override;

    // The speed word for rpm (motor-off bit not included).
    static unsigned short speedWord(unsigned rpm);

protected:
    std::unique_ptr<i2cDev> dev;
};

// The same motor controller on the main FPGA.
class PentaPrismaView : public PentaPrisma {
public:
    PentaPrismaView();
};
