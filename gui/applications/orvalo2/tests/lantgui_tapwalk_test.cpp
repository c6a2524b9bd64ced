// Every screen of the application folder as built, reached from the home
// screen by taps alone: lantgui_testprog with the scanner's own start
// against the Pemo's and the Tarsel's vroctrl -sim, its tap walk
// (tests/tapwalk.cpp) at 480x272 and 800x480, in German and in English, in
// three parts (the settings, the service screens, the scan), each a test
// of its own. Each screen is judged as the screen walk judges it (texts
// that fit, no raw key, no overlap, contrast), and further: every text
// (painted ones too) at least the size of the layout's smallest labels,
// every button at least the size of its smallest buttons and named, no
// button on the style's checkerboard (the pan button is looked at
// checked), no hardware left running after a service screen. Each menu
// shows the rows the shipped menu file gives the level on the model. Every
// text shown must be of the language in force: no word that only the other
// language's translations use, no German word spelt without its umlauts,
// no raw key ("TXT_...", "SYSTEM.Name", "Group/Name", "Name_X"). The
// pictures and both logs stay in
// test_output/tapwalk_<model>_<part>_<size>_<language>/.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "alarmentities.h"
#include "appfolder.h"
#include "simcontroller.h"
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

struct Model {
    const char *name; // as the menus name it: Pemo, Tarsel
    const char *program;
    const char *deviceIni;
    const char *modes;
};

const Model Pemo{"Pemo", VROCTRL_PEMO_PROGRAM, PEMO_DEVICE_INI, PEMO_MODES};
const Model Tarsel{"Tarsel", VROCTRL_TARSEL_PROGRAM, TARSEL_DEVICE_INI, TARSEL_MODES};

struct Language {
    const char *name; // de, en
    const char *locale;
};

// The walk's parts: the user's settings, the technician's and the factory's
// screens, and the scan with the card's images after it.
struct Case {
    Model model;
    const char *part; // settings, service, scan
    int type;
    int width;
    int height;
    Language language;
};

std::string caseName(const Case &c)
{
    return std::string(c.model.name) + "_" + c.part + "_" + std::to_string(c.width) + "x" + std::to_string(c.height) +
           "_" + c.language.name;
}

void PrintTo(const Case &c, std::ostream *out)
{
    *out << caseName(c);
}

// The shipped menu file with its includes put in.
QJsonArray shippedMenus()
{
    const QString app = str(LANTGUI_APP_DIR);
    QString text = QString::fromUtf8(readAll(app + str("/menu.cfg")));
    static const QRegularExpression include(str("\\$include\\(([^)]+)\\)"));
    for (auto m = include.match(text); m.hasMatch(); m = include.match(text))
        text.replace(m.capturedStart(), m.capturedLength(),
                     QString::fromUtf8(readAll(app + QLatin1Char('/') + m.captured(1))));
    return QJsonDocument::fromJson(text.toUtf8()).object().value(str("menus")).toArray();
}

// The rows a menu of the file shows at the user level on the model: the
// text keys of its plain rows, "*" for a value row (which shows its
// record's name).
QStringList expectedRows(const QJsonArray &menus, const char *id, int level, const char *model)
{
    QStringList rows;
    for (const QJsonValue &menu : menus) {
        if (menu[str("id")].toString() != str(id))
            continue;
        for (const QJsonValue &entry : menu[str("entries")].toArray()) {
            const QString only = entry[str("model")].toString();
            if (entry[str("user")].toInt() > level || (!only.isEmpty() && only != str(model)))
                continue;
            rows.append(entry[str("propkey")].toString().isEmpty() ? entry[str("txt")].toString() : str("*"));
        }
    }
    return rows;
}

bool rowsMatch(const QStringList &shown, const QStringList &expected)
{
    if (shown.size() != expected.size())
        return false;
    for (int i = 0; i < shown.size(); ++i)
        if (expected[i] != str("*") ? shown[i] != expected[i] : shown[i].isEmpty())
            return false;
    return true;
}

// The model's shipped modes for plates (ModeFlags 1) that are no service
// modes (ids from 0x80000000), in the file's order: the walk scans with the
// first, and the scan asks for a mode only when there are more.
QStringList plateModes(const char *modes)
{
    QStringList ids;
    QString id;
    for (const QString &line : QString::fromLatin1(readAll(str(modes))).split(QLatin1Char('\n'))) {
        static const QRegularExpression section(str("^\\[Mode-\\{([0-9A-Fa-f]{8})\\}\\]"));
        if (const auto m = section.match(line); m.hasMatch())
            id = m.captured(1);
        else if (line.trimmed() == str("ModeFlags=1") && !id.isEmpty() && id.toUInt(nullptr, 16) < 0x80000000u)
            ids.append(str("0x") + id);
    }
    return ids;
}

QString firstPlateMode(const char *modes)
{
    const QStringList ids = plateModes(modes);
    return ids.isEmpty() ? QString() : ids.first();
}

