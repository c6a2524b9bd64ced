// A whole scan inside the controller: the demo controller boots on the
// simulated board, its scripted client connects, selects the demo plate's
// mode and starts; the plate passes, the image set appears on the simulated
// card; the client stops and disconnects. The test runs the main loop pass
// by pass to see every state the system module walks through.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <json/json.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "demoapp.h"
#include "demofiles.h"
#include "demomodel.h"
#include "imagegenerator.h"
#include "imagesource.h"
#include "ini2.h"
#include "jsonconv.h"
#include "pngcheck.h"
#include "scannerpath.h"
#include "simboard.h"
#include "vroglobals.h"
#include "zqtools.h"

namespace {

// The demo controller whose main loop the test runs one pass at a time.
class SteppedApp : public DemoApp {
public:
    std::vector<int> states; // system states, each change once

    // Passes of the main loop until done() holds (at most 90 s).
    void drive(const std::function<bool()>& done)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        unsigned long t = vroGetTime();
        while (!done() && std::chrono::steady_clock::now() < until) {
            setPassLimit(1);
            vroctrl::run();
            const int s = model->system().getState();
            if (states.empty() || states.back() != s)
                states.push_back(s);
            t = waitForNextTick(t);
        }
    }

protected:
    int run() override
    {
        drive([this] { return scanFinished(); });
        return 0;
    }
    // The test's standard input is no console.
    int pollKey() override { return -1; }
};

std::string readText(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

class DemoScanTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/vrodemo-test-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        root = pattern;
        setenv("SCANNER_ROOT", root.c_str(), 1);
        connected = 0;
        gImageCreationMode = 0;
        gPollMode = 0;
    }
    void TearDown() override
    {
        stopSimulatedBoard();
        remove_ex_recursive(root.c_str());
        unsetenv("SCANNER_ROOT");
    }
    std::string root;
};

