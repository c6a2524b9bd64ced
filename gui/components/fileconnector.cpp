/*
 * Loads the keys of one or two INI files into the property database and, when writeable, carries
 * later database changes back to a file. initConnection() splits the connection string into an
 * input and an output path; initProperties() must follow it, inserts the keys and subscribes to
 * the database, after which updateOutputFile() handles the announced changes. Values of the output
 * file override those of the input file, and without an output file the input file takes both
 * roles. keyMap (database id to settings key) and groups decide which changes belong to this
 * connector; a recursive mutex guards them and the settings object.
 */
#include "fileconnector.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <QTemporaryFile>

#include <fcntl.h>
#include <sys/stat.h>

#include "propertydatabase.h"

namespace {

// A value as text. The INI format reads an unquoted value with commas as a
// list; its items are joined again by commas.
QString textOf(const QVariant &value)
{
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

// The group of a key: the text before its first "/", empty without one.
QString groupOf(const QString &key)
{
    const int slash = key.indexOf(QLatin1Char('/'));
    // "net/ip/port" gives "net"; a key with a leading slash gives an empty group and is treated
    // like one without a group.
    return slash < 0 ? QString() : key.left(slash);
}

const char *boolText(bool b)
{
    return b ? "true" : "false";
}

// Every key and value of a settings object.
QMap<QString, QVariant> contentOf(QSettings &settings)
{
    QMap<QString, QVariant> all;
    for (const QString &key : settings.allKeys())
        all.insert(key, settings.value(key));
    return all;
}

// What the file holds now, read through a copy of its bytes under a name
// of its own (no earlier reading of that name can stand in for it); false
// when no copy could be made.
bool contentOnDisk(const QString &file, QMap<QString, QVariant> *content)
{
    QFile in(file);
    QTemporaryFile copy;
    // The flush matters because the settings object below opens the copy by name and would miss
    // bytes still buffered here. On failure *content stays untouched.
    if (!in.open(QIODevice::ReadOnly) || !copy.open() || copy.write(in.readAll()) < 0 || !copy.flush())
        return false;
    QSettings fresh(copy.fileName(), QSettings::IniFormat);
    *content = contentOf(fresh);
    return true;
}

// Moves the file's modification time one millisecond on, so that a
// settings object takes the file as changed and reads it again.
bool markChanged(const QString &file)
{
    const QByteArray name = QFile::encodeName(file);
    struct stat st;
    if (stat(name.constData(), &st) != 0)
        return false;
    struct timespec times[2];
    times[0].tv_sec = 0;
    // Leaves the access time as it is; only the modification time is set.
    times[0].tv_nsec = UTIME_OMIT;
    times[1] = st.st_mtim;
    times[1].tv_nsec += 1000000;
    // utimensat() wants nanoseconds below one second, so an overflow is carried: 999500000 +
    // 1000000 = 1000500000 becomes 500000 and one second more.
    if (times[1].tv_nsec >= 1000000000) {
        times[1].tv_nsec -= 1000000000;
        ++times[1].tv_sec;
    }
    return utimensat(AT_FDCWD, name.constData(), times, 0) == 0;
}

} // namespace

FileConnector::FileConnector(QObject *parent) : FileConnector(parent, false) {}

FileConnector::FileConnector(QObject *parent, bool writeable)
    : AbstractConnector(parent), writeable(writeable), m_db(PropertyDatabase::getInstance())
{}

FileConnector::~FileConnector()
{
    // Comes before the lock: a slot still running in that thread may need m_mutex to finish, so
    // waiting for it with the mutex held could deadlock.
    stopConnectorThread();
    // A change that a failed write left behind gets one more chance.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (outputSettingsFile && outputSettingsFile->status() != QSettings::NoError)
        writeOutput("FileConnector::~FileConnector():");
}

// The subscription to database changes follows this flag only at the next initProperties(),
// whereas createNewPropertyIntern() and destroyPropertyIntern() read it on every call.
void FileConnector::setWriteable(bool value)
{
    writeable = value;
}

// Null selects the program's own database. Call it before initProperties(), because the ids in
// keyMap and the signal connection belong to the database set at that time.
void FileConnector::setDatabase(PropertyDatabase *database)
{
    m_db = database ? database : PropertyDatabase::getInstance();
}

void FileConnector::pollPropertyValue(void *) {}

std::unique_ptr<QSettings> FileConnector::openSettings(const QString &file)
{
    auto settings = std::make_unique<QSettings>(file, QSettings::IniFormat);
    // Without a thread the object gets no events, so Qt's delayed automatic save does not run, and
    // writeOutput() decides when changes are saved and sees the result.
    settings->moveToThread(nullptr);
    // The settings objects of a file share what was read of it, and read it
    // again only when its size or modification time changed since: a file
    // rewritten with the same size within one step of the file system's
    // clock (or with its time kept) would be taken as it was before.
    QMap<QString, QVariant> now;
    // A missing file or a failed copy skips the check, and the settings object is used as it is.
    if (QFileInfo(file).isFile() && contentOnDisk(file, &now) && contentOf(*settings) != now) {
        if (markChanged(file))
            settings->sync();
        if (contentOf(*settings) != now)
            qWarning() << "FileConnector: settings file" << file
                       << "could not be read again; its values may be those of an earlier content";
    }
    if (settings->status() == QSettings::FormatError)
        qWarning() << "FileConnector: settings file" << file << "is not well formed; read what could be read";
    return settings;
}

bool FileConnector::initConnection()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    inputFile.clear();
    outputFile.clear();
    // "a.ini,b.ini" names input and output, "a.ini" only an input. Empty parts are kept so that
    // ",b.ini" yields an empty input, refused below, instead of turning the output file into the
    // input. Parts after the second are ignored.
    const QStringList parts = connectionString.split(QLatin1Char(','), Qt::KeepEmptyParts);
    inputFile = parts.value(0);
    if (parts.size() >= 2)
        outputFile = parts.at(1);

