// The image metadata record: its values with their meta-information, copies,
// the load from the settings under the job switches, the job description
// INI, the controller's JSON in both directions, and the X-ray stations of
// the settings that the JSON's station name is matched against.
//
// The settings come from tests/data/imagedata/prop.ini through the
// settings-file connector into the program's database, the
// meta-information from propinfo.cfg beside it; both are read once for the
// program.
#include <memory>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QVariant>

#include <gtest/gtest.h>

#include "genericvalueinfomanager.h"
#include "imagedata.h"
#include "ini2.h"
#include "messagecapture.h"
#include "propertydatabase.h"
#include "scannerxrayloceditscreen.h"
#include "testfileconnector.h"

namespace {

using Texts = std::vector<std::string>;

// The std::string compares directly with a plain literal and prints readably when a check fails.
// The conversion gives UTF-8, which texts with umlauts such as "Bissflügel" are compared in.
std::string str(const QString &s)
{
    return s.toStdString();
}

// The 26 value texts in the record's order.
Texts texts(const ImageData &data)
{
    Texts out;
    // The position in the result is the position in getValues(), so the tests address a value by
    // index: 4 is PatientSex, 5 PregnancyStatus, 10 LegacyObjectTypeID, 12 KVP, 16 XRayStationID.
    // A value inserted into the record shifts every expectation written this way.
    for (const ImageDataValue *v : data.getValues())
        out.push_back(str(v->getRecord().value));
    return out;
}

QJsonObject jsonOf(const ImageData &data, bool withVersions = false)
{
    QByteArray out;
    data.toJson(out, withVersions);
    // Output that does not parse comes back as an empty object, in which each member reads as
    // undefined.
    return QJsonDocument::fromJson(out).object();
}

// A record read from a JSON text (0 expected).
ImageData read(const QByteArray &json)
{
    ImageData data;
    // EXPECT and not ASSERT, because the fatal macros return without a value and so compile only
    // in void functions. On a failure the record is still returned and the caller's checks run on
    // it.
    EXPECT_EQ(data.fromJson(json), 0) << json.constData();
    return data;
}

// The tests share one database, filled once before the first of them. A test that inserts or
// removes settings has to put them back before it ends, or the expectations of the others depend
// on the order they run in.
class ImageDataTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The meta-information has to be there before a record is created: a new record takes its
        // default texts, formats, units and switch keys from it.
        GenericValueInfoManager::getInstance()->init(QStringLiteral(ORVALO2_TEST_DATA "/imagedata/propinfo.cfg"));
        // The connector's second path, prop_user.ini, lies in a temporary directory, which keeps
        // it out of the test data.
        output = new QTemporaryDir;
        settings = new TestFileConnector;
        ASSERT_TRUE(settings->start(QStringLiteral(ORVALO2_TEST_DATA "/imagedata/prop.ini"),
                                    output->filePath(QStringLiteral("prop_user.ini"))));
    }
    static void TearDownTestSuite()
    {
        // The connector goes first, since the directory it was given a path in is deleted from
        // disk by the destructor of QTemporaryDir.
        delete settings;
        delete output;
    }

    static PropertyDatabase *db() { return PropertyDatabase::getInstance(); }

    static QTemporaryDir *output;
    static TestFileConnector *settings;
};

// Pointers, because objects of static storage would be constructed before main, ahead of the order
// that SetUpTestSuite sets. Deleting them while still null does nothing.
QTemporaryDir *ImageDataTest::output = nullptr;
TestFileConnector *ImageDataTest::settings = nullptr;

TEST_F(ImageDataTest, NewRecordHoldsTheMetaInformationDefaults)
{
    const ImageData data;
    EXPECT_EQ(data.getUuid(), 0);
    EXPECT_TRUE(data.getFilename().isEmpty());
    // Fatal, because front() and back() below must not be called on an empty list.
    ASSERT_EQ(data.getValues().size(), 26);
    // The list holds pointers to the record's own members. Checking both ends with the count pins
    // the order that the index-based expectations rely on.
    EXPECT_EQ(data.getValues().front(), &data.patientId);
    EXPECT_EQ(data.getValues().back(), &data.acquisitionModeId);
    // Starts as 26 empty strings; the three entries set next are the only defaults that are not
    // empty.
    Texts expected(26);
    expected[4] = "O";   // PatientSex
    expected[5] = "0";   // PregnancyStatus
    expected[12] = "60"; // KVP
    EXPECT_EQ(texts(data), expected);
    EXPECT_EQ(str(data.patientBirthDate.getRecord().format), "dd.MM.yyyy");
    EXPECT_EQ(str(data.kvp.getRecord().unit), "kV");
    EXPECT_EQ(str(data.patientId.getSectionKeyValue()), "imagedata/PatientID");
    // The switch of a value lies in another section than the value itself:
    // imagedata/OtherPatientIDs is switched by JobDescription/OtherPatientIDsEnabled. An empty
    // switch key, as for KVP, means that the value has no switch.
    EXPECT_EQ(str(data.otherPatientIds.getKeyEnable()), "JobDescription/OtherPatientIDsEnabled");
    EXPECT_TRUE(data.kvp.getKeyEnable().isEmpty());
    EXPECT_TRUE(data.xRayStationId.isIniExport());
    EXPECT_FALSE(data.contentTime.isIniExport());
}

