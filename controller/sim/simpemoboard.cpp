#include "simpemoboard.h"

#include "i2cdevices.h"

SimPemoBoard::SimPemoBoard(bool persistent) : SimBoard(persistent)
{
    // Devices of other boards are not fitted on the Pemo's.
    for (int address : {I2C_ADDR_ANALOG_IO, I2C_ADDR_FM75_LASER, I2C_ADDR_LASER_DAC, I2C_ADDR_FOCUS_EEPROM,
                        I2C_ADDR_TARSEL_IO_EXPANDER})
        putDevice(address, nullptr);
    setFpgaVersion(I2C_ADDR_CPU_FPGA, 2, 5);
    setFpgaVersion(I2C_ADDR_MAIN_FPGA, 3, 14);
}

bool SimPemoBoard::readFpgaInput(bool cpu, uint8_t reg, uint8_t *value) const
{
    if (cpu)
        return false;
    switch (reg) {
    case PEMO_FPGA_ERASER:
        *value = lampFaultIndication();
        return true;
    case PEMO_FPGA_ENTRY_INPUTS:
        *value = entryInputs();
        return true;
    case PEMO_FPGA_ENTRY_STATUS:
        *value = entryStatus();
        return true;
    default:
        return false;
    }
}

void SimPemoBoard::setLampBroken(int lamp, bool isBroken)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (lamp < 0 || lamp > 7)
        return;
    if (isBroken)
        broken = static_cast<uint8_t>(broken | 1u << lamp);
    else
        broken = static_cast<uint8_t>(broken & ~(1u << lamp));
}

uint8_t SimPemoBoard::lampMask() const
{
    return eraserOutput();
}

bool SimPemoBoard::lampLit(int lamp) const
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // Only lamp 0 is fitted.
    return lamp == 0 && (eraserOutput() & 1) && !(broken & 1);
}

unsigned SimPemoBoard::lampMaskWrites() const
{
    return eraserOutputWrites();
}

uint8_t SimPemoBoard::lampFaultIndication() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return (eraserOutput() & broken & 1) ? static_cast<uint8_t>(PEMO_ERASER_LAMP_FAULT) : 0;
}

void SimPemoBoard::setEntryInputs(uint8_t bits)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    inputs = bits;
}

void SimPemoBoard::setEntryInput(uint8_t bit, bool on)
{
    setInputBits(inputs, bit, on);
}

uint8_t SimPemoBoard::entryInputs() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return inputs;
}

void SimPemoBoard::setEntryStatus(uint8_t bits)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    status = bits;
}

uint8_t SimPemoBoard::entryStatus() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return status;
}

void SimPemoBoard::setCoverInPlace(bool inPlace)
{
    setEntryInput(PEMO_ENTRY_COVER_MISSING, !inPlace);
}

void SimPemoBoard::setSliderAtCenter(bool atCenter)
{
    setEntryInput(PEMO_ENTRY_SLIDER_CENTER, atCenter);
}

void SimPemoBoard::setTopFoil(bool plateSeen)
{
    setEntryInput(PEMO_ENTRY_FOIL_TOP, plateSeen);
}

uint8_t SimPemoBoard::entryDriveCommand() const
{
    return static_cast<uint8_t>(fpgaRegister(I2C_ADDR_MAIN_FPGA, PEMO_FPGA_ENTRY_DRIVE) & 0x07);
}

int SimPemoBoard::fanLevel() const
{
    return fanOn() ? 1 : 0;
}

void SimPemoBoard::setAdcMean(uint16_t value)
{
    setFpgaRegister(I2C_ADDR_CPU_FPGA, FPGA_ADC_MEAN, static_cast<uint8_t>(value & 0xFF));
    setFpgaRegister(I2C_ADDR_CPU_FPGA, FPGA_ADC_MEAN + 1, static_cast<uint8_t>(value >> 8));
}

bool SimPemoBoard::laserReleased() const
{
    return fpgaRegister(I2C_ADDR_CPU_FPGA, FPGA_LASER_GATE) == 0;
}

uint8_t SimPemoBoard::ledRegister(unsigned reg) const
{
    return fpgaRegister(I2C_ADDR_PEMO_LED, reg);
}

SimPemoBoard *startSimulatedPemoBoard()
{
    return startSimulatedVariant<SimPemoBoard>();
}
