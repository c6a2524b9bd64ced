// The on-screen keyboard with the definition files of tests/data/keyboard
// (the key geometries have a test of their own): reading the files
// (layers, columns, control keys, features, references, fallbacks), and
// keyboards for German, English, Russian, Japanese and Polish tapped with
// the mouse.
#include <QAbstractButton>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "../../components/tests/messagecapture.h"
#include "keyboard.h"
#include "keyboardcharmanager.h"
#include "keyboardlayouts.h"
#include "languagemanager.h"
#include "propertydatabase.h"
#include "screensetup.h"

namespace {

QString str(const char *text)
{
    return QString::fromUtf8(text);
}

void setLanguage(QLocale::Language language)
{
    LanguageManager::getInstance()->setLocale(QLocale(language));
}

void setKeyboardFolder(const QString &folder)
{
    PropertyDatabase *db = PropertyDatabase::getInstance();
    GenericValueRecord record(folder, ZQUi::Textstring, ZQUi::Changeable, ZQUi::VisibleToAll);
    if (db->id(str("config/keyboard")) < 0)
        db->insert(str("config/keyboard"), record);
    else
        db->update(db->find(str("config/keyboard")), folder);
}

GenericValueRecord record(ZQUi::Announcement announcement, int numberType = 0)
{
    GenericValueRecord r;
    r.announcement = announcement;
    r.numberType = numberType;
    return r;
}

QString chars(const QVector<QChar> &column)
{
    QString text;
    for (QChar c : column)
        text += c.isNull() ? QChar(u'.') : c;
    return text;
}

class KeyboardTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        setUpTestScreen(SCREEN_480x272, str(GUI_TEST_DATA));
        setKeyboardFolder(str(GUI_TEST_DATA "/keyboard"));
        QDir().mkpath(str(GUI_TEST_OUTPUT));
    }
    // Each test starts in German (ctest runs every test in a process of its
    // own, in any order).
    void SetUp() override { setLanguage(QLocale::German); }

    // A keyboard at the size of the keyboard input screen, labelled.
    std::unique_ptr<Keyboard> make(const GenericValueRecord &r, const QString &pattern, int automatics = 0)
    {
        auto keyboard = std::make_unique<Keyboard>(nullptr, automatics, r);
        keyboard->setPattern(pattern);
        keyboard->resize(446, 180);
        keyboard->show();
        settle();
        return keyboard;
    }

    static QString label(Keyboard &k, int id) { return k.key(id) ? k.key(id)->text() : str("<none>"); }
    static bool enabled(Keyboard &k, int id) { return k.key(id) && k.key(id)->isEnabled(); }
    // The enabled character keys' labels.
    static QString enabledKeys(Keyboard &k, int count)
    {
        QString text;
        for (int i = 0; i < count; ++i)
            if (enabled(k, i))
                text += label(k, i);
        return text;
    }
    static void tap(Keyboard &k, int id) { QTest::mouseClick(k.key(id), Qt::LeftButton); }
};

