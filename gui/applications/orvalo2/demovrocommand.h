// The simulated scanner of the demonstration mode.
//
// DemoVroCommand takes the place of DcpVroCommand under the registry name
// "Command" when no controller can be reached. It replaces the four
// primitives and the buffer transfers, so every operation of the command
// layer runs unchanged: property names are answered from the property
// database (filled from the demonstration INI file), a few names drive the
// simulated system state ("Connect", "Start", "StopRequest", "Disconnect"),
// the service action 40 resets the maintenance counters, and the stored
// images, the preview and the files come from the simulated image store: a
// JSON image map ("config/patientdemo") and a folder of demonstration files
// ("config/demofiles"). Every other name fails.
//
// System state numbers in "SystemState": 1 IDLE, 2 CONNECTED, 4 CAPTURING,
// 5 STOPPING, 6 CAPTURE_IDLE; "ConnectionEstablished" holds "1" or "0".
//
// Threads: the connector thread only runs initConnection once; everything
// else runs in the caller's thread (the GUI thread), without locks of its
// own.
#pragma once

#include <atomic>

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>

#include "dcpvrocommand.h"

class PropertyDatabase;

class DemoVroCommand : public DcpVroCommand {
    Q_OBJECT

public:
    DemoVroCommand();
    ~DemoVroCommand() override;

    void pollPropertyValue(void *item) override;
    bool initConnection() override;
    bool initProperties() override;

    int getFileToBuffer(QByteArray &buffer, const QString &remote) override;
    int setFileFromBuffer(const QByteArray &buffer, const QString &remote) override;

    int executeCommand(const DcpProperty *property, int value) override;
    int setProperty(const DcpProperty *property, DCValue *value) override;
    int getProperty(DcpProperty *property, DCValue *value) override;
    // Never null: a name the database lacks gives its default record.
    DcpProperty *findProperty(const QString &name) override;

    // The simulated image store. The command layer's operations of the same
    // names stay reachable.
    using DcpVroCommand::getImageMetaData;
    using DcpVroCommand::setImageMetaData;
    QByteArray getDemoPatientsFile();
    int generateImageIdList(DCValue *value);
    int getImageMetaData(DCValue *value);
    int setImageMetaData(DCValue *value);
    void createImage();
    int createPreViewLine(DCValue *value);
    int loadModeList(DCValue *value);
    int saveModeList(DCValue *value);
    void removeStoredImage(unsigned long id);

    // The ids of the images made since the last accepted "Connect" or
    // "Start".
    QList<unsigned long> sessionImageIds() const { return sessionImages; }

private:
    // The image map by key (keys ordered as texts); `opened` false when
    // the file could not be read, `parsed` false when it is not a JSON
    // object (then the map is empty).
    using ImageMap = QMap<QString, QJsonValue>;
    ImageMap readImageMap(bool *opened, bool *parsed = nullptr, QByteArray *raw = nullptr);
    // Replaces the image map file whole; false (with a warning) when the
    // old file had to stay.
    bool writeImageMap(const ImageMap &map);
    // A key's image id: 0 for a key that is not a decimal number.
    static quint32 idOfKey(const QString &key);
    // The entry of the selected image, every key logged on the way (`who`
    // names the member); end() when there is none.
    ImageMap::iterator findSelected(ImageMap &map, const char *who);
    quint32 selectedImage();
    QString demoFile(const QString &name);

    int simulateProperty(const DcpProperty *property, DCValue *value, char mode);
    int simulateDiagnosticProperty(DCValue *value, char mode);
    void maintenanceReset(const char *signature);
    int databaseInteger(const QString &key);
    void setDatabaseValue(const QString &key, const QString &value);
    PropertyDatabase *db();

    std::atomic<PropertyDatabase *> database{nullptr};
    DcpProperty currentProperty;
    quint32 previewLineCount = 0;
    QList<unsigned long> sessionImages;
};
