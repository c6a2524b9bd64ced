/*
 * Runs the connector against a Modbus server inside the test process and checks both ends: the
 * bytes the server received and the values that arrived in the property database. A connector is
 * started through a small helper that waits for its initDone signal; the tests then look at the
 * result, the log and the recorded requests. Server hooks replace single answers to provoke
 * broken, endless or missing replies. The database is shared by the tests, so each walk uses its
 * own key prefix. Tests that need the server are built only with libmodbus; address parsing and
 * the mutex guard are tested without it.
 */
#include <atomic>
#include <memory>

#include <QElapsedTimer>
#include <QMutex>
#include <QThread>

#include <gtest/gtest.h>

#include "messagecapture.h"
#include "modbustcpconnector.h"
#include "modbustestserver.h"
#include "propertydatabase.h"
#include "waitfor.h"

namespace {

// Adjacent literals are joined before decoding, so a frame may be split over two source lines to
// set its data apart.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text));
}

// A connector and the outcome of its initialisation, seen in this thread.
struct Started {
    std::unique_ptr<ModbusTcpConnector> connector;
    // The context of the connection below. It lives in the thread that built it, so the result is
    // written there and needs no lock, even if the signal comes from another thread.
    std::unique_ptr<QObject> receiver = std::make_unique<QObject>();
    int result = -1; // -1 not yet, 0 failed, 1 succeeded

    // The default timeout of 30 seconds is much longer than the limits the stop tests measure, so
    // a quick end there cannot be a mere timeout.
    Started(const QString &url, int timeoutMs = 30000) : connector(std::make_unique<ModbusTcpConnector>())
    {
        connector->connectionString = url;
        connector->exchangeTimeout = timeoutMs;
        // Connected before start(), as a connector that fails at once could otherwise report
        // before anyone listens. The lambda keeps the address of this object, so it must stay
        // where it was built.
        QObject::connect(connector.get(), &AbstractConnector::initDone, receiver.get(),
                         [this](bool ok) { result = ok ? 1 : 0; });
        connector->start();
    }
    // True means that an outcome has arrived, good or bad; the caller has to look at the result as
    // well.
    bool finished(int timeoutMs = 10000)
    {
        return waitFor([this] { return result >= 0; }, timeoutMs);
    }
};

QString url(const ModbusTestServer &server)
{
    return QStringLiteral("modbus://127.0.0.1:%1").arg(server.port());
}

// Reads from the database shared by the whole process. A value left by an earlier test would be
// found too, hence the prefixes mbA, mbC and mbD.
QString valueOf(const char *key)
{
    return PropertyDatabase::getInstance()->find(QString::fromLatin1(key)).value;
}

#ifdef HAVE_LIBMODBUS

