/*
 * Builds request frames, sends them over one TCP socket and turns the answers into registers,
 * texts and numbers, along two paths. On the blocking path a register or property method packs its
 * arguments into a payload, request() frames it, exchange() writes it and gathers the answer, and
 * waitSliced() bounds the waits. On the other path readHoldingRegisters() notes the read in
 * m_pendingReads and returns; processModbusResponse() later pairs answers with these notes by
 * order and emits a signal. Both need a connection made first, and m_blocking keeps the second
 * path off the bytes a blocking exchange waits for.
 */
#include "modbustcpmaster.h"

#include <algorithm>
#include <cstring>

#include <QDeadlineTimer>
#include <QDebug>
#include <QStringList>
#include <QTcpSocket>

namespace {

// Waits are cut into slices of this many milliseconds, so a stop request
// is seen soon.
constexpr int WaitSlice = 100;

void appendBigEndian(QByteArray &bytes, quint16 value)
{
    bytes.append(char(value >> 8));
    bytes.append(char(value & 0xFF));
}

quint16 bigEndianAt(const QByteArray &bytes, qsizetype pos)
{
    // The casts to quint8 matter where char is signed: a byte such as 0xA0 would otherwise be
    // extended with one bits and spoil the sum. The bytes 0x1F 0x42 give 8002. The caller must
    // make sure that pos + 1 is inside the array.
    return quint16((quint8(bytes.at(pos)) << 8) | quint8(bytes.at(pos + 1)));
}

// The text of a property answer: up to its first zero byte.
QString propertyText(const QByteArray &payload)
{
    const qsizetype zero = payload.indexOf('\0');
    return QString::fromLatin1(zero < 0 ? payload : payload.left(zero));
}

// The request payload of the functions 100 to 103: twice the index, low
// byte first. False for an index whose double does not fit 16 bits.
bool propertyPayload(quint16 index, QByteArray *payload)
{
    // 0x7FFF doubles to 0xFFFE, the last even register number; 0x8000 would double to 0x10000 and
    // wrap to register 0.
    if (index > 0x7FFF)
        return false;
    // Index 300 gives 600, which is 0x0258 and is sent as 0x58 0x02. This order is the reverse of
    // appendBigEndian(), so that helper cannot be used here.
    const quint16 twice = quint16(index * 2);
    payload->clear();
    payload->append(char(twice & 0xFF));
    payload->append(char(twice >> 8));
    return true;
}

} // namespace

ModbusTcpRequest::ModbusTcpRequest() = default;

ModbusTcpRequest::ModbusTcpRequest(FunctionCode::FunctionCode functionCode, quint16 transactionId, quint8 unitId,
                                   const QByteArray &payload)
    : m_functionCode(functionCode), m_transactionId(transactionId), m_unitId(unitId)
{
    setPayload(payload);
}

void ModbusTcpRequest::setPayload(const QByteArray &payload)
{
    m_payload = payload;
    // The length field counts what follows it: unit id, function code and payload. A payload of 4
    // bytes gives 6. Payloads are set through this method so that the field keeps in step with
    // them.
    m_length = quint16(payload.size() + 2);
}

QByteArray ModbusTcpRequest::toByteArray() const
{
    // Reading 2 registers from 8002 with transaction id 1 and unit id 255 gives 00 01, 00 00, 00
    // 06, FF, 03, 1F 42 00 02 in hexadecimal, 12 bytes in all.
    QByteArray frame;
    frame.reserve(HeaderSize + m_payload.size());
    appendBigEndian(frame, m_transactionId);
    appendBigEndian(frame, 0);
    appendBigEndian(frame, m_length);
    frame.append(char(m_unitId));
    frame.append(char(int(m_functionCode) & 0xFF));
    frame.append(m_payload);
    return frame;
}

