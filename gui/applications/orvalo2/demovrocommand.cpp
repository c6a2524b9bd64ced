// The property and command simulation of the demonstration scanner.
#include "demovrocommand.h"

#include <cstring>
#include <ctime>

#include <QDebug>

#include "commandvalues.h"
#include "propertydatabase.h"

namespace {

// Log prefixes that show whether an action came in as a property or as a command; both ways share
// maintenanceReset().
const char *const SigSimulate = "int DemoVroCommand::simulateProperty(const DcpProperty*, DCValue*, char)";
const char *const SigExecute = "virtual int DemoVroCommand::executeCommand(const DcpProperty*, int)";
constexpr int MaintenanceAction = 40;
constexpr int CommandRefused = -9;

// Selects the branch of simulateProperty(). Names that behave alike share a value, so a plain
// number or text property needs a table row and no new code.
enum class Treatment {
    Integer,
    Text,
    ConnectionEstablished,
    PreviewData,
    SaImageList,
    ImageList,
    SaImageMetaData,
    ModeList,
    ModeRemove,
    ObjProperty,
    DiagAction
};

struct SimulatedName {
    const char *name;
    Treatment treatment;
};

// Names are compared exactly, including case, and a name without a row is refused even if the
// database has it. Properties reached through "objProperty" are the exception: they are looked up
// in the database directly.
const SimulatedName SimulatedNames[] = {
    {"SystemState", Treatment::Integer},
    {"AppId", Treatment::Text},
    {"UserId", Treatment::Text},
    {"ImageId", Treatment::Text},
    {"ExtHeader", Treatment::Text},
    {"PMT_HV", Treatment::Integer},
    {"Erasor", Treatment::Integer},
    {"SlotFoilIn", Treatment::Integer},
    {"SlotLeds", Treatment::Text},
    {"Mode", Treatment::Integer},
    {"PreviewLength", Treatment::Integer},
    {"PreviewHeight", Treatment::Integer},
    {"ConnectionEstablished", Treatment::ConnectionEstablished},
    {"Report", Treatment::Text},
    {"PreviewData", Treatment::PreviewData},
    {"SaImageList", Treatment::SaImageList},
    {"ImageList", Treatment::ImageList},
    {"SaSelectImage", Treatment::Integer},
    {"SaImageMetaData", Treatment::SaImageMetaData},
    {"ImageMetaData", Treatment::Text},
    {"StoragePath", Treatment::Text},
    {"ImmediateSystemDate", Treatment::Integer},
    {"SystemDate", Treatment::Text},
    {"ModeList", Treatment::ModeList},
    {"ModeRemove", Treatment::ModeRemove},
    {"objPropSelectByName", Treatment::Text},
    {"objProperty", Treatment::ObjProperty},
    {"DiagAction", Treatment::DiagAction},
};

// The whole text must be a decimal int: "12" gives 12, while "12 V", an empty text or a number too
// large for int gives 0.
int integerOf(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}

// The bytes of a written text: as many as the length says, up to a zero
// byte (the command layer sends texts with theirs).
QString writtenText(const DCValue *value)
{
    if (!value->value.p || value->len == 0)
        return QString();
    const auto *bytes = static_cast<const char *>(value->value.p);
    return QString::fromUtf8(bytes, qsizetype(qstrnlen(bytes, value->len)));
}

} // namespace

DemoVroCommand::DemoVroCommand() = default;

// The thread is stopped while the members and overrides of this class still exist; after this body
// a virtual call would reach the base class instead.
DemoVroCommand::~DemoVroCommand()
{
    stopConnectorThread();
}

// Nothing is polled here, since a read takes its value from the database when it is asked for.
void DemoVroCommand::pollPropertyValue(void *) {}

bool DemoVroCommand::initConnection()
{
    database = PropertyDatabase::getInstance();
    return database.load() != nullptr;
}

bool DemoVroCommand::initProperties()
{
    return true;
}

