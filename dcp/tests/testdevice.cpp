/*
 * Plays a device on a loopback TCP port, so that client code can be tested against real sockets
 * and deliberate faults. One thread accepts connections and starts a worker for each; the worker
 * reads a request in serve(), lets handle() look up the property and answer, and sends values
 * through sendValue(). The property list, hooks, refusals and logs are shared between the workers
 * and the test's own calls under mu_. Shutting down joins the accepting thread first, then ends
 * the open connections and joins their workers.
 */
#include "testdevice.h"

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

uint16_t rd16(const uint8_t *p)
{
    return (uint16_t)((p[0] << 8) | p[1]);
}
uint32_t rd32(const uint8_t *p)
{
    // Each byte is widened before the shift: a first byte of 0x80 or more shifted by 24 would not
    // fit in an int.
    return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}
void wr16(uint8_t *p, uint16_t v)
{
    p[0] = (uint8_t)(v >> 8);
    p[1] = (uint8_t)v;
}
void wr32(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)(v >> 24);
    p[1] = (uint8_t)(v >> 16);
    p[2] = (uint8_t)(v >> 8);
    p[3] = (uint8_t)v;
}

// False means that the peer closed or the socket failed before all n bytes came. A length of 0
// succeeds without touching the socket.
bool readAll(int fd, uint8_t *dst, size_t n)
{
    size_t done = 0;
    while (done < n) {
        ssize_t r = ::recv(fd, dst + done, n - done, 0);
        if (r <= 0)
            return false;
        done += (size_t)r;
    }
    return true;
}

// The loop covers partial sends; flags lets a value be held back with MSG_MORE until its status
// follows.
bool writeAll(int fd, const uint8_t *src, size_t n, int flags = 0)
{
    size_t done = 0;
    while (done < n) {
        ssize_t w = ::send(fd, src + done, n - done, MSG_NOSIGNAL | flags);
        if (w <= 0)
            return false;
        done += (size_t)w;
    }
    return true;
}

void header(uint8_t *h, uint16_t type, uint16_t id, uint32_t token, uint32_t w8, uint16_t w12)
{
    wr16(h, type);
    wr16(h + 2, id);
    wr32(h + 4, token);
    wr32(h + 8, w8);
    wr16(h + 12, w12);
}

// Sent without MSG_MORE, so it also pushes out a value that was held back before it.
bool status(int fd, uint32_t token, int16_t code)
{
    uint8_t h[14];
    header(h, 0, 0, token, (uint32_t)(uint16_t)code << 16, 0);
    return writeAll(fd, h, 14);
}

// Types 7 and 8 carry bytes of any length and can be sliced; the other types travel as 2 or 4
// bytes.
bool isBytes(int type)
{
    return type == 7 || type == 8;
}

} // namespace

TestDevice::TestDevice(size_t bigSize, bool accepting)
{
    // The NUL is part of the stored bytes, so "unknown id" has a size of 11.
    auto str = [](const std::string &s) {
        std::vector<uint8_t> v(s.begin(), s.end());
        v.push_back(0);
        return v;
    };
    float one = 1.0f;
    uint32_t fb;
    // Floats are kept as their raw bits, 0x3F800000 for 1.0, so tests can compare them exactly.
    std::memcpy(&fb, &one, 4);
    props_ = {
        {1, 0, "SystemState", 2, {}, 42},
        {2, 0, "PMT_HV", 3, {}, 0, fb},
        {3, 0, "Enabled", 4, {}, 1},
        {4, 0, "ScanMode", 5, {}, 0x1234},
        {5, 0, "DeviceId", 7, str("unknown id")},
        {6, 0, "ImageList", 8, {1, 2, 3, 4, 5}},
        {7, 0, "Start", 11, {}, 0},
        {8, 0, "BigData", 8, {}},
        {9, 0, "Counter", 130, {}, -5},
        {10, 0, "File", 9, {}},
        {0x0A00B, 10, "test", 2, {}, 7},
    };
    // Picked by position: BigData has to stay the eighth row of the table.
    Prop &big = props_[7];
    big.bytes.resize(bigSize);
    // The second term changes the pattern at each multiple of 65522, so slices joined in the wrong
    // order do not match.
    for (size_t k = 0; k < bigSize; k++)
        big.bytes[k] = (uint8_t)(k * 7 + k / 65522);

    // The port is held by a socket that never listens, beside the listener
    // (both reuse the address): after shutDown() it stays ours, and a
    // client that comes back is refused instead of meeting another
    // program's socket that took the port.
    int one_ = 1;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = 0;
    socklen_t sl = sizeof sa;
    hold_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    setsockopt(hold_, SOL_SOCKET, SO_REUSEADDR, &one_, sizeof one_);
    ::bind(hold_, reinterpret_cast<sockaddr *>(&sa), sizeof sa);
    // Binding to port 0 made the system choose a port; reading it back into sa gives the listener
    // the same one.
    getsockname(hold_, reinterpret_cast<sockaddr *>(&sa), &sl);
    port_ = ntohs(sa.sin_port);
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one_, sizeof one_);
    ::bind(listener_, reinterpret_cast<sockaddr *>(&sa), sizeof sa);
    ::listen(listener_, 8);
    // The socket is already listening, so without accepting, clients can connect but stay
    // unanswered in the queue until startAccepting().
    if (accepting)
        startAccepting();
}