ModbusTcpRequest ModbusTcpRequest::fromByteArray(const QByteArray &data)
{
    ModbusTcpRequest frame;
    if (data.size() < HeaderSize)
        return frame;
    frame.m_transactionId = bigEndianAt(data, 0);
    frame.m_length = bigEndianAt(data, 4);
    frame.m_unitId = quint8(data.at(6));
    // Codes without an enumerator are kept as they came, for instance 0x83 for an exception answer
    // to function 3; isException() depends on that.
    frame.m_functionCode = FunctionCode::FunctionCode(quint8(data.at(7)));
    // A length of 2 means no payload. The check also keeps a negative count from mid(), which
    // takes -1 as everything up to the end.
    if (frame.m_length > 2)
        frame.m_payload = data.mid(HeaderSize, frame.m_length - 2);
    return frame;
}

int ModbusTcpRequest::announcedFrameSize(const QByteArray &data)
{
    if (data.size() < 6)
        return 0;
    const int length = bigEndianAt(data, 4);
    if (length < 2 || length > MaxLength)
        return -1;
    // The length field does not count itself or the 4 bytes before it, hence the 6: a length of 6
    // announces a frame of 12 bytes.
    return 6 + length;
}

QString RawDataHelper::formatHexadecimal(const QByteArray &data)
{
    QStringList bytes;
    bytes.reserve(data.size());
    for (const char byte : data)
        bytes.append(QStringLiteral("0x") + QString::number(quint8(byte), 16).toUpper());
    return bytes.join(QLatin1Char(' '));
}

quint16 composeDWord(quint16 high, quint16 low)
{
    // Only the low byte of each argument survives the cut to 16 bits: 0x12 and 0x34 give 0x1234,
    // and so do 0x0112 and 0x34.
    return quint16(high * 256 + (low & 0xFF));
}

quint32 composeQWord(quint16 low, quint16 high)
{
    return quint32(low) + quint32(high) * 65536u;
}

ModbusTcpMaster::ModbusTcpMaster(QObject *parent) : QObject(parent) {}

ModbusTcpMaster::~ModbusTcpMaster()
{
    // Deleting a child takes it off its parent's list, so the QObject destructor does not delete
    // the socket a second time.
    delete m_socket;
}

template <typename Wait, typename Done> bool ModbusTcpMaster::waitSliced(Wait wait, Done done)
{
    // One deadline covers all slices together, so the slicing does not lengthen the wait. The
    // condition is tested before the first slice: when it already holds, the result is true even
    // with the stop flag set.
    QDeadlineTimer deadline(m_timeout);
    while (!done()) {
        if (stopped() || deadline.hasExpired() || !m_socket)
            return false;
        const qint64 left = deadline.remainingTime();
        // A slice that merely runs out also returns false, so only an unconnected socket ends the
        // loop here. The lower bound of 1 keeps a remaining time of -1, which the socket's waits
        // take as no limit, from reaching them.
        if (!wait(int(std::clamp<qint64>(left, 1, WaitSlice))) &&
            m_socket->state() == QAbstractSocket::UnconnectedState)
            return done();
    }
    return true;
}

void ModbusTcpMaster::dropSocket()
{
    if (!m_socket)
        return;
    // The signals are cut before abort(), so that closing the old socket does not reach this
    // object as an event of the connection.
    m_socket->disconnect(this);
    m_socket->abort();
    delete m_socket;
    m_socket = nullptr;
    // Answers to these reads can no longer come. Left in the list, they would be paired with the
    // first answers of the next connection.
    m_pendingReads.clear();
    m_asyncReceived.clear();
}

bool ModbusTcpMaster::checkConnection()
{
    if (!m_socket) {
        qCritical() << "ModbutTcpMaster::checkConnection(): Connection was not initialized.";
        return false;
    }
    // This looks at the local state only and sends nothing. A close by the server shows once the
    // socket has processed it, which is why exchange() looks at the state again after emptying the
    // socket.
    if (!m_socket->isValid() || m_socket->state() != QAbstractSocket::ConnectedState) {
        qCritical() << "ModbutTcpMaster::checkConnection(): Connection is not valid.";
        return false;
    }
    if (!m_socket->isOpen()) {
        qCritical() << "ModbutTcpMaster::checkConnection(): Connection is not open.";
        return false;
    }
    return true;
}

