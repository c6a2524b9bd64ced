// The controller mirror against the protocol library's small test device:
// the walk and the type table, buffer growth, write-back without echoes,
// and the reconnection rules. The test against the real controller is
// dcpcontroller_test.cpp.
#include <functional>
#include <mutex>
#include <string>

#include <gtest/gtest.h>

#include "connectorwatch.h"
#include "dcpconnector.h"
#include "messagecapture.h"
#include "propertydatabase.h"
#include "testdevice.h"
#include "threadhandoff.h"
#include "waitfor.h"

namespace {

// The mirror with every write recorded, and a hook that runs in the
// connector thread each time the device has been (re)opened.
class RecordingMirror : public DcpConnector {
public:
    struct Write {
        QString name; // empty for a null record
        int type;
        qint32 number;
        QByteArray text;
    };

    ~RecordingMirror() override { stopConnectorThread(); }

    QList<Write> writes()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_writes;
    }
    int opens() const { return m_opens; }

    int setProperty(const DcpProperty *property, DCValue *value) override
    {
        Write w{property ? property->name : QString(), value ? int(value->type) : -1, 0, QByteArray()};
        if (value && (value->type == DC_STRING || value->type == DC_BUFFER))
            w.text = QByteArray(static_cast<const char *>(value->value.p), int(value->len));
        else if (value)
            w.number = value->value.i;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_writes.append(w);
        }
        return DcpConnector::setProperty(property, value);
    }
    bool initConnection() override
    {
        const bool ok = DcpConnector::initConnection();
        if (ok && afterOpen)
            afterOpen();
        ++m_opens;
        return ok;
    }

    // Set before start().
    std::function<void()> afterOpen;

private:
    std::mutex m_mutex;
    QList<Write> m_writes;
    std::atomic<int> m_opens{0};
};

QString urlOf(const TestDevice &device)
{
    return QStringLiteral("tcp://127.0.0.1:%1").arg(device.port());
}

// GET requests (packet type 0x10) of one token that reached the device.
int readsOf(TestDevice &device, uint32_t token)
{
    int n = 0;
    for (const auto &h : device.received()) {
        const unsigned type = unsigned(h[0]) << 8 | h[1];
        const uint32_t t = uint32_t(h[4]) << 24 | uint32_t(h[5]) << 16 | uint32_t(h[6]) << 8 | h[7];
        n += type == 0x10 && t == token;
    }
    return n;
}

// Value packets (type 0x11) that reached the device: the client's writes.
QList<std::pair<uint32_t, int>> writesTo(TestDevice &device)
{
    QList<std::pair<uint32_t, int>> w;
    for (const auto &h : device.received()) {
        const unsigned type = unsigned(h[0]) << 8 | h[1];
        const uint32_t t = uint32_t(h[4]) << 24 | uint32_t(h[5]) << 16 | uint32_t(h[6]) << 8 | h[7];
        if ((type & 0xff) == 0x11 && !(type & 0x200))
            w.append({t, h[13]});
    }
    return w;
}

class MirrorTest : public ::testing::Test {
protected:
    // Starts the mirror on the device and waits for its initialisation.
    void startMirror(RecordingMirror &mirror, const QString &url)
    {
        mirror.setDatabase(&db);
        mirror.setOpenRetry(3, 10);
        mirror.connectionString = url;
        watch.watch(mirror);
        mirror.start();
        ASSERT_TRUE(waitFor([&] { return watch.inits == 1; }));
    }

    // Returns once every change announced before the call has reached the
    // mirror's write-back: a change of a key of no interest to the mirror
    // follows them through the same queues.
    void drain()
    {
        if (m_sentinel < 0) {
            GenericValueRecord r;
            ASSERT_TRUE(db.insert(QStringLiteral("test/sentinel"), r));
            m_sentinel = r.id;
        }
        const QString text = QString::number(++m_drains);
        db.update(db.find(m_sentinel), text);
        const QString seen = QStringLiteral(" %1 = \"%2\"").arg(m_sentinel).arg(text);
        ASSERT_TRUE(waitFor([&] { return !log.containing(seen).isEmpty(); }));
    }

