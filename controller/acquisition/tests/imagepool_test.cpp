// Standalone image pool: card handling, listing of stored images, the
// imaging thread, metadata and removal. The card is the simulated one; the
// generator is a double that writes small file sets; the clock is a fake
// tick counter, so the 2 s card test comes at once.
#include "imagefixture.h"
#include "imagegenerator.h"
#include "imagepool.h"
#include "imageset.h"
#include "logcapture.h"
#include "ini2.h"
#include "log.h"
#include "scannerpath.h"
#include "storagecard.h"
#include "streamgen.h"
#include "tempfile.h"
#include "pngcheck.h"
#include "vroglobals.h"
#include "vrostatistic.h"
#include "zqtools.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

std::atomic<unsigned long> fakeTicks{1000};
unsigned long fakeClock()
{
    return fakeTicks.load();
}

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::string &path, const std::string &text)
{
    mkdir_ex2(path.c_str());
    std::ofstream(path, std::ios::binary) << text;
}

// ImageCount kept in memory.
struct FakeStatistic : VROStatistic {
    std::atomic<unsigned long> imageCount{1};
    unsigned long getEvent(VROSTAT id) override { return id == STAT_IMAGE_COUNT ? imageCount.load() : 0; }
    void Event(VROSTAT id, int increment, int) override
    {
        if (id == STAT_IMAGE_COUNT)
            imageCount += increment;
    }
};

// The sampler's queue of image-info records.
struct FakeInfoSource : ImageInfoSource {
    struct Record {
        int type;
        Json::Value value;
    };
    mutable std::mutex lock;
    std::deque<Record> records;
    int dropped = 0;

    void add(int type, const Json::Value &v = Json::Value(Json::objectValue))
    {
        std::lock_guard<std::mutex> g(lock);
        records.push_back({type, v});
    }
    size_t size() const
    {
        std::lock_guard<std::mutex> g(lock);
        return records.size();
    }
    bool hasImages() const override
    {
        std::lock_guard<std::mutex> g(lock);
        return !records.empty();
    }
    int nextImageInfo(void **object) override
    {
        std::lock_guard<std::mutex> g(lock);
        if (records.empty()) {
            *object = nullptr;
            return INFO_NONE;
        }
        *object = &records.front().value;
        return records.front().type;
    }
    void destroyActualImageInfo() override
    {
        std::lock_guard<std::mutex> g(lock);
        if (!records.empty()) {
            records.pop_front();
            ++dropped;
        }
    }
};

// A queue whose imaging-thread check holds at a gate once a record waits:
// the thread has seen the record but not begun the image.
struct GatedInfoSource : FakeInfoSource {
    mutable std::atomic<bool> holding{false};
    std::atomic<bool> open{false};
    bool hasImages() const override
    {
        if (!FakeInfoSource::hasImages())
            return false;
        holding = true;
        waitUntil([this] { return open.load(); });
        return true;
    }
};

// A real generator whose two rows are in the stream only after one wait.
std::unique_ptr<ImageGenerator> lateRowsGenerator(std::atomic<int> *waits, bool rowsEverCome)
{
    std::unique_ptr<ImageGenerator> gen(new ImageGenerator);
    std::unique_ptr<imgtest::MemorySource> src(new imgtest::MemorySource);
    imgtest::Stream s;
    s.rows({{1, 2}, {3, 4}}).sol().eot();
    src->words = s.words;
    src->available = 3;
    src->onWait = [waits, rowsEverCome](imgtest::MemorySource &m) {
        ++*waits;
        if (!rowsEverCome) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return RawWordSource::kPending;
        }
        m.available = m.words.size();
        return RawWordSource::kData;
    };
    gen->setWordSource(std::move(src));
    return gen;
}

// What the generator double did, shared with the test.
struct GeneratorLog {
    std::mutex lock;
    std::vector<std::string> generated;
    std::vector<std::string> updated;
    SimulatedStorageCard *card = nullptr;
};

// Writes a small file set; a record with "Fail" = "init" fails Init, a full
// card fails the writes (as a write on a full card does).
class FakeGenerator : public ImageGenerator {
public:
    explicit FakeGenerator(GeneratorLog *log) : m_log(log) {}
    int Init(Json::Value &md) override
    {
        m_record = md;
        return m_record.get("Fail", "").asString() == "init" ? -50 : 0;
    }
    void enableThumbnailCreation(bool on) override { m_thumb = on; }
    void enableSmallImageCreation(bool on, int) override { m_small = on; }
    int generateImage(const char *base) override
    {
        const std::string b(base);
        if (m_log->card && m_log->card->isFull() && b.rfind(m_log->card->folder(), 0) == 0)
            return -16;
        writeFile(b + ".png", "png");
        if (m_thumb)
            writeFile(b + "_thumb.png", "thumb");
        if (m_small)
            writeFile(b + "_small.png", "small");
        Json::StyledWriter w;
        writeFile(b + ".json", w.write(m_record));
        std::lock_guard<std::mutex> g(m_log->lock);
        m_log->generated.push_back(b);
        return 0;
    }
    int updateMetaData(const char *name) override
    {
        std::lock_guard<std::mutex> g(m_log->lock);
        m_log->updated.push_back(name);
        return 0;
    }
    int changeMetaData(const char *name, const std::string &text) override
    {
        writeFile(name, text);
        return updateMetaData(name);
    }

private:
    GeneratorLog *m_log;
    Json::Value m_record;
    bool m_thumb = false;
    bool m_small = false;
};

class ImagePoolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/imagepool_test_XXXXXX";
        root = mkdtemp(pattern);
        setenv("SCANNER_ROOT", root.c_str(), 1);
        setClockSource(&fakeClock);
        stdlog = new Log("file:///opt/log/pool.log", 9, "test", "POOL");
        setGlobalArray(gStoragePath, "");
        card.reset(new SimulatedStorageCard());
        genLog.card = card.get();
        pool.reset(new VROStandalone());
        pool->setStorageCard(card.get());
        pool->connect(nullptr, &statistic);
        pool->setImageInfoSource(&source);
        pool->setGeneratorFactory([this] { return std::unique_ptr<ImageGenerator>(new FakeGenerator(&genLog)); });
    }
    void TearDown() override
    {
        pool.reset();
        delete stdlog;
        stdlog = nullptr;
        setClockSource(nullptr);
        setGlobalArray(gStoragePath, "");
        remove_ex_recursive(root.c_str());
        unsetenv("SCANNER_ROOT");
    }

    std::string cardDir() const { return card->folder() + "/orvalo"; }
    std::string internalDir() const { return scannerPath("/mnt/SD1") + "/orvalo"; }
    // A stored image set "KF%06d" (.png and .json) in dir.
    std::string storeImage(const std::string &dir, int number, const std::string &json = "{\"Patient\":\"x\"}")
    {
        char name[32];
        snprintf(name, sizeof name, "/KF%06d", number);
        writeFile(dir + name + ".png", "png");
        writeFile(dir + name + ".json", json);
        return dir + name + ".json";
    }

    // Steps the pool until the condition holds (bounded generously: a loaded
    // machine may take seconds to write a real image set).
    bool runUntil(const std::function<bool()> &done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < end) {
            pool->execute();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    bool runToState(int s)
    {
        return runUntil([&] { return pool->getState() == s && !pool->isBusy(); });
    }
    // Lets the 2 s card test come, then runs until the pool is idle again.
    bool cardTest()
    {
        pool->execute();
        fakeTicks += VROStandalone::kCardCheckTicks + 1;
        pool->execute();
        return runToState(VROStandalone::S_IDLE);
    }
    bool startPool()
    {
        pool->Init(0);
        return runToState(VROStandalone::S_IDLE);
    }
    bool makeImages(size_t n)
    {
        return runUntil(
            [&] { return source.size() == 0 && pool->getSessionImages().size() >= n && pool->generationFlag() == 0; });
    }
    std::string logText() const
    {
        std::string all;
        void *h = nullptr;
        const char *name = nullptr;
        const std::string dir = scannerPath("/opt/log");
        while (iterateDirectory(&h, dir.c_str(), nullptr, &name) == 0 && h && name)
            all += readFile(dir + "/" + name);
        return all;
    }
    long idOf(const std::string &jsonPath)
    {
        for (const auto &e : pool->getImages())
            if (e.second == jsonPath)
                return e.first;
        return -1;
    }

    std::string root;
    std::unique_ptr<SimulatedStorageCard> card;
    FakeStatistic statistic;
    FakeInfoSource source;
    GeneratorLog genLog;
    std::unique_ptr<VROStandalone> pool;
};

// ---------------------------------------------------------------------------

TEST_F(ImagePoolTest, CardInsertedAndRemovedInIdleIsMountedListedAndUnmounted)
{
    const std::string onCard = storeImage(cardDir(), 1);
    const std::string lost = storeImage(internalDir(), 2);

    ASSERT_TRUE(startPool());
    EXPECT_FALSE(pool->isMounted());
    EXPECT_STREQ("", gStoragePath);
    ASSERT_EQ(1u, pool->getImages().size());
    EXPECT_EQ(lost, pool->getImages().begin()->second);

    card->insert();
    ASSERT_TRUE(cardTest());
    EXPECT_TRUE(pool->isMounted());
    EXPECT_TRUE(card->isMounted());
    EXPECT_EQ(card->folder(), scannerPath(gStoragePath));
    auto listed = pool->getImages();
    ASSERT_EQ(2u, listed.size());
    EXPECT_GE(idOf(onCard), 1);
    EXPECT_GE(idOf(lost), 1);
    ASSERT_EQ(1u, pool->getLostImages().size());
    EXPECT_EQ(lost, pool->getLostImages().begin()->second);
    const long oldLostId = idOf(lost);

    card->remove();
    ASSERT_TRUE(cardTest());
    EXPECT_FALSE(pool->isMounted());
    EXPECT_FALSE(card->isMounted());
    EXPECT_STREQ("", gStoragePath);
    listed = pool->getImages();
    ASSERT_EQ(1u, listed.size());
    EXPECT_EQ(lost, listed.begin()->second);
    // Ids are given anew at every listing and never reused.
    EXPECT_GT(listed.begin()->first, oldLostId);

    // No change, no new listing.
    const long id = listed.begin()->first;
    ASSERT_TRUE(cardTest());
    EXPECT_EQ(id, pool->getImages().begin()->first);
}

TEST_F(ImagePoolTest, OnlyCompleteImageSetsWithTheirNumberNameAreListed)
{
    struct Case {
        const char *name;
        bool withJson;
        int expected;
    } cases[] = {
        {"KF000001.png", true, 1},  {"KF000001_thumb.png", true, 0}, {"KF1.png", true, 0},
        {"KF000002.png", false, 0}, {"KF00000a.png", true, 0},       {"kf000003.png", true, 0},
        {"KF+00004.png", true, 0},  {"KF000005.jpg", true, 0},
    };
    const std::string dir = internalDir();
    mkdir_ex(dir.c_str());
    for (const Case &c : cases) {
        const std::string file = dir + "/" + c.name;
        writeFile(file, "png");
        const std::string name(c.name);
        if (c.withJson)
            writeFile(dir + "/" + name.substr(0, name.rfind('.')) + ".json", "{}");
        EXPECT_EQ(c.expected, VROStandalone::isStandaloneImage(c.name, dir.c_str())) << c.name;
    }

    // The search goes into sub-folders of any depth and lists the side files.
    const std::string nested = storeImage(scannerPath("/mnt/SD1") + "/a/b/c", 7);
    ASSERT_TRUE(startPool());
    std::set<std::string> found;
    for (const auto &e : pool->getImages())
        found.insert(e.second);
    EXPECT_EQ((std::set<std::string>{dir + "/KF000001.json", nested}), found);
}

