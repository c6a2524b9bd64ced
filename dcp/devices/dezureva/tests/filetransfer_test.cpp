// File transfer and firmware update over the property protocol, against the
// demo controller in this process: copies to and from the controller, the
// places clients may reach, the file error codes, the programs FileOpen 2
// runs, and the update of signed packages into the test root.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "commandrunner.h"
#include "controllerservertest.h"
#include "demomodel.h"
#include "handlers.h"
#include "jsonconv.h"
#include "packagetestkit.h"
#include "propengine.h"
#include "updatesig.h"
#include "vroglobals.h"
#include "zqtools.h"

namespace dezureva {
namespace test {
namespace {

using packagetest::readFile;
using packagetest::writeFile;

// lstat looks at a link itself, so a link whose target is gone still counts as existing.
bool exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// The term i / 251 breaks the period of 256 that i * 7 alone would have: byte 0 is 0 but byte 256
// is 1. Blocks that arrive swapped, repeated or shifted therefore show up in a comparison.
std::vector<uint8_t> pattern(size_t n)
{
    std::vector<uint8_t> out(n);
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<uint8_t>((i * 7 + i / 251) & 0xFF);
    return out;
}

class FileTransferTest : public ControllerServerTest {
protected:
    // Turns a path as clients name it into the place below the test root where the controller
    // keeps that file.
    std::string real(const std::string& fixed) const { return controller->root() + fixed; }

    // FileName, FileOpen 1, one FileData SET per block, FileClose: the first
    // code that is not 0.
    static int upload(DcpClient& c, const std::string& fixed, const std::vector<uint8_t>& bytes, size_t block)
    {
        int r = c.setText("FileName", fixed);
        if (r == 0)
            r = c.command("FileOpen", 1);
        // The last block is cut to what is left: 100 bytes in blocks of 30 go as 30, 30, 30 and
        // 10. An empty vector sends no FileData at all, and the first refused block ends the loop.
        for (size_t at = 0; r == 0 && at < bytes.size(); at += block) {
            const size_t n = std::min(block, bytes.size() - at);
            r = c.setBytes(c.token("FileData"), std::vector<uint8_t>(bytes.begin() + at, bytes.begin() + at + n));
        }
        // Sent even after an error, so that no file stays open on this connection for the next
        // step of a test. Its own code is returned just when nothing failed before it.
        const int closed = c.command("FileClose");
        return r != 0 ? r : closed;
    }

    // FileName, FileOpen 0, FileData GETs until a block of length 0,
    // FileClose; the block sizes in *blocks.
    static int download(DcpClient& c, const std::string& fixed, uint32_t room, std::vector<uint8_t>* bytes,
                        std::vector<size_t>* blocks = nullptr)
    {
        int r = c.setText("FileName", fixed);
        if (r == 0)
            r = c.command("FileOpen", 0);
        // The guard ends the loop if the controller keeps sending blocks and the empty one that
        // marks the end does not come.
        for (int guard = 0; r == 0 && guard < 100000; ++guard) {
            std::vector<uint8_t> block;
            r = c.getBytes(c.token("FileData"), &block, room);
            if (r != 0)
                break;
            // Recorded before the test for the end, so the closing block of length 0 is in the
            // list too.
            if (blocks)
                blocks->push_back(block.size());
            bytes->insert(bytes->end(), block.begin(), block.end());
            if (block.empty())
                break;
        }
        const int closed = c.command("FileClose");
        return r != 0 ? r : closed;
    }
};

TEST_F(FileTransferTest, CopiesAFileToTheControllerAndBackInBlocksOfTheClientsBuffer)
{
    DcpClient c(controller->url());
    ASSERT_TRUE(c.connected());
    const std::vector<uint8_t> bytes = pattern(100);
    ASSERT_EQ(0, upload(c, "/opt/log/vro.report.42", bytes, 30));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), readFile(real("/opt/log/vro.report.42")));

    // FileSize answers for the name set last with FileName, here after the file has been closed.
    int32_t size = 0;
    ASSERT_EQ(0, c.getInt("FileSize", &size));
    EXPECT_EQ(100, size);
    // File.test gives the length of the current file name, 22 characters here, not a property of
    // the file's content.
    int32_t nameLength = 0;
    ASSERT_EQ(0, c.getInt("File.test", &nameLength));
    EXPECT_EQ(static_cast<int32_t>(std::strlen("/opt/log/vro.report.42")), nameLength);

