// The card image cache against the small test controller: which ids are
// fetched (counted at the controller), what the change test answers after
// invalidate and update, and a failed list or metadata read.
#include <gtest/gtest.h>

#include "messagecapture.h"
#include "peercommand.h"
#include "scannerimagecache.h"

namespace {

class ImageCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scanner.open());
        scanner.peer.device.setBytes("SaImageMetaData", ScannerPeer::text("{\"PatientID\":\"P-1\"}"));
        cache->invalidateAll();
        scanner.fetchedIds();
    }
    void TearDown() override { cache->invalidateAll(); }

    QList<int> cachedIds() const
    {
        QList<int> ids;
        for (const ImageData &d : cache->getImageList())
            ids.append(d.getUuid());
        return ids;
    }

    PeerCommand scanner;
    ScannerImageCache *cache = ScannerImageCache::getInstance();
    MessageCapture log;
};

TEST_F(ImageCacheTest, RefreshFetchesOnlyNewIds)
{
    // An empty card and an empty cache: nothing changed.
    scanner.setImageIds({});
    EXPECT_FALSE(cache->testIfChanged());
    cache->refresh();
    EXPECT_TRUE(cache->getImageList().isEmpty());

    scanner.setImageIds({7, 3, 5});
    EXPECT_TRUE(cache->testIfChanged());
    EXPECT_TRUE(scanner.fetchedIds().isEmpty()) << "the change test fetches no metadata";
    cache->refresh();
    EXPECT_EQ(scanner.fetchedIds(), (QList<int>{7, 3, 5}));
    EXPECT_EQ(cachedIds(), (QList<int>{3, 5, 7})) << "ascending ids";
    EXPECT_EQ(cache->getImageList().first().patientId.getRecord().value, QStringLiteral("P-1"));
    EXPECT_FALSE(cache->testIfChanged());

    // Same number of images, one id differs: changed; the refresh fetches
    // the new one only and drops the deleted one.
    scanner.setImageIds({3, 5, 9});
    EXPECT_TRUE(cache->testIfChanged());
    cache->refresh();
    EXPECT_EQ(scanner.fetchedIds(), (QList<int>{9}));
    EXPECT_EQ(cachedIds(), (QList<int>{3, 5, 9}));

    // A deletion on the card: dropped without a fetch.
    scanner.setImageIds({3, 9});
    cache->refresh();
    EXPECT_TRUE(scanner.fetchedIds().isEmpty());
    EXPECT_EQ(cachedIds(), (QList<int>{3, 9}));
}

TEST_F(ImageCacheTest, InvalidateAndUpdateAreFeltAtTheNextCheck)
{
    scanner.setImageIds({3, 5});
    cache->refresh();
    scanner.fetchedIds();

    // A changed record reaches the cache through update only.
    ImageData edited = cache->getImageList().first();
    edited.patientId.setValue(QStringLiteral("P-2"));
    cache->update(3, edited);
    EXPECT_FALSE(cache->testIfChanged());
    cache->refresh();
    EXPECT_TRUE(scanner.fetchedIds().isEmpty());
    EXPECT_EQ(cache->getImageList().first().patientId.getRecord().value, QStringLiteral("P-2"));

    // Invalidated while still on the card: changed, and fetched again.
    cache->invalidate(5);
    EXPECT_TRUE(cache->testIfChanged());
    cache->refresh();
    EXPECT_EQ(scanner.fetchedIds(), (QList<int>{5}));
    EXPECT_FALSE(cache->testIfChanged());

    // An update of an id the card lacks: changed, and gone at the refresh.
    cache->update(11, ImageData());
    EXPECT_EQ(cachedIds().size(), 3);
    EXPECT_TRUE(cache->testIfChanged());
    cache->refresh();
    EXPECT_EQ(cachedIds(), (QList<int>{3, 5}));
}

TEST_F(ImageCacheTest, FailedReadsKeepWhatIsCached)
{
    scanner.setImageIds({3, 5});
    cache->refresh();
    scanner.fetchedIds();

    // A failed list read is no empty card: nothing changed, nothing dropped.
    scanner.peer.device.refuse("SaImageList", -2343);
    EXPECT_FALSE(cache->testIfChanged());
    cache->refresh();
    EXPECT_EQ(cachedIds(), (QList<int>{3, 5}));
    EXPECT_EQ(log.containing(QStringLiteral("the image list could not be read")).size(), 2);
    scanner.peer.device.refuse("SaImageList", 0);

    // A failed metadata read leaves that image out until the next refresh.
    scanner.setImageIds({3, 5, 8});
    scanner.peer.device.refuse("SaImageMetaData", -2343);
    cache->refresh();
    EXPECT_EQ(cachedIds(), (QList<int>{3, 5}));
    EXPECT_TRUE(cache->testIfChanged());
    scanner.peer.device.refuse("SaImageMetaData", 0);
    scanner.fetchedIds();
    cache->refresh();
    EXPECT_EQ(scanner.fetchedIds(), (QList<int>{8}));
    EXPECT_EQ(cachedIds(), (QList<int>{3, 5, 8}));
}

TEST_F(ImageCacheTest, NoConnectorIsAnInternalError)
{
    scanner.setImageIds({3});
    cache->refresh();
    AbstractConnector::removeConnector(QStringLiteral("Command"));
    EXPECT_FALSE(cache->testIfChanged());
    cache->refresh();
    EXPECT_EQ(cachedIds(), (QList<int>{3}));
    EXPECT_FALSE(log.containing(QStringLiteral("command")).isEmpty());
}

} // namespace
