/*
 * Holds the patient and exposure values of one image and converts them between the property
 * database, the controller's JSON and the INI form of a job description. Each value is a member
 * with its own database key and record, and a list of pointers to the members lets loading,
 * copying and INI conversion run as loops. Values are kept as text in the form of the user
 * interface; dates, person names and pregnancy codes are translated on the way in and out. The
 * value table, the constructor and the pointer list depend on a common order, so a new value has
 * to be added to all three.
 */
#include "imagedata.h"

#include <cmath>

#include <QDate>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QVariant>

#include "genericvalueinfomanager.h"
#include "guialarmobserver.h"
#include "ini2.h"
#include "propertydatabase.h"
#include "scannerxrayloceditscreen.h"

namespace {

// Prefix of the database keys: the value "KVP" is found under "imagedata/KVP".
const QString Section = QStringLiteral("imagedata");
// The birth date as the controller and a job description carry it.
const QString JsonDate = QStringLiteral("yyyyMMdd");

// The values in their fixed order: key, enable switch, export flag.
struct ValueKey {
    // An empty enable text means that no switch controls the value, so loadFromDataBase always
    // accepts it. The export flag is read by toIni2 only; fromIni2 and the JSON members ignore it.
    const char *key;
    const char *enable;
    bool exported;
};
// The constructor addresses these rows by number, 0 to 25. A row inserted in the middle shifts the
// keys of all the members after it, so the numbers there must be changed along with it.
const ValueKey ValueKeys[] = {
    {"PatientID", "JobDescription/PatientIDEnabled", true},
    {"PatientLastName", "JobDescription/PatientLastNameEnabled", true},
    {"PatientFirstName", "JobDescription/PatientFirstNameEnabled", true},
    {"PatientBirthDate", "JobDescription/PatientBirthDateEnabled", true},
    {"PatientSex", "JobDescription/PatientSexEnabled", true},
    {"PregnancyStatus", "JobDescription/PregnancyStatusEnabled", true},
    {"ImageComments", "JobDescription/ImageCommentsEnabled", true},
    {"OtherPatientIDs", "JobDescription/OtherPatientIDsEnabled", true},
    {"ResponsiblePerson", "JobDescription/ResponsiblePersonEnabled", true},
    {"PatientSexNeutered", "JobDescription/PatientSexNeuteredEnabled", true},
    {"LegacyObjectTypeID", "", true},
    {"XRayTubeCurrent", "", true},
    {"KVP", "", true},
    {"ExposureTime", "", true},
    {"ImageAndFluoroscopyAreaDoseProduct", "", true},
    {"XRayStationName", "", true},
    {"XRayStationID", "", true},
    {"ContentTime", "", false},
    {"ContentDate", "", false},
    {"PathImage", "", false},
    {"PathImageThumb", "", false},
    {"PathImageSmall", "", false},
    {"SmallestRelevantPixelValue", "", false},
    {"LargestRelevantPixelValue", "", false},
    {"AverageRelevantPixelValue", "", false},
    {"AcquisitionModeID", "", false},
};

// Value i of the table, or a value with empty keys (a copy's member, which
// is overwritten at once).
ImageDataValue tableValue(int i, bool withKeys)
{
    // Empty keys spare each copy the lookup of default records in the ImageDataValue constructor.
    if (!withKeys)
        return ImageDataValue(QString(), QString(), QString(), true);
    const ValueKey &k = ValueKeys[i];
    return ImageDataValue(Section, QString::fromLatin1(k.key), QString::fromLatin1(k.enable), k.exported);
}

// Runs while the program's static objects are set up, so the types are known by name before a
// queued signal can carry them. The constant exists for this effect alone.
const int RegisteredImageDataTypes = [] {
    qRegisterMetaType<ImageData>("ImageData");
    qRegisterMetaType<QList<ImageData>>("QList<ImageData>");
    return 0;
}();

// The whole text has to be a decimal integer: "12a" and an empty text fail. The output is written
// in either case, with 0 for a failure.
bool isInteger(const QString &text, qlonglong *value = nullptr)
{
    bool ok = false;
    const qlonglong n = text.toLongLong(&ok, 10);
    if (value)
        *value = ok ? n : 0;
    return ok;
}

// A settings switch is on when its text is a non-zero decimal integer.
bool switchOn(const QString &text)
{
    // "1" and "-2" are on; "0", an empty text and a word such as "on" are off.
    qlonglong n = 0;
    return isInteger(text, &n) && n != 0;
}

// Qt also reads "inf" and "nan" as numbers, but JSON has no form for them, so they become 0 here.
double realOf(const QString &text)
{
    bool ok = false;
    const double d = text.toDouble(&ok);
    return ok && std::isfinite(d) ? d : 0.0;
}

// The date of a text in the form, the stored form "yyyyMMdd" read without
// the general parser, which is slow enough to show in a card refresh.
QDate parseDate(const QString &text, const QString &form)
{
    if (text.isEmpty())
        return QDate();
    // Any other form, or a text of another length, takes the general parser.
    if (form != JsonDate || text.size() != 8)
        return QDate::fromString(text, form);
    int digits[8];
    for (int i = 0; i < 8; ++i) {
        const char16_t c = text.at(i).unicode();
        // Only the digits 0 to 9 pass; one other character makes the whole date invalid.
        if (c < u'0' || c > u'9')
            return QDate();
        digits[i] = c - u'0';
    }
    const int year = digits[0] * 1000 + digits[1] * 100 + digits[2] * 10 + digits[3];
    // "19840307" gives year 1984, month 3, day 7. QDate checks the ranges itself, so "19840230"
    // ends as an invalid date.
    return QDate(year, digits[4] * 10 + digits[5], digits[6] * 10 + digits[7]);
}

// A date text in one format written in another; empty when it does not
// parse.
QString reformatDate(const QString &text, const QString &from, const QString &to)
{
    const QDate date = parseDate(text, from);
    return date.isValid() ? date.toString(to) : QString();
}

// A member's value as text: strings as they are, integers in decimal, reals
// with at most 15 significant digits (60.0 is "60"), true and false;
// nothing for a missing member, null, an array or an object.
QString jsonText(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Double: {
        // The variant tells integers from reals. Printing integers as such keeps large ones exact,
        // where 15 significant digits would round them.
        const QVariant number = v.toVariant();
        if (number.typeId() == QMetaType::LongLong)
            return QString::number(number.toLongLong());
        return QString::number(v.toDouble(), 'g', 15);
    }
    case QJsonValue::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return QString();
    }
}

} // namespace

