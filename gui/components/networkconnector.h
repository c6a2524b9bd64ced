// The HTTP settings page "Remote setting": a connector that brings no keys
// of its own into the property database but serves a small HTML site over
// HTTP (port 8080), on which a browser lists the database's groups, opens a
// form for one group and saves a key's new value. What is saved reaches the
// rest of the user interface as any other change of the database does.
//
// Pages: "/" and "/config" list the groups, "/<group>" shows the form of a
// group ("/Root" the keys without "/"), and a POST to "/save" with the
// form's "key=value&_token=..." stores values. Answers are HTML in Latin-1
// without a declared character set, status 200 unless refused, and end when
// the connection is closed.
//
// What the page never shows nor stores: the groups "config", "connectors"
// and "gui" (where the user interface connects, who may do what), the
// patient group "imagedata", the device's serial number
// "Device/Serialnumber" (the controller's), the supplicant socket
// "wlan/wpa_supplicant", keys above
// visibility 0 and values marked confidential.
//
// What the page writes: a key that a writeable settings file takes
// ("PropConnector", "ApplicationConnector", or "GlobalDcp" in demo mode),
// and the controller's write-back keys (DcpConnector), which go to the
// controller first and are stored only when it took them. Every other key
// (the controller's values that are only read, values of the running
// program) is shown without a field, and a save of it, of a key the page
// does not show, of an unknown key or of a fixed value is refused with a
// line on the answer page. After a save the page waits until the user
// interface has followed the change (the standby's minutes, for one, turn
// BeamDeflectorTimeout into whole minutes and write that back), reads the
// values again (the controller's from the controller) and answers
// "successfull" only for values that stayed; the others are named with the
// value they have now.
//
// Requests from other sites: a change is taken only as a POST that carries
// the token of the page's forms (a keyed hash of the client's address and
// the technician password's hash, new at every start of the program), and
// only when its Origin, or without one its Referer, is the page itself (the
// request's Host); a GET of "/save?..." is refused. Form pages may not be
// shown in another site's frame.
//
// Login: HTTP Basic with the technician password (any user name), checked
// against the salted hash in "gui/user_level_password" that the user level
// screen checks. Every save needs it, and so does every page asked from
// another address than 127.0.0.1. Without a hash there the page takes no
// save and serves only the panel's own address (403). A missing or wrong
// login is answered 401 with the realm "Remote setting"; after five wrong
// ones in a minute an address is answered 401 without a check for a
// minute. A refused change (another site, no token) is answered 403,
// without asking for a login. The page has no TLS: the password crosses
// the network readable, so the page is for a trusted network only.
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
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QString>
#include <QTcpServer>

#include "abstractconnector.h"

class QTcpSocket;
class DcpConnector;
class FileConnector;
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
    // How long a save waits for another thread (the user interface's, the
    // controller mirror's) to follow its change before it answers that it
    // could not check what stays.
    int settleTimeout = 10000;
    // The name of the form field that carries the page's token.
    static const char *const TokenField;
    // Tests only, set before start(): called in the connector's thread
    // when a save's wait for the other threads starts a round, and each time
    // it has posted a call to another thread that it is about to wait for.
    enum class SettleStep { RoundStarts, CallPosted };
    std::function<void(SettleStep)> settleStep;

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
    // Where a save of a key goes.
    enum class Target { None, Controller, File };
    // The connectors that take the page's changes, looked up per request.
    struct Writers {
        DcpConnector *mirror = nullptr;
        QList<FileConnector *> files;
        Target target(const QString &key) const;
    };
    // Shared with calls posted to other threads, which may run after the
    // page is gone.
    struct Watch {
        // Changes the database announced, and those of them that the
        // controller mirror writes back to the controller.
        std::atomic<quint64> changes{0};
        std::atomic<quint64> writeBacks{0};
        std::mutex mutex;
        std::condition_variable done;
        bool stopping = false;
    };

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
    // The row of a key: with an input field, or (field false) the value as
    // text.
    QString buildValue(const QString &key, const GenericValueRecord &record, bool field) const;
    void saveResultQueryProcessing(const QString &query);
    void buildErrorMessage(const QString &text);
    // The login a request needs: true when it may go on, else the answer
    // (401 or 403) is built.
    bool admitted(bool write);
    void buildLoginPage(const char *status, const QString &text);
    void buildStatusPage(const char *status, const char *heading, const QString &text);
    // Whether the request's Origin (or Referer) is this page, or it names
    // none (a client that is no browser).
    bool sameSite() const;
    // The token of the forms for the client of this request.
    QByteArray pageToken() const;
    // Takes the token out of a form's data: false when it is missing or not
    // the client's.
    bool takeToken(const QByteArray &body, QString *rest) const;
    static Writers writers();
    // Waits until the user interface's thread has handled what the database
    // announced (and what followed from it), and the mirror's thread the
    // changes it writes back to the controller since writeBacks (a count of
    // Watch::writeBacks): false when one of them did not come to it in time
    // or the page is stopping.
    bool settle(QObject *mirror, quint64 writeBacks);
    // The announcements of the database counted so far, as Watch has them.
    struct Counts {
        quint64 changes = 0;
        quint64 writeBacks = 0;
    };
    // Waits until the thread of the object has handled what was posted to
    // it before: false as for settle(). counts (when given) gets Watch's
    // counts as they were when the thread came to the call.
    bool runIn(QObject *target, Counts *counts = nullptr);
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
    // A POST to "/save" and its form data (complete when all its
    // Content-Length came).
    bool m_requestPost = false;
    QByteArray m_requestBody;
    bool m_bodyComplete = true;
    // The request's Origin and Referer lines, when it has them.
    bool m_hasOrigin = false;
    QString m_requestOrigin;
    bool m_hasReferer = false;
    QString m_requestReferer;
    // The key of the forms' tokens, drawn at construction.
    QByteArray m_tokenKey;
    std::shared_ptr<Watch> m_watch;
    QMetaObject::Connection m_changeCount;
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
