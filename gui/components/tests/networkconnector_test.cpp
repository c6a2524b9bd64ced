#include <memory>

#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <gtest/gtest.h>

#include "consolelogin.h"
#include "messagecapture.h"
#include "networkconnector.h"
#include "propertydatabase.h"
#include "waitfor.h"

namespace {

using namespace ZQUi;

const QByteArray Header = "HTTP/1.1 200 OK\nContent-type: text/html\n\n";

// Files a key once; a later call finds it.
void ensureKey(const QString &key, const QString &value, Modifier modifier = Changeable, int visibility = 0,
               bool confidential = false)
{
    PropertyDatabase *db = PropertyDatabase::getInstance();
    if (db->id(key) >= 0)
        return;
    GenericValueRecord record(value, Unspecified, modifier, Visibility(visibility));
    record.confidential = confidential;
    ASSERT_TRUE(db->insert(key, record));
}

QString valueOf(const QString &key)
{
    return PropertyDatabase::getInstance()->find(key).value;
}

// The technician password of the tests and its login line.
const char *const Password = "tech-pass";
QByteArray loginLine(const QByteArray &password = Password)
{
    return "Authorization: Basic " + ("technician:" + password).toBase64() + "\r\n";
}

// Sends the request pieces with a pause between them and reads the answer
// until the server ends it; from another address of the loopback range when
// one is given.
QByteArray fetch(quint16 port, const QList<QByteArray> &pieces, int pauseMs = 0,
                 const QHostAddress &from = QHostAddress())
{
    QTcpSocket socket;
    if (!from.isNull() && !socket.bind(from))
        return "no bind";
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return "no connection";
    for (int i = 0; i < pieces.size(); ++i) {
        if (i > 0 && pauseMs > 0)
            QThread::msleep(pauseMs);
        socket.write(pieces.at(i));
        socket.waitForBytesWritten(5000);
    }
    QByteArray answer;
    while (socket.state() == QAbstractSocket::ConnectedState) {
        if (!socket.waitForReadyRead(5000))
            break;
        answer += socket.readAll();
    }
    answer += socket.readAll();
    return answer;
}

// A request of the technician from the panel's address.
QByteArray get(quint16 port, const QByteArray &path)
{
    return fetch(port, {"GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:8080\r\n" + loginLine() + "Accept: */*\r\n\r\n"});
}

// A request with the login line given (none when empty), from an address.
QByteArray getAs(quint16 port, const QByteArray &path, const QByteArray &login, const char *from = "127.0.0.1")
{
    return fetch(port, {"GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:8080\r\n" + login + "\r\n"}, 0,
                 QHostAddress(QString::fromLatin1(from)));
}

class NetworkConnectorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ensureKey(QStringLiteral("Device/Name"), QStringLiteral("Scanner <1> \"A\" & B"));
        ensureKey(QStringLiteral("Device/Serial"), QStringLiteral("SN-1234"), Fixed);
        ensureKey(QStringLiteral("Device/Secret"), QStringLiteral("s3cr3t"), Changeable, 0, true);
        ensureKey(QStringLiteral("Device/Expert"), QStringLiteral("expertvalue"), Changeable, 2);
        ensureKey(QStringLiteral("Device/Greeting"), QString::fromUtf8("Grüße €"));
        ensureKey(QStringLiteral("config/firmware_url"), QStringLiteral("tcp://10.0.0.1"));
        ensureKey(QStringLiteral("gui/user_level"), QStringLiteral("3"));
        ensureKey(QStringLiteral("RootKey"), QStringLiteral("rootvalue"));
        ensureKey(QStringLiteral("Plain"), QStringLiteral("0"));
        ensureKey(QStringLiteral("Odd<g\"/x"), QStringLiteral("1"));
        for (const char *key : {"Save/A", "Save/B", "Save/C", "Save/D", "Save/E", "Save/F", "Save/G"})
            ensureKey(QString::fromLatin1(key), QStringLiteral("initial"));
        ensureKey(QStringLiteral("imagedata/PatientLastName"), QStringLiteral("Mustermann"));
        ensureKey(QStringLiteral("wlan/wpa_supplicant"), QStringLiteral("/var/run/wpa_supplicant/wlan0"));
        ensureKey(QStringLiteral("gui/user_level_password"),
                  QString::fromStdString(consolelogin::makePasswordHash(Password, 1000)), Changeable, 0, true);
    }

    void SetUp() override
    {
        connector = std::make_unique<NetworkConnector>();
        connector->listenPort = 0;
        connector->start();
        ASSERT_TRUE(waitFor([&] { return connector->serverPort() != 0; }));
        port = connector->serverPort();
    }

    std::unique_ptr<NetworkConnector> connector;
    quint16 port = 0;
};