    std::vector<uint8_t> back;
    std::vector<size_t> blocks;
    ASSERT_EQ(0, download(c, "/opt/log/vro.report.42", 64, &back, &blocks));
    EXPECT_EQ((std::vector<size_t>{64, 36, 0}), blocks);
    EXPECT_EQ(bytes, back);

    // A block larger than one packet goes in slices and arrives whole.
    const std::vector<uint8_t> big = pattern(200000);
    // The whole 200000 bytes are one FileData SET. The way back takes blocks of at most 65536, so
    // three full ones, one of 3392 and the empty one.
    ASSERT_EQ(0, upload(c, "/opt/message", big, big.size()));
    back.clear();
    ASSERT_EQ(0, download(c, "/opt/message", 65536, &back));
    EXPECT_EQ(big, back);
}

TEST_F(FileTransferTest, AnswersTheFileErrorCodes)
{
    DcpClient c(controller->url());
    writeFile(real("/opt/message"), "old message");

    // Setting a name succeeds although no such file exists; the error comes with FileOpen.
    ASSERT_EQ(0, c.setText("FileName", "/opt/log/none.log"));
    ::testing::internal::CaptureStdout();
    // The code is kept and checked after the capture has ended. An ASSERT in between would leave
    // the test while stdout is still captured.
    const int missing = c.command("FileOpen", 0);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(-2195, missing);
    EXPECT_NE(std::string::npos, printed.find("File does not exist")) << printed;
    int32_t size = 0;
    EXPECT_EQ(-2195, c.getInt("FileSize", &size));

    // The folder /etc does not exist in the test root.
    ASSERT_EQ(0, c.setText("FileName", "/etc/network.conf"));
    EXPECT_EQ(-2194, c.command("FileOpen", 1));

    // Nothing open: nothing to read, write or close.
    std::vector<uint8_t> block;
    EXPECT_EQ(-2191, c.getBytes(c.token("FileData"), &block, 64));
    EXPECT_EQ(-2191, c.setBytes(c.token("FileData"), pattern(10)));
    EXPECT_EQ(-2191, c.command("FileClose"));

    // A file open for reading takes no blocks.
    ASSERT_EQ(0, c.setText("FileName", "/opt/device.ini"));
    // Opening for reading is a state of its own: a block sent now gets the same code as with
    // nothing open, and the file still closes normally.
    ASSERT_EQ(0, c.command("FileOpen", 0));
    EXPECT_EQ(-2191, c.setBytes(c.token("FileData"), pattern(10)));
    EXPECT_EQ(0, c.command("FileClose"));

    // A write that is never closed leaves the file as it was: the next
    // FileOpen ends it.
    ASSERT_EQ(0, c.setText("FileName", "/opt/message"));
    ASSERT_EQ(0, c.command("FileOpen", 1));
    // The block is accepted, yet the old content has to survive, because the new bytes take the
    // file's place at FileClose and that is not sent here.
    ASSERT_EQ(0, c.setBytes(c.token("FileData"), pattern(10)));
    ASSERT_EQ(0, c.setText("FileName", "/opt/device.ini"));
    ASSERT_EQ(0, c.command("FileOpen", 0));
    EXPECT_EQ(0, c.command("FileClose"));
    EXPECT_EQ("old message", readFile(real("/opt/message")));
}

TEST_F(FileTransferTest, ReachesOnlyTheAllowedPlaces)
{
    DcpClient c(controller->url());
    // Kept for the comparison at the end. It must not be empty, or an emptied file would pass that
    // comparison unnoticed.
    const std::string deviceIni = readFile(real("/opt/device.ini"));
    ASSERT_FALSE(deviceIni.empty());
    writeFile(real("/opt/update"), "#!/bin/sh\n");
    writeFile(real("/etc/passwd"), "root:x:0:0\n");
    writeFile(real("/opt/diagnostic.json"), "{}");
    // Not an image set: the pool's tidy-up of the card leaves it alone.
    writeFile(real("/mnt/card/export/notes.txt"), "notes");
    writeFile(real("/opt/log/vro.report.7"), "report");
    mkdir_ex(real("/tmp").c_str());
    // Three links, each at a place where a plain file would be allowed: a file link on the card, a
    // link with the name of an update package in /tmp, and a link to a folder, which puts a
    // forbidden file below an allowed path.
    ASSERT_EQ(0, symlink(real("/opt/update").c_str(), real("/mnt/card/update.png").c_str()));
    ASSERT_EQ(0, symlink(real("/opt/device.ini").c_str(), real("/tmp/settings_app-update.tgz").c_str()));
    ASSERT_EQ(0, symlink(real("/etc").c_str(), real("/mnt/card/etc").c_str()));

    // Without this file, reading /opt/message would answer -2195 and not the 0 the table expects.
    writeFile(real("/opt/message"), "hello");

    // The answers of FileOpen 0 and FileOpen 1: 0 where the client may, -2192
    // where it may not (-2195 where it may read but nothing is there).
    struct Case {
        const char* name;
        int read;
        int write;
    };
    const Case cases[] = {
        {"/mnt/card/export/notes.txt", 0, -2192},
        {"/opt/device.ini", 0, -2192},
        {"/opt/diagnostic.json", 0, -2192},
        {"/opt/log/vro.report.7", 0, 0},
        {"/opt/log/vro.report.7x", -2195, -2192},
        {"/opt/log/vro.report.", -2195, -2192},
        {"/opt/message", 0, 0},
        {"/tmp/vro_app-update.tgz", -2192, 0},
        {"/opt/update", -2192, -2192},
        {"/opt/modes.default", -2192, -2192},
        {"/etc/passwd", -2192, -2192},
        {"/opt/log/../device.ini", -2192, -2192},
        {"/tmp/sub/file", -2192, -2192},
        {"/tmp/.app-update", -2192, -2192},
        {"/tmp/", -2192, -2192},
        {"opt/device.ini", -2192, -2192},
        {"/mnt/card/update.png", -2192, -2192},         // a link out of the storage
        {"/mnt/card/etc/passwd", -2192, -2192},         // a folder link out of it
        {"/tmp/settings_app-update.tgz", -2192, -2192}, // a link at the place, never followed
    };
    // Reading is tried before writing, because a file opened for writing and closed without data
    // ends up empty. A successful open is closed again at once, so one row does not influence the
    // next.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // FileName accepts forbidden paths as well; the place is judged when the file is opened.
        ASSERT_EQ(0, c.setText("FileName", k.name));
        EXPECT_EQ(k.read, c.command("FileOpen", 0));
        if (k.read == 0) {
            EXPECT_EQ(0, c.command("FileClose"));
        }
        EXPECT_EQ(k.write, c.command("FileOpen", 1));
        if (k.write == 0) {
            EXPECT_EQ(0, c.command("FileClose"));
        }
    }
    // The refused opens must have left the files behind the links, and those named directly, as
    // they were.
    EXPECT_EQ(deviceIni, readFile(real("/opt/device.ini")));
    EXPECT_EQ("#!/bin/sh\n", readFile(real("/opt/update")));
    EXPECT_EQ("root:x:0:0\n", readFile(real("/etc/passwd")));
}

