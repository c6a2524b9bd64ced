// One simulated plate scanned while a client watches over the wire: the
// client gives its session texts and metadata and the preview size, reads
// the preview lines while the plate passes, finds the image in the session's
// and the pool's lists, reads and changes its metadata (side file and PNG
// together) and removes it.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <json/json.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "controllerservertest.h"
#include "demoapp.h"
#include "demomodel.h"
#include "handlerclient.h"
#include "handlers.h"
#include "jsonconv.h"
#include "pngcheck.h"
#include "vroglobals.h"
#include "vrosystem.h"

using namespace dezureva;
using namespace dezureva::test;

namespace {

// Follows symbolic links, and a failed stat counts as not there, so a directory or an unreadable
// path gives false as well.
bool fileThere(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Cuts at the last dot so that a caller can append ".png": "/a/img7.json" gives "/a/img7". Without
// a dot rfind returns npos and the whole string comes back.
std::string baseOf(const std::string& sideFile)
{
    return sideFile.substr(0, sideFile.rfind('.'));
}

// Ids are big-endian on the wire: 00 00 01 02 reads as 258. The caller must make sure that 4 * i +
// 3 lies inside the list. The casts come before the shifts because a byte promotes to signed int,
// which 0x80 << 24 would overflow.
uint32_t idAt(const std::vector<uint8_t>& list, size_t i)
{
    return static_cast<uint32_t>(list[4 * i]) << 24 | static_cast<uint32_t>(list[4 * i + 1]) << 16 |
           static_cast<uint32_t>(list[4 * i + 2]) << 8 | list[4 * i + 3];
}

// The division drops an incomplete last id, so 10 bytes give two ids and an empty value gives
// none.
std::vector<uint32_t> idsOf(const RawValue& v)
{
    std::vector<uint32_t> ids;
    for (size_t i = 0; i < v.bytes.size() / 4; ++i)
        ids.push_back(idAt(v.bytes, i));
    return ids;
}

bool contains(const std::vector<uint32_t>& ids, uint32_t id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The first text with the key wins; a PNG without one gives an empty string.
std::string embeddedMetadata(const std::string& png)
{
    const pngcheck::Image image = pngcheck::read(png);
    for (const pngcheck::Text& t : image.texts)
        if (t.key == "HalvikHeaderJson")
            return t.text;
    return std::string();
}

class ScanOverTheWireTest : public ControllerServerTest {
protected:
    // A scan-control step through its property; while the property is not
    // available in this build (-2343), through the system module under
    // threadMutex, as the property does.
    int control(DcpClient& c, const char* property, int value, const std::function<int(VROSystem&)>& direct)
    {
        // Mode is an integer property in the table while the other steps passed here are commands,
        // so the value has to travel with a different type.
        const int r = std::string(property) == "Mode" ? c.setInt(property, value) : c.command(property, value);
        // Only this one code leads to the fallback. Any other result, errors included, goes back
        // to the test, so a real failure of the property is not hidden by the direct call.
        if (r != DCERR_PROPERTY_OPERATION) {
            std::cout << property << " through its property" << std::endl;
            return r;
        }
        std::cout << property << " through the system module" << std::endl;
        return underLock([&] { return direct(controller->model().system()); });
    }
};

// The steps build on each other: each change of connection is awaited before the next step, and
// the id and side file found in the scan loop serve all later checks. An ASSERT leaves the test at
// once, an EXPECT lets it go on.
TEST_F(ScanOverTheWireTest, OnePlateScannedPreviewedListedChangedAndRemoved)
{
    DcpClient c(controller->url());
    ASSERT_TRUE(controller->waitForSystemState(SYS_IDLE));

    // The remote host is set inside the lambda, so this happens only when the step goes through
    // the system module.
    int r = control(c, "Connect", 0, [](VROSystem& sys) {
        setGlobalArray(gRemoteHost, "127.0.0.1");
        return sys.connectDevice();
    });
    ASSERT_EQ(0, r);
    ASSERT_TRUE(controller->waitForSystemState(SYS_CONNECTED));
    // The controller makes the images itself.
    ASSERT_EQ(0, c.setInt("CreateImage", 1));

    // The session: texts, header and metadata given by the client.
    ASSERT_EQ(0, c.setText("AppId", "Wire Test Suite"));
    ASSERT_EQ(0, c.setText("UserId", "Dr. Wire"));
    ASSERT_EQ(0, c.setText("ImageId", "WIRE-1"));
    // Sent as a buffer with its length, so the zero in fourth place is data and not an end of
    // text.
    ASSERT_EQ(0, c.setBytes(c.token("ExtHeader"), std::vector<uint8_t>{'L', 'E', 'G', 0, 1}));
    ASSERT_EQ(0, c.setText("ImageMetaData", DemoScan::defaultSessionMetadata()));
    // Preview lines of 64 one-byte pixels, 20 lines.
    const int width = 64, height = 20;
    // These sizes bound the checks in the loop below: a block may hold at most 64 * 20 = 1280
    // bytes.
    ASSERT_EQ(0, c.setInt("PreviewLength", width));
    ASSERT_EQ(0, c.setInt("PreviewHeight", height));
    ASSERT_EQ(0, c.setInt("PreviewScale", 8));

    r = control(c, "Mode", DemoScan::kDefaultMode, [](VROSystem& sys) { return sys.setMode(DemoScan::kDefaultMode); });
    ASSERT_EQ(0, r);
    r = control(c, "Start", 0, [](VROSystem& sys) { return sys.start(); });
    // Start is checked for an error code and not for 0, so other non-zero results pass.
    ASSERT_FALSE(isErrorCode(r)) << r;

    // While the plate passes: the preview lines, whole lines of the width.
    size_t previewBytes = 0;
    int blocks = 0;
    std::string side;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool running = false;
    // Polls preview, state and files together. The only way on is the break once the image set is
    // complete; a failed scan, an early end of the session or the deadline ends the test through
    // an ASSERT.
    for (;;) {
        RawValue block = rawGet(c, "PreviewData", DC_BUFFER, 65536);
        ASSERT_EQ(0, block.status);
        // An empty block is normal while no new line is ready, so it is neither counted nor
        // checked.
        if (block.len > 0) {
            ++blocks;
            previewBytes += block.len;
            // 128 bytes are two lines and pass; 100 bytes would leave 36 and fail.
            EXPECT_EQ(0u, block.len % width) << "whole lines only";
            EXPECT_LE(block.len, static_cast<uint32_t>(width * height));
        }
        int state = 0;
        VROImagePool::ImageList images;
        // State and image list are taken in one locked section so that they describe the same
        // moment; the files are looked at after the lock is released.
        underLock([&] {
            state = controller->model().system().getState();
            images = controller->model().imagePool().getSessionImages();
            return 0;
        });
        // Stays true once a running state was seen. Right after Start the state may still be
        // SYS_CONNECTED, which the check below must not take for a session that has ended.
        running = running || (state >= SYS_STARTUP && state <= SYS_CAPTURE_IDLE);
        // The size is tested first because begin() of an empty list must not be dereferenced. Side
        // file and PNG must both exist, and the state must be back at SYS_CAPTURE_IDLE, before the
        // image counts as finished.
        if (images.size() == 1 && fileThere(images.begin()->second) &&
            fileThere(baseOf(images.begin()->second) + ".png") && state == SYS_CAPTURE_IDLE) {
            side = images.begin()->second;
            break;
        }
        ASSERT_LT(state, SYS_ERROR) << "the scan failed";
        ASSERT_FALSE(running && (state == SYS_CONNECTED || state == SYS_IDLE)) << "the session ended without an image";
        ASSERT_LT(std::chrono::steady_clock::now(), until) << "no image set in time";
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_GT(blocks, 0) << "preview lines while the plate passed";
    EXPECT_GT(previewBytes, 0u);

    // The image in the session's list and in the pool's.
    RawValue session = rawGet(c, "ImageList", DC_BUFFER, 1024);
    ASSERT_EQ(0, session.status);
    // Exactly one id of four bytes, which also makes the read of entry 0 on the next line valid.
    ASSERT_EQ(4u, session.len);
    const uint32_t id = idAt(session.bytes, 0);
    RawValue pool = rawGet(c, "SaImageList", DC_BUFFER, 1024);
    ASSERT_EQ(0, pool.status);
    EXPECT_TRUE(contains(idsOf(pool), id));

    r = control(c, "StopRequest", 0, [](VROSystem& sys) { return sys.stopRequest(); });
    ASSERT_EQ(0, r);
    ASSERT_TRUE(controller->waitForSystemState(SYS_CONNECTED));

    // Its metadata carries the session's texts and the client's metadata.
    ASSERT_EQ(0, c.setInt("SaSelectImage", static_cast<int32_t>(id)));
    std::string text;
    ASSERT_EQ(0, c.getText("SaImageMetaData", &text, 1 << 20));
    Json::Value meta;
    ASSERT_TRUE(Json::parseText(text, meta)) << text;
    EXPECT_EQ("Demo^Plate", Json::asString(Json::member(meta, "PatientName")));
    // Operator and software name are the UserId and AppId set before the scan; the operator is the
    // first element of a list.
    EXPECT_EQ("Dr. Wire", Json::asString(Json::element(Json::member(meta, "OperatorsName"), 0)));
    EXPECT_EQ("Wire Test Suite", Json::asString(Json::member(meta, "RequestingSoftwareID")));
    EXPECT_FALSE(Json::asString(Json::member(meta, "LegacyHeader")).empty());

    // Changed: the side file and the PNG's metadata both.
    ASSERT_EQ(0, c.setText("SaImageMetaData", "{\"PatientName\":\"Changed^Name\"}"));
    ASSERT_EQ(0, c.getText("SaImageMetaData", &text, 1 << 20));
    Json::Value changed;
    ASSERT_TRUE(Json::parseText(text, changed)) << text;
    EXPECT_EQ("Changed^Name", Json::asString(Json::member(changed, "PatientName")));
    EXPECT_EQ("DEMO-0001", Json::asString(Json::member(changed, "PatientID")));
    Json::Value embedded;
    ASSERT_TRUE(Json::parseText(embeddedMetadata(baseOf(side) + ".png"), embedded));
    EXPECT_EQ("Changed^Name", Json::asString(Json::member(embedded, "PatientName")));
    // Refused texts change nothing.
    EXPECT_EQ(-11, c.setText("SaImageMetaData", "PatientName=Other"));
    ASSERT_EQ(0, c.getText("SaImageMetaData", &text, 1 << 20));
    EXPECT_NE(std::string::npos, text.find("Changed^Name"));

    // Fetched as a user interface fetches it, through the file-transfer
    // properties: the stored PNG byte for byte.
    {
        const std::string png = baseOf(side) + ".png";
        // FileName is given relative to the controller's root, so the path must start with it:
        // root "/r" and "/r/img/1.png" give "/img/1.png".
        ASSERT_EQ(0u, png.find(controller->root()));
        ASSERT_EQ(0, c.setText("FileName", png.substr(controller->root().size())));
        ASSERT_EQ(0, c.command("FileOpen", 0));
        std::vector<uint8_t> fetched;
        // An empty block marks the end of the file. The guard keeps a server that never sends one
        // from holding the test for ever.
        for (int guard = 0; guard < 100000; ++guard) {
            std::vector<uint8_t> block;
            ASSERT_EQ(0, c.getBytes(c.token("FileData"), &block, 4096));
            if (block.empty())
                break;
            fetched.insert(fetched.end(), block.begin(), block.end());
        }
        ASSERT_EQ(0, c.command("FileClose"));
        FILE* f = fopen(png.c_str(), "rb");
        ASSERT_NE(nullptr, f);
        std::vector<uint8_t> stored;
        uint8_t buf[4096];
        for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;)
            stored.insert(stored.end(), buf, buf + n);
        fclose(f);
        EXPECT_FALSE(stored.empty());
        // Compared as a plain truth value so that a mismatch prints the two sizes and not every
        // byte.
        EXPECT_TRUE(fetched == stored) << fetched.size() << " bytes fetched, " << stored.size() << " stored";
    }

    // Removed: gone from both lists and from the card.
    ASSERT_EQ(0, c.command("SaImageRemove", static_cast<int32_t>(id)));
    EXPECT_FALSE(contains(idsOf(rawGet(c, "SaImageList", DC_BUFFER, 1024)), id));
    EXPECT_FALSE(contains(idsOf(rawGet(c, "ImageList", DC_BUFFER, 1024)), id));
    EXPECT_FALSE(fileThere(side));
    EXPECT_FALSE(fileThere(baseOf(side) + ".png"));
    // The removed image was the selected one, so reading its metadata now has to fail with -17.
    EXPECT_EQ(-17, rawGet(c, "SaImageMetaData", DC_STRING, 1 << 16).status);

    r = control(c, "Disconnect", 0, [](VROSystem& sys) { return sys.disconnectDevice(); });
    ASSERT_EQ(0, r);
    ASSERT_TRUE(controller->waitForSystemState(SYS_IDLE));
    // The session texts do not outlive the connection: AppId, set at the start, reads as empty
    // after Disconnect.
    EXPECT_EQ(0u, rawGet(c, "AppId", DC_STRING, 64).len);
    EXPECT_EQ(0, lockRuleBreaches());
}

// A client that polls takes the plate's raw data itself: the sampler keeps
// it in its temporary file and hands it out in blocks of its FIFO.
TEST_F(ScanOverTheWireTest, RawDataOfAPlateIsReadInBlocks)
{
    DcpClient c(controller->url());
    ASSERT_TRUE(controller->waitForSystemState(SYS_IDLE));
    ASSERT_EQ(0, control(c, "Connect", 0, [](VROSystem& sys) {
                  setGlobalArray(gRemoteHost, "127.0.0.1");
                  return sys.connectDevice();
              }));
    ASSERT_TRUE(controller->waitForSystemState(SYS_CONNECTED));
    // Falls back to the variable itself, under the lock, when the property refuses. This comes
    // before Mode and Start so that the whole scan runs in polling mode.
    if (c.setInt("PollingOnly", 1) != 0)
        underLock([] { return gPollMode = 1; });
    ASSERT_EQ(0, control(c, "Mode", DemoScan::kDefaultMode,
                         [](VROSystem& sys) { return sys.setMode(DemoScan::kDefaultMode); }));
    ASSERT_FALSE(isErrorCode(control(c, "Start", 0, [](VROSystem& sys) { return sys.start(); })));

    // Until the plate is through and the FIFO has run dry.
    size_t bytes = 0;
    int blocks = 0;
    int emptyAfterPlate = 0;
    bool captured = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Ends after 40 empty reads in a row once the plate is through. With 5 ms after each empty
    // read that is at least 200 ms of silence, so a short gap between blocks does not end the
    // reading early.
    while (emptyAfterPlate < 40) {
        RawValue block = rawGet(c, "ImageData", DC_BUFFER, 65536);
        ASSERT_EQ(0, block.status);
        // Each block must stay below the room offered, so a full 65536 bytes fails.
        EXPECT_LT(block.len, 65536u);
        bytes += block.len;
        blocks += block.len > 0;
        const int state = controller->systemState();
        // SYS_CAPTURE_IDLE alone does not tell whether the plate is still to come or has passed,
        // so it counts as through only after SYS_CAPTURING was seen.
        captured = captured || state == SYS_CAPTURING;
        const bool through = captured && state == SYS_CAPTURE_IDLE;
        // Any data, or any other state, sets the count back to zero.
        emptyAfterPlate = through && block.len == 0 ? emptyAfterPlate + 1 : 0;
        ASSERT_LT(state, SYS_ERROR) << "the scan failed";
        ASSERT_LT(std::chrono::steady_clock::now(), until) << "the plate did not pass in time";
        // Waits only when nothing came, so that waiting data is drained without pauses.
        if (block.len == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_GT(blocks, 1);
    EXPECT_GT(bytes, 0u);
    std::cout << bytes << " raw bytes in " << blocks << " blocks" << std::endl;

    ASSERT_EQ(0, control(c, "StopRequest", 0, [](VROSystem& sys) { return sys.stopRequest(); }));
    ASSERT_TRUE(controller->waitForSystemState(SYS_CONNECTED));
    ASSERT_EQ(0, control(c, "Disconnect", 0, [](VROSystem& sys) { return sys.disconnectDevice(); }));
    ASSERT_TRUE(controller->waitForSystemState(SYS_IDLE));
    EXPECT_EQ(0, lockRuleBreaches());
}

} // namespace
