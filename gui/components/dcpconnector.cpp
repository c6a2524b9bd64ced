/*
 * Mirrors the controller's properties into the property database and writes a fixed set of changed
 * keys back. initConnection opens the device, then initProperties builds a DcpProperty record per
 * property and reads the first values; later reads go through getProperty, DcValueToString and
 * storeRead. Database changes arrive at updateDeviceProperty, which hands them to writeNow. Both
 * directions share the record's deviceValue, which tells a real change from an echo of what the
 * controller already has. Calls from other threads are carried into the connector thread by
 * inConnectorThread.
 */
#include "dcpconnector.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>

#include <QDebug>
#include <QThread>
#include <QUrl>

#include "propertydatabase.h"
#include "secretsettings.h"
#include "threadhandoff.h"

namespace {

const char *const SigInitConnection = "virtual bool DcpConnector::initConnection()";
const char *const SigGetProperty = "virtual int DcpConnector::getProperty(DcpProperty*, DCValue*)";
const char *const SigSetProperty = "virtual int DcpConnector::setProperty(const DcpProperty*, DCValue*)";
const char *const SigRecover = "bool DcpConnector::recoverConnection()";
const char *const SigUpdateDevice = "void DcpConnector::updateDeviceProperty(int)";

constexpr int DefaultPort = 2006;
constexpr int NameBufferSize = 127;
constexpr int InitialBufferSize = 120;
constexpr int ReadAttempts = 5;
constexpr int BufferSlack = 100;
// A value this large is no value of the controller's tree but a broken
// length: it is not allocated.
constexpr quint32 LargestValue = 128u * 1024 * 1024;
constexpr int MaxReconnections = 10;
constexpr int LoggedValueLength = 100;

// The keys that go back to the controller, in the order of
// DcpConnector::m_writeBackIds; the last one is sent as text.
const char *const WriteBackKeys[] = {
    "PMT_HV", "BeamDeflectorTimeout", "SmEnabled", "DemoMode", "ServiceHintEnabled", "ServiceInterval", "GuiVersion",
};
// Has to stay the position of GuiVersion in the table above: writeNow uses it to choose between
// sending text and sending an integer.
constexpr int GuiVersionIndex = 6;

// Keeps the database's text that the controller did not take, so that the
// next read puts the controller's value back over it.
void markRefused(DcpProperty *property, const QString &text)
{
    // writeNow may pass null here, when the controller has no property of that key.
    if (!property)
        return;
    property->refusedValue = text;
    property->refusedKnown = true;
}

// The bytes before the first zero byte, at most length.
int my_strnlen(const char *text, unsigned length)
{
    if (!text || length < 1)
        return 0;
    // Text of 4 bytes holding a, b, zero, c gives 2. Without a zero byte the full length counts,
    // so the text need not be terminated.
    const void *zero = std::memchr(text, 0, length);
    return zero ? int(static_cast<const char *>(zero) - text) : int(length);
}

QString withoutSecrets(const QString &text)
{
    // Most of the work is spared here: text with neither marker goes back unchanged, without the
    // conversion to std::string and back.
    if (!text.contains(QLatin1String("PasswordHash"), Qt::CaseInsensitive) &&
        !text.contains(QLatin1String(secretsettings::kHashScheme), Qt::CaseInsensitive))
        return text;
    return QString::fromStdString(secretsettings::withoutSecrets(text.toStdString()));
}

QString shortened(const QString &text)
{
    return text.size() > LoggedValueLength - 1 ? text.left(LoggedValueLength) : text;
}

} // namespace

DcpConnector::DcpConnector(QObject *parent) : AbstractConnector(parent), m_db(PropertyDatabase::getInstance())
{
    m_writeBackIds.fill(-1);
    qDebug().noquote() << QStringLiteral("Version: dcp ") + QString::fromLatin1(get_dcp_version()) + QLatin1Char('\n');
}