// The full key is "section/key", or the key alone without a section. The record starts as a copy
// of the registered default for that key, which supplies for instance the date format used later.
// Without a key, or without a registered default, it stays a default record.
ImageDataValue::ImageDataValue(const QString &section, const QString &key, const QString &keyEnable, bool iniExport)
    : section(section), sectionKeyValue(section.isEmpty() ? key : section + QLatin1Char('/') + key), keyValue(key),
      keyEnable(keyEnable), iniExport(iniExport)
{
    if (key.isEmpty())
        return;
    if (const auto info = GenericValueInfoManager::getInstance()->getDefaultRecord(sectionKeyValue))
        record = *info;
}

// Takes string literals and other UTF-8 text; a null pointer gives an empty value.
void ImageDataValue::setValue(const char *text)
{
    setValue(QString::fromUtf8(text));
}

void ImageDataValue::setValue(const QString &text)
{
    record.setValue(text);
}

ImageData::ImageData() : ImageData(true) {}

// A memberwise copy would also copy the pointer list, which would then point into the other
// object. So the members are built without keys, the list is set up for this object, and the
// assignment fills in the values.
ImageData::ImageData(const ImageData &other) : ImageData(false)
{
    *this = other;
}

// Both public constructors come through here. Each number is a row of ValueKeys and must match the
// member it initialises.
ImageData::ImageData(bool withKeys)
    : patientId(tableValue(0, withKeys)), patientLastName(tableValue(1, withKeys)),
      patientFirstName(tableValue(2, withKeys)), patientBirthDate(tableValue(3, withKeys)),
      patientSex(tableValue(4, withKeys)), pregnancyStatus(tableValue(5, withKeys)),
      imageComments(tableValue(6, withKeys)), otherPatientIds(tableValue(7, withKeys)),
      responsiblePerson(tableValue(8, withKeys)), patientSexNeutered(tableValue(9, withKeys)),
      legacyObjectTypeId(tableValue(10, withKeys)), xRayTubeCurrent(tableValue(11, withKeys)),
      kvp(tableValue(12, withKeys)), exposureTime(tableValue(13, withKeys)), doseProduct(tableValue(14, withKeys)),
      xRayStationName(tableValue(15, withKeys)), xRayStationId(tableValue(16, withKeys)),
      contentTime(tableValue(17, withKeys)), contentDate(tableValue(18, withKeys)), pathImage(tableValue(19, withKeys)),
      pathImageThumb(tableValue(20, withKeys)), pathImageSmall(tableValue(21, withKeys)),
      smallestPixelValue(tableValue(22, withKeys)), largestPixelValue(tableValue(23, withKeys)),
      averagePixelValue(tableValue(24, withKeys)), acquisitionModeId(tableValue(25, withKeys))
{
    // Has to run before the body of the copy constructor, because the assignment there walks this
    // list.
    initValues();
}

