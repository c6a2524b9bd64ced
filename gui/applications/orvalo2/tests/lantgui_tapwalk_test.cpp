// Every screen of the application folder as built, reached from the home
// screen by taps alone: lantgui_testprog with the scanner's own start
// against the Pemo vroctrl -sim (one image set on its card), its tap walk
// (tests/tapwalk.cpp) at 480x272 and 800x480, in German and in English. Each
// screen is judged as the screen walk judges it (texts that fit, no raw
// key, no overlap, contrast), and further: every text at least the size of
// the layout's smallest labels, every button at least the size of its
// smallest buttons, no button on the style's checkerboard (the pan button
// is looked at checked). Every text shown must be of the language
// in force: no word that only the other language's translations use, no
// German word spelt without its umlauts, no raw key ("TXT_...",
// "SYSTEM.Name", "Group/Name", "Name_X"). The pictures and both logs stay
// in test_output/tapwalk_<size>_<language>/.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <string>

#include <gtest/gtest.h>

#include "appfolder.h"
#include "cardcontroller.h"
#include "consolelogin.h"

namespace {

using appfolder::readAll;
using appfolder::writeFile;

QString str(const char *text)
{
    return QString::fromUtf8(text);
}

QString withoutUmlauts(QString word)
{
    return word.replace(QChar(0xe4), str("ae"))
        .replace(QChar(0xf6), str("oe"))
        .replace(QChar(0xfc), str("ue"))
        .replace(QChar(0xc4), str("Ae"))
        .replace(QChar(0xd6), str("Oe"))
        .replace(QChar(0xdc), str("Ue"))
        .replace(QChar(0xdf), str("ss"));
}

QStringList wordsOf(const QString &text)
{
    static const QRegularExpression split(str("[^\\p{L}]+"));
    QStringList words;
    for (const QString &w : text.split(split, Qt::SkipEmptyParts))
        if (w.size() >= 3)
            words.append(w.toLower());
    return words;
}

// The words of a language's translations (and, for German, of the German
// source texts of the program's own translations).
struct Vocabulary {
    QSet<QString> german, english, asciiGerman;

    void read(const QString &file, bool germanFile)
    {
        QXmlStreamReader xml(readAll(file));
        QString source;
        while (!xml.atEnd()) {
            if (!xml.readNextStartElement())
                continue;
            if (xml.name() == QLatin1String("source")) {
                source = xml.readElementText();
                if (!source.startsWith(str("TXT_")))
                    for (const QString &w : wordsOf(source))
                        german.insert(w);
            } else if (xml.name() == QLatin1String("translation")) {
                for (const QString &w : wordsOf(xml.readElementText()))
                    (germanFile ? german : english).insert(w);
            }
        }
    }

