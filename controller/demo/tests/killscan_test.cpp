// The demo controller killed with SIGKILL at several points of its scans,
// and started again: every plate whose rows reached the raw file before a
// kill is stored afterwards, on the card or as a lost image in internal
// storage, exactly once and whole (its rows those of the demo plate). The
// test runs the real program, vrodemo, in a folder of its own.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <json/json.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "demofiles.h"
#include "pngcheck.h"
#include "scannerpath.h"
#include "testemulator.h"
#include "zqtools.h"

#ifndef VRODEMO_PATH
#error "VRODEMO_PATH names the demo controller to run"
#endif

namespace {

using Clock = std::chrono::steady_clock;

std::string readText(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

std::vector<std::string> namesIn(const std::string& dir)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* e = readdir(d)) {
            const std::string n = e->d_name;
            if (n != "." && n != "..")
                names.push_back(n);
        }
        closedir(d);
    }
    return names;
}

// Pixels of an image that differ from the demo plate's first rows.
int wrongPixels(const pngcheck::Image& png)
{
    int wrong = 0;
    for (int y = 0; y < png.height; ++y)
        for (int x = 0; x < png.width; ++x)
            wrong += png.pixels[static_cast<size_t>(y) * png.width + x] != demoPlatePixel(y, x);
    return wrong;
}

