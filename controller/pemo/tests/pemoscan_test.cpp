// A whole scan of the Pemo controller on the simulated board: boot, a client
// connects, selects the 100 um mode and starts; the entry opens, a plate
// goes in, is pulled in and carried past the scan line; the image set
// appears on the simulated card; stop request and disconnect. The image has
// the plate's size at the mode's pixel pitch and the plate's signal.
#include "scannerfixture.h"

#include "jsonconv.h"
#include "pngcheck.h"
#include "scannerpath.h"
#include "zqtools.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace {

bool fileThere(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string readText(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

class PemoScanTest : public PemoScannerTest {};

TEST_F(PemoScanTest, OnePlateFromTheEntryToThePngOnTheCard)
{
    bootAndConnect();
    EXPECT_EQ(SimPemoBoard::Slider::Center, pemo().sliderPosition()) << "closed after the start-up";
    startAndOpen();
    EXPECT_EQ(SYS_CAPTURE_IDLE, sys().getState());
    EXPECT_EQ(SLOT_LED_READY, model->display().getSlot(0) & 0xFF);

    pemo().insertPlate();
    ASSERT_TRUE(tickUntil([&] { return model->slot().getState() == SLOT_RUNNING; }, 500))
        << model->slot().getStateName(-1) << " entry " << model->entry().getStateName(-1);
    EXPECT_EQ(1, pemo().platesInside());
    EXPECT_TRUE(reachState(SYS_CAPTURING, 10));
    ticks(50);
    EXPECT_GT(pemo().motorRate(), 20000.0) << "the transport runs at the mode's speed";

    // The plate passes; the transport runs out and the entry opens again.
    ASSERT_TRUE(tickUntil(
        [&] {
            return pemo().platesThrough() == 1 && sys().getState() == SYS_CAPTURE_IDLE &&
                   model->slot().getState() == SLOT_WAITFORIP;
        },
        3000))
        << sys().getStateName(-1) << " slot " << model->slot().getStateName(-1) << " buffer " << sys().getBufferLevel()
        << " fifo " << model->sampler().rawFifo().fill() << lastTransitions(8);
    EXPECT_EQ(0, model->slot().getWarning()) << "both side detectors saw the plate";
    EXPECT_EQ(TRANSPORT_IDLE, model->transport().getState());

    // The image set is written by the pool's thread.
    VROImagePool::ImageList images;
    ASSERT_TRUE(tickUntil(
        [&] {
            images = model->imagePool().getSessionImages();
            if (images.empty())
                return false;
            const std::string side = images.begin()->second;
            return fileThere(side) && fileThere(side.substr(0, side.rfind('.')) + ".png");
        },
        3000));
    ASSERT_EQ(1u, images.size());
    ASSERT_EQ(0, sys().stopRequest());
    ASSERT_TRUE(reachState(SYS_CONNECTED, 500)) << sys().getStateName(-1);
    EXPECT_TRUE(tickUntil([&] { return pemo().sliderPosition() == SimPemoBoard::Slider::Center; }, 400))
        << "the entry is closed again";
    ASSERT_EQ(0, sys().disconnectDevice());
    ASSERT_TRUE(reachState(SYS_IDLE, 10));

    // The image: 16-bit grey, the plate's 30 x 40 mm at about 0.1 mm.
    const std::string side = images.begin()->second;
    const std::string base = side.substr(0, side.rfind('.'));
    EXPECT_EQ(0u, base.find(scannerPath("/mnt/card/PM000815/KF"))) << base;
    const pngcheck::Image png = pngcheck::read(base + ".png");
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(16, png.bitDepth);
    Json::Value meta;
    ASSERT_TRUE(Json::parseText(readText(side), meta));
    const double pitchX = Json::asDouble(Json::element(Json::member(meta, "ImagerPixelSpacing"), 0));
    const double pitchY = Json::asDouble(Json::element(Json::member(meta, "ImagerPixelSpacing"), 1));
    EXPECT_NEAR(0.1018, pitchX, 1e-3);
    EXPECT_NEAR(0.1018, pitchY, 2e-3);
    // The finder's edges may cut a row or column here and there.
    EXPECT_NEAR(30.0 / pitchX, png.width, 6);
    EXPECT_NEAR(40.0 / pitchY, png.height, 8);
    // The middle of the plate carries the plate's signal.
    const double x = png.width / 2 * pitchX / 1000.0, y = png.height / 2 * pitchY / 1000.0;
    const uint16_t v = png.pixels[static_cast<size_t>(png.height / 2) * png.width + png.width / 2];
    EXPECT_NEAR(SimPemoBoard::defaultPlateValue(x, y), v, 200);

    // The counters: one feed, the transported distance.
    EXPECT_EQ(1u, model->statistic().getEvent(STAT_ENTRY_FEEDS_1));
    EXPECT_GT(model->statistic().getEvent(STAT_TRANSPORT_RUN), 100u);
    EXPECT_EQ(1u, model->statistic().getEvent(STAT_IMAGE_COUNT));
}

} // namespace
