// Image, preview and image-pool handlers as a client sees them over the
// wire, against the controller, with a sampler and an image pool of the
// test's own where the case needs data the simulated scanner does not make.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "clienttext.h"
#include "controllerservertest.h"
#include "demomodel.h"
#include "handlerclient.h"
#include "handlers.h"
#include "stubsampler.h"
#include "vroctrl.h"
#include "vroglobals.h"
#include "vroimagepool.h"
#include "vrosampler.h"
#include "vrosystem.h"

using namespace dezureva;
using namespace dezureva::test;

namespace {

// A sampler whose two FIFOs hand out what the test put in, one block held
// at a time, with its calls counted.
class FakeSampler : public StubSampler {
public:
    struct Stream {
        std::string data;
        char* held = nullptr;
        unsigned lastWant = 0;
        int reads = 0;
        int releases = 0;
        int readResult = 0;
        int releaseResult = 0;

        int read(char** out, unsigned want, unsigned* got)
        {
            ++reads;
            lastWant = want;
            *out = nullptr;
            *got = 0;
            if (held)
                return -1;
            if (readResult != 0)
                return readResult;
            if (data.empty())
                return 0;
            *out = &data[0];
            *got = want < data.size() ? want : static_cast<unsigned>(data.size());
            held = *out;
            return 0;
        }
        int release(char** p)
        {
            ++releases;
            if (!held || !p || *p != held)
                return -1;
            held = nullptr;
            *p = nullptr;
            return releaseResult;
        }
    };
    Stream preview, raw;
    int width = -1, lines = -1, scale = -1, mirrored = -1;

