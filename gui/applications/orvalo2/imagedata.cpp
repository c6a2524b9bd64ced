#include "imagedata.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QVariant>

#include "propertydatabase.h"

int ImageData::fromJson(const QByteArray &data)
{
    if (data.isEmpty()) {
        qWarning() << "ImageData::fromJson data size is 0!";
        return -1;
    }
    // The controller's string values end with a zero byte.
    const int length = int(qstrnlen(data.constData(), size_t(data.size())));
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data.left(length), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        qWarning() << "ImageData::fromJson parsing FAILED";
        return -1;
    }
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it)
        m_values.insert(it.key(), it.value());
    return 0;
}

void ImageData::toJson(QByteArray &out, bool withSoftwareVersions) const
{
    QJsonObject object = m_values;
    object.remove(QStringLiteral("SoftwareVersions"));
    if (withSoftwareVersions) {
        const QString version = PropertyDatabase::getInstance()->find(QStringLiteral("Device/VersionGui")).value;
        object.insert(QStringLiteral("SoftwareVersions"), QJsonArray{QStringLiteral("lantGui-App^") + version});
    }
    out = QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QString ImageData::valueText(const QString &key) const
{
    return m_values.value(key).toVariant().toString();
}
