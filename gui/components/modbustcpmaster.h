// A Modbus TCP client for one server at a time.
//
// Besides the standard functions 3 (read holding registers), 6 (write single
// register) and 16 (write multiple registers) it speaks the user-defined
// functions 100 to 103, with which a server describes its properties one by
// one: name, meta-information, type and current value as text. A property
// with index i occupies the holding registers 2i and 2i+1.
//
// The blocking operations (waitFor...) are the ones in use: each sends one
// request and waits for its answer, up to 30 s per wait. A stop flag, when
// set, cuts every wait short. The master belongs to the thread that made it
// and is used only there.
#pragma once

#include <atomic>

#include <QAbstractSocket>
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QVariant>
#include <QVector>

class QTcpSocket;

namespace FunctionCode {
enum FunctionCode : int {
    Invalid = 0,
    ReadCoils = 1,
    ReadHoldingRegisters = 3,
    WriteSingleCoil = 5,
    WriteSingleRegister = 6,
    WriteMultipleCoils = 15,
    WriteMultipleRegisters = 16,
    ReadPropertyName = 100,
    ReadPropertyMetaInformation = 101,
    ReadPropertyType = 102,
    ReadPropertyString = 103
};
} // namespace FunctionCode

namespace ExceptionCode {
enum ExceptionCode : int {
    NoException = 0,
    IllegalFunction = 1,
    IllegalDataAddress = 2,
    IllegalDataValue = 3,
    ServerDeviceFailure = 4,
    Acknowledge = 5,
    ServerDeviceBusy = 6,
    MemoryParityError = 8,
    GatewayPathUnavailable = 10,
    GatewayTargetDeviceFailedToRespond = 11
};
} // namespace ExceptionCode

// One Modbus TCP frame: the MBAP header (transaction id, protocol id 0,
// length, unit id), the function code and the payload. Only the low 8 bits
// of the function code go on the wire.
class ModbusTcpRequest {
public:
    // Bytes of the header up to and including the function code.
    static constexpr int HeaderSize = 8;
    // The largest length field of a frame: unit id, function code and a
    // protocol data unit of at most 253 bytes.
    static constexpr int MaxLength = 254;

    // Function code 0, transaction id 0, length 0, unit id 0, no payload.
    ModbusTcpRequest();
    ModbusTcpRequest(FunctionCode::FunctionCode functionCode, quint16 transactionId, quint8 unitId,
                     const QByteArray &payload);

    void setPayload(const QByteArray &payload);
    QByteArray toByteArray() const;
    // The frame at the start of the data. Data shorter than a header gives
    // the default request; a payload is taken only as far as it is present.
    static ModbusTcpRequest fromByteArray(const QByteArray &data);
    // The size of the whole frame the data starts with, as its length field
    // announces it; 0 while fewer than 6 bytes are there, -1 when the
    // length field is impossible (below 2 or above MaxLength).
    static int announcedFrameSize(const QByteArray &data);

    FunctionCode::FunctionCode functionCode() const { return m_functionCode; }
    quint16 transactionId() const { return m_transactionId; }
    quint16 length() const { return m_length; }
    quint8 unitId() const { return m_unitId; }
    QByteArray payload() const { return m_payload; }
    // Whether the function code marks an exception answer (high bit set).
    bool isException() const { return (int(m_functionCode) & 0x80) != 0; }

private:
    FunctionCode::FunctionCode m_functionCode = FunctionCode::Invalid;
    quint16 m_transactionId = 0;
    quint16 m_length = 0;
    quint8 m_unitId = 0;
    QByteArray m_payload;
};

class RawDataHelper {
public:
    // "0x0 0x1F 0xA0" for the bytes 0, 31 and 160; empty for no bytes.
    static QString formatHexadecimal(const QByteArray &data);
};

// The first argument times 256 plus the low byte of the second, in 16 bits.
quint16 composeDWord(quint16 high, quint16 low);
// The first argument as the low half, the second as the high half.
quint32 composeQWord(quint16 low, quint16 high);

class ModbusTcpMaster : public QObject {
    Q_OBJECT

public:
    static constexpr int DefaultTimeout = 30000;
    static constexpr quint16 TransactionId = 1;
    static constexpr quint8 UnitId = 255;
    // The most registers one request of function 16 may write.
    static constexpr int MaxWriteRegisters = 123;

    explicit ModbusTcpMaster(QObject *parent = nullptr);
    ~ModbusTcpMaster() override;

    // Every wait ends early once *flag is set (null: no flag). The flag
    // must outlive the master.
    void setStopFlag(const std::atomic<bool> *flag) { m_stopFlag = flag; }
    // Milliseconds of each wait (connect, write, answer, disconnect).
    void setTimeout(int ms) { m_timeout = ms; }

    bool waitForConnectToSlave(const QString &host, quint16 port);
    // Sends one frame and returns the payload of the answer; empty when the
    // exchange failed.
    QByteArray waitForSendModbusPacket(const QByteArray &frame);