TEST_F(FileTransferTest, OnlyTheConnectedClientsAddressWritesRunsOrUpdates)
{
    DcpClient c(controller->url());
    // Stands in for a client that connects or leaves. The controller's threads use the same two
    // variables, so they are changed together under threadMutex.
    auto setClient = [](int isConnected, const char* host) {
        pthread_mutex_lock(&threadMutex);
        connected = isConnected;
        std::strncpy(gRemoteHost, host, sizeof gRemoteHost - 1);
        pthread_mutex_unlock(&threadMutex);
    };
    setClient(1, "10.1.2.3");
    ASSERT_EQ(0, c.setText("FileName", "/opt/message"));
    EXPECT_EQ(-2349, c.command("FileOpen", 1));
    EXPECT_EQ(-2349, c.command("FileOpen", 2));
    EXPECT_EQ(-2349, c.setText("FuSendFile", "x_app-update.tgz"));
    std::string info;
    // Asking about a package is refused just like starting one, although it changes nothing in the
    // installation.
    EXPECT_EQ(-2349, c.getText("FuInfo", &info));
    EXPECT_EQ(-2349, c.command("FuPerform", 1));
    // Reading stays open to all.
    ASSERT_EQ(0, c.setText("FileName", "/opt/device.ini"));
    EXPECT_EQ(0, c.command("FileOpen", 0));
    EXPECT_EQ(0, c.command("FileClose"));

    // Now the entered address is the test's own and the same write goes through.
    setClient(1, "127.0.0.1");
    EXPECT_EQ(0, upload(c, "/opt/message", pattern(5), 5));
    // Puts back the state without a client.
    setClient(0, "");
    EXPECT_EQ(5u, readFile(real("/opt/message")).size());
}

