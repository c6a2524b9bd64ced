#include "scannernetworksettingsscreen.h"

#include <QByteArray>
#include <QDebug>
#include <QTextCodec>

#include "abstractconnector.h"
#include "conf.h"
#include "dcpvrocommand.h"
#include "languagemanager.h"
#include "propertydatabase.h"

conf *ScannerNetworkSettingsScreen::_data = nullptr;

namespace {

struct NetworkKey {
    const char *file;
    const char *property;
};

const NetworkKey Keys[] = {{"location", "network/name"}, {"interface", "network/interface"}, {"dhcp", "network/dhcp"},
                           {"addr1", "network/addr"},    {"mask1", "network/netmask"},      {"gateway", "network/gateway"},
                           {"mac", "network/mac"}};

// A value ends at 1023 characters (the buffer's terminator after them).
constexpr int ValueBufferSize = 1024;

} // namespace

QString ScannerNetworkSettingsScreen::removeQuotes(const QString &text)
{
    if (text.size() > 1 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"')))
        return text.mid(1, text.size() - 2);
    return text;
}

void ScannerNetworkSettingsScreen::updateNetworkConfiguration()
{
    auto *command = qobject_cast<DcpVroCommand *>(AbstractConnector::instance(QStringLiteral("Command")));
    if (!command)
        return;
    QByteArray bytes;
    if (command->getDeviceNetConfig(bytes) != 0) {
        qDebug() << "ScannerNetworkSettingsScreen::readNetworkConfiguration call getDeviceNetConfig() failed!";
        return;
    }
    qDebug().noquote() << "updateNetworkConfiguration" << "Content: \"" + QString::fromUtf8(bytes) + "\"";
    const QByteArray text(bytes.constData(), qsizetype(qstrnlen(bytes.constData(), size_t(bytes.size()))));
    delete _data;
    _data = new conf(text.constData(), int(text.size()));
    _data->useQuote(1);

    QTextCodec *codec = LanguageManager::getInstance()->codecForLanguage(QString());
    PropertyDatabase *db = PropertyDatabase::getInstance();
    for (const NetworkKey &key : Keys) {
        // The buffer stays empty when the file lacks the key: then the
        // setting keeps its value.
        char buffer[ValueBufferSize] = {0};
        if (_data->get("", key.file, buffer) != 0)
            continue;
        const QByteArray raw(buffer, qsizetype(qstrnlen(buffer, sizeof buffer - 1)));
        QString converted;
        if (qstrcmp(key.file, "location") == 0)
            converted = removeQuotes(codec ? codec->toUnicode(raw) : QString::fromLatin1(raw));
        else if (qstrcmp(key.file, "dhcp") == 0)
            converted = removeQuotes(QString::fromUtf8(raw)) == QLatin1String("on") ? QStringLiteral("1")
                                                                                    : QStringLiteral("0");
        else
            converted = removeQuotes(QString::fromUtf8(raw));
        const QString property = QString::fromLatin1(key.property);
        db->update(db->find(property), converted);
    }
}
