// Synthetic sample streams for tests and benchmarks.
//
// SyntheticScan writes the words of a scan as the acquisition hardware and
// the sampler would: a configuration block, scan lines with plates of given
// sizes and positions (line start, leading empty columns, runs of samples,
// empty runs between them), empty lines, tokens, and optionally fillers,
// debug sequence numbers, empty holes inside the plates and noise specks
// outside them. It records for every plate the values the plate finder
// should report: the box and the stream position of the plate's first line
// start in the filtered stream (fillers removed), which is the position in
// the raw file.
//
// Line numbers count line starts from 1, as the finder does from its start.
#pragma once

#include "samplestream.h"
#include "testroot.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace streamgen {

struct Plate {
    int x = 0; // first column
    int y = 0; // first line (1-based line number of the scan)
    int w = 0; // columns
    int h = 0; // lines
};

struct Expected {
    int xAnf, yAnf, xEnd, yEnd;
    int64_t filepos;
};

struct Options {
    int pixLine = 600;
    double fillerRate = 0; // chance of a filler at each place one may stand
    int seqnoEvery = 0;    // a debug sequence number before every n-th line
    bool holes = false;    // empty runs inside the plates (never on their edges)
    int specks = 0;        // noise specks (1..3 samples) per plate-free stretch of 50 lines
    uint32_t seed = 1;
    int absentByte = -1; // 0..255: a byte value no sample holds in either of its bytes
};

class SyntheticScan {
public:
    explicit SyntheticScan(const Options &o = Options()) : m_opt(o), m_rng(o.seed) {}

    // The configuration block of a text, as the sampler sends it.
    void config(const std::string &text)
    {
        std::string block = makeConfigBlock(text.c_str());
        for (char c : block)
            byte(static_cast<uint8_t>(c));
    }

    // `copies` copies of a token without argument.
    void token(uint16_t t, int copies = 1)
    {
        for (int i = 0; i < copies; ++i)
            word(t);
    }

    // Raw words, as they are.
    void words(const std::vector<uint16_t> &ws)
    {
        for (uint16_t w : ws)
            word(w);
    }

    void emptyLines(int n)
    {
        for (int i = 0; i < n; ++i)
            line({});
    }

    // Lines up to and including lastLine, with the plates that cover them.
    // Plates must not touch each other; specks keep two columns and lines
    // away from every plate.
    void scan(const std::vector<Plate> &plates, int lastLine)
    {
        for (const Plate &p : plates)
            m_pending.push_back(p);
        while (m_line < lastLine) {
            int L = m_line + 1;
            std::vector<std::pair<int, int>> runs;
            for (const Plate &p : m_pending) {
                if (L < p.y || L >= p.y + p.h)
                    continue;
                int a = p.x, b = p.x + p.w - 1;
                bool edge = L == p.y || L == p.y + p.h - 1;
                if (m_opt.holes && !edge && p.w > 12 && chance(0.3)) {
                    int hs = a + 2 + static_cast<int>(m_rng() % (p.w - 8));
                    int he = std::min(b - 2, hs + 1 + static_cast<int>(m_rng() % 4));
                    runs.push_back({a, hs - 1});
                    runs.push_back({he + 1, b});
                } else {
                    runs.push_back({a, b});
                }
            }
            if (m_opt.specks > 0 && chance(m_opt.specks / 50.0)) {
                int sx = static_cast<int>(m_rng() % std::max(1, m_opt.pixLine - 4));
                int sw = 1 + static_cast<int>(m_rng() % 3);
                if (clearOfPlates(sx, L, sw) && clearOfSpecks(sx, L, sw)) {
                    runs.push_back({sx, sx + sw - 1});
                    m_specks.push_back({sx, L, sw, 1});
                }
            }
            std::sort(runs.begin(), runs.end());
            line(runs);
        }
    }