TEST_F(ImagePoolTest, SessionWritesEveryPlateToTheCardNumberedByTheCounter)
{
    card->insert();
    ASSERT_TRUE(startPool());
    ASSERT_TRUE(pool->isMounted());
    statistic.imageCount = 7;

    const char meta[] = "{\"Patient\":\"Doe\"}";
    EXPECT_EQ(0, pool->setSessionMetadata(meta, sizeof meta));
    ASSERT_EQ(0, pool->startImageSession());
    EXPECT_NE('\0', pool->getSessionBeginTimeStamp()[0]);
    ASSERT_TRUE(runUntil([&] { return pool->getState() == VROStandalone::S_STANDALONE_ACTIVE; }));
    EXPECT_EQ(-22, pool->setSessionMetadata(meta, sizeof meta));
    EXPECT_EQ(-22, pool->startImageSession());
    EXPECT_TRUE(pool->isBusy());

    Json::Value rec;
    rec["Plate"] = 1;
    source.add(ImageInfoSource::INFO_JSON, rec);
    source.add(ImageInfoSource::INFO_JSON, rec);
    ASSERT_TRUE(makeImages(2));
    EXPECT_EQ(9u, statistic.imageCount.load());
    EXPECT_EQ(2, source.dropped);
    for (const char *n : {"/KF000007", "/KF000008"}) {
        EXPECT_TRUE(exists((cardDir() + n + ".png").c_str())) << n;
        EXPECT_TRUE(exists((cardDir() + n + "_thumb.png").c_str())) << n;
        EXPECT_FALSE(exists((cardDir() + n + "_small.png").c_str())) << n;
    }
    const auto session = pool->getSessionImages();
    ASSERT_EQ(2u, session.size());
    EXPECT_EQ(cardDir() + "/KF000007.json", session.begin()->second);
    for (const auto &e : session)
        EXPECT_EQ(1u, pool->getImages().count(e.first));

    const char *text = nullptr;
    int len = 0;
    ASSERT_EQ(0, pool->getSessionMetadata(&text, &len));
    EXPECT_STREQ(meta, text);

    // Stop empties the session metadata but keeps the session's images.
    EXPECT_EQ(0, pool->stopImageSession());
    ASSERT_TRUE(runToState(VROStandalone::S_IDLE));
    EXPECT_EQ(-1, pool->imageThreadRunFlag());
    ASSERT_EQ(0, pool->getSessionMetadata(&text, &len));
    EXPECT_STREQ("", text);
    EXPECT_EQ(2u, pool->getSessionImages().size());

    // The next session starts with an empty list.
    ASSERT_EQ(0, pool->startImageSession());
    EXPECT_TRUE(pool->getSessionImages().empty());
    pool->stopImageSession();
    ASSERT_TRUE(runToState(VROStandalone::S_IDLE));
}

TEST_F(ImagePoolTest, ReducedImagesFollowTheSettings)
{
    card->insert();
    ini2 ini("[ImageProcessing]\nCreateThumbnail=0\nCreateDownsizedImage=1\n[System]\nDeviceSerNo=SN42\n", 0);
    ASSERT_EQ(0, pool->setParams(&ini));
    ASSERT_TRUE(startPool());
    ASSERT_EQ(0, pool->startImageSession());
    source.add(ImageInfoSource::INFO_JSON);
    ASSERT_TRUE(makeImages(1));
    const std::string base = card->folder() + "/SN42/KF000001";
    EXPECT_TRUE(exists((base + ".png").c_str()));
    EXPECT_FALSE(exists((base + "_thumb.png").c_str()));
    EXPECT_TRUE(exists((base + "_small.png").c_str()));
    pool->stopImageSession();
    ASSERT_TRUE(runToState(VROStandalone::S_IDLE));
}

TEST_F(ImagePoolTest, NewImageNeverOverwritesAStoredOne)
{
    card->insert();
    storeImage(cardDir(), 3, "{\"old\":3}");
    statistic.imageCount = 3; // counters reset below the stored numbers
    ASSERT_TRUE(startPool());
    // A file of number 4 that came after the listing.
    writeFile(cardDir() + "/KF000004_thumb.png", "orphan");
    ASSERT_EQ(0, pool->startImageSession());
    source.add(ImageInfoSource::INFO_JSON);
    ASSERT_TRUE(makeImages(1));
    EXPECT_EQ("{\"old\":3}", readFile(cardDir() + "/KF000003.json"));
    EXPECT_EQ("orphan", readFile(cardDir() + "/KF000004_thumb.png"));
    EXPECT_EQ(cardDir() + "/KF000005.json", pool->getSessionImages().begin()->second);
    EXPECT_EQ(4u, statistic.imageCount.load());
    pool->stopImageSession();
    ASSERT_TRUE(runToState(VROStandalone::S_IDLE));
}

TEST_F(ImagePoolTest, RefusedRecordsKeepTheCounterAndAFullCardFallsBackToInternalStorage)
{
    card->insert();
    ASSERT_TRUE(startPool());
    statistic.imageCount = 5;
    ASSERT_EQ(0, pool->startImageSession());

    Json::Value bad;
    bad["Fail"] = "init";
    source.add(ImageInfoSource::INFO_INI2);
    source.add(ImageInfoSource::INFO_JSON, bad);
    source.add(99);
    ASSERT_TRUE(runUntil([&] { return source.size() == 0 && pool->generationFlag() == 0; }));
    EXPECT_EQ(3, source.dropped);
    pool->execute();
    EXPECT_EQ(VROStandalone::WARN_IMAGE_FAILED, pool->getWarning());
    EXPECT_EQ(5u, statistic.imageCount.load());
    EXPECT_TRUE(pool->getSessionImages().empty());

    // A full card: the write fails; the plate is kept in internal storage
    // and the warning tells that the card took it not.
    // A new session clears the warning.
    pool->stopImageSession();
    ASSERT_TRUE(runToState(VROStandalone::S_IDLE));
    ASSERT_EQ(0, pool->startImageSession());
    EXPECT_EQ(0, pool->getWarning());
    card->setFull(true);
    source.add(ImageInfoSource::INFO_JSON);
    ASSERT_TRUE(makeImages(1));
    pool->execute();
    EXPECT_EQ(VROStandalone::WARN_IMAGE_FAILED, pool->getWarning());
    EXPECT_EQ(6u, statistic.imageCount.load());
    EXPECT_FALSE(exists((cardDir() + "/KF000005.json").c_str()));
    EXPECT_EQ(internalDir() + "/KF000005.json", pool->getSessionImages().begin()->second);
    const std::string log = logText();
    EXPECT_NE(std::string::npos, log.find("metadata format ini2 is not supported anymore")) << log;
    EXPECT_NE(std::string::npos, log.find("metadata format (type=99) is unknown")) << log;
    EXPECT_NE(std::string::npos, log.find("Could not create image")) << log;

    pool->stopImageSession();
    ASSERT_TRUE(runToState(VROStandalone::S_IDLE));
}