    const QFileInfo input(inputFile);
    if (inputFile.isEmpty() || !input.exists() || input.isDir()) {
        qCritical() << "FileConnector::initConnection(): Input file" << inputFile << "doesn't exist.";
        return false;
    }
    if (!outputFile.isEmpty() && !QFileInfo::exists(outputFile)) {
        qWarning() << "FileConnector::initConnection(): Output file" << outputFile
                   << "was set, but doesn't exist. Auto-Creating output file" << outputFile;
        QFile created(outputFile);
        // ReadWrite creates the missing file without truncating one that appeared since the check.
        if (!created.open(QIODevice::ReadWrite)) {
            qCritical() << "FileConnector::initConnection(): Failed create output file " << outputFile;
            qCritical() << "FileConnector::initConnection(): continueing using the input file " << inputFile
                        << " READONLY create output file ";
            writeable = false;
        }
    }
    qDebug() << "FileConnector::initConnection(): FileConnector initialized with input file" << inputFile
             << "and output file" << outputFile << "(same as input if empty) and writeable=" << boolText(writeable);
    return true;
}

void FileConnector::insertKey(const QString &key, const QString &value, const QString &file)
{
    GenericValueRecord record;
    record.value = value;
    // A successful insert sets record.id, which keyMap needs. For a key already in the database
    // the existing value stays and no id is mapped.
    if (m_db->insert(key, record)) {
        keyMap.insert(record.id, key);
    } else {
        qCritical() << "FileConnector::initProperties(): Tried to insert already existing key" << key
                    << "from settings file" << file << ". Please check naming.";
    }
    // The group is recorded even when the insert failed, so updateOutputFile() can still take over
    // a later change of the existing key. A key without a group has no such second way.
    const QString group = groupOf(key);
    if (!group.isEmpty())
        groups.insert(group);
}

