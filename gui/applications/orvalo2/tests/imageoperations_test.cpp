// Orientation states and operation sets: the composition table against its
// rule, + and - of whole sets, and the angles.

#include <gtest/gtest.h>

#include "imageoperations.h"

using namespace Image;

namespace {

OperationSet withState(ImageState s, bool invert = false)
{
    OperationSet set;
    set.imageState = s;
    set.invert = invert;
    return set;
}

} // namespace

TEST(ImageOperations, OrientationTableRuleOperatorsAndAngles)
{
    // The table is its rule: mirror flags XOR, quarter turns add after no
    // mirror and are taken back after one.
    for (int a = 0; a < 8; ++a)
        for (int b = 0; b < 8; ++b) {
            const int ma = a / 4, ra = a % 4, mb = b / 4, rb = b % 4;
            const int turns = mb == 0 ? (ra + rb) % 4 : ((rb - ra) % 4 + 4) % 4;
            EXPECT_EQ(ImageStateTable[a * 8 + b], 4 * (ma ^ mb) + turns) << a << "," << b;
            EXPECT_EQ((withState(a) + withState(b)).imageState, ImageStateTable[a * 8 + b]);
            // Taking a base out and composing it back gives the state again.
            const OperationSet user = withState(b) - withState(a);
            EXPECT_EQ((withState(a) + user).imageState, b) << a << "," << b;
        }

    // The operations' steps (the change a code composes) from the editor's view.
    const int rotate90CCW = 1, mirrorH = 4, mirrorV = 6;
    int s = 0;
    for (int expect : {1, 2, 3, 0}) {
        s = composeStates(s, rotate90CCW);
        EXPECT_EQ(s, expect);
    }
    for (int start = 0; start < 8; ++start)
        EXPECT_EQ(composeStates(composeStates(start, mirrorH), mirrorH), start);
    EXPECT_EQ(composeStates(1, mirrorH), 7);
    EXPECT_EQ(composeStates(4, rotate90CCW), 5);
    EXPECT_EQ(composeStates(0, mirrorV), 6);
    EXPECT_EQ(composeStates(6, mirrorH), 2);

    // A turned base: a state taken back out of a 90-degree base is the turn
    // that remains, so an unchanged image stays unchanged.
    EXPECT_EQ((withState(1) - withState(1)).imageState, 0);
    EXPECT_EQ((withState(2) - withState(1)).imageState, 1);
    EXPECT_EQ((withState(5) - withState(4)).imageState, 1);

    const struct {
        int state, angle;
    } angles[] = {{0, 0}, {1, 90}, {2, 180}, {3, 270}, {4, 0}, {5, 90}, {6, 180}, {7, 270}, {8, 0}, {-1, 0}};
    for (const auto &c : angles)
        EXPECT_EQ(rotationAngleFromImageState(c.state), c.angle) << c.state;
}

TEST(ImageOperations, SetsComposeAdjustmentsByReplacingAndInversionByToggling)
{
    OperationSet a;
    a.invert = true;
    a.gamma = 2.0;
    a.contrast = 0.7;
    a.brightness = 0.3;
    a.low = 0.001;
    a.high = 0.002;
    a.windowing = WindowingAutomatic;
    a.imageState = 5;

    const OperationSet sum = a + OperationSet();
    EXPECT_TRUE(sum.invert);
    EXPECT_EQ(sum.imageState, 5);
    EXPECT_EQ(sum.gamma, 1.0);
    EXPECT_EQ(sum.contrast, 0.5);
    EXPECT_EQ(sum.brightness, 0.5);
    EXPECT_EQ(sum.low, 0.0);
    EXPECT_EQ(sum.high, 0.0);
    EXPECT_EQ(sum.windowing, WindowingNone);
    EXPECT_FALSE((a + withState(0, true)).invert);

    const OperationSet diff = a - withState(4, true);
    EXPECT_FALSE(diff.invert);
    EXPECT_EQ(diff.imageState, 1);
    EXPECT_EQ(diff.gamma, 2.0);
    EXPECT_EQ(diff.contrast, 0.7);
    EXPECT_EQ(diff.brightness, 0.3);
    EXPECT_EQ(diff.low, 0.001);
    EXPECT_EQ(diff.high, 0.002);
    EXPECT_EQ(diff.windowing, WindowingAutomatic);
}