TEST_F(ImagePoolTest, FailedMountIsNoCardAndNothingGoesToTheBareMountPoint)
{
    storeImage(card->folder() + "/orvalo", 1);
    card->insert();
    card->breakCard(EIO);
    ASSERT_TRUE(startPool());
    EXPECT_FALSE(pool->isMounted());
    EXPECT_STREQ("", gStoragePath);
    EXPECT_TRUE(pool->getImages().empty());
    EXPECT_NE(std::string::npos, logText().find("mounting /dev/mmcblk1p1 failed with 5"));

    // No retry every 2 s while the same card sits in the slot.
    ASSERT_TRUE(cardTest());
    EXPECT_FALSE(pool->isMounted());

    // A session without a card keeps its images in internal storage.
    ASSERT_EQ(0, pool->startImageSession());
    source.add(ImageInfoSource::INFO_JSON);
    ASSERT_TRUE(makeImages(1));
    EXPECT_EQ(internalDir() + "/KF000001.json", pool->getSessionImages().begin()->second);
    EXPECT_FALSE(exists(scannerPath("/mnt/card/orvalo").c_str()));
    pool->stopImageSession();
    ASSERT_TRUE(runToState(VROStandalone::S_IDLE));

    // Pulled, mended and put back: now it is mounted and listed.
    card->remove();
    ASSERT_TRUE(cardTest());
    card->breakCard(0);
    card->insert();
    ASSERT_TRUE(cardTest());
    EXPECT_TRUE(pool->isMounted());
    EXPECT_EQ(2u, pool->getImages().size());
}

// A storage folder with ".." parts maps to no folder at all: the plate is
// not written anywhere (above all not below the file system's root) and
// the warning tells.
TEST_F(ImagePoolTest, RefusedStorageFolderWritesNoImage)
{
    ini2 settings;
    settings.set("Storage", "TempPath", "/mnt/SD1/../..");
    ASSERT_EQ(0, pool->setParams(&settings));
    ASSERT_TRUE(startPool());
    ASSERT_EQ(0, pool->startImageSession());
    source.add(ImageInfoSource::INFO_JSON);
    ASSERT_TRUE(runUntil([&] { return source.size() == 0 && pool->generationFlag() == 0; }));
    pool->execute();
    EXPECT_EQ(VROStandalone::WARN_IMAGE_FAILED, pool->getWarning());
    EXPECT_TRUE(pool->getSessionImages().empty());
    EXPECT_TRUE(genLog.generated.empty());
    EXPECT_NE(std::string::npos, logText().find("no usable image folder"));
    pool->stopImageSession();
    ASSERT_TRUE(runToState(VROStandalone::S_IDLE));
}

TEST_F(ImagePoolTest, RealGeneratorWritesTheSetAndTakesMetadataChanges)
{
    using namespace imgtest;
    card->insert();
    ASSERT_TRUE(startPool());
    pool->setGeneratorFactory(nullptr);

    const std::string temp = scannerPath("/tmp/scan.tmp");
    mkdir_ex2(temp.c_str());
    Stream stream;
    const int64_t filepos = stream.bytePos();
    for (int y = 0; y < 4; ++y)
        stream.sol().pixels({100, 200, 300, 400, 500, 600});
    stream.eot();
    stream.writeTo(temp);
    source.add(ImageInfoSource::INFO_JSON, record(0, 5, 4, filepos, temp));

    ASSERT_EQ(0, pool->startImageSession());
    ASSERT_TRUE(makeImages(1));
    const std::string base = cardDir() + "/KF000001";
    EXPECT_TRUE(exists((base + ".png").c_str()));
    EXPECT_TRUE(exists((base + "_thumb.png").c_str()));
    const long id = pool->getSessionImages().begin()->first;
    EXPECT_EQ(base + ".json", pool->getSessionImages().begin()->second);

    // Side files are strict JSON to their last byte, fresh and changed.
    Json::Value strict;
    std::string errors;
    EXPECT_TRUE(parseStrict(base + ".json", &strict, &errors)) << errors;
    const char change[] = "{\"OperatorsName\":\"changed-by-test\"}";
    ASSERT_EQ(0, pool->changeImageMetaData(id, change, sizeof change));
    EXPECT_EQ("changed-by-test", parseFile(base + ".json")["OperatorsName"].asString());
    EXPECT_TRUE(parseFile(base + ".json").isMember("AdditionalScanInfo"));
    EXPECT_NE(std::string::npos, readFile(base + ".png").find("changed-by-test"));
    EXPECT_TRUE(parseStrict(base + ".json", &strict, &errors)) << errors;
    EXPECT_TRUE(hiddenFiles(cardDir()).empty());

    pool->stopImageSession();
    ASSERT_TRUE(runToState(VROStandalone::S_IDLE));

    // A side file of the older form, with a zero byte behind the text, is
    // still listed, read and changed (and then written in the new form).
    writeFile(base + ".json", readFile(base + ".json") + std::string(1, '\0'));
    card->remove();
    ASSERT_TRUE(cardTest());
    card->insert();
    ASSERT_TRUE(cardTest());
    const long again = idOf(base + ".json");
    ASSERT_GE(again, 1);
    const char *text = nullptr;
    int len = 0;
    ASSERT_EQ(0, pool->getImageMetaData(again, &text, &len));
    EXPECT_EQ(static_cast<size_t>(len), strlen(text) + 1);
    EXPECT_EQ("changed-by-test", parseFile(base + ".json")["OperatorsName"].asString());
    const char second[] = "{\"OperatorsName\":\"second\"}";
    ASSERT_EQ(0, pool->changeImageMetaData(again, second, sizeof second));
    EXPECT_TRUE(parseStrict(base + ".json", &strict, &errors)) << errors;
    EXPECT_EQ("second", strict["OperatorsName"].asString());
    std::string inPng;
    ASSERT_EQ(0, readImageMetadataText(base + ".png", &inPng));
    EXPECT_EQ(readFile(base + ".json"), inPng);
}

