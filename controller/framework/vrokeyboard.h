// Keyboard module: debounces raw two-state inputs (keys and sensor contacts)
// into states and one-shot press and release events.
#ifndef CONTROLLER_FRAMEWORK_VROKEYBOARD_H
#define CONTROLLER_FRAMEWORK_VROKEYBOARD_H

#include <vector>

#include "vrobase.h"

struct BUTTON {
    int id = 0;            // input number chosen by the model
    int elapsed = 0;       // ticks the raw state has differed from the state
    int pressTime = 0;     // debounce ticks before a press is accepted
    int releaseTime = 0;   // debounce ticks before a release is accepted
    signed char raw = 0;   // raw state 0 or 1, written by the model
    signed char state = 0; // debounced state; > 0 means pressed
    signed char pressed = 0;
    signed char released = 0;
    int pressCode = 0;
    int releaseCode = 0;
};

class VROKeyboard : public VROBase {
public:
    // Starts the tick measurement, so that the first step hands on the ticks
    // since construction.
    VROKeyboard();
    virtual void addKey(BUTTON& b);
    virtual int updatePortState(int elapsed);
    virtual void debounceInput(BUTTON& b, int ticks);
    virtual int getSensorState(int id);
    virtual int isKeyPressed(int code);
    virtual int getKey();
    int execute() override;
    ~VROKeyboard() override {}

    // The button list, for the model to write raw states.
    std::vector<BUTTON>& getButtons() { return buttons; }

protected:
    std::vector<BUTTON> buttons;
};

#endif