TEST_F(ImageDataTest, CopiesAndAssignmentsOwnTheirValues)
{
    ImageData source;
    // The load comes before kvp is made Fixed, as a fixed value would keep its default "60" and
    // not take the "70" of the settings.
    source.loadFromDataBase();
    source.setUuid(17);
    source.setFilename(QStringLiteral("KF000017.png"));
    // Differs from the modifier a new record has, so a copy that left the modifier out would show.
    source.kvp.getRecord().modifier = ZQUi::Fixed;

    // Compares contents only. The pointers in the two lists must differ, which is checked
    // separately below.
    const auto sameAsSource = [&](const ImageData &d) {
        EXPECT_EQ(texts(d), texts(source));
        EXPECT_EQ(d.getUuid(), 17);
        EXPECT_EQ(str(d.getFilename()), "KF000017.png");
        for (int i = 0; i < 26; ++i) {
            const ImageDataValue &a = *d.getValues()[i];
            const ImageDataValue &b = *source.getValues()[i];
            EXPECT_EQ(a.getSectionKeyValue(), b.getSectionKeyValue()) << i;
            EXPECT_EQ(a.getKeyEnable(), b.getKeyEnable()) << i;
            EXPECT_EQ(a.isIniExport(), b.isIniExport()) << i;
            EXPECT_EQ(a.getRecord().format, b.getRecord().format) << i;
            EXPECT_EQ(a.getRecord().modifier, b.getRecord().modifier) << i;
        }
    };
    ImageData copy(source);
    sameAsSource(copy);
    // Constructed first and assigned on the next line, so that the assignment operator runs; an
    // initialisation with = would call the copy constructor again.
    ImageData assigned;
    assigned = source;
    sameAsSource(assigned);

    // The copy's list points at its own members.
    EXPECT_EQ(copy.getValues()[0], &copy.patientId);
    // Copy and assigned record are each changed in one value, and the source must still hold the
    // loaded text. A list of pointers copied as it stands would leave the copy pointing at the
    // source's members.
    copy.patientId.setValue("changed");
    assigned.patientLastName.setValue("changed");
    EXPECT_EQ(str(source.patientId.getRecord().value), "P-4711");
    EXPECT_EQ(str(source.patientLastName.getRecord().value), "Doe");

    // Through QVariants and a growing list, as screens pass them.
    QList<ImageData> list;
    // Forty appends make the list move its elements to larger storage several times, which is
    // where pointers to members would go stale. The uuid set on each element shows later that none
    // was mixed up or shared.
    for (int i = 0; i < 40; ++i) {
        list.append(source);
        list.back().setUuid(i);
    }
    const QVariant carried = QVariant::fromValue(list);
    EXPECT_STREQ(carried.typeName(), "QList<ImageData>");
    EXPECT_TRUE(QMetaType::fromName("ImageData").isValid());
    const QList<ImageData> back = carried.value<QList<ImageData>>();
    ASSERT_EQ(back.size(), 40);
    for (int i = 0; i < 40; ++i) {
        // Index 12 is KVP. Its list entry must be the address of this element's own member after
        // the way into the QVariant and out again.
        EXPECT_EQ(back[i].getValues()[12], &back[i].kvp) << i;
        EXPECT_EQ(back[i].getUuid(), i);
    }
    EXPECT_EQ(texts(back[39]), texts(source));
}