TEST_F(ImagePoolTest, SearchNeitherFollowsLinksNorTouchesWhatTheyLeadTo)
{
    // A folder outside the storage with an image set, reached by links from
    // inside; a link loop; an image whose side file is a link outside.
    const std::string outside = root + "/outside";
    const std::string outsideJson = storeImage(outside, 9);
    const std::string dir = internalDir();
    const std::string real = storeImage(dir, 1);
    ASSERT_EQ(0, symlink(outside.c_str(), (dir + "/elsewhere").c_str()));
    ASSERT_EQ(0, symlink("..", (dir + "/loop").c_str()));
    writeFile(dir + "/KF000002.png", "png");
    ASSERT_EQ(0, symlink(outsideJson.c_str(), (dir + "/KF000002.json").c_str()));
    writeFile(outside + "/KF000003.json", "{}");
    writeFile(dir + "/KF000003.json", "{}");
    ASSERT_EQ(0, symlink((outside + "/KF000009.png").c_str(), (dir + "/KF000003.png").c_str()));

    ASSERT_TRUE(startPool());
    const auto listed = pool->getImages();
    ASSERT_EQ(1u, listed.size());
    EXPECT_EQ(real, listed.begin()->second);
    EXPECT_EQ(0, pool->removeImage(listed.begin()->first));
    for (const char *f : {"/KF000009.png", "/KF000009.json", "/KF000003.json"})
        EXPECT_TRUE(exists((outside + f).c_str())) << f;
    struct stat st;
    EXPECT_EQ(0, lstat((dir + "/KF000003.png").c_str(), &st));
}

TEST_F(ImagePoolTest, ListingRemovesOrCompletesWhatACrashLeft)
{
    using namespace imgtest;
    const std::string temp = scannerPath("/tmp/scan.tmp");
    mkdir_ex2(temp.c_str());
    Stream stream;
    for (int y = 0; y < 4; ++y)
        stream.sol().pixels({100, 200, 300, 400});
    stream.sol().eot();
    stream.writeTo(temp);
    // A whole image set of the real generator, numbered n, in dir.
    auto makeSet = [&](const std::string &dir, int n) {
        char name[16];
        snprintf(name, sizeof name, "/KF%06d", n);
        ImageGenerator gen;
        gen.enableThumbnailCreation(true);
        Json::Value rec = record(0, 3, 4, 0, temp);
        gen.Init(rec);
        EXPECT_EQ(0, gen.generateImage((dir + name).c_str()));
        return dir + name;
    };
    card->insert();
    LogCapture log;
    for (const std::string &dir : {cardDir(), internalDir()}) {
        // Killed while writing: only temporary files.
        writeFile(dir + "/.KF000001.png.tmpAb12Cd", "part");
        writeFile(dir + "/.KF000001.json.tmpXy34Ef", "{");
        // Killed between the renames of a new set: whole PNG and thumbnail,
        // no side file.
        const std::string whole = makeSet(dir, 2);
        unlink((whole + ".json").c_str());
        // A PNG cut short without side file, with its thumbnail.
        const std::string cut = makeSet(dir, 3);
        unlink((cut + ".json").c_str());
        ASSERT_EQ(0, truncate((cut + ".png").c_str(), 100));
        // A lone reduced image.
        writeFile(dir + "/KF000004_small.png", "small");
        // Killed between the two renames of a metadata change: the new side
        // file in place, the new image whole beside the old one.
        const std::string changed = makeSet(dir, 5);
        const std::string newText = "{\"PatientName\":\"New\"}\n";
        std::string part;
        ImageGenerator gen;
        ASSERT_EQ(0, gen.rewriteMetaData(changed + ".png", newText, &part));
        writeFile(changed + ".json", newText);
    }
    // A file of the user's that only looks a little like ours stays.
    writeFile(card->folder() + "/.hidden.tmpAb12Cd", "mine");

    ASSERT_TRUE(startPool());
    for (const std::string &dir : {cardDir(), internalDir()}) {
        EXPECT_EQ((std::vector<std::string>{}), hiddenFiles(dir)) << dir;
        // Completed: listed, with a strict side file from the image's
        // metadata that names the set's files.
        Json::Value side;
        std::string errors;
        ASSERT_TRUE(parseStrict(dir + "/KF000002.json", &side, &errors)) << errors;
        EXPECT_EQ(scannerUnmapPath(dir + "/KF000002.png"), side["AdditionalScanInfo"]["PathImage"].asString());
        EXPECT_EQ(scannerUnmapPath(dir + "/KF000002_thumb.png"),
                  side["AdditionalScanInfo"]["PathImageThumb"].asString());
        EXPECT_EQ("Scanner 1", side["ManufacturerModelName"].asString());
        EXPECT_GE(idOf(dir + "/KF000002.json"), 1);
        // Removed.
        for (const char *f : {"/KF000003.png", "/KF000003_thumb.png", "/KF000004_small.png"})
            EXPECT_FALSE(exists((dir + f).c_str())) << dir << f;
        // The change completed: the image holds the side file's text.
        std::string inPng;
        ASSERT_EQ(0, readImageMetadataText(dir + "/KF000005.png", &inPng));
        EXPECT_EQ("{\"PatientName\":\"New\"}\n", inPng);
    }
    EXPECT_TRUE(exists((card->folder() + "/.hidden.tmpAb12Cd").c_str()));
    EXPECT_EQ(4u, pool->getImages().size()); // numbers 2 and 5 in either folder
    EXPECT_TRUE(LogCapture::has("removed temporary file", 4)) << LogCapture::dump();
    EXPECT_TRUE(LogCapture::has("completed image", 4));
    EXPECT_TRUE(LogCapture::has("removed incomplete image file", 4));
    EXPECT_TRUE(LogCapture::has("completed the metadata change", 4));
}

TEST_F(ImagePoolTest, CardMountedAlreadyCountsAsMounted)
{
    const std::string onCard = storeImage(cardDir(), 4);
    card->insert();
    ASSERT_EQ(0, card->mount("/dev/mmcblk1p1", "/mnt/card", "vfat", ""));
    ASSERT_TRUE(startPool());
    EXPECT_TRUE(pool->isMounted());
    EXPECT_GE(idOf(onCard), 1);
    EXPECT_NE(std::string::npos, logText().find("assuming /dev/mmcblk1p1 it is already mounted"));
}