// The pointer is loaded once, so the check and the returned value agree even if initConnection()
// stores it meanwhile.
PropertyDatabase *DemoVroCommand::db()
{
    // Operations that come before the connector thread's first tick use the
    // same process-wide database.
    PropertyDatabase *d = database.load();
    return d ? d : PropertyDatabase::getInstance();
}

// A text that is no number counts as 0, so callers cannot tell it from a stored 0.
int DemoVroCommand::databaseInteger(const QString &key)
{
    return integerOf(db()->find(key).value);
}

void DemoVroCommand::setDatabaseValue(const QString &key, const QString &value)
{
    PropertyDatabase *d = db();
    d->update(d->find(key), value);
}

// Returns the address of the one currentProperty member, so the next lookup changes what an
// earlier pointer shows. The result is not null even for an unknown name; simulateProperty() is
// what refuses it.
DcpProperty *DemoVroCommand::findProperty(const QString &name)
{
    const GenericValueRecord record = db()->find(name);
    currentProperty = DcpProperty();
    currentProperty.type = DC_INVALID;
    currentProperty.name = name;
    currentProperty.token = quint32(record.id);
    currentProperty.valueRecord = record;
    return &currentProperty;
}

// Reduces the detailed results to 0 or -1, with -2 kept for a null property. The exact code
// appears in the log alone.
int DemoVroCommand::getProperty(DcpProperty *property, DCValue *value)
{
    if (!property) {
        qCritical() << "DemoVroCommand::getProperty(): DcpProperty* is NULL";
        return -2;
    }
    // The simulation may look up other names, which refills the record.
    const QString name = property->name;
    const int token = int(property->token);
    value->flags = 0;
    const int result = simulateProperty(property, value, 'r');
    if (result >= 0)
        return 0;
    qCritical() << "DemoVroCommand::getProperty(): Error while getting property " << name << token << " err=" << result;
    return -1;
}

int DemoVroCommand::setProperty(const DcpProperty *property, DCValue *value)
{
    if (!property) {
        qCritical() << "DemoVroCommand::setProperty(): DcpProperty* is NULL";
        return -2;
    }
    const QString name = property->name;
    const int token = int(property->token);
    qDebug() << "DemoVroCommand::setProperty(): setting property " << name << token
             << " value = " << int(value->value.i);
    // Cleared before the simulation runs, as in getProperty(), so flags left from an earlier use
    // of the value do not remain.
    value->flags = 0;
    const int result = simulateProperty(property, value, 'w');
    if (result >= 0)
        return 0;
    qCritical() << "DemoVroCommand::setProperty(): Error while setting property " << name << token << " err=" << result;
    return -1;
}