TEST_F(KeyboardTest, ReadsColumnsLayersAndControlKeysOfTheFile)
{
    KeyboardCharManager *manager = KeyboardCharManager::getInstance();
    MessageCapture messages;
    setLanguage(QLocale::Polish);
    manager->getLayout(false);
    // Key 1 has one item, key 2 three: three columns; key 3 is missing, so
    // key 4 is not read.
    EXPECT_EQ(chars(manager->getCharacters(0, KEYBOARD_NORMAL)), str("ab"));
    EXPECT_EQ(chars(manager->getCharacters(0, KEYBOARD_UPR)), str(".B"));
    EXPECT_EQ(chars(manager->getCharacters(0, KEYBOARD_EXT)), str(".c"));
    EXPECT_EQ(manager->getCharacters(0, KEYBOARD_EXT_UPR), QVector<QChar>(26));
    EXPECT_EQ(manager->getCharacters(3, KEYBOARD_NORMAL), QVector<QChar>(26));
    EXPECT_EQ(manager->getLayerDef(), (QVector<KeyboardLayerDef>{LAYER_NORMAL, LAYER_NORMAL_WITH_UPR}));
    EXPECT_EQ(messages.containing(str("layer definition \"Bogus\" not found!")).size(), 1);
    const KeyboardControlKeys keys = manager->getControlKeys();
    EXPECT_EQ(keys.keyLayer, (QVector<QString>{str("L1"), str("L1"), str("L1")}));
    EXPECT_EQ(keys.keyUpr, (QVector<QString>{str("U"), str("U")}));
    EXPECT_EQ(keys.keyExt, (QVector<QString>{str("E1"), str("E2")}));
    EXPECT_EQ(keys.numberLayer, 1);
    EXPECT_EQ(keys.numberState, KEYBOARD_EXT);
    EXPECT_EQ(manager->getAutomaticFeatures(), FEATURE_AUTO_UPR_ON);
    EXPECT_EQ(manager->getSpaceCharacter(), QChar(u' '));
    EXPECT_EQ(chars(manager->getCharactersOfNumberBlock()), str("7..........."));
    // Layer 0 has state 0, layer 1 (NormalWithUpr) states 0 and 1.
    EXPECT_EQ(chars(manager->getAllTextKeys()), str("ab"));

    setLanguage(QLocale::Dutch);
    manager->getLayout(false);
    EXPECT_EQ(chars(manager->getCharacters(0, KEYBOARD_NORMAL)), str("q"));
    EXPECT_EQ(chars(manager->getCharacters(1, KEYBOARD_NORMAL)), str("w"));
    EXPECT_EQ(chars(manager->getCharacters(1, KEYBOARD_UPR)), str("W"));
    EXPECT_EQ(manager->getControlKeys().numberLayer, 0);
    EXPECT_EQ(manager->getControlKeys().numberState, KEYBOARD_NORMAL);
    EXPECT_EQ(messages.containing(str("keyboard state \"Upper\" for numbers not found!")).size(), 1);
}

TEST_F(KeyboardTest, FallsBackFollowsOneReferenceAndReadsEscapedCharacters)
{
    KeyboardCharManager *manager = KeyboardCharManager::getInstance();
    // No French file: the English one.
    setLanguage(QLocale::French);
    manager->getLayout(false);
    EXPECT_EQ(manager->getSpaceCharacter(), QChar(u'_'));
    EXPECT_EQ(manager->getControlKeys().keyUpr, (QVector<QString>{str("Shift"), str("Shift")}));
    // The feature word in other letter case does not count.
    EXPECT_EQ(manager->getAutomaticFeatures(), FEATURE_AUTO_UPR_OFF);

    setLanguage(QLocale::Russian);
    manager->getLayout(false);
    EXPECT_EQ(chars(manager->getCharacters(0, KEYBOARD_NORMAL)).left(3), str("йцу"));
    EXPECT_EQ(chars(manager->getCharacters(0, KEYBOARD_UPR)).right(2), str("ЮЭ"));
    EXPECT_EQ(manager->getControlKeys().keyUpr, (QVector<QString>{str("абв"), str("АБВ")}));
    EXPECT_EQ(manager->getLayoutName(), str("3x11"));

    // The Japanese file refers to the kana set, whose own reference is not
    // followed; its keys, not the first file's layout, count.
    setLanguage(QLocale::Japanese);
    manager->getLayout(false);
    EXPECT_EQ(manager->getLayoutName(), str("5x10"));
    EXPECT_EQ(manager->getLayerDef(), QVector<KeyboardLayerDef>{LAYER_NORMAL});
    EXPECT_EQ(manager->getCharacters(0, KEYBOARD_NORMAL).size(), 50);
    EXPECT_EQ(manager->getCharacters(0, KEYBOARD_NORMAL).at(49), QChar(u'げ'));
}