TEST_F(DemoScanTest, WholeScanWritesTheImageSetAndReportsIt)
{
    SteppedApp app;
    DemoModel model;
    app.setModel(&model);
    char name[] = "vrodemo";
    char scan[] = "-scan";
    char* argv[] = {name, scan, nullptr};
    const int rc = app.main(2, argv);
    ASSERT_NE(nullptr, app.scan());
    ASSERT_EQ(0, rc) << app.scan()->message();

    // The states from the first IDLE on: connect, start, the plate passes
    // (the scanner then waits for the next one), stop request, disconnect.
    const std::vector<int> walk = {SYS_IDLE,         SYS_CONNECTED, SYS_STARTUP,   SYS_CAPTURE_IDLE, SYS_CAPTURING,
                                   SYS_CAPTURE_IDLE, SYS_STOPPING,  SYS_CONNECTED, SYS_IDLE};
    auto firstIdle = std::find(app.states.begin(), app.states.end(), SYS_IDLE);
    ASSERT_NE(app.states.end(), firstIdle);
    EXPECT_EQ(walk, std::vector<int>(firstIdle, app.states.end()));

    // One image set in the folder of the device's serial number.
    ASSERT_EQ(1u, app.scan()->sideFiles().size());
    const std::string side = app.scan()->sideFiles()[0];
    const std::string folder = scannerPath("/mnt/card/DS000815");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(side, m, std::regex(folder + "/(KF[0-9]{6})\\.json"))) << side;
    const std::string base = folder + "/" + m[1].str();
    EXPECT_THAT(app.scan()->files(), ::testing::ElementsAre(base + ".png", base + "_thumb.png", base + ".json"));

    // The image: 16-bit grey, the plate's size, the plate's pixels.
    const pngcheck::Image png = pngcheck::read(base + ".png");
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(16, png.bitDepth);
    EXPECT_EQ(PNG_COLOR_TYPE_GRAY, png.colorType);
    ASSERT_EQ(kDemoPlateWidth, png.width);
    ASSERT_EQ(kDemoPlateHeight, png.height);
    int wrong = 0;
    std::string where;
    for (int y = 0; y < png.height; ++y)
        for (int x = 0; x < png.width; ++x) {
            const uint16_t v = png.pixels[static_cast<size_t>(y) * png.width + x];
            if (v != demoPlatePixel(y, x) && ++wrong <= 10)
                where += " (" + std::to_string(y) + "," + std::to_string(x) + ")=" + std::to_string(v) + "/" +
                         std::to_string(demoPlatePixel(y, x));
        }
    EXPECT_EQ(0, wrong) << "pixels that differ from the demo plate:" << where;
    const pngcheck::Image thumb = pngcheck::read(base + "_thumb.png");
    ASSERT_TRUE(thumb.ok);
    EXPECT_EQ(8, thumb.bitDepth);

    // The metadata, in the side file and in the PNG, holds the mode and the
    // device.
    Json::Value meta;
    ASSERT_TRUE(Json::parseText(readText(side), meta));
    Json::Value embedded;
    for (const pngcheck::Text& t : png.texts) {
        if (t.key == "HalvikHeaderJson") {
            ASSERT_TRUE(Json::parseText(t.text, embedded));
        }
    }
    for (const Json::Value* doc : {&meta, &embedded}) {
        const Json::Value& d = *doc;
        EXPECT_EQ("33", Json::asString(Json::member(d, "AcquisitionModeID")));
        const Json::Value& mode = Json::member(d, "AcquisitionModeContent");
        EXPECT_EQ("Demo plate 200um", Json::asString(Json::member(mode, "ModeName")));
        EXPECT_EQ("200", Json::asString(Json::member(mode, "Res_X")));
        EXPECT_EQ("DS000815", Json::asString(Json::member(d, "DeviceSerialNumber")));
        EXPECT_EQ("Demo Scanner", Json::asString(Json::member(d, "ManufacturerModelName")));
        EXPECT_EQ("Demo^Plate", Json::asString(Json::member(d, "PatientName"))) << "the client's session data";
        EXPECT_EQ(kDemoPlateHeight, Json::asInt(Json::member(d, "Rows")));
        EXPECT_EQ(kDemoPlateWidth, Json::asInt(Json::member(d, "Columns")));
        // 200 um asked for; the pitch that 53 samples per pixel give.
        EXPECT_NEAR(0.1998, Json::asDouble(Json::element(Json::member(d, "ImagerPixelSpacing"), 0)), 1e-4);
        EXPECT_NEAR(0.1998, Json::asDouble(Json::element(Json::member(d, "ImagerPixelSpacing"), 1)), 1e-4);
    }

    // Report and condition show the scan and no error.
    char* text = nullptr;
    int length = 0;
    char* conditions = nullptr;
    int capacity = 13 * 8;
    pthread_mutex_lock(&threadMutex);
    ASSERT_EQ(0, app.getReport(&text, &length));
    const std::string report(text, static_cast<size_t>(length > 0 ? length - 1 : 0));
    const int cr = app.getSystemCondition(&conditions, &capacity);
    COND_STRUCT summary = {0, {0, 0, 0, 0}};
    memcpy(&summary, conditions, sizeof summary);
    pthread_mutex_unlock(&threadMutex);
    ini2 doc(report.c_str(), static_cast<int>(report.size()));
    long value = -1;
    EXPECT_EQ(0, doc.get("IMAGEPOOL", "SessionImageCount", &value, -1L)) << report;
    EXPECT_EQ(1, value);
    EXPECT_EQ(0, doc.get("STATISTIC", "ImageCount", &value, -1L)) << report;
    EXPECT_EQ(1, value);
    EXPECT_EQ(0, doc.get("STATISTIC", "EntryFeeds", &value, -1L)) << report;
    EXPECT_EQ(1, value);
    EXPECT_EQ(0, doc.get("SYSTEM", "lastError", &value, -1L)) << report;
    EXPECT_EQ(0, value);
    char state[64] = "";
    EXPECT_EQ(0, doc.get("SYSTEM", "StateName", state, ""));
    EXPECT_STREQ("IDLE", state);
    EXPECT_FALSE(doc.find("SYSTEM", "SystemErrorCode")) << report;
    EXPECT_EQ(0, cr);
    EXPECT_EQ(8, capacity) << "only the system's summary record";
    EXPECT_EQ(0, summary.code);

    // A second client asks for a mode the scanner does not have: a clear
    // refusal, and the scanner is idle again.
    DemoScan bad(model.system(), model.imagePool(), 0x7777, 10000);
    std::atomic<bool> finished{false};
    int badResult = 0;
    std::thread client([&] {
        badResult = bad.run();
        finished = true;
    });
    app.drive([&] { return finished.load(); });
    client.join();
    EXPECT_EQ(-1, badResult);
    EXPECT_THAT(bad.message(), ::testing::HasSubstr("scan mode 0x00007777 refused"));
    EXPECT_EQ(SYS_IDLE, model.system().getState());
    EXPECT_TRUE(bad.files().empty());
}

