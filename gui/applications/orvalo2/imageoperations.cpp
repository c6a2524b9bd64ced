/*
 * Combines display adjustments and turns orientation states into angles and transforms, with
 * states composed through one table.
 */
#include "imageoperations.h"

namespace Image {

// Order matters: entry 33 (state 4, change 1) is 5, but entry 12 (state 1, change 4) is 7.
const int ImageStateTable[64] = {
    0, 1, 2, 3, 4, 5, 6, 7, 1, 2, 3, 0, 7, 4, 5, 6, 2, 3, 0, 1, 6, 7, 4, 5, 3, 0, 1, 2, 5, 6, 7, 4,
    4, 5, 6, 7, 0, 1, 2, 3, 5, 6, 7, 4, 3, 0, 1, 2, 6, 7, 4, 5, 2, 3, 0, 1, 7, 4, 5, 6, 1, 2, 3, 0,
};

OperationSet &OperationSet::operator+=(const OperationSet &other)
{
    if (other.invert)
        invert = !invert;
    gamma = other.gamma;
    contrast = other.contrast;
    brightness = other.brightness;
    low = other.low;
    high = other.high;
    windowing = other.windowing;
    imageState = composeStates(imageState, other.imageState);
    return *this;
}

OperationSet &OperationSet::operator-=(const OperationSet &other)
{
    if (other.invert)
        invert = !invert;
    // The inverse goes first because composition does not commute: 5 minus 4 reads row 4, column 5
    // and gives 1.
    imageState = composeStates(inverseState(other.imageState), imageState);
    return *this;
}

OperationSet operator+(const OperationSet &a, const OperationSet &b)
{
    OperationSet r = a;
    r += b;
    return r;
}

OperationSet operator-(const OperationSet &a, const OperationSet &b)
{
    OperationSet r = a;
    r -= b;
    return r;
}

int rotationAngleFromImageState(ImageState state)
{
    // The cast makes a negative state large, so one comparison rejects both ends.
    if (static_cast<unsigned>(state) > 7u)
        return 0;
    return 90 * (state & 3);
}

QTransform orientation(ImageState state)
{
    QTransform transform;
    if (state >= 4)
        transform = transform * QTransform::fromScale(-1, 1);
    const int angle = rotationAngleFromImageState(state);
    // QTransform turns clockwise on screen for positive angles, so 90 counter-clockwise becomes
    // 270.
    if (angle != 0)
        transform = transform * QTransform().rotate(360 - angle, Qt::ZAxis);
    return transform;
}

} // namespace Image
