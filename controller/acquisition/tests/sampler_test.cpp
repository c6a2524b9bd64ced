// The sampler module: runs, its states and errors, the tokens it adds, the
// temporary files of its runs and their replay and clean-up.
#include "ini2.h"
#include "logcapture.h"
#include "samplerfixture.h"

#include <json/json.h>

#include <fstream>
#include <sstream>

namespace {

std::string slurp(const std::string &fixed)
{
    std::ifstream f(scannerPath(fixed), std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

class FailingProcessor : public IFrameProcessor {
public:
    int open(char *) override { return 0; }
    int process(Fifo &fifo, bool) override
    {
        char *p = nullptr;
        unsigned n = 0;
        fifo.read(&p, 1 << 20, &n);
        fifo.release(&p);
        return -11;
    }
    int close() override
    {
        ++closes;
        return 0;
    }
    int readData(char **, unsigned int, unsigned int *) override { return 0; }
    int releaseData(char **) override { return 0; }
    int closes = 0;
};

Json::Value *recordOf(const std::string &file)
{
    auto *r = new Json::Value(Json::objectValue);
    (*r)["AdditionalScanInfo"]["PathTempfile"] = file;
    return r;
}

} // namespace

class SamplerRunTest : public SamplerTest {
protected:
    void SetUp() override
    {
        SamplerTest::SetUp();
        sampler->setTransferMode(2);
        sampler->setDestination("/mnt/card/tmp/default.tmp");
    }
    // One run: start, the bytes through the device, stop.
    void run(const std::string &bytes = "")
    {
        ASSERT_EQ(0, sampler->start());
        ASSERT_TRUE(stepTo(SAMPLER_RUNNING));
        if (!bytes.empty()) {
            ASSERT_EQ(0, MemoryMappedDevice::appendData(bytes.data(), static_cast<int>(bytes.size())));
            ASSERT_TRUE(waitFor([] { return MemoryMappedDevice::held() == 0; }));
        }
        ASSERT_EQ(0, sampler->stop());
        ASSERT_TRUE(stepTo(SAMPLER_IDLE));
    }
};

TEST_F(SamplerRunTest, RunStoresTheStreamWithConfigurationAndTokens)
{
    sampler->getImageFindConf().set("cfg", 3);
    ASSERT_EQ(0, sampler->start());
    EXPECT_EQ(1, generator.starts);
    EXPECT_EQ(0, sampler->requestStop()); // still IDLE until the next step: skipped
    ASSERT_TRUE(stepTo(SAMPLER_RUNNING));
    EXPECT_EQ(0, sampler->start()); // already running: nothing happens
    EXPECT_EQ(1, generator.starts);

    const char frame[] = {
        0x34, 0x12, static_cast<char>(0xFD), static_cast<char>(0xFF), static_cast<char>(0xFE), static_cast<char>(0xFF),
        0x05, 0x00};
    ASSERT_EQ(0, MemoryMappedDevice::appendData(frame, 8));
    ASSERT_TRUE(waitFor([] { return MemoryMappedDevice::held() == 0; }));
    EXPECT_EQ(0, sampler->requestStop());
    EXPECT_EQ(0, sampler->notifyIdle());
    ASSERT_EQ(0, sampler->stop());
    EXPECT_EQ(1, generator.stops);
    ASSERT_TRUE(stepTo(SAMPLER_IDLE));
    EXPECT_EQ(0, sampler->stop()); // already stopped

    // Configuration block, the frame without its filler, both tokens twice.
    std::string want("\xFC\xFF\x04\x00"
                     "cfg\0"
                     "\x34\x12\xFE\xFF\x05\x00"
                     "\xF9\xFF\xF9\xFF"
                     "\xFB\xFF\xFB\xFF",
                     22);
    EXPECT_EQ(want, slurp("/mnt/card/tmp/default.tmp_0"));
    EXPECT_EQ(std::deque<std::string>{"/mnt/card/tmp/default.tmp_0"}, sampler->tempFiles());
    EXPECT_TRUE(sampler->isTempFileComplete("/mnt/card/tmp/default.tmp_0"));
}

TEST_F(SamplerRunTest, StartRightAfterAStopBeginsANewRun)
{
    // The next plate right behind the last: the system starts the sampler
    // again before its state machine has taken the stop.
    ASSERT_EQ(0, sampler->start());
    ASSERT_TRUE(stepTo(SAMPLER_RUNNING));
    ASSERT_EQ(0, sampler->stop());
    ASSERT_EQ(SAMPLER_RUNNING, sampler->getState());
    ASSERT_EQ(0, sampler->start());
    EXPECT_EQ(2, generator.starts);
    EXPECT_EQ(1, sampler->captureControl());
    const std::string second("\xFE\xFF\x05\x00", 4);
    ASSERT_EQ(0, MemoryMappedDevice::appendData(second.data(), static_cast<int>(second.size())));
    ASSERT_TRUE(waitFor([] { return MemoryMappedDevice::held() == 0; }));
    for (int i = 0; i < 5; ++i)
        sampler->execute();
    EXPECT_EQ(SAMPLER_RUNNING, sampler->getState());
    ASSERT_EQ(0, sampler->stop());
    ASSERT_TRUE(stepTo(SAMPLER_IDLE));
    EXPECT_EQ(second, slurp("/mnt/card/tmp/default.tmp_1"));
}

TEST_F(SamplerRunTest, LostFrameIsAnErrorThatTheNextStartClears)
{
    ini2 settings;
    settings.set("Fifo", "Blocksize", 100L);
    sampler->setParams(&settings);
    ASSERT_EQ(0, sampler->start());
    ASSERT_TRUE(stepTo(SAMPLER_RUNNING));
    std::string big(100, '\x11');
    ASSERT_EQ(0, MemoryMappedDevice::appendData(big.data(), 100));
    ASSERT_TRUE(waitFor([] { return MemoryMappedDevice::held() == 0; }));
    // The reading thread has taken the frame; it tells the loss a moment
    // later on a busy machine.
    ASSERT_TRUE(waitFor([&] {
        sampler->execute();
        return sampler->getState() == SAMPLER_ERROR;
    }));
    EXPECT_EQ(-1024, sampler->getError());
    EXPECT_EQ(-11, sampler->stop()); // ends everything, reports the error
    EXPECT_EQ(SAMPLER_ERROR, sampler->getState());

    // -1024 belongs to the last run: start() clears it. The state leaves
    // ERROR through recover only.
    ASSERT_EQ(0, sampler->start());
    EXPECT_EQ(0, sampler->getError());
    sampler->execute();
    EXPECT_EQ(SAMPLER_ERROR, sampler->getState());
    sampler->recover();
    EXPECT_TRUE(stepTo(SAMPLER_IDLE));
    sampler->stop();

    sampler->setError(-1023, 0);
    EXPECT_EQ(-11, sampler->start());
}

TEST_F(SamplerRunTest, StartFailuresSetTheModuleError)
{
    sampler->setVideoDevice(nullptr);
    EXPECT_EQ(-1023, sampler->start());
    EXPECT_EQ(-1023, sampler->getError());
    sampler->setError(0, 0);
    sampler->setVideoDevice(&device);

    sampler->setDestination(""); // the processor cannot open a file
    EXPECT_EQ(-1023, sampler->start());
    EXPECT_EQ(1, device.isOpen());
    EXPECT_EQ(-11, sampler->stop()); // still IDLE: closes what start() opened
    EXPECT_EQ(0, device.isOpen());
    sampler->setError(0, 0);

    sampler->setDestination("/mnt/card/tmp/default.tmp");
    generator.startResult = -1;
    EXPECT_EQ(-1023, sampler->start());
    EXPECT_EQ(-11, sampler->stop());
    sampler->setError(0, 0);
    generator.startResult = 0;

    // A configuration too long for its block is not silently left out.
    std::string huge(70000, 'x');
    sampler->getImageFindConf().set(huge.data(), static_cast<int>(huge.size()));
    EXPECT_EQ(-8, sampler->start());
    EXPECT_EQ(-8, sampler->getError());
    EXPECT_EQ(-11, sampler->stop());
}

TEST_F(SamplerRunTest, FailingProcessorEndsBothLoops)
{
    FailingProcessor failing;
    sampler->setFrameProcessor(&failing);
    ASSERT_EQ(0, sampler->start());
    ASSERT_TRUE(stepTo(SAMPLER_RUNNING));
    ASSERT_EQ(0, MemoryMappedDevice::appendData("abcd", 4));
    ASSERT_TRUE(waitFor([this] { return sampler->queueControl() < 0 && sampler->captureControl() < 0; }));
    EXPECT_EQ(1, failing.closes);
    EXPECT_TRUE(stepTo(SAMPLER_ERROR));
    EXPECT_EQ(-11, sampler->getError());
    EXPECT_EQ(-11, sampler->stop());
}

TEST_F(SamplerRunTest, DestinationFromTheNetworkMustBeANumericAddress)
{
    LogCapture log;
    sampler->setTransferMode(0);
    EXPECT_EQ(-11, sampler->setDestination("../../etc/host"));
    EXPECT_STREQ("", sampler->getDestination());
    EXPECT_EQ(-11, sampler->setDestination("pc-name"));
    EXPECT_EQ(0, sampler->setDestination("192.168.1.20"));
    EXPECT_STREQ("192.168.1.20", sampler->getDestination());
    EXPECT_EQ(0, sampler->setDestination("fe80::1"));
    sampler->setTransferMode(1);
    EXPECT_EQ(0, sampler->setDestination("/mnt/card/tmp/default.tmp"));
}

TEST_F(SamplerRunTest, ImageCreationRemovesFilesOfMadeImages)
{
    run("A");
    run("B");
    run("C");
    const std::string a = "/mnt/card/tmp/default.tmp_0", b = "/mnt/card/tmp/default.tmp_1",
                      c = "/mnt/card/tmp/default.tmp_2";
    ASSERT_EQ((std::deque<std::string>{a, b, c}), sampler->tempFiles());

    // An image of a file that is not queued, or of A, removes nothing; an
    // image of C removes A and B.
    sampler->finder().push(recordOf("/mnt/card/tmp/other.tmp_5"));
    sampler->finder().push(recordOf(a));
    sampler->finder().push(recordOf(c));
    sampler->finder().push(recordOf(c));
    ASSERT_TRUE(sampler->hasImages());
    MetaDescriptor d = sampler->nextImageInfo();
    EXPECT_TRUE(d.isType(MetaDescriptor::META_JSON));
    sampler->destroyActualImageInfo();
    EXPECT_EQ((std::deque<std::string>{a, b, c}), sampler->tempFiles());
    sampler->destroyActualImageInfo();
    EXPECT_EQ((std::deque<std::string>{a, b, c}), sampler->tempFiles());
    sampler->destroyActualImageInfo();
    EXPECT_EQ((std::deque<std::string>{c}), sampler->tempFiles());
    EXPECT_FALSE(exists(a));
    EXPECT_FALSE(exists(b));
    EXPECT_TRUE(exists(c));

    // Records left: the files stay. Once the last is made and the sampler is
    // idle, all are removed within three steps.
    sampler->processTempfiles();
    sampler->processTempfiles();
    EXPECT_TRUE(exists(c));
    sampler->destroyActualImageInfo();
    EXPECT_FALSE(sampler->hasImages());
    EXPECT_EQ(MetaDescriptor::META_NONE, sampler->nextImageInfo().objectType());
    for (int i = 0; i < 3; ++i)
        sampler->processTempfiles();
    EXPECT_TRUE(sampler->tempFiles().empty());
    EXPECT_FALSE(exists(c));
}

TEST_F(SamplerRunTest, TransferModeZeroKeepsEveryFile)
{
    sampler->setTransferMode(0);
    sampler->setDestination("10.0.0.7");
    run("A");
    run("B");
    for (int i = 0; i < 4; ++i)
        sampler->processTempfiles();
    EXPECT_EQ(2u, sampler->tempFiles().size());
    char *p = nullptr;
    unsigned got = 99;
    EXPECT_EQ(0, sampler->FifoRead(&p, 100, &got));
    EXPECT_EQ(0u, got);
    // The files stay where the name puts them: relative to the working folder.
    std::remove("10.0.0.7_0");
    std::remove("10.0.0.7_1");
}

TEST_F(SamplerRunTest, PollModeReplaysEachFileAndRemovesIt)
{
    LogCapture log;
    sampler->tempFileReader().setPacing(false);
    sampler->setTransferMode(1);
    const std::string a = "/mnt/card/tmp/default.tmp_0", b = "/mnt/card/tmp/default.tmp_1";
    std::string got;
    auto drain = [&] {
        char *p = nullptr;
        unsigned n = 0;
        EXPECT_EQ(0, sampler->FifoRead(&p, 4096, &n));
        got.append(p ? p : "", n);
        EXPECT_EQ(0, sampler->FifoRelease(&p));
    };

    // First run, still running: its file is replayed while it grows.
    ASSERT_EQ(0, sampler->start());
    ASSERT_TRUE(stepTo(SAMPLER_RUNNING));
    ASSERT_EQ(0, MemoryMappedDevice::appendData("run1", 4));
    ASSERT_TRUE(waitFor([&] { return slurp(a).size() == 4; }));
    sampler->processTempfiles();
    EXPECT_EQ(1, sampler->getTempFileState());
    ASSERT_TRUE(waitFor([&] {
        drain();
        return got == "run1";
    }));
    sampler->processTempfiles();
    EXPECT_EQ(1, sampler->getTempFileState()); // the file may still grow
    ASSERT_EQ(0, sampler->stop());

    // A second run queues a newer file: the first replay may end.
    ASSERT_TRUE(stepTo(SAMPLER_IDLE));
    ASSERT_EQ(0, sampler->start());
    ASSERT_EQ(0, MemoryMappedDevice::appendData("run2", 4));
    ASSERT_TRUE(waitFor([&] { return slurp(b).size() == 4; }));
    sampler->finder().push(recordOf(a));
    sampler->finder().push(recordOf(a));
    sampler->processTempfiles();
    EXPECT_EQ(2, sampler->getTempFileState());
    ASSERT_TRUE(waitFor([&] { return !sampler->tempFileReader().isBusy(); }));
    sampler->processTempfiles();
    EXPECT_EQ(0, sampler->getTempFileState());
    EXPECT_FALSE(exists(a));
    EXPECT_TRUE(LogCapture::has("skipping image #1 from tempfile " + a));
    EXPECT_EQ(1u, sampler->finder().queueSize()); // exactly one record dropped

    // The second file is replayed next and removed once the sampler is idle.
    sampler->processTempfiles();
    ASSERT_TRUE(waitFor([&] {
        drain();
        return got == "run1run2";
    }));
    ASSERT_EQ(0, sampler->stop());
    ASSERT_TRUE(stepTo(SAMPLER_IDLE));
    sampler->processTempfiles();
    ASSERT_TRUE(waitFor([&] { return !sampler->tempFileReader().isBusy(); }));
    sampler->processTempfiles();
    EXPECT_EQ(0, sampler->getTempFileState());
    EXPECT_TRUE(sampler->tempFiles().empty());
    EXPECT_FALSE(exists(b));
}

TEST_F(SamplerRunTest, ReplayFlowControlAndModeChange)
{
    sampler->tempFileReader().setPacing(false);
    sampler->setTransferMode(1);
    ASSERT_EQ(0, sampler->start());
    ASSERT_TRUE(stepTo(SAMPLER_RUNNING));
    ASSERT_EQ(0, MemoryMappedDevice::appendData("data", 4));
    ASSERT_TRUE(waitFor([&] { return slurp("/mnt/card/tmp/default.tmp_0").size() == 4; }));
    sampler->processTempfiles();
    TempFileReader &r = sampler->tempFileReader();
    ASSERT_TRUE(r.isBusy());

    // The raw FIFO's fill (bufferlevel) suspends and resumes the replay.
    auto level = [&](int percent) {
        // bufferlevel follows the raw FIFO at each 200 ms step; set it the
        // way the step does, through the property table.
        sampler->setProperty(sampler->getPropNameIdx("bufferlevel"), percent);
        sampler->processTempfiles();
    };
    level(85);
    EXPECT_TRUE(r.isSuspended());
    level(50);
    EXPECT_TRUE(r.isSuspended());
    level(10);
    EXPECT_FALSE(r.isSuspended());

    // From poll mode to image creation: the replay is closed at once.
    sampler->setTransferMode(2);
    EXPECT_EQ(0, sampler->getTempFileState());
    ASSERT_TRUE(r.waitEnded(2000));
    EXPECT_FALSE(r.isBusy());
    sampler->stop();
}

TEST_F(SamplerRunTest, UnreadableFileDoesNotBlockTheReplay)
{
    LogCapture log;
    sampler->tempFileReader().setPacing(false);
    sampler->setTransferMode(1);
    const std::string a = "/mnt/card/tmp/default.tmp_0", b = "/mnt/card/tmp/default.tmp_1";
    run("A");
    std::remove(scannerPath(a).c_str());
    run("B");
    sampler->processTempfiles(); // the first file cannot be opened: it is given up
    EXPECT_TRUE(LogCapture::has("Temp file reader can not be started (err=-1)"));
    EXPECT_EQ(0, sampler->getTempFileState());
    EXPECT_EQ(std::deque<std::string>{b}, sampler->tempFiles());
    sampler->processTempfiles(); // and the next one is replayed
    EXPECT_EQ(1, sampler->getTempFileState());
    EXPECT_TRUE(sampler->tempFileReader().isBusy());
}

TEST_F(SamplerRunTest, PollModeKeepsTheFileOfARunAndGoesOnAfterAHalt)
{
    sampler->tempFileReader().setPacing(false);
    sampler->setTransferMode(1);
    const std::string a = "/mnt/card/tmp/default.tmp_0", b = "/mnt/card/tmp/default.tmp_1";

    // A step right after start() still sees the sampler IDLE: the file that
    // is being written is replayed, not ended and removed.
    ASSERT_EQ(0, sampler->start());
    sampler->processTempfiles();
    EXPECT_EQ(1, sampler->getTempFileState());
    sampler->processTempfiles();
    EXPECT_EQ(1, sampler->getTempFileState());
    sampler->processTempfiles();
    EXPECT_TRUE(exists(a));
    ASSERT_TRUE(stepTo(SAMPLER_RUNNING));
    ASSERT_EQ(0, MemoryMappedDevice::appendData("run1", 4));
    ASSERT_TRUE(waitFor([&] { return slurp(a).size() == 4; }));

    // A halt closes the replay: that file is given up, and the next run's
    // file is replayed.
    ASSERT_EQ(0, sampler->halt());
    ASSERT_TRUE(stepTo(SAMPLER_IDLE));
    ASSERT_TRUE(sampler->tempFileReader().waitEnded(2000));
    sampler->processTempfiles();
    sampler->processTempfiles();
    EXPECT_EQ(0, sampler->getTempFileState());
    EXPECT_FALSE(exists(a));
    ASSERT_EQ(0, sampler->start());
    ASSERT_TRUE(stepTo(SAMPLER_RUNNING));
    ASSERT_EQ(0, MemoryMappedDevice::appendData("run2", 4));
    ASSERT_TRUE(waitFor([&] { return slurp(b).size() == 4; }));
    sampler->processTempfiles();
    EXPECT_EQ(1, sampler->getTempFileState());
    std::string got;
    ASSERT_TRUE(waitFor([&] {
        char *p = nullptr;
        unsigned n = 0;
        sampler->FifoRead(&p, 4096, &n);
        got.append(p ? p : "", n);
        sampler->FifoRelease(&p);
        return got == "run2";
    }));
    sampler->stop();
}