// Finds the treatment for the name, then serves a read ('r') or a write ('w') from the database or
// the image store. For buffers, len is the room on entry and the bytes delivered after a read.
// Several branches drop the result of their helper and report 0, so an empty or shortened answer
// shows in len and not as an error.
int DemoVroCommand::simulateProperty(const DcpProperty *property, DCValue *value, char mode)
{
    const SimulatedName *entry = nullptr;
    for (const SimulatedName &n : SimulatedNames) {
        if (property->name == QLatin1String(n.name)) {
            entry = &n;
            break;
        }
    }
    if (!entry)
        return -1;
    const bool reading = mode == 'r';
    if (!reading && mode != 'w')
        return entry->treatment == Treatment::SaImageMetaData || entry->treatment == Treatment::ModeList ? -2 : -3;
    // Copied because property may point at currentProperty, which findProperty() refills in a
    // branch below.
    const GenericValueRecord record = property->valueRecord;

    switch (entry->treatment) {
    case Treatment::Integer:
        if (reading)
            value->value.i = integerOf(record.value);
        else
            db()->update(record, QString::number(int(value->value.i)));
        return 0;
    case Treatment::Text:
        if (reading) {
            const QByteArray text = record.value.toUtf8();
            // The text with its zero byte, cut to the capacity.
            const uint32_t whole = uint32_t(text.size()) + 1;
            // "ABC" needs 4 bytes with its zero byte. A buffer of 10 receives all 4; a buffer of 3
            // receives the letters without a terminator, and len is 3. Without a buffer len
            // becomes 0.
            const uint32_t n = value->value.p ? qMin(whole, value->len) : 0;
            if (n > 0)
                std::memcpy(value->value.p, text.constData(), n);
            value->len = n;
        } else {
            db()->update(record, writtenText(value));
        }
        return 0;
    // A read derives the answer from SystemState, with 2 to 6 meaning connected, and not from the
    // stored value that executeCommand() sets. A write is accepted and changes nothing.
    case Treatment::ConnectionEstablished:
        if (reading) {
            const DcpProperty *state = findProperty(QStringLiteral("SystemState"));
            if (!state)
                return -1;
            const int s = integerOf(state->valueRecord.value);
            value->value.i = s >= 2 && s <= 6 ? 1 : 0;
        }
        return 0;
    case Treatment::PreviewData:
        // The return value is a count and no error code, so it is dropped. Asking for the data
        // advances the simulated scan and can store a new image.
        createPreViewLine(value);
        return 0;
    case Treatment::SaImageList:
        generateImageIdList(value);
        return 0;
    case Treatment::ImageList:
        if (reading) {
            // Whole ids only: 10 bytes of room hold two. A null buffer gives no room, so the loop
            // does not touch it.
            const int room = value->value.p ? int(value->len / 4) : 0;
            const int n = qMin(room, int(sessionImages.size()));
            auto *out = static_cast<uchar *>(value->value.p);
            for (int k = 0; k < n; ++k)
                commandvalues::putId(out + 4 * k, quint32(sessionImages.at(k)));
            value->len = uint32_t(4 * n);
        }
        return 0;
    case Treatment::SaImageMetaData:
        if (reading)
            getImageMetaData(value);
        else
            setImageMetaData(value);
        return 0;
    case Treatment::ModeList:
        if (reading)
            loadModeList(value);
        else
            saveModeList(value);
        return 0;
    case Treatment::ModeRemove:
        // The mode list is written whole: a mode the user interface removed
        // is gone with the next list already.
        return 0;
    // Works on the property whose name was written to "objPropSelectByName" before, so the two
    // accesses belong together in that order.
    case Treatment::ObjProperty:
        return simulateDiagnosticProperty(value, mode);
    case Treatment::DiagAction: {
        const int action = value->value.i;
        qDebug() << SigSimulate << "action " << action;
        // Other action numbers are accepted without effect.
        if (action == MaintenanceAction)
            maintenanceReset(SigSimulate);
        return 0;
    }
    }
    return -1;
}

int DemoVroCommand::simulateDiagnosticProperty(DCValue *value, char mode)
{
    PropertyDatabase *d = db();
    const QString selected = d->find(QStringLiteral("objPropSelectByName")).value;
    qDebug() << SigSimulate << selected;
    const GenericValueRecord record = d->find(selected);
    // A negative id marks a name the database does not know. The check comes before the update, so
    // no value is written for it.
    if (record.id < 0) {
        qDebug() << SigSimulate << "could not find property " << selected;
        return -2;
    }
    if (mode == 'r')
        value->value.i = integerOf(record.value);
    else
        d->update(record, QString::number(int(value->value.i)));
    return 0;
}

