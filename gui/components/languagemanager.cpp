/*
 * Turns text keys into translated text by stacking Qt translators and looking keys up through the
 * application object. init() must come first: it fetches the property database, reads the locale
 * and installs the English files before those of the chosen language, because Qt asks the
 * translator installed last first. changeLanguage() re-reads the property and goes through
 * retranslate(), changeTranslator() and loadTranslationFile(), replacing the upper five
 * translators while the English ones stay. m_locale, set on the same path, also drives the date
 * and time formats and the choice of codec.
 */
#include "languagemanager.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QTextCodec>
#include <QTranslator>

#include "propertydatabase.h"

LanguageManager *LanguageManager::m_pInstance = nullptr;

namespace {

const char *const ContextCommon = "TransCommon";
const char *const ContextHelp = "TransHelp";
const char *const ContextTechnical = "TransTechnical";
const char *const ContextMessage = "TransMessage";

const char *const LocaleKey = "UI/locale";

// File prefixes of the translator slots, in slot order.
const char *const Prefixes[LanguageManager::TranslatorCount] = {"transqt", "transcommon", "transmessage", "transhelp",
                                                                "transtech"};
// Index of "transmessage" in Prefixes; the two must change together, as messageToEnglish() picks
// its translator by this number.
const int MessageSlot = 2;

// Qt answers an untranslated key decoded as UTF-8; the technical and message
// tables keep their keys in Latin-1, so an untranslated key is decoded that
// way.
QString translateLatin1(const char *context, const char *key)
{
    const QString translated = QCoreApplication::translate(context, key);
    // An answer equal to the key decoded as UTF-8 counts as not found. For an ASCII key both
    // decodings agree; a key holding the single byte 0xE4 comes back as U+00E4 instead of a
    // replacement character.
    if (translated == QString::fromUtf8(key))
        return QString::fromLatin1(key);
    return translated;
}

QByteArray messageKey(unsigned long number)
{
    // Number 15 gives "TXT_MSG_15": decimal, without leading zeros.
    return QByteArrayLiteral("TXT_MSG_") + QByteArray::number(static_cast<qulonglong>(number));
}

LanguageManager::MessageOpener &messageOpener()
{
    // Built on first use, so an opener can be installed before a LanguageManager exists, whatever
    // the order of static initialisation.
    static LanguageManager::MessageOpener opener;
    return opener;
}

void showMessage(const QString &text, AM::IMPORTANCE importance, const QString &buttons)
{
    const LanguageManager::MessageOpener &opener = messageOpener();
    if (opener)
        opener(text, importance, buttons);
    else
        qWarning() << "LanguageManager:" << text << "(importance" << importance << ")";
}

} // namespace

void LanguageManager::setMessageOpener(MessageOpener opener)
{
    messageOpener() = std::move(opener);
}

LanguageManager::LanguageManager() : m_locale(QLocale())
{
    // The slots must be null before the first changeTranslator(), which takes a non-null slot for
    // an installed translator and removes and deletes it.
    for (int i = 0; i < TranslatorCount; ++i) {
        m_pTranslator[i] = nullptr;
        m_pEnglishTranslator[i] = nullptr;
    }
}

LanguageManager *LanguageManager::getInstance()
{
    if (!m_pInstance)
        m_pInstance = new LanguageManager;
    return m_pInstance;
}

QString LanguageManager::localeValue() const
{
    if (!m_pDatabase || m_localeId < 0)
        return QString();
    return m_pDatabase->find(m_localeId).value;
}

QLocale LanguageManager::localeOfProperty() const
{
    const QString name = localeValue();
    // QLocale takes an empty name for the system's locale; here it means none.
    return name.isEmpty() ? QLocale::c() : QLocale(name);
}

