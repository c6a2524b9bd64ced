#include "networkconnector.h"

#include <chrono>
#include <cstring>

#include <sys/socket.h>

#include <openssl/crypto.h>

#include <QDateTime>
#include <QDebug>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include "consolelogin.h"
#include "dcpconnector.h"
#include "fileconnector.h"
#include "genericvaluerecord.h"
#include "propertydatabase.h"
#include "secretsettings.h"
#include "threadhandoff.h"

const char *const NetworkConnector::AddressKey = "config/httpmonitor_address";
const char *const NetworkConnector::PasswordKey = "gui/user_level_password";
const char *const NetworkConnector::TokenField = "_token";

namespace {

// A line of the request is read in pieces of at most this many bytes, as
// into a line buffer of 2000 bytes; a longer line counts as several lines.
constexpr int LinePieceSize = 1999;

// Texts shown in an error page are cut to this length.
constexpr int ShownTextLength = 1000;

const char *const PageHeader = "HTTP/1.1 200 OK\nContent-type: text/html\n\n";
// The form page may not be shown inside another site's frame, where a
// click could be made to save.
const char *const FormHeader = "HTTP/1.1 200 OK\nX-Frame-Options: DENY\nContent-Security-Policy: "
                               "frame-ancestors 'none'\nContent-type: text/html\n\n";
const char *const PageHead = "<html><head><meta http-equiv=\"expires\" content=\"0\">"
                             "<title>Remote setting</title></head>";
const char *const PageFullNote = "<p>The page is full: further entries are not shown.</p>\n";
const char *const RootGroup = "Root";

// The groups the page never offers: where the user interface connects and
// who may do what, the patient's values.
bool isHiddenGroup(const QString &group)
{
    return group == QLatin1String("config") || group == QLatin1String("gui") || group == QLatin1String("connectors") ||
           group == QLatin1String("imagedata");
}

// Keys of offered groups that the page never offers: a path the user
// interface opens, the device's identity (the controller's).
bool isHiddenKey(const QString &key)
{
    return key == QLatin1String("wlan/wpa_supplicant") || key == QLatin1String("Device/Serialnumber");
}

constexpr int FailuresBeforePause = 5;
constexpr qint64 FailurePauseMs = 60000;

// The head of a request cut into the pieces a line reader of 2000 bytes
// would give. The last piece may be an unfinished line.
QList<QByteArray> linePieces(const QByteArray &data)
{
    QList<QByteArray> pieces;
    qsizetype pos = 0;
    while (pos < data.size()) {
        qsizetype end = data.indexOf('\n', pos);
        qsizetype length = end < 0 ? data.size() - pos : end - pos + 1;
        if (length > LinePieceSize)
            length = LinePieceSize;
        pieces.append(data.mid(pos, length));
        pos += length;
    }
    return pieces;
}

bool isEndOfHead(const QByteArray &piece)
{
    return piece == "\n" || piece == "\r\n";
}

// The length of the head up to and with its ending empty line; -1 while it
// has not come whole.
qsizetype headLength(const QByteArray &data)
{
    qsizetype length = 0;
    const QList<QByteArray> pieces = linePieces(data);
    for (const QByteArray &piece : pieces) {
        length += piece.size();
        if (isEndOfHead(piece))
            return length;
    }
    return -1;
}

bool isPost(const QByteArray &head)
{
    return head.startsWith("POST ");
}

// The value of the head's Content-Length line; -1 without a readable one.
qint64 contentLength(const QByteArray &head)
{
    const QList<QByteArray> pieces = linePieces(head);
    for (const QByteArray &piece : pieces) {
        if (piece.size() > 15 && piece.left(15).compare("Content-Length:", Qt::CaseInsensitive) == 0) {
            bool ok = false;
            const qint64 n = piece.mid(15).trimmed().toLongLong(&ok);
            return ok && n >= 0 ? n : -1;
        }
    }
    return -1;
}

// The text after a header line's name, without surrounding white space.
QString headerValue(const QString &line)
{
    return line.mid(line.indexOf(QLatin1Char(':')) + 1).trimmed();
}

// The label of a key's row: its second field, or the key without "/".
QString labelOf(const QString &key)
{
    return key.contains(QLatin1Char('/')) ? key.section(QLatin1Char('/'), 1, 1) : key;
}

// Form data as a browser sends it: "+" for a blank, "%XX" for any byte; the
// bytes are Latin-1, the page's own encoding.
QString formDecoded(const QString &text)
{
    QByteArray bytes = text.toLatin1();
    bytes.replace('+', ' ');
    return QString::fromLatin1(QByteArray::fromPercentEncoding(bytes));
}

// A path segment: browsers send the bytes of a link's path as UTF-8 in
// "%XX" form; other clients may send Latin-1 as it is.
QString pathDecoded(const QString &text)
{
    const QByteArray bytes = QByteArray::fromPercentEncoding(text.toLatin1());
    const QString utf8 = QString::fromUtf8(bytes);
    return utf8.toUtf8() == bytes ? utf8 : QString::fromLatin1(bytes);
}

} // namespace

