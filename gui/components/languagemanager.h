// The user interface's source of translated texts.
//
// It loads the Qt translation files of the current language (the property
// "UI/locale") and, underneath them, the same files for English (United
// Kingdom). Text keys are translated by context through the translators
// installed in the application: the current language is searched first,
// then English, and a key without translation comes back unchanged. Dates
// and times are formatted with translated format patterns in the current
// locale.
//
// Five files make one language, in slot order: "transqt", "transcommon",
// "transmessage", "transhelp", "transtech", each named "<prefix>_<locale>.qm"
// in the translation folder. For each, the whole locale name (de_de), the
// language (de) and the country (de) are tried in turn.
//
// Event-loop thread only; nothing is locked.
#pragma once

#include <functional>

#include <QDateTime>
#include <QLocale>
#include <QString>

#include "alarmdescriptor.h"

class PropertyDatabase;
class QTextCodec;
class QTranslator;

class LanguageManager {
public:
    enum DateTimeDetail { DATETIME_SHORT = 0, DATETIME_NORMAL = 1, DATETIME_LONG = 2 };

    // Number of translation files of one language.
    static const int TranslatorCount = 5;

    // Shows a message to the user: the text, its importance (3 a fault, 6
    // an information) and a comma list of button ids. The screen framework
    // installs the message screen here; until then a message is logged.
    using MessageOpener = std::function<void(const QString &text, AM::IMPORTANCE importance, const QString &buttons)>;
    static void setMessageOpener(MessageOpener opener);

    // The instance, created on the first call and never deleted.
    static LanguageManager *getInstance();

    // Once at start: the translation folder (the second folder is accepted
    // and not used), the language of "UI/locale" above English. Tells the
    // user "NO LANGUAGE could be loaded" when the language's "transqt" file
    // is missing.
    void init(const QString &translationPath, const QString &secondPath);
    // Switches to the locale now held by "UI/locale"; tells the user
    // "Language:<locale> could not be loaded" when its "transqt" file is
    // missing. Nothing happens before init().
    void changeLanguage();
    // Loads the current-language files of a locale (all five are tried);
    // true when its "transqt" file was found, and then the locale becomes
    // Qt's default locale.
    bool retranslate(const QLocale &locale);
    // Replaces the translator in one slot by one loaded from the file of the
    // prefix; the slot stays empty when no file loads. A replaced translator
    // is deleted once the event loop runs again.
    bool changeTranslator(const QLocale &locale, QTranslator **slot, const QString &prefix);
    // Finds and loads one file, "<pathPrefix>_<name>.qm" with the locale's
    // name, language and country in turn. The C locale loads nothing and
    // succeeds.
    bool loadTranslationFile(const QLocale &locale, QTranslator &translator, const QString &pathPrefix);

    // Translation in the contexts "TransCommon" and "TransHelp" (keys in
    // UTF-8) and "TransTechnical" (keys in Latin-1).
    QString translateCommon(const char *key);
    QString translateCommon(const QString &key);
    QString translateHelp(const char *key);
    QString translateHelp(const QString &key);
    QString translateTechnical(const char *key) const;
    QString translateTechnical(const QString &key) const;
    // "TXT_MSG_<number>" in "TransMessage"; the key when there is none.
    QString translateMessage(unsigned long number);
    // The English text of the same key alone; empty when there is none.
    QString messageToEnglish(unsigned long number);
    // Always the empty text.
    QString translateFacility(FACILITY facility);

    // A date-time in the current locale, with the pattern translated from
    // "TXT_ONSCREEN_DATE_FORMAT" (DATETIME_LONG: "TXT_ONSCREEN_DATELONG_FORMAT"),
    // "TXT_ONSCREEN_TIME_FORMAT" (DATETIME_SHORT: "TXT_ONSCREEN_TIMESHORT_FORMAT")
    // and "TXT_ONSCREEN_DATETIME_FORMAT".
    QString translateDate(const QDateTime &dateTime, DateTimeDetail detail);
    QString translateTime(const QDateTime &dateTime, DateTimeDetail detail);
    QString translateDateTime(const QDateTime &dateTime, DateTimeDetail detail);

    // The codec of files written in a language: Shift-JIS for Japanese
    // (a name ending in "_ja"; for the empty text, the current locale's
    // language), else ISO 8859-1.
    QTextCodec *codecForLanguage(const QString &language) const;

    // The current locale (the system's default until a language is chosen).
    const QLocale &locale() const { return m_locale; }
    // Makes the locale the current one without loading translations (the
    // language-dependent settings of the screens read it).
    void setLocale(const QLocale &locale) { m_locale = locale; }

private:
    LanguageManager();

    // The locale named by the value of "UI/locale".
    QLocale localeOfProperty() const;
    QString localeValue() const;

    QTranslator *m_pTranslator[TranslatorCount];
    QTranslator *m_pEnglishTranslator[TranslatorCount];
    QLocale m_locale;
    PropertyDatabase *m_pDatabase = nullptr;
    QString m_translationPath;
    int m_localeId = -1;

    static LanguageManager *m_pInstance;
};
