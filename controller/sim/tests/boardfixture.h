// Test fixture: a simulated board installed as the bus in a temporary
// SCANNER_ROOT, with the transfer journal on and the log lines collected.
#pragma once

#include "hwlog.h"
#include "simboard.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class LogCapture {
public:
    static std::vector<std::string> &lines()
    {
        static std::vector<std::string> collected;
        return collected;
    }
    static std::mutex &lock()
    {
        static std::mutex m;
        return m;
    }
    static void sink(int level, const char *text)
    {
        std::lock_guard<std::mutex> guard(lock());
        lines().push_back(std::to_string(level) + " " + text);
    }
    static bool contains(const std::string &part)
    {
        std::lock_guard<std::mutex> guard(lock());
        for (const auto &line : lines())
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }
    static void clear()
    {
        std::lock_guard<std::mutex> guard(lock());
        lines().clear();
    }
};

class BoardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/simboard-XXXXXX";
        const char *dir = mkdtemp(pattern);
        ASSERT_NE(dir, nullptr);
        root = dir;
        setenv("SCANNER_ROOT", root.c_str(), 1);
        LogCapture::clear();
        previousSink = hwSetLogSink(&LogCapture::sink);
        board.reset(makeBoard());
        board->install();
        board->enableJournal(true);
    }

    void TearDown() override
    {
        board.reset();
        hwSetLogSink(previousSink);
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
        unsetenv("SCANNER_ROOT");
    }

    virtual bool persistent() const { return false; }
    // The board of the test (a variant's fixture makes its own).
    virtual SimBoard *makeBoard() const { return new SimBoard(persistent()); }

    // Makes a new board over the same root, as after a restart.
    void restartBoard()
    {
        board.reset();
        board.reset(makeBoard());
        board->install();
        board->enableJournal(true);
    }

    // For each (address, fitted): a byte read answers exactly when the
    // device is fitted.
    static void expectFitted(std::initializer_list<std::pair<int, bool>> devices)
    {
        for (const auto &d : devices) {
            i2cDev dev(d.first);
            unsigned char v = 0;
            EXPECT_EQ(dev.readb(0, &v, "test", 1) == 0, d.second) << std::hex << d.first;
        }
    }

    std::vector<SimTransfer> transfersTo(int address, SimTransfer::Kind kind) const
    {
        std::vector<SimTransfer> out;
        for (const auto &t : board->journal())
            if (t.address == address && t.kind == kind)
                out.push_back(t);
        return out;
    }

    std::string root;
    std::unique_ptr<SimBoard> board;
    HwLogSink previousSink = nullptr;
};

// The process-wide board of a variant's demo mode, started with `start` in a
// fresh SCANNER_ROOT: the first call makes and installs it, the next gives
// the same board, which is the general process-wide board too; once it is
// stopped and a board of another kind runs, `start` gives null; stopped,
// the real bus is back.
template <class Board> void expectProcessWideVariant(Board *(*start)())
{
    char pattern[] = "/tmp/simvariant-XXXXXX";
    const std::string dir = mkdtemp(pattern);
    setenv("SCANNER_ROOT", dir.c_str(), 1);
    Board *board = start();
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(start(), board);
    EXPECT_EQ(startSimulatedBoard(), board);
    EXPECT_EQ(&i2cBackend(), board);
    stopSimulatedBoard();
    startSimulatedBoard();
    EXPECT_EQ(start(), nullptr);
    stopSimulatedBoard();
    EXPECT_EQ(&i2cBackend(), &linuxI2cBackend());
    std::filesystem::remove_all(dir);
    unsetenv("SCANNER_ROOT");
}