    // The exception-code outputs, where given, receive 0 for a normal answer
    // and the server's code for an exception answer; a failed exchange
    // leaves them as they were (waitForWriteSingleRegister: see there).
    QVector<quint16> waitForReadHoldingRegisters(quint16 start, quint16 quantity, quint8 *exception = nullptr);
    // *exception: 0 when the answer repeats address and value, else 1.
    void waitForWriteSingleRegister(quint16 address, quint16 value, quint8 *exception = nullptr);
    // More than MaxWriteRegisters values are refused and nothing is sent.
    void waitForWriteMultipleRegisters(quint16 start, QVector<quint16> values, quint8 *exception = nullptr);
    QString waitForReadPropertyName(quint16 index, quint8 *exception = nullptr);
    QString waitForReadPropertyMetaInformation(quint16 index, quint8 *exception = nullptr);
    QString waitForReadPropertyType(quint16 index, quint8 *exception = nullptr);
    QString waitForReadPropertyString(quint16 index, quint8 *exception = nullptr);
    // A float for meta-information beginning with "f", an unsigned 32-bit
    // number for "p", "d" or "x", else an invalid value.
    QVariant waitForReadPropertyValue(quint16 index, quint8 *exception = nullptr);
    QVector<bool> waitForReadCoils(quint16 start, quint16 quantity, quint8 *exception = nullptr);
    void waitForWriteSingleCoil(quint16 address, bool value, quint8 *exception = nullptr);
    void waitForWriteMultipleCoils(quint16 start, QVector<bool> values, quint8 *exception = nullptr);

    // Non-blocking use.
    void connectToSlave(const QString &host, quint16 port);
    void disconnectFromSlave();
    bool checkConnection();
    void sendModbusPacket(const QByteArray &frame);

public slots:
    void readHoldingRegisters(quint16 start, quint16 quantity, quint8 *exception = nullptr);
    void writeSingleRegister(quint16 address, quint16 value, quint8 *exception = nullptr);
    void writeMultipleRegisters(quint16 start, QVector<quint16> values, quint8 *exception = nullptr);
    void readCoils(quint16 start, quint16 quantity, quint8 *exception = nullptr);
    void writeSingleCoil(quint16 address, bool value, quint8 *exception = nullptr);
    void writeMultipleCoils(quint16 start, QVector<bool> values, quint8 *exception = nullptr);

private slots:
    // Answers to readHoldingRegisters: emits holdingRegisterRead for each.
    void processModbusResponse();

signals:
    void connected();
    void networkError(QAbstractSocket::SocketError error);
    void rawPacketAvailable(QString text, QByteArray data);
    void holdingRegisterRead(quint16 start, quint16 quantity, QVector<quint16> values, quint8 unitId,
                             ExceptionCode::ExceptionCode exception);
    void singleRegisterWritten(quint16 address, quint16 quantity, quint16 value, quint8 unitId,
                               ExceptionCode::ExceptionCode exception);
    void multipleRegistersWritten(quint16 start, quint16 quantity, QVector<quint16> values, quint8 unitId,
                                  ExceptionCode::ExceptionCode exception);
    void coilsRead(quint16 start, quint16 quantity, quint16 values, quint8 unitId,
                   ExceptionCode::ExceptionCode exception);
    void singleCoilWritten(quint16 address, quint16 quantity, bool value, quint8 unitId,
                           ExceptionCode::ExceptionCode exception);
    void multipleCoilsWritten(quint16 start, quint16 quantity, QVector<bool> values, quint8 unitId,
                              ExceptionCode::ExceptionCode exception);

private:
    // One request and its answer; false when the exchange failed.
    bool exchange(const QByteArray &frame, ModbusTcpRequest *answer);
    // The answer's payload, empty for an exception answer, whose code goes
    // to *exception; a failed exchange gives an empty payload and leaves
    // *exception alone.
    QByteArray request(FunctionCode::FunctionCode function, const QByteArray &payload, quint8 *exception);
    QString readPropertyText(FunctionCode::FunctionCode function, quint16 index, quint8 *exception);
    // Waits in short slices until done() holds; false when the time is up,
    // the stop flag is set or the connection is gone first.
    template <typename Wait, typename Done> bool waitSliced(Wait wait, Done done);
    bool stopped() const { return m_stopFlag && m_stopFlag->load(); }
    void dropSocket();

    QTcpSocket *m_socket = nullptr;
    const std::atomic<bool> *m_stopFlag = nullptr;
    int m_timeout = DefaultTimeout;
    // Start and quantity of each read sent without waiting, oldest first.
    QList<QPair<quint16, quint16>> m_pendingReads;
    QByteArray m_asyncReceived;
    // Set while a blocking exchange runs, so that answers it waits for are
    // not taken by processModbusResponse.
    bool m_blocking = false;
};