ServerSocket::ServerSocket(const QHostAddress &address, quint16 port, QObject *parent) : QTcpServer(parent)
{
    const bool listening = listen(address, port);
    qDebug() << "HTTP server running...";
    if (!listening)
        qWarning() << "HTTP server cannot listen on" << address.toString() << port << ":" << errorString();
}

QTcpSocket *ServerSocket::accept()
{
    return nextPendingConnection();
}

NetworkConnector::NetworkConnector()
    : AbstractConnector(nullptr), m_watch(std::make_shared<Watch>()), m_response(new char[ResponseBufferSize])
{
    clearPage();
    m_tokenKey.resize(32);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(m_tokenKey.data()), 32 / sizeof(quint32));
}

NetworkConnector::~NetworkConnector()
{
    stopRequested = true;
    {
        // A save that waits for another thread gives up.
        std::lock_guard<std::mutex> lock(m_watch->mutex);
        m_watch->stopping = true;
    }
    m_watch->done.notify_all();
    // The server and its sockets belong to the connector thread.
    if (connectorThread.isRunning() && QThread::currentThread() != &connectorThread) {
        threadHandoffRelease();
        QMetaObject::invokeMethod(this, "shutDownServer", Qt::BlockingQueuedConnection);
        threadHandoffAcquire();
    }
    stopConnectorThread();
    shutDownServer();
}

void NetworkConnector::shutDownServer()
{
    // The password checks of this thread leave OpenSSL's state of the
    // thread behind: it goes with the server.
    OPENSSL_thread_stop();
    for (auto it = m_connections.keyBegin(); it != m_connections.keyEnd(); ++it)
        (*it)->disconnect(this);
    m_connections.clear();
    m_clientSocket = nullptr;
    delete m_server;
    m_server = nullptr;
    m_serverPort = 0;
}

void NetworkConnector::pollPropertyValue(void *) {}

bool NetworkConnector::initProperties()
{
    return true;
}

QHostAddress NetworkConnector::listenAddressFrom(const QString &setting)
{
    const QString text = setting.trimmed();
    if (text.isEmpty())
        return QHostAddress(QHostAddress::LocalHost);
    if (text.compare(QLatin1String("any"), Qt::CaseInsensitive) == 0)
        return QHostAddress(QHostAddress::Any);
    QHostAddress address;
    if (!address.setAddress(text)) {
        qWarning() << "NetworkConnector: no address in" << AddressKey << text << "- listening on the loopback address";
        return QHostAddress(QHostAddress::LocalHost);
    }
    return address;
}

QHostAddress NetworkConnector::listenAddress() const
{
    std::lock_guard<std::mutex> lock(m_addressMutex);
    return m_listenAddress;
}

bool NetworkConnector::initConnection()
{
    m_db = PropertyDatabase::getInstance();
    // Every announcement counts, in the thread that makes it, so that a
    // save can tell when what followed from it has come to an end.
    disconnect(m_changeCount);
    m_changeCount = connect(
        m_db, &PropertyDatabase::changed, this,
        [watch = m_watch, db = m_db](int id) {
            if (DcpConnector::isWriteBackKey(db->keyFromId(id)))
                ++watch->writeBacks;
            ++watch->changes;
        },
        Qt::DirectConnection);
    // The connection string "[address]:port" names both; an empty address
    // (or none) leaves it to the setting.
    QString addressText = m_db->find(QString::fromLatin1(AddressKey)).value;
    const QString where = connectionString.trimmed();
    if (!where.isEmpty()) {
        const qsizetype colon = where.lastIndexOf(QLatin1Char(':'));
        bool ok = false;
        const uint port = where.mid(colon + 1).toUInt(&ok, 10);
        if (ok && port <= 65535)
            listenPort = quint16(port);
        else
            qWarning() << "NetworkConnector: no port in the connection string" << where << "- using" << listenPort;
        if (colon > 0)
            addressText = where.left(colon);
    }
    const QHostAddress address = listenAddressFrom(addressText);
    {
        std::lock_guard<std::mutex> lock(m_addressMutex);
        m_listenAddress = address;
    }
    delete m_server;
    m_server = new ServerSocket(address, listenPort);
    connect(m_server, &QTcpServer::newConnection, this, &NetworkConnector::connectionWanted);
    m_serverPort = m_server->isListening() ? m_server->serverPort() : 0;
    // The port got (the kernel picks one for port 0).
    if (m_server->isListening())
        qDebug().noquote()
            << QStringLiteral("HTTP server listening on %1 %2").arg(address.toString()).arg(m_serverPort);
    // A page that cannot be served does not stop the user interface; its
    // port is tried again until it comes free.
    m_listenTries = 1;
    if (!m_server->isListening())
        QTimer::singleShot(listenRetryMs, m_server, [this] { retryListening(); });
    return true;
}