    void set(const char *key, const QString &value) { db.update(db.find(QString::fromLatin1(key)), value); }
    QString value(const char *key) { return db.find(QString::fromLatin1(key)).value; }

    PropertyDatabase db;
    MessageCapture log;
    ConnectorWatch watch;
    int m_sentinel = -1;
    int m_drains = 0;
};

TEST(DcpValueText, ProtocolValuesAndWriteBackNumbers)
{
    // The text of a value, starting from a text that a value without
    // conversion leaves as it is.
    auto textOf = [](PropertyType type, auto set) {
        DCValue v{};
        v.type = type;
        set(v);
        QString text = QStringLiteral("old");
        DcpConnector::DcValueToString(&v, text);
        return text;
    };
    char bytes[] = {'a', 'b', 'c', 0, 'x', 'y'};
    EXPECT_EQ(textOf(DC_FLOAT, [](DCValue &v) { v.value.f = 1.5f; }), QStringLiteral("1.5000000000"));
    EXPECT_EQ(textOf(DC_BOOL, [](DCValue &v) { v.value.i = 7; }), QStringLiteral("1"));
    EXPECT_EQ(textOf(DC_BOOL, [](DCValue &v) { v.value.i = 0; }), QStringLiteral("0"));
    EXPECT_EQ(textOf(DC_INT, [](DCValue &v) { v.value.i = -3; }), QStringLiteral("-3"));
    EXPECT_EQ(textOf(DC_STRING,
                     [&](DCValue &v) {
                         v.value.p = bytes;
                         v.len = sizeof bytes;
                     }),
              QStringLiteral("abc"));
    EXPECT_EQ(textOf(DC_BUFFER,
                     [&](DCValue &v) {
                         v.value.p = bytes;
                         v.len = 2;
                     }),
              QStringLiteral("ab"));
    EXPECT_EQ(textOf(DC_MODE, [](DCValue &v) { v.value.i = 3; }), QStringLiteral("old"));

    struct Case {
        const char *text;
        bool sent;
        qint32 number;
    };
    const Case cases[] = {
        {"12", true, 12},
        {"-3", true, -3},
        {" 42 ", true, 42},
        // Real numbers, as the mirror reads a real-valued property: the
        // nearest integer, never 0 for a value that is not.
        {"700.0000000000", true, 700},
        {"12.5", true, 13},
        {"650.4", true, 650},
        {"-2.6", true, -3},
        // No number, or none of 32 bits: nothing is sent.
        {"high", false, 0},
        {"", false, 0},
        {"0x10", false, 0},
        {"4294967296", false, 0},
        {"1e12", false, 0},
        {"nan", false, 0},
    };
    for (const Case &c : cases) {
        qint32 n = -99;
        EXPECT_EQ(DcpConnector::writeBackInteger(QString::fromLatin1(c.text), &n), c.sent) << c.text;
        if (c.sent) {
            EXPECT_EQ(n, c.number) << c.text;
        }
    }
}