TEST_F(KeyboardTest, ChoosesTheGeometryByTheLanguageAndKeepsEarlierOnes)
{
    MessageCapture messages;
    setLanguage(QLocale::German);
    auto german = make(record(ZQUi::Textstring), QString());
    EXPECT_EQ(label(*german, 0), str("q"));
    EXPECT_EQ(german->key(25)->objectName(), str("key25"));
    EXPECT_EQ(german->key(26), nullptr);

    setLanguage(QLocale::Russian);
    auto russian = make(record(ZQUi::Textstring), QString());
    EXPECT_EQ(label(*russian, 30), str("э"));
    EXPECT_EQ(russian->key(30)->geometry(), QRect(373, 100, 30, 30));
    EXPECT_EQ(messages.containing(str("Layout changed from \"4x10\" to \"3x11\"")).size(), 1);

    setLanguage(QLocale::Japanese);
    auto japanese = make(record(ZQUi::Textstring), QString());
    EXPECT_EQ(japanese->key(49)->geometry(), QRect(412, 111, 33, 26));
    EXPECT_EQ(label(*japanese, 49), str("げ"));
    EXPECT_EQ(label(*japanese, 104), str("かな"));

    // The German keyboard's geometry outlives the changes: a resize lays it
    // out as before.
    german->resize(446, 180);
    german->resize(300, 120);
    settle();
    EXPECT_EQ(german->key(19)->geometry().y(), 65);
    EXPECT_EQ(german->key(107)->geometry().right() <= 300, true);
    japanese->grab().save(str(GUI_TEST_OUTPUT "/keyboard_ja.png"));
}

TEST_F(KeyboardTest, NumericBlockOrTextKeysByTheRecord)
{
    struct Case {
        ZQUi::Announcement announcement;
        int numberType;
        bool numeric;
    };
    const Case cases[] = {{ZQUi::Textstring, 1, false}, {ZQUi::Unspecified, 0, false}, {ZQUi::Unspecified, 1, true},
                          {ZQUi::Unspecified, 2, true}, {ZQUi::Date, 0, true},         {ZQUi::Port, 0, true}};
    for (const Case &c : cases) {
        Keyboard keyboard(nullptr, 0, record(c.announcement, c.numberType));
        EXPECT_EQ(keyboard.isNumeric(), c.numeric) << c.announcement << " " << c.numberType;
    }

    auto numeric = make(record(ZQUi::Port), str("[0-9]{1,5}"));
    EXPECT_EQ(enabledKeys(*numeric, 12), str("1234567890"));
    EXPECT_EQ(label(*numeric, 9), str("."));
    EXPECT_FALSE(enabled(*numeric, 9));
    EXPECT_EQ(numeric->key(KEY_SPACE), nullptr);
    QSignalSpy typed(numeric.get(), &Keyboard::keyClicked);
    QSignalSpy closed(numeric.get(), &Keyboard::exit);
    QSignalSpy back(numeric.get(), &Keyboard::backspace);
    tap(*numeric, 4);
    tap(*numeric, KEY_BACKSPACE);
    tap(*numeric, KEY_OK);
    tap(*numeric, KEY_ABORT);
    ASSERT_EQ(typed.size(), 1);
    EXPECT_EQ(typed[0][0].value<QChar>(), QChar(u'5'));
    EXPECT_EQ(back.size(), 1);
    ASSERT_EQ(closed.size(), 2);
    EXPECT_TRUE(closed[0][0].toBool());
    EXPECT_FALSE(closed[1][0].toBool());
    // The owner decides about Backspace.
    numeric->setBackspaceEnabled(false);
    numeric->updateButtons();
    EXPECT_FALSE(enabled(*numeric, KEY_BACKSPACE));
}

