// Whole files between the user interface and the controller through the
// controller's transfer file: "FileName", "FileOpen", "FileSize",
// "FileData", "FileClose".
#include "dcpvrocommand.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include "commandvalues.h"
#include "scannerpath.h"

using namespace commandvalues;

namespace {

// Block size of getFile, and also its threshold for asking ahead. getFileToBuffer does not use it:
// there each GET is offered all the room that is left.
constexpr int ChunkSize = 131072;
const char *const NetConfigPath = "/etc/network.conf";
const char *const NetSetupPath = "/bin/netsetup";

// The controller file stays open until "FileClose": every failure after a
// successful "FileOpen" closes it again (its own result is only logged).
class RemoteFileGuard {
public:
    // A new guard counts the file as closed, so it can be set up before the caller knows whether
    // "FileOpen" succeeded.
    RemoteFileGuard(DcpVroCommand &command, const char *failure) : m_command(command), m_failure(failure) {}
    ~RemoteFileGuard()
    {
        if (!m_open)
            return;
        DcpProperty *close = m_command.findProperty(QStringLiteral("FileClose"));
        if (close && m_command.executeCommand(close, 0) != 0)
            qDebug() << m_failure << close->name;
    }
    void opened() { m_open = true; }
    // Closes now; the result of "FileClose" (0 when it is missing).
    int close()
    {
        // Cleared before the command is sent, so the destructor does not send a second "FileClose"
        // even when this one fails.
        m_open = false;
        DcpProperty *close = m_command.findProperty(QStringLiteral("FileClose"));
        if (!close)
            return 0;
        const int rc = m_command.executeCommand(close, 0);
        if (rc != 0)
            qDebug() << m_failure << close->name;
        return rc;
    }

private:
    DcpVroCommand &m_command;
    const char *m_failure;
    bool m_open = false;
};

} // namespace

// Sends the name first and then "FileOpen" with the mode: 0 for reading, 1 for writing, 2 for
// running a script. A missing property record returns 0 like a success, so callers have to go by
// opened to know whether a file is open.
int DcpVroCommand::openRemote(const QString &remote, int mode, const char *failure, bool *opened)
{
    *opened = false;
    DcpProperty *name = findProperty(QStringLiteral("FileName"));
    if (!name)
        return 0;
    const QByteArray latin1 = remote.toLatin1();
    // The terminating zero byte is sent as part of the name.
    DCValue v = bytes(name->type, latin1, latin1.size() + 1);
    if (const int rc = setProperty(name, &v)) {
        qDebug() << failure << name->name;
        return rc;
    }
    DcpProperty *open = findProperty(QStringLiteral("FileOpen"));
    if (!open)
        return 0;
    if (const int rc = executeCommand(open, mode)) {
        qDebug() << failure << open->name;
        return rc;
    }
    *opened = true;
    return 0;
}

// The size also reports how far the call came: -1 when nothing was opened, -2 when the file is
// open but its size is unknown, otherwise the size, with negative answers taken as 0. Callers need
// the difference between -1 and -2 to know whether a "FileClose" is due.
int DcpVroCommand::openForReading(const QString &remote, const char *failure, int *size)
{
    *size = -1;
    bool opened = false;
    const int rc = openRemote(remote, 0, failure, &opened);
    if (!opened)
        return rc;
    *size = -2;
    DcpProperty *sizeProperty = findProperty(QStringLiteral("FileSize"));
    if (!sizeProperty)
        return 0;
    DCValue s = integer(DC_INT, 0);
    if (const int rc = getProperty(sizeProperty, &s)) {
        qDebug() << failure << sizeProperty->name;
        return rc;
    }
    *size = s.value.i > 0 ? s.value.i : 0;
    return 0;
}

// Reads the whole file into memory. When a read fails, the buffer keeps the bytes that had arrived
// and the error is returned. If the file could not be opened or its size not read, the buffer is
// left as it was.
int DcpVroCommand::getFileToBuffer(QByteArray &buffer, const QString &remote)
{
    const char *const failure = "getFileToBuffer() failed on property ";
    qDebug() << "getFileToBuffer()" << remote;
    int size = -1;
    const int opened = openForReading(remote, failure, &size);
    RemoteFileGuard guard(*this, failure);
    // At -2 the file is open although the transfer cannot start, so the guard has to be armed
    // before the return below.
    if (size != -1)
        guard.opened();
    if (opened != 0 || size < 0)
        return opened;
    qDebug() << "remote file size: " << size;
    DcpProperty *data = findProperty(QStringLiteral("FileData"));
    if (!data)
        return 0;
    // Allocated once at full size; each block is then received at its own offset. Offset and
    // expected add up to size throughout.
    buffer.resize(size);
    int offset = 0;
    int expected = size;
    for (int pass = 1;; ++pass) {
        qDebug() << "looping #" << pass;
        DCValue v = room(data->type, buffer, offset);
        if (const int rc = getProperty(data, &v)) {
            qDebug() << failure << data->name;
            buffer.resize(offset);
            return rc;
        }
        const int chunk = received(v, size - offset);
        expected -= chunk;
        offset += chunk;
        // An empty block ends the loop as well, since a file shorter than announced would
        // otherwise be asked for without end.
        if (expected <= 0 || chunk == 0)
            break;
    }
    // A file that ended early leaves no stale bytes behind.
    buffer.resize(offset);
    // The result of the close becomes the result of the call, so a non-zero return can accompany a
    // complete buffer.
    const int rc = guard.close();
    qDebug() << "getFileToBuffer() done rc=" << rc;
    return rc;
}