bool endsWith(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

class KillScanTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/vrodemo-kill-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        root = pattern;
        setenv("SCANNER_ROOT", root.c_str(), 1);
        ASSERT_EQ(0, installDemoFiles());
        card = scannerPath("/mnt/card/DS000815");
        internal = scannerPath("/mnt/SD1/DS000815");
    }
    void TearDown() override
    {
        if (child > 0) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
        if (!HasFailure())
            remove_ex_recursive(root.c_str());
        else
            fprintf(stderr, "the files of the failed test stay in %s\n", root.c_str());
        unsetenv("SCANNER_ROOT");
    }

    // The shipped settings; plates come 0.2 s apart; making an image waits
    // pauseMs per block of its raw file (so that it can be caught midway).
    void settings(int pauseMs)
    {
        std::string text = kDemoDeviceIni;
        const std::string arrival = "PlateArrival=0.5";
        const size_t at = text.find(arrival);
        ASSERT_NE(std::string::npos, at);
        text.replace(at, arrival.size(), "PlateArrival=0.2");
        // [Demo] is the file's last section.
        text += "\nImageWritePause=" + std::to_string(pauseMs) + "\n";
        std::ofstream(scannerPath("/opt/device.ini"), std::ios::binary | std::ios::trunc) << text;
    }

    // Starts vrodemo with one argument; its output goes to run<n>.log.
    void launch(const char* arg)
    {
        ASSERT_LE(child, 0);
        const std::string log = root + "/run" + std::to_string(++runs) + ".log";
        child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0) {
                dup2(fd, 1);
                dup2(fd, 2);
            }
            if (chdir(root.c_str()) != 0)
                _exit(126);
            // A free port: tests run side by side.
            setenv("SCANNER_DCP_PORT", "0", 1);
            execvEmulated({VRODEMO_PATH, arg});
            _exit(127);
        }
    }

    // Polls cond every millisecond until it holds (true) or the program
    // ends or the deadline passes (false).
    bool until(const std::function<bool()>& cond, int ms = 60000)
    {
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < end) {
            if (cond())
                return true;
            int status = 0;
            if (waitpid(child, &status, WNOHANG) == child) {
                child = 0;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    void killNow()
    {
        ASSERT_GT(child, 0);
        ASSERT_EQ(0, kill(child, SIGKILL));
        int status = 0;
        ASSERT_EQ(child, waitpid(child, &status, 0));
        child = 0;
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    }

    // Waits for the program to end by itself: its exit code (-1 killed at
    // the deadline).
    int exitCode(int ms = 60000)
    {
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        int status = 0;
        while (waitpid(child, &status, WNOHANG) != child) {
            if (Clock::now() >= end) {
                killNow();
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        child = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string lastLog() const { return readText(root + "/run" + std::to_string(runs) + ".log"); }

    // Side files of the sets in a folder.
    std::vector<std::string> sets(const std::string& dir) const
    {
        std::vector<std::string> out;
        for (const std::string& n : namesIn(dir))
            if (n.size() == 13 && n.compare(0, 2, "KF") == 0 && endsWith(n, ".json"))
                out.push_back(dir + "/" + n);
        return out;
    }
    // Side files of the sets on the card and in internal storage.
    std::vector<std::string> allSets() const
    {
        std::vector<std::string> out = sets(card);
        for (const std::string& s : sets(internal))
            out.push_back(s);
        return out;
    }
    // A file being written under its temporary name in the folder.
    bool writing(const std::string& dir) const
    {
        for (const std::string& n : namesIn(dir))
            if (n.compare(0, 3, ".KF") == 0 && n.find(".png.tmp") != std::string::npos)
                return true;
        return false;
    }
    long long rawSize(int n) const
    {
        struct stat st;
        const std::string f = scannerPath("/mnt/SD1/default.tmp_" + std::to_string(n));
        return stat(f.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
    }

    // Bytes of the second plate in the raw files: the second file, or what
    // the first holds past the first plate (its start as its side file
    // gives it and a row of some 330 bytes per line of the plate).
    long long secondPlateBytes() const
    {
        const long long second = rawSize(1);
        if (second >= 0)
            return second;
        const std::vector<std::string> first = sets(card);
        if (first.size() != 1)
            return -1;
        Json::Value meta;
        if (!Json::Reader().parse(readText(first[0]), meta))
            return -1;
        const Json::Value& info = meta["AdditionalScanInfo"];
        if (info["PathTempfile"].asString() != "/mnt/SD1/default.tmp_0")
            return -1;
        const long long end = info["Filepos"].asInt64() + 330LL * (info["Y_end"].asInt() - info["Y_anf"].asInt() + 1);
        return rawSize(0) - end;
    }

    // The first plate is stored as a replay sees it: its set is on the card
    // and its raw file's journal names it (or the file is gone). A kill
    // between the two makes the replay store the plate once more, which is
    // meant: a second copy rather than a lost plate.
    bool firstPlateStored() const
    {
        const std::vector<std::string> first = sets(card);
        if (first.size() != 1)
            return false;
        Json::Value meta;
        if (!Json::Reader().parse(readText(first[0]), meta))
            return false;
        const std::string raw = meta["AdditionalScanInfo"]["PathTempfile"].asString();
        if (raw.empty() || access(scannerPath(raw).c_str(), F_OK) != 0)
            return true;
        const std::string journal = readText(scannerPath(raw + ".stored"));
        return !journal.empty() && journal.back() == '\n';
    }

    std::string root, card, internal;
    pid_t child = 0;
    int runs = 0;
};

// Rows of the raw file before the kill comes: the plate is well into the
// file (a row takes some 330 bytes after a configuration of some 4 kB).
const long long kWellIntoThePlate = 20000;

TEST_F(KillScanTest, EveryPlateOfAKilledScanIsStoredAfterARestart)
{
    int plates = 0; // plates whose rows reached a raw file

    // 1. A scan of two plates, killed while the second streams into a raw
    //    file (the first is on the card). The second has a run and a raw
    //    file of its own, or, when it comes before the first run has ended
    //    (a busy machine), follows the first in its file. No third plate
    //    could reach a file while the test looks.
    settings(0);
    launch("-scan=2");
    ASSERT_TRUE(until([&] { return firstPlateStored() && secondPlateBytes() > kWellIntoThePlate; })) << lastLog();
    killNow();
    plates += 2;

    // 2. The restart replays the unfinished scan: killed while it writes
    //    the plate as a lost image.
    settings(25);
    launch("-scan=0");
    ASSERT_TRUE(until([&] { return writing(internal); })) << lastLog();
    killNow();

    // 3. The next restart does the replay again, then a scan of one plate:
    //    killed while that plate's image goes to the card.
    launch("-scan=1");
    ASSERT_TRUE(until([&] { return writing(card); })) << lastLog();
    killNow();
    plates += 1;

    // 4. The last restart recovers, lists and ends.
    settings(0);
    launch("-scan=0");
    ASSERT_EQ(0, exitCode()) << lastLog();
    const std::string out = lastLog();

    const std::vector<std::string> stored = allSets();
    EXPECT_EQ(static_cast<size_t>(plates), stored.size()) << out;
    size_t listed = 0;
    for (size_t p = out.find("stored: "); p != std::string::npos; p = out.find("stored: ", p + 1))
        ++listed;
    EXPECT_EQ(stored.size(), listed) << out;

    // Each set whole: strict JSON side file, the image of the demo plate
    // (all of it, or its first rows when the kill cut the pass).
    for (const std::string& side : stored) {
        SCOPED_TRACE(side);
        const std::string text = readText(side);
        Json::CharReaderBuilder b;
        Json::CharReaderBuilder::strictMode(&b.settings_);
        std::unique_ptr<Json::CharReader> reader(b.newCharReader());
        Json::Value meta;
        std::string errors;
        EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &meta, &errors)) << errors;
        EXPECT_EQ("Demo^Plate", meta["PatientName"].asString());
        const pngcheck::Image png = pngcheck::read(side.substr(0, side.size() - 5) + ".png");
        ASSERT_TRUE(png.ok);
        EXPECT_EQ(16, png.bitDepth);
        ASSERT_EQ(kDemoPlateWidth, png.width);
        ASSERT_GT(png.height, 10);
        ASSERT_LE(png.height, kDemoPlateHeight);
        EXPECT_EQ(0, wrongPixels(png));
        EXPECT_TRUE(pngcheck::read(side.substr(0, side.size() - 5) + "_thumb.png").ok);
    }
    // Nothing half written is left, and every raw file is done with.
    for (const std::string& dir : {card, internal})
        for (const std::string& n : namesIn(dir))
            EXPECT_NE('.', n[0]) << dir << "/" << n;
    for (const std::string& n : namesIn(scannerPath("/mnt/SD1")))
        EXPECT_NE(0, n.compare(0, 12, "default.tmp_")) << n;
}

// Kills while a plate is captured, from its first lines on: after the
// restart every plate that entered capture has an image set, and one that the
// kill cut says so in its side file with the rows it has.
TEST_F(KillScanTest, APlateKilledDuringCaptureLeavesAnImage)
{
    settings(0);
    // The raw file's size at the kill: past its configuration (3914 bytes),
    // in the first lines or the first rows of the plate, which reaches the
    // scan line at line 22 (byte 3998); some 15 rows of the plate; some 60
    // of its 100 rows (a row takes some 330 bytes).
    const long long kConfig = 3914, kPlateStart = 3998, kRow = 330;
    const long long points[] = {kConfig, kPlateStart + 15 * kRow, kPlateStart + 60 * kRow};
    size_t before = 0;
    for (long long point : points) {
        SCOPED_TRACE(point);
        launch("-scan=1");
        ASSERT_TRUE(until([&] { return rawSize(0) > point; })) << lastLog();
        killNow();
        launch("-scan=0");
        ASSERT_EQ(0, exitCode()) << lastLog();
        const std::string out = lastLog();
        // The controller's log (its newest generation) tells how many rows came.
        const std::string log = readText(scannerPath("/opt/log/vro.log.001"));
        const bool unread = log.find("none of its lines reached the card") != std::string::npos;
        EXPECT_TRUE(log.find("is cut short: ") != std::string::npos || unread) << log;
        // A kill within the configuration, before the first line of the
        // plate (a slow machine's), leaves no image to make.
        ASSERT_EQ(before + (unread && point == kConfig ? 0 : 1), allSets().size()) << out;
        before = allSets().size();
        for (const std::string& n : namesIn(scannerPath("/mnt/SD1")))
            EXPECT_NE(0, n.compare(0, 12, "default.tmp_")) << n;
    }
    // Each lost image says how many rows it has; those with the plate's
    // width hold the plate's first rows.
    int cutPlates = 0;
    for (const std::string& side : sets(internal)) {
        SCOPED_TRACE(side);
        Json::Value meta;
        ASSERT_TRUE(Json::Reader().parse(readText(side), meta));
        const Json::Value& cut = meta["AdditionalScanInfo"]["RecoveredShort"];
        ASSERT_TRUE(cut.isObject()) << readText(side);
        const pngcheck::Image png = pngcheck::read(side.substr(0, side.size() - 5) + ".png");
        ASSERT_TRUE(png.ok);
        EXPECT_EQ(cut["Rows"].asInt(), png.height);
        if (png.width != kDemoPlateWidth)
            continue;
        ++cutPlates;
        EXPECT_LT(png.height, kDemoPlateHeight);
        EXPECT_EQ(0, wrongPixels(png));
    }
    EXPECT_GE(cutPlates, 2);
}

} // namespace
