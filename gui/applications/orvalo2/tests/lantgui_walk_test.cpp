// The application folder as built (translations, keyboards, pictures) in
// the running program at 480x272 and 800x480: the start screen
// ScreenWalkScreen opens every screen the folder's menus lead to and judges
// what the user sees (texts that fit or are elided, no raw translation key,
// no overlapping texts, a contrast of at least 4.5:1). The pictures stay in
// test_output/walk_<width>x<height>/ of the build folder.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "appfolder.h"

namespace {

QString str(const char *text)
{
    return QString::fromUtf8(text);
}

struct Walk {
    int exitCode = -1;
    QStringList log;
    QString output;
    QString grabs;
    QStringList lines(const QString &text) const { return log.filter(text); }
};

class WalkTest : public ::testing::TestWithParam<int> {
protected:
    Walk walk(int type, const QString &name)
    {
        Walk w;
        EXPECT_TRUE(root.isValid());
        const QString app = root.filePath(str("app"));
        EXPECT_TRUE(QDir().mkpath(root.filePath(str("opt/log"))));
        EXPECT_TRUE(copyFolder(str(LANTGUI_APP_DIR), app));
        w.grabs = str(TEST_OUTPUT_DIR "/walk_") + name;
        QDir(w.grabs).removeRecursively();
        EXPECT_TRUE(QDir().mkpath(w.grabs));
        {
            // The walk is the start screen in place of the scanner's, which
            // makes its connectors itself: the walk's come from the list.
            QFile user(app + str("/app_user.ini"));
            EXPECT_TRUE(user.open(QIODevice::WriteOnly));
            user.write(
                QStringLiteral("[UI]\ntype=%1\n[config]\nstartscreen=ScreenWalkScreen\n"
                               "alarmscreen=TestAlarmScreen\n[connectors]\nPropConnector=file prop.ini,prop_user.ini\n"
                               "HttpMonitor=http 127.0.0.1:0\n"
                               "[test]\ngrabs=%2\n")
                    .arg(type)
                    .arg(w.grabs)
                    .toUtf8());
            QFile prop(app + str("/prop.ini"));
            EXPECT_TRUE(prop.open(QIODevice::Append));
            prop.write("\n[events]\nindex=3\n"
                       "msg_1=2026-03-03|09:00:00|3|123|0|Motor blockiert\n"
                       "msg_2=2026-03-03|11:30:00|4|124|0|Deckel offen\n"
                       "msg_3=2026-03-03|10:15:00|6|125|0|Scan beendet\n");
        }
        QProcess process;
        // No touch device here: the calibration says so.
        process.setProcessEnvironment(programEnvironment(root.path()));
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(str(LANTGUI_TESTPROG), {str("-appini=") + app});
        if (!process.waitForFinished(100000)) {
            process.kill();
            process.waitForFinished();
            ADD_FAILURE() << "lantgui did not end";
        }
        w.exitCode = process.exitCode();
        w.output = QString::fromUtf8(process.readAll());
        QFile log(root.filePath(str("opt/log/lantgui.log.001")));
        if (log.open(QIODevice::ReadOnly))
            w.log = QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        return w;
    }

    QTemporaryDir root;
};

const char *const Steps[] = {"main",          "settings",      "network",       "keyboard",         "language",
                             "datetime",      "optimes",       "optimes_list",  "optimes_new",      "help",
                             "events",        "events_filter", "service",       "calibration",      "performance",
                             "xraylocations", "objects",       "objects_intra", "objects_quadrants"};

TEST_P(WalkTest, EveryScreenIsLegibleAndUnclipped)
{
    const int type = GetParam();
    const QSize size = type == 0 ? QSize(480, 272) : QSize(800, 480);
    const Walk w = walk(type, QStringLiteral("%1x%2").arg(size.width()).arg(size.height()));
    const std::string all = w.log.join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(w.exitCode, 0) << w.output.toStdString() << all;
    ASSERT_EQ(w.lines(str("walk done")).size(), 1) << all;
    EXPECT_EQ(w.lines(str("walk PropConnector ready true")).size(), 1) << all;

    const QStringList faults = w.lines(str("walk fault"));
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    for (const char *step : Steps) {
        const QStringList seen = w.lines(QStringLiteral("walk screen %1 ").arg(str(step)));
        ASSERT_EQ(seen.size(), 1) << step;
        const QImage picture(w.grabs + QStringLiteral("/walk_%1.png").arg(str(step)));
        EXPECT_EQ(picture.size(), size) << step;
    }
    // The value list, the keyboard and the network performance show texts,
    // and the history its three entries.
    for (const char *step : {"network", "keyboard", "performance"})
        EXPECT_FALSE(w.lines(QStringLiteral("walk screen %1 ").arg(str(step))).value(0).endsWith(str(" texts 0")));
    EXPECT_TRUE(w.lines(str("walk screen events EventScreen")).size() == 1) << all;
    // The connector list started the settings page on the address and the
    // port of its connection string (0: a free one), not on the fixed 8080.
    const QString http = w.lines(str("walk http ")).value(0);
    EXPECT_TRUE(http.contains(str("walk http 127.0.0.1 "))) << http.toStdString() << all;
    EXPECT_FALSE(http.contains(str(" 8080 "))) << http.toStdString();
    EXPECT_TRUE(http.endsWith(str("title Remote setting"))) << http.toStdString();
    // No internal error of a screen on the way.
    EXPECT_TRUE(w.lines(str("\"Critical\"")).isEmpty()) << all;
}

INSTANTIATE_TEST_SUITE_P(ScreenTypes, WalkTest, ::testing::Values(0, 2));

} // namespace