TEST_F(NetworkConnectorTest, GroupListAtRootAndConfigHidesConfigAndGui)
{
    for (const QByteArray path : {"/", "/config"}) {
        SCOPED_TRACE(path.constData());
        const QByteArray page = get(port, path);
        ASSERT_TRUE(page.startsWith(Header + "<html><head>")) << page.left(200).constData();
        EXPECT_TRUE(page.contains("<title>Remote setting</title>"));
        EXPECT_TRUE(page.contains("<body><h1>List of groups</h1>\n<p>\n"));
        EXPECT_TRUE(page.contains("<a href=\"http://127.0.0.1:8080/Device\">Device<br></a>\n"));
        EXPECT_TRUE(page.contains("<a href=\"http://127.0.0.1:8080/Root\">Root<br></a>\n"));
        // A group name stands as character references and keeps the page whole.
        EXPECT_TRUE(page.contains("/Odd&lt;g&quot;\">Odd&lt;g&quot;<br></a>"));
        EXPECT_FALSE(page.contains("/config\""));
        EXPECT_FALSE(page.contains("/gui\""));
        EXPECT_TRUE(page.endsWith("</p>\n</body></html>\n"));
    }
    // Without a host line the links lead to this server's own paths.
    EXPECT_TRUE(fetch(port, {"GET / HTTP/1.0\r\n\r\n"}).contains("<a href=\"/Device\">Device<br></a>\n"));
}

TEST_F(NetworkConnectorTest, FormShowsOfferedKeysEscapedInLatin1)
{
    const QByteArray page = get(port, "/Device");
    ASSERT_TRUE(page.startsWith(Header));
    EXPECT_TRUE(page.contains("<body><h1>Die Gruppe 'Device'</h1>\n<hr>"));
    EXPECT_TRUE(page.contains("<form method=\"GET\" ACTION=\"save\"><tr><td>Name<td><INPUT NAME=\"Device/Name\" "
                              "VALUE=\"Scanner &lt;1&gt; &quot;A&quot; &amp; B\"><td><input TYPE=\"submit\" "
                              "VALUE=\"Abschicken\"></form>\n"));
    // Latin-1 bytes; a character outside Latin-1 becomes a question mark.
    EXPECT_TRUE(page.contains("VALUE=\"Gr\xFC\xDF"
                              "e ?\""));
    EXPECT_TRUE(page.contains("Device/Serial"));
    for (const char *hidden : {"Secret", "s3cr3t", "Expert", "expertvalue"})
        EXPECT_FALSE(page.contains(hidden)) << hidden;
    EXPECT_TRUE(page.endsWith("</table>\n</body></html>"));

    const QByteArray root = get(port, "/Root");
    EXPECT_TRUE(root.contains("<tr><td>RootKey<td><INPUT NAME=\"RootKey\" VALUE=\"rootvalue\">"));
    EXPECT_FALSE(root.contains("Device/"));
}