TEST_F(ImageDataTest, LoadFromTheSettingsUnderTheJobSwitches)
{
    // Everything listed: a value comes in when it has no switch or its
    // switch is a non-zero number.
    ImageData data;
    // Without an argument the whole record is loaded, the same result as with "*" in the key list
    // below.
    data.loadFromDataBase();
    const Texts all{"P-4711",
                    "Doe",
                    "John",
                    "01.02.1990",
                    "F",
                    "1",
                    "Bissflügel",
                    "", // OtherPatientIDs: switch 0 (ImageComments' is 1)
                    "", // ResponsiblePerson: switch "yes"
                    "", // PatientSexNeutered: no switch in the settings
                    "JAW.UPPER.12,JAW.LOWER.7",
                    "7",
                    "70",
                    "125",
                    "1.25",
                    "Raum B",
                    "9",
                    "101500",
                    "20261227",
                    "/mnt/card/img.png",
                    "/mnt/card/thumb.png",
                    "/mnt/card/small.png",
                    "10",
                    "60000",
                    "3000",
                    "49"};
    EXPECT_EQ(texts(data), all);

    struct Case {
        const char *name;
        // Full keys, section and name, as getSectionKeyValue() returns them.
        QStringList keys;
        Texts expected;
    };
    Texts onlyKvp(26);
    onlyKvp[12] = "70";
    Texts idOnly(26);
    idOnly[0] = "P-4711";
    // Keys match as a whole and by case, so "KVP" and "imagedata/kvp" load nothing. Being listed
    // does not override the switch: of PatientID and OtherPatientIDs only "P-4711" arrives,
    // because the switch of the second is 0. A "*" anywhere in the list stands for all values.
    const Case cases[] = {
        {"empty list", {}, Texts(26)},
        {"one key", {"imagedata/KVP"}, onlyKvp},
        {"key in another case", {"imagedata/kvp"}, Texts(26)},
        {"key without section", {"KVP"}, Texts(26)},
        {"switch on and off", {"imagedata/PatientID", "imagedata/OtherPatientIDs"}, idOnly},
        {"all with *", {"imagedata/KVP", "*"}, all},
    };
    for (const Case &c : cases) {
        ImageData d;
        // Fills the record first, so that the second load has something to clear. Values that are
        // not listed end up empty and do not return to their defaults: the empty list also removes
        // the "O", "0" and "60" of a new record.
        d.loadFromDataBase();
        d.loadFromDataBase(c.keys);
        EXPECT_EQ(texts(d), c.expected) << c.name;
    }

    // A fixed value keeps its text through the clearing and the load.
    ImageData fixed;
    // The default "60" differs from the "70" in the settings, so both a clearing and an
    // overwriting would be noticed.
    fixed.kvp.getRecord().modifier = ZQUi::Fixed;
    fixed.loadFromDataBase({});
    EXPECT_EQ(str(fixed.kvp.getRecord().value), "60");
    fixed.loadFromDataBase();
    EXPECT_EQ(str(fixed.kvp.getRecord().value), "60");
    // An ordinary value of the same record does take its setting, which proves that the load ran.
    EXPECT_EQ(str(fixed.exposureTime.getRecord().value), "125");
}

