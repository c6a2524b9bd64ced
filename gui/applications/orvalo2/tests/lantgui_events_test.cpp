// The program offscreen in a temporary SCANNER_ROOT with a fixture
// application folder, started on the walk screen of the event history and
// the touch calibration (eventswalk.h), which taps through the screens
// opened by name: the history from a fixture prop.ini and the real history
// observer, its alarm screen, filter and deletion (prop_user.ini checked);
// the calibration against the scripted touch device (the file checked) and
// against tslib itself with a device that cannot be opened or configured;
// the alarm screen over the real alarm container, the spin-box input and
// the language manager's messages, with pictures at 480x272 and 800x480.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

// The expected texts hold umlauts, as in "Touch-Gerät", so the bytes are decoded as UTF-8. Being a
// plain function, it also takes pointers known only at run time, such as the walk name or a
// table's message.
QString str(const char *text)
{
    return QString::fromUtf8(text);
}

// The texts a walk line lists after " labels " that a user reads: the
// empty ones and the status bar's date and time left out.
QStringList shownLabels(const QString &line)
{
    // The 8 is the length of " labels " with both spaces, so the list starts right behind it.
    const qsizetype from = line.indexOf(str(" labels ")) + 8;
    // The list ends at " enabled " if the line has that part, else at " buttons ", else at the
    // line's end, where mid() gets -1.
    qsizetype to = line.indexOf(str(" enabled "), from);
    if (to < 0)
        to = line.indexOf(str(" buttons "), from);
    // Splitting keeps the empty items, which go in the next step: "|Warnung||Deckel offen" gives
    // four items and leaves "Warnung" and "Deckel offen".
    QStringList items = line.mid(from, to < 0 ? -1 : to - from).split(QLatin1Char('|'));
    items.removeIf([](const QString &s) { return s.isEmpty() || s.startsWith(str("TXT_ONSCREEN")); });
    return items;
}