bool ModbusTcpMaster::waitForConnectToSlave(const QString &host, quint16 port)
{
    // The result is not used: the call only logs the state of the earlier connection, and a first
    // connection logs that there was none and goes on.
    checkConnection();
    // A socket of an earlier connection goes, usable or not.
    dropSocket();
    m_socket = new QTcpSocket(this);
    m_socket->connectToHost(host, port, QIODevice::ReadWrite);
    // No signals are connected to this socket, so connected() and networkError() are not emitted
    // for it and its data does not reach processModbusResponse(). After a failure the socket stays
    // until the next connect or disconnect, and checkConnection() refuses it.
    return waitSliced([this](int ms) { return m_socket->waitForConnected(ms); },
                      [this] { return m_socket->state() == QAbstractSocket::ConnectedState; });
}

void ModbusTcpMaster::connectToSlave(const QString &host, quint16 port)
{
    checkConnection();
    dropSocket();
    m_socket = new QTcpSocket(this);
    // The signals are connected before connectToHost(), so none of this attempt is missed. The
    // outcome arrives only through connected() or networkError(), and needs a running event loop.
    connect(m_socket, &QAbstractSocket::errorOccurred, this, &ModbusTcpMaster::networkError);
    connect(m_socket, &QAbstractSocket::connected, this, &ModbusTcpMaster::connected);
    connect(m_socket, &QIODevice::readyRead, this, &ModbusTcpMaster::processModbusResponse);
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    m_socket->connectToHost(host, port, QIODevice::ReadWrite);
}

void ModbusTcpMaster::disconnectFromSlave()
{
    if (!m_socket)
        return;
    // Data still queued is written before the socket closes, so this can block for up to the
    // timeout. With the stop flag set the wait ends at once, and dropSocket() then aborts what is
    // left of the connection.
    m_socket->disconnectFromHost();
    if (!waitSliced([this](int ms) { return m_socket->waitForDisconnected(ms); },
                    [this] { return m_socket->state() == QAbstractSocket::UnconnectedState; }))
        qWarning() << "ModbusTcpMaster::disconnectFromSlave(): Failed to disconnect.";
    dropSocket();
}

bool ModbusTcpMaster::exchange(const QByteArray &frame, ModbusTcpRequest *answer)
{
    if (!checkConnection())
        return false;
    // The socket's waits can emit readyRead from inside this method. Without the flag,
    // processModbusResponse() would take the bytes into its own buffer and the wait below would
    // miss them.
    m_blocking = true;
    // The destructor clears the flag on every return path, the failing ones included.
    struct Unblock {
        bool &flag;
        ~Unblock() { flag = false; }
    } unblock{m_blocking};

    // An answer that came too late for an earlier request is not taken for
    // the answer to this one: what the socket holds is dropped, also what
    // has reached the system but not yet the socket's buffer (no event loop
    // may have run since it came).
    QByteArray stale = m_socket->readAll();
    while (m_socket->waitForReadyRead(0))
        stale.append(m_socket->readAll());
    if (!stale.isEmpty())
        qDebug() << "ModbusTcpMaster: dropped" << stale.size()
                 << "bytes of an earlier answer:" << RawDataHelper::formatHexadecimal(stale.left(16));
    if (m_socket->state() != QAbstractSocket::ConnectedState) {
        qWarning() << "ModbusTcpMaster: the connection was closed before the request.";
        return false;
    }

    const qint64 written = m_socket->write(frame);
    if (!waitSliced([this](int ms) { return m_socket->waitForBytesWritten(ms); },
                    [this] { return m_socket->bytesToWrite() == 0; })) {
        qCritical() << "ModbusTcpMaster::waitForSendModbusPacket(): Timeout while sending request data.";
        return false;
    }
    // A failed write returns -1, and with nothing queued the wait above succeeds at once, so this
    // comparison is what catches it.
    if (written != frame.size()) {
        qCritical() << "ModbusTcpMaster::waitForSendModbusPacket(): Written data size does not "
                    << "equal real data size.";
        return false;
    }

    // The answer may arrive in pieces: wait until its whole frame is there.
    QByteArray received;
    int size = 0;
    // Each call collects what has arrived and looks at the length again. With 5 bytes the size is
    // still 0 and the wait goes on; a length of 6 then sets it to 12, and the wait ends at 12
    // bytes. An impossible length ends it too, and is sorted out below.
    auto complete = [&] {
        if (m_socket->bytesAvailable() > 0)
            received.append(m_socket->readAll());
        size = ModbusTcpRequest::announcedFrameSize(received);
        return size < 0 || (size > 0 && received.size() >= size);
    };
    if (!waitSliced([this](int ms) { return m_socket->waitForReadyRead(ms); }, complete)) {
        if (stopped())
            qDebug() << "ModbusTcpMaster::waitForSendModbusPacket(): stopped while waiting for the answer.";
        else if (m_socket && m_socket->state() != QAbstractSocket::ConnectedState && received.isEmpty())
            qWarning() << "ModbusTcpMaster::waitForSendModbusPacket(): Received empty packet.";
        else
            qCritical() << "ModbusTcpMaster::waitForSendModbusPacket(): Timeout while receiving "
                        << "response data.";
        return false;
    }
    if (size < 0) {
        qCritical() << "ModbusTcpMaster::waitForSendModbusPacket(): answer with an impossible length:"
                    << RawDataHelper::formatHexadecimal(received.left(ModbusTcpRequest::HeaderSize));
        return false;
    }
    if (received.size() > size)
        qDebug() << "ModbusTcpMaster: dropped" << received.size() - size << "bytes behind the answer";
    *answer = ModbusTcpRequest::fromByteArray(received.left(size));
    return true;
}

