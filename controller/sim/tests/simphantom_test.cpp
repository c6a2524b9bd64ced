// The simulated plates' phantom: three teeth in their bone, drawn from the
// position alone, the same at every plate size and resolution.
#include "simphantom.h"

#include "ini2.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Shares of a plate's samples on a grid of pitch metres, by level band.
struct Shares {
    double unexposed = 0, enamel = 0, dentin = 0, pulp = 0, bone = 0, softTissue = 0, other = 0;
};

Shares sample(double width, double length, double pitch)
{
    Shares s;
    long n = 0;
    for (double y = pitch / 2; y < length; y += pitch) {
        for (double x = pitch / 2; x < width; x += pitch) {
            const uint16_t v = simPhantomValue(x, y, width, length);
            ++n;
            double &band = v < 2500    ? s.unexposed
                           : v < 6000  ? s.other
                           : v < 11000 ? s.enamel
                           : v < 17500 ? s.dentin
                           : v < 23000 ? s.pulp
                           : v < 35000 ? s.bone
                           : v < 50000 ? s.softTissue
                                       : s.other;
            band += 1;
        }
    }
    for (double *d : {&s.unexposed, &s.enamel, &s.dentin, &s.pulp, &s.bone, &s.softTissue, &s.other})
        *d /= static_cast<double>(n);
    return s;
}

} // namespace

TEST(SimPhantom, EveryMaterialHasItsShareAtEveryPlateSizeAndResolution)
{
    struct Case {
        double width, length, pitch;
    } cases[] = {
        {0.030, 0.040, 100e-6}, // intra-oral plate, 100 um
        {0.030, 0.040, 40e-6},  // the same plate, finer
        {0.024, 0.030, 50e-6},  // a smaller plate
        {0.060, 0.045, 100e-6}, // wider than long
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.length << " m at " << c.pitch);
        const Shares s = sample(c.width, c.length, c.pitch);
        EXPECT_GT(s.unexposed, 0.03) << "the rim and the filling";
        EXPECT_LT(s.unexposed, 0.20);
        EXPECT_GT(s.enamel, 0.03);
        EXPECT_GT(s.dentin, 0.10);
        EXPECT_GT(s.pulp, 0.01);
        EXPECT_GT(s.bone, 0.15);
        EXPECT_GT(s.softTissue, 0.10);
        EXPECT_LT(s.other, 0.01);
    }
}

TEST(SimPhantom, SamplesDependOnThePositionAloneAndScaleWithThePlate)
{
    // The same point twice gives the same sample; the middle tooth's crown
    // lies at the same place of a plate twice the size.
    EXPECT_EQ(simPhantomValue(0.011, 0.013, 0.03, 0.04), simPhantomValue(0.011, 0.013, 0.03, 0.04));
    const uint16_t crown = simPhantomValue(0.015 - 0.002, 0.020 - 0.009, 0.03, 0.04);
    const uint16_t larger = simPhantomValue(0.030 - 0.004, 0.040 - 0.018, 0.06, 0.08);
    EXPECT_LT(crown, 17500);
    EXPECT_GT(crown, 6000);
    EXPECT_NEAR(crown, larger, 0.1 * crown);
    // Noise: neighbours 25 um apart in the soft tissue differ, within a few
    // per cent.
    const uint16_t a = simPhantomValue(0.002, 0.003, 0.03, 0.04), b = simPhantomValue(0.002025, 0.003, 0.03, 0.04);
    EXPECT_NE(a, b);
    EXPECT_NEAR(a, b, 0.1 * a);
    // The rim is unexposed.
    EXPECT_LT(simPhantomValue(0.0002, 0.02, 0.03, 0.04), 2500);
    EXPECT_LT(simPhantomValue(0.015, 0.0399, 0.03, 0.04), 2500);
}

TEST(SimPhantom, TheSettingNamesTheContent)
{
    SimPlateContent c = SimPlateContent::Gradient;
    EXPECT_TRUE(simPlateContentFromText("Phantom", c));
    EXPECT_EQ(SimPlateContent::Phantom, c);
    EXPECT_TRUE(simPlateContentFromText("gradient", c));
    EXPECT_EQ(SimPlateContent::Gradient, c);
    EXPECT_FALSE(simPlateContentFromText("teeth", c));
    EXPECT_FALSE(simPlateContentFromText(nullptr, c));
    EXPECT_EQ(SimPlateContent::Gradient, c);
    // The device settings' key: missing is the phantom, an unknown text too,
    // with the line to log.
    struct Case {
        std::string ini;
        SimPlateContent content;
        bool complains;
    };
    for (const Case &k : {Case{"[Simulation]\nPlateContent=gradient\n", SimPlateContent::Gradient, false},
                          Case{"[Simulation]\nPlateCount=1\n", SimPlateContent::Phantom, false},
                          Case{"[Simulation]\nPlateContent=teeth\n", SimPlateContent::Phantom, true}}) {
        ini2 device(k.ini.c_str(), static_cast<int>(k.ini.size()));
        std::string complaint = "left";
        EXPECT_EQ(k.content, simPlateContentSetting(device, &complaint)) << k.ini;
        EXPECT_EQ(k.complains,
                  complaint.find("PlateContent=teeth is neither phantom nor gradient") != std::string::npos)
            << complaint;
        EXPECT_EQ(k.complains, !complaint.empty()) << k.ini;
    }
    // The gradient is the board's own signal; the phantom a function of the
    // plate's size.
    EXPECT_FALSE(simPlateSignal(SimPlateContent::Gradient, 0.03, 0.04));
    auto phantom = simPlateSignal(SimPlateContent::Phantom, 0.03, 0.04);
    ASSERT_TRUE(phantom);
    EXPECT_EQ(simPhantomValue(0.01, 0.02, 0.03, 0.04), phantom(0.01, 0.02));
}
