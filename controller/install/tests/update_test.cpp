// The signature check, the signing tool, the package maker and the update
// script, each in a temporary folder of its own.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "packagetestkit.h"
#include "updatesig.h"
#include "zqtools.h"

namespace {

using packagetest::readFile;
using packagetest::run;
using packagetest::writeFile;

// Runs the signing library, the signing program and the update script against real files and child
// processes. The base fixture gives each test a fresh folder and key pair; the derived one adds a
// root that holds the script and the payload from which packages are built. A script test places a
// package in the stage folder, calls the script by its full path below that root, and judges it by
// its exit code and by the files it leaves or removes.
bool isFile(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

class UpdateFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X's in place, so the pattern has to be a writable array; dir then
        // copies the name that was made.
        char pattern[] = "/tmp/update-test-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        dir = pattern;
        priv = dir + "/private.pem";
        pub = dir + "/public.pem";
        std::string error;
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without
        // its keys.
        ASSERT_EQ(0, updatesig::generateKeyPair(priv, pub, &error)) << error;
    }
    void TearDown() override { remove_ex_recursive(dir.c_str()); }

    std::string dir, priv, pub;
};

TEST_F(UpdateFilesTest, SignedFileVerifiesAndEveryChangeIsRefused)
{
    struct stat st;
    ASSERT_EQ(0, stat(priv.c_str(), &st));
    // The mask drops the file type bits that st_mode also carries and leaves the permissions.
    EXPECT_EQ(0600u, st.st_mode & 0777u) << "the private key is readable by others";
    std::string error;
    // priv exists since SetUp and is created exclusively, so this call must fail before it gets to
    // writing other.pem.
    EXPECT_NE(0, updatesig::generateKeyPair(priv, dir + "/other.pem", &error)) << "a key was overwritten";

    const std::string file = dir + "/script.sh";
    writeFile(file, "echo hello\n");
    ASSERT_EQ(0, updatesig::signFile(priv, file, file + ".sig", &error)) << error;
    // An Ed25519 signature is 64 raw bytes, stored without header or text encoding.
    EXPECT_EQ(64u, readFile(file + ".sig").size());
    EXPECT_TRUE(updatesig::verifyFile(pub, file, file + ".sig", &error)) << error;

    // One changed byte, another key, a cut signature, a missing one, the
    // private key's file given as public key: all refused.
    writeFile(dir + "/tampered.sh", "echo hellO\n");
    // The two texts have the same length and differ in the case of one letter, so the digest has
    // to tell them apart.
    EXPECT_FALSE(updatesig::verifyFile(pub, dir + "/tampered.sh", file + ".sig", &error));
    ASSERT_EQ(0, updatesig::generateKeyPair(dir + "/p2.pem", dir + "/k2.pem", &error));
    EXPECT_FALSE(updatesig::verifyFile(dir + "/k2.pem", file, file + ".sig", &error));
    // 63 of 64 bytes: readSignature refuses the size before any key is loaded.
    writeFile(dir + "/cut.sig", readFile(file + ".sig").substr(0, 63));
    EXPECT_FALSE(updatesig::verifyFile(pub, file, dir + "/cut.sig", &error));
    EXPECT_FALSE(updatesig::verifyFile(pub, file, dir + "/missing.sig", &error));
    // The key path names the shell script itself, which holds no PEM block, so loading the key
    // fails.
    EXPECT_FALSE(updatesig::verifyFile(dir + "/script.sh", file, file + ".sig", &error)) << "no key accepted";
}

TEST_F(UpdateFilesTest, SigningToolSignsAndVerifies)
{
    const std::string tool = VROSIGN_PROGRAM;
    const std::string file = dir + "/package.tgz";
    // 100000 bytes exceed the 65536-byte buffer of digestStream, so the library check below needs
    // more than one read.
    writeFile(file, std::string(100000, 'x'));
    EXPECT_EQ(0, run({tool, "keygen", dir + "/t.pem", dir + "/t.pub"}));
    EXPECT_NE(0, run({tool, "keygen", dir + "/t.pem", dir + "/t.pub"})) << "an existing key was replaced";
    EXPECT_EQ(0, run({tool, "sign", dir + "/t.pem", file}));
    EXPECT_EQ(0, run({tool, "verify", dir + "/t.pub", file}));
    EXPECT_NE(0, run({tool, "verify", pub, file})) << "another key accepted";
    std::string error;
    // The library checks what the program signed, so both must agree on the signature format and
    // on the name with .sig appended.
    EXPECT_TRUE(updatesig::verifyFile(dir + "/t.pub", file, file + ".sig", &error)) << error;
    // The exact code matters: run() gives 127 for a program that could not be started and 255 for
    // one ended by a signal.
    EXPECT_EQ(2, run({tool, "bogus"}));
}

// The update script in a root of its own, with a package from the package
// maker staged as the controller stages a checked one.
class UpdateScriptTest : public UpdateFilesTest {
protected:
    void SetUp() override
    {
        // The base comes first because root lies below its folder and packages are signed with its
        // key.
        UpdateFilesTest::SetUp();
        root = dir + "/root";
        for (const char* d : {"/opt", "/tmp", "/payload/opt/bin"})
            mkdir_ex((root + d).c_str());
        ASSERT_EQ(0, copyFile(UPDATE_SCRIPT, (root + "/opt/update").c_str()));
        writeFile(root + "/payload/opt/bin/tool", "new tool\n");
        writeFile(root + "/payload/opt/settings.txt", "new settings\n");
        // The same path exists in the payload with other text, so its content shows whether an
        // installation took place.
        writeFile(root + "/opt/settings.txt", "old settings\n");
    }