// Fills the list with the addresses of this object's own members. The order is the same in every
// object, and operator= relies on that to pair them.
void ImageData::initValues()
{
    if (!values.isEmpty())
        printCritical("ImageData", __LINE__, "values.isEmpty()", "the value list is rebuilt");
    values.clear();
    values.reserve(30);
    values << &patientId << &patientLastName << &patientFirstName << &patientBirthDate << &patientSex
           << &pregnancyStatus << &imageComments << &otherPatientIds << &responsiblePerson << &patientSexNeutered
           << &legacyObjectTypeId << &xRayTubeCurrent << &kvp << &exposureTime << &doseProduct << &xRayStationName
           << &xRayStationId << &contentTime << &contentDate << &pathImage << &pathImageThumb << &pathImageSmall
           << &smallestPixelValue << &largestPixelValue << &averagePixelValue << &acquisitionModeId;
}

// Index i names the same member on both sides, since initValues built both lists. The list itself
// must not be assigned.
ImageData &ImageData::operator=(const ImageData &other)
{
    // Value by value, so that the list keeps pointing at our own members.
    for (int i = 0; i < values.size(); ++i)
        *values[i] = *other.values[i];
    filename = other.filename;
    uuid = other.uuid;
    return *this;
}

// "*" stands for all keys.
void ImageData::loadFromDataBase()
{
    loadFromDataBase(QStringList{QStringLiteral("*")});
}

// Keys are full ones such as "imagedata/KVP". The call does not merge: with only that key given,
// the tube voltage is loaded and every other value is emptied.
void ImageData::loadFromDataBase(const QStringList &keys)
{
    const PropertyDatabase *db = PropertyDatabase::getInstance();
    const bool all = keys.contains(QStringLiteral("*"));
    for (ImageDataValue *v : values) {
        // Emptied before the tests, so a value that is not asked for or is switched off does not
        // keep the data of an earlier patient.
        v->setValue(QString());
        const QString &key = v->getSectionKeyValue();
        if (key.isEmpty() || !(all || keys.contains(key)))
            continue;
        // A value that is switched off in the job description settings stays empty even when the
        // database holds a text for it.
        if (!v->getKeyEnable().isEmpty() && !switchOn(db->find(v->getKeyEnable()).value))
            continue;
        v->setValue(db->find(key).value);
    }
}

