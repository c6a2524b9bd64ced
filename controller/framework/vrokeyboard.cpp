// Keyboard module: debouncing and key events.
#include "vrokeyboard.h"

VROKeyboard::VROKeyboard()
{
    // Without this the first step would hand on the whole tick count since
    // the clock's origin (as an int, possibly negative), and an input that
    // differs at start would be accepted at once or held back for months.
    startTimer(0);
}

void VROKeyboard::addKey(BUTTON& b)
{
    buttons.push_back(b);
}

int VROKeyboard::execute()
{
    updatePortState(static_cast<int>(getTimer()));
    startTimer(0);
    return 0;
}

int VROKeyboard::updatePortState(int elapsed)
{
    for (BUTTON& b : buttons) {
        if (b.raw == b.state)
            b.elapsed = 0;
        else
            debounceInput(b, elapsed);
    }
    return 0;
}

void VROKeyboard::debounceInput(BUTTON& b, int ticks)
{
    b.elapsed += ticks;
    if (b.state > 0) {
        if (b.elapsed > b.releaseTime) {
            b.elapsed = 0;
            b.state = 0;
            b.released = 1;
            b.pressed = 0;
        }
    } else if (b.elapsed > b.pressTime) {
        b.elapsed = 0;
        b.state = 1;
        b.pressed = 1;
        b.released = 0;
    }
}

int VROKeyboard::getKey()
{
    for (BUTTON& b : buttons) {
        if (b.pressed) {
            b.pressed = 0;
            return b.pressCode;
        }
        if (b.released) {
            b.released = 0;
            return b.releaseCode;
        }
    }
    return 0;
}

int VROKeyboard::isKeyPressed(int code)
{
    for (BUTTON& b : buttons) {
        if (b.pressCode == code && b.pressed) {
            b.pressed = 0;
            return code;
        }
        if (b.releaseCode == code && b.released) {
            b.released = 0;
            return code;
        }
    }
    return 0;
}

int VROKeyboard::getSensorState(int id)
{
    for (const BUTTON& b : buttons)
        if (b.id == id)
            return b.state;
    return 0;
}