    const std::vector<uint8_t> &bytes() const { return m_bytes; }
    // The stream without fillers (what the raw file holds).
    const std::vector<uint8_t> &filtered() const { return m_filtered; }
    int lines() const { return m_line; }
    // One entry per plate given to scan(), in the order given.
    std::vector<Expected> expected() const
    {
        std::vector<Expected> out;
        for (const Plate &p : m_pending) {
            int64_t pos = p.y >= 0 && p.y < static_cast<int>(m_solPos.size()) ? m_solPos[p.y] : -1;
            out.push_back({p.x, p.y, p.x + p.w - 1, p.y + p.h - 1, pos});
        }
        return out;
    }
    void clear()
    {
        m_bytes.clear();
        m_filtered.clear();
    }

private:
    bool chance(double p) { return p > 0 && std::uniform_real_distribution<double>(0, 1)(m_rng) < p; }

    bool clearOfPlates(int x, int y, int w) const
    {
        for (const Plate &p : m_pending)
            if (x + w - 1 >= p.x - 2 && x <= p.x + p.w + 1 && y >= p.y - 2 && y <= p.y + p.h + 1)
                return false;
        return true;
    }
    bool clearOfSpecks(int x, int y, int w) const
    {
        for (const Plate &p : m_specks)
            if (x + w - 1 >= p.x - 2 && x <= p.x + p.w + 1 && y >= p.y - 2 && y <= p.y + 2)
                return false;
        return true;
    }

    void byte(uint8_t b)
    {
        m_bytes.push_back(b);
        m_filtered.push_back(b);
    }
    void rawWord(uint16_t w)
    {
        m_bytes.push_back(static_cast<uint8_t>(w & 0xFF));
        m_bytes.push_back(static_cast<uint8_t>(w >> 8));
    }
    void word(uint16_t w)
    {
        rawWord(w);
        m_filtered.push_back(static_cast<uint8_t>(w & 0xFF));
        m_filtered.push_back(static_cast<uint8_t>(w >> 8));
    }
    void maybeFiller()
    {
        if (chance(m_opt.fillerRate))
            rawWord(STK_FILLER);
    }
    uint16_t sample()
    {
        for (;;) {
            const uint16_t s = static_cast<uint16_t>(1 + m_rng() % 0xFFF8);
            if (m_opt.absentByte < 0 || ((s & 0xFF) != m_opt.absentByte && (s >> 8) != m_opt.absentByte))
                return s;
        }
    }

    void line(const std::vector<std::pair<int, int>> &runsIn)
    {
        ++m_line;
        if (m_opt.seqnoEvery > 0 && m_line % m_opt.seqnoEvery == 0) {
            word(STK_DBG_SEQNO);
            word(static_cast<uint16_t>(m_line));
        }
        maybeFiller();
        if (static_cast<int>(m_solPos.size()) <= m_line)
            m_solPos.resize(m_line + 1, -1);
        m_solPos[m_line] = static_cast<int64_t>(m_filtered.size());
        word(STK_SOL);
        // Join runs that touch or overlap.
        std::vector<std::pair<int, int>> runs;
        for (const auto &r : runsIn) {
            if (!runs.empty() && r.first <= runs.back().second + 1)
                runs.back().second = std::max(runs.back().second, r.second);
            else
                runs.push_back(r);
        }
        if (runs.empty()) {
            word(static_cast<uint16_t>(m_opt.pixLine));
            return;
        }
        int col = 0;
        for (size_t i = 0; i < runs.size(); ++i) {
            int gap = runs[i].first - col;
            if (i == 0) {
                word(static_cast<uint16_t>(gap));
            } else {
                maybeFiller();
                word(STK_RLEZ);
                word(static_cast<uint16_t>(gap));
            }
            for (int c = runs[i].first; c <= runs[i].second; ++c) {
                word(sample());
                if (c != runs[i].second)
                    maybeFiller();
            }
            col = runs[i].second + 1;
        }
    }

    Options m_opt;
    std::mt19937 m_rng;
    std::vector<uint8_t> m_bytes;
    std::vector<uint8_t> m_filtered;
    std::vector<Plate> m_pending;
    std::vector<Plate> m_specks;
    std::vector<int64_t> m_solPos; // by line number
    int m_line = 0;
};

// Waits until pred() holds (the time only bounds a thread that never makes
// it hold); true when it did.
inline bool waitFor(const std::function<bool()> &pred, int timeoutMs = kThreadWaitMs)
{
    return waitUntil(pred, timeoutMs);
}

} // namespace streamgen
