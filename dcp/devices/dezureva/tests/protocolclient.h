// Protocol clients of the tests that talk to a controller's property
// server over TCP: DcpClient, one connection through the project's client
// library with short calls; RawClient, a connection from a loopback address
// of the test's choice that speaks raw packets.
#ifndef DEZUREVA_TESTS_PROTOCOLCLIENT_H
#define DEZUREVA_TESTS_PROTOCOLCLIENT_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "dcpclient.h"
#include "dcppacket.h"
#include "sockpair.h"

namespace dezureva {
namespace test {

// One protocol connection. Every call answers the protocol's code.
class DcpClient {
public:
    explicit DcpClient(const std::string& url);
    ~DcpClient();
    DcpClient(const DcpClient&) = delete;
    DcpClient& operator=(const DcpClient&) = delete;

    bool connected() const { return dev != nullptr; }
    int openResult() const { return openCode; }
    DCDevice* device() { return dev; }

    // The token of a name or path ("File.test"); DC_TOKEN_NONE when unknown.
    dctoken token(const std::string& name);
    int parseName(const std::string& name, dctoken* t);
    // Children of a node in listing order.
    std::vector<dctoken> children(dctoken parent);
    std::string name(dctoken t);
    // Type and length of a property.
    int describe(dctoken t, DCValue* desc);

    int getInt(const std::string& name, int32_t* out);
    int getInt(dctoken t, int32_t* out);
    int setInt(const std::string& name, int32_t value);
    int setInt(dctoken t, int32_t value);
    int getFloat(dctoken t, float* out);
    int setFloat(dctoken t, float value);
    // A text into a client buffer of `room` bytes; *needed gets the length
    // the controller asked for when it answers -2347.
    int getText(const std::string& name, std::string* out, uint32_t room = 65536, uint32_t* needed = nullptr);
    int getText(dctoken t, std::string* out, uint32_t room = 65536, uint32_t* needed = nullptr);
    int setText(const std::string& name, const std::string& text);
    int setText(dctoken t, const std::string& text);
    int getBytes(dctoken t, std::vector<uint8_t>* out, uint32_t room);
    int setBytes(dctoken t, const std::vector<uint8_t>& bytes);
    // A command (DC_COMMAND) with its value.
    int command(const std::string& name, int32_t value = 0);

private:
    DCDevice* dev = nullptr;
    int openCode = 0;
};

// How long a test waits for what the controller's threads do (a state, a
// log line, a closed connection): only a bound for a controller that never
// does it, since under the emulator on a busy machine a thread may wait
// seconds for its turn.
constexpr int kEventWaitMs = 20000;

// Polls SystemState over a connection of its own (opened anew each time,
// the controller may still be starting) until it is state: false after the
// time-out.
bool waitForSystemState(const std::string& url, int state, int timeoutMs);

// A client whose connection comes from a local address of its choice (the
// loopback network has them all), speaking raw packets.
class RawClient {
public:
    RawClient(int port, const char* from)
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, from, &local.sin_addr);
        sockaddr_in server{};
        server.sin_family = AF_INET;
        server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        server.sin_port = htons(static_cast<uint16_t>(port));
        if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) < 0 ||
            ::connect(fd, reinterpret_cast<sockaddr*>(&server), sizeof server) < 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ~RawClient()
    {
        if (fd >= 0)
            ::close(fd);
    }
    bool ok() const { return fd >= 0; }