void NetworkConnector::retryListening()
{
    if (!m_server || m_server->isListening() || stopRequested)
        return;
    ++m_listenTries;
    const QHostAddress address = listenAddress();
    if (m_server->listen(address, listenPort)) {
        m_serverPort = m_server->serverPort();
        qInfo().noquote() << QStringLiteral("HTTP server listening on %1 %2 at try %3")
                                 .arg(address.toString())
                                 .arg(m_server->serverPort())
                                 .arg(m_listenTries);
        return;
    }
    qWarning().noquote() << QStringLiteral("HTTP server cannot listen on %1 %2 : %3 - try %4, trying again in %5 ms")
                                .arg(address.toString())
                                .arg(listenPort)
                                .arg(m_server->errorString())
                                .arg(m_listenTries)
                                .arg(listenRetryMs);
    QTimer::singleShot(listenRetryMs, m_server, [this] { retryListening(); });
}

void NetworkConnector::connectionWanted()
{
    while (QTcpSocket *socket = m_server->accept()) {
        qDebug() << "HTTP connection " << socket->socketDescriptor() << "from " << socket->peerName() << " active...";
        // Qt keeps no more of a request than the page buffer holds.
        socket->setReadBufferSize(ResponseBufferSize);
        m_connections.insert(socket, Connection());
        connect(socket, &QTcpSocket::readyRead, this, &NetworkConnector::dataArrived);
        connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { finishClosing(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_connections.remove(socket);
            if (m_clientSocket == socket)
                m_clientSocket = nullptr;
            socket->deleteLater();
        });
        QTimer::singleShot(requestTimeout, socket, [this, socket] { requestTimedOut(socket); });
    }
}

void NetworkConnector::dataArrived()
{
    auto *socket = qobject_cast<QTcpSocket *>(sender());
    if (!socket) {
        qDebug() << "void NetworkConnector::dataArrived()"
                 << "socket of connection is NULL";
        return;
    }
    m_clientSocket = socket;
    if (!getRequest())
        sendResponse();
}

void NetworkConnector::requestTimedOut(QTcpSocket *socket)
{
    const auto it = m_connections.find(socket);
    if (it == m_connections.end() || it->answered)
        return;
    // The client stopped before the end of its head: answer what came.
    it->timedOut = true;
    m_clientSocket = socket;
    if (!getRequest())
        sendResponse();
}

NetworkConnector::Reading NetworkConnector::readRequestHead(Connection &connection)
{
    char piece[2000];
    for (;;) {
        const qint64 room = qint64(ResponseBufferSize) - connection.head.size();
        if (room <= 0)
            return Reading::TooLarge;
        const qint64 n = m_clientSocket->read(piece, qMin<qint64>(qint64(sizeof piece), room));
        if (n < 0)
            return Reading::Closed;
        if (n == 0)
            break;
        connection.head.append(piece, qsizetype(n));
    }
    const qsizetype end = headLength(connection.head);
    if (end >= 0) {
        // A form's data follows the head of its POST.
        const qint64 body = isPost(connection.head) ? qMax<qint64>(0, contentLength(connection.head.left(end))) : 0;
        if (end + body >= ResponseBufferSize)
            return Reading::TooLarge;
        if (connection.head.size() - end >= body || connection.timedOut)
            return Reading::Complete;
        return Reading::Waiting;
    }
    if (connection.head.size() >= ResponseBufferSize)
        return Reading::TooLarge;
    return connection.timedOut ? Reading::Complete : Reading::Waiting;
}

bool NetworkConnector::getRequest()
{
    m_requestPath.clear();
    m_requestHost.clear();
    const auto it = m_connections.find(m_clientSocket);
    if (it == m_connections.end())
        return true;
    if (it->answered) {
        discardInput(m_clientSocket);
        return true;
    }
    switch (readRequestHead(*it)) {
    case Reading::Waiting:
        return true;
    case Reading::Closed:
        it->answered = true;
        m_clientSocket->close();
        qDebug() << "HTTP connection closed.";
        return true;
    case Reading::TooLarge:
        qWarning() << "HTTP request refused: larger than" << ResponseBufferSize << "bytes";
        buildErrorMessage(QStringLiteral("Request too large"));
        sendPage();
        closeConnection();
        return true;
    case Reading::Complete:
        break;
    }
    parseRequestHead(it->head);
    const int query = m_requestPath.indexOf(QLatin1Char('?'));
    qDebug() << "Http: " << (query < 0 ? m_requestPath : m_requestPath.left(query));
    return false;
}

