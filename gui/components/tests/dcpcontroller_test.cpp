// The controller mirror against the real demo controller (vrodemo on the
// simulated board), run as a child process in a folder of its own on a
// loopback port: the database filled from the controller's tree, a change
// on the controller seen within its polling rate, the GuiVersion
// write-back, and the reconnection after the controller was killed and
// started again.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

#include "connectorwatch.h"
#include "dcpconnector.h"
#include "democontroller.h"
#include "messagecapture.h"
#include "propertydatabase.h"
#include "waitfor.h"

namespace {

// A second protocol connection of the test, as another client of the
// controller would have.
class Client {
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

class ControllerMirrorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
#ifndef VRODEMO_PATH
        GTEST_SKIP() << "the demo controller is not part of this build";
#else
        ASSERT_TRUE(demo.prepare("lantgui-mirror"));
#endif
    }
    void TearDown() override
    {
        demo.finish(HasFailure());
    }

    // Starts vrodemo in the folder on the port.
    void launch()
    {
#ifdef VRODEMO_PATH
        ASSERT_TRUE(demo.launch(VRODEMO_PATH));
        port = demo.port;
#endif
    }
    void stop()
    {
        demo.stop();
    }

    QString url() const
    {
        return demo.url();
    }
    QString value(const char *key) const
    {
        return db.find(QString::fromLatin1(key)).value;
    }

    DemoController demo;
    int port = -1;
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
    ASSERT_TRUE(waitFor(
        [&] { return client.getText("GuiVersion", &text) == 0 && text == QStringLiteral("lantgui 2.4 test"); }));
    // ... and in the controller's report.
    ASSERT_TRUE(waitFor([&] {
        return client.getText("Report", &text) == 0 && text.contains(QStringLiteral("lantgui 2.4 test"));
    })) << text.toStdString();
    // A whole-number write-back: the high voltage goes out as DC_INT in
    // whole volts.
    db.update(db.find(QStringLiteral("PMT_HV")), QStringLiteral("650.4"));
    // PMT_HV reads the measured voltage, an average of the converter's
    // samples on the simulated board: it settles near the set point.
    ASSERT_TRUE(waitFor(
        [&] {
            DCValue v{};
            return client.get("PMT_HV", &v) == 0 && v.type == DC_FLOAT && std::fabs(v.value.f - 650) < 100;
        },
        20000));
    EXPECT_TRUE(log.containing(QStringLiteral("Error while setting property  \"PMT_HV\"")).isEmpty());

    // 4. The controller is killed and started again: the next poll finds
    // the connection gone, the mirror opens it again and reads on.
    // The first connection may have been logged as re-established already
    // (the controller took a moment to listen): count the new lines only.
    // A reopening may even reach the dying controller, whose listening
    // socket goes last: only a value that the new controller was given
    // shows that the mirror reads from it.
    const auto reconnected = [&] {
        return log.containing(QStringLiteral("could establish the connection again")).size();
    };
    const auto before = reconnected();
    stop();
    launch();
    // The new controller takes a moment to listen.
    std::unique_ptr<Client> fresh;
    QElapsedTimer sinceTry;
    ASSERT_TRUE(waitFor(
        [&] {
            if (fresh && sinceTry.isValid() && sinceTry.elapsed() < 50)
                return false;
            sinceTry.start();
            fresh.reset(new Client(port));
            return fresh->open();
        },
        45000));
    ASSERT_EQ(fresh->setText("Language", "de_DE"), 0);
    ASSERT_TRUE(waitFor([&] { return value("Language") == QStringLiteral("de_DE"); }, 45000));
    EXPECT_GT(reconnected(), before);
    EXPECT_EQ(watch.errors, 0);
}

} // namespace
