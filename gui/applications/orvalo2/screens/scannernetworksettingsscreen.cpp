/*
 * Copies seven entries of the scanner's network file into settings of the property database and
 * back again. Reading fetches the text through the command layer, keeps it as a document in the
 * static _data and updates the database from it. Writing goes the other way: the values come from
 * the database, are checked, set into a copy of _data, sent to the device and applied. As _data is
 * shared by all instances and is the base for writing, a successful read has to come before a
 * write.
 */
#include "scannernetworksettingsscreen.h"

#include <QByteArray>
#include <QDebug>
#include <QRegularExpression>
#include <QTextCodec>

#include "abstractconnector.h"
#include "conf.h"
#include "dcpvrocommand.h"
#include "languagemanager.h"
#include "messagescreen.h"
#include "propertydatabase.h"
#include "screenmanager.h"

REGISTER_SCREEN(ScannerNetworkSettingsScreen)

conf *ScannerNetworkSettingsScreen::_data = nullptr;

namespace {

struct NetworkKey {
    const char *file;
    const char *property;
};

// The order matters when several values are bad: refusedSetting walks this table and reports the
// first one it meets.
const NetworkKey Keys[] = {{"location", "network/name"}, {"interface", "network/interface"},
                           {"dhcp", "network/dhcp"},     {"addr1", "network/addr"},
                           {"mask1", "network/netmask"}, {"gateway", "network/gateway"},
                           {"mac", "network/mac"}};

// A value ends at 1023 characters (the buffer's terminator after them).
constexpr int ValueBufferSize = 1024;

bool isKey(const NetworkKey &key, const char *name)
{
    return qstrcmp(key.file, name) == 0;
}

// Null when there is no such connector or it is of another type, so callers test the result before
// use.
DcpVroCommand *command()
{
    return qobject_cast<DcpVroCommand *>(AbstractConnector::instance(QStringLiteral("Command")));
}

QTextCodec *languageCodec()
{
    return LanguageManager::getInstance()->codecForLanguage(QString());
}

// What the set-up script could take for its own syntax.
bool holdsShellCharacter(const QString &value)
{
    // The control category includes line feeds, which would otherwise split one value over two
    // lines of the file.
    for (const QChar c : value)
        if (c == QLatin1Char('"') || c == QLatin1Char('\\') || c == QLatin1Char('$') || c == QLatin1Char('`') ||
            c == QLatin1Char('#') || c.category() == QChar::Other_Control)
            return true;
    return false;
}

bool isDottedIpv4(const QString &value)
{
    static const QRegularExpression form(QStringLiteral("^([0-9]{1,3})\\.([0-9]{1,3})\\.([0-9]{1,3})\\.([0-9]{1,3})$"));
    const QRegularExpressionMatch m = form.match(value);
    if (!m.hasMatch())
        return false;
    for (int i = 1; i <= 4; ++i)
        if (m.captured(i).toInt() > 255)
            return false;
    return true;
}

bool isAcceptable(const NetworkKey &key, const QString &value)
{
    // Has to come first: "$" in the patterns used below also matches before a final line feed, and
    // this test has already refused such a value.
    if (holdsShellCharacter(value))
        return false;
    if (isKey(key, "interface")) {
        static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9._-]{1,15}$"));
        return name.match(value).hasMatch();
    }
    // Empty is allowed here, unlike for the interface, whose pattern asks for at least one
    // character. Name, dhcp and mac have no rule beyond the character test above.
    if (isKey(key, "addr1") || isKey(key, "mask1") || isKey(key, "gateway"))
        return value.isEmpty() || isDottedIpv4(value);
    return true;
}

// The file's form of a setting.
QByteArray fileValue(const NetworkKey &key, const QString &value, QTextCodec *codec)
{
    // The counterpart of the decoding in readSettings: the same codec, and Latin-1 when there is
    // none, so that a name survives being written and read again.
    if (isKey(key, "location")) {
        const QString quoted = ScannerNetworkSettingsScreen::insertQuotes(value);
        return codec ? codec->fromUnicode(quoted) : quoted.toLatin1();
    }
    // Text that is no number converts to 0 and so gives "off", as an empty setting does.
    if (isKey(key, "dhcp"))
        return ScannerNetworkSettingsScreen::insertQuotes(value.toInt() != 0 ? QStringLiteral("on")
                                                                             : QStringLiteral("off"))
            .toUtf8();
    return ScannerNetworkSettingsScreen::insertQuotes(value).toUtf8();
}

} // namespace

