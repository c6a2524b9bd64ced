// The keyboard input screen in the test process, opened by name through the
// screen manager above a screen that keeps what comes back: its layout at
// 480x272, the label with unit and date hint, the date conversions in both
// directions with and without the technical translations, time values and
// fixed values left alone, a missing or ill-typed record, the edit field
// keeping its selection when the focus leaves, and the factory. The typing
// and storing rules run in the program test of lantgui.
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include "contentrealm.h"
#include "icontextbutton.h"
#include "keyboard.h"
#include "keyboardinputscreen.h"
#include "keyboardlineedit.h"
#include "languagemanager.h"
#include "messagecapture.h"
#include "propertydatabase.h"
#include "screenmanager.h"
#include "screensetup.h"
#include "testtranslator.h"

namespace {

QString str(const char *text)
{
    return QString::fromUtf8(text);
}

// The two date keys of the technical texts (or only the conversion), while
// the object lives.
std::unique_ptr<TestTranslator> dateKeys(bool withHint = true)
{
    auto translator = std::make_unique<TestTranslator>();
    if (withHint)
        translator->set("TransTechnical", "TXT_USERINPUT_DATE_FORMAT", str("TT.MM.JJJJ"));
    translator->set("TransTechnical", "TXT_USERCONVERSION_DATE_FORMAT", str("dd.MM.yyyy"));
    return translator;
}

// The bottom screen; keeps the map it gets back.
class Opener : public BaseScreen {
public:
    using BaseScreen::BaseScreen;
    void screenChildClosed(const QVariantMap &result) override { results.append(result); }
    QList<QVariantMap> results;
};

class OpenerFactory : public IScreenFactory {
public:
    BaseScreen *createScreen(QWidget *parent) override { return new Opener(parent); }
} openerFactory;

GenericValueRecord record(ZQUi::Announcement announcement, const char *value, const char *label = "",
                          const char *unit = "", const char *format = "")
{
    GenericValueRecord r;
    r.announcement = announcement;
    r.value = str(value);
    r.label = str(label);
    r.unit = str(unit);
    r.format = str(format);
    return r;
}

class KeyboardScreenTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        setUpTestScreen(SCREEN_480x272, str(GUI_TEST_DATA));
        QDir().mkpath(str(GUI_TEST_OUTPUT));
        LanguageManager::getInstance()->setLocale(QLocale(QLocale::German));
        PropertyDatabase *db = PropertyDatabase::getInstance();
        GenericValueRecord folder(str(KEYBOARD_TEST_DATA), ZQUi::Textstring, ZQUi::Changeable, ZQUi::VisibleToAll);
        db->insert(str("config/keyboard"), folder);
        manager()->registerScreen(str("Opener"), &openerFactory);
    }
    void SetUp() override
    {
        main.resize(480, 272);
        main.show();
        manager()->init(&main);
        opener = static_cast<Opener *>(manager()->openScreen(nullptr, str("Opener"), {}));
    }
    void TearDown() override
    {
        manager()->closeScreensToScreen(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    static ScreenManager *manager() { return ScreenManager::getInstance(); }

    KeyboardInputScreen *open(const GenericValueRecord &r, QVariantMap params = QVariantMap())
    {
        params.insert(str("record"), QVariant::fromValue(r));
        auto *screen = qobject_cast<KeyboardInputScreen *>(opener->openScreen(str("KeyboardInputScreen"), params));
        settle();
        return screen;
    }
    // Taps the OK key; the record the opener got back.
    GenericValueRecord confirm(KeyboardInputScreen *screen)
    {
        QTest::mouseClick(screen->keyboard()->key(107), Qt::LeftButton);
        EXPECT_FALSE(opener->results.isEmpty());
        return opener->results.isEmpty() ? GenericValueRecord()
                                         : opener->results.last().value(str("record")).value<GenericValueRecord>();
    }

    QWidget main;
    Opener *opener = nullptr;
};

TEST_F(KeyboardScreenTest, LaysOutFieldAndKeyboardAtTheDesignPlaces)
{
    KeyboardInputScreen *screen = open(record(ZQUi::Textstring, "Muster", "TXT_NAME"));
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->keyboard()->geometry(), QRect(18, 75, 446, 180));
    EXPECT_EQ(screen->keyboard()->key(105)->geometry(), QRect(137, 147, 124, 33));
    EXPECT_FALSE(screen->keyboard()->isNumeric());
    EXPECT_EQ(screen->editFrame()->objectName(), str("frameEdit"));
    EXPECT_EQ(screen->editFrame()->geometry(), QRect(18, 21, 446, 34));
    EXPECT_EQ(screen->editFrame()->styleSheet(),
              str("border-top-right-radius: 17px; border-bottom-right-radius: 17px;"));
    EXPECT_EQ(screen->label()->minimumWidth(), 115);
    EXPECT_EQ(screen->label()->maximumWidth(), 290);
    EXPECT_EQ(screen->clearButton()->objectName(), str("ButtonClear"));
    // Label, field and button in one row: the field takes the rest.
    EXPECT_LT(screen->label()->geometry().right(), screen->editField()->x());
    EXPECT_LT(screen->editField()->geometry().right() + 12, screen->clearButton()->x() + 1);
    EXPECT_EQ(screen->editField()->cursorPosition(), 6);
    EXPECT_EQ(screen->editField()->echoMode(), QLineEdit::Normal);
    // The central area covers the screen; the frame bars are hidden.
    EXPECT_EQ(screen->findChild<ContentRealm *>()->geometry(), QRect(0, 0, 480, 272));
    const QImage picture = screen->grab().toImage();
    ASSERT_TRUE(picture.save(str(GUI_TEST_OUTPUT "/keyboardinputscreen_480x272.png")));
    EXPECT_EQ(picture.size(), QSize(480, 272));
}