    void finish()
    {
        // Names of days and months the program shows.
        for (const char *w : {"montag", "dienstag", "mittwoch", "donnerstag", "freitag", "samstag", "sonntag", "januar",
                              "februar", "märz", "juni", "juli", "oktober", "dezember"})
            german.insert(str(w));
        for (const char *w : {"monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday", "january",
                              "february", "march", "june", "july", "october", "december"})
            english.insert(str(w));
        for (const QString &w : std::as_const(german))
            if (withoutUmlauts(w) != w)
                asciiGerman.insert(withoutUmlauts(w));
    }
};

struct Language {
    const char *name; // de, en
    const char *locale;
};

struct Case {
    int type;
    int width;
    int height;
    Language language;
};

std::string caseName(const Case &c)
{
    return std::to_string(c.width) + "x" + std::to_string(c.height) + "_" + c.language.name;
}

// The texts the walk's screens show that are not of the language in force.
QStringList foreignTexts(const QString &screenTexts, bool german, const Vocabulary &v, const QSet<QString> &data)
{
    static const QRegularExpression tags(str("<[^>]*>"));
    static const QRegularExpression rawKey(
        str("TXT_|\\b[A-Z][A-Za-z]+\\.[A-Z][A-Za-z]+|\\b[A-Z][A-Za-z]+/[A-Z][A-Za-z]+"
            "|\\b[A-Za-z]+_[A-Za-z0-9]+\\b"));
    QStringList found;
    for (QString text : screenTexts.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
        text = text.remove(tags).simplified();
        if (data.contains(text))
            continue;
        if (rawKey.match(text).hasMatch()) {
            found.append(text + str(" (a raw key)"));
            continue;
        }
        for (const QString &w : wordsOf(text)) {
            const bool foreign = german ? (v.english.contains(w) && !v.german.contains(w)) || v.asciiGerman.contains(w)
                                        : (v.german.contains(w) && !v.english.contains(w)) || v.asciiGerman.contains(w);
            if (foreign) {
                found.append(text + str(" (") + w + str(")"));
                break;
            }
        }
    }
    return found;
}

class TapWalkTest : public ::testing::TestWithParam<Case> {};

TEST_P(TapWalkTest, EveryScreenFromHomeInTheLanguageInForce)
{
    const Case &c = GetParam();
    const bool german = qstrcmp(c.language.name, "de") == 0;
    const QSize size(c.width, c.height);

    CardController card;
    ImageData record;
    record.patientLastName.setValue(str("Meier"));
    record.patientFirstName.setValue(str("Anna"));
    record.patientId.setValue(str("P-1"));
    record.contentDate.setValue(str("20261227"));
    record.contentTime.setValue(str("101500"));
    record.acquisitionModeId.setValue(str("49"));
    ASSERT_TRUE(card.putImage(1, record));
    // The scanner's network file, so that its network screen shows its values.
    {
        QFile net(card.real(str("/etc/network.conf")));
        ASSERT_TRUE(QDir().mkpath(card.real(str("/etc"))) && net.open(QIODevice::WriteOnly));
        net.write("location=\"Praxis 1\"\ninterface=eth0\ndhcp=\"off\"\naddr1=\"192.168.7.20\"\n"
                  "mask1=\"255.255.255.0\"\ngateway=\"192.168.7.1\"\nmac=\"00:11:22:33:44:55\"\n");
    }
    ASSERT_TRUE(card.start(1));
    // The test's own link is not the scanner's user.
    card.connection.reset();

    QTemporaryDir ui;
    ASSERT_TRUE(ui.isValid());
    const QString app = ui.filePath(str("app"));
    ASSERT_TRUE(QDir().mkpath(ui.filePath(str("opt/log"))));
    ASSERT_TRUE(copyFolder(str(LANTGUI_APP_DIR), app));
    const QString grabs = str(TEST_OUTPUT_DIR "/tapwalk_") + QString::fromStdString(caseName(c));
    QDir(grabs).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(grabs));
    // The factory level's password, as the device's installation stores it.
    const std::string hash = consolelogin::makePasswordHash("werk", 1000);
    ASSERT_FALSE(hash.empty());
    ASSERT_TRUE(writeFile(app + str("/app_user.ini"),
                          QStringLiteral("[UI]\ntype=%1\nlocale=%2\n[config]\nfirmware_url=%3\nallow_demomode=0\n"
                                         "httpmonitor_port=0\n[gui]\nuser_level_password=%4\n")
                              .arg(c.type)
                              .arg(str(c.language.locale), card.url(), QString::fromStdString(hash))
                              .toUtf8()));

    {
        // The history of a device in use: two alarms of the Pemo's entry
        // (-1116 and -1118), stored with their service-language text; the
        // screen shows them in the language in force.
        QFile prop(app + str("/prop.ini"));
        ASSERT_TRUE(prop.open(QIODevice::Append));
        prop.write("\n[events]\nindex=2\n"
                   "msg_1=2026-03-03|09:00:00|3|812120996|0|The entry is blocked or there is an object in the entry.\n"
                   "msg_2=2026-03-03|11:30:00|3|812120994|0|The cover is missing.\n");
    }
    QProcess process;
    QProcessEnvironment env = programEnvironment(ui.path());
    env.insert(str("LANTGUI_TAPWALK"), grabs);
    env.insert(str("LANTGUI_TAPWALK_PASSWORD"), str("werk"));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(str(LANTGUI_TESTPROG), {str("-appini=") + app});
    if (!process.waitForFinished(280000)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << "lantgui did not end";
    }
    const QString output = QString::fromUtf8(process.readAll());
    const QByteArray guiLog = readAll(ui.filePath(str("opt/log/lantgui.log.001")));
    writeFile(grabs + str("/lantgui.log"), guiLog);
    writeFile(grabs + str("/vro.log"), card.log().toUtf8());
    writeFile(grabs + str("/texts.txt"), output.toUtf8());
    const QStringList log = QString::fromUtf8(guiLog).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(process.exitCode(), 0) << output.right(4000).toStdString();
    ASSERT_TRUE(output.contains(str("tapwalk done ok"))) << output.right(4000).toStdString();

