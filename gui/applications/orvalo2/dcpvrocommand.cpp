/*
 * Gives the caller blocking reads, writes and commands on single device properties over one
 * connection. initConnection finds the polling connector through connectionString, takes host and
 * port from that connector's URL and opens the device. Reads run through getProperty and
 * readValue, while executeCommand packs its number into a value and hands it to setProperty. Both
 * paths share deviceHandle: null means no open connection, and they then try recoverConnection
 * before going on. A read can also leave the GET for the next one on its way, whose answer must be
 * taken or dropped before an unrelated exchange.
 */
#include "dcpvrocommand.h"

#include <QDebug>
#include <QUrl>

namespace {

const char *const SigSetProperty = "virtual int DcpVroCommand::setProperty(const DcpProperty*, DCValue*)";
const char *const SigRecover = "bool DcpVroCommand::recoverConnection()";
constexpr int DefaultPort = 2006;

QPointer<DcpVroCommand> ScannerCommandObject;

} // namespace

DcpVroCommand::DcpVroCommand() : AbstractConnector(nullptr) {}

DcpVroCommand::~DcpVroCommand()
{
    // The first open may still run in the connector thread.
    stopConnectorThread();
    closeDevice();
}

void DcpVroCommand::pollPropertyValue(void *) {}

bool DcpVroCommand::initProperties()
{
    return true;
}

void DcpVroCommand::closeDevice()
{
    if (!deviceHandle)
        return;
    // The mutex is shared with the opening in initConnection, which holds it only around
    // dcDeviceOpen, so closing and reopening in turn cannot block on itself.
    std::lock_guard<std::mutex> lock(DcpConnector::deviceOpenMutex());
    dcDeviceClose(deviceHandle);
    deviceHandle = nullptr;
    aheadSent = false;
}

bool DcpVroCommand::initConnection()
{
    AbstractConnector *connector = AbstractConnector::instance(connectionString);
    if (!connector)
        return false;
    // Set before the device is opened, so findProperty works even when the opening below fails.
    globalDcp = qobject_cast<DcpConnector *>(connector);
    if (!globalDcp)
        return false;
    const QUrl url(globalDcp->connectionString);
    if (!url.isValid() || url.host().isEmpty()) {
        qDebug().noquote() << "Firmware URL ist NOT VALID: " + globalDcp->connectionString;
        return false;
    }
    // A URL with host "box" and no port gives "TCP:box:2006".
    const QString portName = QStringLiteral("TCP:%1:%2").arg(url.host()).arg(url.port(DefaultPort));
    qDebug() << "Opening device with connection string:" << portName;
    const QByteArray latin1 = portName.toLatin1();
    DCDevice *opened = nullptr;
    int result;
    {
        std::lock_guard<std::mutex> lock(DcpConnector::deviceOpenMutex());
        result = dcDeviceOpen(latin1.constData(), &opened);
    }
    if (result < 0 || !opened) {
        qCritical() << result << "Error while opening device.";
        deviceHandle = nullptr;
        return false;
    }
    if (receiveTimeoutMs > 0)
        opened->peer.recvtimeout_wait = uint16_t(receiveTimeoutMs);
    deviceHandle = opened;
    return true;
}

DcpProperty *DcpVroCommand::findProperty(const QString &name)
{
    if (!globalDcp)
        return nullptr;
    return globalDcp->findProperty(name);
}

// Loops until a read succeeds, fails with something other than a communication error (-1), or
// recoverConnection refuses (the raw code). lastReadCode keeps the raw code in each of these
// cases.
int DcpVroCommand::getProperty(DcpProperty *property, DCValue *value)
{
    if (!property) {
        qCritical() << "DcpVroCommand::getProperty(): DcpProperty* is NULL";
        return -2;
    }
    value->flags = 0;
    for (;;) {
        int result;
        if (!deviceHandle) {
            // No device open (an earlier reopening failed): a lost
            // connection, which costs one reconnection.
            result = DCERR_COMM_DISCONNECT;
        } else {
            result = readValue(property->token, value);
            if (result >= 0) {
                lastReadCode = 0;
                return 0;
            }
            qCritical() << "DcpVroCommand::getProperty(): Error while getting property " << property->name
                        << property->token << " err=" << result;
        }
        lastReadCode = result;
        if (!DcpConnector::isCommunicationError(result))
            return -1;
        if (!recoverConnection()) {
            connectionLost();
            return result;
        }
    }
}