bool FileConnector::initProperties()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::unique_ptr<QSettings> input = openSettings(inputFile);
    const QStringList inputKeys = input->allKeys();
    for (const QString &key : inputKeys)
        insertKey(key, textOf(input->value(key)), inputFile);

    if (!outputFile.isEmpty()) {
        outputSettingsFile = openSettings(outputFile);
        m_settingsPath = outputFile;
        // Keys present in both files are inserted once, with the input's value; updateKeyValues()
        // then replaces it. With x=1 in the input and x=2 in the output, the database ends at 2.
        const QSet<QString> inInput(inputKeys.cbegin(), inputKeys.cend());
        const QStringList outputKeys = outputSettingsFile->allKeys();
        for (const QString &key : outputKeys) {
            if (!inInput.contains(key))
                insertKey(key, textOf(outputSettingsFile->value(key)), inputFile);
        }
        updateKeyValues();
    } else {
        outputSettingsFile = std::move(input);
        m_settingsPath = inputFile;
    }

    // Remembers the flag as it was when the subscription was made, so writesKey() keeps answering
    // for the real subscription after a later setWriteable().
    m_writesChanges = writeable;
    // UniqueConnection keeps a repeated initProperties() from writing each change twice; the other
    // branch undoes a subscription from an earlier writeable run.
    if (writeable)
        connect(m_db, &PropertyDatabase::changed, this, &FileConnector::updateOutputFile, Qt::UniqueConnection);
    else
        disconnect(m_db, &PropertyDatabase::changed, this, &FileConnector::updateOutputFile);
    return true;
}

// Predicts whether updateOutputFile() would accept a change of this key, by the same two tests,
// but without adding the key to keyMap.
bool FileConnector::writesKey(const QString &key)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_writesChanges || !outputSettingsFile)
        return false;
    const int id = m_db->id(key);
    if (id < 0)
        return false;
    if (keyMap.contains(id))
        return true;
    const QString group = groupOf(key);
    return !group.isEmpty() && groups.contains(group);
}

void FileConnector::updateKeyValues()
{
    // initProperties() calls this with the mutex already held, which works only because the mutex
    // is recursive.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!outputSettingsFile) {
        qCritical() << "FileConnector::updateKeyValues(): Critical system error, outputSettingsFile pointer invalid.";
        return;
    }
    for (auto it = keyMap.cbegin(); it != keyMap.cend(); ++it) {
        // A key that only the input file has keeps the value inserted from there.
        if (!outputSettingsFile->contains(it.value()))
            continue;
        const QString text = textOf(outputSettingsFile->value(it.value()));
        const GenericValueRecord record = m_db->find(it.key());
        if (record.id == -1) {
            qCritical() << "FileConnector::updateKeyValues(): Record from mapping doesn't exist in PropertyDatabase. "
                           "Critical error.";
            return;
        }
        m_db->update(record, text);
    }
}

// The caller holds m_mutex and has checked that outputSettingsFile is not null. False means the
// change remains in memory, not in the file.
bool FileConnector::writeOutput(const char *where)
{
    // A settings object keeps the first error it met for good; after one,
    // a fresh object of the same file (which takes over the changes not yet
    // written) tells whether this write succeeds.
    if (outputSettingsFile->status() != QSettings::NoError)
        outputSettingsFile = openSettings(m_settingsPath);
    outputSettingsFile->sync();
    if (outputSettingsFile->status() == QSettings::NoError)
        return true;
    qCritical() << where << "could not write settings file" << m_settingsPath
                << "; it keeps its old content, the change is written with the next one that succeeds";
    return false;
}