TEST_F(KeyboardTest, EnablesTheKeysThePatternAccepts)
{
    // Digits only: the keyboard opens on the digit layer; back to the
    // letters is useless under the pattern, so the layer key is not shown.
    auto digits = make(record(ZQUi::Textstring), str("[0-9]{1,3}"));
    EXPECT_EQ(digits->layer(), 1);
    EXPECT_EQ(enabledKeys(*digits, 26), str("1234567890"));
    EXPECT_FALSE(enabled(*digits, KEY_SPACE));
    EXPECT_FALSE(enabled(*digits, KEY_LAYER));
    EXPECT_FALSE(digits->key(KEY_LAYER)->isVisible());

    // Lower-case letters and the blank: Upr and Ext lead to nothing usable.
    auto lower = make(record(ZQUi::Textstring), str("[a-z ]*"));
    EXPECT_EQ(enabledKeys(*lower, 26), str("qwertzuiopasdfghjklyxcvbnm"));
    EXPECT_TRUE(enabled(*lower, KEY_SPACE));
    EXPECT_FALSE(enabled(*lower, KEY_UPR));
    EXPECT_FALSE(enabled(*lower, KEY_EXT));

    // Empty and invalid: every character.
    for (const char *pattern : {"", "[a-"}) {
        SCOPED_TRACE(pattern);
        auto all = make(record(ZQUi::Textstring), str(pattern));
        EXPECT_EQ(enabledKeys(*all, 26).size(), 26);
        EXPECT_TRUE(enabled(*all, KEY_UPR));
        EXPECT_TRUE(enabled(*all, KEY_EXT));
        EXPECT_EQ(all->pattern(), str(pattern));
    }
    // An open brace without its end stays: nothing of one character matches.
    auto open = make(record(ZQUi::Textstring), str("[a-z]{2"));
    EXPECT_EQ(open->pattern(), str("[a-z]{2"));
    EXPECT_EQ(enabledKeys(*open, 26), QString());
    auto quantified = make(record(ZQUi::Textstring), str("[a-z]{1,8}x{2}"));
    EXPECT_EQ(quantified->pattern(), str("[a-z]x"));
    EXPECT_FALSE(quantified->isEnabled(QChar()));
}

TEST_F(KeyboardTest, ShiftStatesLabelsAndAutomaticRules)
{
    auto keyboard = make(record(ZQUi::Textstring), QString(),
                         FEATURE_AUTO_UPR_OFF | FEATURE_AUTO_EXT_OFF | FEATURE_AUTO_UPR_ON);
    QSignalSpy typed(keyboard.get(), &Keyboard::keyClicked);
    EXPECT_TRUE(keyboard->automaticUprAfterSpace());
    // Labels: text names, the picture of Backspace, Upr and Ext off.
    EXPECT_EQ(label(*keyboard, KEY_UPR), str("ABC"));
    EXPECT_EQ(label(*keyboard, KEY_EXT), str("Sym"));
    EXPECT_EQ(label(*keyboard, KEY_SPACE), str("Leer"));
    EXPECT_EQ(label(*keyboard, KEY_BACKSPACE), QString());
    EXPECT_FALSE(keyboard->key(KEY_BACKSPACE)->icon().isNull());

    tap(*keyboard, KEY_UPR);
    EXPECT_EQ(keyboard->state(), KEYBOARD_UPR);
    EXPECT_EQ(label(*keyboard, 0), str("Q"));
    EXPECT_EQ(label(*keyboard, KEY_UPR), str("abc"));
    // A letter switches upper case off again.
    tap(*keyboard, 0);
    EXPECT_EQ(typed.last()[0].value<QChar>(), QChar(u'Q'));
    EXPECT_EQ(keyboard->state(), KEYBOARD_NORMAL);
    // Space switches it on before the blank is typed.
    tap(*keyboard, KEY_SPACE);
    EXPECT_EQ(typed.last()[0].value<QChar>(), QChar(u' '));
    EXPECT_EQ(keyboard->state(), KEYBOARD_UPR);

    // In upper case the Ext key is off: this set has no extra upper case.
    EXPECT_FALSE(enabled(*keyboard, KEY_EXT));
    keyboard->setUpr(false);
    // Extra on: the Upr key is disabled; Ext stays usable to leave it.
    tap(*keyboard, KEY_EXT);
    EXPECT_EQ(keyboard->state(), KEYBOARD_EXT);
    EXPECT_FALSE(enabled(*keyboard, KEY_UPR));
    EXPECT_TRUE(enabled(*keyboard, KEY_EXT));
    EXPECT_EQ(label(*keyboard, KEY_EXT), str("Std"));
    EXPECT_EQ(label(*keyboard, 4), str("&&"));
    EXPECT_EQ(label(*keyboard, 0), str("ä"));
    EXPECT_FALSE(enabled(*keyboard, 20));
    keyboard->grab().save(str(GUI_TEST_OUTPUT "/keyboard_de_ext.png"));
    tap(*keyboard, 4);
    EXPECT_EQ(typed.last()[0].value<QChar>(), QChar(u'&'));
    EXPECT_EQ(keyboard->state(), KEYBOARD_NORMAL);

    // setUpr changes the keys only when the bit changes.
    keyboard->setUpr(true);
    EXPECT_EQ(label(*keyboard, 1), str("W"));
    keyboard->setUpr(true);
    EXPECT_EQ(keyboard->state(), KEYBOARD_UPR);
    keyboard->setUpr(false);
    EXPECT_EQ(label(*keyboard, 1), str("w"));

    // A key id beyond the characters: a warning and no character.
    MessageCapture messages;
    const int before = typed.size();
    keyboard->buttonClicked(40);
    EXPECT_EQ(typed.size(), before);
    EXPECT_EQ(messages.containing(str("Keycode  40 does not exist!")).size(), 1);
}