TEST_F(ImageDataTest, JobDescriptionIni)
{
    struct Case {
        const char *last, *first, *birth, *pregnancy;
        const char *name, *date, *code;
    };
    // The names are joined with "^" only when there is a first name, so "Doe" stays bare while a
    // lone "John" becomes "^John". A birth date is rewritten from dd.MM.yyyy to yyyyMMdd, and text
    // in another form, such as 1990-02-01, is written empty. Any pregnancy number but 0 gives 3,
    // so "2" does too; "0" and the empty text give 1. The JSON differs here and writes 4 for an
    // empty status.
    const Case cases[] = {
        {"Doe", "", "01.02.1990", "1", "Doe", "19900201", "3"},
        {"Doe", "John", "1990-02-01", "0", "Doe^John", "", "1"},
        {"", "John", "", "", "^John", "", "1"},
        {"Müller", "", "31.12.2000", "2", "Müller", "20001231", "3"},
    };
    for (const Case &c : cases) {
        ImageData data;
        data.patientLastName.setValue(c.last);
        data.patientFirstName.setValue(c.first);
        data.patientBirthDate.setValue(c.birth);
        data.pregnancyStatus.setValue(c.pregnancy);
        data.xRayStationId.setValue("3");
        // Set only so that its absence from the INI can be checked.
        data.pathImage.setValue("/mnt/card/img.png");
        ini2 ini;
        data.toIni2(ini);
        char buffer[1024] = {};
        // The same buffer serves all the reads, so the return code is checked each time; after a
        // failed read it could still hold the text of an earlier key.
        EXPECT_EQ(ini.get("", "PatientName", buffer), 0);
        EXPECT_STREQ(buffer, c.name) << c.last << "/" << c.first;
        EXPECT_EQ(ini.get("", "PatientBirthDate", buffer), 0);
        EXPECT_STREQ(buffer, c.date) << c.birth;
        EXPECT_EQ(ini.get("", "PregnancyStatus", buffer), 0);
        EXPECT_STREQ(buffer, c.code) << c.pregnancy;
        EXPECT_EQ(ini.get("", "XRayStationID", buffer), 0);
        EXPECT_STREQ(buffer, "3");
        // The two calls count differently: get returns 0 when it has read the key, find returns 0
        // when the key is not there.
        EXPECT_EQ(ini.find("", "PatientFirstName"), 0);
        EXPECT_EQ(ini.find("", "PathImage"), 0) << "only the job's values are written";
    }

    // The third name part, "X", has no place in the record and is dropped.
    const char text[] = "PatientName=Doe^John^X\nPatientBirthDate=19900201\nPregnancyStatus=3\n"
                        "PathImage=/mnt/card/img.png\nKVP=80\n";
    // sizeof counts the terminating zero of the array, so the length handed over includes it.
    const ini2 ini(text, int(sizeof text));
    ImageData data;
    data.patientId.setValue("old");
    data.fromIni2(ini);
    EXPECT_EQ(str(data.patientLastName.getRecord().value), "Doe");
    EXPECT_EQ(str(data.patientFirstName.getRecord().value), "John");
    EXPECT_EQ(str(data.patientBirthDate.getRecord().value), "01.02.1990");
    EXPECT_EQ(str(data.pregnancyStatus.getRecord().value), "1");
    // Reading accepts more than writing: PathImage is taken from an INI although toIni2 does not
    // put it into one.
    EXPECT_EQ(str(data.pathImage.getRecord().value), "/mnt/card/img.png");
    EXPECT_EQ(str(data.kvp.getRecord().value), "80");
    EXPECT_TRUE(data.patientId.getRecord().value.isEmpty()) << "a missing key empties its value";

    const char other[] = "PatientName=\nPregnancyStatus=1\nPatientBirthDate=1990\n";
    // Read into the same record, so "Doe", pregnancy "1" and the birth date from the first text
    // have to be replaced. Code 1 turns into "0", and "1990" is no full date and leaves the value
    // empty.
    data.fromIni2(ini2(other, int(sizeof other)));
    EXPECT_TRUE(data.patientLastName.getRecord().value.isEmpty());
    EXPECT_EQ(str(data.pregnancyStatus.getRecord().value), "0");
    EXPECT_TRUE(data.patientBirthDate.getRecord().value.isEmpty());
}

