// The user interface's command channel to the controller ("Command").
//
// DcpVroCommand keeps a protocol connection of its own beside the polling
// mirror "GlobalDcp" and offers synchronous operations on single controller
// properties: connect, scan, modes, preview, images and metadata, files,
// diagnostics and service actions. It borrows the mirror's property records
// (type, name, token) and opens its connection to the host and port of the
// mirror's URL (2006 when the URL names none); its connection string holds
// the registry name of the mirror, not a URL.
//
// Every operation reaches the controller only through the four virtual
// primitives findProperty, getProperty, setProperty and executeCommand, so
// a simulated scanner derived from this class serves them all unchanged.
//
// Results of the operations: 0 on success and also when the controller
// lacks a property they need (then nothing is exchanged), -1 when an
// exchange failed, -2 when a primitive got no property record, and a
// protocol communication code when the connection was lost and no further
// reconnection is granted.
//
// Reconnection: a communication error while reading, or a request while no
// device is open, closes and reopens the device and repeats the read, at
// most ten times in the life of the object. When the device cannot be
// opened again or the ten are used up, connectionLost() is called and the
// communication code comes back. Writes and commands are never repeated.
//
// Threads: the connector thread only opens the connection once after
// start(); all operations, reconnections included, run in the caller's
// thread (the GUI thread), one at a time.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QSize>
#include <QString>

#include "abstractconnector.h"
#include "dcpconnector.h"
#include "genericvaluerecord.h"

class ImageData;

class DcpVroCommand : public AbstractConnector {
    Q_OBJECT

public:
    DcpVroCommand();
    ~DcpVroCommand() override;

    void pollPropertyValue(void *item) override;
    bool initConnection() override;
    bool initProperties() override;

    // File transfer (controller path, local path or buffer).
    virtual int getFile(const QString &local, const QString &remote);
    virtual int getFileToBuffer(QByteArray &buffer, const QString &remote);
    virtual int setFileFromBuffer(const QByteArray &buffer, const QString &remote);

    // Jobs posted by PCs.
    virtual int setActiveMCJob(const QString &job);
    virtual QString getActiveMCJob();
    virtual int removeMCJob(const QString &jobId);

    // The primitives.
    virtual int executeCommand(const DcpProperty *property, int value);
    virtual int setProperty(const DcpProperty *property, DCValue *value);
    virtual int getProperty(DcpProperty *property, DCValue *value);
    virtual DcpProperty *findProperty(const QString &name);
    // The next getProperty of this object reads `property` again with
    // `room` bytes (the next block of a file): its GET leaves before this
    // read's answer is taken, so the controller reads and sends that block
    // meanwhile. Taken by the next getProperty only; an object whose
    // getProperty is its own ignores it.
    void readAheadNext(const DcpProperty *property, uint32_t room);

    // One reconnection attempt under the life-time limit; false when it was
    // refused or the device could not be opened again.
    bool recoverConnection();
    bool isConnectedByMe() const { return connectedByMe; }
    int reconnections() const { return reconnectCount; }

    // Connection and scan control.
    int Connect(const QString &userId, const QString &appId);
    void Disconnect();
    void setConnectionInfo(const QString &userId, const QString &appId);
    bool isConnected();
    bool hasRemoteConnection();
    int Start();
    int StopRequest();
    int SelectMode(unsigned long mode);
    int getScanMode(unsigned long &mode);
    int SetEraseState(bool on);
    int setOpmode(int opmode);
    int Recover();
    int performAction(int action);

    // Preview.
    int setPreviewSize(const QSize &size);
    int setPreviewLineMirrored(bool mirrored);
    // Bytes received into the buffer (whose size is the capacity), or the
    // negative code.
    int getPreviewLine(QByteArray &buffer);

    // Scan modes.
    int getModes(QByteArray &buffer);
    int setModes(const QByteArray &modes);
    int getModeMetaData(QByteArray &buffer);
    // "ModeRemove" = uuid: removes one mode from the controller's mode file;
    // 0 also when the controller no longer has it or offers no removal.
    int removeMode(unsigned long uuid);