QString ScannerNetworkSettingsScreen::removeQuotes(const QString &text)
{
    // The length test keeps a lone quote, which both starts and ends the text, from being taken
    // for a pair. Only the outer pair goes, so quotes further inside stay.
    if (text.size() > 1 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"')))
        return text.mid(1, text.size() - 2);
    return text;
}

QString ScannerNetworkSettingsScreen::insertQuotes(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QMap<QString, QString> ScannerNetworkSettingsScreen::readSettings(conf &data, QTextCodec *codec)
{
    QMap<QString, QString> settings;
    for (const NetworkKey &key : Keys) {
        // Without the key (or the unnamed section) the buffer is not
        // written: the setting is left out.
        char buffer[ValueBufferSize] = {0};
        if (data.get("", key.file, buffer) != 0)
            continue;
        // The length is bounded by the buffer less its last byte, so a value that fills the buffer
        // is still cut at 1023 bytes.
        const QByteArray raw(buffer, qsizetype(qstrnlen(buffer, sizeof buffer - 1)));
        QString converted;
        if (isKey(key, "location"))
            converted = removeQuotes(codec ? codec->toUnicode(raw) : QString::fromLatin1(raw));
        else if (isKey(key, "dhcp"))
            converted = removeQuotes(QString::fromUtf8(raw)) == QLatin1String("on") ? QStringLiteral("1")
                                                                                    : QStringLiteral("0");
        else
            converted = removeQuotes(QString::fromUtf8(raw));
        settings.insert(QString::fromLatin1(key.property), converted);
    }
    return settings;
}

QString ScannerNetworkSettingsScreen::refusedSetting(const QMap<QString, QString> &settings)
{
    // A setting missing from the map is tested as an empty text: that passes for an address but is
    // refused for the interface.
    for (const NetworkKey &key : Keys) {
        const QString property = QString::fromLatin1(key.property);
        if (!isAcceptable(key, settings.value(property)))
            return property;
    }
    return QString();
}

int ScannerNetworkSettingsScreen::writeSettings(conf &data, const QMap<QString, QString> &settings, QTextCodec *codec)
{
    // Tested before the first set, so a refusal changes nothing. A set that fails in the loop
    // leaves the earlier keys changed, which is why storeNetworkConfiguration passes in a copy.
    if (!refusedSetting(settings).isEmpty())
        return -1;
    for (const NetworkKey &key : Keys) {
        const QByteArray value = fileValue(key, settings.value(QString::fromLatin1(key.property)), codec);
        if (data.set("", key.file, value.constData()) < 0)
            return -1;
    }
    return 0;
}

bool ScannerNetworkSettingsScreen::updateNetworkConfiguration()
{
    DcpVroCommand *scanner = command();
    if (!scanner)
        return false;
    QByteArray bytes;
    if (scanner->getDeviceNetConfig(bytes) != 0) {
        qDebug() << "ScannerNetworkSettingsScreen::readNetworkConfiguration call getDeviceNetConfig() failed!";
        delete _data;
        _data = nullptr;
        return false;
    }
    qDebug().noquote() << "updateNetworkConfiguration"
                       << "Content: \"" + QString::fromUtf8(bytes) + "\"";
    // Cuts the received bytes at the first zero byte, so that the text and the size given to conf
    // agree.
    const QByteArray text(bytes.constData(), qsizetype(qstrnlen(bytes.constData(), size_t(bytes.size()))));
    delete _data;
    _data = new conf(text.constData(), int(text.size()));
    _data->useQuote(1);

    PropertyDatabase *db = PropertyDatabase::getInstance();
    // Only the keys found in the file are in the map, so the update loop leaves the settings of
    // absent keys alone.
    const QMap<QString, QString> settings = readSettings(*_data, languageCodec());
    for (auto it = settings.cbegin(); it != settings.cend(); ++it)
        db->update(db->find(it.key()), it.value());
    return true;
}

int ScannerNetworkSettingsScreen::storeNetworkConfiguration(QString *refused)
{
    // Cleared before the early returns, so that a non-empty text after the call means a refusal in
    // this call and not in an earlier one.
    if (refused)
        refused->clear();
    DcpVroCommand *scanner = command();
    if (!scanner || !_data)
        return -1;
    qDebug() << " applying deviceNetConfig";
    PropertyDatabase *db = PropertyDatabase::getInstance();
    QMap<QString, QString> settings;
    for (const NetworkKey &key : Keys) {
        const QString property = QString::fromLatin1(key.property);
        settings.insert(property, db->find(property).value);
    }
    // writeSettings tests again, but its -1 does not say which setting was at fault; here the key
    // can still be handed to the caller.
    const QString bad = refusedSetting(settings);
    if (!bad.isEmpty()) {
        qWarning() << "network configuration not written: the value of" << bad << "is refused";
        if (refused)
            *refused = bad;
        return -1;
    }
    // A copy, so that a failed write leaves the text last read as it was.
    const QByteArray before(_data->getBuffer(), _data->getSize() - 1);
    // The size is taken one short, here and for the text to be sent, which keeps the buffer's last
    // byte out of the text.
    conf changed(before.constData(), int(before.size()));
    changed.useQuote(1);
    if (writeSettings(changed, settings, languageCodec()) != 0) {
        qWarning() << "failed to write back network configuration";
        return -1;
    }
    QByteArray text(changed.getBuffer(), changed.getSize() - 1);
    if (scanner->setDeviceNetConfig(text) != 0) {
        qWarning() << "failed to write back network configuration";
        return -1;
    }
    // Replaced only once the device has taken the text. After a failed transfer _data still holds
    // what was last read, and after a good one the next write builds on what was just sent.
    delete _data;
    _data = new conf(text.constData(), int(text.size()));
    _data->useQuote(1);
    // Comes after the transfer because it works on the file just written; the 0 returned speaks
    // for the transfer alone.
    scanner->applyDeviceNetConfig();
    return 0;
}

void ScannerNetworkSettingsScreen::readNetworkConfiguration()
{
    m_unreadable = !updateNetworkConfiguration();
}

void ScannerNetworkSettingsScreen::screenInit(const QVariantMap &params)
{
    // The flag is tested after the base class has initialised, so a failed read during that call
    // still leads to the message.
    NetworkSettingsScreen::screenInit(params);
    if (!m_unreadable)
        return;
    // Where the scanner is reached, as it reports it ("TCP: 127.0.0.1").
    QString where = PropertyDatabase::getInstance()->find(QStringLiteral("ActiveInterface")).value.trimmed();
    if (where.startsWith(QLatin1String("TCP:")))
        where = where.mid(4).trimmed();
    QString text = tr("Die Netzwerkeinstellungen des Scanners konnten nicht gelesen werden.");
    if (!where.isEmpty())
        text += QLatin1Char(' ') + tr("Der Scanner ist erreichbar unter %1.").arg(where);
    replaceScreen(QStringLiteral("MessageScreen"), {{QStringLiteral("text"), MessageScreen::plain(text)},
                                                    {QStringLiteral("importance"), 5},
                                                    {QStringLiteral("buttons"), QStringLiteral(",,ButtonOk")}});
}

void ScannerNetworkSettingsScreen::writeNetworkConfiguration()
{
    QString refused;
    // The return value is not needed: only a refused value is shown to the user, and other
    // failures end at the test below.
    storeNetworkConfiguration(&refused);
    if (refused.isEmpty())
        return;
    // The settings go back to what the device holds, and the user is told
    // which one was refused.
    PropertyDatabase *db = PropertyDatabase::getInstance();
    const GenericValueRecord record = db->find(refused);
    // _data is not null here, since storeNetworkConfiguration names a refused setting only after
    // it has found a document to write to.
    const QMap<QString, QString> settings = readSettings(*_data, languageCodec());
    for (auto it = settings.cbegin(); it != settings.cend(); ++it)
        db->update(db->find(it.key()), it.value());
    // A setting without a label is named by its property key, so the message still says which one
    // it was.
    QString label = record.label.isEmpty() ? refused : LanguageManager::getInstance()->translateCommon(record.label);
    MessageScreen::open(tr("Der Wert fuer %1 ist ungueltig. Die Netzwerkeinstellungen wurden nicht geschrieben.")
                            .arg(MessageScreen::plain(label)),
                        5, QStringLiteral(",,ButtonOk"));
}