TEST_F(ImageDataTest, PatientMembersOfTheJson)
{
    struct Write {
        const char *last, *first, *name;
    };
    for (const Write &w : {Write{"Doe", "John", "Doe^John"}, Write{"Doe", "", "Doe"}, Write{"", "John", "^John"}}) {
        ImageData data;
        data.patientLastName.setValue(w.last);
        data.patientFirstName.setValue(w.first);
        EXPECT_EQ(str(jsonOf(data).value("PatientName").toString()), w.name);
    }
    struct Read {
        const char *json, *last, *first;
    };
    // Only the first two parts of the name are used, "Jr" is lost. A number is turned into text
    // and taken as the last name, and a missing member empties both names.
    for (const Read &r :
         {Read{R"({"PatientName":"Doe^John^Jr"})", "Doe", "John"}, Read{R"({"PatientName":"^John"})", "", "John"},
          Read{R"({"PatientName":"Doe"})", "Doe", ""}, Read{R"({"PatientName":7})", "7", ""}, Read{"{}", "", ""}}) {
        const ImageData data = read(r.json);
        EXPECT_EQ(str(data.patientLastName.getRecord().value), r.last) << r.json;
        EXPECT_EQ(str(data.patientFirstName.getRecord().value), r.first) << r.json;
    }

    // Birth dates in the record's format and the DICOM form.
    struct Date {
        const char *stored, *written;
    };
    // The middle case does not survive the round trip: 1990-02-01 is not in the record's format,
    // goes out as an empty text and comes back empty.
    for (const Date &d : {Date{"01.02.1990", "19900201"}, Date{"1990-02-01", ""}, Date{"", ""}}) {
        ImageData data;
        data.patientBirthDate.setValue(d.stored);
        const QJsonObject json = jsonOf(data);
        EXPECT_EQ(str(json.value("PatientBirthDate").toString()), d.written) << d.stored;
        ImageData back;
        back.fromJson(QJsonDocument(json).toJson());
        EXPECT_EQ(str(back.patientBirthDate.getRecord().value), d.written[0] ? d.stored : "") << d.stored;
    }
    // Texts that are no date of the stored form leave the birth date empty.
    for (const char *bad : {"1990", "19901302", "19900230", "1990020x", "+1990020", "199002011"}) {
        // Each text fails for a different reason: too short, month 13, 30 February, a letter as
        // the last character, a sign that fills up the eight characters, and nine digits. The sign
        // matters because a plain conversion to a number would accept it.
        const std::string json = std::string(R"({"PatientBirthDate":")") + bad + "\"}";
        EXPECT_TRUE(read(json.c_str()).patientBirthDate.getRecord().value.isEmpty()) << bad;
    }

    // The pregnancy codes: 1 not pregnant, 3 pregnant, 4 unknown.
    struct Pregnancy {
        const char *stored;
        int code;
    };
    // A text that is no number, empty or "ja", is written as 4, so the JSON keeps unknown apart
    // from not pregnant.
    for (const Pregnancy &p : {Pregnancy{"1", 3}, Pregnancy{"0", 1}, Pregnancy{"", 4}, Pregnancy{"ja", 4}}) {
        ImageData data;
        data.pregnancyStatus.setValue(p.stored);
        const QJsonValue code = jsonOf(data).value("PregnancyStatus");
        EXPECT_TRUE(code.isDouble()) << p.stored;
        EXPECT_EQ(code.toInt(), p.code) << p.stored;
    }
    struct Code {
        const char *json, *status;
    };
    // Code 3 counts as a number or as a text. The other codes listed and a missing member give
    // "0", so the "1" set beforehand is overwritten. Code 4 therefore does not come back as
    // unknown.
    for (const Code &c :
         {Code{R"({"PregnancyStatus":3})", "1"}, Code{R"({"PregnancyStatus":"3"})", "1"},
          Code{R"({"PregnancyStatus":1})", "0"}, Code{R"({"PregnancyStatus":4})", "0"}, Code{"{}", "0"}}) {
        ImageData data;
        data.pregnancyStatus.setValue("1");
        data.fromJson(c.json);
        EXPECT_EQ(str(data.pregnancyStatus.getRecord().value), c.status) << c.json;
    }

    // Other ids: one element written, read back as the text.
    ImageData ids;
    ids.otherPatientIds.setValue("OP-9");
    const QJsonObject json = jsonOf(ids);
    EXPECT_EQ(json.value("OtherPatientIDs").toArray(), QJsonArray{"OP-9"});
    EXPECT_EQ(str(read(QJsonDocument(json).toJson()).otherPatientIds.getRecord().value), "OP-9");
    EXPECT_EQ(str(read(R"({"OtherPatientIDs":"OP-1"})").otherPatientIds.getRecord().value), "OP-1");
    // The elements of an array are joined with a comma, a bare text is taken as it is, and an
    // empty array empties the value.
    EXPECT_EQ(str(read(R"({"OtherPatientIDs":["A","B"]})").otherPatientIds.getRecord().value), "A,B");
    EXPECT_TRUE(read(R"({"OtherPatientIDs":[]})").otherPatientIds.getRecord().value.isEmpty());
}

