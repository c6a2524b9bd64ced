/*
 * Wraps the dc calls of the client library so that tests can read and write properties with plain
 * C++ types. Calls by name look up the token first and go on to the variant that takes a token,
 * which fills a zeroed DCValue with type and value and returns the library's result code
 * unchanged. The device handle is opened by the constructor, used by every access and closed by
 * the destructor.
 */
#include "protocolclient.h"

#include <thread>

namespace dezureva {
namespace test {

// A failed open does not throw; its code stays in openCode for the caller to look at.
DcpClient::DcpClient(const std::string& url)
{
    openCode = dcDeviceOpen(url.c_str(), &dev);
}

DcpClient::~DcpClient()
{
    if (dev)
        dcDeviceClose(dev);
}

int DcpClient::parseName(const std::string& name, dctoken* t)
{
    return dcProperty_ParseName(dev, name.c_str(), t);
}

// An unknown name gives DC_TOKEN_NONE, which the calls by name pass on without a check of their
// own.
dctoken DcpClient::token(const std::string& name)
{
    dctoken t = DC_TOKEN_NONE;
    return parseName(name, &t) == 0 ? t : DC_TOKEN_NONE;
}

// Starts with the parent as its own predecessor, which asks for the first child. The limit of 1000
// ends a list that never stops.
std::vector<dctoken> DcpClient::children(dctoken parent)
{
    std::vector<dctoken> out;
    dctoken prev = parent, next = 0;
    while (out.size() < 1000 && dcProperty_Select(dev, parent, prev, &next) == 0) {
        out.push_back(next);
        prev = next;
    }
    return out;
}

std::string DcpClient::name(dctoken t)
{
    char buf[256] = {0};
    DCValue v{};
    v.value.p = buf;
    v.len = sizeof buf;
    return dcProperty_GetName(dev, t, &v) == 0 ? std::string(buf) : std::string();
}

int DcpClient::describe(dctoken t, DCValue* desc)
{
    std::memset(desc, 0, sizeof *desc);
    return dcProperty_GetProto(dev, t, desc);
}

// On an error *out keeps its old value; results above 0 count as success.
int DcpClient::getInt(dctoken t, int32_t* out)
{
    DCValue v{};
    v.type = DC_INT;
    const int r = dcDevice_GetProperty(dev, t, &v);
    if (r >= 0)
        *out = v.value.i;
    return r;
}

int DcpClient::getInt(const std::string& name, int32_t* out)
{
    return getInt(token(name), out);
}

int DcpClient::setInt(dctoken t, int32_t value)
{
    DCValue v{};
    v.type = DC_INT;
    v.value.i = value;
    return dcDevice_SetProperty(dev, t, &v);
}

int DcpClient::setInt(const std::string& name, int32_t value)
{
    return setInt(token(name), value);
}

int DcpClient::getFloat(dctoken t, float* out)
{
    DCValue v{};
    v.type = DC_FLOAT;
    const int r = dcDevice_GetProperty(dev, t, &v);
    if (r >= 0)
        *out = v.value.f;
    return r;
}

int DcpClient::setFloat(dctoken t, float value)
{
    DCValue v{};
    v.type = DC_FLOAT;
    v.value.f = value;
    return dcDevice_SetProperty(dev, t, &v);
}

// At least one byte is allocated so that the pointer is valid with room 0. The length goes to
// needed even after an error, and strnlen keeps the copy inside the buffer if no terminator came.
int DcpClient::getText(dctoken t, std::string* out, uint32_t room, uint32_t* needed)
{
    std::vector<char> buf(room ? room : 1);
    DCValue v{};
    v.type = DC_STRING;
    v.value.p = buf.data();
    v.len = room;
    const int r = dcDevice_GetProperty(dev, t, &v);
    if (needed)
        *needed = v.len;
    if (r >= 0)
        out->assign(buf.data(), strnlen(buf.data(), buf.size()));
    return r;
}

int DcpClient::getText(const std::string& name, std::string* out, uint32_t room, uint32_t* needed)
{
    return getText(token(name), out, room, needed);
}

// The length stays 0, so the terminator added here is what ends the text.
int DcpClient::setText(dctoken t, const std::string& text)
{
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back(0);
    DCValue v{};
    v.type = DC_STRING;
    v.value.p = buf.data();
    return dcDevice_SetProperty(dev, t, &v);
}

int DcpClient::setText(const std::string& name, const std::string& text)
{
    return setText(token(name), text);
}

// After an error the vector is empty, so old content is never taken for data.
int DcpClient::getBytes(dctoken t, std::vector<uint8_t>* out, uint32_t room)
{
    out->assign(room ? room : 1, 0);
    DCValue v{};
    v.type = DC_BUFFER;
    v.value.p = out->data();
    v.len = room;
    const int r = dcDevice_GetProperty(dev, t, &v);
    out->resize(r >= 0 ? v.len : 0);
    return r;
}

// The cast is needed because DCValue holds a non-const pointer.
int DcpClient::setBytes(dctoken t, const std::vector<uint8_t>& bytes)
{
    DCValue v{};
    v.type = DC_BUFFER;
    v.value.p = const_cast<uint8_t*>(bytes.data());
    v.len = static_cast<uint32_t>(bytes.size());
    return dcDevice_SetProperty(dev, t, &v);
}

int DcpClient::command(const std::string& name, int32_t value)
{
    DCValue v{};
    v.type = DC_COMMAND;
    v.value.i = value;
    return dcDevice_SetProperty(dev, token(name), &v);
}

// Opens a new client for each try, so a server that is not up yet is simply asked again. The time
// limit is checked only between tries.
bool waitForSystemState(const std::string& url, int state, int timeoutMs)
{
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
         std::chrono::steady_clock::now() < until;) {
        DcpClient c(url);
        int32_t s = -1;
        if (c.connected() && c.getInt("SystemState", &s) == 0 && s == state)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

} // namespace test
} // namespace dezureva