void TestDevice::startAccepting()
{
    // A second call, or one after shutDown(), does nothing.
    if (!acceptor_.joinable() && !stop_)
        acceptor_ = std::thread([this] { acceptLoop(); });
}

TestDevice::~TestDevice()
{
    shutDown();
    ::close(hold_);
}

void TestDevice::shutDown()
{
    // The exchange lets the first caller through and turns later calls, such as the destructor's,
    // into no-ops.
    if (stop_.exchange(true))
        return;
    // The accepting thread is the one that adds to workers_ and may close listener_, so both can
    // be used without it once it has been joined.
    if (acceptor_.joinable())
        acceptor_.join();
    // No new connection from here on, then the open ones end.
    if (listener_ >= 0)
        ::close(listener_);
    listener_ = -1;
    {
        // The shutdown wakes workers blocked in recv(). The lock must be released before they are
        // joined, because each worker takes mu_ on its way out and the join would otherwise wait
        // forever.
        std::lock_guard<std::mutex> l(mu_);
        for (int fd : fds_)
            ::shutdown(fd, SHUT_RDWR);
    }
    for (auto &t : workers_)
        t.join();
}

void TestDevice::acceptLoop()
{
    while (!stop_) {
        pollfd pfd{listener_, POLLIN, 0};
        // The 10 ms limit is what lets the loop notice stop_ when no client comes.
        if (::poll(&pfd, 1, 10) <= 0)
            continue;
        int fd = ::accept(listener_, nullptr, nullptr);
        if (fd < 0)
            continue;
        int one = 1;
        // Small answers leave at once instead of waiting for an acknowledgement of the previous
        // packet.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        connections_++;
        std::lock_guard<std::mutex> l(mu_);
        fds_.push_back(fd);
        workers_.emplace_back([this, fd] { serve(fd); });
        // With the limit reached the listener goes away, and later clients are refused because
        // hold_ keeps the port without listening. A limit of 0 means none.
        if (acceptLimit_ > 0 && connections_ >= acceptLimit_) {
            ::close(listener_);
            listener_ = -1;
            return;
        }
    }
}

// Takes no lock itself; handle() calls it with mu_ held.
TestDevice::Prop *TestDevice::find(uint32_t token)
{
    for (auto &p : props_)
        if (p.token == token)
            return &p;
    return nullptr;
}

// Returns a copy made under the lock, so the test can examine it while workers go on changing the
// original. An unknown name gives an empty property.
TestDevice::Prop TestDevice::prop(const std::string &name)
{
    std::lock_guard<std::mutex> l(mu_);
    for (auto &p : props_)
        if (p.name == name)
            return p;
    return {};
}

void TestDevice::setFaultFor(Fault f, int requests)
{
    // The count is stored before the fault, because serve() treats a fault with a count of 0 as
    // one without limit.
    faultLeft_ = requests;
    fault_ = f;
}

void TestDevice::addProperty(const Prop &p)
{
    std::lock_guard<std::mutex> l(mu_);
    props_.push_back(p);
}

void TestDevice::setBytes(const std::string &name, const std::vector<uint8_t> &bytes)
{
    std::lock_guard<std::mutex> l(mu_);
    for (auto &p : props_)
        if (p.name == name)
            p.bytes = bytes;
}

void TestDevice::setInt(const std::string &name, int32_t i)
{
    std::lock_guard<std::mutex> l(mu_);
    for (auto &p : props_)
        if (p.name == name)
            p.i = i;
}

