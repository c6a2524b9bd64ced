// The HTTP settings page "Remote setting": a connector that brings no keys
// of its own into the property database but serves a small HTML site over
// HTTP (port 8080), on which a browser lists the database's groups, opens a
// form for one group and saves a key's new value. What is saved reaches the
// rest of the user interface as any other change of the database does.
//
// Pages: "/" and "/config" list the groups, "/<group>" shows the form of a
// group ("/Root" the keys without "/"), "/save?key=value&..." stores values.
// Every answer has status 200, is HTML in Latin-1 without a declared
// character set, and ends when the connection is closed.
//
// What the page never shows nor stores: the groups "config", "connectors"
// and "gui" (where the user interface connects, who may do what), the
// patient group "imagedata", the device's serial number
// "Device/Serialnumber" (the controller's), the supplicant socket
// "wlan/wpa_supplicant", keys above
// visibility 0 and values marked confidential. A save of such a key, of an
// unknown key or of a fixed value is refused with a message on the answer
// page. A key that goes back to the controller ("GlobalDcp", DcpConnector's
// write-back keys) is written there first and stored only when the
// controller took it; its refusal is the answer.
//
// Login: HTTP Basic with the technician password (any user name), checked
// against the salted hash in "gui/user_level_password" that the user level
// screen checks. Every save needs it, and so does every page asked from
// another address than 127.0.0.1. Without a hash there the page takes no
// save and serves only the panel's own address (403). A missing or wrong
// login is answered 401 with the realm "Remote setting"; after five wrong
// ones in a minute an address is answered 401 without a check for a
// minute. The page has no TLS: the password crosses the network readable,
// so the page is for a trusted network only.
//
// The server listens on the loopback address unless the connection string
// "[address]:port" or, without an address there, the setting
// "config/httpmonitor_address" names another one ("any" for every address);
// the connection string's port replaces listenPort. A port that cannot be
// had (another program holds it) is tried again every listenRetryMs, each
// failure logged, until the page listens: the user interface runs on
// without the page meanwhile.
// A request head larger than the page buffer is refused; pages are built in
// one buffer of 40000 bytes and never written past it.
//
// Threads: the server, its client sockets and the slots run in the
// connector's own thread, so requests are answered one after the other.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QString>
#include <QTcpServer>

#include "abstractconnector.h"

class QTcpSocket;
class GenericValueRecord;
class PropertyDatabase;

// A TCP server listening on one address and port.
class ServerSocket : public QTcpServer {
    Q_OBJECT

public:
    ServerSocket(const QHostAddress &address, quint16 port, QObject *parent = nullptr);
    // The next pending connection, null when none waits.
    QTcpSocket *accept();
};

class NetworkConnector : public AbstractConnector {
    Q_OBJECT

public:
    static constexpr int ResponseBufferSize = 40000;
    static constexpr quint16 DefaultPort = 8080;
    // The setting that names the address to listen on.
    static const char *const AddressKey;

    NetworkConnector();
    ~NetworkConnector() override;

    void pollPropertyValue(void *item) override;
    bool initConnection() override;
    bool initProperties() override;

    // Whether the page may show and change a key.
    static bool isKeyOffered(const QString &key, const GenericValueRecord &record);
    // The key of the technician password's hash.
    static const char *const PasswordKey;
    // The address a setting's text names: the loopback address for an empty
    // or unreadable text, every address for "any".
    static QHostAddress listenAddressFrom(const QString &setting);

    // The address and port the server listens on once initConnection() has
    // run (port 0 while it does not listen). Any thread.
    QHostAddress listenAddress() const;
    quint16 serverPort() const { return m_serverPort; }

    // Set before start(): the port to listen on (0 any free port), how long
    // a client may take to send its request head, and how long a closed
    // answer waits for the client to hang up.
    quint16 listenPort = DefaultPort;
    int requestTimeout = 5000;
    int lingerTimeout = 2000;
    int listenRetryMs = 5000;

private slots:
    void connectionWanted();
    void dataArrived();
    void shutDownServer();
    void retryListening();

private:
    // What is known of one connection until it is closed.
    struct Connection {
        QByteArray head;
        bool timedOut = false;
        bool answered = false;
        bool shut = false;
    };
    enum class Reading { Complete, Waiting, Closed, TooLarge };

    // Reads what has arrived of the request; true when nothing is to be
    // sent now (the connection was closed, or the head is still incomplete).
    bool getRequest();
    Reading readRequestHead(Connection &connection);
    void parseRequestHead(const QByteArray &head);
    void sendResponse();
    void sendPage();
    void buildResponse();
    void buildGroupsList();
    void buildForm();
    QString buildValue(const QString &key, const GenericValueRecord &record) const;
    void saveResultQueryProcessing(const QString &query);
    void buildErrorMessage(const QString &text);
    // The login a request needs: true when it may go on, else the answer
    // (401 or 403) is built.
    bool admitted(bool write);
    void buildLoginPage(const char *status, const QString &text);
    void closeConnection();
    void finishClosing(QTcpSocket *socket);
    static void discardInput(QTcpSocket *socket);
    void requestTimedOut(QTcpSocket *socket);

    // The page being built: appends whole pieces only, so nothing is ever
    // written beyond the buffer, which keeps one byte for the closing NUL.
    void clearPage();
    bool fits(qsizetype bytes) const { return m_length + bytes < ResponseBufferSize; }
    bool append(const QByteArray &piece);
    bool append(const char *piece) { return append(QByteArray(piece)); }
    bool appendText(const QString &text) { return append(text.toLatin1()); }
    static QString escaped(const QString &text);

    QTcpSocket *m_clientSocket = nullptr;
    ServerSocket *m_server = nullptr;
    PropertyDatabase *m_db = nullptr;
    QString m_requestPath;
    QString m_requestHost;
    // The credentials of the request's "Authorization: Basic" line, as sent.
    QByteArray m_requestLogin;
    // Wrong logins by address: their count and the time of the first.
    struct Failures {
        int count = 0;
        qint64 since = 0;
    };
    QHash<QString, Failures> m_failures;
    std::unique_ptr<char[]> m_response;
    qsizetype m_length = 0;
    QHash<QTcpSocket *, Connection> m_connections;
    std::atomic<quint16> m_serverPort{0};
    int m_listenTries = 0;
    mutable std::mutex m_addressMutex;
    QHostAddress m_listenAddress;
};