TEST_F(FileTransferTest, BrokenOffBlockWritesNothing)
{
    // Driven on the handlers themselves: the release that replaces the
    // commit of a failed reception.
    std::strcpy(g_noConnection.fileName, "/opt/message");
    DCValue v{};
    v.type = DC_COMMAND;
    v.value.i = 1;
    ASSERT_EQ(0, set_file_open(nullptr, &v));
    DCValue begin{};
    begin.type = DC_BUFFER;
    // Begins a block of 100 bytes. The handler answers with the memory to fill, as a text write in
    // the engine does.
    begin.len = 100;
    ASSERT_EQ(0, set_filedata(nullptr, &begin));
    ASSERT_NE(nullptr, begin.value.p);
    std::memset(begin.value.p, 'x', 100);
    DCValue release{};
    release.type = DC_COMMAND;
    // The flag turns the commit into a release: the 100 bytes already in the memory must be
    // dropped, not appended to the file.
    release.flags = DCV_ABORTED;
    EXPECT_EQ(0, set_filedata(nullptr, &release));
    DCValue close{};
    close.type = DC_COMMAND;
    EXPECT_EQ(0, set_file_close(nullptr, &close));
    // The open for writing and the close did take place, so the file exists, but with nothing in
    // it.
    EXPECT_TRUE(exists(real("/opt/message")));
    EXPECT_EQ("", readFile(real("/opt/message")));
}

TEST(FileHandlerFunctions, CompareVersionsReadsUpToFourNumbers)
{
    struct Case {
        const char* a;
        const char* b;
        int result;
    };
    const Case cases[] = {
        {"1.10", "1.9.5", 1},
        {"1.2.1.1951 from R1", "1.2.1.1951", 0},
        {"1.2.1.2000", "1.2.1.1951 from PemoView_R1.2.1", 1},
        {"1.2", "1.2.0.1", -1},
        {"2", "1.99.99.99", 1},
        {"", "0.0", 0},
        {"1.2.3.4.5", "1.2.3.4.9", 0},
        {"x.1", "0.1", 0},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(k.result, compareVersions(k.a, k.b)) << k.a << " <-> " << k.b;
        // Swapping the arguments must turn the sign around, so each row checks both orders.
        EXPECT_EQ(-k.result, compareVersions(k.b, k.a)) << k.b << " <-> " << k.a;
    }
    // The system's error numbers are mapped to the protocol's: no such file, no permission, and a
    // general code, shown here with EIO.
    EXPECT_EQ(-2195, handle_ferror(ENOENT));
    EXPECT_EQ(-2192, handle_ferror(EACCES));
    EXPECT_EQ(-2191, handle_ferror(EIO));
}

