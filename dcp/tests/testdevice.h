// A small property device for the tests and the benchmark: serves a fixed
// tree over TCP on a loopback port with its own encoding of the wire format,
// and can misbehave on purpose.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TestDevice {
public:
    enum Fault {
        None,
        Silent,          // read requests, never answer
        Disconnect,      // close the connection on the next request
        BadSliceId,      // second slice of a sliced answer carries id 2
        WrongSliceToken, // second slice carries another token
        StatusMidValue,  // first slice, then STATUS 0
        Truncated,       // header and half the payload of a value, then silence
        NoTerminator,    // strings are sent without their NUL
        WrongKind,       // answer a GET with a SELECT packet
    };

    struct Prop {
        uint32_t token;
        uint32_t parent;
        std::string name;
        int type;
        std::vector<uint8_t> bytes; // strings (with NUL) and buffers
        int32_t i = 0;
        uint32_t fbits = 0;
    };

    explicit TestDevice(size_t bigSize = 3 * 65522 + 1);
    ~TestDevice();

    uint16_t port() const { return port_; }
    std::string url() const { return "TCP:127.0.0.1:" + std::to_string(port_); }
    void setFault(Fault f) { fault_ = f; }
    // Corked: a value packet and the STATUS after it leave in one segment
    // (MSG_MORE); otherwise every packet is a write of its own.
    void setCorked(bool on) { corked_ = on; }

    // Copy of a property (by name) as the device holds it now.
    Prop prop(const std::string &name);
    // Headers (14 bytes each) of every packet received so far.
    std::vector<std::vector<uint8_t>> received();
    int connections() const { return connections_; }

    static constexpr uint32_t P = 65522;

private:
    void acceptLoop();
    void serve(int fd);
    bool handle(int fd, const uint8_t *hdr, const std::vector<uint8_t> &payload);
    bool sendValue(int fd, const Prop &p, uint32_t room);
    Prop *find(uint32_t token);

    std::vector<Prop> props_;
    std::mutex mu_;
    std::vector<std::vector<uint8_t>> log_;
    std::atomic<Fault> fault_{None};
    std::atomic<bool> corked_{true};
    std::atomic<int> connections_{0};
    std::atomic<bool> stop_{false};
    int listener_ = -1;
    uint16_t port_ = 0;
    std::thread acceptor_;
    std::vector<std::thread> workers_;
    std::vector<int> fds_;
};
