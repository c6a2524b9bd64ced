/*
 * Checks how SCANNER_ROOT moves absolute paths below another folder and back, and which path texts
 * are refused. Each test that maps paths first builds a RootGuard, which sets or clears the
 * variable before the calls and clears it at the end of the scope. The checks for normal form,
 * folder membership and parent parts work on text alone and need no guard.
 */
#include "scannerpath.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Holds the environment for one scope. The destructor clears the variable and does not bring back
// an earlier value, so a test that depends on the root must state it with its own guard.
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
    // The slash at the end of the variable's value is dropped, otherwise joining it with "/opt"
    // would give two slashes.
    EXPECT_EQ(scannerRoot(), "/tmp/sroot");
    EXPECT_EQ(scannerPath("/opt/device.ini"), "/tmp/sroot/opt/device.ini");
    // A path already below the root is not prefixed again, so mapping twice does no harm.
    EXPECT_EQ(scannerPath("/tmp/sroot/opt/x"), "/tmp/sroot/opt/x");
    // The root must match whole path parts: "/tmp/sroots" merely begins with the same letters, so
    // it still gets the prefix.
    EXPECT_EQ(scannerPath("/tmp/sroots/x"), "/tmp/sroot/tmp/sroots/x");
    EXPECT_EQ(scannerPath("relative/file"), "relative/file");
    EXPECT_EQ(scannerUnmapPath("/tmp/sroot/mnt/card"), "/mnt/card");
    // Cutting the root off its own path would leave an empty text, so the result is "/".
    EXPECT_EQ(scannerUnmapPath("/tmp/sroot"), "/");
    EXPECT_EQ(scannerUnmapPath("/var/x"), "/var/x");
}

// A ".." part could climb out of the root (or out of any fixed place): the
// path is refused as the empty text, which names no file.
TEST(ScannerPath, PathsWithParentPartsAreRefused)
{
    for (const char *root : {static_cast<const char *>(nullptr), "/tmp/sroot"}) {
        RootGuard g(root);
        SCOPED_TRACE(root ? root : "no root");
        for (const char *path : {"/opt/../etc/passwd", "..", "../x", "/mnt/card/..", "a/../../b", "/tmp/sroot/../x"})
            EXPECT_EQ(scannerPath(path), "") << path;
        // Only a part that is exactly ".." is refused. Names that contain dots pass, and so does a
        // "." part, although isNormalisedAbsolutePath() refuses that.
        for (const char *path : {"/opt/..x/y", "/opt/x../y", "/opt/.../y", "/opt/./y"})
            EXPECT_NE(scannerPath(path), "") << path;
    }
}

TEST(ScannerPath, PathChecks)
{
    struct Case {
        const char *path;
        bool normalised;
        bool belowLog;
    } cases[] = {
        {"/opt/log/vro.log", true, true},
        {"/opt/log/a/b.log", true, true},
        {"/opt/log", true, false},
        {"/opt/logs/x", true, false},
        {"/opt/log/", false, false},
        {"/opt//log/x", false, false},
        {"/opt/log/../etc/x", false, false},
        {"/opt/log/./x", false, false},
        {"opt/log/x", false, false},
        {"", false, false},
        {"/", true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(isNormalisedAbsolutePath(c.path), c.normalised);
        EXPECT_EQ(isPathBelow(c.path, "/opt/log"), c.belowLog);
    }
    // The folder "/" already ends in a slash, so adding another before comparing would match
    // nothing.
    EXPECT_TRUE(isPathBelow("/x", "/"));
    EXPECT_FALSE(isPathBelow("/opt/log/x", "/opt/log/")); // the folder must be normalised too
    EXPECT_TRUE(hasParentPart(".."));
    EXPECT_TRUE(hasParentPart("a/.."));
    EXPECT_FALSE(hasParentPart("a/..b"));
}

} // namespace