void NetworkConnector::parseRequestHead(const QByteArray &head)
{
    m_requestLogin.clear();
    m_requestPost = false;
    m_requestBody.clear();
    m_bodyComplete = true;
    m_hasOrigin = m_hasReferer = false;
    m_requestOrigin.clear();
    m_requestReferer.clear();
    const qsizetype end = headLength(head);
    if (end >= 0 && isPost(head)) {
        const qint64 length = contentLength(head.left(end));
        m_requestBody = length < 0 ? head.mid(end) : head.mid(end, qsizetype(length));
        m_bodyComplete = length < 0 || m_requestBody.size() == length;
    }
    const QList<QByteArray> pieces = linePieces(end < 0 ? head : head.left(end));
    for (const QByteArray &piece : pieces) {
        if (isEndOfHead(piece))
            break;
        const QString line = QString::fromLatin1(piece);
        const QStringList fields = line.split(QLatin1Char(' '));
        if (line.startsWith(QLatin1String("Host:"), Qt::CaseInsensitive)) {
            m_requestHost = fields.size() > 1 ? fields.at(1).trimmed() : QString();
        } else if (line.startsWith(QLatin1String("Authorization:"), Qt::CaseInsensitive)) {
            const QStringList parts = line.simplified().split(QLatin1Char(' '));
            m_requestLogin = parts.size() == 3 && parts.at(1).compare(QLatin1String("Basic"), Qt::CaseInsensitive) == 0
                                 ? parts.at(2).toLatin1()
                                 : QByteArray();
        } else if (line.startsWith(QLatin1String("Origin:"), Qt::CaseInsensitive)) {
            m_hasOrigin = true;
            m_requestOrigin = headerValue(line);
        } else if (line.startsWith(QLatin1String("Referer:"), Qt::CaseInsensitive)) {
            m_hasReferer = true;
            m_requestReferer = headerValue(line);
        } else if (line.startsWith(QLatin1String("GET "))) {
            m_requestPath = fields.size() > 1 ? fields.at(1).trimmed() : QString();
            m_requestPost = false;
        } else if (line.startsWith(QLatin1String("POST "))) {
            // Only the save takes a POST; any other is no request the page
            // knows.
            const QString path = fields.size() > 1 ? fields.at(1).trimmed() : QString();
            if (isPost(head) && path.section(QLatin1Char('?'), 0, 0) == QLatin1String("/save")) {
                m_requestPath = QStringLiteral("/save");
                m_requestPost = true;
            }
        }
    }
}

void NetworkConnector::sendResponse()
{
    if (m_requestPath.isEmpty())
        buildErrorMessage(QStringLiteral("Format of query failed"));
    else
        buildResponse();
    sendPage();
    closeConnection();
}

void NetworkConnector::sendPage()
{
    if (m_clientSocket)
        m_clientSocket->write(m_response.get(), m_length);
}

void NetworkConnector::closeConnection()
{
    QTcpSocket *socket = m_clientSocket;
    if (!socket)
        return;
    const auto it = m_connections.find(socket);
    if (it != m_connections.end())
        it->answered = true;
    qDebug() << "HTTP connection closed.";
    discardInput(socket);
    socket->flush();
    finishClosing(socket);
}

void NetworkConnector::discardInput(QTcpSocket *socket)
{
    // What a client sends after its answer is dropped.
    char piece[2000];
    while (socket->read(piece, sizeof piece) > 0) {
    }
}

void NetworkConnector::finishClosing(QTcpSocket *socket)
{
    // The answer goes out first; then the client sees the end of the page
    // while what it still sends is read and dropped, so that its answer is
    // not lost to a reset of the connection.
    const auto it = m_connections.find(socket);
    if (it == m_connections.end() || !it->answered || it->shut || socket->bytesToWrite() > 0)
        return;
    it->shut = true;
    ::shutdown(int(socket->socketDescriptor()), SHUT_WR);
    QTimer::singleShot(lingerTimeout, socket, [socket] { socket->close(); });
}

void NetworkConnector::clearPage()
{
    m_length = 0;
    m_response[0] = '\0';
}

bool NetworkConnector::append(const QByteArray &piece)
{
    if (!fits(piece.size()))
        return false;
    std::memcpy(m_response.get() + m_length, piece.constData(), size_t(piece.size()));
    m_length += piece.size();
    m_response[m_length] = '\0';
    return true;
}

QString NetworkConnector::escaped(const QString &text)
{
    return text.toHtmlEscaped();
}

bool NetworkConnector::isKeyOffered(const QString &key, const GenericValueRecord &record)
{
    const int slash = key.indexOf(QLatin1Char('/'));
    if (slash >= 0 && isHiddenGroup(key.left(slash)))
        return false;
    if (isHiddenKey(key) || record.personal)
        return false;
    return !record.confidential && record.visibility <= ZQUi::VisibleToAll;
}