namespace {

// The person name form: last name, and "^" and the first name when there
// is one.
QString personName(const ImageDataValue &last, const ImageDataValue &first)
{
    // "A" and "B" give "A^B"; without a first name the result is "A", with no trailing "^". An
    // empty last name with a first name gives "^B".
    const QString &given = first.getRecord().value;
    return given.isEmpty() ? last.getRecord().value : last.getRecord().value + QLatin1Char('^') + given;
}

void setPersonName(ImageDataValue &last, ImageDataValue &first, const QString &name)
{
    // value() returns an empty text past the end, so "A" clears the first name. Parts after the
    // second are dropped: "A^B^C" gives "A" and "B".
    const QStringList parts = name.split(QLatin1Char('^'));
    last.setValue(parts.value(0));
    first.setValue(parts.value(1));
}

// The date format of the record is the source form. If that is "dd.MM.yyyy", then "07.03.1984"
// becomes "19840307"; a text that does not fit the form becomes empty.
QString birthDateToDicom(const ImageDataValue &date)
{
    return reformatDate(date.getRecord().value, date.getRecord().format, JsonDate);
}

void setBirthDateFromDicom(ImageDataValue &date, const QString &text)
{
    // The reverse direction: the record's own format is the target, and a date that does not parse
    // empties the value.
    date.setValue(reformatDate(text, JsonDate, date.getRecord().format));
}

// "1" (pregnant) for the pregnancy code 3, "0" for any other text.
void setPregnancyFromCode(ImageDataValue &status, const QString &code)
{
    qlonglong n = 0;
    // The stored status is a yes or no, so the codes 1 and 4 both arrive as "0".
    status.setValue(isInteger(code, &n) && n == 3 ? "1" : "0");
}

} // namespace

// Builds the controller's form of the values and replaces the content of out. Values that only
// describe a finished image, such as paths, pixel values and content time, are not written.
// Numbers that do not parse are written as 0, so every numeric member is present.
void ImageData::toJson(QByteArray &out, bool withSoftwareVersions) const
{
    const auto text = [](const ImageDataValue &v) { return v.getRecord().value; };
    // Takes whole numbers only: a text such as "12.5" is written as 0 and not rounded.
    const auto integer = [](const ImageDataValue &v) {
        qlonglong n = 0;
        isInteger(v.getRecord().value, &n);
        return QJsonValue(n);
    };
    const auto real = [](const ImageDataValue &v) { return QJsonValue(realOf(v.getRecord().value)); };

    QJsonObject object;
    object.insert(patientId.getKeyValue(), text(patientId));
    object.insert(QStringLiteral("PatientName"), personName(patientLastName, patientFirstName));
    object.insert(patientBirthDate.getKeyValue(), birthDateToDicom(patientBirthDate));
    object.insert(patientSex.getKeyValue(), text(patientSex));
    // The pregnancy codes: 1 not pregnant, 3 pregnant, 4 unknown.
    qlonglong pregnant = 0;
    // An empty status is unknown and gives 4, "0" gives 1, and any other integer, such as "1",
    // gives 3.
    const bool known = isInteger(text(pregnancyStatus), &pregnant);
    object.insert(pregnancyStatus.getKeyValue(), !known ? 4 : pregnant == 0 ? 1 : 3);
    object.insert(imageComments.getKeyValue(), text(imageComments));
    object.insert(patientSexNeutered.getKeyValue(), text(patientSexNeutered));
    object.insert(responsiblePerson.getKeyValue(), text(responsiblePerson));
    // The text is wrapped as it is, so "X,Y" is one element, and an empty text still gives an
    // array with one empty element.
    object.insert(otherPatientIds.getKeyValue(), QJsonArray{text(otherPatientIds)});
    // "A.12,B.C.7" is [12, 7]: of each item the number after its last ".".
    QJsonArray objectTypes;
    // An item without a "." is taken whole, because lastIndexOf then returns -1 and the cut starts
    // at 0: "5" gives 5. Items without a number at that place are left out.
    for (const QString &item : text(legacyObjectTypeId).split(QLatin1Char(','))) {
        qlonglong n = 0;
        if (isInteger(item.mid(item.lastIndexOf(QLatin1Char('.')) + 1), &n))
            objectTypes.append(n);
    }
    object.insert(legacyObjectTypeId.getKeyValue(), objectTypes);
    object.insert(xRayTubeCurrent.getKeyValue(), integer(xRayTubeCurrent));
    object.insert(kvp.getKeyValue(), real(kvp));
    object.insert(exposureTime.getKeyValue(), integer(exposureTime));
    object.insert(doseProduct.getKeyValue(), real(doseProduct));
    object.insert(xRayStationName.getKeyValue(), text(xRayStationName));
    if (withSoftwareVersions) {
        // Read from the database at each call; it is not one of the object's own values.
        const QString version = PropertyDatabase::getInstance()->find(QStringLiteral("Device/VersionGui")).value;
        object.insert(QStringLiteral("SoftwareVersions"), QJsonArray{QStringLiteral("lantGui-App^") + version});
    }
    out = QJsonDocument(object).toJson(QJsonDocument::Compact);
    // The members hold patient data: their names only.
    qDebug().noquote() << "ImageData::toJson:" << out.size() << "bytes, members"
                       << object.keys().join(QLatin1Char(' '));
}