TEST_F(ImagePoolTest, RecoverySavesTheWaitingImagesToInternalStorage)
{
    card->insert();
    ASSERT_TRUE(startPool());
    source.add(ImageInfoSource::INFO_JSON);
    EXPECT_EQ(VROStandalone::S_IDLE, pool->recoverImages());
    ASSERT_TRUE(makeImages(1));
    EXPECT_EQ(internalDir() + "/KF000001.json", pool->getSessionImages().begin()->second);
    EXPECT_FALSE(exists((cardDir() + "/KF000001.png").c_str()));
    EXPECT_NE(VROStandalone::S_IDLE, pool->recoverImages()); // refused outside IDLE
    pool->stopImageSession();
    ASSERT_TRUE(runToState(VROStandalone::S_IDLE));

    // Listed again, the recovered image is a lost image.
    card->remove();
    ASSERT_TRUE(cardTest());
    ASSERT_EQ(1u, pool->getLostImages().size());
    EXPECT_EQ(internalDir() + "/KF000001.json", pool->getLostImages().begin()->second);
}

TEST_F(ImagePoolTest, StaleStopCommandDoesNotKeepThePoolBusy)
{
    pool->Init(0);
    pool->execute(); // ENTRY of INIT
    pool->execute(); // to COLLECT_IMAGE_INFORMATION
    ASSERT_EQ(VROStandalone::S_COLLECT_IMAGE_INFORMATION, pool->getState());
    EXPECT_EQ(-22, pool->startImageSession());
    pool->stopImageSession();
    ASSERT_TRUE(runToState(VROStandalone::S_IDLE));
    EXPECT_EQ(0, pool->isBusy());
}

TEST_F(ImagePoolTest, StopWhileAnImageIsBegunLetsItCompleteAndOnlyTheEndOfThePoolGivesItUp)
{
    ASSERT_TRUE(startPool());
    GatedInfoSource gated;
    std::atomic<int> waits{0};
    // The pool's threads end before the queue and the counter go.
    struct PoolEnd {
        std::unique_ptr<VROStandalone> &p;
        ~PoolEnd() { p.reset(); }
    } poolEnd{pool};
    pool->setImageInfoSource(&gated);
    pool->setGeneratorFactory([&] { return lateRowsGenerator(&waits, true); });
    ASSERT_EQ(0, pool->startImageSession());
    ASSERT_TRUE(runUntil([&] { return pool->getState() == VROStandalone::S_STANDALONE_ACTIVE; }));

    // The stop is taken while the thread has the record but has not yet
    // flagged the generation; the image then begins with the thread told
    // to stop, and must still be made.
    gated.add(ImageInfoSource::INFO_JSON, imgtest::record(0, 1, 2, 0, "unused", imgtest::mode({{"Deflash", "0"}})));
    ASSERT_TRUE(runUntil([&] { return gated.holding.load(); }));
    ASSERT_EQ(0, pool->generationFlag());
    std::thread opener([&] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (pool->imageThreadRunFlag() != 0 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        gated.open = true;
    });
    pool->stopImageSession();
    pool->execute(); // takes the stop and joins the imaging thread
    opener.join();
    EXPECT_EQ(VROStandalone::S_IDLE, pool->getState());
    EXPECT_GT(waits.load(), 0);
    EXPECT_EQ(1, gated.dropped);
    ASSERT_EQ(1u, pool->getSessionImages().size());
    EXPECT_EQ(internalDir() + "/KF000001.json", pool->getSessionImages().begin()->second);
    EXPECT_TRUE(exists((internalDir() + "/KF000001.png").c_str()));
    EXPECT_EQ(2u, statistic.imageCount.load());
    pool->execute();
    EXPECT_EQ(0, pool->getWarning());

    // Destroying the pool gives up an image whose rows never come, at once
    // rather than after the row timeout.
    waits = 0;
    gated.open = true;
    pool->setGeneratorFactory([&] { return lateRowsGenerator(&waits, false); });
    ASSERT_EQ(0, pool->startImageSession());
    ASSERT_TRUE(runUntil([&] { return pool->getState() == VROStandalone::S_STANDALONE_ACTIVE; }));
    gated.add(ImageInfoSource::INFO_JSON, imgtest::record(0, 1, 2, 0, "unused", imgtest::mode({{"Deflash", "0"}})));
    ASSERT_TRUE(runUntil([&] { return waits.load() > 0; }));
    const auto t0 = std::chrono::steady_clock::now();
    pool.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
    EXPECT_FALSE(exists((internalDir() + "/KF000002.png").c_str()));
}

// The pool logs the session metadata it is given, with the patient and
// operator values shown as "****" only.
// The property server serves clients before the main loop's first pass:
// metadata stored before the pool's first step survives its start.
TEST_F(ImagePoolTest, SessionMetadataStoredBeforeTheFirstStepIsKept)
{
    const char meta[] = "{\"PatientName\":\"Doe^Jane\"}";
    ASSERT_EQ(0, pool->setSessionMetadata(meta, sizeof meta));
    pool->execute();
    ASSERT_TRUE(startPool());
    const char *text = nullptr;
    int len = 0;
    ASSERT_EQ(0, pool->getSessionMetadata(&text, &len));
    EXPECT_STREQ(meta, text);
    EXPECT_EQ(static_cast<int>(sizeof meta), len);
}

TEST_F(ImagePoolTest, SessionMetadataIsLoggedWithoutPatientData)
{
    ASSERT_TRUE(startPool());
    const std::string meta = R"({"PatientName":"Doe^Jane","PatientID":"P-4711","OperatorsName":["Smith"],"X":1})";
    ASSERT_EQ(0, pool->setSessionMetadata(meta.c_str(), static_cast<int>(meta.size())));
    const char *text = nullptr;
    int len = 0;
    ASSERT_EQ(0, pool->getSessionMetadata(&text, &len));
    EXPECT_EQ(meta, text);
    const std::string log = logText();
    EXPECT_NE(std::string::npos,
              log.find("setSessionMetadata data: 79 bytes, members OperatorsName, PatientID, PatientName, X"))
        << log;
    for (const char *secret : {"Doe", "P-4711", "Smith"})
        EXPECT_EQ(std::string::npos, log.find(secret)) << secret;
}