// Copies a controller file to disk in blocks, so memory use does not grow with the file. Missing
// folders of the local path are created. -1 stands for a local failure; other non-zero results
// come from the controller.
int DcpVroCommand::getFile(const QString &local, const QString &remote)
{
    const char *const failure = "getFile() failed on property ";
    qDebug().nospace() << "getFile() " << remote << " (to local: " << local << ")";
    int size = -1;
    const int opened = openForReading(remote, failure, &size);
    RemoteFileGuard guard(*this, failure);
    if (size != -1)
        guard.opened();
    if (opened != 0 || size < 0)
        return opened;

    // Written under a temporary name beside the target and renamed when
    // whole; a failed transfer leaves no partial file.
    const QFileInfo target(local);
    QSaveFile file(local);
    if (!QDir().mkpath(target.absolutePath()) || !file.open(QIODevice::WriteOnly)) {
        qDebug() << "getFile() failed on opening  " << local;
        return -1;
    }
    DcpProperty *data = findProperty(QStringLiteral("FileData"));
    if (!data)
        return 0;
    QByteArray chunkBuffer(ChunkSize, '\0');
    qDebug() << "remote file size: " << size;
    // With 300000 bytes and full blocks, expected runs 300000, 168928, 37856: the first two passes
    // announce a following block, the third does not.
    int expected = size;
    for (int pass = 1;; ++pass) {
        qDebug() << "looping #" << pass;
        // While the size says that another block follows this one, its GET
        // leaves before this block is taken and written.
        readAheadNext(expected > ChunkSize ? data : nullptr, ChunkSize);
        DCValue v = room(data->type, chunkBuffer);
        const int rc = getProperty(data, &v);
        // Withdrawn before the result is looked at, so the announcement is gone on the error path
        // too.
        readAheadNext(nullptr, 0);
        if (rc != 0) {
            qDebug() << failure << data->name;
            return rc;
        }
        const int chunk = received(v, ChunkSize);
        if (chunk > 0 && file.write(chunkBuffer.constData(), chunk) != chunk) {
            qWarning() << "getFile() failed on writing " << local << file.errorString();
            return -1;
        }
        // A block is limited by ChunkSize and not by what is left, so expected may fall below 0;
        // hence the comparison with <= 0.
        expected -= chunk;
        if (expected <= 0 || chunk == 0)
            break;
    }
    // The local file is put in place before the remote one is closed. A failing "FileClose" is
    // therefore reported although the new local file is complete.
    if (!file.commit()) {
        qWarning() << "getFile() failed on writing " << local << file.errorString();
        return -1;
    }
    return guard.close();
}

// The counterpart of getFileToBuffer, but without a loop: the whole buffer goes out in one SET of
// "FileData".
int DcpVroCommand::setFileFromBuffer(const QByteArray &buffer, const QString &remote)
{
    const char *const failure = "setFileFromBuffer() failed on property ";
    qDebug() << "setFileFromBuffer()" << remote;
    bool opened = false;
    // The condition tests opened and not rc, because a missing property record gives rc 0 with no
    // file open.
    if (const int rc = openRemote(remote, 1, failure, &opened); !opened)
        return rc;
    RemoteFileGuard guard(*this, failure);
    guard.opened();
    qDebug() << "local file size: " << buffer.size();
    DcpProperty *data = findProperty(QStringLiteral("FileData"));
    if (!data)
        return 0;
    qDebug() << "looping #" << 1;
    DCValue v = bytes(data->type, buffer, buffer.size());
    if (const int rc = setProperty(data, &v)) {
        qDebug() << failure << data->name;
        return rc;
    }
    const int rc = guard.close();
    qDebug() << "setFileFromBuffer() done rc=" << rc;
    return rc;
}

// Fetches an image file to its matching local place. The remote side keeps the path as given,
// while scannerPath turns it into the local one.
int DcpVroCommand::syncFile(QString path)
{
    // The path comes from the controller's metadata: only image folders of
    // the card and the internal store, below the path root.
    const std::string fixed = path.toStdString();
    // Both tests work on the text of the path and come before it is mapped, so a refused path
    // causes no transfer and no local folder.
    if (!isNormalisedAbsolutePath(fixed) || !isPathBelow(fixed, "/mnt")) {
        qWarning() << "syncFile() refuses the path" << path;
        return -1;
    }
    const QString local = QString::fromStdString(scannerPath(fixed));
    if (local.isEmpty()) {
        qWarning() << "syncFile() refuses the path" << path;
        return -1;
    }
    return getFile(local, path);
}

// Reads the controller's network configuration; the results are those of getFileToBuffer.
int DcpVroCommand::getDeviceNetConfig(QByteArray &buffer)
{
    return getFileToBuffer(buffer, QString::fromLatin1(NetConfigPath));
}

// Only replaces the file on the controller. Running the setup script is the separate step
// applyDeviceNetConfig.
int DcpVroCommand::setDeviceNetConfig(QByteArray &buffer)
{
    return setFileFromBuffer(buffer, QString::fromLatin1(NetConfigPath));
}

int DcpVroCommand::applyDeviceNetConfig()
{
    // The controller runs the script and opens nothing.
    qDebug() << "applyDeviceNetConfig()";
    // Needed only as an argument: no guard is set up here, so no "FileClose" follows.
    bool opened = false;
    return openRemote(QString::fromLatin1(NetSetupPath), 2, "applyDeviceNetConfig() failed on property ", &opened);
}