TEST_F(ImageDataTest, ObjectAndNumbersOfTheJson)
{
    struct Objects {
        const char *stored;
        QJsonArray written;
    };
    // The text is split at the commas and the number after the last dot of each part is written:
    // "A.12,B.C.7,X" gives 12 and 7. Parts without a number, such as "X" or the gap in "12,,3",
    // are skipped and not written as 0.
    for (const Objects &o : {Objects{"A.12,B.C.7,X", {12, 7}}, Objects{"", {}}, Objects{"12,,3", {12, 3}}}) {
        ImageData data;
        data.legacyObjectTypeId.setValue(o.stored);
        EXPECT_EQ(jsonOf(data).value("LegacyObjectTypeID").toArray(), o.written) << o.stored;
    }
    struct ObjectsRead {
        const char *json, *text;
    };
    // Unlike most members, this one keeps its earlier text when it is missing or of the wrong
    // kind; a text "12" and the fraction 1.5 both count as wrong. An empty array is a valid value
    // and does empty it.
    for (const ObjectsRead &o :
         {ObjectsRead{R"({"LegacyObjectTypeID":[12,7]})", "12,7"}, ObjectsRead{R"({"LegacyObjectTypeID":[]})", ""},
          ObjectsRead{R"({"LegacyObjectTypeID":12})", "12"}, ObjectsRead{R"({"LegacyObjectTypeID":"12"})", "old"},
          ObjectsRead{R"({"LegacyObjectTypeID":1.5})", "old"}, ObjectsRead{"{}", "old"}}) {
        ImageData data;
        data.legacyObjectTypeId.setValue("old");
        data.fromJson(o.json);
        EXPECT_EQ(str(data.legacyObjectTypeId.getRecord().value), o.text) << o.json;
    }

    // Integers and reals written as numbers, 0 when the text is none.
    ImageData data;
    data.xRayTubeCurrent.setValue("7");
    data.kvp.setValue("60");
    data.exposureTime.setValue("zehn");
    data.doseProduct.setValue("1.25");
    data.xRayStationName.setValue("Raum A");
    const QJsonObject json = jsonOf(data);
    EXPECT_EQ(json.value("XRayTubeCurrent"), QJsonValue(7));
    EXPECT_EQ(json.value("KVP"), QJsonValue(60.0));
    EXPECT_EQ(json.value("ExposureTime"), QJsonValue(0));
    EXPECT_EQ(json.value("ImageAndFluoroscopyAreaDoseProduct"), QJsonValue(1.25));
    // The real 60.0 comes back as "60", so a whole number survives the round trip without gaining
    // decimals.
    EXPECT_EQ(str(read(QJsonDocument(json).toJson()).kvp.getRecord().value), "60");
    // Only the job's members go out.
    EXPECT_EQ(json.keys(), (QStringList{"ExposureTime", "ImageAndFluoroscopyAreaDoseProduct", "ImageComments", "KVP",
                                        "LegacyObjectTypeID", "OtherPatientIDs", "PatientBirthDate", "PatientID",
                                        "PatientName", "PatientSex", "PatientSexNeutered", "PregnancyStatus",
                                        "ResponsiblePerson", "XRayStationName", "XRayTubeCurrent"}));
    // JSON has no form for infinity or not-a-number, and 1e999 is beyond the range of a double, so
    // all three are written as 0.
    for (const char *text : {"inf", "nan", "1e999"}) {
        data.kvp.setValue(text);
        EXPECT_EQ(jsonOf(data).value("KVP"), QJsonValue(0.0)) << text;
    }

    // The text rule of the members read.
    struct Text {
        const char *value, *text;
    };
    // Whole numbers are written without decimals or exponent, also beyond 32 bits as in
    // 1234567890123. Fractions are rounded enough to hide binary noise: 0.30000000000000004 gives
    // "0.3". Null, arrays and objects give an empty text.
    for (const Text &t : {Text{"60.0", "60"}, Text{"0.30000000000000004", "0.3"}, Text{"-7", "-7"},
                          Text{"1234567890123", "1234567890123"}, Text{"true", "true"}, Text{"false", "false"},
                          Text{"null", ""}, Text{"[1]", ""}, Text{"{\"a\":1}", ""}, Text{"\"80 kV\"", "80 kV"}}) {
        // The value is put into the JSON unquoted, so a case that means a text carries its own
        // quotes.
        const QByteArray json = QByteArray(R"({"KVP":)") + t.value + "}";
        EXPECT_EQ(str(read(json).kvp.getRecord().value), t.text) << t.value;
    }
}