void TestDevice::refuse(const std::string &name, int code)
{
    std::lock_guard<std::mutex> l(mu_);
    // Code 0 lifts the refusal; another code is returned for reads and writes of that property.
    if (code)
        refused_[name] = code;
    else
        refused_.erase(name);
}

void TestDevice::setReadHook(ReadHook hook)
{
    std::lock_guard<std::mutex> l(mu_);
    // Both hooks run with mu_ held, so a hook must not call prop(), setInt() or another method
    // that locks it: the thread would wait for itself.
    readHook_ = std::move(hook);
}

void TestDevice::setWriteHook(WriteHook hook)
{
    std::lock_guard<std::mutex> l(mu_);
    writeHook_ = std::move(hook);
}

std::vector<TestDevice::Exchange> TestDevice::exchanges()
{
    std::lock_guard<std::mutex> l(mu_);
    return exchanges_;
}

void TestDevice::clearExchanges()
{
    std::lock_guard<std::mutex> l(mu_);
    exchanges_.clear();
}

std::vector<std::vector<uint8_t>> TestDevice::received()
{
    std::lock_guard<std::mutex> l(mu_);
    // Holds the 14-byte headers that serve() read. The headers of later slices are read in
    // handle() and do not appear here.
    return log_;
}

void TestDevice::serve(int fd)
{
    std::vector<uint8_t> payload;
    for (;;) {
        uint8_t h[14];
        if (!readAll(fd, h, 14))
            break;
        uint16_t type = rd16(h);
        uint32_t len = 0;
        // The bit 0x200 marks requests without payload. It has to be tested before the type is
        // masked, or 0x203 would look like 0x03 and bytes of the next request would be taken as a
        // name.
        if (!(type & 0x200)) {
            // The length field of a first slice counts the whole value, so what is read here is
            // limited to the P bytes one packet can carry.
            if ((type & 0xFF) == 0x11)
                len = std::min<uint32_t>(rd32(h + 8), P);
            else if ((type & 0xFF) == 3) // name form: length at 8; parse form: at 4
                len = rd16(h + 8) ? rd16(h + 8) : rd16(h + 4);
        }
        payload.resize(len);
        if (len && !readAll(fd, payload.data(), len))
            break;
        {
            // The lock covers just the log entry, as handle() takes the same mutex itself.
            std::lock_guard<std::mutex> l(mu_);
            log_.emplace_back(h, h + 14);
        }
        Fault f = fault_;
        const uint16_t kind = type & 0xFF;
        // A limited fault is spent on value reads and writes alone; other requests pass normally
        // and are not counted. The local f still holds the fault for the checks below when the
        // last count has just cleared fault_.
        if (faultLeft_ > 0) {
            if (kind != 0x10 && kind != 0x11)
                f = None;
            else if (--faultLeft_ == 0)
                fault_ = None;
        }
        // The request has been read and logged, so the stream stays in step, but the client gets
        // no answer on an open connection.
        if (f == Silent)
            continue;
        if (f == Disconnect)
            break;
        if (!handle(fd, h, payload))
            break;
    }
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
    std::lock_guard<std::mutex> l(mu_);
    // The system may hand out the closed number again, so its entry is blanked for shutDown().
    for (auto &x : fds_)
        if (x == fd)
            x = -1;
}