    // Sends a request; the code of the STATUS that ends the answer (the
    // payload of a value packet before it in *value), or -1 when the answer
    // does not come.
    int request(const Bytes& packet, Bytes* value = nullptr)
    {
        if (::send(fd, packet.data(), packet.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(packet.size()))
            return -1;
        return answer(value);
    }
    // Sends the requests in one write, then reads their answers: the codes
    // in turn (-1 for an answer that does not come). The server takes them
    // one after the other from what it received, with no round trip of the
    // client between them in which the controller's main loop could act on
    // the first.
    std::vector<int> requests(const std::vector<Bytes>& packets)
    {
        Bytes all;
        for (const Bytes& p : packets)
            all.insert(all.end(), p.begin(), p.end());
        std::vector<int> codes(packets.size(), -1);
        if (!send(all))
            return codes;
        for (int& code : codes)
            code = answer(nullptr);
        return codes;
    }
    static Bytes commandPacket(dctoken t) { return hdr(PP_SET, 0, t, 2, DC_COMMAND) + Bytes{0, 0}; }
    // The answer to a request: the code of the STATUS that ends it (the
    // payload of a value packet before it in *value), or -1.
    int answer(Bytes* value)
    {
        for (;;) {
            Bytes h;
            if (!readBytes(14, &h))
                return -1;
            const PropertyPacketHdr* hp = reinterpret_cast<const PropertyPacketHdr*>(h.data());
            if ((pkthdr_type(hp) & PP_KIND_MASK) == PP_STATUS)
                return pkthdr_code(hp);
            Bytes payload;
            if (!readBytes(get_packet_length(hp), &payload))
                return -1;
            if (value)
                *value = payload;
        }
    }
    int setInt(dctoken t, int32_t v)
    {
        const uint32_t u = static_cast<uint32_t>(v);
        return request(hdr(PP_SET, 0, t, 4, DC_INT) +
                       Bytes{uint8_t(u >> 24), uint8_t(u >> 16), uint8_t(u >> 8), uint8_t(u)});
    }
    int setFloat(dctoken t, float f)
    {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        return request(hdr(PP_SET, 0, t, 4, DC_FLOAT) +
                       Bytes{uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)});
    }
    int command(dctoken t) { return request(commandPacket(t)); }
    int setText(dctoken t, const std::string& text)
    {
        Bytes b(text.begin(), text.end());
        b.push_back(0);
        return request(hdr(PP_SET, 0, t, static_cast<uint32_t>(b.size()), DC_STRING) + b);
    }
    int setBytes(dctoken t, const Bytes& bytes)
    {
        return request(hdr(PP_SET, 0, t, static_cast<uint32_t>(bytes.size()), DC_BUFFER) + bytes);
    }
    // The first slice of a value announced as `total` bytes (65522 of them,
    // or all when fewer), the rest never sent. With answer, the code the
    // controller answers (a refused announcement is answered at once; -1
    // when nothing comes); without, nothing is read (a taken announcement
    // is answered only after its last slice).
    int announce(dctoken t, uint16_t vtype, uint32_t total, bool answer = true)
    {
        const uint32_t first = std::min<uint32_t>(total, 65522);
        Bytes packet = hdr(static_cast<uint16_t>(PP_SET | (first < total ? PP_MORE : 0)), 0, t, total, vtype);
        packet.resize(packet.size() + first, 'j');
        if (!answer)
            return send(packet) ? 0 : -1;
        const int code = request(packet);
        // A refused write still takes slices up to its last: one short last
        // slice ends it, and the connection takes requests again.
        if (code != -1 && first < total && !send(hdr(PP_SET, 1, t, 1, vtype) + Bytes{0}))
            return -1;
        return code;
    }
    // A text or buffer into a client buffer of `room` bytes (one packet).
    int getBytes(dctoken t, Bytes* out, uint32_t room = 0xFFF2)
    {
        out->clear();
        return request(hdr(PP_GET, 0, t, room, 0), out);
    }
    int getText(dctoken t, std::string* out, uint32_t room = 0xFFF2)
    {
        Bytes v;
        const int r = getBytes(t, &v, room);
        out->assign(v.begin(), std::find(v.begin(), v.end(), uint8_t(0)));
        return r;
    }
    int getInt(dctoken t, int32_t* out)
    {
        Bytes v;
        const int r = request(hdr(PP_GET, 0, t, 4, 0), &v);
        if (r == 0 && v.size() == 4)
            *out = static_cast<int32_t>((uint32_t(v[0]) << 24) | (uint32_t(v[1]) << 16) | (uint32_t(v[2]) << 8) | v[3]);
        return r;
    }

private:
    bool send(const Bytes& packet)
    {
        return ::send(fd, packet.data(), packet.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(packet.size());
    }
    bool readBytes(size_t n, Bytes* out)
    {
        out->clear();
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kEventWaitMs);
        while (out->size() < n && std::chrono::steady_clock::now() < until) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            uint8_t buf[4096];
            const ssize_t r = ::recv(fd, buf, std::min(sizeof buf, n - out->size()), 0);
            if (r <= 0)
                return false;
            out->insert(out->end(), buf, buf + r);
        }
        return out->size() == n;
    }

    int fd = -1;
};

} // namespace test
} // namespace dezureva

#endif