void FileConnector::updateOutputFile(int id)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!outputSettingsFile) {
        qCritical() << "FileConnector::updateOutputFile(): There is no valid output settings file. Critical programmer "
                       "error ;)";
        return;
    }
    const GenericValueRecord record = m_db->find(id);
    if (record.id == -1) {
        qCritical() << "FileConnector::updateOutputFile(): Received invalid property id. Critical programmer error ;)";
        return;
    }
    // value() gives an empty string for an unknown id, so contains() is what tells whether the id
    // is mapped.
    QString key = keyMap.value(id);
    if (!keyMap.contains(id)) {
        // A key of one of this connector's groups is taken over.
        const QString dbKey = m_db->keyFromId(id);
        const QString group = groupOf(dbKey);
        // With "net/ip" loaded, a new "net/mask" is adopted and mapped for later changes, while
        // "volt" or "log/level" belongs elsewhere and is ignored.
        if (group.isEmpty() || !groups.contains(group))
            return;
        keyMap.insert(id, dbKey);
        key = dbKey;
    }
    // Spares a file write when the text is already stored, as after loading. contains() is needed
    // because a missing key also reads as empty text, and a new key with an empty value would
    // never be written.
    if (outputSettingsFile->contains(key) && textOf(outputSettingsFile->value(key)) == record.value)
        return;
    outputSettingsFile->setValue(key, record.value);
    writeOutput("FileConnector::updateOutputFile():");
}

// Works from keyMap alone, since destroyPropertyIntern() calls it after the database has dropped
// the record. The key's group stays known.
void FileConnector::updateOutputFileRemoved(int id)
{
    qDebug() << "Db key was REMOVED id=" << id;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!outputSettingsFile) {
        qCritical() << "FileConnector::updateOutputFile(): There is no valid output settings file. Critical programmer "
                       "error ;)";
        return;
    }
    const auto it = keyMap.constFind(id);
    if (it == keyMap.cend()) {
        qDebug() << "id not contained, nothing to do.";
    } else {
        // Copied, because removing the entry from keyMap invalidates the iterator while the key is
        // still needed for the settings file.
        const QString key = it.value();
        qDebug() << "id contained: settingsKey=" << key;
        qDebug() << "removing now ...";
        keyMap.remove(id);
        outputSettingsFile->remove(key);
        writeOutput("FileConnector::updateOutputFileRemoved():");
    }
    qDebug() << "done.";
}

bool FileConnector::createNewPropertyIntern(const QString &key, const QString &value)
{
    qDebug() << "createNewPropertyIntern";
    GenericValueRecord record;
    record.value = value;
    if (!m_db->insert(key, record))
        return false;
    qDebug() << "createNewPropertyIntern"
             << "successfull inserted with Id: " << record.id;
    // The new id is not in keyMap yet, so the key reaches the file only if its group is known;
    // otherwise it exists in the database alone.
    if (writeable)
        updateOutputFile(record.id);
    return true;
}

bool FileConnector::destroyPropertyIntern(int id)
{
    qDebug() << "destroyPropertyIntern";
    // The database goes first: if it refuses the removal, the file keeps its entry.
    if (!m_db->remove(id))
        return false;
    qDebug() << "destroyPropertyIntern"
             << "successfull removed database entry with Id: " << id;
    if (writeable)
        updateOutputFileRemoved(id);
    return true;
}

void FileConnector::resetConnector(bool)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (outputFile.isEmpty()) {
        // The input file holds the defaults: a reset never clears it.
        qWarning() << "FileConnector: "
                   << "resetConnector"
                   << " no output file, input file" << inputFile << "kept as it is";
        resetSucceeded = false;
        return;
    }
    qDebug() << "FileConnector: "
             << "resetConnector"
             << " clearing outputfile " << outputFile;
    if (!outputSettingsFile) {
        resetSucceeded = false;
        return;
    }
    // Empties only the output settings; the database values and keyMap stay as they are. The
    // outcome is left in resetSucceeded, since the method returns nothing.
    outputSettingsFile->clear();
    resetSucceeded = writeOutput("FileConnector::resetConnector():");
}
