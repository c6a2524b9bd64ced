// What has been done to the display of one X-ray image: a single operation
// (the unit that is applied and undone), a whole set of display adjustments
// (the unit stored as a presentation state), and the eight orientation
// states with their composition table. Nothing here touches pixels.
//
// An orientation state s = 4m + r: m = 1 when the picture is first mirrored
// horizontally, r the quarter turns counter-clockwise that follow. 0 is the
// stored orientation, 1 to 3 the turns by 90, 180 and 270 degrees, 4 the
// horizontal and 6 the vertical mirror image, 5 and 7 the mirror image turned
// by 90 and 270 degrees.
#pragma once

#include <QTransform>

#include <cstdint>

namespace Image {

enum OperationType : int32_t {
    OperationNone = 0,
    OperationMirrorH = 1,
    OperationMirrorV = 2,
    OperationRotate90CCW = 3,
    OperationRotate180 = 4,
    OperationRotate90CW = 5,
    OperationInvert = 6,
    OperationGamma = 7,
    OperationContrast = 8,
    OperationBrightness = 9,
    // Never applied: the display table was recomputed, fetch the picture again.
    OperationLutChanged = 255,
};

enum WindowingMode : int {
    WindowingNone = 0,      // the whole sample range, 0 to 65536
    WindowingAutomatic = 1, // from the histogram, the shares low and high cut off
    WindowingMinMax = 2,    // from the lowest to the highest counted sample
};

struct Operation {
    int32_t type = OperationNone;
    double value = 0.0;         // new gamma, contrast or brightness
    double previousValue = 0.0; // the value before; undo makes it the new one
};

typedef int ImageState;

// Row a, column b: the state after the orientation change b is applied to a
// picture in state a. Indexed row * 8 + column.
extern const int ImageStateTable[64];

// The state after change b on state a (both 0 to 7).
inline ImageState composeStates(ImageState a, ImageState b)
{
    return ImageStateTable[a * 8 + b];
}

// The state that undoes s: quarter turns 1 and 3 are each other's inverse,
// every other state is its own.
inline ImageState inverseState(ImageState s)
{
    return s == 1 ? 3 : s == 3 ? 1 : s;
}

struct OperationSet {
    bool invert = false;
    double gamma = 1.0;
    double contrast = 0.5;   // 0.5: slope 1
    double brightness = 0.5; // 0.5: no offset
    double low = 0.0;        // share of the counted pixels cut off at the dark end
    double high = 0.0;       // ... at the bright end
    int windowing = WindowingNone;
    ImageState imageState = 0;

    // Composes other onto this set: invert toggles with other's, the
    // adjustments and the windowing are replaced by other's, the states
    // compose (this state, then other's).
    OperationSet &operator+=(const OperationSet &other);
    // Takes other back out of this set: invert toggles with other's, the
    // state becomes the one that, composed onto other's, gives this state;
    // the adjustments stay.
    OperationSet &operator-=(const OperationSet &other);
};

OperationSet operator+(const OperationSet &a, const OperationSet &b);
OperationSet operator-(const OperationSet &a, const OperationSet &b);

// The counter-clockwise angle of a state in degrees; 0 outside 0 to 7.
int rotationAngleFromImageState(ImageState state);

// The picture's transform for a state on the screen: the mirror image
// first (states 4 to 7), then the turn.
QTransform orientation(ImageState state);

} // namespace Image