// Sends a value and the status that ends it. room is the most the reader accepts and matters for
// byte types alone. False means that the socket failed and the connection should end.
bool TestDevice::sendValue(int fd, const Prop &p, uint32_t room)
{
    uint8_t h[14];
    Fault f = fault_;
    // MSG_MORE holds the value back so that it can arrive together with its status.
    const int cork = corked_ ? MSG_MORE : 0;
    if (!isBytes(p.type)) {
        uint8_t b[4];
        uint32_t n = 4;
        // Floats go out low byte first, unlike the integers and the header: 1.0 is sent as 00 00
        // 80 3F.
        if (p.type == 3) {
            b[0] = (uint8_t)p.fbits;
            b[1] = (uint8_t)(p.fbits >> 8);
            b[2] = (uint8_t)(p.fbits >> 16);
            // These types take 2 bytes, so 0x1234 is sent as 12 34; the remaining ones take 4, and
            // -5 becomes FF FF FF FB.
            b[3] = (uint8_t)(p.fbits >> 24);
        } else if (p.type == 4 || p.type == 5 || p.type == 11) {
            wr16(b, (uint16_t)p.i);
            n = 2;
        } else {
            wr32(b, (uint32_t)p.i);
        }
        // One send per packet, as the controller does.
        uint8_t pkt[18];
        header(pkt, 0x11, 0, p.token, n, (uint16_t)p.type);
        std::memcpy(pkt + 14, b, n);
        return writeAll(fd, pkt, 14 + n, cork) && status(fd, p.token, 0);
    }
    const std::vector<uint8_t> &bytes = p.bytes;
    uint32_t total = (uint32_t)bytes.size();
    // Leaves off the last byte of a string, its NUL, so "unknown id" is sent as 10 bytes.
    if (f == NoTerminator && p.type == 7 && total > 0)
        total--;
    // The descriptor names the size needed, so the reader can ask again with enough room. Oversize
    // skips this check and sends more than was asked for.
    if (room < total && f != Oversize) {
        header(h, 0x211, 0, p.token, total, (uint16_t)p.type);
        return writeAll(fd, h, 14) && status(fd, p.token, -2347);
    }
    if (f == WrongKind) {
        header(h, 0x02, 0, p.token, 0, 0);
        return writeAll(fd, h, 14) && status(fd, p.token, 0);
    }
    std::vector<uint8_t> slice(14 + P);
    uint32_t left = total, pos = 0;
    uint16_t id = 0;
    // Each header carries the bytes left including its own slice. A value of P + 10 bytes goes out
    // as type 0x111, id 0, length P + 10, then type 0x11, id 1, length 10. An empty value is one
    // packet without payload.
    for (;;) {
        bool more = left > P;
        uint32_t n = more ? P : left;
        uint16_t sid = id;
        uint32_t tok = p.token;
        // This fault and the next one alter the second slice, so they need a value longer than P
        // to show.
        if (id == 1 && f == BadSliceId)
            sid = 2;
        if (id == 1 && f == WrongSliceToken)
            tok = p.token + 100;
        header(slice.data(), (uint16_t)(0x11 | (more ? 0x100 : 0)), sid, tok, left, (uint16_t)p.type);
        if (n)
            std::memcpy(slice.data() + 14, bytes.data() + pos, n);
        // Half the payload is sent, then 200 ms of silence, and no status; returning true keeps
        // the connection open, so the reader meets a stall and not a disconnect.
        if (f == Truncated)
            return writeAll(fd, slice.data(), 14 + n / 2) && (::usleep(200000), true);
        if (!writeAll(fd, slice.data(), 14 + n, cork))
            return false;
        if (f == StatusMidValue)
            return status(fd, p.token, 0);
        if (!more)
            break;
        pos += n;
        left -= n;
        id++;
    }
    return status(fd, p.token, 0);
}