QByteArray ModbusTcpMaster::waitForSendModbusPacket(const QByteArray &frame)
{
    ModbusTcpRequest answer;
    if (!exchange(frame, &answer))
        return QByteArray();
    return answer.payload();
}

QByteArray ModbusTcpMaster::request(FunctionCode::FunctionCode function, const QByteArray &payload, quint8 *exception)
{
    const ModbusTcpRequest frame(function, TransactionId, UnitId, payload);
    ModbusTcpRequest answer;
    // An empty result stands for a failed exchange, an exception answer or an answer without
    // payload; *exception tells an exception answer from the others only if the caller gave it a
    // known value beforehand.
    if (!exchange(frame.toByteArray(), &answer))
        return QByteArray();
    if (answer.isException()) {
        const QByteArray data = answer.payload();
        const quint8 code = data.isEmpty() ? quint8(ExceptionCode::NoException) : quint8(data.at(0));
        qWarning() << "ModbusTcpMaster: exception" << code << "in the answer to function" << int(function);
        if (exception)
            *exception = code;
        return QByteArray();
    }
    if (exception)
        *exception = ExceptionCode::NoException;
    return answer.payload();
}

QVector<quint16> ModbusTcpMaster::waitForReadHoldingRegisters(quint16 start, quint16 quantity, quint8 *exception)
{
    QByteArray payload;
    appendBigEndian(payload, start);
    appendBigEndian(payload, quantity);
    QByteArray data = request(FunctionCode::ReadHoldingRegisters, payload, exception);
    if (data.isEmpty())
        return {};
    // The byte count is not needed: the frame's length says as much.
    data.remove(0, 1);
    // What remains must be whole registers: the payload 04 00 2A 01 00 loses its first byte and
    // gives 42 and 256. The number of values is not compared with the quantity asked for, so
    // callers check the size before they index.
    if (data.size() % 2 != 0) {
        qCritical() << "ModbusTcpMaster::waitforReadHoldingRegister(): Response data"
                    << "seems to be invalid.";
        return {};
    }
    QVector<quint16> values;
    values.reserve(data.size() / 2);
    for (qsizetype pos = 0; pos < data.size(); pos += 2)
        values.append(bigEndianAt(data, pos));
    return values;
}

