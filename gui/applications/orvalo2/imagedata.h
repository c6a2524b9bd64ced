// The metadata of one image (patient, acquisition, device) as one flat JSON
// object, and the scanner's id of the stored image. This is the part the
// scanner command layer needs: JSON in and out and the image id.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QMetaType>

class ImageData
{
public:
    ImageData() = default;

    // Parses the JSON object into the record: 0, or -1 (with a log line)
    // when the data is empty, not JSON or not an object.
    int fromJson(const QByteArray &data);
    // The record as JSON text; with the flag the user interface's software
    // version ("SoftwareVersions") is included.
    void toJson(QByteArray &out, bool withSoftwareVersions) const;

    void setUuid(int id) { m_uuid = id; }
    int getUuid() const { return m_uuid; }

    // The members of the object ("PatientID", "PatientName", ...).
    QJsonObject values() const { return m_values; }
    void setValue(const QString &key, const QJsonValue &value) { m_values.insert(key, value); }
    QString valueText(const QString &key) const;

private:
    QJsonObject m_values;
    int m_uuid = 0;
};

Q_DECLARE_METATYPE(ImageData)