    // Builds NAME_app-update.tgz into root/tmp; its path.
    std::string makePackage(const std::string& name, const std::string& version, const std::string& post = "")
    {
        const std::string path = packagetest::makePackage(priv, version, name, root + "/tmp", root + "/payload", post);
        // ASSERT macros return without a value and cannot stand in a function that returns a
        // string; on failure the caller gets the empty path.
        EXPECT_FALSE(path.empty());
        return path;
    }

    // What the controller does after a good check: the bytes and the name
    // in the stage folder.
    void stage(const std::string& package, const std::string& name)
    {
        // The archive is stored under the fixed name "package", and its real name goes into a file
        // beside it. From that name comes the information file: vroctrl-2.0_app-update.tgz gives
        // vroctrl-2.0_app-update.info.
        const std::string s = root + "/tmp/.app-update";
        mkdir_ex(s.c_str());
        ASSERT_EQ(0, copyFile(package.c_str(), (s + "/package").c_str()));
        writeFile(s + "/name", name);
    }

    int script(const std::string& option)
    {
        std::vector<std::string> args = {"/bin/sh", root + "/opt/update"};
        // Installing is the call without any argument, so an empty option is left out and not
        // passed as an empty string.
        if (!option.empty())
            args.push_back(option);
        return run(args);
    }

    std::string root;
};

TEST_F(UpdateScriptTest, ChecksInstallsAndClears)
{
    // The script receives the root as its first argument; the marker it writes there proves both
    // that it ran and which root it was given.
    writeFile(dir + "/post.sh", "echo done > \"$1/tmp/post.ran\"\n");
    const std::string pkg = makePackage("vroctrl-2.0", "2.0.0.7 from R2", dir + "/post.sh");
    ASSERT_TRUE(isFile(pkg));
    std::string error;
    EXPECT_TRUE(updatesig::verifyFile(pub, pkg, pkg + ".sig", &error)) << error;
    writeFile(root + "/tmp/old_app-update.info", "VROCTRL_SVN_VER_TEXT 9.9\n");

    stage(pkg, "vroctrl-2.0_app-update.tgz");
    // This step may publish the version but must leave the installed files alone; the old settings
    // checked below prove that.
    ASSERT_EQ(0, script("-u"));
    const std::string info = readFile(root + "/tmp/vroctrl-2.0_app-update.info");
    EXPECT_NE(std::string::npos, info.find("VROCTRL_SVN_VER_TEXT 2.0.0.7 from R2")) << info;
    EXPECT_FALSE(isFile(root + "/tmp/old_app-update.info")) << "an earlier information file was left";
    EXPECT_EQ("old settings\n", readFile(root + "/opt/settings.txt")) << "-u installed something";

    ASSERT_EQ(0, script(""));
    EXPECT_EQ("new settings\n", readFile(root + "/opt/settings.txt"));
    EXPECT_EQ("new tool\n", readFile(root + "/opt/bin/tool"));
    EXPECT_EQ("done\n", readFile(root + "/tmp/post.ran"));

    writeFile(root + "/tmp/keep.txt", "not an update file");
    ASSERT_EQ(0, script("-r"));
    EXPECT_FALSE(isFile(pkg));
    EXPECT_FALSE(isFile(pkg + ".sig"));
    EXPECT_FALSE(isFile(root + "/tmp/vroctrl-2.0_app-update.info"));
    EXPECT_FALSE(is_directory((root + "/tmp/.app-update").c_str()));
    EXPECT_TRUE(isFile(root + "/tmp/keep.txt")) << "-r removed a file that is no update file";
}

TEST_F(UpdateScriptTest, RefusesWhatItCannotUse)
{
    // Nothing staged.
    EXPECT_NE(0, script("-u"));
    EXPECT_NE(0, script(""));
    EXPECT_NE(0, script("-x"));
    // Called by a relative name, the root is unknown.
    EXPECT_NE(0, run({"/bin/sh", "-c", "cd '" + root + "' && /bin/sh opt/update -r"}));

    // Not an archive.
    writeFile(dir + "/junk", "not a tar archive");
    // stage() checks no signature, so refusing the file is up to the script.
    stage(dir + "/junk", "junk_app-update.tgz");
    EXPECT_NE(0, script("-u"));

    // An archive that names a file outside itself.
    mkdir_ex((dir + "/evil/a").c_str());
    // The information file is present and readable, which leaves the member path as the reason for
    // a refusal.
    writeFile(dir + "/evil/update.info", "VROCTRL_SVN_VER_TEXT 1\n");
    writeFile(dir + "/outside.txt", "x");
    // -P makes tar keep the ".." parts in the stored name. From evil, a/../../outside.txt goes
    // into a, back to evil and up to the test folder, so it names a file beside the archive's
    // root.
    ASSERT_EQ(0, run({"/bin/sh", "-c",
                      "cd '" + dir + "/evil' && tar -czPf ../evil.tgz update.info a/../../outside.txt 2>/dev/null"}));
    stage(dir + "/evil.tgz", "evil_app-update.tgz");
    EXPECT_NE(0, script("-u"));
    EXPECT_FALSE(isFile(root + "/tmp/evil_app-update.info"));
}

} // namespace