void ModbusTcpMaster::waitForWriteSingleRegister(quint16 address, quint16 value, quint8 *exception)
{
    QByteArray payload;
    appendBigEndian(payload, address);
    appendBigEndian(payload, value);
    const QByteArray answer = request(FunctionCode::WriteSingleRegister, payload, nullptr);
    // A normal answer echoes the request's payload. A failed exchange and an exception answer both
    // give an empty one, so both end as 1; the server's own code appears only in the log.
    if (exception)
        *exception = answer == payload ? 0 : 1;
}

void ModbusTcpMaster::waitForWriteMultipleRegisters(quint16 start, QVector<quint16> values, quint8 *exception)
{
    // The limit keeps the byte count within its single byte: 123 registers make 246. A refusal
    // leaves *exception as it was.
    if (values.size() > MaxWriteRegisters) {
        qCritical() << "ModbusTcpMaster::waitForWriteMultipleRegisters(): at most" << MaxWriteRegisters
                    << "registers per request;" << values.size() << "refused.";
        return;
    }
    QByteArray payload;
    appendBigEndian(payload, start);
    appendBigEndian(payload, quint16(values.size()));
    payload.append(char(values.size() * 2));
    for (const quint16 value : values)
        appendBigEndian(payload, value);
    request(FunctionCode::WriteMultipleRegisters, payload, exception);
}

QString ModbusTcpMaster::readPropertyText(FunctionCode::FunctionCode function, quint16 index, quint8 *exception)
{
    QByteArray payload;
    if (!propertyPayload(index, &payload)) {
        qWarning() << "ModbusTcpMaster: no registers for property index" << index;
        return QString();
    }
    // A failed request gives an empty payload and so an empty text, which looks the same as a
    // property whose text is empty.
    return propertyText(request(function, payload, exception));
}

QString ModbusTcpMaster::waitForReadPropertyName(quint16 index, quint8 *exception)
{
    return readPropertyText(FunctionCode::ReadPropertyName, index, exception);
}

QString ModbusTcpMaster::waitForReadPropertyMetaInformation(quint16 index, quint8 *exception)
{
    return readPropertyText(FunctionCode::ReadPropertyMetaInformation, index, exception);
}

QString ModbusTcpMaster::waitForReadPropertyType(quint16 index, quint8 *exception)
{
    return readPropertyText(FunctionCode::ReadPropertyType, index, exception);
}

QString ModbusTcpMaster::waitForReadPropertyString(quint16 index, quint8 *exception)
{
    return readPropertyText(FunctionCode::ReadPropertyString, index, exception);
}

QVariant ModbusTcpMaster::waitForReadPropertyValue(quint16 index, quint8 *exception)
{
    // Two exchanges make one value: the meta-information decides how the bits are read, the
    // registers supply them. *exception is passed to both, so an answer to the second overwrites
    // the code of the first.
    const QString meta = waitForReadPropertyMetaInformation(index, exception);
    if (index > 0x7FFF)
        return QVariant();
    const QVector<quint16> registers = waitForReadHoldingRegisters(quint16(index * 2), 2, exception);
    if (registers.size() < 2)
        return QVariant();
    // The first register is the low half. For a float, the registers 0x0000 and 0x3F80 give
    // 0x3F800000, which is 1.0; memcpy carries the bits over without converting the number.
    const quint32 bits = composeQWord(registers.at(0), registers.at(1));
    if (meta.startsWith(QLatin1Char('f'))) {
        float value;
        static_assert(sizeof value == sizeof bits, "a float has 32 bits");
        std::memcpy(&value, &bits, sizeof value);
        return QVariant(value);
    }
    if (meta.startsWith(QLatin1Char('p')) || meta.startsWith(QLatin1Char('d')) || meta.startsWith(QLatin1Char('x')))
        return QVariant(bits);
    return QVariant();
}

QVector<bool> ModbusTcpMaster::waitForReadCoils(quint16, quint16, quint8 *)
{
    return {};
}

void ModbusTcpMaster::waitForWriteSingleCoil(quint16, bool, quint8 *) {}

void ModbusTcpMaster::waitForWriteMultipleCoils(quint16, QVector<bool>, quint8 *) {}