// The controller with the update script and a public key installed; the
// private key stays in the test's own folder.
class FirmwareUpdateTest : public FileTransferTest {
protected:
    void SetUp() override
    {
        FileTransferTest::SetUp();
        // A failed ASSERT in the base class leaves just its own SetUp, so this one has to look for
        // it before using a controller that may not be there.
        if (HasFatalFailure())
            return;
        keys = real("/keys");
        mkdir_ex(keys.c_str());
        std::string error;
        // The public half goes to the place where the controller looks by default; the private
        // half signs the packages of the tests.
        ASSERT_EQ(0, updatesig::generateKeyPair(keys + "/private.pem", real("/opt/update-key.pem"), &error)) << error;
        ASSERT_EQ(0, copyFile(UPDATE_SCRIPT, real("/opt/update").c_str()));
        // The payload tree mirrors the root, so this file is installed as /opt/newfile.txt. The
        // tests look for it there to see whether an update ran.
        writeFile(keys + "/payload/opt/newfile.txt", "installed by the update\n");
        mkdir_ex(real("/tmp").c_str());
    }
    void TearDown() override
    {
        // A started installation goes on by itself after its command was answered. Waiting first
        // keeps it from running while the base class takes things down.
        waitStartedCommands(20000);
        FileTransferTest::TearDown();
    }

    // A signed package NAME_app-update.tgz in the keys folder; its path.
    std::string makePackage(const std::string& name, const std::string& version, const std::string& post = "")
    {
        const std::string path = packagetest::makePackage(keys + "/private.pem", version, name, keys, keys + "/payload",
                                                          post);
        // An ASSERT cannot be used in a function that returns a value, so a failed build is
        // reported here and the empty path goes back to the caller.
        EXPECT_FALSE(path.empty());
        return path;
    }

    static std::vector<uint8_t> bytesOf(const std::string& path)
    {
        const std::string s = readFile(path);
        return std::vector<uint8_t>(s.begin(), s.end());
    }

    // FuSendFile, then the package (and its signature when given) uploaded
    // into the update folder.
    void send(DcpClient& c, const std::string& package, const std::vector<uint8_t>* signature)
    {
        // The part after the last slash; the controller is told the bare name and chooses the
        // folder itself.
        const std::string name = package.substr(package.rfind('/') + 1);
        ASSERT_EQ(0, c.setText("FuSendFile", name));
        std::string folder;
        // The folder comes back with its closing slash, so the name can be appended directly. A
        // failed ASSERT leaves send alone and the calling test goes on.
        ASSERT_EQ(0, c.getText("FuFilePath", &folder));
        ASSERT_EQ(0, upload(c, folder + name, bytesOf(package), 60000));
        if (signature) {
            // The signature must carry the package's full name plus ".sig", whatever file it was
            // made for; the tampered case below uses this.
            ASSERT_EQ(0, upload(c, folder + name + ".sig", *signature, 64));
        }
    }

    std::string keys;
};

TEST_F(FirmwareUpdateTest, InstallsASignedPackageIntoTheRoot)
{
    // The installation waits for a sign of the test before it ends (at most
    // 20 s), so that the test sees it running.
    writeFile(keys + "/post.sh",
              "i=0; while [ ! -e \"$1/tmp/go\" ] && [ $i -lt 400 ]; do sleep 0.05; i=$((i+1)); done\n");
    // The post script gets the root as its first argument, so it waits for the file that the test
    // writes to /tmp/go below that root. 400 rounds of 0.05 s make up the 20 s.
    const std::string package = makePackage("vroctrl-1.2.1.2000", "1.2.1.2000 from PemoView_R1.2.1", keys + "/post.sh");
    DcpClient c(controller->url());
    const std::vector<uint8_t> sig = bytesOf(package + ".sig");
    send(c, package, &sig);

    std::string info;
    ASSERT_EQ(0, c.getText("FuInfo", &info));
    // The text is compared whole, including its order and the final line break. The new version
    // comes from the package, and 2000 against the running 1951 is no downgrade.
    EXPECT_EQ("{\"CurrentVersion\":\"1.2.1.1951 from PemoView_R1.2.1\",\"EstimatedDuration\":60,"
              "\"IsDowngrade\":false,\"NewVersion\":\"1.2.1.2000 from PemoView_R1.2.1\"}\n",
              info);
    EXPECT_FALSE(exists(real("/opt/newfile.txt"))) << "FuInfo installed something";

    ASSERT_EQ(0, c.command("FuPerform", 1));
    // While it installs, nothing clears or replaces the staged package.
    EXPECT_EQ(-1, c.getText("FuInfo", &info));
    EXPECT_EQ(-2349, c.setText("FuSendFile", "next_app-update.tgz"));
    EXPECT_EQ(-2349, c.command("FuPerform", 1));
    writeFile(real("/tmp/go"), "");
    // The installed file can be looked for once the script has ended, not right after FuPerform,
    // which answers while it still runs.
    ASSERT_TRUE(waitStartedCommands(20000));
    EXPECT_EQ("installed by the update\n", readFile(real("/opt/newfile.txt")));
    EXPECT_NE(std::string::npos, controller->logText().find("performing firmware update"));
    EXPECT_EQ(-2347, c.setText("FuSendFile", std::string(70000, 'n'))) << "a text of any length was taken";

    // FuSendFile clears the update folder for the next one.
    ASSERT_EQ(0, c.setText("FuSendFile", "next_app-update.tgz"));
    // The .info file lies beside the package because FuInfo unpacked it there; both have to go
    // before the next package comes.
    EXPECT_FALSE(exists(real("/tmp/vroctrl-1.2.1.2000_app-update.tgz")));
    EXPECT_FALSE(exists(real("/tmp/vroctrl-1.2.1.2000_app-update.info")));
    EXPECT_EQ(0, lockRuleBreaches()) << "a handler logged while it held threadMutex";
}

