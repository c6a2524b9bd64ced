// The image metadata against the real Pemo controller (vroctrl -sim on the
// simulated board and card), run as a child in a folder of its own on a
// loopback port: a job record filled from the settings goes out as the next
// scan's metadata, a plate is scanned through the command layer, and the
// new image's metadata comes back with the patient values sent, the
// station number of the local station of that name, the paths of the
// image, its thumbnail and its downsized copy, and the controller's
// statistics and mode.
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtPlugin>

#include <cstdio>
#include <cstdlib>
#include <set>

#include <gtest/gtest.h>

#include "controllerconnection.h"
#include "genericvalueinfomanager.h"
#include "imagedata.h"
#include "messagecapture.h"
#include "programrun.h"
#include "simcontroller.h"
#include "simphantom.h"
#include "testfileconnector.h"
#include "waitfor.h"
#include "xrayimageview.h"

Q_IMPORT_PLUGIN(PngHalvikPlugin)

namespace {

constexpr unsigned long Mode100um = 0x31;
constexpr int StateIdle = 1;
constexpr int StateConnected = 2;
constexpr int StateCapturing = 4;
constexpr int StateCaptureIdle = 6;

// The shipped settings with the downsized copy switched on.
std::string withDownsizedImage(const std::string &shipped)
{
    QString ini = QString::fromStdString(shipped);
    ini.replace(QRegularExpression(QStringLiteral("(\\[ImageProcessing\\][^\\[]*\\n)CreateDownsizedImage=\\d+")),
                QStringLiteral("\\1CreateDownsizedImage=1"));
    return ini.toStdString();
}

class ImageDataControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string ini = withDownsizedImage(controller.shippedIni());
        ASSERT_NE(ini.find("CreateDownsizedImage=1"), std::string::npos) << "the shipped settings are " PEMO_DEVICE_INI;

        GenericValueInfoManager::getInstance()->init(QStringLiteral(ORVALO2_TEST_DATA "/imagedata/propinfo.cfg"));
        ASSERT_TRUE(settings.start(QStringLiteral(ORVALO2_TEST_DATA "/imagedata/prop.ini"),
                                   settingsOut.filePath(QStringLiteral("prop_user.ini"))));

        ASSERT_TRUE(controller.start(ini));
    }
    void TearDown() override
    {
        controller.stop();
        if (HasFailure()) {
            for (const QString &line : log.all())
                if (!line.startsWith(QLatin1String("D ")))
                    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
            controller.keep();
        }
    }

    // Connects, scans one plate of the simulated user in the 100 um mode and
    // stops; id is the session's new image.
    void scanOnePlate(ControllerConnection &connection, unsigned long &id)
    {
        DcpVroCommand &command = connection.command;
        ASSERT_EQ(command.Connect(QStringLiteral("StandAlone"), QString()), 0);
        ASSERT_TRUE(waitFor([&] { return connection.systemState() == StateConnected; }, 10000));
        ASSERT_EQ(command.SelectMode(Mode100um), 0);
        QList<unsigned long> before;
        ASSERT_EQ(command.getImageList(before), 0);
        ASSERT_EQ(command.Start(), 0);
        // The scanner waits for a plate (capture idle) until the simulated
        // user puts one in; once it has passed and the scanner waits again,
        // the session is ended and its image set written.
        bool captured = false;
        ASSERT_TRUE(waitFor(
            [&] {
                const int state = connection.systemState();
                captured = captured || state == StateCapturing;
                return captured && state == StateCaptureIdle;
            },
            90000))
            << "captured " << captured << ", state " << connection.systemState();
        ASSERT_EQ(command.StopRequest(), 0);
        ASSERT_TRUE(waitFor([&] { return connection.systemState() == StateConnected; }, 30000));

        QList<unsigned long> ids;
        ASSERT_EQ(command.getImageList(ids), 0);
        for (unsigned long old : before)
            ids.removeAll(old);
        ASSERT_EQ(ids.size(), 1) << "one new image on the card";
        id = ids.first();
    }

    SimController controller{VROCTRL_PEMO_PROGRAM, PEMO_DEVICE_INI};
    QTemporaryDir settingsOut;
    TestFileConnector settings;
    MessageCapture log;
};

