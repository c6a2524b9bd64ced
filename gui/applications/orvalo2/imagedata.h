// The metadata of one image: patient, imaged object, X-ray station, the
// image's paths on the scanner, its grey-value statistics and scan mode.
//
// Each of the 26 values is an ImageDataValue: a full GenericValueRecord (the
// value text with its meta-information from the property meta-info file)
// with its key in the settings section "imagedata", the key of the switch
// that enables it in a scan job and an export flag. Before a scan a record
// is filled from the settings (loadFromDataBase) and sent to the controller
// as JSON; after a scan the command layer fills one record per stored image
// from the controller's JSON and sets its image id.
//
// Records are plain values (copies own their values) and travel inside
// QVariants as the meta types "ImageData" and "QList<ImageData>". Event-loop
// thread only. No log line of these classes shows a patient value.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include "genericvaluerecord.h"

class ini2;

class ImageDataValue {
public:
    // The value of key in section; with a non-empty key its record starts
    // as the meta-information of "section/key" (default value, label,
    // format, pattern, limits, ...), or as a default record when there is
    // none.
    ImageDataValue(const QString &section, const QString &key, const QString &keyEnable, bool iniExport);

    // The value text (its field value) and its meta-information.
    const GenericValueRecord &getRecord() const { return record; }
    // The same for a caller that changes the record's attributes (its
    // modifier, for one); the text goes through setValue.
    GenericValueRecord &getRecord() { return record; }
    const QString &getSection() const { return section; }
    // "imagedata/PatientID"; the key alone when the section is empty.
    const QString &getSectionKeyValue() const { return sectionKeyValue; }
    // "PatientID": also the member name in the JSON.
    const QString &getKeyValue() const { return keyValue; }
    // The settings key of the enable switch; empty when there is none.
    const QString &getKeyEnable() const { return keyEnable; }
    // Whether the value belongs to a scan job's description.
    bool isIniExport() const { return iniExport; }

    // Stores the text (UTF-8 in the first form) as the value, unless the
    // record is fixed (modifier 1): then nothing changes.
    void setValue(const char *text);
    void setValue(const QString &text);

private:
    GenericValueRecord record;
    QString section;
    QString sectionKeyValue;
    QString keyValue;
    QString keyEnable;
    bool iniExport;
};

class ImageData {
public:
    // The 26 values with their keys, switches, export flags and
    // meta-information defaults; image id 0, no file name.
    ImageData();
    // Copies own their values: the copy's value list points at its own
    // members. A copy consults no meta-information.
    ImageData(const ImageData &other);
    ImageData &operator=(const ImageData &other);
    ~ImageData() = default;

    void setUuid(int id) { uuid = id; }
    int getUuid() const { return uuid; }
    // Travels with copies; nothing in the program reads it back.
    void setFilename(const QString &name) { filename = name; }
    const QString &getFilename() const { return filename; }

    // The 26 values in their fixed order (PatientID first, AcquisitionModeID
    // last); every walk over the values uses this list.
    const QList<ImageDataValue *> &getValues() const { return values; }

    // Fills the values from the property database: each value is cleared,
    // then a value whose full key ("imagedata/KVP") is listed, or every
    // value when "*" is listed, takes the database text, provided it has
    // no switch or its switch reads as a non-zero decimal integer. Keys are
    // compared exactly. Fixed values keep their text.
    void loadFromDataBase(const QStringList &keys);
    void loadFromDataBase();

    // The record as the image metadata JSON the controller takes; the
    // user interface's software version ("SoftwareVersions") only with the
    // flag. Replaces out.
    void toJson(QByteArray &out, bool withSoftwareVersions) const;
    // Sets every value from the JSON (the controller's form: up to a zero
    // byte): 0, or -1 when the text is empty or no JSON, and the record is
    // then unchanged. Neither touches the image id or the file name.
    int fromJson(const QByteArray &json);

    // The exported values into the document's unnamed section, and all
    // values back from it (a scan job's description).
    void toIni2(ini2 &ini) const;
    void fromIni2(const ini2 &ini);

    // The values, public for the screens that show and edit them.
    ImageDataValue patientId;
    ImageDataValue patientLastName;
    ImageDataValue patientFirstName;
    ImageDataValue patientBirthDate;
    ImageDataValue patientSex;
    ImageDataValue pregnancyStatus;
    ImageDataValue imageComments;
    ImageDataValue otherPatientIds;
    ImageDataValue responsiblePerson;
    ImageDataValue patientSexNeutered;
    ImageDataValue legacyObjectTypeId;
    ImageDataValue xRayTubeCurrent;
    ImageDataValue kvp;
    ImageDataValue exposureTime;
    ImageDataValue doseProduct;
    ImageDataValue xRayStationName;
    ImageDataValue xRayStationId;
    ImageDataValue contentTime;
    ImageDataValue contentDate;
    ImageDataValue pathImage;
    ImageDataValue pathImageThumb;
    ImageDataValue pathImageSmall;
    ImageDataValue smallestPixelValue;
    ImageDataValue largestPixelValue;
    ImageDataValue averagePixelValue;
    ImageDataValue acquisitionModeId;

private:
    // With the flag the values of the table with their meta-information;
    // without it values with empty keys that consult none (for a copy,
    // which overwrites them).
    explicit ImageData(bool withKeys);
    // Points values at this record's own members.
    void initValues();

    int uuid = 0;
    QString filename;
    QList<ImageDataValue *> values;
};

Q_DECLARE_METATYPE(ImageData)
Q_DECLARE_METATYPE(QList<ImageData>)
