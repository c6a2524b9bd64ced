#include "simtarselboard.h"

namespace {

// Main FPGA of the Tarsel: the general FPGA (laser, polygon, focus drive,
// eraser output) with the light-barrier byte.
class SimTarselMainFpga : public SimFpga
{
public:
    explicit SimTarselMainFpga(SimTarselBoard &board) : SimFpga(board, false), tarsel(board) {}

protected:
    uint8_t readReg(uint8_t r) override
    {
        if (r == TARSEL_FPGA_LIGHT_BARRIERS)
            return tarsel.lightBarriers();
        return SimFpga::readReg(r);
    }

private:
    SimTarselBoard &tarsel;
};

} // namespace

SimTarselBoard::SimTarselBoard(bool persistent) : SimBoard(persistent)
{
    putDevice(I2C_ADDR_MAIN_FPGA, new SimTarselMainFpga(*this));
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
    if (slot < 0 || slot > 3)
        return;
    std::lock_guard<std::recursive_mutex> lock(mutex);
    const uint8_t bit = static_cast<uint8_t>(TARSEL_BARRIER_SLOT1 << slot);
    barriers = static_cast<uint8_t>(plate ? barriers | bit : barriers & ~bit);
}

void SimTarselBoard::setSizeBarrier(int sensor, bool plate)
{
    if (sensor < 0 || sensor > 2)
        return;
    std::lock_guard<std::recursive_mutex> lock(mutex);
    const uint8_t bit = static_cast<uint8_t>(TARSEL_BARRIER_SIZE1 << sensor);
    barriers = static_cast<uint8_t>(plate ? barriers | bit : barriers & ~bit);
}

uint8_t SimTarselBoard::lightBarriers() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return barriers;
}

uint8_t SimTarselBoard::laserControlSelection() const
{
    return fpgaRegister(I2C_ADDR_CPU_FPGA, TARSEL_CPU_LASER_SELECT);
}

SimTarselBoard *startSimulatedTarselBoard()
{
    if (SimBoard *running = simulatedBoard())
        return dynamic_cast<SimTarselBoard *>(running);
    return dynamic_cast<SimTarselBoard *>(adoptSimulatedBoard(new SimTarselBoard(true)));
}
