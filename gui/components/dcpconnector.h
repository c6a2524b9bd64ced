// The mirror of the controller's property tree ("GlobalDcp").
//
// DcpConnector opens a property-protocol connection to the controller,
// walks the children of the controller's root and files one database key
// per property under the property's own name ("SystemState", "PMT_HV",
// ...). Names that begin with "File", "obj" or "Fu", command properties and
// structures get no key, but every top-level property has a DcpProperty in
// the name table, so the scanner command layer finds names and tokens with
// findProperty(). Registered properties are read again at their rates.
//
// Seven keys go back to the controller when the database changes them:
// "PMT_HV", "BeamDeflectorTimeout", "SmEnabled", "DemoMode",
// "ServiceHintEnabled" and "ServiceInterval" as whole numbers (a real
// number is sent as its nearest integer, a text that is no number is not
// sent), "GuiVersion" as text. A value the connector itself read from the
// controller (or wrote to it) is not sent back: only changes made by others
// reach the controller. A read of a write-back key does not undo a change
// of the database that is still on its way to the controller (its
// announcement has not reached the connector thread yet): that change is
// written when it arrives, and the database keeps it meanwhile.
//
// A communication error closes the device and opens it again (up to ten
// tries, one second apart) and repeats the read. When the device cannot be
// opened again, the poll table is emptied and errorCommunication() is
// emitted; a later registration or read tries to open it again. A
// successful read starts the count of reconnections anew; after more than
// ten in a row without one the mirror gives up, and every later read
// empties the poll table and reports the loss again.
//
// Threads: everything runs in the connector thread except findProperty(),
// which any thread may call once initDone has been emitted (the name table
// and the records' type, name and token do not change after the walk).
#pragma once

#include <array>
#include <functional>
#include <mutex>

#include <QByteArray>
#include <QString>

#include "abstractconnector.h"
#include "dcpclient.h"
#include "genericvaluerecord.h"

class PropertyDatabase;

// One controller property as the mirror knows it.
struct DcpProperty {
    PropertyType type = DC_INVALID;
    // As the controller reports it (ASCII).
    QString name;
    quint32 token = 0;
    // The record filed in the database; id -1 when the property has no key.
    GenericValueRecord valueRecord;
    // Largest text or buffer length read so far, in bytes.
    int bufferSize = 120;
    // Connector thread only: the value text last read from or written to
    // the controller, so that the database's announcement of it is not
    // written back.
    QString deviceValue;
    bool deviceValueKnown = false;
    // Connector thread only: the database's text whose write the controller
    // refused (or that could not be sent), which a read replaces by the
    // controller's value.
    QString refusedValue;
    bool refusedKnown = false;
};

class DcpConnector : public AbstractConnector {
    Q_OBJECT

public:
    explicit DcpConnector(QObject *parent = nullptr);
    ~DcpConnector() override;

    void pollPropertyValue(void *item) override;
    bool initConnection() override;
    bool initProperties() override;

    // Writes a value to one controller property: 0, -1 when the protocol
    // reports an error, -2 for a null record. Never reconnects.
    virtual int setProperty(const DcpProperty *property, DCValue *value);
    // Reads one controller property into value (whose buffer is the
    // connector's receive buffer): 0, or the negative protocol code. May
    // reconnect.
    virtual int getProperty(DcpProperty *property, DCValue *value);

    // True for the keys whose changes go back to the controller.
    static bool isWriteBackKey(const QString &key);
    // Writes a new value of a write-back key to the controller at once and
    // waits for the answer (from any thread: the write runs in the
    // connector's own): 0 when the controller took it, else its negative
    // code (-2349 refused, -2344 out of range, ...), or -1 when nothing
    // could be written (not a number, no such property, not connected). A
    // taken value counts as the controller's, so the database's later
    // announcement of it is not written again.
    int writeToController(const QString &key, const QString &value);
    // Reads a write-back key's value from the controller at once (from any
    // thread, as writeToController) into text and the database, as a poll
    // would: 0, the negative protocol code, or -1 when nothing could be
    // read (no such property, not connected).
    int readFromController(const QString &key, QString *text);

    // The record of a controller property, null (with a warning) when the
    // controller has none of that name.
    DcpProperty *findProperty(const QString &name);
    // Closes and reopens the device; false when it could not be opened
    // again or the reconnections in a row are used up.
    bool recoverConnection();

    // True for the protocol's codes of a lost or broken connection, after
    // which a reconnection may help.
    static bool isCommunicationError(int code);

    // The value text of a protocol value: decimal integers, "1"/"0" for
    // booleans, real numbers with 10 decimals, texts and buffers up to their
    // first zero byte as UTF-8. Other types leave the text as it was.
    static void DcValueToString(const DCValue *value, QString &text);
    // The whole number that a write-back of the text sends: a decimal
    // integer as it is, a real number rounded to the nearest integer; false
    // for a text that is neither or lies outside 32 bits.
    static bool writeBackInteger(const QString &text, qint32 *out);

    // Before start(): the database to mirror into (default the program's).
    void setDatabase(PropertyDatabase *database);
    // Before start(): how often and how far apart initConnection() tries to
    // open the device (default 10 tries, 1000 ms).
    void setOpenRetry(int tries, int intervalMs);

    // The lock that serialises opening and closing of protocol devices in
    // this process (the client library keeps a global table of ports). The
    // scanner command layer's own connection takes it too.
    static std::mutex &deviceOpenMutex();

    // The reconnection rule of a controller connection after a lost one:
    // counts it in *count and, unless more than 10 were needed in a row,
    // closes and reopens the device; true when it is open again. The log
    // lines name the caller (who).
    static bool reconnect(const char *who, int *count, const std::function<void()> &close,
                          const std::function<bool()> &open);

private slots:
    void updateDeviceProperty(int id);

private:
    // Runs work in the connector thread and waits for its result (-1 when
    // that thread does not run).
    template <typename Work> int inConnectorThread(Work work);
    // writeToController in the connector thread.
    int writeNow(int which, const QString &text);
    // readFromController in the connector thread.
    int readNow(const QString &key, QString *text);
    // Stores a value text read from the controller in the database, unless
    // the property is a write-back key whose database value is a change not
    // yet written (see the head of this file).
    void storeRead(DcpProperty *property, const QString &text);
    // Reads without reconnecting: the protocol's code.
    int readOnce(DcpProperty *property, DCValue *value);
    void closeDevice();
    // Sleeps in short steps; false when the connector is being stopped.
    bool pause(int ms);

    DCDevice *device = nullptr;
    QByteArray readBuffer;
    // Reconnections since the last successful read.
    int reconnectCount = 0;
    PropertyDatabase *m_db = nullptr;
    int m_openTries = 10;
    int m_openIntervalMs = 1000;
    // Database ids of the write-back keys, looked up on the first change.
    bool m_writeBackIdsKnown = false;
    std::array<int, 7> m_writeBackIds{};
    // The protocol's code of the last write (setProperty answers 0 or -1).
    int m_lastSetCode = 0;
};
