/*
 * Polls four signals from two FPGAs and feeds their raw levels to the debouncing of the base
 * class. The descriptions in keys are templates: Init() copies them into the list buttons, and
 * execute() updates those copies. Both take their levels from readInputs(), and both restart the
 * timer that paces the reads.
 */
#include "pemokeyboard.h"

#include "i2cdev.h"
#include "i2cdevices.h"

#include <cerrno>
#include <cstring>

namespace {

BUTTON button(int id, int debounce, int pressCode, int releaseCode)
{
    BUTTON b;
    b.id = id;
    b.pressTime = debounce;
    b.releaseTime = debounce;
    b.pressCode = pressCode;
    b.releaseCode = releaseCode;
    return b;
}

} // namespace

PemoKeyboard::PemoKeyboard()
{
    setEntity(ENTITY_KEYBOARD);
    keys[0] = button(1, 10, 1, 2);
    keys[1] = button(3, 20, 5, 6);
    keys[2] = button(4, 20, 7, 8);
    keys[3] = button(5, 20, 9, 10);
    {
        i2cDev leds(I2C_ADDR_PEMO_LED);
        leds.writeb(PEMO_LED_KEY_SELECT, 0x55, __func__, __LINE__);
    }
    PemoKeyboard::Init(0);
}

PemoKeyboard::~PemoKeyboard() = default;

void PemoKeyboard::readInputs(int raw[4])
{
    // The two FPGAs are read independently: if the main FPGA fails, raw[0] can still be valid
    // while raw[1] to raw[3] stay -1.
    for (int i = 0; i < 4; ++i)
        raw[i] = -1;
    unsigned char value = 0;
    {
        i2cDev cpu(I2C_ADDR_CPU_FPGA);
        errno = 0;
        if (cpu.readb(FPGA_GPIO, &value, __func__, __LINE__) == 0)
            raw[0] = (value >> 1) & 1;
        else
            slog(3, "%s", std::strerror(errno != 0 ? errno : EIO));
    }
    i2cDev main(I2C_ADDR_MAIN_FPGA);
    errno = 0;
    if (main.readb(PEMO_FPGA_ENTRY_INPUTS, &value, __func__, __LINE__) == 0) {
        raw[1] = (value & PEMO_ENTRY_COVER_MISSING) ? 0 : 1;
        raw[2] = (value & PEMO_ENTRY_SLIDER_CENTER) ? 1 : 0;
        raw[3] = (value & PEMO_ENTRY_FOIL_TOP) ? 1 : 0;
    } else {
        slog(3, "%s", std::strerror(errno != 0 ? errno : EIO));
    }
}

int PemoKeyboard::Init(int)
{
    int raw[4];
    readInputs(raw);
    // A repeated Init replaces the list instead of adding the buttons twice.
    buttons.clear();
    for (int i = 0; i < 4; ++i) {
        BUTTON &b = keys[i];
        if (raw[i] >= 0)
            b.raw = static_cast<signed char>(raw[i]);
        // The debounced state starts equal to the raw level, so a signal that is already active at
        // start-up does not count as a change.
        b.state = b.raw;
        b.elapsed = 0;
        b.pressed = 0;
        b.released = 0;
        addKey(b);
    }
    startTimer(0);
    return 0;
}

int PemoKeyboard::execute()
{
    const unsigned long passed = getTimer();
    if (passed < static_cast<unsigned long>(kReadInterval))
        return 0;
    int raw[4];
    readInputs(raw);
    // List entries are matched by id and not by position. A failed read (-1) leaves the last raw
    // level in place, so a bus error does not look like a release.
    for (BUTTON &b : buttons)
        for (int i = 0; i < 4; ++i)
            if (keys[i].id == b.id && raw[i] >= 0)
                b.raw = static_cast<signed char>(raw[i]);
    // The debouncing gets the ticks that really passed: 7 after a late call, not the nominal 5.
    updatePortState(static_cast<int>(passed));
    startTimer(0);
    return 0;
}
