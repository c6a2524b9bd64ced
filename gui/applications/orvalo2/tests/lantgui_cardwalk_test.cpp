// Browsing the card of the Pemo build's simulated controller in the running
// program, with the application folder as built, at 480x272 and 800x480:
// the walk of CardWalkScreen (cardwalk.h) over images of two patients. The
// patients are listed, an image opens in the editor and its saved
// brightness lands in the image's metadata on the controller, a deleted
// image is gone from the card and from the list, and the pulled card
// closes the browsing screens with the no-card message. The pictures stay
// in test_output/card_<width>x<height>/ of the build folder.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QProcess>

#include <gtest/gtest.h>

#include "appfolder.h"

#include "cardcontroller.h"

namespace {

QString str(const char *text)
{
    return QString::fromUtf8(text);
}

ImageData patient(const char *last, const char *first, const char *id)
{
    ImageData d;
    d.patientLastName.setValue(str(last));
    d.patientFirstName.setValue(str(first));
    d.patientId.setValue(str(id));
    d.contentDate.setValue(str("20261227"));
    d.contentTime.setValue(str("101500"));
    d.smallestPixelValue.setValue(str("10"));
    d.averagePixelValue.setValue(str("3000"));
    d.largestPixelValue.setValue(str("30000"));
    d.acquisitionModeId.setValue(str("49"));
    return d;
}

class CardWalkTest : public ::testing::TestWithParam<int> {};

TEST_P(CardWalkTest, PatientsEditorDeleteAndThePulledCard)
{
    const int type = GetParam();
    const QSize size = type == 0 ? QSize(480, 272) : QSize(800, 480);
    CardController card;
    ASSERT_TRUE(card.putImage(1, patient("Meier", "Anna", "P-1")));
    ASSERT_TRUE(card.putImage(2, patient("Schulz", "Otto", "P-2")));
    ASSERT_TRUE(card.putImage(3, patient("Meier", "Anna", "P-1")));
    // The pictures as the scanner writes them: 16-bit grey, a dark border
    // round a brighter plate.
    for (int n = 1; n <= 3; ++n) {
        QImage picture(64, 48, QImage::Format_Grayscale16);
        for (int y = 0; y < picture.height(); ++y) {
            auto *line = reinterpret_cast<quint16 *>(picture.scanLine(y));
            for (int x = 0; x < picture.width(); ++x)
                line[x] = x < 8 || x >= 56 || y < 8 || y >= 40 ? 500 : quint16(20000 + x * 500 + y * 300);
        }
        ASSERT_TRUE(picture.save(card.real(CardController::cardFile(n, ".png")), "PNG"));
    }
    ASSERT_TRUE(card.start(3));
    QList<unsigned long> ids;
    ASSERT_EQ(card.connection->command.getImageList(ids), 0);
    ASSERT_EQ(ids.size(), 3);

    QTemporaryDir ui;
    ASSERT_TRUE(ui.isValid());
    const QString app = ui.filePath(str("app"));
    ASSERT_TRUE(QDir().mkpath(ui.filePath(str("opt/log"))));
    ASSERT_TRUE(copyFolder(str(LANTGUI_APP_DIR), app));
    const QString grabs = str(TEST_OUTPUT_DIR "/card_%1x%2").arg(size.width()).arg(size.height());
    QDir(grabs).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(grabs));
    {
        QFile user(app + str("/app_user.ini"));
        ASSERT_TRUE(user.open(QIODevice::WriteOnly));
        user.write(QStringLiteral("[UI]\ntype=%1\n[config]\nstartscreen=CardWalkScreen\nalarmscreen=TestAlarmScreen\n"
                                  "[connectors]\nHttpMonitor=http 127.0.0.1:0\n[test]\ngrabs=%2\ncontroller=%3\n"
                                  "controller_root=%4\npatient=\"Meier, Anna, P-1 (2)\"\n")
                       .arg(type)
                       .arg(grabs, card.url(), card.root.path())
                       .toUtf8());
    }
    QProcess process;
    process.setProcessEnvironment(programEnvironment(ui.path()));
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(str(LANTGUI_TESTPROG), {str("-appini=") + app});
    if (!process.waitForFinished(240000)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << "lantgui did not end";
    }
    const QString output = QString::fromUtf8(process.readAll());
    QFile logFile(ui.filePath(str("opt/log/lantgui.log.001")));
    ASSERT_TRUE(logFile.open(QIODevice::ReadOnly));
    const QStringList log = QString::fromUtf8(logFile.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const std::string all = log.join(QLatin1Char('\n')).toStdString();
    auto logged = [&](const char *start) {
        const QStringList lines = log.filter(str(start));
        EXPECT_EQ(lines.size(), 1) << start;
        const QString l = lines.value(0);
        return l.mid(l.indexOf(str(start)) + int(qstrlen(start)));
    };
    ASSERT_EQ(process.exitCode(), 0) << output.toStdString() << all;
    ASSERT_EQ(log.filter(str("walk done")).size(), 1) << all;

    EXPECT_EQ(logged("walk patients "), str("Meier, Anna, P-1 (2)|Schulz, Otto, P-2 (1)"));
    // The first image of the patient: the one deleted.
    const QString image = logged("walk processor images ").section(QLatin1Char(' '), 2);
    EXPECT_TRUE(logged("walk processor images ").startsWith(str("2 image "))) << all;
    // The saved brightness on the controller: one step above the plain 0.5.
    EXPECT_EQ(logged("walk meta rc "), str("0 states USER brightness ") + logged("walk brightness "));
    EXPECT_GT(logged("walk brightness ").toDouble(), 0.5);
    const QString deleted = logged("walk deleted ");
    QStringList left;
    for (unsigned long id : std::as_const(ids))
        if (QString::number(id) != image)
            left.append(QString::number(id));
    EXPECT_EQ(deleted, image + str(" card ") + left.join(QLatin1Char(',')) + str(" processor 1"))
        << "gone from the card and from the list";
    // The card is gone now: the controller lists nothing.
    ids.clear();
    ASSERT_EQ(card.connection->command.getImageList(ids), 0);
    EXPECT_TRUE(ids.isEmpty());
    EXPECT_EQ(logged("walk nocard "),
              str("Keine Speicherkarte vorhanden. stack CardWalkScreen,ScannerWorkflowImagePatient,MessageScreen"));
    EXPECT_EQ(logged("walk back "), str("CardWalkScreen")) << "the workflow closed with its message";

    const QStringList faults = log.filter(str("walk fault"));
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    for (const char *step : {"patients", "processor", "editor", "brightness", "question", "nocard"})
        EXPECT_EQ(QImage(grabs + QStringLiteral("/card_%1.png").arg(str(step))).size(), size) << step;
    EXPECT_TRUE(log.filter(str("\"Critical\"")).isEmpty()) << all;
}

INSTANTIATE_TEST_SUITE_P(ScreenTypes, CardWalkTest, ::testing::Values(0, 2));

} // namespace