TEST_F(MirrorTest, WalkFilesTheTopLevelPropertiesByType)
{
    TestDevice device(1000);
    RecordingMirror mirror;
    startMirror(mirror, urlOf(device));
    EXPECT_TRUE(watch.success);

    // Keys under the properties' own names, read once at the walk.
    EXPECT_EQ(value("SystemState"), QStringLiteral("42"));
    EXPECT_EQ(value("PMT_HV"), QStringLiteral("1.0000000000"));
    EXPECT_EQ(value("Enabled"), QStringLiteral("1"));
    EXPECT_EQ(value("DeviceId"), QStringLiteral("unknown id"));
    EXPECT_EQ(value("ImageList"), QString::fromLatin1("\x01\x02\x03\x04\x05"));
    EXPECT_EQ(db.find(QStringLiteral("SystemState")).announcement, ZQUi::Value);
    EXPECT_EQ(db.find(QStringLiteral("SystemState")).numberType, 1);
    EXPECT_EQ(db.find(QStringLiteral("PMT_HV")).numberType, 2);
    EXPECT_EQ(db.find(QStringLiteral("DeviceId")).announcement, ZQUi::Textstring);
    // A mode gets a key, but its value is not converted.
    EXPECT_GE(db.id(QStringLiteral("ScanMode")), 0);
    EXPECT_EQ(value("ScanMode"), QString());
    EXPECT_FALSE(log.containing(QStringLiteral("unsupported Dcp property type:  5")).isEmpty());

    // Commands, structures and unknown types get no key, but a record;
    // children of a structure are not walked.
    for (const char *name : {"Start", "File", "Counter"}) {
        EXPECT_EQ(db.id(QString::fromLatin1(name)), -1) << name;
        ASSERT_NE(mirror.findProperty(QString::fromLatin1(name)), nullptr) << name;
    }
    EXPECT_EQ(mirror.findProperty(QStringLiteral("Start"))->type, DC_COMMAND);
    EXPECT_EQ(mirror.findProperty(QStringLiteral("test")), nullptr);
    EXPECT_FALSE(log.containing(QStringLiteral("property not found:  \"test\"")).isEmpty());

    // A value larger than the first buffer: one size mismatch, then read
    // whole, and the record remembers the size.
    const DcpProperty *big = mirror.findProperty(QStringLiteral("BigData"));
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->bufferSize, 1000);
    EXPECT_EQ(readsOf(device, big->token), 2);
    EXPECT_EQ(log.containing(QStringLiteral("increasing buffer size for token")).size(), 1);
    EXPECT_TRUE(log.containing(QStringLiteral("could not read fully")).isEmpty());
    // Its next read needs one request.
    mirror.updateProperty(QStringLiteral("BigData"));
    ASSERT_TRUE(waitFor([&] { return readsOf(device, big->token) == 3; }));
}

TEST_F(MirrorTest, StartFailsWithoutAController)
{
    {
        RecordingMirror mirror;
        startMirror(mirror, QStringLiteral("no host here"));
        EXPECT_FALSE(watch.success);
        EXPECT_FALSE(log.containing(QStringLiteral("Firmware URL ist NOT VALID: no host here")).isEmpty());
    }
    // A port nobody listens on: the tries, then failure.
    uint16_t closedPort;
    {
        TestDevice gone;
        closedPort = gone.port();
    }
    RecordingMirror mirror;
    ConnectorWatch second;
    second.watch(mirror);
    mirror.setDatabase(&db);
    mirror.setOpenRetry(3, 10);
    mirror.connectionString = QStringLiteral("tcp://127.0.0.1:%1").arg(closedPort);
    mirror.start();
    ASSERT_TRUE(waitFor([&] { return second.inits == 1; }));
    EXPECT_FALSE(second.success);
    EXPECT_EQ(log.containing(QStringLiteral("could not open device after")).size(), 3);
    EXPECT_FALSE(log.containing(QStringLiteral("Error while opening device")).isEmpty());
    EXPECT_TRUE(db.allKeys().isEmpty());
}

