// The named integer properties of the controller's modules.
#include "dcpvrocommand.h"

#include <QDebug>

#include "commandvalues.h"

using namespace commandvalues;

namespace {

// Room offered for one property description. The buffer is allocated at this size and then cut to
// the number of bytes that arrived.
constexpr int InfoSize = 1024;
// Room for the whole group list, which getDiagnosticGroups fetches in a single GET, without a loop
// for further blocks.
constexpr int GroupsSize = 8192;

} // namespace

// Selects the property that the value and information members then work on. Those members take no
// name, so this call has to come first and has to be repeated to change the property. A missing
// "objPropSelectByName" record gives 0, the same as success.
int DcpVroCommand::chooseDiagnosticProperty(QString name)
{
    qDebug() << "chooseDiagnosticProperty" << name;
    DcpProperty *p = findProperty(QStringLiteral("objPropSelectByName"));
    if (!p)
        return 0;
    const QByteArray latin1 = name.toLatin1();
    // The length includes the zero byte that QByteArray keeps behind its data, so a name of 3
    // characters is sent as 4 bytes.
    DCValue v = bytes(p->type, latin1, latin1.size() + 1);
    const int rc = setProperty(p, &v);
    if (rc != 0)
        qDebug() << "chooseDiagnosticProperty"
                 << " failed on property " << p->name;
    return rc;
}

// Reads the selected property as an integer. A failed read also returns 0, so a caller that must
// tell it from a real 0 has to pass status, which then holds the result of getProperty. A missing
// "objProperty" record leaves status at 0.
int DcpVroCommand::getDiagnosticPropertyValue(int *status)
{
    qDebug() << "getDiagnosticPropertyValue";
    if (status)
        *status = 0;
    DcpProperty *p = findProperty(QStringLiteral("objProperty"));
    if (!p)
        return 0;
    DCValue v = integer(DC_INT, 0);
    const int rc = getProperty(p, &v);
    if (status)
        *status = rc;
    if (rc != 0) {
        qDebug() << "getDiagnosticPropertyValue"
                 << " failed on property " << p->name;
        return 0;
    }
    return v.value.i;
}

// Writes through the same "objProperty" record that getDiagnosticPropertyValue reads, so it
// changes whichever property was chosen last.
int DcpVroCommand::setDiagnosticPropertyValue(int value)
{
    qDebug() << "setDiagnosticPropertyValue";
    DcpProperty *p = findProperty(QStringLiteral("objProperty"));
    if (!p)
        return 0;
    DCValue v = integer(DC_INT, value);
    const int rc = setProperty(p, &v);
    if (rc != 0)
        qDebug() << "setDiagnosticPropertyValue"
                 << " failed on property " << p->name;
    return rc;
}

// Fetches the description text of the selected property and leaves its decoding to
// parseDiagnosticDescription. A missing record, a failed read and a text of another form all give
// a default record.
GenericValueRecord DcpVroCommand::getDiagnosticPropertyInformation()
{
    qDebug() << "getDiagnosticPropertyInformation";
    DcpProperty *p = findProperty(QStringLiteral("objPropertyInfo"));
    if (!p)
        return GenericValueRecord();
    QByteArray buffer(InfoSize, '\0');
    DCValue v = room(p->type, buffer);
    const int rc = getProperty(p, &v);
    if (rc != 0) {
        qDebug() << "getDiagnosticPropertyInformation"
                 << " failed on property " << p->name;
        return GenericValueRecord();
    }
    const int length = received(v, InfoSize);
    qDebug() << "getDiagnosticPropertyInformation"
             << "rc=" << rc << " len=" << length;
    // Without this cut the parser and the log would also be given the unused zero bytes of the
    // 1024 allocated.
    buffer.resize(length);
    qDebug() << "getDiagnosticPropertyInformation"
             << "buffer: " << buffer;
    return parseDiagnosticDescription(buffer);
}