TEST_F(ImageDataTest, ControllerMembersOfTheJson)
{
    // The three paths count only inside AdditionalScanInfo. XRayStationID is there to be ignored,
    // as the record takes its number from the station's name, and Presentation stands for a member
    // the record does not know.
    const QByteArray json = R"({"ContentTime":"101500","ContentDate":"20261227","SmallestRelevantPixelValue":10,
        "LargestRelevantPixelValue":60000,"AverageRelevantPixelValue":3000.5,"AcquisitionModeID":49,
        "AdditionalScanInfo":{"PathImage":"/mnt/card/a.png","PathImageThumb":"/mnt/card/a_t.png",
        "PathImageSmall":"/mnt/card/a_s.png"},"XRayStationID":5,"Presentation":{"x":1}})";
    ImageData data;
    data.setUuid(3);
    data.setFilename(QStringLiteral("name"));
    ASSERT_EQ(data.fromJson(json), 0);
    // Members missing from the JSON are emptied, including the defaults "O" and "60"; only
    // PregnancyStatus falls back to "0". Entry 16 is empty although the JSON says 5.
    EXPECT_EQ(texts(data), (Texts{"",
                                  "",
                                  "",
                                  "",
                                  "",
                                  "0",
                                  "",
                                  "",
                                  "",
                                  "",
                                  "",
                                  "",
                                  "",
                                  "",
                                  "",
                                  "",
                                  "",
                                  "101500",
                                  "20261227",
                                  "/mnt/card/a.png",
                                  "/mnt/card/a_t.png",
                                  "/mnt/card/a_s.png",
                                  "10",
                                  "60000",
                                  "3000.5",
                                  "49"}));
    // Uuid and file name are not part of the JSON and outlast the read.
    EXPECT_EQ(data.getUuid(), 3);
    EXPECT_EQ(str(data.getFilename()), "name");

    // Without the scan information the paths are empty.
    data.fromJson(R"({"PathImage":"/mnt/card/top.png"})");
    EXPECT_TRUE(data.pathImage.getRecord().value.isEmpty());
    EXPECT_TRUE(data.pathImageThumb.getRecord().value.isEmpty());

    // The software versions only when asked.
    EXPECT_FALSE(jsonOf(data, false).contains("SoftwareVersions"));
    // The entry is program name, "^" and version; without a version in the settings nothing
    // follows the "^".
    EXPECT_EQ(jsonOf(data, true).value("SoftwareVersions").toArray(), QJsonArray{"lantGui-App^"});
    GenericValueRecord version;
    version.value = QStringLiteral("2.4.1");
    ASSERT_TRUE(db()->insert(QStringLiteral("Device/VersionGui"), version));
    // The same record now writes the new version, so it is looked up at each call and not kept in
    // the record.
    EXPECT_EQ(jsonOf(data, true).value("SoftwareVersions").toArray(), QJsonArray{"lantGui-App^2.4.1"});
    // Takes the setting out of the shared database again, by the id that the record holds after
    // the insert.
    db()->remove(version.id);
}

TEST_F(ImageDataTest, EmptyOrBrokenJsonChangesNothing)
{
    ImageData data;
    // A filled record, so that any value cleared before the parsing fails would show.
    data.loadFromDataBase();
    data.legacyObjectTypeId.setValue("12");
    const Texts before = texts(data);
    MessageCapture log;
    // The text with the leading zero byte needs its explicit length, as the constructor would
    // otherwise stop at that byte and make it a second empty input. This gives one empty input and
    // three that do not parse, matching the message counts below.
    for (const QByteArray &json : {QByteArray(), QByteArray("{"), QByteArray("\0{}", 3), QByteArray("not json")}) {
        EXPECT_EQ(data.fromJson(json), -1) << json.constData();
        EXPECT_EQ(texts(data), before);
    }
    EXPECT_EQ(log.containing(QStringLiteral("ImageData::fromJson data size is 0!")).size(), 1);
    EXPECT_EQ(log.containing(QStringLiteral("ImageData::fromJson parsing FAILED")).size(), 3);

    // A top level that is no object reads as one without members.
    EXPECT_EQ(data.fromJson("[]"), 0);
    Texts emptied(26);
    emptied[5] = "0";   // PregnancyStatus
    emptied[10] = "12"; // LegacyObjectTypeID stays
    // With no station name there is nothing to look up, so the number from the settings remains.
    emptied[16] = "9";  // XRayStationID stays
    EXPECT_EQ(texts(data), emptied);
    // The controller's text with its zero byte.
    EXPECT_EQ(data.fromJson(QByteArray("{\"PatientID\":\"Z\"}\0", 17)), 0);
    EXPECT_EQ(str(data.patientId.getRecord().value), "Z");

    // A fixed value keeps its text.
    data.patientSex.getRecord().modifier = ZQUi::Fixed;
    data.fromJson(R"({"PatientSex":"M"})");
    // The text was already empty when the value was made fixed, so the "M" must not come in.
    EXPECT_TRUE(data.patientSex.getRecord().value.isEmpty());
}

