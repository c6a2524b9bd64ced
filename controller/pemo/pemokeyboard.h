// The Pemo's keys: key 1 on the CPU FPGA and three sensor signals of the
// plate entry on the main FPGA, read every 5 ticks and debounced.
//
//   id 1  CPU FPGA register 20 bit 1     10/10 ticks  events 1/2   key (held: spin-down)
//   id 3  main FPGA register 228 bit 6,  20/20 ticks  events 5/6   cover in place
//         inverted
//   id 4  main FPGA register 228 bit 1   20/20 ticks  events 7/8   entry slider at centre
//   id 5  main FPGA register 228 bit 5   20/20 ticks  events 9/10  top foil detector
#pragma once

#include "vrokeyboard.h"

class PemoKeyboard : public VROKeyboard {
public:
    // Sets the key selectors of the LED driver and takes the inputs as they
    // are (Init(0)).
    PemoKeyboard();
    ~PemoKeyboard() override;

    // Reads the inputs into raw and debounced state (no event pending) and
    // makes the four buttons the key list; restarts the read interval.
    int Init(int) override;
    using VROBase::Init;
    // Every read interval: read the inputs and debounce them.
    int execute() override;

    static constexpr int kReadInterval = 5;

private:
    // Raw state per button (in the order of keys), -1 where the read failed.
    void readInputs(int raw[4]);

    BUTTON keys[4];
};