TEST_F(MirrorTest, WritesBackOnlyChangesMadeByOthers)
{
    TestDevice device;
    // Keys that another connector holds: their changes reach the mirror,
    // which has no controller property for them.
    GenericValueRecord gui, interval;
    gui.value = QStringLiteral("gui 1");
    ASSERT_TRUE(db.insert(QStringLiteral("GuiVersion"), gui));
    ASSERT_TRUE(db.insert(QStringLiteral("ServiceInterval"), interval));
    RecordingMirror mirror;
    startMirror(mirror, urlOf(device));
    const DcpProperty *pmt = mirror.findProperty(QStringLiteral("PMT_HV"));
    ASSERT_NE(pmt, nullptr);

    // Values the mirror read itself, at the walk and at every poll, are
    // never sent back (PMT_HV reads 1.0000000000).
    mirror.registerProperty(QStringLiteral("PMT_HV"), Poll100ms);
    ASSERT_TRUE(waitFor([&] { return readsOf(device, pmt->token) >= 4; }));
    mirror.unregisterProperty(QStringLiteral("PMT_HV"));
    drain();
    EXPECT_TRUE(mirror.writes().isEmpty());
    EXPECT_TRUE(writesTo(device).isEmpty());

    // A change from elsewhere goes to the controller as a whole number.
    set("PMT_HV", QStringLiteral("650.6"));
    ASSERT_TRUE(waitFor([&] { return mirror.writes().size() == 1; }));
    const RecordingMirror::Write w = mirror.writes().first();
    EXPECT_EQ(w.name, QStringLiteral("PMT_HV"));
    EXPECT_EQ(w.type, DC_INT);
    EXPECT_EQ(w.number, 651);
    ASSERT_TRUE(waitFor([&] { return writesTo(device).size() == 1; }));
    EXPECT_EQ(writesTo(device).first(), std::make_pair(pmt->token, int(DC_INT)));
    // This device refuses an integer for its real number: reported, and
    // the next read brings the controller's value back, which is not sent.
    ASSERT_TRUE(waitFor([&] { return !log.containing(QStringLiteral("Error while setting property")).isEmpty(); }));
    mirror.updateProperty(QStringLiteral("PMT_HV"));
    ASSERT_TRUE(waitFor([&] { return value("PMT_HV") == QStringLiteral("1.0000000000"); }));
    drain();
    EXPECT_EQ(mirror.writes().size(), 1);

    // A text that is no number is not sent (no high voltage of 0).
    set("PMT_HV", QStringLiteral("high"));
    drain();
    EXPECT_EQ(mirror.writes().size(), 1);
    EXPECT_FALSE(log.containing(QStringLiteral("not a number, not written")).isEmpty());

    // The other whole-number keys use the same conversion; without a
    // controller property the write meets a null record.
    set("ServiceInterval", QStringLiteral("12"));
    drain();
    ASSERT_EQ(mirror.writes().size(), 2);
    EXPECT_EQ(mirror.writes().last().name, QString());
    EXPECT_EQ(mirror.writes().last().number, 12);
    EXPECT_FALSE(log.containing(QStringLiteral("DcpProperty* is NULL")).isEmpty());

    // GuiVersion without a controller property: nothing written. Keys
    // outside the seven: nothing written.
    set("GuiVersion", QStringLiteral("gui 2"));
    set("SystemState", QStringLiteral("7"));
    set("DeviceId", QStringLiteral("mine"));
    drain();
    EXPECT_EQ(mirror.writes().size(), 2);
    EXPECT_FALSE(log.containing(QStringLiteral("property not found:  \"GuiVersion\"")).isEmpty());
    EXPECT_EQ(writesTo(device).size(), 1);
}

// A read of a write-back key that comes between a change of the database and
// the change's announcement in the connector thread (the start screen's
// synchronisation reads BeamDeflectorTimeout while its standby writes the
// page's 77 s back as 60 s) keeps the change, which then goes to the
// controller. Values that nobody changed locally are still taken from the
// controller.
TEST_F(MirrorTest, AReadKeepsAChangeOnItsWayToTheController)
{
    TestDevice device;
    device.addProperty({20, 0, "BeamDeflectorTimeout", 2, {}, 180});
    RecordingMirror mirror;
    startMirror(mirror, urlOf(device));
    drain();
    ASSERT_EQ(value("BeamDeflectorTimeout"), QStringLiteral("180"));
    const auto readInMirror = [&] {
        mirror.updateProperty(QStringLiteral("BeamDeflectorTimeout"));
        // Returns once the queued read has run.
        threadHandoffRelease();
        QMetaObject::invokeMethod(
            &mirror, [] {}, Qt::BlockingQueuedConnection);
        threadHandoffAcquire();
    };

    // The page writes 77 s to the controller and into the database.
    ASSERT_EQ(mirror.writeToController(QStringLiteral("BeamDeflectorTimeout"), QStringLiteral("77")), 0);
    set("BeamDeflectorTimeout", QStringLiteral("77"));
    drain();
    // The settings write 60 s back; before that change is announced (this
    // thread's events have not run) the mirror reads the controller's 77.
    set("BeamDeflectorTimeout", QStringLiteral("60"));
    readInMirror();
    EXPECT_EQ(value("BeamDeflectorTimeout"), QStringLiteral("60")) << "the read undid the change";
    drain();
    EXPECT_EQ(device.prop("BeamDeflectorTimeout").i, 60);
    EXPECT_EQ(value("BeamDeflectorTimeout"), QStringLiteral("60"));

    // Another client's value, with no change of ours on its way: taken, not
    // sent back.
    device.setInt("BeamDeflectorTimeout", 300);
    readInMirror();
    drain();
    EXPECT_EQ(value("BeamDeflectorTimeout"), QStringLiteral("300"));
    EXPECT_EQ(mirror.writes().size(), 2);
    EXPECT_EQ(device.prop("BeamDeflectorTimeout").i, 300);
}