TEST_F(ImageDataControllerTest, PatientValuesOfAJobComeBackWithTheScannedImage)
{
    ControllerConnection connection;
    ASSERT_TRUE(connection.open(controller.url(), 400, 60000));
    DcpVroCommand &command = connection.command;
    ASSERT_TRUE(waitFor([&] { return connection.systemState() == StateIdle; }, 60000));

    // The job's values, as the scanning step fills them.
    ImageData job;
    QStringList jobKeys;
    for (const ImageDataValue *v : job.getValues())
        if (v->isIniExport())
            jobKeys.append(v->getSectionKeyValue());
    ASSERT_EQ(jobKeys.size(), 17);
    job.loadFromDataBase(jobKeys);
    ASSERT_EQ(command.setMetaData(job), 0);

    unsigned long id = 0;
    ASSERT_NO_FATAL_FAILURE(scanOnePlate(connection, id));
    ImageData image;
    ASSERT_EQ(command.getImageMetaData(id, image), 0);
    EXPECT_EQ(image.getUuid(), int(id));

    const auto text = [](const ImageDataValue &v) { return v.getRecord().value.toStdString(); };
    EXPECT_EQ(text(image.patientId), "P-4711");
    EXPECT_EQ(text(image.patientLastName), "Doe");
    EXPECT_EQ(text(image.patientFirstName), "John");
    EXPECT_EQ(text(image.patientBirthDate), "01.02.1990");
    EXPECT_EQ(text(image.patientSex), "F");
    EXPECT_EQ(text(image.pregnancyStatus), "1");
    EXPECT_EQ(text(image.imageComments), "Bissflügel");
    EXPECT_EQ(text(image.otherPatientIds), "") << "its switch is off";
    EXPECT_EQ(text(image.legacyObjectTypeId), "12,7");
    EXPECT_EQ(text(image.xRayTubeCurrent), "7");
    EXPECT_EQ(text(image.kvp), "70");
    EXPECT_EQ(text(image.exposureTime), "125");
    EXPECT_EQ(text(image.doseProduct), "1.25");
    EXPECT_EQ(text(image.xRayStationName), "Raum B");
    EXPECT_EQ(text(image.xRayStationId), "3") << "the local station of that name";
    EXPECT_EQ(text(image.acquisitionModeId), "49");

    // The three pictures on the card, as the controller names them.
    const std::string dir = controller.root.path().toStdString();
    for (const ImageDataValue *path : {&image.pathImage, &image.pathImageThumb, &image.pathImageSmall}) {
        EXPECT_EQ(text(*path).rfind("/mnt/card/", 0), 0u) << path->getKeyValue().toStdString() << " " << text(*path);
        EXPECT_TRUE(QFile::exists(controller.real(path->getRecord().value))) << text(*path);
    }
    EXPECT_EQ(
        std::set<std::string>({text(image.pathImage), text(image.pathImageThumb), text(image.pathImageSmall)}).size(),
        3u);

    // The statistics: smallest <= average <= largest.
    bool ok[3] = {};
    const int smallest = image.smallestPixelValue.getRecord().value.toInt(&ok[0]);
    const int average = image.averagePixelValue.getRecord().value.toInt(&ok[1]);
    const int largest = image.largestPixelValue.getRecord().value.toInt(&ok[2]);
    EXPECT_TRUE(ok[0] && ok[1] && ok[2]) << smallest << " " << average << " " << largest;
    EXPECT_LE(smallest, average);
    EXPECT_LE(average, largest);
    EXPECT_GT(largest, 0);
    EXPECT_FALSE(image.contentDate.getRecord().value.isEmpty());
    EXPECT_FALSE(image.contentTime.getRecord().value.isEmpty());

    command.Disconnect();
    EXPECT_TRUE(waitFor([&] { return connection.systemState() == StateIdle; }, 10000));
}

// The simulated plate carries the phantom of three teeth: the image's
// histogram has its materials' peaks, from the unexposed rim and the metal
// filling (the brightest white of the inverted picture) through enamel and
// dentin to the bone and the soft tissue, and the editor's automatic window
// spans the teeth.
TEST_F(ImageDataControllerTest, TheScannedPlateShowsTeethAndTheAutomaticWindowFindsThem)
{
    ControllerConnection connection;
    ASSERT_TRUE(connection.open(controller.url(), 400, 60000));
    ASSERT_TRUE(waitFor([&] { return connection.systemState() == StateIdle; }, 60000));
    unsigned long id = 0;
    ASSERT_NO_FATAL_FAILURE(scanOnePlate(connection, id));
    ImageData image;
    ASSERT_EQ(connection.command.getImageMetaData(id, image), 0);
    const QString png = controller.real(image.pathImage.getRecord().value);
    QString side = png;
    side.replace(QRegularExpression(QStringLiteral("\\.png$")), QStringLiteral(".json"));
    QFile sideFile(side);
    ASSERT_TRUE(sideFile.open(QIODevice::ReadOnly)) << side.toStdString();

    XrayImageView view;
    ASSERT_TRUE(view.setImage(png, sideFile.readAll()));
    ASSERT_GT(view.histogramCount, 100000) << "a 30 x 40 mm plate at 100 um";
    // The share of the samples within 12 % of each material's level.
    const auto share = [&](double level) {
        int64_t n = 0;
        for (int v = int(level * 0.88); v <= int(level * 1.12) && v < view.histogram.size(); ++v)
            n += view.histogram[v];
        return double(n) / view.histogramCount;
    };
    struct Material {
        const char *name;
        double level, least;
    } materials[] = {
        {"unexposed rim and filling", SimPhantomLevel::Unexposed, 0.03},
        {"enamel", SimPhantomLevel::Enamel, 0.03},
        {"dentin", SimPhantomLevel::Dentin, 0.10},
        {"bone", SimPhantomLevel::Bone, 0.12},
        {"soft tissue", SimPhantomLevel::SoftTissue, 0.08},
    };
    for (const Material &m : materials)
        EXPECT_GT(share(m.level), m.least) << m.name;
    // Between the materials' peaks the histogram runs low.
    EXPECT_LT(share(4500), 0.01);
    EXPECT_LT(share(34000), share(SimPhantomLevel::Bone) / 3);

    // The automatic window of the opened image reaches from the filling's
    // and enamel's end to the tooth's dentin and the bone around it, not
    // over the whole range.
    EXPECT_LE(view.windowMin, int(SimPhantomLevel::Enamel * 0.9));
    EXPECT_GE(view.windowMax, int(SimPhantomLevel::Dentin * 1.1));
    EXPECT_LT(view.windowMax, 65000);
    EXPECT_TRUE(view.imageOperations.invert) << "exposure samples: the teeth are shown bright";
    connection.command.Disconnect();
}

} // namespace
