// The Pemo's LEDs: the display module reduced to eight LEDs, each driven by
// a two-bit selector. The system display bits and the display bits of slot
// 0 are translated into the selector image at every step; at shutdown the
// exit text goes to the display.
//
// LED image: LED 0 in bits 0-1 of byte 0, LED 1 in bits 2-3, LED 2 in bits
// 4-5, LED 3 in bits 6-7; LEDs 4 to 7 likewise in byte 1.
#pragma once

#include "vrodisplay.h"

class PemoDisplay : public VRODisplay {
public:
    PemoDisplay();
    ~PemoDisplay() override;

    // "opmode", "sys-leds" (system display bits), "slot-leds" (slot 0).
    void initProps() override;
    // translate2led().
    int execute() override;
    // 1 when the LED image changed, else 0.
    virtual int translate2led();

    const unsigned char *getLedImage() const { return image; }
    // Selector of LED n (0..7).
    int getLed(int n) const;

private:
    void setLed(int n, int selector);

    unsigned char image[2] = {0, 0};
    long lastSystemBits = -1;
    long lastSlotBits = -1;
};