// A number is typed on digits: a field for digits (its pattern, or the
// record's format "digits") opens on them, the extra key opens digits, not
// the signs of the upper case, a digit keeps them, and the first-letter
// capital leaves them alone. A sign still returns to the letters.
TEST_F(KeyboardTest, DigitsOpenFirstAndStay)
{
    const int rules = FEATURE_AUTO_UPR_OFF | FEATURE_AUTO_EXT_OFF | FEATURE_AUTO_UPR_ON;
    GenericValueRecord id = record(ZQUi::Textstring);
    id.format = str("digits");
    auto keyboard = make(id, str(".{0,64}"), rules);
    QSignalSpy typed(keyboard.get(), &Keyboard::keyClicked);
    ASSERT_EQ(keyboard->layer(), 1);
    keyboard->setUpr(true); // the input screen's first capital
    EXPECT_EQ(keyboard->layer(), 1);
    EXPECT_EQ(label(*keyboard, 0), str("1"));
    for (int i = 0; i < 3; ++i)
        tap(*keyboard, i);
    EXPECT_EQ(typed.size(), 3);
    EXPECT_EQ(typed.last()[0].value<QChar>(), QChar(u'3'));
    EXPECT_EQ(keyboard->layer(), 1);
    EXPECT_EQ(label(*keyboard, 0), str("1"));
}

// The same with the German keyboard of the application folder, whose one
// layer holds the digits in its extra state and signs above them.
TEST_F(KeyboardTest, TheShippedKeyboardTypesNumbersOnItsDigits)
{
    setKeyboardFolder(str(GUI_TEST_DATA "/../../../applications/orvalo2/app/keyboard"));
    const int rules = FEATURE_AUTO_UPR_OFF | FEATURE_AUTO_EXT_OFF | FEATURE_AUTO_UPR_ON;
    GenericValueRecord id = record(ZQUi::Textstring);
    id.format = str("digits");
    auto patient = make(id, str(".{0,64}"), rules);
    patient->setUpr(true);
    EXPECT_EQ(patient->state(), KEYBOARD_EXT);
    EXPECT_EQ(label(*patient, 0), str("1"));
    // The second layer holds the accented letters: its key is drawn.
    EXPECT_TRUE(patient->key(KEY_LAYER)->isVisible());

    auto name = make(record(ZQUi::Textstring), str(".{0,64}"), rules);
    QSignalSpy typed(name.get(), &Keyboard::keyClicked);
    name->setUpr(true);
    EXPECT_EQ(label(*name, 0), str("Q"));
    tap(*name, KEY_EXT);
    EXPECT_EQ(name->state(), KEYBOARD_EXT);
    EXPECT_EQ(label(*name, 0), str("1"));
    tap(*name, 3);
    tap(*name, 6);
    EXPECT_EQ(typed.last()[0].value<QChar>(), QChar(u'7'));
    EXPECT_EQ(name->state(), KEYBOARD_EXT);
    // A sign returns to the letters.
    tap(*name, 15);
    EXPECT_EQ(typed.last()[0].value<QChar>(), QChar(u'-'));
    EXPECT_EQ(name->state(), KEYBOARD_NORMAL);
    setKeyboardFolder(str(GUI_TEST_DATA "/keyboard"));
}