TEST_F(NetworkConnectorTest, PagesThatNameNothingAnswerWithAnError)
{
    const struct {
        QList<QByteArray> request;
        const char *text;
    } cases[] = {
        {{"GET /favicon.ico HTTP/1.1\r\n\r\n"}, "Unknown Command favicon.ico"},
        {{"GET /gui HTTP/1.1\r\n\r\n"}, "Unknown Command gui"},
        {{"GET /save HTTP/1.1\r\n\r\n"}, "Unknown Command save"},
        {{"POST / HTTP/1.1\r\nHost: x\r\n\r\n"}, "Format of query failed"},
        {{"GET\r\n\r\n"}, "Format of query failed"},
        {{"\r\n"}, "Format of query failed"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.request.first().constData());
        const QByteArray page = fetch(port, c.request);
        EXPECT_EQ(page, Header + "<html><body><title>Remote setting</title><h1>Error</h1><br>" + c.text +
                            "<br></body></html>");
    }
}

TEST_F(NetworkConnectorTest, SaveStoresDecodedValues)
{
    MessageCapture messages;
    const struct {
        const char *query;
        const char *key;
        QString value;
    } cases[] = {
        {"Save%2FA=12%3A30", "Save/A", QStringLiteral("12:30")},
        {"Save%2FB=a+b%26c%3D%2b", "Save/B", QStringLiteral("a b&c=+")},
        {"Save%2fC=%FC", "Save/C", QString::fromUtf8("ü")},
        {"General%2FPlain=1", "Plain", QStringLiteral("1")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.query);
        const QByteArray page = get(port, QByteArray("/save?") + c.query);
        EXPECT_EQ(page, Header +
                            "<html><body><title>Remote setting</title><h2>Saving of new values successfull</h2><br>"
                            "<br></body></html><input TYPE=\"button\" NAME=\"Home\" VALUE=\"Home\"onclick=\""
                            "history.go(-2)\"><input TYPE=\"button\" NAME=\"Back\" VALUE=\"Back\"onclick=\""
                            "history.back()\">");
        EXPECT_EQ(valueOf(QString::fromLatin1(c.key)), c.value);
    }
    // The log shows the path only up to the query.
    EXPECT_FALSE(messages.containing(QStringLiteral("\"/save\"")).isEmpty());
    EXPECT_TRUE(messages.containing(QStringLiteral("12%3A30")).isEmpty());
}

TEST_F(NetworkConnectorTest, SaveOfAKeyThePageDoesNotOfferIsRefusedVisibly)
{
    const struct {
        const char *query;
        const char *key;
        const char *reason;
    } cases[] = {
        {"config%2Ffirmware_url=tcp%3A%2F%2Fevil", "config/firmware_url", "cannot be changed here"},
        {"General%2Fconfig%2Ffirmware_url=x", "config/firmware_url", "cannot be changed here"},
        {"gui%2Fuser_level=9", "gui/user_level", "cannot be changed here"},
        {"Device%2FSecret=guess", "Device/Secret", "cannot be changed here"},
        {"Device%2FExpert=x", "Device/Expert", "cannot be changed here"},
        {"No%2FSuchKey=x", "No/SuchKey", "cannot be changed here"},
        {"Device%2FSerial=SN-0", "Device/Serial", "this value is fixed"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.query);
        const QString before = valueOf(QString::fromLatin1(c.key));
        const QByteArray page = get(port, QByteArray("/save?") + c.query);
        EXPECT_TRUE(page.startsWith(Header));
        EXPECT_TRUE(page.contains("<h2>Saving refused</h2>"));
        EXPECT_TRUE(page.contains(QByteArray(c.key) + ": ")) << page.constData();
        EXPECT_TRUE(page.contains(c.reason));
        EXPECT_FALSE(page.contains("successfull"));
        EXPECT_EQ(valueOf(QString::fromLatin1(c.key)), before);
    }
    // Of a mixed query the offered key is stored and the page says so.
    const QByteArray page = get(port, "/save?Save%2FD=new&gui%2Fuser_level=0");
    EXPECT_TRUE(page.contains("gui/user_level: "));
    EXPECT_TRUE(page.contains("The other values were saved."));
    EXPECT_EQ(valueOf(QStringLiteral("Save/D")), QStringLiteral("new"));
    EXPECT_EQ(valueOf(QStringLiteral("gui/user_level")), QStringLiteral("3"));
}