void NetworkConnector::buildResponse()
{
    QStringList groups;
    const QStringList all = m_db->allGroups();
    for (const QString &group : all) {
        if (!isHiddenGroup(group))
            groups.append(group);
    }
    groups.append(QString::fromLatin1(RootGroup));

    const int q = m_requestPath.indexOf(QLatin1Char('?'));
    const QString pathPart = q < 0 ? m_requestPath : m_requestPath.left(q);
    const QString query = q < 0 ? QString() : m_requestPath.mid(q + 1);
    QString command = pathDecoded(pathPart.section(QLatin1Char('/'), 1, 1));
    if (command.isEmpty())
        command = QStringLiteral("config");
    m_requestPath = command;

    if (m_requestPost) {
        // A change: from the page itself, with the login, with the token of
        // its forms.
        if (!sameSite()) {
            qWarning() << "Http: save refused: the request came from another site";
            buildStatusPage("403 Forbidden", "Refused", QStringLiteral("A change from another site is refused."));
            return;
        }
        if (!admitted(true))
            return;
        if (!m_bodyComplete) {
            buildErrorMessage(QStringLiteral("Request incomplete"));
            return;
        }
        QString rest;
        if (!takeToken(m_requestBody, &rest)) {
            qWarning() << "Http: save refused: no token of the page's forms";
            buildStatusPage("403 Forbidden", "Refused",
                            QStringLiteral("The form is not the page's own or out of date: open the group again "
                                           "and save there."));
            return;
        }
        saveResultQueryProcessing(rest);
        return;
    }
    if (!groups.contains(command) && command == QLatin1String("save") && q >= 0) {
        // Any site can make a browser ask for a link.
        qWarning() << "Http: save refused: not from the page's own form";
        buildStatusPage("403 Forbidden", "Refused",
                        QStringLiteral("Changes are taken from the page's own forms only: open the group and "
                                       "save there."));
        return;
    }
    if (!admitted(false))
        return;
    if (command == QLatin1String("config"))
        buildGroupsList();
    else if (groups.contains(command))
        buildForm();
    else
        buildErrorMessage(QStringLiteral("Unknown Command ") + command);
}

bool NetworkConnector::sameSite() const
{
    // A browser names the page a request comes from; another client names
    // none and has to bring the token all the same.
    const QString own = QStringLiteral("http://") + m_requestHost;
    if (m_hasOrigin)
        return !m_requestHost.isEmpty() && m_requestOrigin.compare(own, Qt::CaseInsensitive) == 0;
    if (m_hasReferer)
        return !m_requestHost.isEmpty() && (m_requestReferer.compare(own, Qt::CaseInsensitive) == 0 ||
                                            m_requestReferer.startsWith(own + QLatin1Char('/'), Qt::CaseInsensitive));
    return true;
}

QByteArray NetworkConnector::pageToken() const
{
    const QString peer = m_clientSocket ? m_clientSocket->peerAddress().toString() : QString();
    const QByteArray hash = m_db->find(QString::fromLatin1(PasswordKey)).value.toUtf8();
    return QMessageAuthenticationCode::hash(peer.toUtf8() + '\n' + hash, m_tokenKey, QCryptographicHash::Sha256)
        .toHex();
}

bool NetworkConnector::takeToken(const QByteArray &body, QString *rest) const
{
    const QByteArray expected = pageToken();
    bool valid = false;
    bool wrong = false;
    QStringList others;
    const QStringList parts = QString::fromLatin1(body).split(QLatin1Char('&'), Qt::KeepEmptyParts);
    for (const QString &part : parts) {
        if (formDecoded(part.section(QLatin1Char('='), 0, 0)) != QLatin1String(TokenField)) {
            others.append(part);
            continue;
        }
        const QByteArray given = formDecoded(part.section(QLatin1Char('='), 1)).toLatin1();
        if (given.size() == expected.size() &&
            CRYPTO_memcmp(given.constData(), expected.constData(), size_t(given.size())) == 0)
            valid = true;
        else
            wrong = true;
    }
    *rest = others.join(QLatin1Char('&'));
    return valid && !wrong;
}

NetworkConnector::Writers NetworkConnector::writers()
{
    Writers w;
    w.mirror = qobject_cast<DcpConnector *>(AbstractConnector::instance(QStringLiteral("GlobalDcp")));
    for (const char *name : {"PropConnector", "ApplicationConnector", "GlobalDcp"}) {
        if (auto *file = qobject_cast<FileConnector *>(AbstractConnector::instance(QString::fromLatin1(name))))
            w.files.append(file);
    }
    return w;
}

NetworkConnector::Target NetworkConnector::Writers::target(const QString &key) const
{
    if (mirror && DcpConnector::isWriteBackKey(key))
        return Target::Controller;
    for (FileConnector *file : files) {
        if (file->writesKey(key))
            return Target::File;
    }
    return Target::None;
}