void LanguageManager::init(const QString &translationPath, const QString &)
{
    m_translationPath = translationPath;
    m_pDatabase = PropertyDatabase::getInstance();
    if (m_localeId < 0)
        m_localeId = m_pDatabase->id(QString::fromLatin1(LocaleKey));
    m_locale = localeOfProperty();

    // English goes in first so that it lies beneath the current language. A missing English file
    // is not reported to the user, as the results are ignored here.
    const QLocale english(QLocale::English, QLocale::UnitedKingdom);
    for (int i = 0; i < TranslatorCount; ++i)
        changeTranslator(english, &m_pEnglishTranslator[i], QString::fromLatin1(Prefixes[i]));

    // An empty "UI/locale" passes without a message: the locale is then C, each of the five loads
    // succeeds without a file, and keys fall through to the English translators.
    if (!retranslate(m_locale))
        showMessage(QStringLiteral("NO LANGUAGE could be loaded"), 3, QStringLiteral(",,ButtonOk"));
}

void LanguageManager::changeLanguage()
{
    if (m_localeId < 0)
        return;
    if (!retranslate(localeOfProperty()))
        showMessage(QStringLiteral("Language:%1 could not be loaded").arg(localeValue()), 6,
                    QStringLiteral(",,ButtonOk"));
}

bool LanguageManager::retranslate(const QLocale &locale)
{
    // Taken over even when the load fails below, so dates and codecForLanguage() follow the
    // requested locale while Qt's default locale stays as it was.
    m_locale = locale;
    bool found = false;
    for (int i = 0; i < TranslatorCount; ++i) {
        const bool loaded = changeTranslator(locale, &m_pTranslator[i], QString::fromLatin1(Prefixes[i]));
        // Slot 0, "transqt", alone decides the result; a missing file in another slot leaves that
        // slot empty, and its keys fall back to English.
        if (i == 0)
            found = loaded;
    }
    if (!found)
        return false;
    qDebug() << "bool LanguageManager::retranslate(const QLocale&)"
             << "using locale " << locale.name() << "as default";
    QLocale::setDefault(locale);
    return true;
}

bool LanguageManager::changeTranslator(const QLocale &locale, QTranslator **slot, const QString &prefix)
{
    qDebug() << "changeTranslator"
             << "Translator: " << static_cast<void *>(*slot);
    // The old translator goes before the new file is tried, so a failed load leaves the slot empty
    // rather than showing the previous language.
    if (*slot) {
        QCoreApplication::removeTranslator(*slot);
        (*slot)->deleteLater();
        *slot = nullptr;
    }
    auto *translator = new QTranslator;
    if (!loadTranslationFile(locale, *translator, m_translationPath + QLatin1Char('/') + prefix)) {
        delete translator;
        return false;
    }
    *slot = translator;
    QCoreApplication::installTranslator(translator);
    qDebug() << "changeTranslator"
             << "install translator for file " << prefix << "Translator: " << static_cast<void *>(translator);
    return true;
}

bool LanguageManager::loadTranslationFile(const QLocale &locale, QTranslator &translator, const QString &pathPrefix)
{
    const QString name = locale.name();
    const int underscore = name.indexOf(QLatin1Char('_'));
    const QString language = underscore < 0 ? name : name.left(underscore);
    // The C locale's name is "C", without a country. Reporting success with the translator left
    // empty lets changeTranslator() fill the slot as usual.
    if (language == QLatin1String("C"))
        return true;
    const QString rest = underscore < 0 ? QString() : name.mid(underscore + 1);
    const QString country = rest.section(QLatin1Char('_'), 0, 0);

    // Only the file name is lower case; the folder is taken as it is given.
    const QFileInfo prefix(pathPrefix);
    const QString folder = pathPrefix.contains(QLatin1Char('/')) ? prefix.path() + QLatin1Char('/') : QString();
    const QString stem = prefix.fileName();
    // For de_AT and the prefix "transqt" the attempts are transqt_de_at.qm, transqt_de.qm and
    // transqt_at.qm. The first file that exists and loads wins; one that exists but fails to load
    // moves the search on to the next name.
    const QString names[3] = {name, language, country};
    QString fileName;
    for (int attempt = 0; attempt < 3; ++attempt) {
        fileName = folder + QStringLiteral("%1_%2.qm").arg(stem, names[attempt]).toLower();
        const QByteArray trying = "loadTranslationFile() #" + QByteArray::number(attempt + 1) + " trying";
        qDebug() << trying.constData() << fileName;
        // Only this very file: Qt's own search would also try shortened
        // names, which are the later attempts here.
        if (!QFileInfo(fileName).isFile())
            continue;
        if (translator.load(fileName)) {
            qDebug() << "loadTranslationFile: successfully loaded " << fileName;
            return true;
        }
    }
    qDebug() << "loadTranslationFile: failed to load " << fileName;
    return false;
}