// Follows a complete walk, then a poll, then a local change, on one connection. The request list
// from the walk serves as the base line for the later counts.
TEST(ModbusTcpConnectorTest, WalksTheIteratorIntoTheDatabase)
{
    ModbusTestServer server;
    server.properties = {{"mbA/Speed", "f", "float", "12.5", true},
                         {"mbA/Name", "s", "text", "Pump", false},
                         {"mbA/Mode", "s", "text", "auto", true}};
    // The iterator hands out the indices in this order and not in table order, so the first name
    // request is for index 2.
    server.order = {2, 0, 1};
    std::atomic<bool> walked{false};
    server.hook = [&](const QByteArray &request, modbus_t *ctx, int) {
        // Byte 7 is the function code, after the seven bytes of the Modbus TCP header; 103 reads a
        // value text. Returning false leaves the answer to the server.
        if (!walked || quint8(request.at(7)) != 103)
            return false;
        // The answer "99" differs from the stored "12.5", so a poll that wrote into the database
        // would be noticed below. libmodbus puts the TCP header in front of these bytes.
        const uint8_t raw[] = {uint8_t(request.at(6)), 103, '9', '9'};
        modbus_send_raw_request(ctx, raw, sizeof raw);
        return true;
    };
    server.start();
    Started started(url(server));
    ASSERT_TRUE(started.finished());
    EXPECT_EQ(started.result, 1);
    EXPECT_EQ(valueOf("mbA/Speed"), QStringLiteral("12.5"));
    EXPECT_EQ(valueOf("mbA/Name"), QStringLiteral("Pump"));
    EXPECT_EQ(valueOf("mbA/Mode"), QStringLiteral("auto"));

    const QList<QByteArray> requests = server.requests();
    // Reset, then per property: iterator, name, value; then the end mark.
    ASSERT_EQ(requests.size(), 1 + 3 * 3 + 1);
    // The reset writes two zero registers at 0x1F42. The length 0x0B counts the unit, the
    // function, five bytes of address, count and size, and four of data.
    EXPECT_EQ(requests.at(0), hex("00010000000BFF101F42000204"
                                  "00000000"));
    EXPECT_EQ(requests.at(1), hex("000100000006FF031F420002"));
    // The index is sent doubled and with the low byte first: index 2 becomes 4 and so 0400. The
    // value request below carries the same two bytes.
    EXPECT_EQ(requests.at(2), hex("000100000004FF640400"));
    EXPECT_EQ(requests.at(3), hex("000100000004FF670400"));

    // Polling reads the value text of the property's own index, also of
    // index 0, and stores nothing.
    walked = true;
    MessageCapture messages;
    started.connector->registerProperty(QStringLiteral("mbA/Speed"), Poll30s);
    started.connector->updateProperty(QStringLiteral("mbA/Speed"));
    ASSERT_TRUE(server.waitForRequests(requests.size() + 2));
    // Cuts off the eleven requests of the walk, so what remains was caused by the polling.
    const QList<QByteArray> polls = server.requests().mid(requests.size());
    for (const QByteArray &poll : polls)
        EXPECT_EQ(poll, hex("000100000004FF670000"));
    ASSERT_TRUE(waitFor([&] { return !messages.containing(QStringLiteral("updateProperty")).isEmpty(); }));
    EXPECT_EQ(valueOf("mbA/Speed"), QStringLiteral("12.5"));

    // A change of the database is not written to the server, and says so.
    PropertyDatabase *db = PropertyDatabase::getInstance();
    // The value differs from the stored "auto", so the database has a real change to report.
    db->update(db->find(QStringLiteral("mbA/Mode")), QStringLiteral("manual"));
    const QString unsupported = QStringLiteral("Received unsupported device property update request.");
    ASSERT_TRUE(waitFor([&] { return !messages.containing(unsupported).isEmpty(); }));
    // The condition is never true: this simply gives a second, unwanted message 100 ms to arrive
    // before the count.
    waitFor([] { return false; }, 100);
    EXPECT_EQ(messages.containing(unsupported).size(), 1);
    // The one write is the reset at the start of the walk (function 16). A second one would mean
    // that the changed value was sent.
    EXPECT_EQ(server.requests(6).size() + server.requests(16).size(), 1);
}

TEST(ModbusTcpConnectorTest, EmptyListAndBrokenIterator)
{
    {
        ModbusTestServer server;
        server.start();
        // Counted before the connector starts, as other tests may have left keys in the database.
        // An empty list counts as success and adds none.
        const int keys = PropertyDatabase::getInstance()->allKeys().size();
        Started started(url(server));
        ASSERT_TRUE(started.finished());
        EXPECT_EQ(started.result, 1);
        EXPECT_EQ(PropertyDatabase::getInstance()->allKeys().size(), keys);
    }
    {
        ModbusTestServer server;
        server.hook = [](const QByteArray &request, modbus_t *ctx, int) {
            if (quint8(request.at(7)) != 3)
                return false;
            // A well-formed answer with one register, where the iterator read asks for two. The
            // walk must fail, and the 1 at the end of the log line is the number received.
            const uint8_t raw[] = {uint8_t(request.at(6)), 3, 2, 0, 5};
            modbus_send_raw_request(ctx, raw, sizeof raw);
            return true;
        };
        server.start();
        MessageCapture messages;
        Started started(url(server));
        ASSERT_TRUE(started.finished());
        EXPECT_EQ(started.result, 0);
        const QStringList lines = messages.containing(
            QStringLiteral("ModbusTcpConnector::pollInitialPropertyMap(): Invalid response after reading iterator "
                           "property."));
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(lines.first().endsWith(QStringLiteral(" 1"))) << lines.first().toStdString();
    }
}

// The server starts over after its last property. Three iterator reads bring the three properties,
// the fourth ends the walk as failed, and the values read until then stay in the database.
TEST(ModbusTcpConnectorTest, AServerWithoutEndMarkEndsTheWalk)
{
    ModbusTestServer server;
    server.properties = {{"mbC/a", "", "", "1", true}, {"mbC/b", "", "", "2", true}, {"mbC/c", "", "", "3", true}};
    server.order = {0, 1, 2};
    server.cycle = true;
    server.start();
    MessageCapture messages;
    Started started(url(server));
    ASSERT_TRUE(started.finished());
    EXPECT_EQ(started.result, 0);
    EXPECT_EQ(valueOf("mbC/c"), QStringLiteral("3"));
    EXPECT_EQ(server.requests(3).size(), 4);
    EXPECT_FALSE(messages.containing(QStringLiteral("the list has no end mark")).isEmpty());
}