DcpConnector::~DcpConnector()
{
    // No poll may run on a record that is freed below.
    stopConnectorThread();
    closeDevice();
    // The container holds plain void pointers and this object owns the records, so the cast is
    // needed for their destructors to run.
    for (void *item : std::as_const(internalStructures))
        delete static_cast<DcpProperty *>(item);
    internalStructures.clear();
}

// Picks the codes that make getProperty reconnect and read again. Other errors concern the
// property itself and leave the connection as it is.
bool DcpConnector::isCommunicationError(int code)
{
    switch (code) {
    case DCERR_COMM_GENERIC:
    case DCERR_COMM_NAK:
    case DCERR_COMM_RET:
    case DCERR_COMM_BUSY:
    case DCERR_COMM_TIMEOUT:
    case DCERR_COMM_ONBOARD:
    case DCERR_COMM_DISCONNECT:
        return true;
    default:
        return false;
    }
}

// One mutex for all connectors in the process, so that opening and closing devices never overlap
// between them. It is not recursive: a caller must not hold it when calling closeDevice.
std::mutex &DcpConnector::deviceOpenMutex()
{
    static std::mutex mutex;
    return mutex;
}

void DcpConnector::setDatabase(PropertyDatabase *database)
{
    // Has to be set before initProperties, which inserts its records into the current database and
    // connects to that database's signal.
    m_db = database ? database : PropertyDatabase::getInstance();
}

void DcpConnector::setOpenRetry(int tries, int intervalMs)
{
    // At least one try is kept, so initConnection attempts to open the device even after a call
    // with 0.
    m_openTries = tries > 0 ? tries : 1;
    m_openIntervalMs = intervalMs >= 0 ? intervalMs : 0;
}

void DcpConnector::closeDevice()
{
    if (!device)
        return;
    std::lock_guard<std::mutex> lock(deviceOpenMutex());
    dcDeviceClose(device);
    // Cleared so that a second close does nothing and readOnce reports a lost connection instead
    // of using the old handle.
    device = nullptr;
}

// Sleeps in slices of at most 20 ms so that a stop request is noticed soon: 50 ms becomes 20, 20
// and 10. Returns false when a stop was requested.
bool DcpConnector::pause(int ms)
{
    constexpr int Step = 20;
    for (int slept = 0; slept < ms; slept += Step) {
        if (stopRequested)
            return false;
        QThread::msleep(ulong(qMin(Step, ms - slept)));
    }
    return !stopRequested;
}

bool DcpConnector::initConnection()
{
    const QUrl url(connectionString);
    if (!url.isValid() || url.host().isEmpty()) {
        qDebug().noquote() << "Firmware URL ist NOT VALID: " + connectionString;
        return false;
    }
    // The port falls back to 2006 when the URL names none, so a host called panel gives
    // TCP:panel:2006.
    const QString portName = QStringLiteral("TCP:%1:%2").arg(url.host()).arg(url.port(DefaultPort));
    qDebug() << "Opening device with connection string:" << portName;

    // Closed before the loop, because closeDevice takes the same mutex as the opening below.
    closeDevice();
    const QByteArray ascii = portName.toLatin1();
    for (int failed = 0; failed < m_openTries; ++failed) {
        DCDevice *opened = nullptr;
        int result;
        {
            // Locked for a single try only, so other connectors can open or close their devices
            // while this one pauses.
            std::lock_guard<std::mutex> lock(deviceOpenMutex());
            result = dcDeviceOpen(ascii.constData(), &opened);
        }
        if (result == 0) {
            device = opened;
            return true;
        }
        qWarning() << SigInitConnection << "could not open device after " << failed << " tries. err=" << result;
        // There is no pause after the last try, and a stop request during a pause ends the loop as
        // a failure.
        if (failed + 1 < m_openTries && !pause(m_openIntervalMs))
            break;
    }
    qCritical() << SigInitConnection << "Error while opening device";
    return false;
}

