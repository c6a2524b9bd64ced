// Languages on translation files made by lrelease from tests/data/translations:
// German (de_DE) and French (fr_FR) above English (United Kingdom).
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QTranslator>

#include <gtest/gtest.h>

#include "languagemanager.h"
#include "messagecapture.h"
#include "propertydatabase.h"
#include "testlanguage.h"
#include "waitfor.h"

namespace {

// Decodes the literal as UTF-8 so that texts such as "Größe" and "3. März 2014" compare correctly
// with the translated strings.
QString str(const char *text)
{
    return QString::fromUtf8(text);
}

// One call of the message opener. The importance is kept as a plain number, so the tests compare
// it with 6 or 3.
struct Shown {
    QString text;
    int importance;
    QString buttons;
};

// LanguageManager is a singleton, so its language and its opener outlive a single test. SetUp()
// therefore loads German again before each test, and a test may leave another language behind.
class LanguageManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        lm = LanguageManager::getInstance();
        // The callback keeps a pointer to this fixture and records the message instead of opening
        // a screen.
        LanguageManager::setMessageOpener(
            [this](const QString &text, AM::IMPORTANCE importance, const QString &buttons) {
                shown.push_back({text, importance, buttons});
            });
        loadTestLanguage("de_DE");
        // Cleared after the load, so a message from the set-up itself is not counted by a test.
        shown.clear();
    }
    void TearDown() override
    {
        // The opener captured this fixture, so it has to be taken out before the fixture is
        // destroyed.
        LanguageManager::setMessageOpener(nullptr);
        // Replaced translators go once the event loop runs.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    LanguageManager *lm = nullptr;
    std::vector<Shown> shown;
};

// Walks down the fallback order with one key per level. A key found in no file is returned as it
// is, and an empty key gives an empty text.
TEST_F(LanguageManagerTest, GermanAboveEnglishAboveTheKey)
{
    EXPECT_EQ(lm->locale().name(), str("de_DE"));
    EXPECT_EQ(QLocale().name(), str("de_DE")) << "the loaded language becomes Qt's default locale";
    EXPECT_TRUE(shown.empty());

    struct Case {
        const char *key;
        const char *text;
    } cases[] = {
        {"TXT_OK", "Jawohl"},                    // German
        {"TXT_SIZE", "Größe"},                   // German, key and text in UTF-8
        {"TXT_ONLY_ENGLISH", "Only in English"}, // English fallback
        {"TXT_QT_ONLY", "Aus der Qt-Datei"},     // the Qt file of the language (second try)
        {"TXT_NOWHERE", "TXT_NOWHERE"},          // the key itself
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(lm->translateCommon(str(c.key)), str(c.text)) << c.key;

    // The English help file is found by its country (third try), and the
    // five files are searched together: a help key asked as a common text
    // is not found.
    EXPECT_EQ(lm->translateHelp("HELP_SCAN"), str("Insert the plate"));
    EXPECT_EQ(lm->translateCommon("HELP_SCAN"), str("HELP_SCAN"));
    // An untranslated technical key comes back as Latin-1.
    EXPECT_EQ(lm->translateTechnical(QByteArray("TXT_\xE4").constData()), QString::fromLatin1("TXT_\xE4"));
}

// Follows the tries through the log. For de_DE the first name ends in _de_de.qm and is not there,
// the second ends in _de.qm and loads, so a third try must not appear.
TEST_F(LanguageManagerTest, FilesAreTriedByWholeNameLanguageAndCountry)
{
    MessageCapture log;
    QTranslator translator;
    const QString prefix = str(GUI_TEST_TRANSLATIONS "/transqt");
    ASSERT_TRUE(lm->loadTranslationFile(QLocale(str("de_DE")), translator, prefix));
    // value(0) gives an empty string when no line matches, so a missing log line fails the
    // comparison instead of reading past the list.
    EXPECT_EQ(log.containing(str("#1 trying")).value(0),
              str("D loadTranslationFile() #1 trying \"") + prefix + str("_de_de.qm\""));
    EXPECT_EQ(log.containing(str("successfully loaded")).value(0),
              str("D loadTranslationFile: successfully loaded  \"") + prefix + str("_de.qm\""));
    EXPECT_TRUE(log.containing(str("#3 trying")).isEmpty());

    // Only the country file of English help exists: the third try.
    QTranslator help;
    EXPECT_TRUE(lm->loadTranslationFile(QLocale(QLocale::English, QLocale::UnitedKingdom), help,
                                        str(GUI_TEST_TRANSLATIONS "/transhelp")));
    EXPECT_EQ(help.translate("TransHelp", "HELP_SCAN"), str("Insert the plate"));

    // No Italian file exists, so the call returns false and the log names the file with the ending
    // _it.qm.
    QTranslator none;
    EXPECT_FALSE(lm->loadTranslationFile(QLocale(str("it_IT")), none, prefix));
    EXPECT_EQ(log.containing(str("failed to load")).value(0),
              str("D loadTranslationFile: failed to load  \"") + prefix + str("_it.qm\""));

    // The C locale loads nothing and succeeds.
    QTranslator c;
    // Success does not mean that texts were loaded: here the result is true while the translator
    // stays empty.
    EXPECT_TRUE(lm->loadTranslationFile(QLocale::c(), c, prefix));
    EXPECT_TRUE(c.isEmpty());
}

// Builds a folder with just two German files. The German text proves that the folder was found,
// and the English key coming back untranslated proves that the texts come from this folder and not
// from the usual test data.
TEST_F(LanguageManagerTest, AFolderWithCapitalLettersIsFound)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(str("Translations"));
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const char *name : {"transqt_de.qm", "transcommon_de.qm"})
        ASSERT_TRUE(QFile::copy(str(GUI_TEST_TRANSLATIONS "/") + str(name), folder + QLatin1Char('/') + str(name)));

    // init() is given a folder but no language; it still loads German, which SetUp() had chosen.
    lm->init(folder, QString());
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(lm->translateCommon("TXT_OK"), str("Jawohl"));
    EXPECT_EQ(lm->translateCommon("TXT_ONLY_ENGLISH"), str("TXT_ONLY_ENGLISH")) << "no English files there";
}