// Takes a text such as "VroProp(Temp,is=36,warnlo=10,warnhi=,limitlo=5,limithi=50)": label "Temp",
// value "36", lower warning limit "10", alarm limits "5" and "50". The upper warning limit has no
// text and keeps the record's default. A text without the opening or the closing bracket gives a
// default record.
GenericValueRecord DcpVroCommand::parseDiagnosticDescription(const QByteArray &received)
{
    GenericValueRecord record;
    const QByteArray description = text(received, int(received.size())).trimmed();
    if (!description.startsWith("VroProp(") || !description.endsWith(')'))
        return record;
    // 8 is the length of "VroProp(", and 9 counts the closing bracket as well: "VroProp(T,is=5)"
    // has 15 characters, so the 6 from position 8 are kept, "T,is=5".
    const QByteArray inner = description.mid(8, description.size() - 9);
    const QList<QByteArray> parts = inner.split(',');
    // Splitting yields at least one part, even for empty brackets, so first() is valid. The label
    // carries no key, which is why the loop starts at 1.
    record.label = QString::fromLatin1(parts.first());
    record.numberType = 1;
    auto after = [](const QByteArray &part, const char *key) {
        return QString::fromLatin1(part.mid(int(qstrlen(key))));
    };
    for (int k = 1; k < parts.size(); ++k) {
        const QByteArray &part = parts.at(k);
        qDebug() << "checking " << part;
        if (part.startsWith("is=")) {
            record.value = after(part, "is=");
        } else if (part.startsWith("set=")) {
            // The set value is only logged; the record does not receive it.
            qDebug() << "getDiagnosticPropertyInformation"
                     << "set value: " << after(part, "set=");
        } else if (part.startsWith("warnlo=")) {
            // "warnlo=" has 7 characters, so a longer part carries a limit. An empty one must not
            // overwrite the default.
            if (part.size() > 7)
                record.warnLow = after(part, "warnlo=");
        } else if (part.startsWith("warnhi=")) {
            if (part.size() > 7)
                record.warnHigh = after(part, "warnhi=");
        } else if (part.startsWith("limitlo=")) {
            // The same test with 8, the length of "limitlo=" and "limithi=".
            if (part.size() > 8)
                record.alarmLow = after(part, "limitlo=");
        } else if (part.startsWith("limithi=")) {
            if (part.size() > 8)
                record.alarmHigh = after(part, "limithi=");
        } else {
            // An unknown element is passed over and the remaining ones are still read.
            qDebug() << "getDiagnosticPropertyInformation"
                     << "skipping unknown element " << part << " of VroProperty " << record.label;
        }
    }
    qDebug() << "getDiagnosticPropertyInformation"
             << "Found VroProperty: " << record.label << " V=" << record.value << " W=" << record.warnLow << ","
             << record.warnHigh << " A=" << record.alarmLow << "," << record.alarmHigh;
    return record;
}

// Returns only 0 or -1, and unlike the members above it reports a missing record as a failure. In
// that case the caller's buffer is untouched; after a failed read it is empty.
int DcpVroCommand::getDiagnosticGroups(QByteArray &buffer)
{
    qDebug() << "getDiagnosticGroups";
    DcpProperty *p = findProperty(QStringLiteral("DiagnosticGroups"));
    if (!p)
        return -1;
    buffer.resize(GroupsSize);
    DCValue v = room(p->type, buffer);
    const int rc = getProperty(p, &v);
    if (rc != 0) {
        qDebug() << "getDiagnosticGroups"
                 << " failed on property " << p->name;
        buffer.clear();
        return -1;
    }
    const int length = received(v, GroupsSize);
    buffer.resize(length);
    qDebug() << "getDiagnosticGroups"
             << "rc=" << 0 << " len=" << length;
    qDebug() << "getDiagnosticGroups"
             << "buffer: " << buffer;
    return 0;
}
