#include "simtarselboard.h"

SimTarselBoard::SimTarselBoard(bool persistent) : SimBoard(persistent)
{
    // Devices of other boards are not fitted on the Tarsel's.
    for (int address : {I2C_ADDR_ANALOG_IO, I2C_ADDR_FM75_LASER, I2C_ADDR_FM75_ERASER, I2C_ADDR_PEMO_LED})
        putDevice(address, nullptr);
    setFpgaVersion(I2C_ADDR_CPU_FPGA, 1, 22);
    setFpgaVersion(I2C_ADDR_MAIN_FPGA, 2, 41);
}

void SimTarselBoard::setLightBarriers(uint8_t bits)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    barriers = bits;
}

void SimTarselBoard::setSlotBarrier(int slot, bool plate)
{
    if (slot >= 0 && slot <= 3)
        setInputBits(barriers, static_cast<uint8_t>(TARSEL_BARRIER_SLOT1 << slot), plate);
}

void SimTarselBoard::setSizeBarrier(int sensor, bool plate)
{
    if (sensor >= 0 && sensor <= 2)
        setInputBits(barriers, static_cast<uint8_t>(TARSEL_BARRIER_SIZE1 << sensor), plate);
}

uint8_t SimTarselBoard::lightBarriers() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return barriers;
}

bool SimTarselBoard::readFpgaInput(bool cpu, uint8_t reg, uint8_t *value) const
{
    if (cpu || reg != TARSEL_FPGA_LIGHT_BARRIERS)
        return false;
    *value = lightBarriers();
    return true;
}

uint8_t SimTarselBoard::laserControlSelection() const
{
    return fpgaRegister(I2C_ADDR_CPU_FPGA, TARSEL_CPU_LASER_SELECT);
}

SimTarselBoard *startSimulatedTarselBoard()
{
    return startSimulatedVariant<SimTarselBoard>();
}