bool NetworkConnector::runIn(QObject *target, Counts *counts)
{
    struct Call {
        bool ran = false;
        Counts counts;
    };
    const std::shared_ptr<Watch> watch = m_watch;
    const auto call = std::make_shared<Call>();
    threadHandoffRelease();
    const bool posted = QMetaObject::invokeMethod(
        target,
        [watch, call] {
            {
                std::lock_guard<std::mutex> lock(watch->mutex);
                call->ran = true;
                call->counts = Counts{watch->changes, watch->writeBacks};
            }
            watch->done.notify_all();
        },
        Qt::QueuedConnection);
    if (posted && settleStep)
        settleStep(SettleStep::CallPosted);
    std::unique_lock<std::mutex> lock(watch->mutex);
    if (posted)
        watch->done.wait_for(lock, std::chrono::milliseconds(settleTimeout),
                             [&] { return call->ran || watch->stopping; });
    const bool done = call->ran;
    if (done && counts)
        *counts = call->counts;
    lock.unlock();
    threadHandoffAcquire();
    return done;
}

bool NetworkConnector::settle(QObject *mirror, quint64 writeBacks)
{
    // One round: every announcement made so far reaches its observers in the
    // user interface's thread, and a value they passed on to the mirror is
    // written to the controller. The announcements are counted when the
    // round's call runs in that thread, after the observers of all earlier
    // ones have returned: a change one of them made is queued behind the
    // call and counted in the next round. (Counted from this thread, the
    // count could already hold an announcement whose observers were still
    // at work, and the round would end before their changes.) A round that
    // counts no more than the one before ends it; values that keep changing
    // by themselves (polled ones) end it after a few.
    constexpr int Rounds = 8;
    quint64 seen = 0;
    for (int round = 0; round < Rounds; ++round) {
        if (settleStep)
            settleStep(SettleStep::RoundStarts);
        Counts now;
        if (!runIn(m_db, &now)) {
            qWarning() << "Http: the user interface did not follow a save within" << settleTimeout << "ms";
            return false;
        }
        if (mirror && now.writeBacks != writeBacks) {
            writeBacks = now.writeBacks;
            if (!runIn(mirror)) {
                qWarning() << "Http: the controller mirror did not follow a save within" << settleTimeout << "ms";
                return false;
            }
        }
        if (round > 0 && now.changes == seen)
            return true;
        seen = now.changes;
    }
    return true;
}

bool NetworkConnector::admitted(bool write)
{
    bool v4 = false;
    const quint32 peer = m_clientSocket ? m_clientSocket->peerAddress().toIPv4Address(&v4) : 0;
    const bool panel = v4 && peer == 0x7f000001u;
    if (panel && !write)
        return true;
    const std::string hash = m_db->find(QString::fromLatin1(PasswordKey)).value.toStdString();
    if (!consolelogin::isPasswordHash(hash)) {
        qWarning() << "Http: refused, no technician password is set:" << (write ? "no save" : "only the panel reads");
        buildLoginPage("403 Forbidden",
                       write ? QStringLiteral("No technician password is set: the page takes no changes.")
                             : QStringLiteral("No technician password is set: the page is served "
                                              "to the device itself only."));
        return false;
    }
    const QString who = m_clientSocket ? m_clientSocket->peerAddress().toString() : QString();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    Failures &failures = m_failures[who];
    if (now - failures.since > FailurePauseMs)
        failures = Failures();
    if (failures.count >= FailuresBeforePause) {
        qWarning() << "Http: refused" << who << ": too many wrong logins";
        buildLoginPage("401 Unauthorized", QStringLiteral("Too many wrong logins: try again in a minute."));
        return false;
    }
    if (m_requestLogin.isEmpty()) {
        buildLoginPage("401 Unauthorized", QStringLiteral("Log in with the technician password."));
        return false;
    }
    const QByteArray credentials = QByteArray::fromBase64(m_requestLogin);
    const qsizetype colon = credentials.indexOf(':');
    const std::string password = colon < 0 ? std::string() : credentials.mid(colon + 1).toStdString();
    if (colon >= 0 && password.size() <= consolelogin::kMaxPasswordChars &&
        consolelogin::checkPassword(password, hash)) {
        m_failures.remove(who);
        return true;
    }
    if (failures.count++ == 0)
        failures.since = now;
    qWarning() << "Http: wrong login from" << who;
    buildLoginPage("401 Unauthorized", QStringLiteral("Wrong login."));
    return false;
}

void NetworkConnector::buildLoginPage(const char *status, const QString &text)
{
    buildStatusPage(status, "Login", text);
}

void NetworkConnector::buildStatusPage(const char *status, const char *heading, const QString &text)
{
    clearPage();
    append(QByteArray("HTTP/1.1 ") + status + "\n");
    if (std::strncmp(status, "401", 3) == 0)
        append("WWW-Authenticate: Basic realm=\"Remote setting\"\n");
    append("Content-type: text/html\n\n");
    append(QByteArray("<html><body><title>Remote setting</title><h1>") + heading + "</h1><br>");
    appendText(escaped(text));
    append("<br></body></html>");
}

