// The system module's set-up of a scan mode: the geometry the set-up gives
// reaches the image-find configuration, the mode's TimeConstant becomes the
// held default, StartOnce comes from the mode.
#include "systemfixture.h"

#include <cstdio>
#include <string>
#include <vector>

#include "ini2.h"
#include "jsonconv.h"

namespace {

const char* const kModesWithPlate = "[Mode-{80000001}]\n"
                                    "ModeName=Start mode\n"
                                    "Res_X=25\n"
                                    "[Mode-{00000010}]\n"
                                    "ModeName=Standard\n"
                                    "Res_X=40\n"
                                    "[Mode-{00000020}]\n"
                                    "ModeName=Plate once\n"
                                    "Res_X=50\n"
                                    "Res_Y=100\n"
                                    "TimeConstant=5\n"
                                    "ImageWriteMode=Line\n"
                                    "Height=0.04\n"
                                    "Width=0.03\n"
                                    "StartOnce=1\n";

// The image-find configuration as the sampler holds it: the INI form with
// the JSON text in its section JSON.
struct FindConf {
    explicit FindConf(const DynamicCString& text) : doc(text.c_str(), text.size())
    {
        long size = 0;
        if (doc.getBlob("JSON", nullptr, &size) == 0 && size > 0) {
            std::vector<char> bytes(static_cast<size_t>(size) + 1, 0);
            if (doc.getBlob("JSON", bytes.data(), &size) == 0)
                Json::parseText(std::string(bytes.data()), json);
        }
    }
    double number(const char* section, const char* key)
    {
        double v = -1;
        doc.get(section, key, &v, -1.0);
        return v;
    }
    std::string text(const char* section, const char* key)
    {
        char v[256] = "";
        doc.get(section, key, v, "");
        return v;
    }
    // Pixel spacing across (0) and along (1) in millimetres.
    double spacing(int i) { return Json::asDouble(Json::element(Json::member(json, "ImagerPixelSpacing"), i)); }
    ini2 doc;
    Json::Value json;
};

} // namespace

TEST_F(SystemTest, SetupGivesTheImageFindConfigurationTheModeAndItsGeometry)
{
    writeFile("/opt/modes.ini", kModesWithPlate);
    boot();
    EXPECT_EQ(sampler.setups, 1);
    {
        // The start mode: 6 samples per pixel give 23.75 um across, and the
        // transport runs the same pitch along.
        FindConf conf(sampler.conf);
        EXPECT_EQ(conf.text("Mode", "ModeName"), "Start mode");
        EXPECT_NEAR(conf.spacing(0), 0.02375044, 1e-8);
        EXPECT_NEAR(conf.spacing(1), 0.02375044, 1e-8);
        EXPECT_NEAR(conf.number("Setting", "Res_X"), 0.000024, 1e-12) << "metres with six decimals";
        EXPECT_EQ(conf.text("Setting", "ImageWriteMode"), "Block");
        EXPECT_EQ(conf.number("Mode", "Height"), -1) << "no plate size in the start mode";
    }
    EXPECT_EQ(sys->laserTimeConstant, 3);
    // What the set-up keeps besides the pitches.
    EXPECT_EQ(sys->setupPixLine, 6922);
    EXPECT_EQ(sys->lampOnTime, 12);
    EXPECT_EQ(sys->eraseEnable, 1);

    ASSERT_EQ(sys->connectDevice(), 0);
    ASSERT_TRUE(stepUntil(SYS_CONNECTED));
    ASSERT_EQ(sys->setMode(0x20), 0);
    ASSERT_EQ(sys->start(), 0);
    ASSERT_TRUE(stepUntil(SYS_CAPTURE_IDLE)) << "error " << sys->getError();
    EXPECT_EQ(sampler.setups, 2);
    EXPECT_EQ(sys->getModeName(), "Plate once");
    {
        // 13 samples per pixel across; along, the transport runs Res_Y.
        FindConf conf(sampler.conf);
        EXPECT_EQ(conf.text("Mode", "ModeName"), "Plate once");
        EXPECT_NEAR(conf.spacing(0), 0.0514593, 1e-7);
        EXPECT_NEAR(conf.spacing(1), 0.1, 1e-9);
        EXPECT_EQ(conf.text("Setting", "ImageWriteMode"), "Line");
        EXPECT_NEAR(conf.number("Mode", "Height"), 0.04, 1e-12);
        EXPECT_NEAR(conf.number("Mode", "Width"), 0.03, 1e-12);
    }
    // The mode's TimeConstant is the default of the next set-up now.
    EXPECT_EQ(sys->laserTimeConstant, 5);

    // StartOnce: the slots are stopped once the plate's scan has begun.
    const int stops = slot.stops;
    slot.busy = 1;
    step();
    EXPECT_EQ(sys->getState(), SYS_CAPTURING);
    EXPECT_EQ(slot.stops, stops + 1);
}

TEST_F(SystemTest, FailedSetupKeepsTheConfigurationOfTheLastGoodOne)
{
    writeFile("/opt/modes.ini", std::string(kModesWithPlate) + "[Mode-{00000030}]\n"
                                                               "ModeName=Bad binning\n"
                                                               "Res_X=50\n"
                                                               "Binning=3\n");
    boot();
    const std::string before = sampler.conf.c_str();
    ASSERT_FALSE(before.empty());
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(sys->setup(0x30, 0, 0, 0), -20);
    fflush(stdout);
    const std::string log = ::testing::internal::GetCapturedStdout();
    // The set-up's lines carry the system's operation name and the key.
    EXPECT_NE(log.find("virtual int VROSystem::setup(int, int, long int, long int): ModeName = Bad binning (id = 48)"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("virtual int VROSystem::setup(int, int, long int, long int) mode {00000030} Error -20 Binning"),
              std::string::npos)
        << log;
    EXPECT_EQ(sampler.setups, 1) << "the sampler is not programmed for a refused mode";
    EXPECT_EQ(std::string(sampler.conf.c_str()), before);
    EXPECT_EQ(sys->setup(0x31, 0, 0, 0), -62) << "a mode that does not exist";
}
