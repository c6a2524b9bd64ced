// The connector over a pair of INI settings files ("ApplicationConnector",
// "PropConnector", and "GlobalDcp" in demo mode).
//
// The connection string names an input file (the defaults) and, after a
// comma, an output file (what was changed on the device): "prop.ini,
// prop_user.ini". Every key of either file becomes one database key (the
// group, "/", the name; keys outside a section have no "/"); where both
// files hold a key, the output file's value wins. A missing output file is
// created empty. A writeable connector writes every database change of its
// keys to the output file at once, and also takes over any other key whose
// group stands in its files. Without an output file, changes go to the
// input file.
//
// Every write replaces the file whole (temporary file, then rename); a
// write that fails (full or read-only medium) is reported in the log and
// leaves the old file as it was, and the change is written with the next
// one that succeeds. resetConnector() empties the output file, never the
// input file.
//
// Threads: the connector thread reads the files and writes the changes;
// createNewProperty() and destroyProperty() write in the caller's thread.
// One lock serialises every access to the settings objects and the key
// tables; it is taken before the property database's lock, never after.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include <QMap>
#include <QSet>
#include <QString>

#include "abstractconnector.h"

class PropertyDatabase;
class QSettings;

class FileConnector : public AbstractConnector {
    Q_OBJECT

public:
    explicit FileConnector(QObject *parent = nullptr);
    FileConnector(QObject *parent, bool writeable);
    ~FileConnector() override;

    // Whether database changes reach the output file; for created and
    // destroyed keys it takes effect at once, for changes it is read once
    // by initProperties().
    void setWriteable(bool writeable);

    // Nothing to poll: the files are read once.
    void pollPropertyValue(void *item) override;
    bool initConnection() override;
    bool initProperties() override;
    // Empties the output file; the argument is not used. Without an output
    // file nothing is cleared. Connector thread (restartConnector()).
    void resetConnector(bool reset) override;
    // Caller's thread: inserts a key with a value (false when it exists)
    // and, when writeable, writes it if its group is one of this
    // connector's groups.
    bool createNewPropertyIntern(const QString &key, const QString &value) override;
    // Caller's thread: removes the id from the database (false when it is
    // not there) and, when writeable, its key from the output file.
    bool destroyPropertyIntern(int id) override;

    // Lays the output file's values over the properties read.
    void updateKeyValues();

    // Whether a change of the key in the database reaches this connector's
    // file: the connector writes changes, has read its files, and owns the
    // key or takes it over by its group. Any thread.
    bool writesKey(const QString &key);

    // Before start(): the database to fill (default the program's).
    void setDatabase(PropertyDatabase *database);

protected slots:
    // Writes the database value of one id to the output file, when this
    // connector owns the id or adopts it by its group.
    void updateOutputFile(int id);
    // Removes the key of one id from the output file.
    void updateOutputFileRemoved(int id);

private:
    // Makes a settings object of a file. It belongs to no thread, so it
    // gets no deferred writes of its own: every change is written at once,
    // under the lock, from whichever thread made it. What it holds is what
    // the file holds now, also when the file was rewritten with the same
    // size and modification time as an earlier reading of it.
    std::unique_ptr<QSettings> openSettings(const QString &file);
    // Inserts one key read from a file; true when this connector owns it.
    void insertKey(const QString &key, const QString &value, const QString &file);
    // Writes the output settings to disk; false (reported) when that failed.
    bool writeOutput(const char *where);

    std::atomic<bool> writeable{false};
    // Guarded by m_mutex from here on.
    QString inputFile;
    QString outputFile;
    std::unique_ptr<QSettings> outputSettingsFile;
    // The name outputSettingsFile was opened on (the output or the input).
    QString m_settingsPath;
    QMap<int, QString> keyMap;
    QSet<QString> groups;
    // Set by initProperties() when database changes go to the file.
    bool m_writesChanges = false;
    std::recursive_mutex m_mutex;
    PropertyDatabase *m_db = nullptr;
};