// Takes over the controller's metadata. Empty or unparsable input returns -1 with all values
// unchanged. Otherwise 0 is returned and a missing member empties its value, with two exceptions:
// the object type and the station number keep what they held.
int ImageData::fromJson(const QByteArray &json)
{
    qDebug() << "ImageData::fromJson()";
    if (json.isEmpty()) {
        qDebug() << "ImageData::fromJson data size is 0!";
        return -1;
    }
    // The controller's texts end with a zero byte.
    const int length = int(qstrnlen(json.constData(), size_t(json.size())));
    QJsonParseError error{};
    // Only the part before the first zero byte is parsed, since the parser rejects anything but
    // white space behind the document.
    const QJsonDocument document = QJsonDocument::fromJson(json.left(length), &error);
    if (error.error != QJsonParseError::NoError) {
        qDebug() << "ImageData::fromJson parsing FAILED";
        return -1;
    }
    // Any other top level reads as an object without members.
    const QJsonObject object = document.object();
    // Looks the member up under the value's own key. A missing one reads as undefined, which
    // jsonText turns into an empty text.
    const auto set = [&object](ImageDataValue &v) { v.setValue(jsonText(object.value(v.getKeyValue()))); };

    set(patientId);
    // One JSON member fills two values, so neither of them goes through set.
    setPersonName(patientLastName, patientFirstName, jsonText(object.value(QLatin1String("PatientName"))));
    setBirthDateFromDicom(patientBirthDate, jsonText(object.value(patientBirthDate.getKeyValue())));
    set(patientSex);
    setPregnancyFromCode(pregnancyStatus, jsonText(object.value(pregnancyStatus.getKeyValue())));
    set(imageComments);
    // The one element that toJson writes; more are kept joined by ",".
    const QJsonValue others = object.value(otherPatientIds.getKeyValue());
    // ["X","Y"] becomes "X,Y". A plain string in place of the array is accepted too.
    if (others.isArray()) {
        QStringList ids;
        for (const QJsonValue &id : others.toArray())
            ids.append(jsonText(id));
        otherPatientIds.setValue(ids.join(QLatin1Char(',')));
    } else {
        set(otherPatientIds);
    }
    set(responsiblePerson);
    set(patientSexNeutered);
    // An integer or an array of them; any other member leaves the value.
    const QJsonValue objectTypes = object.value(legacyObjectTypeId.getKeyValue());
    // [12,7] becomes "12,7". Only the numbers come back; the prefixes that toJson cut off are not
    // restored. An element that is not a number counts as 0.
    if (objectTypes.isArray()) {
        QStringList numbers;
        for (const QJsonValue &n : objectTypes.toArray())
            numbers.append(QString::number(n.toVariant().toLongLong()));
        legacyObjectTypeId.setValue(numbers.join(QLatin1Char(',')));
    } else if (objectTypes.toVariant().typeId() == QMetaType::LongLong) {
        // A single integer is stored in the same form as an array with one element.
        legacyObjectTypeId.setValue(jsonText(objectTypes));
    }
    set(xRayTubeCurrent);
    set(kvp);
    set(exposureTime);
    set(doseProduct);
    set(xRayStationName);
    // The station number from the local stations of that name; a record
    // without a station name names none of them.
    const QString &station = xRayStationName.getRecord().value;
    // The comparison is exact. When two locations share a name, the one with the lower number
    // wins, because the map is walked in key order. Without a match the station number stays as it
    // was.
    if (!station.isEmpty()) {
        const QMap<int, XRayLocation> locations = ScannerXRayLocEditScreen::getLocations();
        for (auto it = locations.cbegin(); it != locations.cend(); ++it) {
            if (it.value().getName() == station) {
                xRayStationId.setValue(QString::number(it.key()));
                break;
            }
        }
    }
    set(contentTime);
    set(contentDate);
    // The paths lie one level deeper than the other members. If the inner object is missing,
    // toObject gives an empty one and all three paths are emptied.
    const QJsonObject scanInfo = object.value(QLatin1String("AdditionalScanInfo")).toObject();
    for (ImageDataValue *path : {&pathImage, &pathImageThumb, &pathImageSmall})
        path->setValue(jsonText(scanInfo.value(path->getKeyValue())));
    set(smallestPixelValue);
    set(largestPixelValue);
    set(averagePixelValue);
    set(acquisitionModeId);
    return 0;
}