    int setPreviewSize(int w, int l, int s) override
    {
        width = w;
        lines = l;
        scale = s;
        return 0;
    }
    int setPreviewMirrored(int m) override { return mirrored = m; }
    int previewFifoRead(char** out, unsigned int want, unsigned int* got) override
    {
        return preview.read(out, want, got);
    }
    int previewFifoRelease(char** p) override { return preview.release(p); }
    int FifoRead(char** out, unsigned int want, unsigned int* got) override { return raw.read(out, want, got); }
    int FifoRelease(char** p) override { return raw.release(p); }
};

// An image pool with lists of the test's own.
class FakePool : public VROImagePool {
public:
    ImageList session, stored;
    ImageList getSessionImages() const override { return session; }
    ImageList getImages() const override { return stored; }
};

std::vector<uint8_t> bigEndian(std::initializer_list<uint32_t> ids)
{
    std::vector<uint8_t> out;
    for (uint32_t id : ids)
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(static_cast<uint8_t>(id >> shift));
    return out;
}

std::vector<uint8_t> bytesOf(const std::string& s)
{
    return std::vector<uint8_t>(s.begin(), s.end());
}

class ImageHandlerTest : public ControllerServerTest {
protected:
    // The client's connection to the scanner, as Connect makes it.
    void connectScanner(const char* address)
    {
        ASSERT_TRUE(controller->waitForSystemState(SYS_IDLE));
        ASSERT_EQ(0, underLock([&] {
                      setGlobalArray(gRemoteHost, address);
                      return controller->model().system().connectDevice();
                  }));
    }
    int disconnectScanner()
    {
        return underLock([&] { return controller->model().system().disconnectDevice(); });
    }
};

TEST_F(ImageHandlerTest, ImageListsGiveAscendingBigEndianIdsWithinTheClientsRoom)
{
    FakePool pool;
    pool.session = {{7, "a"}, {3, "b"}, {12, "c"}};
    pool.stored = {{70000, "x"}, {1, "y"}};
    ModuleSwap<VROImagePool> swap(imagepool, &pool);
    DcpClient c(controller->url());

    RawValue list = rawGet(c, "ImageList", DC_BUFFER, 64);
    ASSERT_EQ(0, list.status);
    EXPECT_EQ(bigEndian({3, 7, 12}), list.bytes);
    RawValue shortRoom = rawGet(c, "ImageList", DC_BUFFER, 8);
    EXPECT_EQ(DCERR_PROPERTY_SIZE_MATCH, shortRoom.status);
    EXPECT_EQ(12u, shortRoom.len);

    RawValue stored = rawGet(c, "SaImageList", DC_BUFFER, 64);
    ASSERT_EQ(0, stored.status);
    EXPECT_EQ(bigEndian({1, 70000}), stored.bytes);

    pool.session.clear();
    RawValue empty = rawGet(c, "ImageList", DC_BUFFER, 64);
    EXPECT_EQ(0, empty.status);
    EXPECT_EQ(0u, empty.len);
}

TEST_F(ImageHandlerTest, StreamBlocksAreReadWithinTheRoomAndGivenBackAfterSending)
{
    FakeSampler fake;
    fake.preview.data = "ABCDEFGHIJ";
    fake.raw.data = std::string("\x01\x00\x02\x00\x03\x00", 6);
    ModuleSwap<VROSampler> swap(sampler, &fake);
    DcpClient c(controller->url());

    // At most the client's room less one byte; the block goes back once sent.
    RawValue block = rawGet(c, "PreviewData", DC_BUFFER, 5);
    ASSERT_EQ(0, block.status);
    EXPECT_EQ(bytesOf("ABCD"), block.bytes);
    EXPECT_EQ(4u, fake.preview.lastWant);
    EXPECT_EQ(1, fake.preview.releases);
    EXPECT_EQ(nullptr, fake.preview.held);

    RawValue rawBlock = rawGet(c, "ImageData", DC_BUFFER, 1024);
    ASSERT_EQ(0, rawBlock.status);
    EXPECT_EQ(bytesOf(fake.raw.data), rawBlock.bytes);
    EXPECT_EQ(1, fake.raw.releases);

    // A room of 0 or 1 byte reads nothing and gives an empty block.
    for (uint32_t room : {0u, 1u}) {
        const int reads = fake.preview.reads;
        RawValue tiny = rawGet(c, "PreviewData", DC_BUFFER, room);
        EXPECT_EQ(0, tiny.status) << room;
        EXPECT_EQ(0u, tiny.len) << room;
        EXPECT_EQ(reads, fake.preview.reads) << room;
    }

    // Nothing in the FIFO: an empty block and no release.
    fake.preview.data.clear();
    const int releases = fake.preview.releases;
    RawValue none = rawGet(c, "PreviewData", DC_BUFFER, 1024);
    EXPECT_EQ(0, none.status);
    EXPECT_EQ(0u, none.len);
    EXPECT_EQ(releases, fake.preview.releases);

    // The sampler's answers: a failed read, and the release's result as the
    // final status.
    fake.preview.readResult = -21;
    EXPECT_EQ(-21, rawGet(c, "PreviewData", DC_BUFFER, 1024).status);
    fake.preview.readResult = 0;
    fake.preview.data = "XYZ";
    fake.preview.releaseResult = -5;
    EXPECT_EQ(-5, rawGet(c, "PreviewData", DC_BUFFER, 1024).status);
    EXPECT_EQ(nullptr, fake.preview.held);
    EXPECT_EQ(0, lockRuleBreaches());
}

// The preview's blocks come while a module holds the modules' lock (the
// image generator does for long stretches of a scan); the image stream's
// reads wait for it.
TEST_F(ImageHandlerTest, PreviewBlocksDoNotWaitForTheModulesLock)
{
    FakeSampler fake;
    fake.preview.data = "ABCDEFGHIJ";
    ModuleSwap<VROSampler> swap(sampler, &fake);
    DcpClient c(controller->url());
    // The connection is taken and the name known before the lock is held.
    ASSERT_EQ(0, rawGet(c, "PreviewData", DC_BUFFER, 4).status);
    const RawValue block = underLock([&] { return rawGet(c, "PreviewData", DC_BUFFER, 1024); });
    EXPECT_EQ(0, block.status);
    EXPECT_EQ(bytesOf(fake.preview.data), block.bytes);
    EXPECT_EQ(2, fake.preview.releases);
    EXPECT_EQ(nullptr, fake.preview.held);
    EXPECT_EQ(0, lockRuleBreaches());
}

TEST_F(ImageHandlerTest, BlockOfAValueThatWasNeverSentIsGivenBackBeforeTheNextRead)
{
    FakeSampler fake;
    fake.preview.data = "0123456789";
    ModuleSwap<VROSampler> swap(sampler, &fake);

    // The first call hands out a block; its release never comes (the
    // client went away while the value was sent).
    DCValue v{};
    v.type = DC_BUFFER;
    v.len = 100;
    ASSERT_EQ(0, get_PreviewData(nullptr, &v));
    ASSERT_EQ(10u, v.len);
    ASSERT_NE(nullptr, fake.preview.held);

    DCValue next{};
    next.type = DC_BUFFER;
    next.len = 100;
    EXPECT_EQ(0, get_PreviewData(nullptr, &next));
    EXPECT_EQ(10u, next.len) << "the FIFO stays open for the next reader";
    EXPECT_EQ(1, fake.preview.releases);
    DCValue release{};
    release.type = DC_COMMAND;
    EXPECT_EQ(0, get_PreviewData(nullptr, &release));
    EXPECT_EQ(nullptr, fake.preview.held);

    // Other types than a buffer.
    DCValue wrong{};
    wrong.type = DC_STRING;
    EXPECT_EQ(DCERR_PROPERTY_TYPE_MATCH, get_ImageData(nullptr, &wrong));
}

TEST_F(ImageHandlerTest, PreviewSizeReachesTheSamplerAsAWhole)
{
    FakeSampler fake;
    ModuleSwap<VROSampler> swap(sampler, &fake);
    DcpClient c(controller->url());

    ASSERT_EQ(0, c.setInt("PreviewLength", 640));
    ASSERT_EQ(0, c.setInt("PreviewHeight", 200));
    EXPECT_EQ(640, fake.width);
    EXPECT_EQ(200, fake.lines);
    EXPECT_EQ(8, fake.scale);
    ASSERT_EQ(0, c.setInt("PreviewScale", 16));
    EXPECT_EQ(16, fake.scale);
    EXPECT_EQ(DCERR_PROPERTY_TYPE_MATCH, c.setText("PreviewScale", "8"));
    EXPECT_EQ(16, fake.scale);
    ASSERT_EQ(0, c.setInt("PreviewMirrored", 1));
    EXPECT_EQ(1, fake.mirrored);

    // Put back for the tests that follow in this process.
    EXPECT_EQ(0, c.setInt("PreviewLength", 0));
    EXPECT_EQ(0, c.setInt("PreviewHeight", 0));
    EXPECT_EQ(0, c.setInt("PreviewScale", 8));
}

TEST_F(ImageHandlerTest, SessionTextsAreKeptUntilTheClientDisconnects)
{
    DcpClient c(controller->url());
    connectScanner("127.0.0.1");

    ASSERT_EQ(0, c.setText("AppId", "Dental Suite 4"));
    ASSERT_EQ(0, c.setText("UserId", "Dr. Molar"));
    ASSERT_EQ(0, c.setText("ImageId", "IMG-0042"));
    const std::vector<uint8_t> header = {'H', 0, 1, 2, 0, 'Z'};
    ASSERT_EQ(0, c.setBytes(c.token("ExtHeader"), header));

    std::string text;
    ASSERT_EQ(0, c.getText("AppId", &text));
    EXPECT_EQ("Dental Suite 4", text);
    ASSERT_EQ(0, c.getText("UserId", &text));
    EXPECT_EQ("Dr. Molar", text);
    RawValue shortRoom = rawGet(c, "ImageId", DC_STRING, 5);
    EXPECT_EQ(DCERR_PROPERTY_SIZE_MATCH, shortRoom.status);
    EXPECT_EQ(9u, shortRoom.len);
    RawValue ext = rawGet(c, "ExtHeader", DC_BUFFER, 64);
    ASSERT_EQ(0, ext.status);
    EXPECT_EQ(header, ext.bytes);
    underLock([&] {
        EXPECT_STREQ("IMG-0042", pImageId);
        EXPECT_EQ(6, ExtHeaderSize);
        return 0;
    });

    // A command value sent to a text commits nothing, nor does a transfer
    // that breaks off.
    EXPECT_EQ(0, c.command("AppId", 1));
    DCValue begin{};
    begin.type = DC_STRING;
    begin.len = 20;
    ASSERT_EQ(0, set_AppId(nullptr, &begin));
    std::memcpy(begin.value.p, "half", 5);
    DCValue abort{};
    abort.type = DC_COMMAND;
    abort.flags = DCV_ABORTED;
    EXPECT_EQ(0, set_AppId(nullptr, &abort));
    ASSERT_EQ(0, c.getText("AppId", &text));
    EXPECT_EQ("Dental Suite 4", text);

    // The disconnect clears all four: no value, length 0.
    ASSERT_EQ(0, disconnectScanner());
    for (const char* name : {"AppId", "UserId", "ImageId"}) {
        RawValue cleared = rawGet(c, name, DC_STRING, 64);
        EXPECT_EQ(0, cleared.status) << name;
        EXPECT_EQ(0u, cleared.len) << name;
    }
    RawValue noHeader = rawGet(c, "ExtHeader", DC_BUFFER, 64);
    EXPECT_EQ(0, noHeader.status);
    EXPECT_EQ(0u, noHeader.len);
}

TEST_F(ImageHandlerTest, SessionMetadataMustBeAJsonObjectOfBoundedSize)
{
    DcpClient c(controller->url());
    const std::string meta = "{\"PatientName\":\"Doe^Jane\",\"PatientID\":\"P-7\"}";
    ASSERT_EQ(0, c.setText("ImageMetaData", meta));
    std::string text;
    ASSERT_EQ(0, c.getText("ImageMetaData", &text));
    EXPECT_EQ(meta, text);
    RawValue shortRoom = rawGet(c, "ImageMetaData", DC_STRING, 10);
    EXPECT_EQ(DCERR_PROPERTY_SIZE_MATCH, shortRoom.status);
    EXPECT_EQ(meta.size() + 1, shortRoom.len);

    // Not a JSON object: refused, the session keeps its metadata.
    for (const std::string& bad :
         {std::string("PatientName=Doe"), std::string("[1,2]"), std::string("{\"a\":"), std::string("")}) {
        EXPECT_EQ(-11, c.setText("ImageMetaData", bad)) << bad;
        ASSERT_EQ(0, c.getText("ImageMetaData", &text));
        EXPECT_EQ(meta, text) << bad;
    }
    EXPECT_NE(std::string::npos, controller->logText().find("set_ImageMetaData: metadata is no JSON object"));

    // Larger than a client may send: refused before it is received.
    const std::string huge = "{\"x\":\"" + std::string(kMaxClientTextBytes, 'a') + "\"}";
    EXPECT_EQ(DCERR_PROPERTY_SIZE_MATCH, c.setText("ImageMetaData", huge));
    ASSERT_EQ(0, c.getText("ImageMetaData", &text));
    EXPECT_EQ(meta, text);
    // A number is no text.
    EXPECT_EQ(DCERR_PROPERTY_SIZE_MATCH, c.setInt("ImageMetaData", 1));
}

TEST_F(ImageHandlerTest, PoolImagesChangeOnlyFromTheConnectedClientsAddress)
{
    DcpClient c(controller->url());
    ASSERT_EQ(0, c.setInt("SaSelectImage", 999));
    EXPECT_EQ(DCERR_PROPERTY_TYPE_MATCH, c.setText("SaSelectImage", "999"));
    // No such image: the pool's code, no text.
    RawValue missing = rawGet(c, "SaImageMetaData", DC_STRING, 1024);
    EXPECT_EQ(-17, missing.status);
    EXPECT_EQ(0u, missing.len);
    EXPECT_EQ(-17, c.command("SaImageRemove", 999));

    // Another client is connected: this connection may read, not change.
    connectScanner("10.1.2.3");
    EXPECT_EQ(DCERR_PROPERTY_ACCESS, c.command("SaImageRemove", 999));
    EXPECT_EQ(DCERR_PROPERTY_ACCESS, c.setText("SaImageMetaData", "{\"a\":1}"));
    EXPECT_EQ(-17, rawGet(c, "SaImageMetaData", DC_STRING, 1024).status);
    ASSERT_EQ(0, disconnectScanner());

    // The connected client itself may.
    connectScanner("127.0.0.1");
    EXPECT_EQ(-17, c.command("SaImageRemove", 999));
    EXPECT_EQ(-17, c.setText("SaImageMetaData", "{\"a\":1}"));
    EXPECT_EQ(-11, c.setText("SaImageMetaData", "no json"));
    ASSERT_EQ(0, disconnectScanner());
}

} // namespace