// The names of the controller's modules, as the alarm screen shows them.
const QSet<QString> &entityNames()
{
    static const QSet<QString> names = [] {
        QSet<QString> n;
        for (const entityElement &e : entityList)
            n.insert(QString::fromLatin1(e.name));
        return n;
    }();
    return names;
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
            // The controller's module names ("ENTRY", "TRANSPORT") are its
            // identifiers, shown as the controller and its log write them.
            if (text.contains(w.toUpper()) && entityNames().contains(w.toUpper()))
                continue;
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
    const bool scan = qstrcmp(c.part, "scan") == 0;
    const bool service = qstrcmp(c.part, "service") == 0;
    const QSize size(c.width, c.height);
    const QString mode = firstPlateMode(c.model.modes);
    ASSERT_FALSE(mode.isEmpty());

    // The model's simulated controller: no plate for the menus (one put
    // into the entry while a service screen holds the scanner would raise
    // an entry alarm), one for the scan.
    SimController controller(c.model.program, c.model.deviceIni);
    // The scanner's network file, so that its network screen shows its values.
    ASSERT_TRUE(QDir().mkpath(controller.real("/etc")));
    ASSERT_TRUE(writeFile(controller.real("/etc/network.conf"),
                          "location=\"Praxis 1\"\ninterface=eth0\ndhcp=\"off\"\naddr1=\"192.168.7.20\"\n"
                          "mask1=\"255.255.255.0\"\ngateway=\"192.168.7.1\"\nmac=\"00:11:22:33:44:55\"\n"));
    ASSERT_TRUE(controller.start(
        SimController::withSectionSetting(controller.shippedIni(), "[Simulation]", "PlateCount", scan ? "1" : "0")));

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
                              .arg(str(c.language.locale), controller.url(), QString::fromStdString(hash))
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
    env.insert(str("LANTGUI_TAPWALK_PART"), str(c.part));
    env.insert(str("LANTGUI_TAPWALK_PASSWORD"), str("werk"));
    env.insert(str("LANTGUI_TAPWALK_MODE"), mode);
    // What a service screen may switch on: the polygon mirror, the high
    // voltage, the transport, the eraser's lamp, the laser.
    env.insert(str("LANTGUI_TAPWALK_OFF"),
               str("HWIO.PentaPrismaRpm,HWIO.VoltagePmt,TRANSPORT.Speed,ERASE.LampOn,HWIO.LaserLevel"));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(str(LANTGUI_TESTPROG), {str("-appini=") + app});
    if (!process.waitForFinished(110000)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << "lantgui did not end";
    }
    const QString output = QString::fromUtf8(process.readAll());
    // The program's log, oldest generation first.
    QByteArray guiLog;
    const QDir logs(ui.filePath(str("opt/log")));
    for (const QString &n : logs.entryList({str("lantgui.log*")}, QDir::Files, QDir::Name | QDir::Reversed))
        guiLog += readAll(logs.filePath(n));
    writeFile(grabs + str("/lantgui.log"), guiLog);
    writeFile(grabs + str("/vro.log"), controller.log().toUtf8());
    writeFile(grabs + str("/texts.txt"), output.toUtf8());
    const QStringList log = QString::fromUtf8(guiLog).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Every fault of the walk's judging: texts that fit, no raw key, no
    // overlap, contrast, text sizes (painted texts too), touch targets, no
    // checkerboard, every button named, the hardware off after a service
    // screen.
    const QStringList faults = log.filter(str("walk fault"));
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(log.filter(str("\"Critical\"")).isEmpty())
        << log.filter(str("\"Critical\"")).join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(process.exitCode(), 0) << output.right(4000).toStdString();
    ASSERT_TRUE(output.contains(str("tapwalk done ok"))) << output.right(4000).toStdString();

    // Every screen of the part, each in its picture; the service screens
    // are those the menu file offers the technician on this model.
    QStringList steps;
    if (scan) {
        for (const char *step :
             {"home",          "scan_patient", "scan_patient_typed", "scan_objects",    "scan_objects_intraoral",
              "scan_stations", "scan_xray",    "scan_wait",          "scan_live",       "scan_problem",
              "scan_after",    "scan_browser", "patients",           "patient_images",  "imageinfo",
              "imagedata",     "editor",       "editor_pan",         "editor_controls", "images",
              "home_end"})
            steps.append(str(step));
        // The mode choice only where the plates' class has more than one mode.
        if (plateModes(c.model.modes).size() > 1)
            steps.insert(steps.indexOf(str("scan_stations")), str("scan_modes"));
    } else if (service) {
        for (const char *step :
             {"home", "userlevel", "settings_service", "service", "modes_edit", "performance", "userlevel_factory",
              "userlevel_factory_password", "settings_factory", "factory", "home_end"})
            steps.append(str(step));
    } else {
        for (const char *step :
             {"home",       "settings",      "device",       "network",       "devicename", "language",    "datetime",
              "optimes",    "optimes_list",  "optimes_new",  "xraylocations", "wlan",       "wlan_search", "display",
              "brightness", "calibration",   "objectfilter", "modes",         "modes_page", "modes_page2", "events",
              "alarm",      "events_filter", "help",         "cleaning",      "home_end"})
            steps.append(str(step));
    }
    QMap<QString, QString> texts;
    QMap<QString, QStringList> rows;
    QStringList visited;
    static const QRegularExpression screen(str("^tapwalk screen (\\S+) class (\\S+) name (\\S+) texts (.*)$"));
    static const QRegularExpression rowLine(str("^tapwalk rows (\\S+) level (\\d+) keys (.*)$"));
    static const QRegularExpression visitLine(str("^tapwalk visited (\\S+)$"));
    for (const QString &line : output.split(QLatin1Char('\n'))) {
        if (const auto m = screen.match(line); m.hasMatch())
            texts[m.captured(1)] = m.captured(4);
        else if (const auto r = rowLine.match(line); r.hasMatch())
            rows[r.captured(1) + str(" level ") + r.captured(2)] = r.captured(3).split(QLatin1Char(','));
        else if (const auto v = visitLine.match(line); v.hasMatch())
            visited.append(v.captured(1));
    }
    if (!scan) {
        // Each menu shows the rows the file gives the level on this model
        // (a row of the other model is a fault); the technician's walk
        // opens each row his level adds.
        const QJsonArray menus = shippedMenus();
        const struct {
            const char *step;
            const char *menu;
            int level;
        } shown[] = {{"settings", "ScanServiceMenu", 0},
                     {"device", "SettingsMenu", 0},
                     {"settings_service", "ScanServiceMenu", 2},
                     {"service", "ServiceMenu", 2},
                     {"settings_factory", "ScanServiceMenu", 3}};
        for (const auto &s : shown) {
            if ((s.level > 0) != service)
                continue;
            const QString key = str(s.step) + str(" level ") + QString::number(s.level);
            const QStringList expected = expectedRows(menus, s.menu, s.level, c.model.name);
            EXPECT_TRUE(rowsMatch(rows.value(key), expected))
                << key.toStdString() << ": " << rows.value(key).join(QLatin1Char(',')).toStdString() << " expected "
                << expected.join(QLatin1Char(',')).toStdString();
        }
        const QStringList user = expectedRows(menus, "ScanServiceMenu", 0, c.model.name);
        QStringList rowSteps;
        for (const QString &row : expectedRows(menus, "ScanServiceMenu", 2, c.model.name))
            if (!user.contains(row) && row != str("TXT_MENU_SERVICE"))
                rowSteps.append(row.mid(9).toLower());
        if (service) {
            EXPECT_EQ(visited.join(QLatin1Char(',')).toStdString(), rowSteps.join(QLatin1Char(',')).toStdString());
            steps += rowSteps;
        }
    }
    for (const QString &step : std::as_const(steps)) {
        EXPECT_TRUE(texts.contains(step)) << step.toStdString();
        EXPECT_EQ(QImage(grabs + QStringLiteral("/%1.png").arg(step)).size(), size) << step.toStdString();
    }

    // The texts of the language in force.
    Vocabulary v;
    for (const char *file : {"transcommon", "transqt", "transhelp", "transmessage", "transtech"}) {
        v.read(str(APP_TS_DIR "/") + str(file) + str("_de.ts"), true);
        v.read(str(APP_TS_DIR "/") + str(file) + str("_en.ts"), false);
    }
    v.finish();
    // What the practice and the scanner named: stations, the device, the
    // patient scanned, the scan modes, the languages in their own words.
    QSet<QString> data{str("Röntgenplatz 1"), str("Röntgenplatz 2"),       str("Praxis 1"), str("Meier"),
                       str("Anna"),           str("Meier, Anna, P-2 (1)"), str("Deutsch"),  str("English")};
    for (const char *modes : {PEMO_MODES, TARSEL_MODES})
        for (const QString &line : QString::fromUtf8(readAll(str(modes))).split(QLatin1Char('\n')))
            if (line.startsWith(str("ModeName=")))
                data.insert(line.mid(9).trimmed());
    QStringList foreign;
    for (auto it = texts.cbegin(); it != texts.cend(); ++it)
        for (const QString &t : foreignTexts(it.value(), german, v, data))
            // The report is the controller's own text, as it writes it.
            if (!(it.key() == str("report") && t.startsWith(QLatin1Char('['))))
                foreign.append(it.key() + str(": ") + t);
    EXPECT_TRUE(foreign.isEmpty()) << foreign.join(QLatin1Char('\n')).toStdString();
}

// Each model, part, size and language a test of its own, so that each ends
// well within the suite's time-out.
std::vector<Case> allCases()
{
    std::vector<Case> cases;
    for (const Model &model : {Pemo, Tarsel})
        for (const char *part : {"settings", "service", "scan"})
            for (const auto &[type, width, height] : {std::tuple{0, 480, 272}, std::tuple{2, 800, 480}})
                for (const Language &language : {Language{"de", "de_DE"}, Language{"en", "en_GB"}})
                    cases.push_back(Case{model, part, type, width, height, language});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(ModelsPartsSizesAndLanguages, TapWalkTest, ::testing::ValuesIn(allCases()),
                         [](const ::testing::TestParamInfo<Case> &info) { return caseName(info.param); });

} // namespace