TEST_F(KeyboardScreenTest, LabelShowsTheUnitOrTheDateHintInBrackets)
{
    struct Case {
        GenericValueRecord record;
        enum { None, Both, ConversionOnly } dateKeys;
        const char *label;
    };
    const Case cases[] = {
        {record(ZQUi::Textstring, "", "TXT_NAME"), Case::None, "TXT_NAME"},
        {record(ZQUi::Textstring, "3", "TXT_LENGTH", "mm"), Case::None, "TXT_LENGTH [mm]"},
        {record(ZQUi::Textstring, "3", "", "mm"), Case::None, "[mm]"},
        {record(ZQUi::Date, "1970-03-01", "TXT_BIRTH", "", "yyyy-MM-dd"), Case::Both, "TXT_BIRTH [TT.MM.JJJJ]"},
        {record(ZQUi::Date, "1970-03-01", "TXT_BIRTH", "d", "yyyy-MM-dd"), Case::Both, "TXT_BIRTH [d]"},
        {record(ZQUi::Date, "1970-03-01", "", "", "yyyy-MM-dd"), Case::Both, "[TT.MM.JJJJ]"},
        // Without the conversion the hint stays the untranslated key.
        {record(ZQUi::Date, "1970-03-01", "TXT_BIRTH", "", "yyyy-MM-dd"), Case::None,
         "TXT_BIRTH [TXT_USERINPUT_DATE_FORMAT]"},
        // With the conversion alone the missing hint is left out.
        {record(ZQUi::Date, "1970-03-01", "TXT_BIRTH", "", "yyyy-MM-dd"), Case::ConversionOnly, "TXT_BIRTH"},
        {record(ZQUi::Time, "10:15", "TXT_TIME", "", "hh:mm"), Case::Both, "TXT_TIME"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const auto translations = c.dateKeys == Case::None ? nullptr : dateKeys(c.dateKeys == Case::Both);
        KeyboardInputScreen *screen = open(c.record);
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(screen->label()->text(), str(c.label));
        QTest::mouseClick(screen->keyboard()->key(106), Qt::LeftButton);
    }
}

TEST_F(KeyboardScreenTest, DatesAreTypedInTheTranslatedFormAndStoredInTheirOwn)
{
    MessageCapture messages;
    auto translations = dateKeys();
    KeyboardInputScreen *screen = open(record(ZQUi::Date, "1970-03-01", "TXT_BIRTH", "", "yyyy-MM-dd"));
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->keyboard()->isNumeric());
    EXPECT_EQ(screen->editField()->text(), str("01.03.1970"));
    EXPECT_EQ(messages.containing(str("used string for conversion:  \"dd.MM.yyyy\"")).size(), 1);
    EXPECT_EQ(messages.containing(str("given:  \"1970-03-01\"  in format  \"yyyy-MM-dd\"")).size(), 1);
    screen->editField()->setText(str("24.12.1999"));
    EXPECT_EQ(confirm(screen).value, str("1999-12-24"));
    EXPECT_EQ(messages.containing(str("user input:  \"1999-12-24\"  internal format:  \"yyyy-MM-dd\"")).size(), 1);

    // A text that does not parse gives an empty value.
    screen = open(record(ZQUi::Date, "1970-03-01", "", "", "yyyy-MM-dd"));
    screen->editField()->setText(str("24.12."));
    EXPECT_EQ(confirm(screen).value, QString());
    EXPECT_TRUE(opener->results.last().value(str("ok")).toBool());

    // A fixed date keeps its stored value both ways.
    GenericValueRecord fixed = record(ZQUi::Date, "1970-03-01", "", "", "yyyy-MM-dd");
    fixed.modifier = ZQUi::Fixed;
    screen = open(fixed);
    EXPECT_EQ(screen->editField()->text(), str("1970-03-01"));
    screen->editField()->setText(str("24.12.1999"));
    EXPECT_EQ(confirm(screen).value, str("1970-03-01"));

    // Without the translations nothing is converted.
    translations.reset();
    screen = open(record(ZQUi::Date, "1970-03-01", "", "", "yyyy-MM-dd"));
    EXPECT_EQ(screen->editField()->text(), str("1970-03-01"));
    screen->editField()->setText(str("1999-12-24"));
    EXPECT_EQ(confirm(screen).value, str("1999-12-24"));
    EXPECT_EQ(messages.containing(str("conversion format is missing, no conversion is done.")).size(), 2);
}

