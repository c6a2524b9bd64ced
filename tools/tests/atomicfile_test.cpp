/*
 * Tests the whole-file writers and the temporary names they use, against real files in a fresh
 * folder for each test. The cases check the returned code (0 or a negative errno value), the
 * content read back and, in several, that no temporary file is left beside the target. The main
 * contrast is between writeFileAtomic and writeFileWhole, which write through a symbolic link, and
 * replaceFileAtomic, which puts a new file in the link's place.
 */
#include "atomicfile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// SetUp makes the folder and TearDown removes it with all its content, so tests may leave files
// and links in it.
class AtomicFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name into this buffer, so it has to be a writable array and not
        // a literal.
        char tmpl[] = "/tmp/atomicfile_test_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override
    {
        const std::string cmd = "rm -rf '" + dir + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }

    static std::string read(const std::string &path)
    {
        // A file that cannot be opened reads as an empty text.
        std::ifstream in(path, std::ios::binary);
        std::ostringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    // Names in the folder other than the given ones: left-over temporary files.
    int strayEntries(const std::string &folder, const std::string &keep)
    {
        int n = 0;
        DIR *d = opendir(folder.c_str());
        // -1 keeps a folder that cannot be read from passing as one with no stray entries.
        if (!d)
            return -1;
        while (dirent *e = readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != ".." && name != keep)
                ++n;
        }
        closedir(d);
        return n;
    }

    std::string dir;
};

TEST_F(AtomicFileTest, CreatesAndReplacesKeepingMode)
{
    const std::string path = dir + "/settings.ini";
    ASSERT_EQ(writeFileAtomic(path, std::string("first\n")), 0);
    EXPECT_EQ(read(path), "first\n");

    // The mode is set to one a new file would not usually get, so finding 0640 after the
    // replacement shows that it was carried over.
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    const std::string data(100000, 'x');
    ASSERT_EQ(writeFileAtomic(path, data.data(), data.size()), 0);
    EXPECT_EQ(read(path), data);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask drops the file type bits from st_mode and keeps the permission bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    ASSERT_EQ(writeFileAtomic(path, nullptr, 0), 0); // empty content is allowed
    EXPECT_EQ(read(path), "");
    EXPECT_EQ(strayEntries(dir, "settings.ini"), 0);
}

TEST_F(AtomicFileTest, WritesThroughSymbolicLink)
{
    const std::string real = dir + "/real.conf";
    const std::string link = dir + "/link.conf";
    ASSERT_EQ(writeFileAtomic(real, std::string("old")), 0);
    // The link's target is relative, so the write only reaches real.conf if it is resolved from
    // the link's folder and not from the working directory.
    ASSERT_EQ(symlink("real.conf", link.c_str()), 0);
    ASSERT_EQ(writeFileAtomic(link, std::string("new")), 0);
    struct stat st;
    // lstat looks at the link itself; stat would follow it and report the regular file.
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(read(real), "new");
}

// The unsynced form writes and replaces the same way (through a link, no
// temporary file left, a folder that is not there an error).
TEST_F(AtomicFileTest, TheUnsyncedWriteReplacesWholeAsWell)
{
    const std::string real = dir + "/eeprom.bin";
    const std::string link = dir + "/link.bin";
    const std::string data(4096, '\xff');
    ASSERT_EQ(writeFileWhole(real, data.data(), data.size()), 0);
    ASSERT_EQ(symlink("eeprom.bin", link.c_str()), 0);
    // Two bytes replace 4096, so any tail of the old content would show in the comparison below.
    ASSERT_EQ(writeFileWhole(link, "\x01\x02", 2), 0);
    EXPECT_EQ(read(real), "\x01\x02");
    // strayEntries leaves out one name only, so the link is counted: 1 is the clean result here.
    EXPECT_EQ(strayEntries(dir, "eeprom.bin"), 1) << "only the link beside it";
    EXPECT_EQ(writeFileWhole(dir + "/none/eeprom.bin", "x", 1), -ENOENT);
}

