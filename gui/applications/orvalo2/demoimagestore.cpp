// The simulated image store of the demonstration scanner: the JSON image
// map, the preview data with the images a simulated scan makes, the mode
// list and the demonstration files.
//
// The image map is one JSON object: key the image id as decimal text, value
// the image's metadata object. Its members are visited in the order of
// their keys compared as texts ("10" before "2"); a key that is no decimal
// number counts as id 0. The map and "modes.ini" are replaced whole
// (temporary file, then rename), so a failed write leaves the old file.
#include "demovrocommand.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include <QDebug>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include "atomicfile.h"
#include "commandvalues.h"
#include "imagedata.h"
#include "propertydatabase.h"

namespace {

constexpr int OscilloscopeOpmode = 2;
constexpr int OscilloscopeSamples = 2000;
// This equals 0xFFF0, the value stored for a larger result, so the conversion to 16 bits cannot
// overflow.
constexpr double LargestSample = 65520.0;

// Parses a JSON object given with its length, up to a zero byte.
QJsonObject objectOf(const DCValue *value)
{
    // No bytes give an empty object, and the merge in setImageMetaData() then changes no key.
    if (!value->value.p || value->len == 0)
        return QJsonObject();
    const auto *bytes = static_cast<const char *>(value->value.p);
    // The scan ends at the first zero byte or at len, so a text may come with or without its
    // terminator. A text that does not parse also gives an empty object.
    const QByteArray text(bytes, qsizetype(qstrnlen(bytes, value->len)));
    return QJsonDocument::fromJson(text).object();
}

} // namespace

// Compares ids as numbers, not as texts, so the key "007" matches a selected 7. If two keys read
// as the same id, the first in key order wins. The iterator points into the caller's map and holds
// while that entry stays there.
DemoVroCommand::ImageMap::iterator DemoVroCommand::findSelected(ImageMap &map, const char *who)
{
    const quint32 selected = selectedImage();
    for (auto it = map.begin(); it != map.end(); ++it) {
        qDebug().noquote() << "DemoVroCommand::" + QLatin1String(who) + "() \"" + it.key() + "\"";
        const quint32 id = idOfKey(it.key());
        if (id == selected) {
            qDebug().noquote() << "DemoVroCommand::" + QLatin1String(who) + "() match " << id << "=" << selected;
            return it;
        }
        qDebug().noquote() << "DemoVroCommand::" + QLatin1String(who) + "()" << id << " does not match " << selected;
    }
    return map.end();
}

QByteArray DemoVroCommand::getDemoPatientsFile()
{
    return db()->find(QStringLiteral("config/patientdemo")).value.toUtf8();
}

// Joins the two texts as they are, so the configured folder has to end with its separator.
QString DemoVroCommand::demoFile(const QString &name)
{
    return db()->find(QStringLiteral("config/demofiles")).value + name;
}

quint32 DemoVroCommand::idOfKey(const QString &key)
{
    bool ok = false;
    const ulong id = key.toULong(&ok, 10);
    return ok ? quint32(id) : 0;
}

quint32 DemoVroCommand::selectedImage()
{
    return quint32(databaseInteger(QStringLiteral("SaSelectImage")));
}