TEST_F(KeyboardScreenTest, TimesAndDateTimesAreNeitherConvertedNorHinted)
{
    MessageCapture messages;
    const auto translations = dateKeys();
    struct Case {
        ZQUi::Announcement announcement;
        const char *line;
    };
    for (const Case &c :
         {Case{ZQUi::Time, "ZQUi::Time is not supported."}, Case{ZQUi::DateTime, "ZQUi::DateTime is not supported."}}) {
        KeyboardInputScreen *screen = open(record(c.announcement, "10:15", "", "", "hh:mm"));
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(screen->editField()->text(), str("10:15"));
        EXPECT_EQ(screen->label()->text(), QString());
        screen->editField()->setText(str("11:30"));
        EXPECT_EQ(confirm(screen).value, str("11:30"));
        EXPECT_EQ(messages.containing(str(c.line)).size(), 2) << c.line;
    }
}

TEST_F(KeyboardScreenTest, AMissingOrIllTypedRecordIsTheDefaultRecordAndNeverStored)
{
    for (const QVariant &value : {QVariant(), QVariant(str("patient/name")), QVariant(42)}) {
        QVariantMap params;
        if (value.isValid())
            params.insert(str("record"), value);
        auto *screen = qobject_cast<KeyboardInputScreen *>(opener->openScreen(str("KeyboardInputScreen"), params));
        settle();
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(screen->record().id, -1);
        EXPECT_EQ(screen->editField()->text(), QString());
        // The default record is text: the text keys, upper case at the start.
        EXPECT_FALSE(screen->keyboard()->isNumeric());
        EXPECT_EQ(screen->keyboard()->state() & 1, 1);
        QTest::mouseClick(screen->keyboard()->key(0), Qt::LeftButton);
        const GenericValueRecord back = confirm(screen);
        EXPECT_EQ(back.id, -1);
        EXPECT_EQ(back.value, str("Q"));
    }
}

TEST_F(KeyboardScreenTest, TheAutomaticsParametersReachTheKeyboard)
{
    // Upr and Ext are bits 1 and 2 of the keyboard's state: each case
    // checks it at the start and after each tap.
    struct Case {
        const char *name;
        const char *value;
        QVariantMap params;
        QList<int> taps;
        QList<int> states;
    };
    const Case cases[] = {
        // All three rules when none is given: upper case after a value that
        // ends in a space, off again after a character; Ext off after one.
        {"defaults, space at the end", "Hans ", {}, {0}, {1, 0}},
        {"defaults, Ext reset", "Hans", {}, {102, 0}, {0, 2, 0}},
        {"defaults, no space at the end", "Hans", {}, {}, {0}},
        {"no upper case after space", "Hans ", {{str("automaticUprAfterSpace"), false}}, {105}, {0, 0}},
        {"no reset of upper case", "Hans ", {{str("automaticResetOfUpr"), false}}, {0}, {1, 1}},
        {"no reset of Ext", "Hans", {{str("automaticResetOfExt"), false}}, {102, 0}, {0, 2, 2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        KeyboardInputScreen *screen = open(record(ZQUi::Textstring, c.value), c.params);
        ASSERT_NE(screen, nullptr);
        Keyboard *keyboard = screen->keyboard();
        QList<int> states{keyboard->state()};
        for (int id : c.taps) {
            QTest::mouseClick(keyboard->key(id), Qt::LeftButton);
            states.append(keyboard->state());
        }
        EXPECT_EQ(states, c.states);
        QTest::mouseClick(keyboard->key(106), Qt::LeftButton);
    }
}

TEST(KeyboardLineEditTest, KeepsItsSelectionWhenTheFocusLeaves)
{
    KeyboardLineEdit field(str("Muster"), nullptr);
    field.setSelection(1, 3);
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(&field, &out);
    EXPECT_EQ(field.selectedText(), str("ust"));
    EXPECT_EQ(field.cursorPosition(), 4);
    // A plain line edit drops it.
    QLineEdit plain(str("Muster"));
    plain.setSelection(1, 3);
    QCoreApplication::sendEvent(&plain, &out);
    EXPECT_EQ(plain.selectedText(), QString());
}

TEST_F(KeyboardScreenTest, TheFactoryIsRegisteredUnderTheScreensName)
{
    QWidget parent;
    BaseScreen *made = manager()->createScreen(str("KeyboardInputScreen"), &parent);
    EXPECT_NE(qobject_cast<KeyboardInputScreen *>(made), nullptr);
}

} // namespace
