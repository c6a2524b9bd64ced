// A file read over the protocol (FileName, FileOpen 0, FileData GETs of one
// block size until the file's end, FileClose) and its plain counterpart: a
// loopback server that reads the same file with the same read size and
// sends what each read brought, read by the client in blocks of that size.
// Both run in the same run, so the ratio is the protocol's own cost.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dcpclient.h"
#include "plainserver.h"

namespace plain {

// The bytes of a file read with FileData GETs of `block` bytes into `into`
// (which holds the whole file), or -1 when a step failed.
inline long long fileDataRead(DCDevice *dev, const std::string &path, uint32_t block, std::vector<char> &into)
{
    dctoken name = 0, open = 0, data = 0, close = 0;
    if (dcProperty_ParseName(dev, "FileName", &name) != 0 || dcProperty_ParseName(dev, "FileOpen", &open) != 0 ||
        dcProperty_ParseName(dev, "FileData", &data) != 0 || dcProperty_ParseName(dev, "FileClose", &close) != 0)
        return -1;
    std::string text = path;
    DCValue n{};
    n.type = DC_STRING;
    n.value.p = &text[0];
    n.len = static_cast<uint32_t>(text.size() + 1);
    DCValue c{};
    c.type = DC_COMMAND;
    if (dcDevice_SetProperty(dev, name, &n) < 0 || dcDevice_SetProperty(dev, open, &c) < 0)
        return -1;
    // One GET stays ahead of the answers while the blocks asked for do not
    // reach the file's end, as the user interface's download does.
    uint32_t rooms[2] = {0, 0}; // of the GETs in flight, oldest first
    int inFlight = 0;
    size_t at = 0, asked = 0; // bytes taken; bytes the GETs in flight ask for
    for (;;) {
        while (inFlight < 2 && (inFlight == 0 || at + asked < into.size())) {
            const uint32_t room = static_cast<uint32_t>(std::min<size_t>(block, into.size() - at - asked));
            if (room == 0 || dcDevice_RequestProperty(dev, data, room) < 0)
                return -1;
            rooms[inFlight++] = room;
            asked += room;
        }
        DCValue v{};
        v.type = DC_BUFFER;
        v.value.p = into.data() + at;
        v.len = rooms[0];
        asked -= rooms[0];
        rooms[0] = rooms[1];
        --inFlight;
        if (dcDevice_TakeProperty(dev, data, &v) < 0 || (v.len == 0 && inFlight > 0))
            return -1;
        if (v.len == 0)
            break;
        at += v.len;
        if (at == into.size()) {
            // The end: the next GET brings no byte (room for one).
            char probe;
            DCValue e{};
            e.type = DC_BUFFER;
            e.value.p = &probe;
            e.len = 1;
            if (inFlight > 0 || dcDevice_GetProperty(dev, data, &e) < 0 || e.len != 0)
                return -1;
            break;
        }
    }
    c = DCValue{};
    c.type = DC_COMMAND;
    return dcDevice_SetProperty(dev, close, &c) < 0 ? -1 : static_cast<long long>(at);
}

// Plain counterpart: each 14-byte request carries a read size in its bytes
// 4..7 (host order); the server opens the file, reads it with that size and
// sends each read's bytes at once.
struct FileServer {
    int listener = -1;
    uint16_t port = 0;
    std::thread th;
    std::string path;

    explicit FileServer(const std::string &file) : path(file)
    {
        listener = listenLoopback(&port);
        th = std::thread([this] {
            int fd = ::accept(listener, nullptr, nullptr);
            int one = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            char req[14];
            std::vector<char> buf;
            while (readAll(fd, req, sizeof req)) {
                uint32_t block = 0;
                std::memcpy(&block, req + 4, 4);
                buf.resize(block);
                const int file = ::open(path.c_str(), O_RDONLY);
                ssize_t n = 0;
                while (file >= 0 && (n = ::read(file, buf.data(), block)) > 0)
                    if (!writeAll(fd, buf.data(), static_cast<size_t>(n)))
                        break;
                if (file >= 0)
                    ::close(file);
            }
            ::close(fd);
        });
    }
    ~FileServer()
    {
        th.join();
        ::close(listener);
    }
    int connect() { return connectLoopback(port); }
};

// Asks the plain server for the file in reads of `block` bytes and takes
// it in blocks of that size: whether all of `into` came.
inline bool plainFileRead(int fd, uint32_t block, std::vector<char> &into)
{
    char req[14] = {'F'};
    std::memcpy(req + 4, &block, 4);
    if (!writeAll(fd, req, sizeof req))
        return false;
    for (size_t at = 0; at < into.size(); at += block)
        if (!readAll(fd, into.data() + at, std::min<size_t>(block, into.size() - at)))
            return false;
    return true;
}

// A file of `size` bytes with a pattern that a shifted or lost block shows.
inline std::vector<char> filePattern(size_t size)
{
    std::vector<char> bytes(size);
    for (size_t k = 0; k < size; ++k)
        bytes[k] = static_cast<char>(static_cast<uint8_t>(k * 7 + k / 65521));
    return bytes;
}

inline bool writeFile(const std::string &path, const std::vector<char> &bytes)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    const bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return f && std::fclose(f) == 0 && ok;
}

// One row of the benchmark table that `./dev.sh bench` prints at its end:
// what, the figure, its baseline, their ratio and the target.
inline void tableRow(const char *what, const std::string &figure, const std::string &baseline, double ratio,
                     const char *target, bool met)
{
    std::printf("TABLE|%s|%s|%s|%.3f|%s|%s\n", what, figure.c_str(), baseline.c_str(), ratio, target,
                met ? "met" : "MISSED");
}

inline std::string format(const char *fmt, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, fmt, value);
    return text;
}

} // namespace plain
