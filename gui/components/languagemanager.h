// The user interface's source of translated texts: text keys are translated
// by context through the translators installed in the application (the
// current language above English); a key without translation comes back
// unchanged. Dates and times are formatted with translated format patterns
// in the current locale.
//
// Event-loop thread only; nothing is locked.
#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

class LanguageManager
{
public:
    enum DateTimeDetail {
        DATETIME_SHORT = 0,
        DATETIME_NORMAL = 1,
        DATETIME_LONG = 2
    };

    // The instance, created on the first call and never deleted.
    static LanguageManager *getInstance();

    // Translation in the contexts "TransCommon" and "TransHelp" (keys in
    // UTF-8) and "TransTechnical" (keys in Latin-1).
    QString translateCommon(const char *key);
    QString translateCommon(const QString &key);
    QString translateHelp(const char *key);
    QString translateHelp(const QString &key);
    QString translateTechnical(const char *key) const;
    QString translateTechnical(const QString &key) const;

    // A date-time in the current locale, with the pattern translated from
    // "TXT_ONSCREEN_DATE_FORMAT" (DATETIME_LONG: "TXT_ONSCREEN_DATELONG_FORMAT"),
    // "TXT_ONSCREEN_TIME_FORMAT" (DATETIME_SHORT: "TXT_ONSCREEN_TIMESHORT_FORMAT")
    // and "TXT_ONSCREEN_DATETIME_FORMAT".
    QString translateDate(const QDateTime &dateTime, DateTimeDetail detail);
    QString translateTime(const QDateTime &dateTime, DateTimeDetail detail);
    QString translateDateTime(const QDateTime &dateTime, DateTimeDetail detail);

    // The current locale (the system's default until a language is chosen).
    const QLocale &locale() const { return m_locale; }
    // Makes the locale the current one without loading translations (the
    // language-dependent settings of the screens read it).
    void setLocale(const QLocale &locale) { m_locale = locale; }

private:
    LanguageManager();

    QLocale m_locale;

    static LanguageManager *m_pInstance;
};