// Needs an open device. Calling it again frees the old records first, so no pointer to a
// DcpProperty may be kept across the call.
bool DcpConnector::initProperties()
{
    qDebug() << "Initial update of property database";
    if (!device) {
        qCritical() << "DcpConnector::initializePropertyList(): Device not open";
        return false;
    }
    dctoken root = 0;
    if (dcDevice_GetRoot(device, &root) < 0) {
        qCritical() << "DcpConnector::initializePropertyList(): Error while getting root node.";
        return false;
    }

    for (void *item : std::as_const(internalStructures))
        delete static_cast<DcpProperty *>(item);
    internalStructures.clear();

    dctoken child = 0;
    int selected = dcProperty_Select(device, root, root, &child);
    // Select gives 0 while there is a further child, a positive value at the end of the list and a
    // negative one on error. That is why the result is tested again at the very end.
    while (selected == 0) {
        auto *property = new DcpProperty;

        DCValue proto;
        std::memset(&proto, 0, sizeof proto);
        if (dcProperty_GetProto(device, child, &proto) < 0) {
            qWarning() << "DcpConnector::initializePropertyList(): Error while getting property prototype.";
            delete property;
            return false;
        }
        property->type = proto.type;

        char nameBuffer[NameBufferSize + 1] = {};
        DCValue nameValue;
        std::memset(&nameValue, 0, sizeof nameValue);
        nameValue.value.p = nameBuffer;
        // One byte less than the zeroed buffer, so a name of the full 127 characters is still
        // followed by a zero.
        nameValue.len = NameBufferSize;
        nameValue.flags = 0;
        if (dcProperty_GetName(device, child, &nameValue) < 0) {
            qWarning() << "DcpConnector::initializePropertyList(): Error while getting property name.";
            delete property;
            return false;
        }
        property->name = QString::fromLatin1(nameBuffer, my_strnlen(nameBuffer, NameBufferSize));
        property->bufferSize = InitialBufferSize;
        property->token = child;
        qDebug() << "INIT Property:" << property->name << ", Token:" << uint(child);

        GenericValueRecord &record = property->valueRecord;
        // The type decides how the database announces the value: numbers and booleans as Value,
        // the text-like types as Textstring.
        switch (property->type) {
        case DC_INT:
        case DC_BOOL:
            record.announcement = ZQUi::Value;
            record.initAnnouncement();
            break;
        case DC_FLOAT:
            record.announcement = ZQUi::Value;
            record.initAnnouncement();
            record.numberType = 2;
            break;
        case DC_STRING:
        case DC_BUFFER:
        case DC_MODE:
            record.announcement = ZQUi::Textstring;
            record.initAnnouncement();
            break;
        default:
            qDebug() << "Token " << property->name << " is not handled by DB since type=" << int(property->type);
            break;
        }
        // File transfer, module objects and firmware update are the command
        // layer's, not the database's.
        if (property->name.startsWith(QLatin1String("File")) || property->name.startsWith(QLatin1String("obj")) ||
            property->name.startsWith(QLatin1String("Fu"))) {
            record.announcement = ZQUi::Unspecified;
            record.initAnnouncement();
        }
        // Properties set to Unspecified keep their record here, so findProperty still finds them,
        // but they get no database entry.
        if (record.announcement != ZQUi::Unspecified) {
            record.value = QString();
            m_db->insert(property->name, record);
        }
        if (internalStructures.contains(property->name)) {
            // The first of two properties of one name keeps it.
            delete property;
        } else {
            internalStructures.insert(property->name, property);
        }

        dctoken next = 0;
        selected = dcProperty_Select(device, root, child, &next);
        child = next;
    }

    qDebug() << "Starting initial Readout of Property";
    for (void *item : std::as_const(internalStructures)) {
        auto *property = static_cast<DcpProperty *>(item);
        // Without a database id there is nowhere to store a value, so the property is not read.
        if (property->valueRecord.id < 0)
            continue;
        pollPropertyValue(property);
        const GenericValueRecord now = m_db->find(property->valueRecord.id);
        qDebug() << "INIT Property: " << property->name << " initial value:" << now.loggedValue(shortened(now.value));
    }

    // Connected after the readout, so on the first run the initial values do not come back as
    // changes. The unique connection keeps a repeated call from having each change handled twice.
    connect(m_db, &PropertyDatabase::changed, this, &DcpConnector::updateDeviceProperty, Qt::UniqueConnection);

    if (selected > 0)
        return true;
    qCritical() << "DcpConnector::initializePropertyList(): Error while getting properties.";
    return false;
}

