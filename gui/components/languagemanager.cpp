#include "languagemanager.h"

#include <QCoreApplication>

LanguageManager *LanguageManager::m_pInstance = nullptr;

namespace {

const char *const ContextCommon = "TransCommon";
const char *const ContextHelp = "TransHelp";
const char *const ContextTechnical = "TransTechnical";

// Qt answers an untranslated key decoded as UTF-8; the technical table
// keeps its keys in Latin-1, so an untranslated key is decoded that way.
QString translateLatin1(const char *context, const char *key)
{
    const QString translated = QCoreApplication::translate(context, key);
    if (translated == QString::fromUtf8(key))
        return QString::fromLatin1(key);
    return translated;
}

} // namespace

LanguageManager::LanguageManager() : m_locale(QLocale()) {}

LanguageManager *LanguageManager::getInstance()
{
    if (!m_pInstance)
        m_pInstance = new LanguageManager;
    return m_pInstance;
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

QString LanguageManager::translateDate(const QDateTime &dateTime, DateTimeDetail detail)
{
    const char *key = detail == DATETIME_LONG ? "TXT_ONSCREEN_DATELONG_FORMAT" : "TXT_ONSCREEN_DATE_FORMAT";
    return m_locale.toString(dateTime, translateTechnical(key));
}

QString LanguageManager::translateTime(const QDateTime &dateTime, DateTimeDetail detail)
{
    const char *key = detail == DATETIME_SHORT ? "TXT_ONSCREEN_TIMESHORT_FORMAT" : "TXT_ONSCREEN_TIME_FORMAT";
    return m_locale.toString(dateTime, translateTechnical(key));
}

QString LanguageManager::translateDateTime(const QDateTime &dateTime, DateTimeDetail)
{
    return m_locale.toString(dateTime, translateTechnical("TXT_ONSCREEN_DATETIME_FORMAT"));
}