    // Images and metadata.
    int getImageList(QList<unsigned long> &list);
    int getSessionImageList(QList<unsigned long> &list);
    int removeImage(unsigned long id);
    int getRawImageMetaData(unsigned long id, QByteArray &buffer);
    int setRawImageMetaData(unsigned long id, const QByteArray &data);
    int getImageMetaData(unsigned long id, ImageData &data);
    int setImageMetaData(unsigned long id, const ImageData &data);
    int getMetaData(ImageData &data);
    int setMetaData(const ImageData &data);

    // Controller report and clock.
    int Report(QString &text);
    int setSystemDate(const QString &date);

    // Files of the screens.
    int syncFile(QString path);
    int getDeviceNetConfig(QByteArray &buffer);
    int setDeviceNetConfig(QByteArray &buffer);
    int applyDeviceNetConfig();

    // Diagnostic properties of the controller's modules.
    int chooseDiagnosticProperty(QString name);
    // The value of the selected property; `status` (when given) gets 0 or
    // the failed read's code, so a failure is not taken for a 0.
    int getDiagnosticPropertyValue(int *status = nullptr);
    int setDiagnosticPropertyValue(int value);
    GenericValueRecord getDiagnosticPropertyInformation();
    int getDiagnosticGroups(QByteArray &buffer);
    // The record of one "VroProp(...)" description text.
    static GenericValueRecord parseDiagnosticDescription(const QByteArray &received);

    // Tests only: the receive time-out of this object's connection after
    // each open (the protocol's 5000 ms when never set).
    void setReceiveTimeout(int ms) { receiveTimeoutMs = ms; }

protected:
    // The raw protocol code of the last failed read of getProperty (0 after
    // a success), so an operation can tell a size error from others.
    int lastReadCode = 0;
    // The same for the last failed write of setProperty.
    int lastWriteCode = 0;

    // The operating mode last set with setOpmode (0 before any).
    int currentOpmode() const { return lastOpmode; }

private:
    int readImageList(const char *name, QList<unsigned long> &list);
    // Writes a number or text (with its zero byte) to a property with the
    // property's own type; 0 without an exchange when it is missing
    // (`found` tells which).
    int writeNumber(const char *name, int value, bool *found = nullptr);
    int writeText(const char *name, const QByteArray &text, bool *found = nullptr);
    // "SaSelectImage" = id: 0 when selected, 1 when the controller has no
    // such property (the callers then do nothing and give 0), else the
    // failed write's code (negative).
    int selectImage(unsigned long id);
    // "FileName", "FileOpen" 0 and "FileSize" of a transfer from the
    // controller: the code, and in `*size` the file's size, -1 when the
    // controller's file was not opened, -2 when it is open but its size is
    // unknown (a missing or failed "FileSize").
    int openForReading(const QString &remote, const char *failure, int *size);
    void closeDevice();
    // One GET of token into value on the open device, with the read-ahead
    // of readAheadNext.
    int readValue(dctoken token, DCValue *value);
    // Takes and drops the answer to a GET sent ahead that was not repeated.
    void dropReadAhead();
    int readMetaDataInto(const char *name, ImageData &data, bool *found);
    // "FileName" = path, then "FileOpen" with the mode; `opened` when both
    // went through. The code, 0 when a property is missing.
    int openRemote(const QString &remote, int mode, const char *failure, bool *opened);

    DcpConnector *globalDcp = nullptr;
    DCDevice *deviceHandle = nullptr;
    int lastOpmode = 0;
    bool connectedByMe = false;
    int reconnectCount = 0;
    int receiveTimeoutMs = 0;
    // A GET sent ahead of the answers (readAheadNext): whether one is
    // wanted with the next read, and whether one is on its way.
    struct ReadAhead {
        dctoken token = 0;
        uint32_t room = 0;
    };
    bool aheadWanted = false;
    ReadAhead aheadNext;
    bool aheadSent = false;
    ReadAhead aheadOnItsWay;
};

// The command layer registered as "Command"; never null (an inert fallback
// with a critical message while none is registered).
DcpVroCommand *Scanner();