TEST_F(AtomicFileTest, FailuresLeaveNothingBehind)
{
    EXPECT_EQ(writeFileAtomic(dir + "/missing/file.ini", std::string("x")), -ENOENT);
    // The failure is told twice, in the return value and in errno.
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(writeFileAtomic("", std::string("x")), -EINVAL);
    // Null data is refused when the length is not 0; with length 0 it stands for an empty file, as
    // in the first test.
    EXPECT_EQ(writeFileAtomic(dir + "/f", nullptr, 5), -EINVAL);

    // The target is a folder: the rename fails, the folder stays as it is.
    const std::string sub = dir + "/sub";
    ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
    // Only the sign is checked, so the test does not depend on which error the failed rename
    // gives.
    EXPECT_LT(writeFileAtomic(sub, std::string("x")), 0);
    struct stat st;
    ASSERT_EQ(stat(sub.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(strayEntries(dir, "sub"), 0);
}

TEST_F(AtomicFileTest, FailedWriteKeepsOldFileWhole)
{
    const std::string path = dir + "/device.ini";
    ASSERT_EQ(writeFileAtomic(path, std::string("[System]\nId=1\n")), 0);

    // A file size limit makes the write fail half way, like a full card.
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // The default action of SIGXFSZ ends the process. With the signal ignored, a write beyond the
    // limit fails with EFBIG instead.
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered; the hard limit stays, so the process may raise it again
    // afterwards.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // 65536 bytes against a limit of 4096: the write cannot complete.
    const std::string big(65536, 'y');
    const int rc = writeFileAtomic(path, big);
    // Limit and handler are put back before the checks, so that a failing one cannot leave them
    // set for later tests.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(rc, -EFBIG);
    EXPECT_EQ(read(path), "[System]\nId=1\n");
    EXPECT_EQ(strayEntries(dir, "device.ini"), 0);
}

TEST_F(AtomicFileTest, ReplaceTakesTheNameAndLeavesALinkTargetAlone)
{
    const std::string outside = dir + "/outside.txt";
    const std::string link = dir + "/KF000001.json";
    ASSERT_EQ(writeFileAtomic(outside, std::string("keep")), 0);
    ASSERT_EQ(symlink(outside.c_str(), link.c_str()), 0);
    ASSERT_EQ(replaceFileAtomic(link, std::string("{}")), 0);
    struct stat st;
    // A regular file under lstat means that the link is gone and not merely followed.
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(read(link), "{}");
    EXPECT_EQ(read(outside), "keep");
    EXPECT_EQ(replaceFileAtomic(dir + "/missing/x", std::string("x")), -ENOENT);
}

TEST_F(AtomicFileTest, FileBesideIsNewUniqueAndRecognised)
{
    const std::string path = dir + "/KF000001.png";
    std::string first, second;
    const int a = createFileBeside(path, &first);
    // The first file still exists at this point, so the second call has to find another name. The
    // caller owns both descriptors and closes them below.
    const int b = createFileBeside(path, &second);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_NE(first, second);
    struct stat st;
    ASSERT_EQ(fstat(a, &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_size, 0);
    // 0044 are the read bits of group and others: 0644 leaves 0044, while 0600 leaves 0.
    EXPECT_NE(st.st_mode & 0044, 0u) << "the usual mode of a new file, not mkstemp's 0600";
    close(a);
    close(b);
    for (const std::string &t : {first, second}) {
        // rfind with position 0 can only match at the start, so this is a prefix test.
        EXPECT_EQ(t.rfind(dir + "/.KF000001.png.tmp", 0), 0u) << t;
        // isFileBesideName takes a bare name, so the folder and its slash are cut off.
        EXPECT_TRUE(isFileBesideName(t.substr(dir.size() + 1))) << t;
    }
    EXPECT_EQ(createFileBeside(dir + "/missing/x.png", nullptr), -ENOENT);

    // The accepted names have a leading dot, a file name, ".tmp" and six letters or digits. The
    // refused ones each break one part: no dot, no ending, five characters, a hyphen among the
    // six, and nothing between the dot and ".tmp".
    struct Case {
        const char *name;
        bool beside;
    } cases[] = {
        {".KF000001.png.tmpAb12Z9", true},
        {".device.ini.tmpXXXXXX", true},
        {"KF000001.png.tmpAb12Z9", false},
        {".KF000001.png", false},
        {".KF000001.png.tmpAb12Z", false},
        {".KF.tmpAb-2Z9", false},
        {"..tmpabcdef", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isFileBesideName(c.name), c.beside) << c.name;
}

} // namespace