void DcpConnector::pollPropertyValue(void *item)
{
    auto *property = static_cast<DcpProperty *>(item);
    if (!property)
        return;
    DCValue value;
    std::memset(&value, 0, sizeof value);
    // getProperty does its own reconnecting. An error that still arrives here leaves the database
    // value as it was.
    const int result = getProperty(property, &value);
    if (result != 0) {
        qCritical() << "DcpConnector::pollPropertyValue()" << name() << "error:" << result;
        return;
    }
    QString text;
    DcValueToString(&value, text);
    // The controller hands the panel its settings whole, the service
    // console's password hash with them; nothing here needs it, so no
    // screen, page or log line of the user interface gets it.
    text = withoutSecrets(text);
    if (property->valueRecord.id < 0) {
        qCritical() << "DcpConnector::pollPropertyValue() " << name() << ": id is not set for property "
                    << property->name;
        return;
    }
    storeRead(property, text);
}

void DcpConnector::storeRead(DcpProperty *property, const QString &text)
{
    // A database value of a write-back key that is neither the controller's
    // last known one nor a refused one is a change whose announcement is
    // still queued for updateDeviceProperty. Storing the controller's value
    // over it would lose it: the announcement would then find the
    // controller's value and take it for an echo (the start screen's 60 s
    // for a page's 77 s, with the controller left at 77 s).
    if (property->deviceValueKnown && isWriteBackKey(property->name)) {
        // Say the controller and the database hold 60 and a page stores 77. A read that still
        // brings 60 finds 77 here, different from deviceValue, so the database keeps 77. The
        // queued announcement then compares 77 with 60 and writes it. A refused 77 would instead
        // be replaced by 60.
        const QString stored = m_db->find(property->valueRecord.id).value;
        if (stored != property->deviceValue && !(property->refusedKnown && stored == property->refusedValue)) {
            qDebug() << "DcpConnector:" << property->name << "read while a change is on its way; the change is kept";
            property->deviceValue = text;
            return;
        }
    }
    // Set before the database is updated, so that the announcement of this very update finds equal
    // values in updateDeviceProperty and is dropped.
    property->deviceValue = text;
    property->deviceValueKnown = true;
    property->refusedKnown = false;
    m_db->update(property->valueRecord, text);
}

int DcpConnector::readOnce(DcpProperty *property, DCValue *value)
{
    // Set up anew for each attempt: resizing may have moved the buffer, and len serves both as the
    // room offered and as the size reported back.
    value->value.p = readBuffer.data();
    value->len = quint32(readBuffer.size());
    value->type = DC_INVALID;
    value->flags = 0;
    // A device that could not be opened again is a lost connection too.
    if (!device)
        return DCERR_COMM_DISCONNECT;
    return dcDevice_GetProperty(device, property->token, value);
}