// Tells three outcomes apart that may all return an empty map: the file did not open (opened
// false), its content is no JSON object (parsed false, raw filled), or the object has no members
// (parsed true). Callers that write the map back need this, or they could replace an unreadable
// file with an empty one.
DemoVroCommand::ImageMap DemoVroCommand::readImageMap(bool *opened, bool *parsed, QByteArray *raw)
{
    ImageMap map;
    const QString path = QString::fromUtf8(getDemoPatientsFile());
    QFile file(path);
    *opened = file.open(QIODevice::ReadOnly | QIODevice::Text);
    if (parsed)
        *parsed = false;
    if (!*opened) {
        qWarning() << "Failed to open " << path;
        return map;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    if (raw)
        *raw = bytes;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // Valid JSON with an array at the top counts as unparsed too, because the map needs keys.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return map;
    if (parsed)
        *parsed = true;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

// Writes exactly the entries it is given, so the caller must read the whole map first and change
// that copy.
bool DemoVroCommand::writeImageMap(const ImageMap &map)
{
    QJsonObject object;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        object.insert(it.key(), it.value());
    const QByteArray json = QJsonDocument(object).toJson(QJsonDocument::Compact);
    qDebug() << "New file: ' " << json << "'";
    const QByteArray path = getDemoPatientsFile();
    const int rc = writeFileAtomic(path.toStdString(), json.constData(), size_t(json.size()));
    if (rc != 0) {
        qWarning() << "Failed to open " << QString::fromUtf8(path) << " for writing"
                   << "err=" << rc;
        return false;
    }
    return true;
}

// On entry len is the room in bytes, on return the bytes filled, four for an id. A missing or
// unreadable map gives an empty list and 0; a full buffer gives -1 and keeps the ids that fitted.
int DemoVroCommand::generateImageIdList(DCValue *value)
{
    bool opened = false;
    bool parsed = false;
    QByteArray raw;
    qDebug() << "DemoVroCommand::generateImageIdList() parsing Json";
    const ImageMap map = readImageMap(&opened, &parsed, &raw);
    if (!opened) {
        value->len = 0;
        return 0;
    }
    qDebug() << "JsonData: '" << raw << "'";
    if (!parsed) {
        qWarning() << "Failed to parse Json file";
        value->len = 0;
        return 0;
    }
    qDebug() << "DemoVroCommand::generateImageIdList() parsing Json OK";
    int result = 0;
    int n = 0;
    // A null buffer counts as no room, so the loop stops before its first write.
    const uint32_t capacity = value->value.p ? value->len : 0;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        qDebug() << "DemoVroCommand::generateImageIdList()" << n << " is " << it.key();
        // With three images and 10 bytes of room, the checks ask for 4, 8 and then 12 bytes: two
        // ids are written, len becomes 8 and the result is -1.
        if (capacity < uint32_t(4 * (n + 1))) {
            result = -1;
            break;
        }
        commandvalues::putId(static_cast<uchar *>(value->value.p) + 4 * n, idOfKey(it.key()));
        ++n;
    }
    value->len = uint32_t(4 * n);
    qDebug() << "generateImageIdList: found total=" << n;
    return result;
}

int DemoVroCommand::getImageMetaData(DCValue *value)
{
    qDebug() << "getImageMetaData: imgid=" << db()->find(QStringLiteral("SaSelectImage")).value;
    bool opened = false;
    ImageMap map = readImageMap(&opened);
    // Without an entry nothing is received: the caller's bytes stay, and
    // none of them is taken for metadata.
    const uint32_t capacity = value->len;
    value->len = 0;
    const auto it = findSelected(map, "getImageMetaData");
    if (it == map.end())
        return 0;
    const QByteArray bytes = QJsonDocument(it.value().toObject()).toJson(QJsonDocument::Compact);
    qDebug() << "DemoVroCommand::getImageMetaData() data is '" << bytes << "'";
    if (!value->value.p)
        return 0;
    const uint32_t n = uint32_t(bytes.size());
    // The comparison is strict to leave room for the zero byte. A text of 50 bytes in a buffer of
    // 51 gets its terminator and len 51; in a buffer of 50 it fills the buffer without one, so a
    // reader must go by len.
    if (n < capacity) {
        std::memcpy(value->value.p, bytes.constData(), n);
        static_cast<char *>(value->value.p)[n] = '\0';
        value->len = n + 1;
    } else {
        std::memcpy(value->value.p, bytes.constData(), capacity);
        value->len = capacity;
    }
    return 0;
}

// Merges the written object into the selected entry: {"b":3} written over {"a":1,"b":2} leaves
// {"a":1,"b":3}. A JSON null is stored as a value and does not delete its key.
int DemoVroCommand::setImageMetaData(DCValue *value)
{
    qDebug() << "setImageMetaData: imgid=" << db()->find(QStringLiteral("SaSelectImage")).value;
    bool opened = false;
    ImageMap map = readImageMap(&opened);
    const auto it = findSelected(map, "setImageMetaData");
    // A map that could not be read is empty and ends here as well, so writeImageMap() does not
    // overwrite that file.
    if (it == map.end())
        return 0;
    const QJsonObject incoming = objectOf(value);
    QJsonObject entry = it.value().toObject();
    for (auto in = incoming.begin(); in != incoming.end(); ++in) {
        qDebug() << "changing key " << in.key() << " to " << in.value();
        entry.insert(in.key(), in.value());
    }
    // entry is a copy, so it has to be put back into the map before the map is written.
    it.value() = entry;
    writeImageMap(map);
    return 0;
}

void DemoVroCommand::createImage()
{
    bool opened = false;
    bool parsed = false;
    ImageMap map = readImageMap(&opened, &parsed);
    // Starting at -1 gives the first image of an empty map the id 0.
    qint64 maxid = -1;
    int count = 0;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        qDebug() << "DemoVroCommand::createImage()" << count++ << " is " << it.key();
        // The last key is not enough, since "2" sorts after "10". The largest number, 10, gives
        // the new id 11.
        maxid = qMax(maxid, qint64(idOfKey(it.key())));
    }
    const qint64 newid = maxid + 1;
    qDebug() << "createImage() maxid=" << maxid << " newid=" << newid;

    ImageData record;
    getMetaData(record);
    // The new image gets its own entry, so it is listed with the stored
    // images and its metadata can be read back.
    QByteArray json;
    record.toJson(json, false);
    map.insert(QString::number(newid), QJsonDocument::fromJson(json).object());
    // A map that is there but no JSON object is not replaced.
    if (parsed || !QFile::exists(QString::fromUtf8(getDemoPatientsFile())))
        writeImageMap(map);
    // The qualified name selects the base class function that takes an id and a record, not the
    // one above that merges a DCValue into the map.
    DcpVroCommand::setImageMetaData(ulong(newid), record);
    // This list answers "ImageList", while "SaImageList" is read from the stored map.
    sessionImages.append(ulong(newid));
}

