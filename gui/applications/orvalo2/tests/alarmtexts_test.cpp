// The texts of the controllers' alarms in the application's message
// translations: every code the Pemo and Tarsel controllers (and the modules
// both share) raise as an alarm has a German and an English text, the
// controller's sources raise no code the table below lacks, and the
// scanner's alarm screen in German shows the German texts, also in place
// of the firmware manager's English stand-in for an unknown code.
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTranslator>

#include <gtest/gtest.h>

#include "alarmelement.h"
#include "alarmentities.h"
#include "alarmscreenfixture.h"
#include "guialarmelement.h"
#include "languagemanager.h"
#include "scanneralarmscreen.h"
#include "screengeometrymanager.h"

namespace {

QString str(const char *text)
{
    return QString::fromUtf8(text);
}

// Every code a controller raises as an alarm (error -n or warning -n), and
// where it comes from. Codes that are only returned to a caller (command
// results such as -1020, -1025, -10007) are no alarms.
struct RaisedCode {
    int code;
    const char *raisedBy;
};

const RaisedCode ControllerAlarms[] = {
    {3, "system: start mode not set up at start-up"},
    {8, "sampler: image buffer not set up"},
    {11, "system settings unreadable; Pemo entry: state not handled"},
    {14, "Tarsel entry: state not handled"},
    {20, "system: invalid device setting"},
    {78, "system: too little free space for images"},
    {200, "statistic: both counter banks damaged"},
    {1007, "statistic: counter EEPROM not readable or writable"},
    {1010, "system: main board too hot (Pemo and Tarsel)"},
    {1022, "sampler: set-up failed"},
    {1023, "sampler: acquisition not started or failed"},
    {1024, "sampler: frame lost"},
    {1026, "system: scan mode set-up failed"},
    {1104, "Pemo eraser: lamp failed"},
    {1116, "Pemo and Tarsel entry: blocked or an object in the entry"},
    {1117, "entry or transport position wrong"},
    {1118, "Pemo entry: cover missing"},
    {1120, "Pemo and Tarsel transport: motor fault at start-up"},
    {1121, "Pemo entry: slider missing"},
    {1150, "Pemo: eraser too hot"},
    {1153, "slots and system: a component failed during the sequence"},
    {1160, "Pemo and Tarsel slot: polygon motor not at speed"},
    {1171, "Pemo system: laser current fault"},
    {1172, "Pemo and Tarsel slot: laser or start-of-line counter"},
    {1180, "any module: transition inside a state's entry or exit"},
    {10000, "sampler: ambient light too high"},
    {10003, "system: eraser lamp cycles reached"},
    {10006, "image pool: image not created"},
    {10008, "system: eraser or device warm (Pemo and Tarsel)"},
    {10011, "Pemo and Tarsel transport: maintenance distance reached"},
    {10015, "Pemo slot: plate not seen by both side detectors"},
    {10017, "Pemo system: spin-down requested with button 1"},
    {10018, "system: maintenance due"},
};

QString messageKey(int code)
{
    return str("TXT_MSG_") + QString::number(code);
}

// The codes the controller's sources hand to a raising call as a literal.
QSet<int> literalCodesInControllerSources()
{
    static const QRegularExpression raising(
        str("\\b(?:setError|setWarning|fault|failRunning|fail|postError|note)\\s*\\(\\s*(?:\\w+\\s*,\\s*)?-(\\d+)\\b"));
    QSet<int> codes;
    QDirIterator it(str(CONTROLLER_SOURCE_DIR), {str("*.cpp"), str("*.h")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.contains(str("/tests/")) || path.contains(str("/bench/")))
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        for (auto m = raising.globalMatch(text); m.hasNext();)
            codes.insert(m.next().captured(1).toInt());
    }
    return codes;
}

const char *const EntryBlockedGerman = "Der Einzug ist blockiert oder ein Gegenstand liegt im Einzug.";
const char *const FallbackGerman = "Meldung der Gerätesteuerung. Keine weiteren Informationen verfügbar.";

class AlarmTextsTest : public AlarmScreenFixture {
protected:
    static void SetUpTestSuite()
    {
        setUpScreens(GUI_TEST_DATA);
        setDatabaseValue("UI/locale", str("de_DE"));
        LanguageManager::getInstance()->init(str(LANTGUI_TRANSLATIONS), QString());
    }
};

TEST_F(AlarmTextsTest, EveryControllerAlarmHasAGermanAndAnEnglishText)
{
    QSet<int> listed;
    for (const RaisedCode &c : ControllerAlarms)
        listed.insert(c.code);
    for (int code : literalCodesInControllerSources())
        EXPECT_TRUE(listed.contains(code)) << "the controller raises -" << code << ", which the table lacks";

    QTranslator german;
    QTranslator english;
    ASSERT_TRUE(german.load(str(LANTGUI_TRANSLATIONS "/transmessage_de.qm")));
    ASSERT_TRUE(english.load(str(LANTGUI_TRANSLATIONS "/transmessage_en.qm")));
    for (const RaisedCode &c : ControllerAlarms) {
        SCOPED_TRACE(c.raisedBy);
        const QByteArray key = messageKey(c.code).toLatin1();
        const QString de = german.translate("TransMessage", key.constData());
        const QString en = english.translate("TransMessage", key.constData());
        EXPECT_FALSE(de.isEmpty()) << "no German text for -" << c.code;
        EXPECT_FALSE(en.isEmpty()) << "no English text for -" << c.code;
        EXPECT_NE(de, en) << "the German text of -" << c.code << " is the English one";
    }
}

TEST_F(AlarmTextsTest, TheAlarmScreenInGermanShowsTheControllersTextsInGerman)
{
    // The entry's alarm as the firmware manager makes it: the controller's
    // code and the manager's English stand-in text.
    const BasicAlarmDescriptor blocked(3, ENTITY_ENTRY, -1116, GuiAlarmElement::FirmwareAlarmText, 0, 0);
    AlarmManager::getInstance()->insert(blocked, 1);
    setState(101);
    open();
    auto *screen = qobject_cast<ScannerAlarmScreen *>(manager()->getTopMostScreen());
    ASSERT_NE(screen, nullptr);
    QCoreApplication::processEvents();
    const QString shown =
        screen->getAllLabelTexts(BaseScreen::TEXTS_VISIBLE | BaseScreen::TEXTS_TEXT).join(QLatin1Char('|'));
    EXPECT_TRUE(shown.contains(str(EntryBlockedGerman))) << shown.toStdString();
    EXPECT_FALSE(shown.contains(str("Alarm from Firmware"))) << shown.toStdString();

    // A code without a text: the stand-in in German on the screen, the
    // English one kept as the alarm's text and for the event history.
    const BasicAlarmDescriptor unknown(3, ENTITY_ENTRY, -1999, GuiAlarmElement::FirmwareAlarmText, 0, 0);
    BasicAlarmElement alarm(unknown, 1);
    const GuiAlarmElement element(&alarm);
    EXPECT_EQ(element.text(), str(FallbackGerman));
    EXPECT_EQ(element.msg(), str(GuiAlarmElement::FirmwareAlarmText));
    EXPECT_EQ(element.textInServiceLanguage(), str(GuiAlarmElement::FirmwareAlarmText));
    EXPECT_TRUE(GuiAlarmElement::asSimpleHtml(element).startsWith(str(FallbackGerman)));
    // The codes below the text in German too.
    ScreenGeometryManager *geometry = ScreenGeometryManager::getInstance();
    const AppType layout = geometry->applicationLayout();
    geometry->setApplicationLayout(APP_PEMOVIEW);
    const QString html = GuiAlarmElement::asSimpleHtml(element);
    geometry->setApplicationLayout(layout);
    EXPECT_TRUE(html.contains(str("<br>Problemcode: -1999<br>Modul: ENTRY-1<br>Signatur: 3067F831</small>")))
        << html.toStdString();
}

TEST_F(AlarmTextsTest, TheCodesAreNamedInEachLanguageAndTheRecoverableTextNamesTheButton)
{
    QTranslator englishScreens;
    QTranslator germanScreens;
    ASSERT_TRUE(englishScreens.load(str(LANTGUI_TRANSLATIONS "/transqt_en.qm")));
    ASSERT_TRUE(germanScreens.load(str(LANTGUI_TRANSLATIONS "/transqt_de.qm")));
    EXPECT_EQ(englishScreens.translate("GuiAlarmElement", "Problemcode:"), str("Problem code:"));
    EXPECT_EQ(englishScreens.translate("GuiAlarmElement", "Modul:"), str("Module:"));
    EXPECT_EQ(germanScreens.translate("GuiAlarmElement", "Signature:"), str("Signatur:"));

    // -1117 is mended by the alarm screen's recover button: its text says
    // to tap that button by the name the button has in that language.
    QTranslator german;
    QTranslator english;
    ASSERT_TRUE(german.load(str(LANTGUI_TRANSLATIONS "/transmessage_de.qm")));
    ASSERT_TRUE(english.load(str(LANTGUI_TRANSLATIONS "/transmessage_en.qm")));
    const QByteArray key = messageKey(1117).toLatin1();
    const QString recoverDe = germanScreens.translate("ScannerAlarmScreen", "Recover");
    const QString recoverEn = englishScreens.translate("ScannerAlarmScreen", "Recover");
    ASSERT_FALSE(recoverDe.isEmpty());
    ASSERT_FALSE(recoverEn.isEmpty());
    EXPECT_TRUE(german.translate("TransMessage", key.constData()).contains(recoverDe));
    EXPECT_TRUE(english.translate("TransMessage", key.constData()).contains(recoverEn));
}

} // namespace