// Reads one property into the shared readBuffer and returns 0 or an error code. For text, value
// points into that buffer, so it has to be converted before the next read. Lost connections are
// reopened and a buffer that is too small is enlarged, both inside the loop.
int DcpConnector::getProperty(DcpProperty *property, DCValue *value)
{
    if (!property || !value)
        return DCERR_BADPTR;
    if (readBuffer.size() < property->bufferSize)
        readBuffer.resize(2 * qsizetype(property->bufferSize));
    int attempts = 0;
    int result = 0;
    for (;;) {
        result = readOnce(property, value);
        if (isCommunicationError(result)) {
            // A reconnection does not count as an attempt. What ends a series of reopening and
            // failing again is the limit on reconnectCount, which only a successful read sets
            // back.
            if (recoverConnection())
                continue;
            connectionLost();
            return result;
        }
        if (result == DCERR_PROPERTY_SIZE_MATCH) {
            // On this error len holds the size the property needs. A need of 1000 gives a buffer
            // of 1100 bytes, so a value that grows a little before the next attempt still fits.
            const quint32 needed = value->len;
            qDebug() << SigGetProperty << "increasing buffer size for token " << property->name
                     << ", needed size:" << needed;
            if (needed > LargestValue) {
                qCritical() << SigGetProperty << name() << ": Error " << result << " while getting property"
                            << property->name << "with token" << property->token << "size" << needed;
                return result;
            }
            readBuffer.resize(qsizetype(needed) + BufferSlack);
            ++attempts;
            if (attempts < ReadAttempts)
                continue;
            break;
        }
        // These answers are expected for some properties, so they are logged at debug level only
        // and end the read without another attempt.
        if (result == DCERR_PROPERTY_ACCESS || result == -21 || result == -17) {
            const char *why = result == DCERR_PROPERTY_ACCESS ? "is write-only."
                              : result == -21                 ? "cannot be read."
                                                              : "does not exist?";
            qDebug() << SigGetProperty << "Token " << property->name << why;
            return result;
        }
        if (result < 0) {
            qCritical() << SigGetProperty << name() << ": Error " << result << " while getting property"
                        << property->name << "with token" << property->token;
            return result;
        }
        ++attempts;
        break;
    }
    if (attempts > 2) {
        qCritical() << "DcpConnector::pollPropertyValue() " << name() << ": could not read fully after " << attempts
                    << " loops, tried up to size " << readBuffer.size() << ", property reports size " << value->len;
    }
    // Reached when all five attempts found the buffer too small; value then holds no usable
    // content.
    if (result == DCERR_PROPERTY_SIZE_MATCH)
        return result;
    // The connection works (again).
    reconnectCount = 0;
    // Remembers the longest text seen. After a length of 300, a shared buffer below that size
    // grows to 600 before the first attempt.
    if ((value->type == DC_STRING || value->type == DC_BUFFER) && value->len > quint32(property->bufferSize))
        property->bufferSize = int(qMin<quint32>(value->len, LargestValue));
    return 0;
}

// Counts the loss first, then closes and opens through the two callbacks. With a limit of 10, the
// tenth loss is still tried and the eleventh is refused without touching the device. The caller
// owns the counter and has to reset it after a success.
bool DcpConnector::reconnect(const char *who, int *count, const std::function<void()> &close,
                             const std::function<bool()> &open)
{
    ++*count;
    if (*count > MaxReconnections) {
        qWarning() << who << " too many connection lost situations occured (" << *count << "), no reconnect anymore!";
        return false;
    }
    qWarning() << who << " connection lost (" << *count << " times), trying to reconnect...";
    close();
    if (!open())
        return false;
    qWarning() << who << " could establish the connection again after a connection lost";
    return true;
}

bool DcpConnector::recoverConnection()
{
    // initConnection may make several tries of its own, all of which count as a single
    // reconnection here.
    return DcpConnector::reconnect(
        SigRecover, &reconnectCount, [this] { closeDevice(); }, [this] { return initConnection(); });
}

int DcpConnector::setProperty(const DcpProperty *property, DCValue *value)
{
    if (!property) {
        qCritical() << SigSetProperty << ": DcpProperty* is NULL";
        return -2;
    }
    if (!value)
        return -1;
    value->flags = 0;
    const int result = dcDevice_SetProperty(device, property->token, value);
    // Keeps the controller's own code, because the return value is only 0 or -1 at this point;
    // writeNow passes the code on to its caller.
    m_lastSetCode = result;
    if (result >= 0)
        return 0;
    qCritical() << SigSetProperty << ": Error while setting property " << property->name << property->token
                << " err=" << result;
    return -1;
}

DcpProperty *DcpConnector::findProperty(const QString &name)
{
    auto *property = static_cast<DcpProperty *>(internalStructures.value(name, nullptr));
    if (!property)
        qWarning() << "DcpConnector::findProperty(): property not found: " << name;
    return property;
}