// The running counters are not set to zero: their present values are copied as the state at the
// last service. With TransportRun_mm at 5000, LastService_TransportRun_mm becomes 5000 and
// TransportRun_mm stays.
void DemoVroCommand::maintenanceReset(const char *signature)
{
    qDebug() << signature << "SERVICE_DO_MAINTENANCE_NOW -- reseting counters";
    // A counter that cannot be read is skipped: its copy keeps its value.
    auto copyCounter = [this](const char *from, const char *to) {
        // The value calls take no name and act on the property chosen last. The source must
        // therefore be read before the target is chosen, or the target would be copied onto
        // itself.
        chooseDiagnosticProperty(QString::fromLatin1(from));
        int status = 0;
        const int value = getDiagnosticPropertyValue(&status);
        if (status != 0)
            return;
        chooseDiagnosticProperty(QString::fromLatin1(to));
        setDiagnosticPropertyValue(value);
    };
    copyCounter("STATISTIC.TransportRun_mm", "STATISTIC.LastService_TransportRun_mm");
    copyCounter("STATISTIC.SystemOnTime_s", "STATISTIC.LastService_SystemOnTime_s");
    chooseDiagnosticProperty(QStringLiteral("STATISTIC.LastService_Date"));
    // The date is stored as a whole number of seconds, as std::time() counts them, because
    // diagnostic values are ints.
    setDiagnosticPropertyValue(int(std::time(nullptr)));
}

// Moves SystemState between its numbers. From 1, Connect leads to 2 and Start to 6; a second Start
// is then refused with -9, StopRequest leads back to 2 and Disconnect to 1. The state is kept in
// the database, so property reads see the change at once.
int DemoVroCommand::executeCommand(const DcpProperty *property, int value)
{
    if (!property) {
        qCritical() << "DemoVroCommand::executeCommand(): DcpProperty* is NULL";
        return -2;
    }
    const QString name = property->name;
    qDebug() << "DemoVroCommand::executeCommand" << name;
    const QString stateKey = QStringLiteral("SystemState");
    const QString establishedKey = QStringLiteral("ConnectionEstablished");
    // Read once before a command changes it. A missing state counts as 0, from which Connect is
    // accepted.
    const int s = databaseInteger(stateKey);
    if (name == QLatin1String("Connect")) {
        if (s > 1)
            return CommandRefused;
        setDatabaseValue(stateKey, QStringLiteral("2"));
        // Connect and Start both empty the list, so "ImageList" names the images made since the
        // latest of them. The stored image map is not touched.
        sessionImages.clear();
        setDatabaseValue(establishedKey, QStringLiteral("1"));
        return 0;
    }
    if (name == QLatin1String("Start")) {
        if (s > 2)
            return CommandRefused;
        setDatabaseValue(stateKey, QStringLiteral("6"));
        sessionImages.clear();
        return 0;
    }
    if (name == QLatin1String("StopRequest")) {
        // State 6 goes straight back to 2, while 4 goes to 5. In other states the request changes
        // nothing and still succeeds.
        if (s == 6)
            setDatabaseValue(stateKey, QStringLiteral("2"));
        else if (s == 4)
            setDatabaseValue(stateKey, QStringLiteral("5"));
        return 0;
    }
    if (name == QLatin1String("Disconnect")) {
        // Accepted from every state, unlike Connect and Start, so it also ends a running scan.
        setDatabaseValue(stateKey, QStringLiteral("1"));
        setDatabaseValue(establishedKey, QStringLiteral("0"));
        return 0;
    }
    if (name == QLatin1String("DiagAction")) {
        qDebug() << SigExecute << "action " << value;
        if (value == MaintenanceAction)
            maintenanceReset(SigExecute);
        return 0;
    }
    if (name == QLatin1String("SaImageRemove")) {
        qDebug() << name << ": imgid=" << uint(value);
        // The id travels as an int. The cast restores ids above 2147483647, which arrive negative:
        // -1 stands for 4294967295.
        removeStoredImage(uint(value));
        return 0;
    }
    // An unknown command gets the same code as one refused in the present state.
    return CommandRefused;
}

int DemoVroCommand::setFileFromBuffer(const QByteArray &, const QString &remote)
{
    qWarning() << "setFileFromBuffer()" << remote << " not implemented!";
    return 0;
}