TEST_F(DemoScanTest, DefaultFilesAreInstalledOnlyWhenMissing)
{
    const std::string device = scannerPath("/opt/device.ini");
    mkdir_ex(scannerPath("/opt").c_str());
    {
        std::ofstream f(device);
        f << "[System]\nDeviceID=Changed by a client X1\n";
    }
    ASSERT_EQ(0, installDemoFiles());
    EXPECT_EQ("[System]\nDeviceID=Changed by a client X1\n", readText(device));
    EXPECT_EQ(kDemoModesDefault, readText(scannerPath("/opt/modes.default")));
    EXPECT_TRUE(exists(scannerPath("/mnt/SD1").c_str()));

    // The demo plate the stream source plays: 16-bit grey, its pixels.
    const pngcheck::Image plate = pngcheck::read(scannerPath(std::string("/mnt/card/") + kDemoPlateName));
    ASSERT_TRUE(plate.ok);
    EXPECT_EQ(16, plate.bitDepth);
    ASSERT_EQ(kDemoPlateWidth, plate.width);
    ASSERT_EQ(kDemoPlateHeight, plate.height);
    EXPECT_EQ(demoPlatePixel(0, 0), plate.pixels[0]);
    EXPECT_EQ(demoPlatePixel(kDemoPlateHeight / 2, kDemoPlateWidth / 2),
              plate.pixels[static_cast<size_t>(kDemoPlateHeight / 2) * kDemoPlateWidth + kDemoPlateWidth / 2]);

    // The shipped settings give the scripted scan's mode and the start mode.
    ini2 modes(kDemoModesDefault, static_cast<int>(strlen(kDemoModesDefault)));
    EXPECT_TRUE(modes.find("Mode-{80000001}", "ModeName"));
    EXPECT_TRUE(modes.find("Mode-{00000021}", "ModeName"));
    ini2 settings(kDemoDeviceIni, static_cast<int>(strlen(kDemoDeviceIni)));
    char serial[64] = "";
    EXPECT_EQ(0, settings.get("System", "DeviceSerNo", serial, ""));
    EXPECT_STREQ("DS000815", serial);
}

TEST_F(DemoScanTest, ImageOfACutStreamFailsWhenTheFileEndsNotAtTheRowTimeout)
{
    // Three rows of a plate that should have ten; the sampler does not
    // write the file (any more).
    const int ppl = 100, column = 10, width = 20;
    std::vector<uint16_t> stream;
    std::vector<uint16_t> line(static_cast<size_t>(ppl - column) + 4);
    std::vector<uint16_t> row(width, 5000);
    for (int i = 0; i < 3; ++i) {
        const int n = convertImageLineToOrvaloLine(line.data(), row.data(), width, ppl, column);
        stream.insert(stream.end(), line.begin(), line.begin() + n);
    }
    mkdir_ex(scannerPath("/mnt/SD1").c_str());
    {
        std::ofstream f(scannerPath("/mnt/SD1/cut.tmp_0"), std::ios::binary);
        f.write(reinterpret_cast<const char*>(stream.data()), static_cast<std::streamsize>(stream.size() * 2));
    }
    Json::Value record(Json::objectValue);
    Json::Value& info = record["AdditionalScanInfo"];
    info["PathTempfile"] = "/mnt/SD1/cut.tmp_0";
    info["X_anf"] = column;
    info["X_end"] = column + width - 1;
    info["Y_anf"] = 1;
    info["Y_end"] = 10;
    info["Filepos"] = 0;
    record["AcquisitionModeContent"] = Json::Value(Json::objectValue);

    VROSample2 source;
    std::unique_ptr<ImageGenerator> generator = sampledGeneratorFactory(&source)();
    ASSERT_TRUE(generator);
    generator->setRowTimeout(30000);
    ASSERT_EQ(0, generator->Init(record));
    const std::string base = scannerPath("/mnt/card/KF000001");
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(-11, generator->generateImage(base.c_str()));
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(10)) << "waited for the row timeout";
    EXPECT_FALSE(exists((base + ".png").c_str()));
    EXPECT_FALSE(exists((base + ".json").c_str()));
}

} // namespace