void NetworkConnector::buildErrorMessage(const QString &text)
{
    clearPage();
    append(PageHeader);
    append("<html><body><title>Remote setting</title><h1>Error</h1><br>");
    appendText(escaped(text.left(ShownTextLength)));
    append("<br></body></html>");
}

void NetworkConnector::buildGroupsList()
{
    clearPage();
    append(PageHeader);
    append(PageHead);
    append("<body><h1>List of groups</h1>\n<p>\n");
    const QByteArray tail = "</p>\n</body></html>\n";
    const qsizetype reserve = tail.size() + qsizetype(std::strlen(PageFullNote));
    const QString host = escaped(m_requestHost);
    const QStringList groups = m_db->allGroups();
    for (const QString &group : groups) {
        if (isHiddenGroup(group))
            continue;
        const QString name = escaped(group.isEmpty() ? QString::fromLatin1(RootGroup) : group);
        const QString link = host.isEmpty() ? QStringLiteral("/") : QStringLiteral("http://") + host + QLatin1Char('/');
        const QByteArray row = (QStringLiteral("<a href=\"") + link + name + QStringLiteral("\">") + name +
                                QStringLiteral("<br></a>\n"))
                                   .toLatin1();
        if (!fits(row.size() + reserve)) {
            append(PageFullNote);
            break;
        }
        append(row);
    }
    append(tail);
}

void NetworkConnector::buildForm()
{
    const QString &command = m_requestPath;
    const QStringList keys = m_db->allKeys(command == QLatin1String(RootGroup) ? QString() : command);
    qDebug() << "buildForm" << command;

    clearPage();
    append(FormHeader);
    append(PageHead);
    appendText(QStringLiteral("<body><h1>Die Gruppe '") + escaped(command) + QStringLiteral("'</h1>\n"));
    append("<hr><b><input TYPE=\"button\" NAME=\"Home\" VALUE=\"Home\"onclick=\"history.back()\"></b>\n");
    append("<h2>Bitte geben Sie die neuen Werte ein:</h2>\n<table>\n");
    const QByteArray tail = "</table>\n</body></html>";
    const qsizetype reserve = tail.size() + qsizetype(std::strlen(PageFullNote));
    const Writers writing = writers();
    const QString token = QStringLiteral("<input TYPE=\"hidden\" NAME=\"%1\" VALUE=\"%2\">")
                              .arg(QLatin1String(TokenField), QString::fromLatin1(pageToken()));
    for (const QString &key : keys) {
        const GenericValueRecord record = m_db->find(key);
        if (record.id < 0 || !isKeyOffered(key, record))
            continue;
        // A value the page cannot change is shown without a field.
        const bool writeable = record.modifier != ZQUi::Fixed && writing.target(key) != Target::None;
        const QByteArray row = (writeable
                                    ? QStringLiteral("<form method=\"POST\" ACTION=\"save\">") +
                                          buildValue(key, record, true) + token +
                                          QStringLiteral("<td><input TYPE=\"submit\" VALUE=\"Abschicken\"></form>\n")
                                    : buildValue(key, record, false) + QStringLiteral("\n"))
                                   .toLatin1();
        if (!fits(row.size() + reserve)) {
            append("</table>\n");
            append(PageFullNote);
            append("</body></html>");
            return;
        }
        append(row);
    }
    append(tail);
}

QString NetworkConnector::buildValue(const QString &key, const GenericValueRecord &record, bool field) const
{
    const QString label = labelOf(key);
    // A confidential value never leaves the device; such keys are not
    // offered at all, this is the second line of defence.
    QString value = record.confidential ? QString() : record.value;
    // Nor does a password hash, whatever value holds it.
    if (value.contains(QLatin1String("PasswordHash"), Qt::CaseInsensitive) ||
        value.contains(QLatin1String(secretsettings::kHashScheme), Qt::CaseInsensitive))
        value = QString::fromStdString(secretsettings::withoutSecrets(value.toStdString()));
    if (!field)
        return QStringLiteral("<tr><td>") + escaped(label) + QStringLiteral("<td>") + escaped(value);
    const char *type = record.confidential ? " TYPE=\"password\"" : "";
    return QStringLiteral("<tr><td>") + escaped(label) + QStringLiteral("<td><INPUT") + QLatin1String(type) +
           QStringLiteral(" NAME=\"") + escaped(key) + QStringLiteral("\" VALUE=\"") + escaped(value) +
           QStringLiteral("\">");
}