// Answers one request. A refusal is a normal answer and returns true; false means a failed socket
// and makes serve() close the connection.
bool TestDevice::handle(int fd, const uint8_t *h, const std::vector<uint8_t> &payload)
{
    uint16_t type = rd16(h);
    uint32_t token = rd32(h + 4);
    // A unique_lock, because the write branch has to let go of the mutex while it waits for
    // slices.
    std::unique_lock<std::mutex> l(mu_);
    switch (type) {
    case 0x01:
        return status(fd, 0, 0);
    case 0x02: {
        uint32_t parent = token, prev = rd32(h + 8);
        // Children come in table order. Without a previous child the first match is taken;
        // otherwise the one after prev, so under root 0, prev 1 gives 2. After token 10, or for a
        // prev that is not a child of this parent, the answer is 0 with code 128.
        bool take = prev == parent || prev == 0xFFFFFFFF;
        for (auto &p : props_) {
            if (p.parent != parent)
                continue;
            if (take)
                return status(fd, p.token, 0);
            if (p.token == prev)
                take = true;
        }
        return status(fd, 0, 128);
    }
    case 0x203: {
        Prop *p = find(token);
        if (!p)
            return status(fd, token, -2350);
        // The name is sent as a temporary string property with unlimited room, so it cannot fail
        // for its size.
        Prop n{p->token, 0, "", 7, std::vector<uint8_t>(p->name.begin(), p->name.end())};
        n.bytes.push_back(0);
        return sendValue(fd, n, 0xFFFFFFFF);
    }
    case 0x03: {
        std::string name(payload.begin(), payload.end());
        // Cuts the name at its first NUL, so it matches whether or not the client sent a
        // terminator.
        name = name.c_str();
        for (auto &p : props_)
            if (p.name == name)
                return status(fd, p.token, 0);
        return status(fd, 0xFFFFFFFF, -2350);
    }
    case 0x210: {
        Prop *p = find(token);
        if (!p)
            return status(fd, token, -2350);
        uint8_t d[14];
        header(d, 0x211, 0, token, isBytes(p->type) ? (uint32_t)p->bytes.size() : 0, (uint16_t)p->type);
        return writeAll(fd, d, 14) && status(fd, token, 0);
    }
    case 0x10: {
        Prop *p = find(token);
        if (!p)
            return status(fd, token, -2350);
        // Logged before refusals and hooks are looked at, so a test also sees reads that were
        // turned down.
        exchanges_.push_back({false, p->name, p->type, {}, rd32(h + 8)});
        auto refused = refused_.find(p->name);
        if (refused != refused_.end()) {
            // As the controller refuses: an empty descriptor, then the code.
            uint8_t d[14];
            header(d, 0x211, 0, token, 0, (uint16_t)p->type);
            return writeAll(fd, d, 14) && status(fd, token, (int16_t)refused->second);
        }
        if (p->type == 11 || p->type == 9) {
            uint8_t d[14];
            header(d, 0x211, 0, token, 0, (uint16_t)p->type);
            return writeAll(fd, d, 14) && status(fd, token, -2349);
        }
        if (readHook_) {
            // A non-zero code from the hook replaces the value by an empty descriptor and that
            // code.
            int code = readHook_(*p, rd32(h + 8));
            if (code) {
                uint8_t d[14];
                header(d, 0x211, 0, token, 0, (uint16_t)p->type);
                return writeAll(fd, d, 14) && status(fd, token, (int16_t)code);
            }
        }
        return sendValue(fd, *p, rd32(h + 8));
    }
    case 0x11:
    case 0x111: {
        Prop *p = find(token);
        int vtype = rd16(h + 12) & 0xFF;
        std::vector<uint8_t> data = payload;
        uint32_t total = rd32(h + 8);
        uint16_t expect = 1;
        bool more = type & 0x100;
        // The remaining slices may be slow to come; without the unlock, the test's own calls and
        // the other connections would wait for this writer.
        l.unlock();
        while (more) {
            uint8_t s[14];
            if (!readAll(fd, s, 14))
                return false;
            uint32_t n = std::min<uint32_t>(rd32(s + 8), P);
            size_t at = data.size();
            data.resize(at + n);
            if (!readAll(fd, data.data() + at, n))
                return false;
            // Checked after the slice's payload was read, so the error is answered with the stream
            // at a packet boundary. The first slice was id 0, so ids are expected from 1 on.
            if (rd16(s + 2) != expect++)
                return status(fd, token, -2493);
            more = rd16(s) & 0x100;
        }
        l.lock();
        // An unknown token is reported after all slices were taken in; answering sooner would
        // leave them to be read as new requests.
        if (!p)
            return status(fd, token, -2350);
        exchanges_.push_back({true, p->name, vtype, data, 0});
        auto refused = refused_.find(p->name);
        if (refused != refused_.end())
            return status(fd, token, (int16_t)refused->second);
        if (vtype != p->type && !p->anyType)
            return status(fd, token, -2348);
        // total comes from the first header, and the slices together have to add up to it.
        if (data.size() != total && isBytes(vtype))
            return status(fd, token, -2347);
        if (isBytes(vtype)) {
            p->bytes = data;
        } else if (vtype == 3) {
            // Low byte first, matching sendValue(); fewer than 4 bytes store 0.
            p->fbits = data.size() >= 4 ? (uint32_t)data[0] | (uint32_t)data[1] << 8 | (uint32_t)data[2] << 16 |
                                              (uint32_t)data[3] << 24
                                        : 0;
        } else if (data.size() == 2) {
            // Two bytes are stored without sign, so FF FF becomes 65535, while four bytes FF FF FF
            // FB become -5. Other sizes leave the number as it was.
            p->i = rd16(data.data());
        } else if (data.size() == 4) {
            p->i = (int32_t)rd32(data.data());
        }
        // The hook sees the property with its new value, which stays stored even when the hook
        // returns an error code.
        if (writeHook_) {
            int code = writeHook_(*p);
            if (code)
                return status(fd, token, (int16_t)code);
        }
        // A write to DeviceId succeeds with the positive code 6, so clients also meet a status
        // that is neither 0 nor an error.
        return status(fd, token, p->name == "DeviceId" ? 6 : 0);
    }
    default:
        return status(fd, token, -2498);
    }
}