// Every shipped layout types the names of the patients a practice has,
// whichever language its screens speak: "Müller", "René", "Núñez".
TEST_F(KeyboardTest, EveryShippedLayoutTypesUmlautsAndAccents)
{
    setKeyboardFolder(str(GUI_TEST_DATA "/../../../applications/orvalo2/app/keyboard"));
    const int rules = FEATURE_AUTO_UPR_OFF | FEATURE_AUTO_EXT_OFF | FEATURE_AUTO_UPR_ON;
    for (const QLocale::Language language : {QLocale::English, QLocale::German}) {
        SCOPED_TRACE(QLocale::languageToString(language).toStdString());
        setLanguage(language);
        KeyboardCharManager::getInstance()->loadLanguage(language == QLocale::English ? str("en") : str("de"));
        auto name = make(record(ZQUi::Textstring), str(".{0,64}"), rules);
        QSignalSpy typed(name.get(), &Keyboard::keyClicked);
        // The character keys of both layers, each in both cases.
        QString letters;
        for (int layer : {0, 1}) {
            if (name->layer() != layer)
                tap(*name, KEY_LAYER);
            ASSERT_EQ(name->layer(), layer);
            for (bool upper : {false, true}) {
                name->setUpr(upper);
                for (int key = 0; key < 26; ++key)
                    letters += label(*name, key);
            }
        }
        for (const char *wanted : {"M", "ü", "l", "e", "r", "R", "é", "n", "N", "ú", "ñ", "z",
                                   "Ä", "Ö", "Ü", "ß", "É", "È", "À", "Ç", "Å", "Ø", "æ", "ô"})
            EXPECT_TRUE(letters.contains(str(wanted))) << wanted;
        // The layer key says which letters it brings, and back.
        if (name->layer() != 0)
            tap(*name, KEY_LAYER);
        EXPECT_EQ(label(*name, KEY_LAYER), str("äéñ"));
        tap(*name, KEY_LAYER);
        EXPECT_EQ(label(*name, KEY_LAYER), str("abc"));
        name->setUpr(false);
        const int before = int(typed.size());
        tap(*name, 2);
        ASSERT_EQ(typed.size(), before + 1);
        EXPECT_EQ(typed.last()[0].value<QChar>(), QChar(u'ü'));
    }
    setLanguage(QLocale::German);
    setKeyboardFolder(str(GUI_TEST_DATA "/keyboard"));
}

TEST_F(KeyboardTest, LayerSwitchKeepsAUsableState)
{
    // Upper case on, then to the digit layer, which has no upper case:
    // the layer's rule clears it; Ext of that layer holds the signs.
    auto keyboard = make(record(ZQUi::Textstring), QString());
    tap(*keyboard, KEY_UPR);
    tap(*keyboard, KEY_LAYER);
    EXPECT_EQ(keyboard->layer(), 1);
    EXPECT_EQ(keyboard->state(), KEYBOARD_NORMAL);
    EXPECT_EQ(label(*keyboard, KEY_LAYER), str("abc"));
    EXPECT_TRUE(enabled(*keyboard, KEY_EXT));
    EXPECT_FALSE(enabled(*keyboard, KEY_UPR));

    // Under a pattern of upper-case letters only, the letter layer is
    // entered in upper case.
    auto upper = make(record(ZQUi::Textstring), str("[A-Z0-9]"));
    tap(*upper, KEY_LAYER);
    EXPECT_EQ(upper->layer(), 1);
    tap(*upper, KEY_LAYER);
    EXPECT_EQ(upper->layer(), 0);
    EXPECT_EQ(upper->state(), KEYBOARD_UPR);
    EXPECT_EQ(enabledKeys(*upper, 3), str("QWE"));
}