void ModbusTcpMaster::sendModbusPacket(const QByteArray &frame)
{
    if (!checkConnection())
        return;
    // write() only queues the frame; the event loop sends it, and a full count here does not mean
    // that the server has it.
    if (m_socket->write(frame) != frame.size())
        qCritical() << "ModbusTcpMaster::sendModbusPacket(): Written data size does not "
                    << "equal real data size.";
}

void ModbusTcpMaster::readHoldingRegisters(quint16 start, quint16 quantity, quint8 *)
{
    QByteArray payload;
    appendBigEndian(payload, start);
    appendBigEndian(payload, quantity);
    // The connection is checked before the read is noted, because a note without a request would
    // shift the pairing of later answers.
    if (!checkConnection())
        return;
    m_pendingReads.append(qMakePair(start, quantity));
    sendModbusPacket(
        ModbusTcpRequest(FunctionCode::ReadHoldingRegisters, TransactionId, UnitId, payload).toByteArray());
}

void ModbusTcpMaster::writeSingleRegister(quint16, quint16, quint8 *) {}

void ModbusTcpMaster::writeMultipleRegisters(quint16, QVector<quint16>, quint8 *) {}

void ModbusTcpMaster::readCoils(quint16, quint16, quint8 *) {}

void ModbusTcpMaster::writeSingleCoil(quint16, bool, quint8 *) {}

void ModbusTcpMaster::writeMultipleCoils(quint16, QVector<bool>, quint8 *) {}

void ModbusTcpMaster::processModbusResponse()
{
    if (m_blocking || !m_socket)
        return;
    m_asyncReceived.append(m_socket->readAll());
    // One readyRead may bring several frames or part of one. Whole frames are handled in turn, and
    // an unfinished one stays in the buffer for the next signal.
    for (;;) {
        const int size = ModbusTcpRequest::announcedFrameSize(m_asyncReceived);
        if (size < 0) {
            qWarning() << "ModbusTcpMaster::processModbusResponse(): answer with an impossible length dropped:"
                       << RawDataHelper::formatHexadecimal(m_asyncReceived.left(ModbusTcpRequest::HeaderSize));
            // Without a usable length the start of the next frame cannot be found, so the whole
            // buffer goes.
            m_asyncReceived.clear();
            return;
        }
        if (size == 0 || m_asyncReceived.size() < size)
            return;
        const ModbusTcpRequest answer = ModbusTcpRequest::fromByteArray(m_asyncReceived.left(size));
        m_asyncReceived.remove(0, size);
        // Masking the high bit lets 0x83, the exception answer to function 3, count as an answer
        // to a read, so that it uses up its note as well.
        if ((int(answer.functionCode()) & 0x7F) != FunctionCode::ReadHoldingRegisters || m_pendingReads.isEmpty()) {
            qDebug() << "ModbusTcpMaster::processModbusResponse(): answer of function" << int(answer.functionCode())
                     << "not asked for";
            continue;
        }
        // The oldest note belongs to this answer, since the header holds nothing to tell reads
        // apart. This relies on the server answering in the order of the requests.
        const QPair<quint16, quint16> asked = m_pendingReads.takeFirst();
        const QByteArray data = answer.payload();
        QVector<quint16> values;
        ExceptionCode::ExceptionCode code = ExceptionCode::NoException;
        if (answer.isException()) {
            code = ExceptionCode::ExceptionCode(data.isEmpty() ? 0 : quint8(data.at(0)));
        } else if (data.size() >= 1 && (data.size() - 1) % 2 == 0) {
            for (qsizetype pos = 1; pos < data.size(); pos += 2)
                values.append(bigEndianAt(data, pos));
        } else {
            qCritical() << "ModbusTcpMaster::processModbusResponse(): Response data seems to be invalid.";
        }
        // The frame and its note are already removed, so a slot that starts another read finds
        // both lists consistent. The values are empty for an exception answer and for invalid
        // data; the latter still carries NoException.
        emit holdingRegisterRead(asked.first, asked.second, values, answer.unitId(), code);
    }
}