TEST_F(MirrorTest, ReconnectsAfterAnyNumberOfLosses)
{
    TestDevice device;
    RecordingMirror mirror;
    // The device drops the connection at the next request; the reopened
    // connection works.
    mirror.afterOpen = [&device] { device.setFault(TestDevice::None); };
    startMirror(mirror, urlOf(device));
    const int losses = 14;
    // The posted function captures nothing: what the post itself writes
    // comes after the hand-over mark, so the device is handed over before.
    static TestDevice *faulty;
    faulty = &device;
    for (int k = 1; k <= losses; ++k) {
        // Set in the connector thread, after the last read has ended.
        threadHandoffRelease();
        QMetaObject::invokeMethod(
            &mirror, [] { faulty->setFault(TestDevice::Disconnect); }, Qt::QueuedConnection);
        mirror.updateProperty(QStringLiteral("SystemState"));
        // The dropped read and the read over the new connection.
        ASSERT_TRUE(waitFor([&] { return readsOf(device, 1) == 1 + 2 * k; })) << k;
        ASSERT_EQ(mirror.opens(), 1 + k);
    }
    // Each loss was the first in a row, because a read succeeded after
    // each reconnection; the mirror never gave up.
    EXPECT_EQ(log.containing(QStringLiteral("connection lost ( 1  times)")).size(), losses);
    EXPECT_EQ(log.containing(QStringLiteral("could establish the connection again")).size(), losses);
    EXPECT_TRUE(log.containing(QStringLiteral("too many")).isEmpty());
    EXPECT_EQ(watch.errors, 0);
    EXPECT_EQ(value("SystemState"), QStringLiteral("42"));
}

TEST_F(MirrorTest, GivesUpAfterElevenLossesInARow)
{
    TestDevice device;
    RecordingMirror mirror;
    startMirror(mirror, urlOf(device));
    mirror.registerProperty(QStringLiteral("SystemState"), Poll100ms);
    // Every reopening is accepted, every request drops the connection.
    device.setFault(TestDevice::Disconnect);
    ASSERT_TRUE(waitFor([&] { return watch.errors == 1; }));
    EXPECT_EQ(mirror.opens(), 1 + 10);
    EXPECT_EQ(log.containing(QStringLiteral("connection lost (")).size(), 10);
    EXPECT_EQ(log.containing(QStringLiteral("too many connection lost situations occured ( 11 )")).size(), 1);
    EXPECT_EQ(log.containing(QStringLiteral("AbstractConnector::connectionLost()")).size(), 1);
}

TEST_F(MirrorTest, FailedReopeningRunsTheConnectionLostPath)
{
    TestDevice device;
    RecordingMirror mirror;
    startMirror(mirror, urlOf(device));
    mirror.registerProperty(QStringLiteral("SystemState"), Poll100ms);
    ASSERT_TRUE(waitFor([&] { return readsOf(device, 1) >= 2; }));
    // The device goes away; its port stays taken, so every reopening is
    // refused.
    device.shutDown();
    // The reopening fails: the poll table is emptied and the loss
    // reported, instead of reads that fail for good without a word.
    ASSERT_TRUE(waitFor([&] { return watch.errors == 1; }));
    EXPECT_EQ(mirror.opens(), 2);
    EXPECT_FALSE(log.containing(QStringLiteral("Error while opening device")).isEmpty());
    EXPECT_TRUE(log.containing(QStringLiteral("could establish the connection again")).isEmpty());
    EXPECT_TRUE(log.containing(QStringLiteral("-2397")).isEmpty());
    // A later read tries to open the device again.
    mirror.updateProperty(QStringLiteral("SystemState"));
    ASSERT_TRUE(waitFor([&] { return watch.errors == 2; }));
    EXPECT_EQ(mirror.opens(), 3);
}

} // namespace
