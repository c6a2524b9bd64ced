/*
 * Edits and reads a mode's ordered key-value list by linear search, in which the first entry of a
 * key decides. The setter also ties a name to its translations, and the name lookup relies on
 * that: it prefers a translation, so a stale one would hide a new name.
 */
#include "scanmode.h"

#include "languagemanager.h"

namespace {

const int RegisteredScanMode = qRegisterMetaType<ScanMode>("ScanMode");

const QString NameKey = QStringLiteral("ModeName");
const QString TranslationPrefix = QStringLiteral("ModeName_");

// The first value of the key, or null when the key is missing.
const QString *find(const QList<QPair<QString, QString>> &values, const QString &key)
{
    for (const auto &entry : values)
        if (entry.first == key)
            return &entry.second;
    return nullptr;
}

} // namespace

void ScanMode::setValue(const QString &key, const QString &value)
{
    Q_UNUSED(RegisteredScanMode);
    const auto dropTranslations = [this] {
        values.erase(
            std::remove_if(values.begin(), values.end(),
                           [](const QPair<QString, QString> &e) { return e.first.startsWith(TranslationPrefix); }),
            values.end());
    };
    for (auto &entry : values) {
        if (entry.first != key)
            continue;
        // An unchanged value returns before the name rule applies, so setting the same "ModeName"
        // again keeps its translations.
        if (entry.second == value)
            return;
        entry.second = value;
        if (key == NameKey)
            dropTranslations();
        // The erase may have moved the entries under the loop, so the loop must end here.
        return;
    }
    if (key == NameKey)
        dropTranslations();
    values.append(qMakePair(key, value));
}

QString ScanMode::getNameLanguage(const QString &language) const
{
    QString code = language;
    if (code.isEmpty()) {
        const QString locale = LanguageManager::getInstance()->locale().name();
        // "de_DE" gives "de"; without an underscore the index is -1, for which left() returns the
        // whole name.
        code = locale.left(locale.indexOf(QLatin1Char('_')));
    }
    if (const QString *translated = find(values, TranslationPrefix + code); translated && !translated->isEmpty())
        return *translated;
    if (const QString *name = find(values, NameKey))
        return *name;
    return QString();
}
