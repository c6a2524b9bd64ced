#include "scannerpath.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

struct RootGuard {
    explicit RootGuard(const char *root)
    {
        if (root)
            setenv("SCANNER_ROOT", root, 1);
        else
            unsetenv("SCANNER_ROOT");
    }
    ~RootGuard() { unsetenv("SCANNER_ROOT"); }
};

TEST(ScannerPath, WithoutRootPathsStandAsTheyAre)
{
    RootGuard g(nullptr);
    EXPECT_EQ(scannerPath("/opt/device.ini"), "/opt/device.ini");
    EXPECT_EQ(scannerUnmapPath("/opt/device.ini"), "/opt/device.ini");
    EXPECT_EQ(scannerRoot(), "");
}

TEST(ScannerPath, RootPrefixesAbsolutePathsOnce)
{
    RootGuard g("/tmp/sroot/");
    EXPECT_EQ(scannerRoot(), "/tmp/sroot");
    EXPECT_EQ(scannerPath("/opt/device.ini"), "/tmp/sroot/opt/device.ini");
    EXPECT_EQ(scannerPath("/tmp/sroot/opt/x"), "/tmp/sroot/opt/x");
    EXPECT_EQ(scannerPath("/tmp/sroots/x"), "/tmp/sroot/tmp/sroots/x");
    EXPECT_EQ(scannerPath("relative/file"), "relative/file");
    EXPECT_EQ(scannerUnmapPath("/tmp/sroot/mnt/card"), "/mnt/card");
    EXPECT_EQ(scannerUnmapPath("/tmp/sroot"), "/");
    EXPECT_EQ(scannerUnmapPath("/var/x"), "/var/x");
}

} // namespace