    // Every screen of the folder, each in its picture.
    const char *const steps[] = {"home",
                                 "settings",
                                 "device",
                                 "network",
                                 "devicename",
                                 "language",
                                 "datetime",
                                 "optimes",
                                 "optimes_list",
                                 "optimes_new",
                                 "xraylocations",
                                 "wlan",
                                 "display",
                                 "brightness",
                                 "calibration",
                                 "objectfilter",
                                 "modes",
                                 "modes_page",
                                 "modes_page2",
                                 "events",
                                 "events_filter",
                                 "help",
                                 "cleaning",
                                 "userlevel",
                                 "settings_service",
                                 "report",
                                 "scannernetwork",
                                 "sensors",
                                 "actions",
                                 "actions_keypad",
                                 "oscilloscope",
                                 "maintenance",
                                 "reset_modes",
                                 "reset_workflow",
                                 "repair_transport",
                                 "repair_eraser",
                                 "repair_entry",
                                 "service",
                                 "modes_edit",
                                 "performance",
                                 "userlevel_factory",
                                 "userlevel_factory_password",
                                 "settings_factory",
                                 "factory",
                                 "patients",
                                 "patient_images",
                                 "imageinfo",
                                 "imagedata",
                                 "editor",
                                 "editor_pan",
                                 "editor_controls",
                                 "images",
                                 "home_end"};
    QMap<QString, QString> texts;
    static const QRegularExpression screen(str("^tapwalk screen (\\S+) class (\\S+) name (\\S+) texts (.*)$"));
    for (const QString &line : output.split(QLatin1Char('\n')))
        if (const auto m = screen.match(line); m.hasMatch())
            texts[m.captured(1)] = m.captured(4);
    // The settings' rows for each user level: the technician's rows and
    // the service menu from "Service" on, the factory settings for "Werk";
    // the Pemo tells its model, so the Tarsel's sensor and actor rows are
    // not among them.
    EXPECT_TRUE(output.contains(str("tapwalk rows settings 5 level 0\n"))) << output.toStdString();
    EXPECT_TRUE(output.contains(str("tapwalk rows settings_service 17 level 2\n")));
    EXPECT_TRUE(output.contains(str("tapwalk rows settings_factory 18 level 3\n")));
    for (const char *step : steps) {
        EXPECT_TRUE(texts.contains(str(step))) << step;
        EXPECT_EQ(QImage(grabs + QStringLiteral("/%1.png").arg(str(step))).size(), size) << step;
    }

    // The texts of the language in force.
    Vocabulary v;
    for (const char *file : {"transcommon", "transqt", "transhelp", "transmessage", "transtech"}) {
        v.read(str(APP_TS_DIR "/") + str(file) + str("_de.ts"), true);
        v.read(str(APP_TS_DIR "/") + str(file) + str("_en.ts"), false);
    }
    v.finish();
    // What the practice and the scanner named: stations, the device, the
    // patient on the card, the scan modes, the languages in their own words.
    QSet<QString> data{str("Röntgenplatz 1"), str("Röntgenplatz 2"),       str("Praxis 1"), str("Meier"),
                       str("Anna"),           str("Meier, Anna, P-1 (1)"), str("Deutsch"),  str("English")};
    for (const QString &line : QString::fromUtf8(readAll(str(PEMO_MODES))).split(QLatin1Char('\n')))
        if (line.startsWith(str("ModeName=")))
            data.insert(line.mid(9).trimmed());
    QStringList foreign;
    for (auto it = texts.cbegin(); it != texts.cend(); ++it)
        for (const QString &t : foreignTexts(it.value(), german, v, data))
            // The report is the controller's own text, as it writes it.
            if (!(it.key() == str("report") && t.startsWith(QLatin1Char('['))))
                foreign.append(it.key() + str(": ") + t);

    // Every fault of the walk's judging: texts that fit, no raw key, no
    // overlap, contrast, text sizes, touch targets, no checkerboard.
    const QStringList faults = log.filter(str("walk fault"));
    EXPECT_TRUE(foreign.isEmpty()) << foreign.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(log.filter(str("\"Critical\"")).isEmpty())
        << log.filter(str("\"Critical\"")).join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(SizesAndLanguages, TapWalkTest,
                         ::testing::Values(Case{0, 480, 272, {"de", "de_DE"}}, Case{0, 480, 272, {"en", "en_GB"}},
                                           Case{2, 800, 480, {"de", "de_DE"}}, Case{2, 800, 480, {"en", "en_GB"}}),
                         [](const ::testing::TestParamInfo<Case> &info) { return caseName(info.param); });

} // namespace
