#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include "consolelogin.h"
#include "fileconnector.h"
#include "iniondisk.h"
#include "messagecapture.h"
#include "networkconnector.h"
#include "propertydatabase.h"
#include "threadhandoff.h"
#include "waitfor.h"

namespace {

using namespace ZQUi;

const QByteArray Header = "HTTP/1.1 200 OK\nContent-type: text/html\n\n";
const QByteArray FormHeader = "HTTP/1.1 200 OK\nX-Frame-Options: DENY\nContent-Security-Policy: frame-ancestors "
                              "'none'\nContent-type: text/html\n\n";
const QByteArray Saved = "<html><body><title>Remote setting</title><h2>Saving of new values successfull</h2><br>"
                         "<br></body></html><input TYPE=\"button\" NAME=\"Home\" VALUE=\"Home\"onclick=\""
                         "history.go(-2)\"><input TYPE=\"button\" NAME=\"Back\" VALUE=\"Back\"onclick=\""
                         "history.back()\">";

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
// one is given. The client runs in a thread of its own while this one runs
// its event loop, which holds the database: a save waits for the database's
// observers before it answers.
QByteArray exchange(quint16 port, const QList<QByteArray> &pieces, int pauseMs, const QHostAddress &from)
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

QByteArray fetch(quint16 port, const QList<QByteArray> &pieces, int pauseMs = 0,
                 const QHostAddress &from = QHostAddress())
{
    QByteArray answer;
    std::atomic<bool> done{false};
    std::thread client([&] {
        answer = exchange(port, pieces, pauseMs, from);
        done = true;
    });
    EXPECT_TRUE(waitFor([&] { return done.load(); }, 60000));
    client.join();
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

// The token of the page's forms for a client at this address.
QByteArray tokenFor(quint16 port, const char *from = "127.0.0.1", const QByteArray &login = loginLine())
{
    const QByteArray page = fetch(port, {"GET /Root HTTP/1.1\r\nHost: 127.0.0.1:8080\r\n" + login + "\r\n"}, 0,
                                  QHostAddress(QString::fromLatin1(from)));
    static const QRegularExpression field(QStringLiteral("NAME=\"_token\" VALUE=\"([0-9a-f]+)\""));
    return field.match(QString::fromLatin1(page)).captured(1).toLatin1();
}

// A save as the page's form sends it: a POST of the form data and the
// token, with further head lines when given.
QByteArray postAs(quint16 port, const QByteArray &data, const QByteArray &token, const QByteArray &login = loginLine(),
                  const char *from = "127.0.0.1", const QByteArray &lines = QByteArray())
{
    const QByteArray body = token.isNull() ? data : data + "&_token=" + token;
    return fetch(port,
                 {"POST /save HTTP/1.1\r\nHost: 127.0.0.1:8080\r\n" + login + lines +
                  "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                  QByteArray::number(body.size()) + "\r\n\r\n" + body},
                 0, QHostAddress(QString::fromLatin1(from)));
}

// A save of the technician from the panel's address with its token.
QByteArray save(quint16 port, const QByteArray &data)
{
    return postAs(port, data, tokenFor(port));
}

class NetworkConnectorTest : public ::testing::Test {
protected:
    // The settings file behind the offered groups: its own keys (those
    // without a group) and the keys of its groups go to its output file.
    static void SetUpTestSuite()
    {
        settings = new QTemporaryDir;
        QFile ini(settings->filePath(QStringLiteral("prop.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("RootKey=rootvalue\nPlain=0\n[Device]\nModel=X1\n[Save]\nZ=initial\n[Big]\nkey=v\n");
        ini.close();
        file = new FileConnector(nullptr, true);
        file->connectionString = settings->filePath(QStringLiteral("prop.ini")) + QLatin1Char(',') +
                                 settings->filePath(QStringLiteral("prop_user.ini"));
        AbstractConnector::appendConnector(QStringLiteral("PropConnector"), file);
        file->start();
        ASSERT_TRUE(file->waitForInitialized(10000));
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
        // A value of the running program, in no settings file.
        ensureKey(QStringLiteral("Running"), QStringLiteral("42"));
    }

    static void TearDownTestSuite()
    {
        AbstractConnector::removeConnector(QStringLiteral("PropConnector"));
        delete file;
        file = nullptr;
        delete settings;
        settings = nullptr;
    }

    static QString onDisk(const char *key)
    {
        return iniValueOnDisk(settings->filePath(QStringLiteral("prop_user.ini")), QString::fromLatin1(key));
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
    static QTemporaryDir *settings;
    static FileConnector *file;
};

QTemporaryDir *NetworkConnectorTest::settings = nullptr;
FileConnector *NetworkConnectorTest::file = nullptr;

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
    // No other site may show the form in a frame of its own.
    ASSERT_TRUE(page.startsWith(FormHeader)) << page.left(200).constData();
    EXPECT_TRUE(page.contains("<body><h1>Die Gruppe 'Device'</h1>\n<hr>"));
    const QByteArray token = tokenFor(port);
    ASSERT_EQ(token.size(), 64);
    EXPECT_TRUE(page.contains("<form method=\"POST\" ACTION=\"save\"><tr><td>Name<td><INPUT NAME=\"Device/Name\" "
                              "VALUE=\"Scanner &lt;1&gt; &quot;A&quot; &amp; B\"><input TYPE=\"hidden\" "
                              "NAME=\"_token\" VALUE=\"" +
                              token + "\"><td><input TYPE=\"submit\" VALUE=\"Abschicken\"></form>\n"))
        << page.constData();
    // Latin-1 bytes; a character outside Latin-1 becomes a question mark.
    EXPECT_TRUE(page.contains("VALUE=\"Gr\xFC\xDF"
                              "e ?\""));
    // A fixed value is shown without a field.
    EXPECT_TRUE(page.contains("\n<tr><td>Serial<td>SN-1234\n"));
    EXPECT_FALSE(page.contains("Device/Serial"));
    for (const char *hidden : {"Secret", "s3cr3t", "Expert", "expertvalue"})
        EXPECT_FALSE(page.contains(hidden)) << hidden;
    EXPECT_TRUE(page.endsWith("</table>\n</body></html>"));

    const QByteArray root = get(port, "/Root");
    EXPECT_TRUE(root.contains("<tr><td>RootKey<td><INPUT NAME=\"RootKey\" VALUE=\"rootvalue\">"));
    // A value in no settings file, which the page does not write.
    EXPECT_TRUE(root.contains("\n<tr><td>Running<td>42\n"));
    EXPECT_FALSE(root.contains("NAME=\"Running\""));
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
        {{"POST /Root HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\na=b"}, "Format of query failed"},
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
        const QByteArray page = save(port, c.query);
        EXPECT_EQ(page, Header + Saved);
        EXPECT_EQ(valueOf(QString::fromLatin1(c.key)), c.value);
    }
    // The settings file has the saved value.
    ASSERT_TRUE(waitFor([] { return onDisk("Save/A") == QLatin1String("12:30"); }));
    // The log shows the path only, never the form's data.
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
        // Shown, but in no settings file: a value stored in the database
        // alone would only be shown, never used.
        {"Running=5000", "Running", "this key cannot be changed here"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.query);
        const QString before = valueOf(QString::fromLatin1(c.key));
        const QByteArray page = save(port, c.query);
        EXPECT_TRUE(page.startsWith(Header));
        EXPECT_TRUE(page.contains("<h2>Saving refused</h2>"));
        EXPECT_TRUE(page.contains(QByteArray(c.key) + ": ")) << page.constData();
        EXPECT_TRUE(page.contains(c.reason));
        EXPECT_FALSE(page.contains("successfull"));
        EXPECT_EQ(valueOf(QString::fromLatin1(c.key)), before);
    }
    // Of a mixed query the offered key is stored and the page says so.
    const QByteArray page = save(port, "Save%2FD=new&gui%2Fuser_level=0");
    EXPECT_TRUE(page.contains("gui/user_level: "));
    EXPECT_TRUE(page.contains("The other values were saved."));
    EXPECT_EQ(valueOf(QStringLiteral("Save/D")), QStringLiteral("new"));
    EXPECT_EQ(valueOf(QStringLiteral("gui/user_level")), QStringLiteral("3"));
}

TEST_F(NetworkConnectorTest, EverySaveAndEveryReadFromElsewhereNeedsTheTechniciansLogin)
{
    const QByteArray unauthorized = "HTTP/1.1 401 Unauthorized\nWWW-Authenticate: Basic realm=\"Remote setting\"\n";
    // A save is the form's POST (path "save", its data and the token of
    // the client's address); other paths are pages.
    const QByteArray panelToken = tokenFor(port);
    const QByteArray otherToken = tokenFor(port, "127.0.0.2");
    const struct {
        const char *from;
        const char *path;
        QByteArray login;
        bool served;
    } cases[] = {
        {"127.0.0.1", "/", QByteArray(), true},
        {"127.0.0.1", "/Root", QByteArray(), true},
        {"127.0.0.1", "save", QByteArray(), false},
        {"127.0.0.1", "save", loginLine("guess"), false},
        {"127.0.0.1", "save", "Authorization: Basic " + QByteArray(Password).toBase64() + "\r\n", false},
        {"127.0.0.1", "save", "Authorization: Digest " + QByteArray(Password).toBase64() + "\r\n", false},
        {"127.0.0.2", "/", QByteArray(), false},
        {"127.0.0.2", "/Device", QByteArray(), false},
        {"127.0.0.2", "/favicon.ico", QByteArray(), false},
        {"127.0.0.2", "/", loginLine(), true},
        {"127.0.0.2", "save", loginLine(), true},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.from) + " " + c.path + " " + c.login.constData());
        const bool panel = QByteArray(c.from) == "127.0.0.1";
        const QByteArray page = QByteArray(c.path) == "save" ? postAs(port, "Save%2FG=try" + QByteArray::number(++n),
                                                                      panel ? panelToken : otherToken, c.login, c.from)
                                                             : getAs(port, c.path, c.login, c.from);
        if (c.served) {
            EXPECT_TRUE(page.startsWith("HTTP/1.1 200 OK\n")) << page.left(200).constData();
        } else {
            EXPECT_TRUE(page.startsWith(unauthorized)) << page.left(200).constData();
            EXPECT_FALSE(page.contains("List of groups"));
        }
    }
    EXPECT_EQ(valueOf(QStringLiteral("Save/G")), QStringLiteral("try%1").arg(n));

    // Without a password set the page takes no save and serves the panel's
    // address only.
    PropertyDatabase *db = PropertyDatabase::getInstance();
    const GenericValueRecord hash = db->find(QStringLiteral("gui/user_level_password"));
    db->update(hash, QString());
    const QByteArray forbidden = "HTTP/1.1 403 Forbidden\n";
    EXPECT_TRUE(postAs(port, "Save%2FG=none", tokenFor(port)).startsWith(forbidden));
    EXPECT_TRUE(getAs(port, "/", loginLine(), "127.0.0.2").startsWith(forbidden));
    EXPECT_TRUE(getAs(port, "/", QByteArray()).startsWith(Header + "<html><head>"));
    db->update(hash, hash.value);
    EXPECT_EQ(valueOf(QStringLiteral("Save/G")), QStringLiteral("try%1").arg(n));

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
        const QByteArray page = save(port, query);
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
        // A save waits for the database's observers in this thread.
        EXPECT_TRUE(waitFor([&] { return process.state() == QProcess::NotRunning; }, 30000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().constData();
        return process.readAllStandardOutput();
    };
    const QByteArray groups = run({QStringLiteral("-s"), QStringLiteral("-i"), base + QStringLiteral("/")});
    EXPECT_TRUE(groups.startsWith("HTTP/1.1 200 OK")) << groups.left(100).constData();
    EXPECT_TRUE(groups.contains("<a href=\"http://127.0.0.1:" + QByteArray::number(port) + "/Device\">"));

    const QStringList login{QStringLiteral("-s"), QStringLiteral("-u"), QStringLiteral("technician:tech-pass")};
    const QByteArray form = run(login + QStringList{base + QStringLiteral("/Save")});
    const QString token = QRegularExpression(QStringLiteral("NAME=\"_token\" VALUE=\"([0-9a-f]+)\""))
                              .match(QString::fromLatin1(form))
                              .captured(1);
    ASSERT_FALSE(token.isEmpty()) << form.constData();
    // The link of a save is refused; the form's POST with its token is taken.
    const QByteArray link = run(login + QStringList{QStringLiteral("-G"), QStringLiteral("--data-urlencode"),
                                                    QStringLiteral("Save/F=x"), base + QStringLiteral("/save")});
    EXPECT_TRUE(link.contains("from the page's own forms only")) << link.constData();
    const QByteArray saved = run(login +
                                 QStringList{QStringLiteral("--data-urlencode"), QStringLiteral("Save/F=x y&z/1:2"),
                                             QStringLiteral("--data-urlencode"), QStringLiteral("_token=") + token,
                                             base + QStringLiteral("/save")});
    EXPECT_TRUE(saved.contains("Saving of new values successfull")) << saved.constData();
    EXPECT_EQ(valueOf(QStringLiteral("Save/F")), QStringLiteral("x y&z/1:2"));
}

// A change needs a request the page made itself: a POST with the token of
// the page's forms for the client's address, which no other site can read,
// and no Origin or Referer of another site. Refusals do not ask for a
// login, so another site cannot make a browser show the page's prompt.
TEST_F(NetworkConnectorTest, ChangesAreTakenOnlyFromThePagesOwnForms)
{
    const QByteArray token = tokenFor(port);
    const QByteArray otherAddress = tokenFor(port, "127.0.0.2");
    ASSERT_FALSE(token.isEmpty());
    ASSERT_NE(token, otherAddress);
    const QByteArray own = "Origin: http://127.0.0.1:8080\r\n";
    const struct {
        const char *what;
        QByteArray token;
        QByteArray lines;
        bool taken;
    } cases[] = {
        {"no token", QByteArray(), QByteArray(), false},
        {"an empty token", "", QByteArray(), false},
        {"a wrong token", QByteArray(64, 'a'), QByteArray(), false},
        {"another address's token", otherAddress, QByteArray(), false},
        {"the token twice, once wrong", token + "&_token=" + QByteArray(64, 'a'), QByteArray(), false},
        {"another site's origin", token, "Origin: http://evil.example\r\n", false},
        {"another port's origin", token, "Origin: http://127.0.0.1:8081\r\n", false},
        {"a hidden origin", token, "Origin: null\r\n", false},
        {"another site's referer", token, "Referer: http://evil.example/127.0.0.1:8080/\r\n", false},
        {"the page's own origin beside a foreign referer", token, own + "Referer: http://evil.example/\r\n", true},
        {"the page's own referer", token, "Referer: http://127.0.0.1:8080/Save\r\n", true},
        {"the page's own origin", token, own, true},
        {"a client that names no page", token, QByteArray(), true},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString before = valueOf(QStringLiteral("Save/G"));
        const QByteArray value = "via" + QByteArray::number(++n);
        const QByteArray page = postAs(port, "Save%2FG=" + value, c.token, loginLine(), "127.0.0.1", c.lines);
        if (c.taken) {
            EXPECT_EQ(page, Header + Saved);
            EXPECT_EQ(valueOf(QStringLiteral("Save/G")), QString::fromLatin1(value));
        } else {
            EXPECT_TRUE(page.startsWith("HTTP/1.1 403 Forbidden\nContent-type: text/html\n\n")) << page.constData();
            EXPECT_EQ(valueOf(QStringLiteral("Save/G")), before);
        }
    }
    // A link that saves is refused whoever asks and whatever it carries.
    for (const QByteArray &query : QList<QByteArray>{"/save?Save%2FG=link", "/save?Save%2FG=link&_token=" + token}) {
        SCOPED_TRACE(query.constData());
        const QByteArray page = get(port, query);
        EXPECT_TRUE(page.startsWith("HTTP/1.1 403 Forbidden\nContent-type: text/html\n\n")) << page.constData();
        EXPECT_TRUE(page.contains("from the page's own forms only"));
        EXPECT_TRUE(getAs(port, query, QByteArray(), "127.0.0.2").startsWith("HTTP/1.1 403 Forbidden\n"));
    }
    EXPECT_NE(valueOf(QStringLiteral("Save/G")), QStringLiteral("link"));

    // The token is new at every start and changes with the password.
    connector.reset();
    connector = std::make_unique<NetworkConnector>();
    connector->listenPort = 0;
    connector->start();
    ASSERT_TRUE(waitFor([&] { return connector->serverPort() != 0; }));
    port = connector->serverPort();
    EXPECT_TRUE(postAs(port, "Save%2FG=stale", token).startsWith("HTTP/1.1 403 Forbidden\n"));
    const QByteArray fresh = tokenFor(port);
    EXPECT_NE(fresh, token);
    PropertyDatabase *db = PropertyDatabase::getInstance();
    const GenericValueRecord hash = db->find(QStringLiteral("gui/user_level_password"));
    db->update(hash, QString::fromStdString(consolelogin::makePasswordHash(Password, 1000)));
    EXPECT_NE(tokenFor(port), fresh);
    EXPECT_TRUE(postAs(port, "Save%2FG=old", fresh).startsWith("HTTP/1.1 403 Forbidden\n"));
    db->update(hash, hash.value);
    EXPECT_EQ(tokenFor(port), fresh);
}

// The form's data may come in packets of its own after the head.
TEST_F(NetworkConnectorTest, AFormWhoseDataComesLaterIsReadWhole)
{
    const QByteArray body = "Save%2FE=late&_token=" + tokenFor(port);
    const QByteArray head = "POST /save HTTP/1.1\r\nHost: 127.0.0.1:8080\r\n" + loginLine() +
                            "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
    EXPECT_EQ(fetch(port, {head, body.left(10), body.mid(10)}, 50), Header + Saved);
    EXPECT_EQ(valueOf(QStringLiteral("Save/E")), QStringLiteral("late"));

    // A form that never comes whole is not taken.
    connector.reset();
    connector = std::make_unique<NetworkConnector>();
    connector->listenPort = 0;
    connector->requestTimeout = 200;
    connector->start();
    ASSERT_TRUE(waitFor([&] { return connector->serverPort() != 0; }));
    const QByteArray cut = "Save%2FE=cut&_token=" + tokenFor(connector->serverPort());
    const QByteArray page = fetch(connector->serverPort(), {"POST /save HTTP/1.1\r\nHost: 127.0.0.1:8080\r\n" +
                                                            loginLine() + "Content-Length: 500\r\n\r\n" + cut});
    EXPECT_TRUE(page.contains("Request incomplete")) << page.constData();
    EXPECT_EQ(valueOf(QStringLiteral("Save/E")), QStringLiteral("late"));
}

// The user interface may follow a change with changes of its own that
// change the saved value again (as the standby's minutes do with the
// controller's seconds): the page answers after they are done, from the
// value that stays.
TEST_F(NetworkConnectorTest, TheAnswerTellsTheValueThatStays)
{
    PropertyDatabase *db = PropertyDatabase::getInstance();
    ensureKey(QStringLiteral("Save/Seconds"), QStringLiteral("180"));
    ensureKey(QStringLiteral("Save/Minutes"), QStringLiteral("3"));
    const int seconds = db->id(QStringLiteral("Save/Seconds"));
    const int minutes = db->id(QStringLiteral("Save/Minutes"));
    // Two steps, each through the database's queued announcement.
    QObject watch;
    QObject::connect(db, &PropertyDatabase::changed, &watch, [=](int id) {
        if (id == seconds)
            db->update(db->find(minutes), QString::number((db->find(seconds).value.toInt() + 30) / 60));
        else if (id == minutes)
            db->update(db->find(seconds), QString::number(db->find(minutes).value.toInt() * 60));
    });
    const QByteArray page = save(port, "Save%2FSeconds=77");
    EXPECT_TRUE(page.contains("<h2>Saving refused</h2>")) << page.constData();
    EXPECT_TRUE(page.contains("Save/Seconds: 77 was not kept; the value is now 60.")) << page.constData();
    EXPECT_FALSE(page.contains("successfull"));
    EXPECT_EQ(valueOf(QStringLiteral("Save/Seconds")), QStringLiteral("60"));

    EXPECT_EQ(save(port, "Save%2FSeconds=120"), Header + Saved);
    EXPECT_EQ(valueOf(QStringLiteral("Save/Minutes")), QStringLiteral("2"));
    // Of two values, the one that stayed counts as saved.
    const QByteArray both = save(port, "Save%2FSeconds=250&Save%2FE=both");
    EXPECT_TRUE(both.contains("Save/Seconds: 250 was not kept; the value is now 240.")) << both.constData();
    EXPECT_TRUE(both.contains("The other values were saved."));
    EXPECT_EQ(valueOf(QStringLiteral("Save/E")), QStringLiteral("both"));
}

// The observers of the save's announcement may still be at work when the
// save begins to wait for them, and this thread may be slow to go on after
// the save's call: here the page's own count has run, the observer that
// changes the value goes on only once the save's first call to this thread
// is queued (so its change comes behind that call), and this thread stops
// behind the call until the save has answered or gone on to another round.
// The page still answers from the value that stays.
TEST_F(NetworkConnectorTest, TheAnswerWaitsForObserversStillAtWork)
{
    PropertyDatabase *db = PropertyDatabase::getInstance();
    ensureKey(QStringLiteral("Save/Seconds"), QStringLiteral("180"));
    ensureKey(QStringLiteral("Save/Minutes"), QStringLiteral("3"));
    const int seconds = db->id(QStringLiteral("Save/Seconds"));
    const int minutes = db->id(QStringLiteral("Save/Minutes"));
    std::mutex mutex;
    std::condition_variable step;
    bool atWork = false;
    bool queued = false;
    bool answered = false;
    int rounds = 0;
    // Each wait is bounded only so that a fault cannot hang the test.
    constexpr auto Bound = std::chrono::seconds(10);
    connector.reset();
    connector = std::make_unique<NetworkConnector>();
    connector->listenPort = 0;
    connector->settleStep = [&](NetworkConnector::SettleStep s) {
        std::unique_lock<std::mutex> lock(mutex);
        if (s == NetworkConnector::SettleStep::RoundStarts) {
            ++rounds;
            step.notify_all();
            step.wait_for(lock, Bound, [&] { return atWork; });
            return;
        }
        if (queued)
            return;
        threadHandoffRelease();
        QMetaObject::invokeMethod(
            db,
            [&] {
                std::unique_lock<std::mutex> held(mutex);
                step.wait_for(held, Bound, [&] { return answered || rounds > 1; });
            },
            Qt::QueuedConnection);
        queued = true;
        step.notify_all();
    };
    connector->start();
    ASSERT_TRUE(waitFor([&] { return connector->serverPort() != 0; }));
    // Connected after the page's count, so it runs after it.
    QObject watch;
    QObject::connect(db, &PropertyDatabase::changed, &watch, [&](int id) {
        if (id == seconds && db->find(seconds).value == QLatin1String("77")) {
            std::unique_lock<std::mutex> lock(mutex);
            atWork = true;
            step.notify_all();
            step.wait_for(lock, Bound, [&] { return queued; });
        }
        if (id == seconds)
            db->update(db->find(minutes), QString::number((db->find(seconds).value.toInt() + 30) / 60));
        else if (id == minutes)
            db->update(db->find(seconds), QString::number(db->find(minutes).value.toInt() * 60));
    });
    QByteArray page;
    std::thread client([&] {
        page = save(connector->serverPort(), "Save%2FSeconds=77");
        std::lock_guard<std::mutex> lock(mutex);
        answered = true;
        step.notify_all();
    });
    EXPECT_TRUE(waitFor(
        [&] {
            std::lock_guard<std::mutex> lock(mutex);
            return answered;
        },
        60000));
    client.join();
    EXPECT_TRUE(atWork && queued);
    EXPECT_TRUE(page.contains("Save/Seconds: 77 was not kept; the value is now 60.")) << page.constData();
    EXPECT_FALSE(page.contains("successfull"));
    EXPECT_EQ(valueOf(QStringLiteral("Save/Seconds")), QStringLiteral("60"));
    // The hook refers to this test's variables.
    connector.reset();
}

} // namespace