void NetworkConnector::saveResultQueryProcessing(const QString &query)
{
    QStringList refused;
    int saved = 0;
    struct Stored {
        QString key;
        QString value;
        bool controller;
    };
    QList<Stored> stored;
    const Writers writing = writers();
    const quint64 writeBacks = m_watch->writeBacks;
    const QStringList parts = query.split(QLatin1Char('&'), Qt::KeepEmptyParts);
    for (const QString &part : parts) {
        if (!part.contains(QLatin1Char('=')))
            continue;
        QString key = formDecoded(part.section(QLatin1Char('='), 0, 0));
        const QString value = formDecoded(part.section(QLatin1Char('='), 1, 1));
        if (key.startsWith(QLatin1String("General/")))
            key.remove(QStringLiteral("General/"));
        GenericValueRecord record = m_db->find(key);
        // An unknown key and a key the page does not offer get the same
        // answer, so the page tells nothing about keys it hides.
        if (record.id < 0 || !isKeyOffered(key, record)) {
            qWarning() << "Http: save refused for" << key;
            refused.append(key + QStringLiteral(": this key cannot be changed here."));
            continue;
        }
        if (record.modifier == ZQUi::Fixed) {
            qWarning() << "Http: save refused for the fixed value" << key;
            refused.append(key + QStringLiteral(": this value is fixed."));
            continue;
        }
        // Only what reaches a settings file or the controller is a change:
        // the rest of the database is read from elsewhere or made by the
        // program, and a value stored there would only be shown.
        const Target target = writing.target(key);
        if (target == Target::None) {
            qWarning() << "Http: save refused for" << key << ": the page does not write it";
            refused.append(key + QStringLiteral(": this key cannot be changed here."));
            continue;
        }
        qDebug() << "Http: save" << key << "=" << record.loggedValue(value);
        // A value of the controller is stored only when the controller took
        // it; its refusal is the answer.
        if (target == Target::Controller) {
            const int code = writing.mirror->writeToController(key, value);
            if (code != 0) {
                qWarning() << "Http: the scanner refused" << key << "with" << code;
                refused.append(key + QStringLiteral(": the scanner refused the value (%1).").arg(code));
                continue;
            }
        }
        record.value = value;
        m_db->update(record);
        stored.append(Stored{key, value, target == Target::Controller});
    }

    // The user interface follows a change with changes of its own (the
    // standby's minutes write BeamDeflectorTimeout back in whole minutes):
    // once it has, what is read now is what stays, and only that is
    // reported as saved.
    const bool settled = stored.isEmpty() || settle(writing.mirror, writeBacks);
    for (const Stored &s : stored) {
        const GenericValueRecord record = m_db->find(s.key);
        if (!settled) {
            qWarning() << "Http: whether" << s.key << "stays could not be checked";
            refused.append(s.key + QStringLiteral(": stored, but whether it stays could not be checked."));
            continue;
        }
        QString now = record.value;
        if (s.controller) {
            const int code = writing.mirror->readFromController(s.key, &now);
            if (code != 0) {
                qWarning() << "Http: the scanner's" << s.key << "could not be read back:" << code;
                refused.append(
                    s.key +
                    QStringLiteral(": the scanner took the value, but it could not be read back (%1).").arg(code));
                continue;
            }
        }
        qint32 wanted = 0;
        qint32 got = 0;
        const bool same = now == s.value || (s.controller && DcpConnector::writeBackInteger(s.value, &wanted) &&
                                             DcpConnector::writeBackInteger(now, &got) && wanted == got);
        if (same) {
            ++saved;
            continue;
        }
        qWarning() << "Http: the value of" << s.key << "did not stay:" << record.loggedValue(s.value) << "became"
                   << record.loggedValue(now);
        refused.append(QStringLiteral("%1: %2 was not kept; the value is now %3.").arg(s.key, s.value, now));
    }

    clearPage();
    append(PageHeader);
    if (refused.isEmpty()) {
        append("<html><body><title>Remote setting</title><h2>Saving of new values successfull</h2><br>"
               "<br></body></html>");
        append("<input TYPE=\"button\" NAME=\"Home\" VALUE=\"Home\"onclick=\"history.go(-2)\">"
               "<input TYPE=\"button\" NAME=\"Back\" VALUE=\"Back\"onclick=\"history.back()\">");
        return;
    }
    append("<html><body><title>Remote setting</title><h2>Saving refused</h2>\n");
    const QByteArray tail = "<br><input TYPE=\"button\" NAME=\"Home\" VALUE=\"Home\"onclick=\"history.go(-2)\">"
                            "<input TYPE=\"button\" NAME=\"Back\" VALUE=\"Back\"onclick=\"history.back()\">"
                            "</body></html>";
    const QByteArray others = "<p>The other values were saved.</p>\n";
    const qsizetype reserve = tail.size() + others.size() + qsizetype(std::strlen(PageFullNote));
    for (const QString &line : refused) {
        const QByteArray row = (escaped(line.left(ShownTextLength)) + QStringLiteral("<br>\n")).toLatin1();
        if (!fits(row.size() + reserve)) {
            append(PageFullNote);
            break;
        }
        append(row);
    }
    if (saved > 0)
        append(others);
    append(tail);
}