TEST(ModbusTcpConnectorTest, AStopEndsAWalkThatWaitsForTheServer)
{
    ModbusTestServer server;
    server.properties = {{"mbD/a", "", "", "1", true}, {"mbD/b", "", "", "2", true}, {"mbD/c", "", "", "3", true}};
    server.order = {0, 1, 2};
    std::atomic<int> iteratorReads{0};
    server.hook = [&](const QByteArray &request, modbus_t *, int) {
        // The third read of the iterator is never answered.
        return quint8(request.at(7)) == 3 && ++iteratorReads == 3;
    };
    server.start();
    Started started(url(server));
    ASSERT_TRUE(waitFor([&] { return iteratorReads.load() == 3; }));
    QElapsedTimer clock;
    clock.start();
    // Called while the third iterator read hangs. The walk then ends as a success with what it
    // has: mbD/b is stored, and mbD/c, whose index was never received, has no id.
    started.connector->stopChildThreads();
    ASSERT_TRUE(started.finished());
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(started.result, 1);
    EXPECT_EQ(valueOf("mbD/b"), QStringLiteral("2"));
    EXPECT_EQ(PropertyDatabase::getInstance()->id(QStringLiteral("mbD/c")), -1);

    // A connector destroyed in the middle of a wait ends at once too.
    started.connector.reset();
    // Set back only after the first connector is gone, so that its reads cannot disturb the count
    // for the second.
    iteratorReads = 0;
    Started second(url(server));
    ASSERT_TRUE(waitFor([&] { return iteratorReads.load() == 3; }));
    clock.restart();
    second.connector.reset();
    EXPECT_LT(clock.elapsed(), 5000);
}

// Two ways to fail before a walk begins, told apart by their log lines: a text that is no valid
// URL, and a valid address where nobody listens.
TEST(ModbusTcpConnectorTest, ConnectionFailures)
{
    MessageCapture messages;
    {
        Started started(QStringLiteral("::not a url"));
        ASSERT_TRUE(started.finished());
        EXPECT_EQ(started.result, 0);
        EXPECT_FALSE(messages.containing(QStringLiteral("Firmware URL ist NOT VALID: ")).isEmpty());
    }
    quint16 closedPort = 0;
    {
        ModbusTestServer server; // its port, free again once it is gone
        closedPort = server.port();
    }
    Started started(QStringLiteral("modbus://127.0.0.1:%1").arg(closedPort));
    ASSERT_TRUE(started.finished());
    EXPECT_EQ(started.result, 0);
    EXPECT_FALSE(messages.containing(QStringLiteral("ModbusTcpConnector::run(): Device connect failed.")).isEmpty());
}

#endif

// Port 502 is used when none is given, the scheme may be other than modbus, and a closing slash
// does no harm. Port 99999 exceeds 65535 and makes the whole address invalid.
TEST(ModbusTcpConnectorTest, ServerAddressOfTheConnectionString)
{
    const struct {
        const char *connection;
        bool ok;
        const char *host;
        quint16 port;
    } cases[] = {
        {"modbus://10.0.0.5", true, "10.0.0.5", 502},
        {"modbus://10.0.0.5:1502", true, "10.0.0.5", 1502},
        {"tcp://plc.local:503/", true, "plc.local", 503},
        {"", false, "", 0},
        {"not a url", false, "", 0},
        {"modbus://10.0.0.5:99999", false, "", 0},
    };
    for (const auto &c : cases) {
        QString host;
        quint16 port = 0;
        EXPECT_EQ(ModbusTcpConnector::serverAddress(QString::fromLatin1(c.connection), &host, &port), c.ok)
            << c.connection;
        // Host and port are compared only after success; the test demands nothing of them after a
        // failure.
        if (c.ok) {
            EXPECT_EQ(host, QString::fromLatin1(c.host));
            EXPECT_EQ(port, c.port);
        }
    }
}

TEST(ScopedMutexTest, LocksForItsLifeAndRefusesNoMutex)
{
    QMutex mutex;
    {
        ScopedMutex guard(&mutex);
        // QMutex is not recursive by default, so tryLock() fails even in the thread that holds the
        // lock, and no second thread is needed.
        EXPECT_FALSE(mutex.tryLock());
    }
    EXPECT_TRUE(mutex.tryLock());
    // The successful tryLock() above took the mutex, and a locked QMutex must not be destroyed.
    mutex.unlock();

    MessageCapture messages;
    {
        // A null pointer must pass through both ends of the guard's life, with one message from
        // each.
        ScopedMutex guard(nullptr);
    }
    EXPECT_EQ(messages.containing(QStringLiteral("ScopedMutex::ScopedMutex(): Switch must not be 0!")).size(), 1);
    EXPECT_EQ(messages.containing(QStringLiteral("ScopedMutex::~ScopedMutex(): Switch must not be 0!")).size(), 1);
}

} // namespace