// Each test prepares the folder with write() and writeAppIni(), starts the program once or more
// with run(), and then checks the returned walk lines through step(). What run() leaves in
// exitCode, output and all belongs to the latest start. googletest builds a new object per test,
// so no test sees the files of another.
class EventsProgramTest : public ::testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running, so a test can count on the whole
    // folder being in place.
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        // The picture folder lies outside the temporary root and outlives the run, so tests that
        // check pictures delete the old ones first.
        ASSERT_TRUE(QDir().mkpath(str(GUI_TEST_OUTPUT)));
        ASSERT_TRUE(QDir().mkpath(root.filePath(str("opt/log"))));
        ASSERT_TRUE(QDir().mkpath(root.filePath(str("etc"))));
        // Only the folder of the device is made. The file touchscreen0 stays absent, which the
        // first case of the unusable device test relies on.
        ASSERT_TRUE(QDir().mkpath(root.filePath(str("dev/input"))));
        app = root.filePath(str("app"));
        ASSERT_TRUE(QDir().mkpath(app));
        const QDir fixture(str(GUI_TEST_DATA "/app"));
        for (const QString &name : fixture.entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(fixture.filePath(name), app + QLatin1Char('/') + name));
        // The program inherits the caller's environment. The entries below replace equal names,
        // and the three TSLIB_ variables point tslib into the temporary root instead of the
        // machine's own device and configuration.
        env = QProcessEnvironment::systemEnvironment();
        env.insert(str("SCANNER_ROOT"), root.path());
        env.insert(str("QT_QPA_PLATFORM"), str("offscreen"));
        env.insert(str("TSLIB_TSDEVICE"), root.filePath(str("dev/input/touchscreen0")));
        env.insert(str("TSLIB_CALIBFILE"), root.filePath(str("etc/pointercal")));
        env.insert(str("TSLIB_CONFFILE"), root.filePath(str("etc/ts.conf")));
        write(root.filePath(str("etc/ts.conf")), "module_raw input\n");
    }

    // The file is truncated, so a second call replaces the whole content. QFile closes and flushes
    // it on return, before a program started afterwards can read it.
    static void write(const QString &path, const QByteArray &text)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }

    // The user settings as the fixture has them (a walk may change them).
    void resetUserFile()
    {
        // QFile::copy() refuses to overwrite an existing file, so the old one has to go first.
        QFile::remove(app + str("/app_user.ini"));
        ASSERT_TRUE(QFile::copy(str(GUI_TEST_DATA "/app/app_user.ini"), app + str("/app_user.ini")));
    }

    // Entries in "more" win over the defaults, because insert() replaces the value of an equal
    // key. Keys that are in the file already and not named here stay, also those of an earlier
    // call in the same test.
    void writeAppIni(const char *walk, const QMap<QString, QString> &more = {})
    {
        // QSettings writes the file at the latest in its destructor, so the program may be started
        // only after this function has returned.
        QSettings ini(app + str("/app.ini"), QSettings::IniFormat);
        QMap<QString, QString> keys{{str("UI/type"), str("2")},
                                    {str("UI/appname"), str("Orvalo2")},
                                    {str("UI/css"), str("zq_style.css")},
                                    {str("config/propinfo"), str("propinfo.cfg")},
                                    {str("config/buttontemplate"), str("buttontemplate.cfg")},
                                    {str("config/menu"), str("menu.cfg")},
                                    {str("config/startscreen"), str("EventsWalkScreen")},
                                    {str("config/alarmscreen"), str("TestAlarmScreen")},
                                    {str("Device/VersionGui"), str("none")},
                                    {str("test/walk"), str(walk)}};
        for (auto it = more.cbegin(); it != more.cend(); ++it)
            keys.insert(it.key(), it.value());
        for (auto it = keys.cbegin(); it != keys.cend(); ++it)
            ini.setValue(it.key(), it.value());
    }

    // Runs the program to its end; its log lines that carry "walk".
    QStringList run()
    {
        QProcess process;
        // A leak report at exit would turn the exit code nonzero, and every test here asserts 0.
        // The entry replaces sanitizer options inherited from the caller.
        env.insert(str("ASAN_OPTIONS"), str("detect_leaks=0"));
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(root.path());
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(str(LANTGUI_TESTPROG), {str("-appini=") + app});
        // After 60 seconds the program is killed and waited for once more, so that no process is
        // left behind. The failure is only added, since an ASSERT cannot be used in a function
        // that returns a value; the log is still read and shows how far the walk came.
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished();
            ADD_FAILURE() << "lantgui did not end";
        }
        exitCode = process.exitCode();
        output = QString::fromUtf8(process.readAll());
        // Tests that start the program more than once delete this log beforehand, so that step()
        // counts the lines of one start alone.
        QFile log(root.filePath(str("opt/log/lantgui.log.001")));
        EXPECT_TRUE(log.open(QIODevice::ReadOnly));
        all = QString::fromUtf8(log.readAll());
        return all.split(QLatin1Char('\n')).filter(str(" walk "));
    }
    // The one walk line of a step.
    QString step(const QStringList &walk, const char *name) const
    {
        // The spaces around the name keep similar steps apart: "alarm" matches neither " walk
        // alarms 1 " nor " walk shown alarm ". Steps logged several times, such as "spinbox
        // closed", have to be filtered by the test itself.
        const QStringList lines = walk.filter(str(" walk %1 ").arg(str(name)));
        EXPECT_EQ(lines.size(), 1) << name << "\n" << all.toStdString();
        // With no line at hand value(0) gives an empty string, so the caller's check fails instead
        // of reading beyond the list.
        return lines.value(0);
    }

    // Removed with all its content when the test object goes, after the last check.
    QTemporaryDir root;
    QString app;
    QProcessEnvironment env;
    // Not 0 before run(), so a program that was never started does not count as a success.
    int exitCode = -1;
    // The program's standard output and error together, while the next field holds its log file.
    QString output;
    QString all;
};

