// Connection, scan control, modes, preview, images and metadata, jobs,
// report and clock.
#include "dcpvrocommand.h"

#include <QDebug>

#include "commandvalues.h"
#include "imagedata.h"

using namespace commandvalues;

namespace {

constexpr int ModeListSize = 32000;
constexpr int ImageListSize = 1000;
constexpr int ImageListLargest = 1024 * 1024;
constexpr int MetaDataSize = 8000;
constexpr int JobSize = 8192;
constexpr int ReportSize = 8100;
constexpr unsigned long LargestCommandValue = 65535;
// The controller's code for a section missing from its mode file.
constexpr int ModeNotStored = -62;

QString onOff(bool on)
{
    return on ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

// Returns setProperty()'s code, but 0 when the property does not exist, so a missing property
// looks like success. A caller that has to tell the two apart passes found, which is set before
// the early return.
int DcpVroCommand::writeNumber(const char *name, int value, bool *found)
{
    DcpProperty *p = findProperty(QString::fromLatin1(name));
    if (found)
        *found = p != nullptr;
    if (!p)
        return 0;
    // The value is packed with the property's own type, so one helper serves properties of
    // different numeric types.
    DCValue v = integer(p->type, value);
    return setProperty(p, &v);
}

// Handles a missing property as writeNumber() does: result 0, with found telling the difference.
int DcpVroCommand::writeText(const char *name, const QByteArray &data, bool *found)
{
    DcpProperty *p = findProperty(QString::fromLatin1(name));
    if (found)
        *found = p != nullptr;
    if (!p)
        return 0;
    // The length counts the NUL that QByteArray keeps behind its data: a text of 5 bytes is passed
    // with length 6, an empty one with length 1.
    DCValue v = bytes(p->type, data, data.size() + 1);
    return setProperty(p, &v);
}

// Three kinds of result: 0 for selected, 1 for no such property, anything else for a failed write.
// The value 1 is reserved, so a write that itself fails with 1 is turned into -1. Callers end with
// 0 on the 1 and hand a negative code on as their own result.
int DcpVroCommand::selectImage(unsigned long id)
{
    bool found = false;
    const int rc = writeNumber("SaSelectImage", int(quint32(id)), &found);
    if (!found)
        return 1;
    qDebug() << "SaSelectImage:"
             << "rc=" << rc;
    // A selection that did not take leaves the image selected before: its
    // metadata must be neither read nor written under this id.
    return rc == 0 ? 0 : rc == 1 ? -1 : rc;
}

// The user and application ids are written only once the command has succeeded; a failed attempt
// leaves them and connectedByMe as they were. hasRemoteConnection() relies on that flag.
int DcpVroCommand::Connect(const QString &userId, const QString &appId)
{
    qDebug() << "Connect()";
    const int rc = executeCommand(findProperty(QStringLiteral("Connect")), 0);
    if (rc == 0) {
        setConnectionInfo(userId, appId);
        connectedByMe = true;
    }
    return rc;
}

// The ids are blanked before the command goes out, and connectedByMe is cleared whatever the
// command returns.
void DcpVroCommand::Disconnect()
{
    qDebug() << "Disconnect()";
    setConnectionInfo(QString(), QString());
    executeCommand(findProperty(QStringLiteral("Disconnect")), 0);
    connectedByMe = false;
}

void DcpVroCommand::setConnectionInfo(const QString &userId, const QString &appId)
{
    const QByteArray user = userId.toUtf8();
    DCValue u = bytes(DC_STRING, user, user.size() + 1);
    setProperty(findProperty(QStringLiteral("UserId")), &u);
    const QByteArray app = appId.toUtf8();
    DCValue a = bytes(DC_STRING, app, app.size() + 1);
    setProperty(findProperty(QStringLiteral("AppId")), &a);
}

// A missing property, a failed read and a value of 0 or less all count as not connected, so false
// does not prove that the controller answered.
bool DcpVroCommand::isConnected()
{
    qDebug() << "isConnected()";
    DcpProperty *p = findProperty(QStringLiteral("ConnectionEstablished"));
    if (!p)
        return false;
    DCValue v = integer(DC_INT, 0);
    const int rc = getProperty(p, &v);
    const int value = rc == 0 ? v.value.i : 0;
    qDebug() << "isConnected() rc=" << rc << " val =" << value;
    return value > 0;
}

// True only for a connection that exists although this object did not make it. With connectedByMe
// set the answer is false at once, without reading the property.
bool DcpVroCommand::hasRemoteConnection()
{
    if (connectedByMe)
        return false;
    return isConnected();
}

int DcpVroCommand::Start()
{
    qDebug() << "Start()";
    // Written ahead of the start command. Its result is dropped: only the code of "Start" reaches
    // the caller.
    writeNumber("CreateImage", 1);
    return executeCommand(findProperty(QStringLiteral("Start")), 0);
}

int DcpVroCommand::StopRequest()
{
    qDebug() << "StopRequest()";
    const int rc = executeCommand(findProperty(QStringLiteral("StopRequest")), 0);
    qDebug() << "StopRequest done. rc:" << rc;
    return rc;
}

int DcpVroCommand::SelectMode(unsigned long mode)
{
    qDebug() << "SelectMode()";
    return writeNumber("Mode", int(quint32(mode)));
}

// Without the property the result is 0 and mode keeps the caller's value, so initialise it before
// the call. A failed read sets it to 0 and returns the code.
int DcpVroCommand::getScanMode(unsigned long &mode)
{
    qDebug() << "getScanMode()";
    DcpProperty *p = findProperty(QStringLiteral("Mode"));
    if (!p)
        return 0;
    DCValue v = integer(p->type, 0);
    const int rc = getProperty(p, &v);
    if (rc != 0) {
        qDebug() << "error for getProperty Mode rc:%d" << rc;
        mode = 0;
        return rc;
    }
    // Going through quint32 keeps an id with the top bit set from being sign-extended where
    // unsigned long has 64 bits: 0x80000001 arrives as a negative int and stays 0x80000001.
    mode = quint32(v.value.i);
    return 0;
}

int DcpVroCommand::SetEraseState(bool on)
{
    qDebug() << "SetEraseState()" << onOff(on);
    return writeNumber("Erasor", on ? 1 : 0);
}

// The action depends on the mode being left as well as on the one requested. Mode 1 sends 2 and
// mode 2 sends 5; any other mode sends 6 when coming from mode 2 and 1 otherwise. So the calls 2,
// 0 send 5 and 6, while 1, 0 send 2 and 1.
int DcpVroCommand::setOpmode(int opmode)
{
    qDebug() << "setOpmode()";
    int action;
    if (opmode == 1)
        action = 2;
    else if (opmode == 2)
        action = 5;
    else
        action = lastOpmode == 2 ? 6 : 1;
    // Must stay below the choice of action, which still needs the previous mode.
    lastOpmode = opmode;
    DcpProperty *p = findProperty(QStringLiteral("DiagAction"));
    qDebug() << "setOpmode() DiagAction=" << static_cast<void *>(p);
    if (!p)
        return 0;
    const int rc = executeCommand(p, action);
    qDebug() << "setOpmode: rc=" << rc;
    return rc;
}

int DcpVroCommand::Recover()
{
    qDebug() << "Recover()";
    DcpProperty *p = findProperty(QStringLiteral("DiagAction"));
    qDebug() << "Recover() DiagAction=" << static_cast<void *>(p);
    if (!p)
        return 0;
    const int rc = executeCommand(p, 101);
    qDebug() << "Recover: rc=" << rc;
    return rc;
}

// Writes the number to "DiagAction" with setProperty() as a DC_INT, whereas setOpmode() and
// Recover() send theirs to the same property through executeCommand().
int DcpVroCommand::performAction(int action)
{
    qDebug() << "performAction" << action;
    DcpProperty *p = findProperty(QStringLiteral("DiagAction"));
    if (!p)
        return 0;
    DCValue v = integer(DC_INT, action);
    const int rc = setProperty(p, &v);
    if (rc != 0)
        qDebug() << "performAction"
                 << " failed on property " << p->name;
    return rc;
}

// The width goes to "PreviewLength" and the height to "PreviewHeight". The height is written even
// when the length write failed; it is skipped only if "PreviewLength" does not exist, and then the
// result is 0.
int DcpVroCommand::setPreviewSize(const QSize &size)
{
    qDebug() << "setPreviewSize()" << size;
    bool found = false;
    const int rcLength = writeNumber("PreviewLength", size.width(), &found);
    if (!found)
        return 0;
    qDebug() << "Length: rc = " << rcLength;
    const int rcHeight = writeNumber("PreviewHeight", size.height(), &found);
    if (!found)
        return rcLength;
    qDebug() << "Height: rc = " << rcHeight;
    // The first failed write's code: the preview is not set up.
    return rcLength != 0 ? rcLength : rcHeight;
}

int DcpVroCommand::setPreviewLineMirrored(bool mirrored)
{
    qDebug() << "setPreviewLineMirrored()" << onOff(mirrored);
    const int rc = writeNumber("PreviewMirrored", mirrored ? 1 : 0);
    qDebug() << "setPreviewLineMirrored()";
    return rc;
}

// The caller sizes the buffer beforehand, since its size is the room offered for the line, and it
// is not shrunk afterwards. On success the result is the received length instead of a plain 0, so
// the caller knows how many bytes are valid.
int DcpVroCommand::getPreviewLine(QByteArray &buffer)
{
    DcpProperty *p = findProperty(QStringLiteral("PreviewData"));
    if (!p)
        return 0;
    DCValue v = room(p->type, buffer);
    const int rc = getProperty(p, &v);
    return rc != 0 ? rc : received(v, buffer.size());
}

// The buffer is grown to the full 32000 bytes for the read and then cut to what arrived, which
// makes it empty after a failed read. Without the property it is left untouched.
int DcpVroCommand::getModes(QByteArray &buffer)
{
    qDebug() << "getModes()";
    DcpProperty *p = findProperty(QStringLiteral("ModeList"));
    if (!p)
        return 0;
    buffer.resize(ModeListSize);
    DCValue v = room(p->type, buffer);
    const int rc = getProperty(p, &v);
    const int length = rc == 0 ? received(v, ModeListSize) : 0;
    buffer.resize(length);
    qDebug() << "getModes() rc=" << rc << " len=" << length;
    return rc;
}

int DcpVroCommand::setModes(const QByteArray &modes)
{
    qDebug() << "=== setModes()";
    DcpProperty *p = findProperty(QStringLiteral("ModeList"));
    if (!p)
        return 0;
    // The plain size is passed here, without the extra byte for a NUL that writeText() adds.
    DCValue v = bytes(p->type, modes, modes.size());
    const int rc = setProperty(p, &v);
    if (rc != 0)
        qDebug() << "setModes() failed on property " << p->name;
    return rc;
}

int DcpVroCommand::getModeMetaData(QByteArray &buffer)
{
    return getFileToBuffer(buffer, QStringLiteral("/opt/ONetMode.xml"));
}

int DcpVroCommand::removeMode(unsigned long uuid)
{
    qDebug() << "removeMode()" << uuid;
    // The cast below keeps only the low 32 bits, so 0x100000005 would remove mode 5. Such ids are
    // refused before anything is written.
    if (uuid > 0xFFFFFFFFul) {
        qWarning() << "removeMode()"
                   << "mode id" << uuid << "is no 32-bit uuid, not removed";
        return -1;
    }
    const int rc = writeNumber("ModeRemove", int(quint32(uuid)));
    // The controller's answer for a mode that its mode file does not hold.
    if (rc != 0 && lastWriteCode == ModeNotStored) {
        qDebug() << "removeMode()" << uuid << "is not stored at the controller";
        return 0;
    }
    return rc;
}

// Reads a packed array of 4-byte ids. The first buffer of 1000 bytes holds 250 ids; the sizes
// tried after it are 4000, 16000, 64000, 256000, 1024000 and finally 1048576. Without the property
// the list keeps its content; after any failed read it is empty.
int DcpVroCommand::readImageList(const char *name, QList<unsigned long> &list)
{
    DcpProperty *p = findProperty(QString::fromLatin1(name));
    if (!p)
        return 0;
    list.clear();
    QByteArray buffer;
    int rc = -1;
    int length = 0;
    // A card with more images than the buffer holds answers the size error:
    // read again with four times the room, up to 1 MiB.
    for (int size = ImageListSize;; size = qMin(size * 4, ImageListLargest)) {
        buffer.resize(size);
        DCValue v = room(p->type, buffer);
        rc = getProperty(p, &v);
        if (rc == 0) {
            length = received(v, size);
            break;
        }
        // Only the size error is worth another read. Any other error ends the loop, as does a size
        // error at the largest buffer, and rc then holds the code of the last read.
        if (lastReadCode != DCERR_PROPERTY_SIZE_MATCH || size >= ImageListLargest)
            break;
    }
    // Read as unsigned bytes, because a plain char of 0x80 or more could be negative and would
    // fill the upper bits of the id.
    const auto *bytes = reinterpret_cast<const uchar *>(buffer.constData());
    // The most significant byte comes first: 00 00 01 02 gives 258. An incomplete group at the end
    // is dropped, so 10 bytes give two ids. After a failed read length is still 0 and nothing is
    // appended.
    for (int at = 0; at + 4 <= length; at += 4)
        list.append((ulong(bytes[at]) << 24) | (ulong(bytes[at + 1]) << 16) | (ulong(bytes[at + 2]) << 8) |
                    ulong(bytes[at + 3]));
    return rc;
}

int DcpVroCommand::getImageList(QList<unsigned long> &list)
{
    const int rc = readImageList("SaImageList", list);
    QStringList ids;
    for (unsigned long id : std::as_const(list))
        ids.append(QString::number(id));
    qDebug().noquote() << "getImageList() size=" << list.size() << "  list="
                       << "(" + ids.join(QStringLiteral(", ")) + ")";
    return rc;
}

int DcpVroCommand::getSessionImageList(QList<unsigned long> &list)
{
    return readImageList("ImageList", list);
}

int DcpVroCommand::removeImage(unsigned long id)
{
    qDebug() << "removeImage()";
    // The command value travels in 16 bits: a larger id would name another
    // image.
    if (id > LargestCommandValue) {
        qWarning() << "removeImage()"
                   << "image id" << id << "does not fit into a command, not removed";
        return -1;
    }
    return executeCommand(findProperty(QStringLiteral("SaImageRemove")), int(id));
}

// "SaImageMetaData" refers to whichever image is selected, so the selection has to come first and
// must succeed. If either property is missing the result is 0 with the buffer unchanged; a failed
// read empties it.
int DcpVroCommand::getRawImageMetaData(unsigned long id, QByteArray &buffer)
{
    qDebug() << "getRawImageMetaData()";
    if (const int selected = selectImage(id))
        return selected > 0 ? 0 : selected;
    DcpProperty *p = findProperty(QStringLiteral("SaImageMetaData"));
    if (!p)
        return 0;
    buffer.resize(MetaDataSize);
    DCValue v = room(p->type, buffer);
    const int rc = getProperty(p, &v);
    buffer.resize(rc == 0 ? received(v, MetaDataSize) : 0);
    // Patient data is not logged: id, length and result only.
    qDebug() << "DcpVroCommand::getRawImageMetaData() id" << id << "len" << buffer.size() << "rc" << rc;
    if (rc != 0)
        qWarning() << "getRawImageMetaData() Failed to retrieve Metadata for Image " << id;
    return rc;
}

// Needs the same selection first as the read. The data is passed on as it is, without being parsed
// or checked.
int DcpVroCommand::setRawImageMetaData(unsigned long id, const QByteArray &data)
{
    qDebug() << "setRawImageMetaData()";
    if (const int selected = selectImage(id))
        return selected > 0 ? 0 : selected;
    const int rc = writeText("SaImageMetaData", data);
    qDebug() << "DcpVroCommand::setRawImageMetaData() id" << id << "len" << data.size() << "rc" << rc;
    if (rc != 0)
        qWarning() << "setRawImageMetaData() Failed to set Metadata for Image " << id;
    return rc;
}

// Shared by the stored-image and the current-image readers; a selection, where needed, is the
// caller's job. A non-zero result comes either from the read or from data.fromJson(), and found
// separates a missing property from a success.
int DcpVroCommand::readMetaDataInto(const char *name, ImageData &data, bool *found)
{
    *found = false;
    DcpProperty *p = findProperty(QString::fromLatin1(name));
    if (!p)
        return 0;
    *found = true;
    QByteArray buffer(MetaDataSize, '\0');
    DCValue v = room(p->type, buffer);
    const int rc = getProperty(p, &v);
    if (rc != 0)
        return rc;
    return data.fromJson(text(buffer, received(v, MetaDataSize)));
}

int DcpVroCommand::getImageMetaData(unsigned long id, ImageData &data)
{
    qDebug() << "getImageMetaData()";
    if (const int selected = selectImage(id))
        return selected > 0 ? 0 : selected;
    bool found = false;
    const int rc = readMetaDataInto("SaImageMetaData", data, &found);
    if (!found)
        return 0;
    if (rc != 0)
        qWarning() << "getImageMetaData() Failed to retrieve Metadata for Image " << id;
    else
        data.setUuid(int(id));
    return rc;
}

int DcpVroCommand::setImageMetaData(unsigned long id, const ImageData &data)
{
    qDebug() << "setImageMetaData() id:" << id;
    if (const int selected = selectImage(id))
        return selected > 0 ? 0 : selected;
    QByteArray json;
    // The flag is false here, while setMetaData() passes true for the same conversion.
    data.toJson(json, false);
    return writeText("SaImageMetaData", json);
}

// Uses "ImageMetaData", which is read without a selectImage() call, unlike "SaImageMetaData".
int DcpVroCommand::getMetaData(ImageData &data)
{
    qDebug() << "getMetaData()";
    bool found = false;
    const int rc = readMetaDataInto("ImageMetaData", data, &found);
    if (found && rc != 0)
        qWarning() << "getMetaData() Failed to retrieve Metadata";
    return rc;
}

int DcpVroCommand::setMetaData(const ImageData &data)
{
    qDebug() << "setMetaData()";
    QByteArray json;
    data.toJson(json, true);
    qDebug() << "DcpVroCommand::setMetaData: "
             << "len" << json.size();
    return writeText("ImageMetaData", json);
}

int DcpVroCommand::setActiveMCJob(const QString &job)
{
    qDebug() << "setActiveMCJob" << job;
    return writeText("SmActiveJob", job.toUtf8());
}

// A missing property and a failed read both give a null string. isEmpty() therefore cannot tell
// them from an empty job.
QString DcpVroCommand::getActiveMCJob()
{
    const char *const signature = "virtual QString DcpVroCommand::getActiveMCJob()";
    qDebug() << signature;
    DcpProperty *p = findProperty(QStringLiteral("SmActiveJob"));
    if (!p)
        return QString();
    QByteArray buffer(JobSize, '\0');
    DCValue v = room(p->type, buffer);
    const int rc = getProperty(p, &v);
    if (rc != 0) {
        qDebug() << "getActiveMCJob"
                 << " failed on property " << p->name;
        return QString();
    }
    const QString job = QString::fromUtf8(text(buffer, received(v, JobSize)));
    qDebug() << signature << job;
    return job;
}

int DcpVroCommand::removeMCJob(const QString &jobId)
{
    qDebug() << "removeMCJob" << jobId;
    return writeText("SmJobRemove", jobId.toUtf8());
}

// The verbosity is written before the report is read, and its result is ignored. The report text
// changes only after a successful read; a missing "Report" property returns 0 and leaves it alone.
int DcpVroCommand::Report(QString &report)
{
    qDebug() << "Report()";
    qDebug() << "set Verbosity" << 7;
    writeNumber("Verbosity", 7);
    DcpProperty *p = findProperty(QStringLiteral("Report"));
    if (!p)
        return 0;
    QByteArray buffer(ReportSize, '\0');
    DCValue v = room(p->type, buffer);
    const int rc = getProperty(p, &v);
    if (rc == 0)
        report = QString::fromUtf8(text(buffer, received(v, ReportSize)));
    return rc;
}

int DcpVroCommand::setSystemDate(const QString &date)
{
    qDebug() << "setSystemDate()" << date;
    bool found = false;
    // Only the existence of this property decides whether to go on: without it the date is not
    // written and the result is 0. The code of the write itself is not used.
    writeNumber("ImmediateSystemDate", 1, &found);
    if (!found)
        return 0;
    return writeText("SystemDate", date.toLatin1());
}
