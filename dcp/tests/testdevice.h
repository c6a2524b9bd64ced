// A small property device for the tests and the benchmark: serves a fixed
// tree over TCP on a loopback port with its own encoding of the wire format,
// and can misbehave on purpose.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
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
        Oversize,        // strings and buffers sent whole, also beyond the room offered
    };

    struct Prop {
        uint32_t token;
        uint32_t parent;
        std::string name;
        int type;
        std::vector<uint8_t> bytes; // strings (with NUL) and buffers
        int32_t i = 0;
        uint32_t fbits = 0;
        bool anyType = false; // takes writes of every value type
    };

    // One read or write of a value as the device saw it.
    struct Exchange {
        bool write;
        std::string name;
        int type;                  // of the request (reads: the property's)
        std::vector<uint8_t> data; // written bytes (numbers big-endian)
        uint32_t room;             // reads: the capacity offered
    };
    // Run under the device's lock. A read hook may change the value before
    // it is sent; a write hook runs after the value was stored. A result
    // other than 0 is answered as the status instead.
    using ReadHook = std::function<int(Prop &p, uint32_t room)>;
    using WriteHook = std::function<int(Prop &p)>;

    // With `accepting` false the device listens at once but takes its
    // clients (in a thread of its own) only from startAccepting() on: a test
    // that forks a program first does so before the process has threads.
    explicit TestDevice(size_t bigSize = 3 * 65522 + 1, bool accepting = true);
    ~TestDevice();
    void startAccepting();

    uint16_t port() const { return port_; }
    // Ends the connections and stops listening; the port stays taken, so a
    // client's new connection is refused.
    void shutDown();
    // Accepts `n` connections, then stops listening (the port stays taken,
    // so later connections are refused) and keeps serving those it has.
    // Set before the first client connects.
    void setAcceptLimit(int n) { acceptLimit_ = n; }
    std::string url() const { return "TCP:127.0.0.1:" + std::to_string(port_); }
    void setFault(Fault f)
    {
        faultLeft_ = 0;
        fault_ = f;
    }
    // Corked: a value packet and the STATUS after it leave in one segment
    // (MSG_MORE); otherwise every packet is a write of its own.
    void setCorked(bool on) { corked_ = on; }

    // The fault for the next `requests` value requests (reads and writes)
    // only, then None; other requests are served normally meanwhile.
    void setFaultFor(Fault f, int requests);
    // Adds a top-level (or child) property; its token must be new.
    void addProperty(const Prop &p);
    void setBytes(const std::string &name, const std::vector<uint8_t> &bytes);
    void setInt(const std::string &name, int32_t i);
    // Reads and writes of the name are answered with the code (0: served).
    void refuse(const std::string &name, int code);
    void setReadHook(ReadHook hook);
    void setWriteHook(WriteHook hook);
    std::vector<Exchange> exchanges();
    void clearExchanges();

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
    std::atomic<int> faultLeft_{0};
    std::vector<Exchange> exchanges_;
    std::map<std::string, int> refused_;
    ReadHook readHook_;
    WriteHook writeHook_;
    std::atomic<bool> corked_{true};
    std::atomic<int> connections_{0};
    std::atomic<int> acceptLimit_{0};
    std::atomic<bool> stop_{false};
    int listener_ = -1;
    int hold_ = -1;
    uint16_t port_ = 0;
    std::thread acceptor_;
    std::vector<std::thread> workers_;
    std::vector<int> fds_;
};