// Leaves text untouched for a null value and for a type without a case below, so the caller's
// previous content remains.
void DcpConnector::DcValueToString(const DCValue *value, QString &text)
{
    if (!value)
        return;
    switch (value->type) {
    case DC_INT:
        text = QString::number(value->value.i);
        break;
    case DC_BOOL:
        text = value->value.i != 0 ? QStringLiteral("1") : QStringLiteral("0");
        break;
    case DC_FLOAT:
        // Ten decimals are always written: 0.5 becomes 0.5000000000, and the float nearest to 0.1
        // shows its rounding as 0.1000000015.
        text = QString::number(double(value->value.f), 'f', 10);
        break;
    case DC_STRING:
    case DC_BUFFER: {
        const char *bytes = static_cast<const char *>(value->value.p);
        // The text ends at the first zero byte or at len, whichever comes first, and is copied out
        // of the read buffer.
        text = bytes ? QString::fromUtf8(bytes, my_strnlen(bytes, value->len)) : QString();
        break;
    }
    default:
        qDebug() << "unsupported Dcp property type: " << int(value->type);
        break;
    }
}

// Accepts whole numbers and decimals, rounding halves away from zero: 77 stays 77, 77.6 gives 78,
// -2.5 gives -3. Empty text, other text and values outside 32 bits give false and leave out
// unchanged.
bool DcpConnector::writeBackInteger(const QString &text, qint32 *out)
{
    const QString trimmed = text.trimmed();
    bool ok = false;
    const qlonglong whole = trimmed.toLongLong(&ok, 10);
    if (ok) {
        // A whole number out of range, such as 3000000000, is refused here and does not go on to
        // the decimal branch.
        if (whole < std::numeric_limits<qint32>::min() || whole > std::numeric_limits<qint32>::max())
            return false;
        *out = qint32(whole);
        return true;
    }
    const double real = trimmed.toDouble(&ok);
    if (!ok || !std::isfinite(real))
        return false;
    const double nearest = std::round(real);
    // Tested before the conversion, because converting a double outside the integer's range is
    // undefined.
    if (nearest < double(std::numeric_limits<qint32>::min()) || nearest > double(std::numeric_limits<qint32>::max()))
        return false;
    *out = qint32(nearest);
    return true;
}

void DcpConnector::updateDeviceProperty(int id)
{
    // The signal carries only the id, so this is the value of now, not of the moment of the
    // change. If two changes are queued, the first call writes the latest value and the second
    // finds it already written.
    const GenericValueRecord record = m_db->find(id);
    if (record.id == -1) {
        qCritical() << "Invalid property. Maybe there is an error in PropertyDatabase!";
        return;
    }
    if (record.modifier == ZQUi::Fixed) {
        qCritical() << "updateDeviceProperty: property" << id << " is readonly.";
        return;
    }
    qDebug() << SigUpdateDevice << "Value update from PropertyDatabase" << record.label << id << "="
             << record.loggedValue(shortened(record.value));

    // Looked up at the first announcement and kept from then on. The loops index WriteBackKeys by
    // the size of m_writeBackIds, so that array must not be longer than the table.
    if (!m_writeBackIdsKnown) {
        m_writeBackIdsKnown = true;
        for (size_t k = 0; k < m_writeBackIds.size(); ++k)
            m_writeBackIds[k] = m_db->id(QString::fromLatin1(WriteBackKeys[k]));
    }
    int which = -1;
    for (size_t k = 0; k < m_writeBackIds.size(); ++k) {
        if (m_writeBackIds[k] == id) {
            which = int(k);
            break;
        }
    }
    // Changes to other properties stay in the database and are not sent to the controller.
    if (which < 0)
        return;

    DcpProperty *property = findProperty(QString::fromLatin1(WriteBackKeys[which]));
    if (property && property->deviceValueKnown && property->deviceValue == record.value) {
        // The controller's own value, or the one last written: no echo.
        return;
    }
    writeNow(which, record.value);
}