TEST_F(LanguageManagerTest, AChangeOfTheLocalePropertyReloads)
{
    // As the application's start-up does: a change of "UI/locale" switches
    // the language.
    PropertyDatabase *db = PropertyDatabase::getInstance();
    const int localeId = db->id(str("UI/locale"));
    // The connection ends with this object, so the lambda, which refers to local variables, is not
    // called after the test.
    QObject context;
    int changes = 0;
    // The signal reports changes of other properties too, so the id is compared first. The counter
    // rises before changeLanguage(), but both run in one call on this thread, so a wait for the
    // count returns with the reload already done.
    QObject::connect(db, &PropertyDatabase::changed, &context, [&](int id) {
        if (id == localeId) {
            ++changes;
            lm->changeLanguage();
        }
    });

    setLocaleProperty("fr_FR");
    ASSERT_TRUE(waitFor([&] { return changes == 1; }));
    EXPECT_EQ(lm->locale().name(), str("fr_FR"));
    EXPECT_EQ(lm->translateCommon("TXT_OK"), str("D'accord"));
    // The German text of this key must not survive the switch. French has none, so the English one
    // is shown.
    EXPECT_EQ(lm->translateCommon("TXT_CANCEL"), str("Cancel")) << "the German files are gone";
    EXPECT_EQ(lm->translateCommon("TXT_QT_ONLY"), str("Du fichier Qt"));
    EXPECT_TRUE(shown.empty());

    // A language without files: the user is told, texts fall back to English.
    setLocaleProperty("it_IT");
    ASSERT_TRUE(waitFor([&] { return changes == 2; }));
    // Exactly one message for the failed switch, although more than one file is missing for
    // Italian.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, str("Language:it_IT could not be loaded"));
    EXPECT_EQ(shown[0].importance, 6);
    EXPECT_EQ(shown[0].buttons, str(",,ButtonOk"));
    EXPECT_EQ(lm->translateCommon("TXT_OK"), str("OK"));
    EXPECT_EQ(lm->translateCommon("TXT_QT_ONLY"), str("From the Qt file"));
    // A failed switch leaves the default locale at the last language that did load, here French.
    EXPECT_EQ(QLocale().name(), str("fr_FR")) << "Qt's default locale stays";

    setLocaleProperty("de_DE");
    ASSERT_TRUE(waitFor([&] { return changes == 3; }));
    EXPECT_EQ(lm->translateCommon("TXT_OK"), str("Jawohl"));
    // Still the one message from the Italian attempt: switching back to German adds none.
    EXPECT_EQ(shown.size(), 1u);
}

// The same missing language as in the reload test, but met in init(): the text differs and the
// importance is 3 instead of 6. English texts are available all the same.
TEST_F(LanguageManagerTest, AMissingLanguageAtStartIsShown)
{
    setLocaleProperty("it_IT");
    lm->init(str(GUI_TEST_TRANSLATIONS), QString());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, str("NO LANGUAGE could be loaded"));
    EXPECT_EQ(shown[0].importance, 3);
    EXPECT_EQ(shown[0].buttons, str(",,ButtonOk"));
    EXPECT_EQ(lm->translateCommon("TXT_OK"), str("OK"));

    // Without a message screen the message is logged.
    LanguageManager::setMessageOpener(nullptr);
    MessageCapture log;
    lm->init(str(GUI_TEST_TRANSLATIONS), QString());
    EXPECT_EQ(log.containing(str("NO LANGUAGE could be loaded")).size(), 1);
}