TEST_F(ImagePoolTest, MetadataIsReadAndChangedMemberByMember)
{
    const std::string stored = "{\"OperatorsName\":\"old\",\"Patient\":{\"Name\":\"Doe\",\"Id\":7},\"Mode\":3}";
    const std::string json = storeImage(internalDir(), 1, stored);
    ASSERT_TRUE(startPool());
    const long id = idOf(json);
    ASSERT_GE(id, 1);

    const char *text = nullptr;
    int len = 0;
    EXPECT_EQ(-17, pool->getImageMetaData(id + 100, &text, &len));
    EXPECT_EQ(0, len);
    ASSERT_EQ(0, pool->getImageMetaData(id, &text, &len));
    EXPECT_EQ(stored, text);
    EXPECT_EQ(static_cast<int>(stored.size()) + 1, len);

    const char change[] = "{\"OperatorsName\":\"new\"}";
    EXPECT_EQ(-17, pool->changeImageMetaData(id + 100, change, sizeof change));
    ASSERT_EQ(0, pool->changeImageMetaData(id, change, sizeof change));
    Json::Value now;
    std::istringstream(readFile(json)) >> now;
    EXPECT_EQ("new", now["OperatorsName"].asString());
    EXPECT_EQ("Doe", now["Patient"]["Name"].asString());
    EXPECT_EQ(7, now["Patient"]["Id"].asInt());
    EXPECT_EQ(3, now["Mode"].asInt());
    ASSERT_EQ(1u, genLog.updated.size());
    EXPECT_EQ(json, genLog.updated[0]);

    // A text beyond 1 MB is refused.
    const std::string huge = "{\"OperatorsName\":\"" + std::string(VROStandalone::kMaxMetadataText, 'x') + "\"}";
    EXPECT_EQ(-11, pool->changeImageMetaData(id, huge.c_str(), static_cast<int>(huge.size())));
    EXPECT_EQ(1u, genLog.updated.size());

    // Text that is no JSON object changes nothing.
    const std::string before = readFile(json);
    for (const char *bad : {"{\"OperatorsName\":", "[1,2]", "not json"})
        EXPECT_EQ(-11, pool->changeImageMetaData(id, bad, static_cast<int>(strlen(bad)))) << bad;
    EXPECT_EQ(before, readFile(json));

    // Nor is a stored file that does not parse overwritten.
    writeFile(json, "{broken");
    EXPECT_EQ(-11, pool->changeImageMetaData(id, change, sizeof change));
    EXPECT_EQ("{broken", readFile(json));
    EXPECT_EQ(1u, genLog.updated.size());

    // A listed image whose side file went missing.
    unlink(json.c_str());
    EXPECT_EQ(-1, pool->getImageMetaData(id, &text, &len));
    EXPECT_EQ(-1, pool->changeImageMetaData(id, change, sizeof change));
}

TEST_F(ImagePoolTest, RemovingAnImageDeletesItsFilesOrReportsWhatStayed)
{
    const std::string first = storeImage(internalDir(), 1);
    writeFile(internalDir() + "/KF000001_thumb.png", "t");
    const std::string second = storeImage(internalDir(), 2);
    // A thumbnail that cannot be deleted (a folder in its place).
    writeFile(internalDir() + "/KF000002_thumb.png/x", "x");
    ASSERT_TRUE(startPool());
    const long id1 = idOf(first), id2 = idOf(second);

    EXPECT_EQ(-17, pool->removeImage(999));
    // No downsized image: still a success.
    EXPECT_EQ(0, pool->removeImage(id1));
    for (const char *s : {".json", ".png", "_thumb.png"})
        EXPECT_FALSE(exists((internalDir() + "/KF000001" + s).c_str())) << s;
    EXPECT_EQ(0u, pool->getImages().count(id1));
    EXPECT_EQ(0u, pool->getLostImages().count(id1));

    EXPECT_NE(0, pool->removeImage(id2));
    EXPECT_TRUE(exists(second.c_str()));
    EXPECT_EQ(1u, pool->getImages().count(id2));
    EXPECT_NE(std::string::npos, logText().find("KF000002_thumb.png can not delete from sd card"));
}

TEST_F(ImagePoolTest, ReportShowsTheStorage)
{
    card->insert();
    ASSERT_TRUE(startPool());
    storeImage(internalDir(), 1);
    EXPECT_EQ(-2, pool->report(nullptr, 0, 9));

    card->setFull(true);
    ini2 ini;
    ASSERT_EQ(0, pool->report(&ini, 0, 9));
    char section[256] = "";
    pool->GetReportSection(section, sizeof section);
    char value[1024] = "";
    struct Expect {
        const char *key;
        std::string value;
    } expected[] = {
        {"ImagePath", scannerUnmapPath(card->folder())},
        {"FileSystem", "vfat"},
        {"MediaAvaileCheck", "/sys/block/mmcblk1"},
        {"MediaDevice", "/dev/mmcblk1p1"},
        {"MediaMountPoint", "/mnt/card"},
        {"StorageAvailable", "1"},
        {"StorageSpaceFree", "0 MByte"},
        {"SessionImageCount", "0"},
        {"StandbyImageCount", "0"},
    };
    for (const Expect &e : expected) {
        value[0] = 0;
        EXPECT_EQ(0, ini.get(section, e.key, value)) << e.key;
        EXPECT_EQ(e.value, value) << e.key;
    }
    EXPECT_EQ(1, ini.find(section, "StorageSpaceFreeInternal"));

    // Level 5: the counts, not the paths; no free space without a card.
    card->remove();
    ASSERT_TRUE(cardTest());
    ini2 brief;
    ASSERT_EQ(0, pool->report(&brief, 0, 5));
    EXPECT_EQ(0, brief.find(section, "ImagePath"));
    EXPECT_EQ(0, brief.find(section, "StorageSpaceFree"));
    ASSERT_EQ(0, brief.get(section, "StandbyImageCount", value));
    EXPECT_STREQ("1", value);
    ASSERT_EQ(0, brief.get(section, "StorageAvailable", value));
    EXPECT_STREQ("0", value);
}