TEST_F(NetworkConnectorTest, EverySaveAndEveryReadFromElsewhereNeedsTheTechniciansLogin)
{
    const QByteArray unauthorized = "HTTP/1.1 401 Unauthorized\nWWW-Authenticate: Basic realm=\"Remote setting\"\n";
    const struct {
        const char *from;
        const char *path;
        QByteArray login;
        bool served;
    } cases[] = {
        {"127.0.0.1", "/", QByteArray(), true},
        {"127.0.0.1", "/Root", QByteArray(), true},
        {"127.0.0.1", "/save?Save%2FG=anonymous", QByteArray(), false},
        {"127.0.0.1", "/save?Save%2FG=wrong", loginLine("guess"), false},
        {"127.0.0.1", "/save?Save%2FG=nouser", "Authorization: Basic " + QByteArray(Password).toBase64() + "\r\n",
         false},
        {"127.0.0.1", "/save?Save%2FG=digest", "Authorization: Digest " + QByteArray(Password).toBase64() + "\r\n",
         false},
        {"127.0.0.2", "/", QByteArray(), false},
        {"127.0.0.2", "/Device", QByteArray(), false},
        {"127.0.0.2", "/favicon.ico", QByteArray(), false},
        {"127.0.0.2", "/", loginLine(), true},
        {"127.0.0.2", "/save?Save%2FG=technician", loginLine(), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.from) + " " + c.path + " " + c.login.constData());
        const QByteArray page = getAs(port, c.path, c.login, c.from);
        if (c.served) {
            EXPECT_TRUE(page.startsWith(Header)) << page.left(200).constData();
        } else {
            EXPECT_TRUE(page.startsWith(unauthorized)) << page.left(200).constData();
            EXPECT_FALSE(page.contains("List of groups"));
        }
    }
    EXPECT_EQ(valueOf(QStringLiteral("Save/G")), QStringLiteral("technician"));

    // Without a password set the page takes no save and serves the panel's
    // address only.
    PropertyDatabase *db = PropertyDatabase::getInstance();
    const GenericValueRecord hash = db->find(QStringLiteral("gui/user_level_password"));
    db->update(hash, QString());
    const QByteArray forbidden = "HTTP/1.1 403 Forbidden\n";
    EXPECT_TRUE(getAs(port, "/save?Save%2FG=none", loginLine()).startsWith(forbidden));
    EXPECT_TRUE(getAs(port, "/", loginLine(), "127.0.0.2").startsWith(forbidden));
    EXPECT_TRUE(getAs(port, "/", QByteArray()).startsWith(Header + "<html><head>"));
    db->update(hash, hash.value);
    EXPECT_EQ(valueOf(QStringLiteral("Save/G")), QStringLiteral("technician"));

    // Five wrong logins in a row from one address: its next ones are not
    // checked for a minute; other addresses log in as before.
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(getAs(port, "/", loginLine("guess"), "127.0.0.3").startsWith(unauthorized));
    const QByteArray paused = getAs(port, "/", loginLine(), "127.0.0.3");
    EXPECT_TRUE(paused.startsWith(unauthorized));
    EXPECT_TRUE(paused.contains("Too many wrong logins"));
    EXPECT_TRUE(getAs(port, "/", loginLine(), "127.0.0.2").startsWith(Header));
}