TEST_F(FirmwareUpdateTest, RefusesUnsignedAndTamperedPackages)
{
    const std::string package = makePackage("vroctrl-1.3", "1.3.0.1");
    DcpClient c(controller->url());
    std::string info;

    // No signature.
    send(c, package, nullptr);
    // The failed FuInfo leaves nothing approved, and so FuPerform is refused too, without a check
    // of its own being visible here.
    EXPECT_EQ(-1, c.getText("FuInfo", &info));
    EXPECT_EQ(-2349, c.command("FuPerform", 1));

    // One byte of the package changed after signing.
    std::vector<uint8_t> bytes = bytesOf(package);
    // Flips one bit in the middle, so length and name stay right and just the signature can tell
    // the difference. The signature sent with it is the one of the unchanged package.
    bytes[bytes.size() / 2] ^= 0x40;
    writeFile(keys + "/tampered_app-update.tgz", std::string(bytes.begin(), bytes.end()));
    const std::vector<uint8_t> sig = bytesOf(package + ".sig");
    send(c, keys + "/tampered_app-update.tgz", &sig);
    EXPECT_EQ(-1, c.getText("FuInfo", &info));
    EXPECT_EQ(-2349, c.command("FuPerform", 1));

    // Signed by another key.
    ASSERT_EQ(0, rename(real("/opt/update-key.pem").c_str(), (keys + "/ours.pem").c_str()));
    std::string error;
    ASSERT_EQ(0, updatesig::generateKeyPair(keys + "/other.pem", real("/opt/update-key.pem"), &error));
    send(c, package, &sig);
    EXPECT_EQ(-1, c.getText("FuInfo", &info));
    EXPECT_EQ(-2349, c.command("FuPerform", 1));

    // If a refused FuPerform had started something after all, it would have finished by now and
    // left its file.
    ASSERT_TRUE(waitStartedCommands(20000));
    EXPECT_FALSE(exists(real("/opt/newfile.txt")));
    EXPECT_FALSE(exists(real("/tmp/vroctrl-1.3_app-update.info"))) << "a refused package was unpacked";
    EXPECT_NE(std::string::npos, controller->logText().find("update package refused"));
}