// Writes the exported values in list order, each under its own key, with three translated: the
// name parts are joined, the birth date takes the stored form and the pregnancy status becomes a
// code.
void ImageData::toIni2(ini2 &ini) const
{
    for (const ImageDataValue *v : values) {
        // The first name is skipped because it goes out with the last name under "PatientName".
        if (!v->isIniExport() || v == &patientFirstName)
            continue;
        QString key = v->getKeyValue();
        QString text = v->getRecord().value;
        if (v == &patientLastName) {
            key = QStringLiteral("PatientName");
            text = personName(patientLastName, patientFirstName);
        } else if (v == &patientBirthDate) {
            text = birthDateToDicom(patientBirthDate);
        } else if (v == &pregnancyStatus) {
            // Only two codes are written here: an empty or unreadable status gives "1", where
            // toJson gives 4.
            text = switchOn(text) ? QStringLiteral("3") : QStringLiteral("1");
        }
        ini.set("", key.toUtf8().constData(), text.toUtf8().constData());
    }
}

// Reads all values, including those that toIni2 does not export. It undoes the same three
// translations, so name, birth date and pregnancy status return to the form of the user interface.
void ImageData::fromIni2(const ini2 &ini)
{
    // Reading leaves the document as it is.
    ini2 &doc = const_cast<ini2 &>(ini);
    const auto read = [&doc](const QString &key) {
        // Zeroed for each key, so the text is empty if nothing is written into it and nothing is
        // carried over from the key before.
        char buffer[1024] = {};
        doc.get("", key.toUtf8().constData(), buffer, nullptr);
        return QString::fromUtf8(buffer);
    };
    for (ImageDataValue *v : values) {
        // The first name comes after the last name in the list. Reading it by its own key would
        // overwrite what setPersonName had just stored.
        if (v == &patientFirstName)
            continue;
        if (v == &patientLastName)
            setPersonName(patientLastName, patientFirstName, read(QStringLiteral("PatientName")));
        else if (v == &patientBirthDate)
            setBirthDateFromDicom(patientBirthDate, read(v->getKeyValue()));
        else if (v == &pregnancyStatus)
            setPregnancyFromCode(pregnancyStatus, read(v->getKeyValue()));
        else
            v->setValue(read(v->getKeyValue()));
    }
}