TEST_F(NetworkConnectorTest, ThePatientGroupAndThePathsOfTheUserInterfaceAreNeverOffered)
{
    MessageCapture messages;
    const QByteArray groups = get(port, "/");
    EXPECT_FALSE(groups.contains("imagedata"));
    EXPECT_TRUE(get(port, "/imagedata").contains("Unknown Command imagedata"));
    EXPECT_FALSE(get(port, "/wlan").contains("wpa_supplicant"));
    for (const QByteArray query : {"imagedata%2FPatientLastName=Mallory", "wlan%2Fwpa_supplicant=%2Ftmp%2Fevil"}) {
        const QByteArray page = get(port, "/save?" + query);
        EXPECT_TRUE(page.contains("cannot be changed here")) << page.constData();
    }
    EXPECT_EQ(valueOf(QStringLiteral("imagedata/PatientLastName")), QStringLiteral("Mustermann"));
    EXPECT_EQ(valueOf(QStringLiteral("wlan/wpa_supplicant")), QStringLiteral("/var/run/wpa_supplicant/wlan0"));
    // Neither the password nor the patient's name reaches the log.
    EXPECT_TRUE(messages.containing(QString::fromLatin1(Password)).isEmpty());
    EXPECT_TRUE(messages.containing(QStringLiteral("Mallory")).isEmpty());
}

TEST_F(NetworkConnectorTest, RequestLargerThanThePageBufferIsRefused)
{
    const QByteArray padding(2 * NetworkConnector::ResponseBufferSize, 'a');
    const QByteArray page = fetch(port, {"GET /save?Save%2FE=big HTTP/1.1\r\nX-Padding: " + padding + "\r\n\r\n"});
    EXPECT_EQ(page, Header + "<html><body><title>Remote setting</title><h1>Error</h1><br>Request too large"
                             "<br></body></html>");
    EXPECT_EQ(valueOf(QStringLiteral("Save/E")), QStringLiteral("initial"));
    // The page goes on serving.
    EXPECT_TRUE(get(port, "/").contains("List of groups"));
}

TEST_F(NetworkConnectorTest, RequestInSeveralPiecesIsAnsweredWhole)
{
    const QByteArray page = fetch(port, {"GET /Dev", "ice HTTP/1.1\r\nHo", "st: here\r\n\r\n"}, 50);
    EXPECT_TRUE(page.contains("Die Gruppe 'Device'")) << page.left(300).constData();

    // A client that never ends its head is answered from what came.
    connector.reset();
    connector = std::make_unique<NetworkConnector>();
    connector->listenPort = 0;
    connector->requestTimeout = 200;
    connector->start();
    ASSERT_TRUE(waitFor([&] { return connector->serverPort() != 0; }));
    const QByteArray late = fetch(connector->serverPort(), {"GET /Root HTTP/1.0\n"});
    EXPECT_TRUE(late.contains("RootKey")) << late.constData();
}

TEST_F(NetworkConnectorTest, AFullPageStaysInsideItsBufferAndEndsWhole)
{
    PropertyDatabase *db = PropertyDatabase::getInstance();
    if (db->id(QStringLiteral("Big/key0")) < 0) {
        for (int i = 0; i < 1500; ++i) {
            GenericValueRecord record(QString(40, QLatin1Char('v')), Unspecified, Changeable, VisibleToAll);
            ASSERT_TRUE(db->insert(QStringLiteral("Big/key%1").arg(i), record));
        }
    }
    const QByteArray page = get(port, "/Big");
    EXPECT_LT(page.size(), NetworkConnector::ResponseBufferSize);
    EXPECT_GT(page.size(), NetworkConnector::ResponseBufferSize - 400);
    EXPECT_TRUE(page.contains("The page is full"));
    EXPECT_TRUE(page.endsWith("</table>\n<p>The page is full: further entries are not shown.</p>\n</body></html>"));
    EXPECT_TRUE(page.contains("</form>\n</table>"));
}

