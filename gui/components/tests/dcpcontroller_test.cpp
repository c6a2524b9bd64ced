// The controller mirror against the real demo controller (vrodemo on the
// simulated board), run as a child process in a folder of its own on a
// loopback port: the database filled from the controller's tree, a change
// on the controller seen within its polling rate, the GuiVersion
// write-back, and the reconnection after the controller was killed and
// started again.
#include <cmath>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

#include "connectorwatch.h"
#include "dcpconnector.h"
#include "messagecapture.h"
#include "propertydatabase.h"
#include "waitfor.h"

extern char **environ;

namespace {

// A free loopback port (the controller is started on it twice).
int freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    int port = -1;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&sa), &len) == 0)
        port = ntohs(sa.sin_port);
    if (fd >= 0)
        ::close(fd);
    return port;
}

// A second protocol connection of the test, as another client of the
// controller would have.
class Client
{
public:
    explicit Client(int port)
    {
        const std::string name = "TCP:127.0.0.1:" + std::to_string(port);
        std::lock_guard<std::mutex> lock(DcpConnector::deviceOpenMutex());
        m_result = dcDeviceOpen(name.c_str(), &m_device);
    }
    ~Client()
    {
        std::lock_guard<std::mutex> lock(DcpConnector::deviceOpenMutex());
        if (m_device)
            dcDeviceClose(m_device);
    }
    bool open() const { return m_result == 0 && m_device; }

    int getText(const char *name, QString *text)
    {
        dctoken t = 0;
        int r = dcProperty_ParseName(m_device, name, &t);
        if (r < 0)
            return r;
        std::vector<char> buffer(65536);
        DCValue v{};
        v.value.p = buffer.data();
        v.len = uint32_t(buffer.size());
        r = dcDevice_GetProperty(m_device, t, &v);
        if (r >= 0)
            *text = QString::fromUtf8(buffer.data(), int(qstrnlen(buffer.data(), v.len)));
        return r;
    }
    int get(const char *name, DCValue *v)
    {
        dctoken t = 0;
        const int r = dcProperty_ParseName(m_device, name, &t);
        return r < 0 ? r : dcDevice_GetProperty(m_device, t, v);
    }
    int setText(const char *name, const QByteArray &text)
    {
        dctoken t = 0;
        int r = dcProperty_ParseName(m_device, name, &t);
        if (r < 0)
            return r;
        QByteArray bytes = text;
        DCValue v{};
        v.type = DC_STRING;
        v.value.p = bytes.data();
        return dcDevice_SetProperty(m_device, t, &v);
    }

private:
    DCDevice *m_device = nullptr;
    int m_result = -1;
};

class ControllerMirrorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
#ifndef VRODEMO_PATH
        GTEST_SKIP() << "the demo controller is not part of this build";
#else
        char pattern[] = "/tmp/lantgui-mirror-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        port = freePort();
        ASSERT_GT(port, 0);
#endif
    }
    void TearDown() override
    {
        stop();
        if (root.empty())
            return;
        if (HasFailure())
            std::fprintf(stderr, "the controller's files and logs stay in %s\n", root.c_str());
        else
            QDir(QString::fromStdString(root)).removeRecursively();
    }

    // Starts vrodemo in the folder on the port; its output goes to
    // run<n>.log there.
    void launch()
    {
#ifdef VRODEMO_PATH
        ASSERT_LE(child, 0);
        const std::string log = root + "/run" + std::to_string(++runs) + ".log";
        // Everything the child needs is made before the fork: the test
        // process has threads, so the child only calls what is safe there.
        std::vector<std::string> env;
        for (char **e = environ; *e; ++e) {
            const std::string entry = *e;
            if (entry.rfind("SCANNER_ROOT=", 0) != 0 && entry.rfind("SCANNER_DCP_PORT=", 0) != 0)
                env.push_back(entry);
        }
        env.push_back("SCANNER_ROOT=" + root);
        env.push_back("SCANNER_DCP_PORT=" + std::to_string(port));
        std::vector<char *> envp;
        for (std::string &e : env)
            envp.push_back(&e[0]);
        envp.push_back(nullptr);
        char program[] = VRODEMO_PATH;
        char name[] = "vrodemo";
        char *argv[] = {name, nullptr};
        child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The controller ends with the test, also when the test dies.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0) {
                dup2(fd, 1);
                dup2(fd, 2);
            }
            if (chdir(root.c_str()) != 0)
                _exit(126);
            execve(program, argv, envp.data());
            _exit(127);
        }
#endif
    }

    void stop()
    {
        if (child <= 0)
            return;
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        child = 0;
    }

    QString url() const { return QStringLiteral("tcp://127.0.0.1:%1").arg(port); }
    QString value(const char *key) const { return db.find(QString::fromLatin1(key)).value; }

    std::string root;
    int port = -1;
    pid_t child = 0;
    int runs = 0;
    PropertyDatabase db;
    MessageCapture log;
};