bool DcpConnector::isWriteBackKey(const QString &key)
{
    for (const char *name : WriteBackKeys)
        if (key == QLatin1String(name))
            return true;
    return false;
}

template <typename Work> int DcpConnector::inConnectorThread(Work work)
{
    // Run directly in this case, because a blocking queued call to one's own thread would wait for
    // itself forever.
    if (QThread::currentThread() == &connectorThread)
        return work();
    // With no thread running to take the call, the blocking wait below would not end.
    if (!connectorThread.isRunning())
        return -1;
    int result = -1;
    threadHandoffRelease();
    // work and result can be captured by reference because the caller's stack frame stays until
    // the call has finished. result remains -1 if the call cannot be made.
    QMetaObject::invokeMethod(
        this, [&work, &result] { result = work(); }, Qt::BlockingQueuedConnection);
    threadHandoffAcquire();
    return result;
}

// Returns 0, the controller's negative code, or -1. The database is not changed here; if the same
// text is stored there afterwards, its announcement equals deviceValue and is not written again.
int DcpConnector::writeToController(const QString &key, const QString &value)
{
    int which = -1;
    for (size_t k = 0; k < std::size(WriteBackKeys); ++k)
        if (key == QLatin1String(WriteBackKeys[k]))
            which = int(k);
    if (which < 0)
        return -1;
    return inConnectorThread([this, which, &value] { return writeNow(which, value); });
}

// Only write-back keys are read this way. text must not be null, since readNow writes through it.
int DcpConnector::readFromController(const QString &key, QString *text)
{
    if (!isWriteBackKey(key))
        return -1;
    return inConnectorThread([this, &key, text] { return readNow(key, text); });
}

int DcpConnector::readNow(const QString &key, QString *text)
{
    DcpProperty *property = findProperty(key);
    if (!property || property->valueRecord.id < 0)
        return -1;
    DCValue value;
    std::memset(&value, 0, sizeof value);
    const int result = getProperty(property, &value);
    if (result != 0)
        return result;
    DcValueToString(&value, *text);
    // The caller gets the controller's value in any case, even when storeRead keeps a pending
    // change in the database.
    storeRead(property, *text);
    return 0;
}

// Sends one write-back key and records the outcome, which the next storeRead relies on: success
// updates deviceValue, failure marks the text as refused. Has to run in the connector thread, like
// the reads that use the same record.
int DcpConnector::writeNow(int which, const QString &text)
{
    DcpProperty *property = findProperty(QString::fromLatin1(WriteBackKeys[which]));
    QByteArray bytes;
    DCValue value;
    std::memset(&value, 0, sizeof value);
    if (which == GuiVersionIndex) {
        if (!property)
            return -1;
        // bytes is declared at function level because value only points into it and it has to last
        // until setProperty returns.
        bytes = text.toUtf8();
        value.type = property->type;
        value.value.p = bytes.data();
        value.len = quint32(bytes.size());
    } else {
        qint32 number = 0;
        if (!writeBackInteger(text, &number)) {
            qCritical() << SigUpdateDevice << "not a number, not written to the controller:" << WriteBackKeys[which]
                        << m_db->find(QString::fromLatin1(WriteBackKeys[which])).loggedValue(text);
            // Text such as abc never reaches the controller; marking it lets the next read put the
            // controller's value back.
            markRefused(property, text);
            return -1;
        }
        value.type = DC_INT;
        value.value.i = number;
        value.len = sizeof(qint32);
    }
    // Without a controller property the write meets a null record (and
    // says so).
    if (setProperty(property, &value) != 0 || !property) {
        markRefused(property, text);
        // With a property present, setProperty has just stored a fresh code. Without one the
        // stored code belongs to an earlier write, so -1 is returned instead.
        return m_lastSetCode < 0 && property ? m_lastSetCode : -1;
    }
    // Keeps the text as the database has it, not the number sent. For 77.6 the controller gets 78,
    // the announcement of 77.6 counts as an echo, and the next read replaces it with 78.
    property->deviceValue = text;
    property->deviceValueKnown = true;
    property->refusedKnown = false;
    return 0;
}
