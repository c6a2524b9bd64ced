/*
 * Packs the system and slot display bits into a picture of two-bit LED selectors. Each step
 * through execute() compares the bits with those of the last translation, recomputes the half
 * whose bits changed and reports whether the picture differs. Service mode sets a fixed picture
 * and drops the remembered bits.
 */
#include "pemodisplay.h"

namespace {

// Where long has 64 bits the result is never negative, so it cannot equal the -1 that marks
// remembered bits as stale.
long lowWord(long bits)
{
    return static_cast<long>(static_cast<unsigned long>(bits) & 0xFFFFFFFFul);
}

} // namespace

PemoDisplay::PemoDisplay()
{
    PemoDisplay::initProps();
}

PemoDisplay::~PemoDisplay()
{
    setTextOutput("\fHALVIK\n\rPemoCtrl\n\rFirmware off\n\r\t   EXIT");
    slotLeds[0] = 0;
    systemLeds = 0;
    PemoDisplay::execute();
}

void PemoDisplay::initProps()
{
    cleanUpProps();
    addProperty("opmode", &opmode);
    addProperty("sys-leds", &systemLeds);
    addProperty("slot-leds", &slotLeds[0]);
}

int PemoDisplay::execute()
{
    return translate2led();
}

int PemoDisplay::getLed(int n) const
{
    if (n < 0 || n > 7)
        return 0;
    return (image[n / 4] >> (2 * (n % 4))) & 3;
}

// n must be 0 to 7, as it is not checked here. LED 6 with selector 2 clears bits 4-5 of byte 1 and
// sets 0x20.
void PemoDisplay::setLed(int n, int selector)
{
    unsigned char &byte = image[n / 4];
    const int shift = 2 * (n % 4);
    byte = static_cast<unsigned char>((byte & ~(3 << shift)) | ((selector & 3) << shift));
}

int PemoDisplay::translate2led()
{
    const unsigned char before[2] = {image[0], image[1]};
    if (getOpmode() == 1) {
        // Service mode: a fixed picture; the next translation outside it
        // recomputes both halves.
        setLed(0, 2);
        setLed(1, 0);
        setLed(3, 0);
        setLed(2, 2);
        setLed(6, 2);
        setLed(4, 2);
        setLed(5, 2);
        lastSystemBits = -1;
        lastSlotBits = -1;
    } else {
        const long system = lowWord(systemLeds);
        if (system == lastSystemBits && lowWord(slotLeds[0]) == lastSlotBits)
            return 0;
        // Defaults first, then the bits in this order, a later one winning: 0x200 overrides the
        // LED 0 value of 0x8000. Bits 0x600 alone give LEDs 0 to 3 the selectors 0, 1, 1, 0, byte
        // 0x14.
        if (system != lastSystemBits) {
            setLed(1, 0);
            setLed(3, 0);
            setLed(2, 1);
            setLed(0, 1);
            if (system & 0x8000) { // spin-down
                setLed(1, 1);
                setLed(3, 2);
                setLed(0, 2);
            }
            if (system & 0x200) {
                setLed(0, 0);
                if (system & 0x400)
                    setLed(1, 1);
            }
            if (system & 0x800) // a system error shows at the slot as well
                slotLeds[0] |= 4;
            if (system & 0x1000) // service mode
                setLed(2, 0);
            if (system & 0x2000) // service mode, cover off
                setLed(2, 2);
        }
        // Read only after the system half, which may just have added the error bit, so that the
        // same step shows it.
        const long slotBits = lowWord(slotLeds[0]);
        if (slotBits != lastSlotBits) {
            setLed(5, 1);
            setLed(6, 1);
            setLed(4, 1);
            if (slotBits & 4) { // error
                setLed(6, 2);
            } else if (slotBits & 8) {
                setLed(6, 2);
                setLed(4, 2);
            } else {
                // These bits combine; on LED 5 the motor bit is tested last and wins over ready.
                if (slotBits & 1) // plate being fed and scanned
                    setLed(4, 0);
                if (slotBits & 2) // ready for a plate
                    setLed(5, 0);
                if (slotBits & 0x40) // waiting for the polygon motor
                    setLed(5, 2);
            }
            slog(7, "PemoDisplay  slot 0 state %x all=%x", static_cast<unsigned>(slotBits),
                 static_cast<unsigned>(image[1]));
        }
        lastSlotBits = slotBits;
        lastSystemBits = system;
    }
    return image[0] != before[0] || image[1] != before[1] ? 1 : 0;
}