TEST_F(FirmwareUpdateTest, PerformsOnlyForTheConnectionWhoseInfoFoundTheCheckedPackage)
{
    // A package of the running version is a downgrade.
    const std::string package = makePackage("vroctrl-same", "1.2.1.1951");
    // Two connections to the same controller: the package is staged for both, but approval belongs
    // to the one that asked for FuInfo.
    DcpClient a(controller->url());
    DcpClient b(controller->url());
    const std::vector<uint8_t> sig = bytesOf(package + ".sig");
    send(a, package, &sig);
    std::string info;
    ASSERT_EQ(0, a.getText("FuInfo", &info));
    Json::Value doc;
    ASSERT_TRUE(Json::parseText(info, doc)) << info;
    EXPECT_TRUE(Json::asBool(Json::member(doc, "IsDowngrade")));

    EXPECT_EQ(-2349, b.command("FuPerform", 1)) << "another connection installed";
    // A text never starts the update, and 0 aborts it.
    EXPECT_NE(0, a.setText("FuPerform", "1"));
    // 0 withdraws the approval and is itself a success; the 1 after it is refused until FuInfo has
    // been asked again.
    EXPECT_EQ(0, a.command("FuPerform", 0));
    EXPECT_EQ(-2349, a.command("FuPerform", 1)) << "installed after the abort";
    ASSERT_TRUE(waitStartedCommands(20000));
    EXPECT_FALSE(exists(real("/opt/newfile.txt")));
    EXPECT_NE(std::string::npos, controller->logText().find("aborting firmware update"));

    // The abort left the package in place, so a new FuInfo on the same connection is enough and
    // nothing is uploaded again. The downgrade is reported but does not prevent the installation.
    ASSERT_EQ(0, a.getText("FuInfo", &info));
    ASSERT_EQ(0, a.command("FuPerform", 1));
    ASSERT_TRUE(waitStartedCommands(20000));
    EXPECT_TRUE(exists(real("/opt/newfile.txt")));
}

TEST_F(FirmwareUpdateTest, TakesTheKeyTheSettingsNameButNoneAClientCanWrite)
{
    const std::string package = makePackage("vroctrl-key", "1.2.1.2001");
    const std::vector<uint8_t> sig = bytesOf(package + ".sig");
    const std::vector<uint8_t> key = bytesOf(real("/opt/update-key.pem"));
    // Changes the key's path in the running controller's settings, under the mutex that its
    // threads use as well.
    auto setKey = [this](const char* path) {
        pthread_mutex_lock(&threadMutex);
        controller->model().system().getDeviceIni().set("Update", "PublicKey", path);
        pthread_mutex_unlock(&threadMutex);
    };
    DcpClient c(controller->url());
    std::string info;
    // Moves the right key away from the default place, so the package is good but there is nothing
    // to check it with.
    ASSERT_EQ(0, rename(real("/opt/update-key.pem").c_str(), real("/opt/site-key.pem").c_str()));
    send(c, package, &sig);
    EXPECT_EQ(-1, c.getText("FuInfo", &info)) << "no key at the default place";
    setKey("/opt/site-key.pem");
    // The staged package is checked again with the key now named, without being sent anew.
    EXPECT_EQ(0, c.getText("FuInfo", &info));

    // The right key, but where a client can write it, outside /opt or not
    // a .pem file: not taken.
    ASSERT_EQ(0, upload(c, "/opt/message", key, 4096));
    writeFile(real("/opt/log/site-key.pem"), std::string(key.begin(), key.end()));
    writeFile(real("/opt/site-key.txt"), std::string(key.begin(), key.end()));
    // The last path leads to the right key once ".." is resolved, but as written it does not begin
    // in /opt. The earlier FuInfo had succeeded, so each refused FuPerform also shows that a
    // failed FuInfo takes an approval back.
    for (const char* path :
         {"/opt/message", "/opt/log/site-key.pem", "/opt/site-key.txt", "/tmp/../opt/site-key.pem"}) {
        SCOPED_TRACE(path);
        setKey(path);
        EXPECT_EQ(-1, c.getText("FuInfo", &info));
        EXPECT_EQ(-2349, c.command("FuPerform", 1));
    }
    ASSERT_TRUE(waitStartedCommands(20000));
    EXPECT_FALSE(exists(real("/opt/newfile.txt")));
}