TEST_F(KeyboardTest, RulesNeedTheLanguagesPermission)
{
    // The Polish set permits only upper case after space.
    setLanguage(QLocale::Polish);
    Keyboard keyboard(nullptr, FEATURE_AUTO_UPR_OFF | FEATURE_AUTO_EXT_OFF | FEATURE_AUTO_UPR_ON,
                      record(ZQUi::Textstring));
    EXPECT_TRUE(keyboard.automaticUprAfterSpace());
    setLanguage(QLocale::German);
    Keyboard german(nullptr, FEATURE_AUTO_UPR_OFF, record(ZQUi::Textstring));
    EXPECT_FALSE(german.automaticUprAfterSpace());
}

// No file at all: the keyboard says so in the log, has no characters and
// the Latin geometry, and its OK and abort keys still read as such.
TEST_F(KeyboardTest, WithoutAnyDefinitionOnlyOkAndAbortAreLabelled)
{
    QTemporaryDir empty;
    setKeyboardFolder(empty.path());
    setLanguage(QLocale::Italian);
    MessageCapture messages;
    auto keyboard = make(record(ZQUi::Textstring), QString());
    setKeyboardFolder(str(GUI_TEST_DATA "/keyboard"));
    EXPECT_EQ(label(*keyboard, 0), QString());
    EXPECT_EQ(label(*keyboard, KEY_OK), str("OK"));
    EXPECT_EQ(label(*keyboard, KEY_ABORT), str("Abbrechen"));
    EXPECT_TRUE(enabled(*keyboard, KEY_ABORT));
    EXPECT_EQ(enabledKeys(*keyboard, 26), QString());
    EXPECT_FALSE(enabled(*keyboard, KEY_UPR));
    EXPECT_EQ(messages.containing(str("Could not load any keyboard definitions. NO KEYBOARD is available")).size(), 1);
    EXPECT_EQ(KeyboardCharManager::getInstance()->getLayoutName(), QString());
    EXPECT_EQ(KeyboardCharManager::getInstance()->getCharactersOfNumberBlock(), QVector<QChar>(12));
}

TEST_F(KeyboardTest, PaintsTheKeysAndTheirPictures)
{
    auto keyboard = make(record(ZQUi::Textstring), str("[a-m]"));
    const QImage image = keyboard->grab().toImage();
    ASSERT_TRUE(image.save(str(GUI_TEST_OUTPUT "/keyboard_de.png")));
    EXPECT_EQ(image.size(), QSize(446, 180));
    // The Backspace picture is tinted in the keyboard's blue where it is
    // opaque: the middle of the key's icon.
    const QRect backspace = keyboard->key(KEY_BACKSPACE)->geometry();
    EXPECT_EQ(image.pixelColor(backspace.center()), QColor(23, 80, 102));
    // Enabled and disabled keys are drawn differently: the labels of "a"
    // (enabled) and "q" (disabled) differ in their darkest pixel.
    auto darkest = [&image](const QRect &r) {
        int best = 255;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                best = std::min(best, qGray(image.pixel(x, y)));
        return best;
    };
    const int enabledInk = darkest(keyboard->key(10)->geometry().adjusted(8, 8, -8, -8));
    const int disabledInk = darkest(keyboard->key(0)->geometry().adjusted(8, 8, -8, -8));
    EXPECT_LT(enabledInk, disabledInk);
}

} // namespace