TEST_F(NetworkConnectorTest, ListensOnLoopbackUnlessASettingNamesAnAddress)
{
    EXPECT_EQ(NetworkConnector().listenPort, 8080);
    EXPECT_EQ(connector->listenAddress(), QHostAddress(QHostAddress::LocalHost));
    const struct {
        const char *setting;
        QHostAddress address;
    } cases[] = {
        {"", QHostAddress(QHostAddress::LocalHost)},
        {"any", QHostAddress(QHostAddress::Any)},
        {"ANY", QHostAddress(QHostAddress::Any)},
        {"192.168.1.20", QHostAddress(QStringLiteral("192.168.1.20"))},
        {" ::1 ", QHostAddress(QHostAddress::LocalHostIPv6)},
        {"not an address", QHostAddress(QHostAddress::LocalHost)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(NetworkConnector::listenAddressFrom(QString::fromLatin1(c.setting)), c.address) << c.setting;
}

TEST_F(NetworkConnectorTest, TheConnectionStringNamesAddressAndPort)
{
    // "[address]:port": the port replaces listenPort (0 for a free one here),
    // an address replaces the setting's; a port that is none keeps listenPort.
    const struct {
        const char *connection;
        QHostAddress address;
    } cases[] = {
        {"127.0.0.1:0", QHostAddress(QHostAddress::LocalHost)},
        {":0", QHostAddress(QHostAddress::LocalHost)},
        {"127.0.0.1:port", QHostAddress(QHostAddress::LocalHost)},
        {"127.0.0.1:70000", QHostAddress(QHostAddress::LocalHost)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.connection);
        NetworkConnector page;
        page.listenPort = 0;
        page.connectionString = QString::fromLatin1(c.connection);
        page.start();
        ASSERT_TRUE(waitFor([&] { return page.serverPort() != 0; }));
        EXPECT_EQ(page.listenAddress(), c.address);
        EXPECT_EQ(page.listenPort, 0);
        EXPECT_TRUE(get(page.serverPort(), "/").contains("<title>Remote setting</title>"));
    }
}

// Another program holds the page's port: the user interface runs on, each
// try is logged, and the page comes up once the port is free.
TEST_F(NetworkConnectorTest, APortThatIsTakenIsTriedAgainUntilItComesFree)
{
    MessageCapture log;
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress(QHostAddress::LocalHost), 0));
    const quint16 taken = holder.serverPort();
    NetworkConnector page;
    page.listenPort = taken;
    page.listenRetryMs = 20;
    page.start();
    ASSERT_TRUE(waitFor([&] { return !log.containing(QStringLiteral("- try 2, trying again")).isEmpty(); }))
        << log.all().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(page.serverPort(), 0);
    EXPECT_FALSE(log.containing(QStringLiteral("HTTP server cannot listen on")).isEmpty());
    holder.close();
    ASSERT_TRUE(waitFor([&] { return page.serverPort() != 0; }));
    EXPECT_EQ(page.serverPort(), taken);
    EXPECT_TRUE(get(taken, "/").contains("<title>Remote setting</title>"));
}

TEST_F(NetworkConnectorTest, CurlReadsTheGroupsAndSavesAnEncodedValue)
{
    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    if (curl.isEmpty())
        GTEST_SKIP() << "curl is not installed";
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);
    auto run = [&](const QStringList &arguments) {
        QProcess process;
        process.start(curl, arguments);
        // The connector answers in its own thread.
        EXPECT_TRUE(process.waitForFinished(10000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().constData();
        return process.readAllStandardOutput();
    };
    const QByteArray groups = run({QStringLiteral("-s"), QStringLiteral("-i"), base + QStringLiteral("/")});
    EXPECT_TRUE(groups.startsWith("HTTP/1.1 200 OK")) << groups.left(100).constData();
    EXPECT_TRUE(groups.contains("<a href=\"http://127.0.0.1:" + QByteArray::number(port) + "/Device\">"));

    const QByteArray saved = run({QStringLiteral("-s"), QStringLiteral("-u"), QStringLiteral("technician:tech-pass"),
                                  QStringLiteral("-G"), QStringLiteral("--data-urlencode"),
                                  QStringLiteral("Save/F=x y&z/1:2"), base + QStringLiteral("/save")});
    EXPECT_TRUE(saved.contains("Saving of new values successfull")) << saved.constData();
    EXPECT_EQ(valueOf(QStringLiteral("Save/F")), QStringLiteral("x y&z/1:2"));
}

} // namespace