TEST_F(FirmwareUpdateTest, FileOpen2RunsListedScriptsAndSignedFilesOnly)
{
    DcpClient c(controller->url());
    // The scripts leave a mark beside the update folder.
    const std::string mark = "d=${0%/*}; d=${d%/tmp}; d=${d%/bin}; echo \"$PATH\" > \"$d/tmp/$1ran\"\n";
    writeFile(real("/bin/netsetup"), "set -- net; " + mark);
    // It runs on settings it may source.
    writeFile(real("/etc/network.conf"), "interface=eth0\ndhcp=\"on\"\n");
    ASSERT_EQ(0, c.setText("FileName", "/bin/netsetup"));
    EXPECT_EQ(0, c.command("FileOpen", 2));
    // The mark is there as soon as FileOpen 2 has answered, so the command waits for the script.
    // The PATH is a fixed one, not that of the test's own process.
    EXPECT_EQ("/bin:/opt:/sbin:/usr/bin\n", readFile(real("/tmp/netran")));

    const std::string script = "set -- service; " + mark;
    writeFile(keys + "/service.sh", script);
    std::string error;
    ASSERT_EQ(0, updatesig::signFile(keys + "/private.pem", keys + "/service.sh", keys + "/service.sh.sig", &error));
    const std::vector<uint8_t> text(script.begin(), script.end());
    ASSERT_EQ(0, upload(c, "/tmp/service.sh", text, 4096));

    // Without its signature it is not run.
    ASSERT_EQ(0, c.setText("FileName", "/tmp/service.sh"));
    EXPECT_EQ(-2192, c.command("FileOpen", 2));
    EXPECT_FALSE(exists(real("/tmp/serviceran")));

    ASSERT_EQ(0, upload(c, "/tmp/service.sh.sig", bytesOf(keys + "/service.sh.sig"), 64));
    // The upload of the signature has changed FileName, so the script has to be named again.
    ASSERT_EQ(0, c.setText("FileName", "/tmp/service.sh"));
    EXPECT_EQ(0, c.command("FileOpen", 2));
    EXPECT_TRUE(exists(real("/tmp/serviceran")));
    // Removed so that the next check cannot be satisfied by the mark of this run.
    ASSERT_EQ(0, unlink(real("/tmp/serviceran").c_str()));

    // Changed after signing: refused.
    ASSERT_EQ(0, upload(c, "/tmp/service.sh", std::vector<uint8_t>(text.begin(), text.end() - 1), 4096));
    ASSERT_EQ(0, c.setText("FileName", "/tmp/service.sh"));
    EXPECT_EQ(-2192, c.command("FileOpen", 2));
    EXPECT_FALSE(exists(real("/tmp/serviceran")));
    ASSERT_EQ(0, c.setText("FileName", "/tmp/missing.sh"));
    // A missing file is reported as missing and not as forbidden.
    EXPECT_EQ(-2195, c.command("FileOpen", 2));
}

// Both ways of opening below a folder, openat2 and the walk where the
// kernel lacks it: no link followed at any step, nothing outside reached.
TEST(OpenBeneathFolder, NoLinkIsFollowedAndNothingOutsideIsReached)
{
    // mkdtemp writes the chosen name over the six X, so this must be an array that can be changed.
    char pattern[] = "/tmp/beneath-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    const std::string top = pattern;
    writeFile(top + "/outside", "out");
    writeFile(top + "/place/a/f", "in");
    // One link leads out of the folder, one to a folder inside it and one to a neighbouring file.
    // The last two stay inside and must still be refused.
    ASSERT_EQ(0, symlink((top + "/outside").c_str(), (top + "/place/l").c_str()));
    ASSERT_EQ(0, symlink((top + "/place/a").c_str(), (top + "/place/d").c_str()));
    ASSERT_EQ(0, symlink("f", (top + "/place/a/near").c_str()));
    const int folder = open((top + "/place").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    struct Case {
        const char* path;
        bool opens;
    } cases[] = {
        {"a/f", true},
        {"l", false},
        {"d/f", false},
        {"a/near", false},
        {"../outside", false},
        {"a/../../outside", false},
        {"/etc/hostname", false},
        {"", false},
    };
    // With walk true the step by step way is forced, so it is tested even on a kernel that has
    // openat2. Both ways must agree on each path, including the absolute and the empty one.
    for (bool walk : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.path) + (walk ? " (walk)" : ""));
            const int fd = openBeneathFolder(folder, c.path, O_RDONLY, 0, walk);
            EXPECT_EQ(c.opens, fd >= 0);
            if (fd >= 0)
                close(fd);
        }
    }
    close(folder);
    std::error_code ec;
    // The error code version does not throw, so a failed clean-up does not fail the test. Links
    // are removed as links, without touching what they point to.
    std::filesystem::remove_all(top, ec);
}

} // namespace
} // namespace test
} // namespace dezureva
