// The simulated storage card: presence by its monitor path, mount results
// as the kernel gives them, and the controls of tests and the demo.
#include "scannerpath.h"
#include "storagecard.h"
#include "zqtools.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>

namespace {

class SimulatedCardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/storagecard_test_XXXXXX";
        root = mkdtemp(pattern);
        setenv("SCANNER_ROOT", root.c_str(), 1);
    }
    void TearDown() override
    {
        remove_ex_recursive(root.c_str());
        unsetenv("SCANNER_ROOT");
    }
    std::string root;
};

TEST_F(SimulatedCardTest, MountFollowsPresenceAndFaults)
{
    SimulatedStorageCard card("/sys/block/mmcblk1", "/mnt/simcard");
    const char *mp = "/sys/block/mmcblk1";
    EXPECT_FALSE(card.isPresent(mp));
    EXPECT_EQ(ENODEV, card.mount("/dev/mmcblk1p1", "/mnt/card", "vfat", "errors=continue"));

    card.insert();
    EXPECT_TRUE(card.isPresent(mp));
    EXPECT_TRUE(exists(scannerPath(mp).c_str()));
    card.breakCard(EIO);
    EXPECT_EQ(EIO, card.mount("/dev/mmcblk1p1", "/mnt/card", "vfat", "errors=continue"));
    EXPECT_FALSE(card.isMounted());
    card.breakCard(0);
    EXPECT_EQ(0, card.mount("/dev/mmcblk1p1", "/mnt/card", "vfat", "errors=continue"));
    EXPECT_EQ(EBUSY, card.mount("/dev/mmcblk1p1", "/mnt/card", "vfat", "errors=continue"));
    EXPECT_EQ(1, card.mountCount());
    EXPECT_EQ(scannerPath("/mnt/simcard"), card.mediaFolder("/mnt/card"));
    EXPECT_TRUE(is_directory(card.folder().c_str()));

    // Pulled, the card stays mounted until it is unmounted; its files stay.
    card.remove();
    EXPECT_FALSE(card.isPresent(mp));
    EXPECT_TRUE(card.isMounted());
    EXPECT_EQ(0, card.unmount("/mnt/card"));
    EXPECT_EQ(EINVAL, card.unmount("/mnt/card"));
    EXPECT_TRUE(is_directory(card.folder().c_str()));
}

TEST_F(SimulatedCardTest, FullCardHasNoFreeSpace)
{
    SimulatedStorageCard card;
    card.insert();
    ASSERT_EQ(0, card.mount("/dev/mmcblk1p1", "/mnt/card", "vfat", ""));
    card.setFull(true);
    EXPECT_TRUE(card.isFull());
    EXPECT_EQ(0u, card.freeBytes(card.mediaFolder("/mnt/card")));
}

// Below a path root the scanner's own slot never mounts or unmounts.
TEST_F(SimulatedCardTest, RealSlotRefusesBelowAPathRoot)
{
    LinuxStorageCard card;
    mkdir_ex(scannerPath("/sys/block/mmcblk1").c_str());
    EXPECT_TRUE(card.isPresent("/sys/block/mmcblk1"));
    EXPECT_EQ(EPERM, card.mount("/dev/mmcblk1p1", "/mnt/card", "vfat", "errors=continue"));
    EXPECT_EQ(EPERM, card.unmount("/mnt/card"));
    EXPECT_EQ(scannerPath("/mnt/card"), card.mediaFolder("/mnt/card"));
}

} // namespace