// Only notes the wish; readValue sends the GET. A null property withdraws a wish not yet used.
void DcpVroCommand::readAheadNext(const DcpProperty *property, uint32_t room)
{
    aheadWanted = property != nullptr;
    if (property)
        aheadNext = ReadAhead{property->token, room};
}

int DcpVroCommand::readValue(dctoken token, DCValue *value)
{
    // Token and room must both match. With a GET for 4096 bytes on its way, a read of the same
    // token with len 4096 skips its own request and takes that answer; with len 1000 the answer is
    // dropped and a new GET is sent.
    const bool sent = aheadSent && aheadOnItsWay.token == token && aheadOnItsWay.room == value->len;
    if (!sent)
        dropReadAhead();
    aheadSent = false;
    int result = sent ? 0 : dcDevice_RequestProperty(deviceHandle, token, value->len);
    if (result >= 0 && aheadWanted && dcDevice_RequestProperty(deviceHandle, aheadNext.token, aheadNext.room) >= 0) {
        aheadSent = true;
        aheadOnItsWay = aheadNext;
    }
    // Cleared even when no GET could be sent ahead, so a wish serves one read and a repeat after a
    // reconnection goes without it.
    aheadWanted = false;
    if (result >= 0)
        result = dcDevice_TakeProperty(deviceHandle, token, value);
    // A lost connection is opened again: nothing is on its way then.
    if (result < 0 && DcpConnector::isCommunicationError(result))
        aheadSent = false;
    return result;
}

void DcpVroCommand::dropReadAhead()
{
    if (!aheadSent || !deviceHandle)
        return;
    // Cleared before the take, so a failing take is not tried again.
    aheadSent = false;
    DCValue unused{};
    unused.type = DC_BUFFER;
    dcDevice_TakeProperty(deviceHandle, aheadOnItsWay.token, &unused);
}

int DcpVroCommand::setProperty(const DcpProperty *property, DCValue *value)
{
    if (!property) {
        qCritical() << SigSetProperty << ": DcpProperty* is NULL";
        return -2;
    }
    value->flags = 0;
    // A write while no device is open is a lost connection too; the write
    // itself is sent once only.
    if (!deviceHandle && !recoverConnection()) {
        qCritical() << SigSetProperty << ": Error while setting property " << property->name << property->token
                    << " err=" << int(DCERR_BADPTR);
        lastWriteCode = DCERR_BADPTR;
        connectionLost();
        return -1;
    }
    dropReadAhead();
    const int result = dcDevice_SetProperty(deviceHandle, property->token, value);
    // Callers see just -1 for a failed write; the raw code is kept here.
    lastWriteCode = result < 0 ? result : 0;
    if (result >= 0)
        return 0;
    qCritical() << SigSetProperty << ": Error while setting property " << property->name << property->token
                << " err=" << result;
    return -1;
}

// Goes through the virtual setProperty, so a derived class that overrides it receives commands as
// well.
int DcpVroCommand::executeCommand(const DcpProperty *property, int command)
{
    DCValue value{};
    value.value.i = command;
    value.type = DC_COMMAND;
    value.len = 0;
    return setProperty(property, &value);
}

bool DcpVroCommand::recoverConnection()
{
    return DcpConnector::reconnect(
        SigRecover, &reconnectCount, [this] { closeDevice(); }, [this] { return initConnection(); });
}

// The QPointer empties itself when the connector is destroyed, and the next call looks it up
// again. The fallback is not stored there, so a "Command" registered later still takes over; its
// own registry name keeps further calls from creating another.
DcpVroCommand *Scanner()
{
    if (ScannerCommandObject.isNull())
        ScannerCommandObject = qobject_cast<DcpVroCommand *>(AbstractConnector::instance(QStringLiteral("Command")));
    if (!ScannerCommandObject.isNull())
        return ScannerCommandObject.data();
    qCritical() << "Scanner"
                << "The essential connector "
                << "Command"
                << " is missing. The programm cannot be continued.";
    const QString tempName = QStringLiteral("DcpVroCommandTemp");
    auto *fallback = qobject_cast<DcpVroCommand *>(AbstractConnector::instance(tempName));
    if (!fallback) {
        fallback = new DcpVroCommand;
        AbstractConnector::appendConnector(tempName, fallback);
    }
    return fallback;
}