TEST_F(ImageDataTest, NoPatientValueInTheLog)
{
    ImageData data;
    data.loadFromDataBase();
    // Created after the load, as the test is about the messages of toJson and fromJson.
    MessageCapture log;
    QByteArray json;
    data.toJson(json, true);
    ImageData back;
    ASSERT_EQ(back.fromJson(json), 0);
    // Shows that the patient's name did pass through both calls, without which its absence from
    // the log would prove nothing.
    EXPECT_EQ(str(back.patientLastName.getRecord().value), "Doe");
    const QStringList lines = log.all();
    // toJson must have logged its line; with an empty log the loop below would pass without
    // checking anything.
    EXPECT_EQ(lines.filter(QStringLiteral("ImageData::toJson: ")).size(), 1);
    // "1990" occurs in both forms of the birth date, 01.02.1990 and 19900201. "Bissfl" ends before
    // the umlaut, so the search does not depend on how that letter is encoded.
    for (const QString &line : lines)
        for (const char *secret : {"P-4711", "Doe", "John", "1990", "Bissfl"})
            EXPECT_FALSE(line.contains(QLatin1String(secret))) << str(line);
}

TEST_F(ImageDataTest, StationsOfTheSettings)
{
    QMap<int, XRayLocation> stations = ScannerXRayLocEditScreen::getLocations();
    // Fatal and ahead of the accesses, because operator[] of the map adds an empty station for a
    // number that is missing.
    ASSERT_EQ(stations.keys(), (QList<int>{1, 3}));
    const XRayLocation &a = stations[1];
    EXPECT_EQ(str(a.getName()), "Raum A");
    EXPECT_EQ(str(a.getCurrent()), "7");
    EXPECT_EQ(str(a.getVoltage()), "65");
    EXPECT_EQ(str(a.getExposure()), "100");
    EXPECT_EQ(str(a.getDose()), "1.5");
    EXPECT_FALSE(a.isNew);
    EXPECT_EQ(str(stations[3].getName()), "Raum B");
    // A station may lack single settings; what is missing reads as an empty text.
    EXPECT_TRUE(stations[3].getCurrent().isEmpty());

    // The station number from the name: exact, the lower number of two
    // stations of one name; no match or no name keeps the earlier number.
    GenericValueRecord twin, nameless;
    twin.value = QStringLiteral("Raum B");
    nameless.value = QStringLiteral("50");
    ASSERT_TRUE(db()->insert(QStringLiteral("XrayLocations/XRayStationName_12"), twin));
    // The station number is the ending of the key, and any one setting is enough: KVP_20 alone
    // creates station 20, which has no name.
    ASSERT_TRUE(db()->insert(QStringLiteral("XrayLocations/KVP_20"), nameless));
    struct Case {
        const char *name, *id;
    };
    // "Raum B" now belongs to stations 3 and 12 and gives 3. The empty name must not match the
    // nameless station 20. The XRayStationID of 8 in the JSON is not used in any of the cases.
    for (const Case &c :
         {Case{"Raum A", "1"}, Case{"Raum B", "3"}, Case{"raum b", "old"}, Case{"Raum C", "old"}, Case{"", "old"}}) {
        ImageData data;
        data.xRayStationId.setValue("old");
        const QByteArray json = QJsonDocument(QJsonObject{{"XRayStationName", c.name}, {"XRayStationID", 8}}).toJson();
        ASSERT_EQ(data.fromJson(json), 0);
        EXPECT_EQ(str(data.xRayStationName.getRecord().value), c.name);
        EXPECT_EQ(str(data.xRayStationId.getRecord().value), c.id) << c.name;
    }
    EXPECT_EQ(ScannerXRayLocEditScreen::getLocations().keys(), (QList<int>{1, 3, 12, 20}));
    // Removed before the settings are saved below, so that only stations 1 and 3 are put back at
    // the end.
    db()->remove(twin.id);
    db()->remove(nameless.id);

    // Without stations: an empty map, and the settings as they were after.
    QList<QPair<QString, GenericValueRecord>> saved;
    for (const QString &key : db()->allKeys(QStringLiteral("XrayLocations"))) {
        // The record is kept before its key is removed, since the restore needs both the key and
        // the contents.
        saved.append({key, db()->find(key)});
        db()->remove(db()->id(key));
    }
    EXPECT_TRUE(ScannerXRayLocEditScreen::getLocations().isEmpty());
    for (auto &entry : saved)
        db()->insert(entry.first, entry.second);
    // Confirms that the shared database again holds the two stations the other tests expect.
    EXPECT_EQ(ScannerXRayLocEditScreen::getLocations().keys(), (QList<int>{1, 3}));
}

} // namespace