// The name "C" and an empty name both lead to the C locale. That is not treated as a missing
// language, so no message appears and the texts come from the English files.
TEST_F(LanguageManagerTest, TheCLocaleLoadsNothingAndShowsEnglish)
{
    for (const char *name : {"C", ""}) {
        setLocaleProperty(name);
        lm->init(str(GUI_TEST_TRANSLATIONS), QString());
        EXPECT_TRUE(shown.empty()) << name;
        EXPECT_EQ(lm->locale(), QLocale::c()) << name;
        EXPECT_EQ(lm->translateCommon("TXT_OK"), str("OK")) << name;
        EXPECT_EQ(lm->translateCommon("TXT_QT_ONLY"), str("From the Qt file")) << name;
    }
}

// A number is looked up under a key made from it, as 17 gives TXT_MSG_17. The two directions
// differ when nothing is found: translateMessage() returns the key, messageToEnglish() an empty
// string.
TEST_F(LanguageManagerTest, MessagesByNumber)
{
    EXPECT_EQ(lm->translateMessage(10001), str("Einzug blockiert"));
    EXPECT_EQ(lm->messageToEnglish(10001), str("Entry blocked"));
    EXPECT_EQ(lm->translateMessage(42), str("Text with a | bar")) << "English fallback";
    EXPECT_EQ(lm->translateMessage(17), str("TXT_MSG_17"));
    EXPECT_EQ(lm->messageToEnglish(17), QString());
    // The largest 32-bit number checks that the key is built unsigned; as a signed 32-bit value it
    // would end in -1.
    EXPECT_EQ(lm->translateMessage(4294967295ul), str("TXT_MSG_4294967295"));
    EXPECT_EQ(lm->translateFacility(0x101), QString());
}

TEST_F(LanguageManagerTest, DatesAndTimesInTheLanguage)
{
    // Day, month, minute and second have one digit each, so missing leading zeros would show:
    // 03.03.2014 and 14:05:09, but "3." in the long date.
    const QDateTime t(QDate(2014, 3, 3), QTime(14, 5, 9));
    EXPECT_EQ(lm->translateDate(t, LanguageManager::DATETIME_LONG), str("Montag, 3. März 2014"));
    EXPECT_EQ(lm->translateDate(t, LanguageManager::DATETIME_NORMAL), str("03.03.2014"));
    // The short and normal dates are the same in German, while for times it is the normal and long
    // forms that agree.
    EXPECT_EQ(lm->translateDate(t, LanguageManager::DATETIME_SHORT), str("03.03.2014"));
    EXPECT_EQ(lm->translateTime(t, LanguageManager::DATETIME_SHORT), str("14:05"));
    EXPECT_EQ(lm->translateTime(t, LanguageManager::DATETIME_NORMAL), str("14:05:09"));
    EXPECT_EQ(lm->translateTime(t, LanguageManager::DATETIME_LONG), str("14:05:09"));
    EXPECT_EQ(lm->translateDateTime(t, LanguageManager::DATETIME_SHORT), str("03.03.2014 14:05"));

    // The long date follows the language in its names and also in its punctuation: the English
    // form has no comma and no full stop.
    ASSERT_TRUE(lm->retranslate(QLocale(QLocale::English, QLocale::UnitedKingdom)));
    EXPECT_EQ(lm->translateDate(t, LanguageManager::DATETIME_LONG), str("Monday 3 March 2014"));
}

TEST_F(LanguageManagerTest, CodecForLanguage)
{
    // The expected values are the names the codecs report themselves, because a codec can be
    // looked up by an alias that differs from its name().
    const QByteArray latin1 = QTextCodec::codecForName("ISO 8859-1")->name();
    QTextCodec *japanese = QTextCodec::codecForName("Shift-JIS");
    // Qt may be built without the Japanese codec. The expected result is then Latin-1, so the test
    // holds on both kinds of build.
    const QByteArray shiftJis = japanese ? japanese->name() : QTextCodec::codecForName("Latin1")->name();

    EXPECT_EQ(lm->codecForLanguage(str("de_ja"))->name(), shiftJis);
    EXPECT_EQ(lm->codecForLanguage(str("ja"))->name(), latin1) << "a name, not ending in _ja";
    EXPECT_EQ(lm->codecForLanguage(str("de_DE"))->name(), latin1);
    EXPECT_EQ(lm->codecForLanguage(QString())->name(), latin1) << "German current locale";
    // An empty name stands for the current locale, so the same call that gave Latin-1 under German
    // now gives the Japanese codec.
    lm->setLocale(QLocale(QLocale::Japanese, QLocale::Japan));
    EXPECT_EQ(lm->codecForLanguage(QString())->name(), shiftJis);
}

} // namespace
