// A peer on one end of a socket pair, raw bytes on the other: lets a test
// feed exact packets to the library and read exactly what it sends.
#pragma once

#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "dcpport.h"

using Bytes = std::vector<uint8_t>;

// Builds the 14-byte packet header with every field high byte first: type at 0, id at 2, token at
// 4, a 32-bit word at 8 and a 16-bit one at 12. A w8 of 70000 becomes the bytes 00 01 11 70.
inline Bytes hdr(uint16_t type, uint16_t id, uint32_t token, uint32_t w8, uint16_t w12)
{
    Bytes b(14);
    b[0] = (uint8_t)(type >> 8), b[1] = (uint8_t)type;
    b[2] = (uint8_t)(id >> 8), b[3] = (uint8_t)id;
    for (int k = 0; k < 4; k++) {
        b[4 + k] = (uint8_t)(token >> (24 - 8 * k));
        b[8 + k] = (uint8_t)(w8 >> (24 - 8 * k));
    }
    b[12] = (uint8_t)(w12 >> 8), b[13] = (uint8_t)w12;
    return b;
}

inline Bytes statusPkt(uint32_t token, int16_t code)
{
    // The code sits in the upper half of the word at offset 8: -2350 is 0xF6D2 in 16 bits, which
    // gives 0xF6D20000.
    return hdr(0, 0, token, (uint32_t)(uint16_t)code << 16, 0);
}

inline Bytes operator+(Bytes a, const Bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline Bytes fill(size_t n, uint8_t start = 0)
{
    Bytes b(n);
    // The last term shifts the pattern by one per full slice, so data put together from the wrong
    // slice shows up. With start 0, byte 65522 is 75 instead of 74.
    for (size_t k = 0; k < n; k++)
        b[k] = (uint8_t)(start + k * 13 + k / 65522);
    return b;
}

// The hub is a private descriptor filled in by hand, so a test can drive the engine without the
// registry. The addresses of hub and dev are in use by the library, so the object has to stay
// where it was built.
struct SockPair {
    DynPropertyDesc hub{};
    DCDevice dev{};
    int raw = -1;

    explicit SockPair(int dialect = DCP_DIALECT_CLIENT)
    {
        int sv[2];
        socketpair(AF_UNIX, SOCK_STREAM, 0, sv);
        // 4 MiB are requested because feed() runs on the same thread as the handler: a request of
        // 150000 bytes has to fit in the socket buffers before anyone reads it.
        int sz = 4 << 20;
        for (int fd : sv) {
            setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sz, sizeof sz);
            setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &sz, sizeof sz);
        }
        hub.type = DC_HUB;
        hub.inuse = 1;
        std::strcpy(hub.name, "TCP");
        hub.u.hub.methods = &tcp_methods;
        // Short timeouts keep the tests of silent peers quick.
        peer_init(&dev.peer, DCP_TCP_BUFSIZE, DCP_TCP_PACKETSIZE, 40, 1);
        dev.peer.fd = sv[0];
        dev.peer.hub = &hub;
        dev.peer.dialect = dialect;
        raw = sv[1];
    }
    ~SockPair()
    {
        peer_free(&dev.peer);
        if (dev.peer.fd >= 0)
            ::close(dev.peer.fd);
        if (raw >= 0)
            ::close(raw);
    }
    Peer *peer() { return &dev.peer; }

    void feed(const Bytes &b)
    {
        size_t done = 0;
        while (done < b.size()) {
            // MSG_NOSIGNAL turns a send to a closed end into an error instead of a signal that
            // would kill the test program.
            ssize_t w = ::send(raw, b.data() + done, b.size() - done, MSG_NOSIGNAL);
            if (w <= 0)
                return;
            done += (size_t)w;
        }
    }
    // Closes one direction: the library sees the end of the stream, while sent() can still read
    // its answers.
    void hangUp() { ::shutdown(raw, SHUT_WR); }

    // Everything the library has sent so far.
    Bytes sent()
    {
        Bytes out;
        uint8_t buf[65536];
        for (;;) {
            pollfd p{raw, POLLIN, 0};
            // Twenty milliseconds without data count as the end of the answer, so expecting no
            // answer costs that wait.
            if (::poll(&p, 1, 20) <= 0)
                break;
            ssize_t r = ::recv(raw, buf, sizeof buf, MSG_DONTWAIT);
            if (r <= 0)
                break;
            out.insert(out.end(), buf, buf + r);
        }
        return out;
    }

    // The sent stream cut into packets by the length rules of the client.
    static std::vector<Bytes> packets(const Bytes &s)
    {
        std::vector<Bytes> out;
        size_t pos = 0;
        while (pos + 14 <= s.size()) {
            const PropertyPacketHdr *h = reinterpret_cast<const PropertyPacketHdr *>(s.data() + pos);
            // The header of a sliced value announces all bytes still to come, so the length is cut
            // to one packet's worth, and then to what the stream holds. A tail shorter than a
            // header is dropped.
            size_t len = get_packet_length(h);
            if (len > DCP_TCP_PACKETSIZE)
                len = DCP_TCP_PACKETSIZE;
            len = std::min(len, s.size() - pos - 14);
            out.emplace_back(s.begin() + (long)pos, s.begin() + (long)(pos + 14 + len));
            pos += 14 + len;
        }
        return out;
    }
};