QString LanguageManager::translateCommon(const char *key)
{
    return QCoreApplication::translate(ContextCommon, key);
}

QString LanguageManager::translateCommon(const QString &key)
{
    return translateCommon(key.toUtf8().constData());
}

QString LanguageManager::translateHelp(const char *key)
{
    return QCoreApplication::translate(ContextHelp, key);
}

QString LanguageManager::translateHelp(const QString &key)
{
    return translateHelp(key.toUtf8().constData());
}

QString LanguageManager::translateTechnical(const char *key) const
{
    return translateLatin1(ContextTechnical, key);
}

QString LanguageManager::translateTechnical(const QString &key) const
{
    return translateTechnical(key.toUtf8().constData());
}

QString LanguageManager::translateMessage(unsigned long number)
{
    const QByteArray key = messageKey(number);
    const QString result = translateLatin1(ContextMessage, key.constData());
    qDebug() << "Translating Key " << key << " to " << result;
    return result;
}

QString LanguageManager::messageToEnglish(unsigned long number)
{
    const QByteArray key = messageKey(number);
    QString result;
    // Asks the English translator itself and not the application, where the current language would
    // answer first. An empty slot, or a key the file lacks, leaves the text empty.
    if (QTranslator *english = m_pEnglishTranslator[MessageSlot])
        result = english->translate(ContextMessage, key.constData());
    qDebug() << "messageToEnglish" << key << " to " << result;
    return result;
}

QString LanguageManager::translateFacility(FACILITY)
{
    return QString();
}

QString LanguageManager::translateDate(const QDateTime &dateTime, DateTimeDetail detail)
{
    // DATETIME_SHORT shares the normal date pattern. A key without translation would itself be
    // used as the pattern, so the current language or English must supply it.
    const char *key = detail == DATETIME_LONG ? "TXT_ONSCREEN_DATELONG_FORMAT" : "TXT_ONSCREEN_DATE_FORMAT";
    return m_locale.toString(dateTime, translateTechnical(key));
}

QString LanguageManager::translateTime(const QDateTime &dateTime, DateTimeDetail detail)
{
    // Here DATETIME_SHORT is the special case, and DATETIME_LONG shares the normal pattern.
    const char *key = detail == DATETIME_SHORT ? "TXT_ONSCREEN_TIMESHORT_FORMAT" : "TXT_ONSCREEN_TIME_FORMAT";
    return m_locale.toString(dateTime, translateTechnical(key));
}

QString LanguageManager::translateDateTime(const QDateTime &dateTime, DateTimeDetail)
{
    return m_locale.toString(dateTime, translateTechnical("TXT_ONSCREEN_DATETIME_FORMAT"));
}

QTextCodec *LanguageManager::codecForLanguage(const QString &language) const
{
    const char *codecName = "ISO 8859-1";
    if (!language.isEmpty()) {
        // Only the ending of a given name counts: "help_ja" selects Shift-JIS and "help_de" ISO
        // 8859-1, whatever the current locale is.
        if (language.endsWith(QLatin1String("_ja")))
            codecName = "Shift-JIS";
    } else {
        const QString letters = m_locale.name().left(2);
        if (letters == QLatin1String("ja"))
            codecName = "Shift-JIS";
        qDebug() << "QTextCodec* LanguageManager::codecForLanguage(const QString&) const" << letters
                 << (letters == QLatin1String("ja") ? "uses codec Shift-JIS" : "uses codec ISO 8859-1");
    }
    // codecForName() answers null for a codec that Qt does not have, so Latin-1 and then the
    // system's codec step in.
    if (QTextCodec *codec = QTextCodec::codecForName(codecName))
        return codec;
    qWarning() << "Codec was not found for " << language << ", using default (Latin1)";
    if (QTextCodec *codec = QTextCodec::codecForName("Latin1"))
        return codec;
    qDebug() << "Codec fallback for Latin1 failed, trying last fallback";
    return QTextCodec::codecForLocale();
}