TEST_F(EventsProgramTest, TheHistoryOpenedByNameShowsFiltersAndDeletesTheEntries)
{
    // The three entries are not in the order of their times (09:00, 11:30, 10:15), so the expected
    // rows show that the list is sorted and not just reversed. Only msg_2 has a seventh field; it
    // is the entry opened below and expected as "Nicht bestaetigt".
    writeAppIni("history");
    write(app + str("/prop.ini"), "[events]\n"
                                  "index=3\n"
                                  "msg_1=2014-03-03|09:00:00|3|123|0|Motor blockiert\n"
                                  "msg_2=2014-03-03|11:30:00|4|124|0|Deckel offen|0\n"
                                  "msg_3=2014-03-03|10:15:00|6|125|0|Scan beendet\n");
    const QStringList walk = run();
    ASSERT_EQ(exitCode, 0) << output.toStdString() << all.toStdString();

    // Newest first: the alarm raised in the program, then the fixture's.
    const QString rows = step(walk, "rows");
    // The text begins with the comma after the time, because the alarm is raised during the run
    // and its date and time cannot be known here. The times of the fixture's entries are fixed and
    // compared in full.
    EXPECT_TRUE(rows.contains(str(", This alarm is a test only|03-Mar, 11:30, Deckel offen|03-Mar, 10:15, Scan beendet|"
                                  "03-Mar, 09:00, Motor blockiert")))
        << rows.toStdString();
    EXPECT_TRUE(step(walk, "history").contains(str("class EventScreen name EventScreen")));
    // The second row in the alarm screen, with the OK button third.
    EXPECT_TRUE(
        step(walk, "alarm").contains(str("AlarmScreen entry 2014-03-03T11:30:00 Deckel offen buttons ,,ButtonOk")));
    // The real alarm screen: a warning still to be confirmed.
    const QString alarmScreen = step(walk, "shown alarm");
    EXPECT_TRUE(alarmScreen.contains(str("class AlarmScreen name AlarmScreen labels ")));
    // Only the first three labels are compared; whatever else the screen shows may follow them.
    EXPECT_TRUE(
        shownLabels(alarmScreen).join(QLatin1Char('|')).startsWith(str("Warnung|Nicht bestaetigt|Deckel offen")))
        << alarmScreen.toStdString();
    EXPECT_TRUE(step(walk, "back").contains(str("class EventScreen")));
    // Faults off, then on again.
    EXPECT_TRUE(step(walk, "filtered").endsWith(str("mask 14 rows 1110"))) << all.toStdString();
    // The mask before was 14, which is 15 without bit 1, and its rows read 1110: in the order
    // checked above the fourth row, "Motor blockiert", was hidden and the raised alarm stayed.
    // With the bit back all four rows show.
    EXPECT_TRUE(step(walk, "unfiltered").endsWith(str("mask 15 rows 1111")));
    EXPECT_TRUE(step(walk, "question").contains(str("Alle Meldungen loeschen?")));
    EXPECT_TRUE(step(walk, "deleted").contains(str("Alle Meldungen wurden geloescht!")));
    EXPECT_TRUE(step(walk, "left").endsWith(str("events/index index 0")));

    // The user file: the counter back at 0, no entry left in it.
    QSettings user(app + str("/prop_user.ini"), QSettings::IniFormat);
    // A missing file would give an empty string here and not "0", so this also proves that the
    // program wrote the user file. The keys are then searched too, because a counter at 0 alone
    // would not reveal entries left behind.
    EXPECT_EQ(user.value(str("events/index")).toString(), str("0"));
    for (const QString &key : user.allKeys())
        EXPECT_FALSE(key.startsWith(str("events/msg_"))) << key.toStdString();
}