// Returns the sample count in oscilloscope mode and the line length otherwise; the bytes produced
// are in len. The preview branch advances previewLineCount, which lasts across calls, and so
// decides when a scan is complete.
int DemoVroCommand::createPreViewLine(DCValue *value)
{
    const uint32_t length = uint32_t(databaseInteger(QStringLiteral("PreviewLength")));
    const int hv = databaseInteger(QStringLiteral("PMT_HV"));
    const uint32_t capacity = value->value.p ? value->len : 0;
    // A negative PreviewLength becomes a huge unsigned number and is turned away here too.
    if (length > capacity)
        return 0;
    auto *out = static_cast<uchar *>(value->value.p);

    if (currentOpmode() == OscilloscopeOpmode) {
        int samples = 0;
        for (int i = 0; i < OscilloscopeSamples && uint32_t(2 * (i + 1)) <= capacity; ++i) {
            const int r = std::rand();
            // The wave repeats about every 100 samples around 30 * hv, with a random height of up
            // to 16 * hv drawn anew for each sample. At hv 1000 the values lie between 14000 and
            // 46000; at 2000 the peaks could reach 92000 and are capped.
            const double v = hv * ((r % 32) + 1) * 0.5 * std::sin(2 * i * 3.14 / 100) + 30.0 * hv;
            // A negative voltage setting gives no negative samples.
            const quint16 sample = v > LargestSample ? quint16(0xFFF0) : v < 0 ? quint16(0) : quint16(v);
            // The low byte goes first, whatever the byte order of the host.
            out[2 * i] = uchar(sample & 0xFF);
            out[2 * i + 1] = uchar(sample >> 8);
            ++samples;
        }
        value->len = uint32_t(2 * samples);
        return samples;
    }

    uint32_t lines = uint32_t(std::rand() % 13) + 1;
    // Drops lines that do not fit: 8 lines of 1000 bytes in 5000 bytes become 5. At least one
    // remains because of the check above, and a length of 0 does not reach the division.
    if (capacity < length * lines)
        lines = capacity / length;
    for (uint32_t line = 0; line < lines; ++line) {
        uchar *at = out + size_t(line) * length;
        // The pattern shifts by one pixel per line, which shows as a moving diagonal ramp from 0
        // to 254. At line count 250, pixel 4 is 254 and pixel 5 is 0.
        for (uint32_t j = 0; j < length; ++j)
            at[j] = uchar((j + previewLineCount) % 255);
        ++previewLineCount;
        if (previewLineCount > length) {
            createImage();
            previewLineCount = 0;
        }
    }
    value->len = length * lines;
    return int(length);
}

void DemoVroCommand::removeStoredImage(unsigned long id)
{
    bool opened = false;
    bool parsed = false;
    ImageMap map = readImageMap(&opened, &parsed);
    // Without a parsed map nothing is written, which keeps the existing file as it is.
    if (!parsed)
        return;
    // Runs to the end because several keys can stand for one id, such as "7" and "07". erase()
    // returns the following entry, so the iterator advances only in the other branch.
    for (auto it = map.begin(); it != map.end();) {
        if (idOfKey(it.key()) == quint32(id))
            it = map.erase(it);
        else
            ++it;
    }
    writeImageMap(map);
}

int DemoVroCommand::loadModeList(DCValue *value)
{
    const QString path = demoFile(QStringLiteral("modes.ini"));
    qDebug() << "opening file " << path << " for reading modes.ini";
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // No mode list: nothing received.
        value->len = 0;
        return -2;
    }
    // Reads no more than the buffer holds and adds no zero byte. A read error returns -1, which
    // the next line turns into a length of 0.
    const qint64 n = value->value.p ? file.read(static_cast<char *>(value->value.p), value->len) : 0;
    value->len = n > 0 ? uint32_t(n) : 0;
    file.close();
    return 0;
}

// Stores the bytes by their length, without stopping at a zero byte as the text properties do.
int DemoVroCommand::saveModeList(DCValue *value)
{
    const QString path = demoFile(QStringLiteral("modes.ini"));
    qDebug() << "opening file " << path << " for writing modes.ini";
    const size_t length = value->value.p ? value->len : 0;
    const int rc = writeFileAtomic(path.toStdString(), value->value.p, length);
    if (rc != 0) {
        qWarning() << "Failed to open " << path << " for writing"
                   << "err=" << rc;
        return -2;
    }
    return 0;
}

int DemoVroCommand::getFileToBuffer(QByteArray &buffer, const QString &remote)
{
    qDebug() << "getFileToBuffer()" << remote;
    // Keeps what follows the last slash, so "/a/b/modes.ini" is looked up as "modes.ini" in the
    // demonstration folder. The buffer stays untouched if that file does not open.
    const QString path = demoFile(remote.section(QLatin1Char('/'), -1));
    qDebug() << "opening file " << path << " indicated by " << remote;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -2;
    buffer = file.readAll();
    file.close();
    return 0;
}
