// A connector that fills the property database from a Modbus TCP server.
//
// At start-up it walks the server's property list through the iterator in
// the holding registers 8002 and 8003: the walk resets the iterator, then
// each read of it gives the index of the next property (65535 after the
// last), whose name and value text are read and inserted as one record.
// Polling a property reads its value text again but stores nothing, and
// changes in the database are not written back to the server.
//
// The connection string is a URL naming the server's host and port (502
// when it names none), for instance "modbus://192.168.1.20:502".
//
// Stopping: stopChildThreads() may be called from any thread (the
// application's aboutToQuit() calls it directly in its own thread); the walk
// ends before its next step and a wait for the server is cut short. The walk
// is bounded: a server whose iterator names a property a second time has no
// end mark, and the walk ends there.
#pragma once

#include <QMutex>

#include "abstractconnector.h"

class ModbusTcpMaster;

class ModbusTcpConnector : public AbstractConnector {
    Q_OBJECT

public:
    static constexpr quint16 DefaultPort = 502;
    static constexpr quint16 IteratorRegister = 8002;
    static constexpr quint16 EndOfList = 0xFFFF;

    explicit ModbusTcpConnector(QObject *parent = nullptr);
    ~ModbusTcpConnector() override;

    void pollPropertyValue(void *item) override;
    bool initConnection() override;
    bool initProperties() override;

    // Host and port of a connection string; false when it is no valid URL.
    static bool serverAddress(const QString &connection, QString *host, quint16 *port);

    // Milliseconds of each wait for the server; set before start().
    int exchangeTimeout = 30000;

public slots:
    // Any thread: ends the property walk before its next step.
    void stopChildThreads();

private slots:
    void updateDeviceProperty(int id);
    void releaseMaster();

private:
    bool walkProperties();

    ModbusTcpMaster *m_master = nullptr;
};

// Locks a mutex for the life of the guard.
class ScopedMutex {
public:
    explicit ScopedMutex(QMutex *mutex);
    ~ScopedMutex();
    ScopedMutex(const ScopedMutex &) = delete;
    ScopedMutex &operator=(const ScopedMutex &) = delete;

private:
    QMutex *m_mutex;
};