TEST_F(ImagePoolTest, UnfinishedScanOfACrashBecomesLostImagesAndItsFileIsFreed)
{
    // The raw file of a scan that a crash broke off: two plates side by
    // side, the first of them stored before the crash, and a third plate cut
    // after 16 of its lines.
    streamgen::Options o;
    o.pixLine = 200;
    streamgen::SyntheticScan scan(o);
    scan.config(R"({"AdditionalScanInfo":{"PixLine":200,"SlotCount":1},"ImagerPixelSpacing":[0.1,0.1],)"
                R"("AcquisitionModeContent":{"MinImageArea":"0","MaxImageRatio":"1000","Deflash":"0"},)"
                R"("PatientName":"Doe^Crash"})");
    scan.scan({{10, 3, 30, 20}, {100, 3, 40, 20}}, 25);
    scan.scan({{20, 30, 50, 40}}, 45);
    const std::string raw = "/mnt/SD1/default.tmp_0";
    const std::vector<uint8_t> &bytes = scan.filtered();
    writeFile(scannerPath(raw), std::string(bytes.begin(), bytes.end()));
    Json::Value first;
    first["AdditionalScanInfo"]["PathTempfile"] = raw;
    const auto e = scan.expected();
    first["AdditionalScanInfo"]["Filepos"] = static_cast<Json::Int64>(e[0].filepos);
    first["AdditionalScanInfo"]["X_anf"] = e[0].xAnf;
    first["AdditionalScanInfo"]["Y_anf"] = e[0].yAnf;
    first["AdditionalScanInfo"]["X_end"] = e[0].xEnd;
    first["AdditionalScanInfo"]["Y_end"] = e[0].yEnd;
    ASSERT_EQ(0, markPlateStored(first));
    // A file of another name in the folder is none of the scans.
    writeFile(scannerPath("/mnt/SD1/default.tmp_x"), "other");

    statistic.imageCount = 5;
    pool->setGeneratorFactory(nullptr);
    LogCapture log;
    ASSERT_TRUE(startPool());

    // The two plates not stored are lost images in internal storage now.
    const auto lost = pool->getLostImages();
    ASSERT_EQ(2u, lost.size()) << logText() << LogCapture::dump();
    std::vector<std::pair<int, int>> sizes;
    for (const auto &l : lost) {
        Json::Value side;
        std::string errors;
        ASSERT_TRUE(imgtest::parseStrict(l.second, &side, &errors)) << errors;
        EXPECT_EQ("Doe^Crash", side["PatientName"].asString());
        const std::string base = l.second.substr(0, l.second.size() - 5);
        pngcheck::Image img = pngcheck::read(base + ".png");
        ASSERT_TRUE(img.ok) << base;
        sizes.emplace_back(img.width, img.height);
        EXPECT_TRUE(exists((base + "_thumb.png").c_str()));
    }
    std::sort(sizes.begin(), sizes.end());
    EXPECT_EQ((std::vector<std::pair<int, int>>{{40, 20}, {50, 16}}), sizes);
    EXPECT_EQ(internalDir() + "/KF000005.json", lost.begin()->second);
    EXPECT_EQ(7u, statistic.imageCount.load());
    EXPECT_EQ(pool->getImages(), lost);
    // The file and its journal are gone, so its name is free again.
    EXPECT_FALSE(exists(scannerPath(raw).c_str()));
    EXPECT_FALSE(exists(scannerPath(rawFileJournal(raw)).c_str()));
    EXPECT_TRUE(exists(scannerPath("/mnt/SD1/default.tmp_x").c_str()));
    EXPECT_NE(std::string::npos, logText().find("holds a scan that was not finished")) << logText();

    // Listed again, or started again: nothing more is made.
    card->insert();
    ASSERT_TRUE(cardTest());
    EXPECT_EQ(2u, pool->getLostImages().size());
    pool.reset(new VROStandalone());
    pool->setStorageCard(card.get());
    pool->connect(nullptr, &statistic);
    pool->setImageInfoSource(&source);
    ASSERT_TRUE(startPool());
    EXPECT_EQ(2u, pool->getLostImages().size());
    EXPECT_EQ(7u, statistic.imageCount.load());
}

// A plate of the replay that cannot be made into an image: its scan is not
// deleted with the file, but set aside where the next replay passes it over.
TEST_F(ImagePoolTest, RawFileWithAPlateThatCannotBeMadeIsKeptAside)
{
    streamgen::Options o;
    o.pixLine = 200;
    streamgen::SyntheticScan scan(o);
    scan.config(R"({"AdditionalScanInfo":{"PixLine":200,"SlotCount":1},"ImagerPixelSpacing":[0.1,0.1],)"
                R"("AcquisitionModeContent":{"MinImageArea":"0","MaxImageRatio":"1000"},"Fail":"init"})");
    scan.scan({{10, 3, 30, 20}}, 25);
    const std::string raw = "/mnt/SD1/default.tmp_2";
    const std::vector<uint8_t> &bytes = scan.filtered();
    writeFile(scannerPath(raw), std::string(bytes.begin(), bytes.end()));
    writeFile(scannerPath(rawFileJournal(raw)), "1 2 3 4 5\n");

    LogCapture log;
    ASSERT_TRUE(startPool());
    EXPECT_TRUE(pool->getLostImages().empty());
    EXPECT_FALSE(exists(scannerPath(raw).c_str()));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), readFile(scannerPath(raw + ".failed")));
    EXPECT_TRUE(exists(scannerPath(rawFileJournal(raw + ".failed")).c_str()));
    EXPECT_NE(std::string::npos, logText().find("default.tmp_2 is kept as /mnt/SD1/default.tmp_2.failed")) << logText();

    // Started again: the set-aside scan is not replayed.
    pool.reset(new VROStandalone());
    pool->setStorageCard(card.get());
    pool->connect(nullptr, &statistic);
    pool->setImageInfoSource(&source);
    pool->setGeneratorFactory([this] { return std::unique_ptr<ImageGenerator>(new FakeGenerator(&genLog)); });
    ASSERT_TRUE(startPool());
    EXPECT_TRUE(genLog.generated.empty());
    EXPECT_TRUE(exists(scannerPath(raw + ".failed").c_str()));
}

TEST_F(ImagePoolTest, StoredPlateIsEnteredInTheJournalOfItsRawFile)
{
    card->insert();
    ASSERT_TRUE(startPool());
    const std::string raw = "/mnt/SD1/default.tmp_3";
    writeFile(scannerPath(raw), "stream");
    Json::Value rec = imgtest::record(0, 9, 4, 128, raw);
    source.add(ImageInfoSource::INFO_JSON, rec);
    ASSERT_EQ(0, pool->startImageSession());
    ASSERT_TRUE(makeImages(1));
    EXPECT_EQ(std::set<std::string>{plateKey(rec)}, storedPlates(raw));
    pool->stopImageSession();
    ASSERT_TRUE(runToState(VROStandalone::S_IDLE));
}

} // namespace
