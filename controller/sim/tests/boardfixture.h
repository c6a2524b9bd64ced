// Test fixture: a simulated board installed as the bus in a temporary
// SCANNER_ROOT, with the transfer journal on and the log lines collected.
#pragma once

#include "hwlog.h"
#include "simboard.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

class LogCapture
{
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

class BoardTest : public ::testing::Test
{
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
