// The in-process controller and the protocol client of the server's tests.
#include "controllerfixture.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "demoapp.h"
#include "demomodel.h"
#include "log.h"
#include "propengine.h"
#include "simboard.h"
#include "vroglobals.h"
#include "vrosystem.h"
#include "zqtools.h"

namespace dezureva {
namespace test {

namespace {

// The demo controller without a local terminal.
class TestApp : public DemoApp {
protected:
    int pollKey() override { return -1; }
};

} // namespace

ControllerUnderTest::ControllerUnderTest(const ControllerOptions& options)
{
    char pattern[] = "/tmp/dezureva-test-XXXXXX";
    if (!mkdtemp(pattern))
        return;
    rootDir = pattern;
    setenv("SCANNER_ROOT", rootDir.c_str(), 1);
    connected = 0;
    gImageCreationMode = 0;
    gPollMode = 0;

    ServerSettings settings;
    settings.port = 0;
    settings.bindAddress = "127.0.0.1";
    settings.receiveTimeoutMs = options.receiveTimeoutMs;
    settings.checkTimeoutMs = options.checkTimeoutMs;
    settings.watchdogTicks = options.watchdogTicks;
    setServerSettings(settings);
    setServedDevices(options.devices, options.ndevices);
    installPropertyServer();

    // The application object first, then the modules and the pool.
    application.reset(new TestApp());
    demoModel.reset(new DemoModel());
    application->setModel(demoModel.get());
    mainLoop = std::thread([this] {
        char name[] = "vrodemo";
        char* argv[] = {name, nullptr};
        application->main(1, argv);
    });
    serverPort = waitServerListening(20000);
}

ControllerUnderTest::~ControllerUnderTest()
{
    requestServerStop();
    waitServerStopped(20000);
    if (application)
        application->requestStop();
    if (mainLoop.joinable())
        mainLoop.join();
    demoModel.reset();
    application.reset();
    // The log channels of this run go with it.
    Log* connection = exchangeConnectLog(nullptr);
    Log* standard = exchangeStandardLog(nullptr);
    if (connection != standard)
        delete connection;
    delete standard;
    stopSimulatedBoard();
    setServedDevices(nullptr, 0);
    register_proplist(g_devices, g_ndevices);
    dcSetLogFunc(nullptr);
    if (!rootDir.empty())
        remove_ex_recursive(rootDir.c_str());
    unsetenv("SCANNER_ROOT");
}

DemoApp& ControllerUnderTest::app() { return *application; }

int ControllerUnderTest::systemState()
{
    pthread_mutex_lock(&threadMutex);
    const int s = demoModel->system().getState();
    pthread_mutex_unlock(&threadMutex);
    return s;
}

bool ControllerUnderTest::waitForSystemState(int s, int timeoutMs)
{
    for (int waited = 0; waited < timeoutMs; waited += 5) {
        if (systemState() == s)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return systemState() == s;
}

std::string ControllerUnderTest::logText() const
{
    // The open generation of the log file.
    std::ifstream f(rootDir + "/opt/log/vro.log.001", std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

DcpClient::DcpClient(const std::string& url) { openCode = dcDeviceOpen(url.c_str(), &dev); }

DcpClient::~DcpClient()
{
    if (dev)
        dcDeviceClose(dev);
}

int DcpClient::parseName(const std::string& name, dctoken* t) { return dcProperty_ParseName(dev, name.c_str(), t); }

dctoken DcpClient::token(const std::string& name)
{
    dctoken t = DC_TOKEN_NONE;
    return parseName(name, &t) == 0 ? t : DC_TOKEN_NONE;
}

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

int DcpClient::getInt(dctoken t, int32_t* out)
{
    DCValue v{};
    v.type = DC_INT;
    const int r = dcDevice_GetProperty(dev, t, &v);
    if (r >= 0)
        *out = v.value.i;
    return r;
}

int DcpClient::getInt(const std::string& name, int32_t* out) { return getInt(token(name), out); }

int DcpClient::setInt(dctoken t, int32_t value)
{
    DCValue v{};
    v.type = DC_INT;
    v.value.i = value;
    return dcDevice_SetProperty(dev, t, &v);
}

int DcpClient::setInt(const std::string& name, int32_t value) { return setInt(token(name), value); }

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

int DcpClient::setText(dctoken t, const std::string& text)
{
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back(0);
    DCValue v{};
    v.type = DC_STRING;
    v.value.p = buf.data();
    return dcDevice_SetProperty(dev, t, &v);
}

int DcpClient::setText(const std::string& name, const std::string& text) { return setText(token(name), text); }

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

} // namespace test
} // namespace dezureva
