// For tests of translated texts: the test translation files made by
// lrelease (GUI_TEST_TRANSLATIONS) loaded for a locale held by "UI/locale"
// in the program's database, German above English by default.
#pragma once

#include <QCoreApplication>

#include "languagemanager.h"
#include "propertydatabase.h"

// Sets "UI/locale" (creating the key the first time) and lets the change
// arrive.
inline void setLocaleProperty(const char *locale)
{
    PropertyDatabase *db = PropertyDatabase::getInstance();
    const QString key = QStringLiteral("UI/locale");
    if (db->id(key) < 0) {
        GenericValueRecord record;
        db->insert(key, record);
    }
    db->update(db->find(key), QString::fromUtf8(locale));
    QCoreApplication::processEvents();
}

inline void loadTestLanguage(const char *locale = "de_DE")
{
    setLocaleProperty(locale);
    LanguageManager::getInstance()->init(QString::fromUtf8(GUI_TEST_TRANSLATIONS), QString());
}