TEST_F(ControllerMirrorTest, MirrorsTheRunningControllerAndReconnectsAfterARestart)
{
    launch();
    DcpConnector mirror;
    ConnectorWatch watch;
    watch.watch(mirror);
    mirror.setDatabase(&db);
    // The controller takes a moment to listen after its start.
    mirror.setOpenRetry(100, 100);
    mirror.connectionString = url();
    mirror.start();
    ASSERT_TRUE(waitFor([&] { return watch.inits == 1; }, 30000));
    ASSERT_TRUE(watch.success);

    // 1. The database is filled from the tree: every top-level property
    // under its own name, but no file, module-object or firmware-update
    // property and no command (92 top-level properties, 64 keys).
    const QStringList keys = db.allKeys();
    EXPECT_EQ(keys.size(), 64) << keys.join(QLatin1Char(' ')).toStdString();
    for (const char *name : {"SystemState", "StoragePath", "PMT_HV", "GuiVersion", "Version", "Language", "Report",
                             "ServiceInterval", "SmEnabled", "DemoMode", "systemCondition"})
        EXPECT_GE(db.id(QString::fromLatin1(name)), 0) << name;
    for (const char *name : {"File", "FileData", "FileName", "objProperty", "objSelect", "FuInfo", "FuPerform",
                             "Connect", "Start", "Stop", "SaImageRemove"}) {
        EXPECT_EQ(db.id(QString::fromLatin1(name)), -1) << name;
        EXPECT_NE(mirror.findProperty(QString::fromLatin1(name)), nullptr) << name;
    }
    EXPECT_EQ(db.find(QStringLiteral("PMT_HV")).numberType, 2);
    // The values read at the walk are the controller's.
    Client client(port);
    ASSERT_TRUE(client.open());
    bool numeric = false;
    value("SystemState").toInt(&numeric);
    EXPECT_TRUE(numeric) << value("SystemState").toStdString();
    QString text;
    ASSERT_EQ(client.getText("Version", &text), 0);
    EXPECT_FALSE(text.isEmpty());
    EXPECT_EQ(value("Version"), text);
    ASSERT_EQ(client.getText("StoragePath", &text), 0);
    EXPECT_EQ(value("StoragePath"), text);

    // 2. A change on the controller reaches the database within the
    // polling rate of its registration (one second).
    // The registration reads it once at once; the change after that read
    // is seen by the scheduled polls.
    ASSERT_EQ(client.setText("Language", "xx_XX"), 0);
    mirror.registerProperty(QStringLiteral("SystemState"), Poll100ms);
    mirror.registerProperty(QStringLiteral("Language"), Poll1s);
    ASSERT_TRUE(waitFor([&] { return value("Language") == QStringLiteral("xx_XX"); }));
    ASSERT_EQ(client.setText("Language", "fr_FR"), 0);
    QElapsedTimer seen;
    seen.start();
    ASSERT_TRUE(waitFor([&] { return value("Language") == QStringLiteral("fr_FR"); }));
    const qint64 delay = seen.elapsed();
    RecordProperty("LanguageSeenAfterMs", int(delay));
    EXPECT_LT(delay, 1000 + 500);

    // 3. A change of "GuiVersion" in the database reaches the controller:
    // the property reads it back...
    db.update(db.find(QStringLiteral("GuiVersion")), QStringLiteral("lantgui 2.4 test"));
    ASSERT_TRUE(waitFor([&] { return client.getText("GuiVersion", &text) == 0 && text == QStringLiteral("lantgui 2.4 test"); }));
    // ... and in the controller's report.
    ASSERT_TRUE(waitFor([&] { return client.getText("Report", &text) == 0 && text.contains(QStringLiteral("lantgui 2.4 test")); }))
        << text.toStdString();
    // A whole-number write-back: the high voltage goes out as DC_INT in
    // whole volts.
    db.update(db.find(QStringLiteral("PMT_HV")), QStringLiteral("650.4"));
    // PMT_HV reads the measured voltage, an average of the converter's
    // samples on the simulated board: it settles near the set point.
    ASSERT_TRUE(waitFor([&] {
        DCValue v{};
        return client.get("PMT_HV", &v) == 0 && v.type == DC_FLOAT && std::fabs(v.value.f - 650) < 100;
    }, 20000));
    EXPECT_TRUE(log.containing(QStringLiteral("Error while setting property  \"PMT_HV\"")).isEmpty());

    // 4. The controller is killed and started again: the next poll finds
    // the connection gone, the mirror opens it again and reads on.
    stop();
    launch();
    ASSERT_TRUE(waitFor([&] { return !log.containing(QStringLiteral("could establish the connection again")).isEmpty(); },
                        20000));
    Client fresh(port);
    ASSERT_TRUE(fresh.open());
    ASSERT_EQ(fresh.setText("Language", "de_DE"), 0);
    ASSERT_TRUE(waitFor([&] { return value("Language") == QStringLiteral("de_DE"); }));
    EXPECT_EQ(watch.errors, 0);
}

} // namespace