TEST_F(EventsProgramTest, TheCalibrationOpenedByNameWritesTheFileAndRestartsTouchInput)
{
    writeAppIni("calibration");
    // There is a calibration already, so the test covers replacing a file. Old text left behind
    // the new NUL would break the endsWith() check below.
    write(root.filePath(str("etc/pointercal")), "1 2 3 4 5 6 7 and an older, longer text");
    const QStringList walk = run();
    ASSERT_EQ(exitCode, 0) << output.toStdString() << all.toStdString();

    EXPECT_TRUE(step(walk, "calibrator").contains(str("class TSCalibratorScreen name TSCalibratorScreen")));
    EXPECT_TRUE(step(walk, "device").endsWith(root.filePath(str("dev/input/touchscreen0")) + str(" nonblocking true")));
    // The first line counts the targets and the second those reported as true; only both together
    // show that all five succeeded.
    EXPECT_EQ(walk.filter(str(" walk target ")).size(), 5);
    EXPECT_EQ(walk.filter(str(" walk target ")).filter(str(" true")).size(), 5);
    EXPECT_TRUE(step(walk, "fitted").contains(str("Kalibrierung erfolgreich. OK fuer Speichern.")));
    EXPECT_TRUE(step(walk, "touch").endsWith(str("input restarted")));
    EXPECT_TRUE(step(walk, "closed").endsWith(str("with button 'ButtonOK'")));
    // This text is looked for on the program's console, not in its log.
    EXPECT_TRUE(output.contains(str("Calibration constants: ")));

    // The scripted panel reports raw = 4 x + 100 and 3 y + 50: the file maps
    // them back (x factor 1/4, y factor 1/3, constants -25 and -50/3, all
    // scaled by 65536), seven numbers and a NUL, nothing of the old text.
    QFile file(root.filePath(str("etc/pointercal")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    ASSERT_TRUE(text.endsWith('\0'));
    EXPECT_EQ(text.count('\0'), 1);
    // The NUL is cut off first, since it would otherwise stick to the seventh number.
    const QList<QByteArray> numbers = text.left(text.size() - 1).split(' ');
    ASSERT_EQ(numbers.size(), 7) << text.constData();
    // Worked through for x = 100: the panel reports raw 500, and (16384 * 500 - 1638400) / 65536
    // gives 100 again. The zeros say that neither axis depends on the other.
    const double expected[] = {16384, 0, -1638400, 0, 21845.3, -1092266.7, 65536};
    // The constants may be off by 4000, about 0.06 of a pixel after division by 65536. The factors
    // get only 16, because their error is multiplied by the raw value. The divisor itself must
    // match exactly.
    const double tolerance[] = {16, 16, 4000, 16, 16, 4000, 0};
    for (int i = 0; i < 7; ++i)
        EXPECT_NEAR(numbers.at(i).toDouble(), expected[i], tolerance[i]) << i;
    struct stat st;
    // The mask 07777 drops the file type from st_mode and keeps the permission bits: the owner may
    // write, everyone may read.
    ASSERT_EQ(stat(QFile::encodeName(file.fileName()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST_F(EventsProgramTest, WithAnUnusableDeviceTheCalibrationSaysSoAndShowsNoTarget)
{
    struct Case {
        const char *what;
        bool deviceThere;
        const char *message;
    };
    // The order counts: both cases share one root, and the second creates the device file that
    // must be absent in the first.
    const Case cases[] = {{"no device", false, "Kein Touch-Gerät gefunden. Die Kalibrierung ist nicht möglich."},
                          {"no tslib module for it", true,
                           "Das Touch-Gerät lässt sich nicht einrichten. Die Kalibrierung ist nicht möglich."}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.deviceThere) {
            // An empty ordinary file stands in for the device, so there is something to open. The
            // emptied ts.conf then names no module, and setting the device up fails.
            write(root.filePath(str("dev/input/touchscreen0")), "");
            write(root.filePath(str("etc/ts.conf")), "");
        }
        writeAppIni("nodevice");
        QFile::remove(root.filePath(str("opt/log/lantgui.log.001")));
        const QStringList walk = run();
        ASSERT_EQ(exitCode, 0) << output.toStdString() << all.toStdString();
        const QString message = step(walk, "nodevice message");
        EXPECT_TRUE(message.contains(str("name MessageScreen labels ")) && message.contains(str(c.message)))
            << all.toStdString();
        // Beside the message, the calibration screen must not invite the user to touch a target.
        EXPECT_TRUE(step(walk, "nodevice target hidden").endsWith(str("true")));
        EXPECT_TRUE(step(walk, "nodevice calibrator").contains(str("class TSCalibratorScreen")));
        // The empty name tells this end from a finished calibration, which closes with 'ButtonOK'.
        EXPECT_TRUE(step(walk, "closed").endsWith(str("with button ''")));
        // SetUp() makes no such file, so one found here would have been written by the program.
        EXPECT_FALSE(QFile::exists(root.filePath(str("etc/pointercal"))));
    }
}

// The pictures' pixel at a point of the 480x272 design.
QColor pixelAt(const QImage &image, int x, int y)
{
    // Multiplying before the integer division keeps the precision: the design point (60, 100)
    // becomes (100, 176) in an 800x480 picture and stays as it is at 480x272.
    return image.pixelColor(x * image.width() / 480, y * image.height() / 272);
}

TEST_F(EventsProgramTest, TheMessagesButtonShowsTheActiveAlarmsOnTopAsTheyChange)
{
    // The screens' pictures (alarm icons among them) in the folder.
    const QDir pictures(str(GUI_SCREENS_TEST_DATA "/Resources"));
    // Both sizes are copied once ahead of the loop below, as both starts use the same application
    // folder and QFile::copy() would fail on files already there.
    for (const QString &size : {str("480x272"), str("800x480")})
        for (const char *folder : {"icons/alarms", "buttons"}) {
            const QString to = app + str("/Resources/%1/%2").arg(size, str(folder));
            ASSERT_TRUE(QDir().mkpath(to));
            const QDir from(pictures.filePath(size + QLatin1Char('/') + str(folder)));
            for (const QString &name : from.entryList(QDir::Files))
                ASSERT_TRUE(QFile::copy(from.filePath(name), to + QLatin1Char('/') + name));
        }
    for (const char *type : {"0", "2"}) {
        SCOPED_TRACE(type);
        const QString size = str(type) == str("0") ? str("480x272") : str("800x480");
        // Not a scanner layout: the importance's frame shows.
        writeAppIni("alarms", {{str("UI/type"), str(type)},
                               {str("UI/appname"), str("Lantview")},
                               {str("config/alarmscreen"), str("ActiveMessageScreen")},
                               {str("test/grabs"), str(GUI_TEST_OUTPUT)}});
        // Each start begins with an empty history in prop.ini.
        write(app + str("/prop.ini"), "[events]\nindex=0\n");
        // A picture of an earlier run would satisfy the checks at the end even if this run saved
        // none.
        for (const char *name : {"alarms_1", "alarms_notice", "alarms_confirmed"})
            QFile::remove(str(GUI_TEST_OUTPUT "/%1_%2.png").arg(str(name), size));
        QFile::remove(root.filePath(str("opt/log/lantgui.log.001")));
        const QStringList walk = run();
        ASSERT_EQ(exitCode, 0) << output.toStdString() << all.toStdString();
        // Exactly one critical entry is allowed in the log, the one the walk causes on purpose; a
        // second one from anywhere in the program fails the test.
        EXPECT_TRUE(all.count(str("\"Critical\"")) == 1 && all.contains(str("\"from a worker thread\"")))
            << "only the walk's internal error\n"
            << all.toStdString();

        EXPECT_TRUE(step(walk, "alarms message").contains(str("name MessageScreen")));
        // Worst first; within the warnings the newest first.
        const struct {
            // "shown" is compared with the start of the labels and stops at the bracket, behind
            // which the text is left open. "enabled" is compared with the end of the line, so one
            // more or one fewer enabled button is noticed.
            const char *step, *shown, *enabled;
        } pages[] = {
            {"alarms 1", "Stoerung|Meldung 1 von 3|Walk fault (", "Vor|Schliessen"},
            {"alarms 2", "Warnung|Meldung 2 von 3|Walk warning C (", "Zurueck|Vor|Schliessen"},
            {"alarms 3", "Warnung|Meldung 3 von 3|Walk warning A (", "Zurueck|Schliessen"},
            {"alarms added", "Warnung|Meldung 3 von 4|Walk warning A (", "Zurueck|Vor|Schliessen"},
            {"alarms notice", "Hinweis|Bitte bestaetigen|Meldung 4 von 4|Walk notice to confirm (",
             "Zurueck|Schliessen|Bestaetigen"},
            {"alarms confirmed", "Hinweis|Bestaetigt|Meldung 4 von 4|Walk notice to confirm (", "Zurueck|Schliessen"},
            // The internal error from the worker thread joins the list.
            {"alarms internal", "Hinweis|Bestaetigt|Meldung 5 von 5|Walk notice to confirm (", "Zurueck|Schliessen"},
        };
        // The later pages show that the message on display stays put while the list grows. "Walk
        // warning A" is still 3 when the total goes from 3 to 4, and only "Vor" becomes enabled.
        // The internal error is sorted in ahead of the notice, which moves from 4 of 4 to 5 of 5.
        for (const auto &page : pages) {
            const QString line = step(walk, page.step);
            EXPECT_TRUE(line.contains(str("class ActiveMessageScreen name ActiveMessageScreen"))) << line.toStdString();
            EXPECT_TRUE(shownLabels(line).join(QLatin1Char('|')).startsWith(str(page.shown))) << page.step << "\n"
                                                                                              << line.toStdString();
            EXPECT_TRUE(line.endsWith(str(" enabled %1").arg(str(page.enabled)))) << page.step << "\n"
                                                                                  << line.toStdString();
            EXPECT_FALSE(line.contains(str("Messages"))) << line.toStdString();
        }
        EXPECT_TRUE(step(walk, "alarms closed").contains(str("name MessageScreen")));

        // The pictures: the fault's icon and red frame, the notice's blue one.
        const QImage fault(str(GUI_TEST_OUTPUT "/alarms_1_%1.png").arg(size));
        // A file that is missing or unreadable gives a null image, so this has to be settled
        // before size and pixels are read.
        ASSERT_FALSE(fault.isNull());
        EXPECT_EQ(fault.size(), str(type) == str("0") ? QSize(480, 272) : QSize(800, 480));
        // Column 1 lies on the left edge of the screen, where the frame runs. Bounds for the
        // channels are used instead of one exact colour.
        const QColor red = pixelAt(fault, 1, 150);
        EXPECT_TRUE(red.red() > 180 && red.green() < 120 && red.blue() < 80) << red.name().toStdString();
        // The design point (60, 100), read at (100, 176) in the larger picture.
        const QColor icon = pixelAt(fault, 60, 30 + 25 + 45);
        EXPECT_TRUE(icon.red() > 180 && icon.green() < 120) << icon.name().toStdString();
        const QImage notice(str(GUI_TEST_OUTPUT "/alarms_notice_%1.png").arg(size));
        ASSERT_FALSE(notice.isNull());
        const QColor blue = pixelAt(notice, 1, 150);
        EXPECT_TRUE(blue.blue() > 150 && blue.red() < 80) << blue.name().toStdString();
    }
}

TEST_F(EventsProgramTest, TheSpinBoxStoresAValidValueByKeyAndNothingElse)
{
    QFile::remove(str(GUI_TEST_OUTPUT "/spinbox_800x480.png"));
    writeAppIni("spinbox", {{str("test/grabs"), str(GUI_TEST_OUTPUT)}});
    const QStringList walk = run();
    ASSERT_EQ(exitCode, 0) << output.toStdString() << all.toStdString();
    EXPECT_TRUE(step(walk, "spinbox key").contains(str("class SpinBoxScreen name SpinBoxScreen")));
    EXPECT_TRUE(step(walk, "spinbox changes").endsWith(str("changes 13,14")));
    const QStringList closed = walk.filter(str(" walk spinbox closed "));
    // Three closings are logged under one step name, so step() with its single line does not fit.
    // The ASSERT guards the at() calls.
    ASSERT_EQ(closed.size(), 3) << all.toStdString();
    EXPECT_TRUE(closed.at(0).endsWith(str("ok true button ButtonOk record 14")));
    // The second round is confirmed with 54 in its record, yet the stored value checked below
    // remains 14: changing the record alone does not store it.
    EXPECT_TRUE(closed.at(1).endsWith(str("ok true button ButtonOk record 54")));
    // "Abbrechen": no answer, the record as it was handed over.
    EXPECT_TRUE(closed.at(2).endsWith(str("ok false button  record 14")));
    const QStringList stored = walk.filter(str(" walk spinbox stored "));
    ASSERT_EQ(stored.size(), 3);
    // One line per round. The 14 of the first must survive both the confirmed 54 and the cancelled
    // input.
    for (const QString &line : stored)
        EXPECT_TRUE(line.endsWith(str("stored 14"))) << line.toStdString();
    // The picture was deleted at the start, so it comes from this run; the size in its name
    // follows from the default UI/type of 2.
    EXPECT_FALSE(QImage(str(GUI_TEST_OUTPUT "/spinbox_800x480.png")).isNull());
}

TEST_F(EventsProgramTest, AMissingLanguageIsToldAboveTheStartScreenAndAtASwitch)
{
    for (const char *type : {"0", "2"}) {
        SCOPED_TRACE(type);
        const QString picture =
            str(GUI_TEST_OUTPUT "/nolanguage_%1.png").arg(str(type) == str("0") ? str("480x272") : str("800x480"));
        QFile::remove(picture);
        // The walk switches the language, which may change the user settings; the second size has
        // to start from the same ones as the first.
        resetUserFile();
        // Two locales that cannot be loaded: UI/locale is met at the start, test/locale when the
        // walk switches. Each leads to a message of its own.
        writeAppIni("language", {{str("UI/type"), str(type)},
                                 {str("UI/locale"), str("de_DE")},
                                 {str("test/locale"), str("fr_FR")},
                                 {str("test/grabs"), str(GUI_TEST_OUTPUT)}});
        QFile::remove(root.filePath(str("opt/log/lantgui.log.001")));
        const QStringList walk = run();
        ASSERT_EQ(exitCode, 0) << output.toStdString() << all.toStdString();
        const QString start = step(walk, "language start");
        EXPECT_TRUE(start.contains(str("name MessageScreen labels "))) << start.toStdString();
        // The whole list of labels is compared here, not just its start, so an additional text on
        // the message screen fails the test.
        EXPECT_EQ(shownLabels(start).join(QLatin1Char('|')), str("Stoerung|NO LANGUAGE could be loaded"));
        // The message lies above the start screen instead of replacing it, which is why closing it
        // leads back to EventsWalkScreen in the next check.
        EXPECT_TRUE(step(walk, "language below").endsWith(str("below true buttons ,,ButtonOk")));
        EXPECT_TRUE(step(walk, "language back").contains(str("class EventsWalkScreen")));
        EXPECT_EQ(shownLabels(step(walk, "language switched")).join(QLatin1Char('|')),
                  str("Information|Language:fr_FR could not be loaded"));
        EXPECT_TRUE(step(walk, "language end").contains(str("class EventsWalkScreen")));
        EXPECT_FALSE(QImage(picture).isNull());
    }
}

} // namespace
