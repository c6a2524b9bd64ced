// The demo of ./dev.sh demo end to end: lantgui_demo with its driver against
// the Pemo vroctrl on its simulated board with one plate ([Simulation]
// PlateCount=1, [Console] Port=0), the built application folder in the
// PemoView layout, at 480x272 and 800x480. The driver's series of pictures
// stays in test_output/demo_<size>/ beside the two logs; it is checked by
// the screens' classes and texts the driver logged and by probes of the
// pictures, then the image set on the card by its files and metadata. On
// Qt's vnc platform the program answers a viewer with its protocol version.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "appfolder.h"

#include "programrun.h"
#include "simcontroller.h"

namespace {

using appfolder::readAll;
using appfolder::writeFile;

QString str(const char *text)
{
    return QString::fromUtf8(text);
}

struct Picture {
    QString name;
    QString screenClass;
    QString texts;
};

struct Facts {
    QRect rect;
    QString text;
};

// What the driver logged: the pictures in order, the facts by name, the
// clipped texts.
struct DriverLog {
    QList<Picture> pictures;
    std::map<QString, Facts> facts;
    QStringList clipped;
    bool done = false;

    explicit DriverLog(const QString &output)
    {
        static const QRegularExpression picture(str("^demo picture (\\d\\d)-(\\S+) class (\\S+) texts (.*)$"));
        static const QRegularExpression fact(str("^demo facts (\\S+) rect (-?\\d+),(-?\\d+),(\\d+),(\\d+) ?(.*)$"));
        for (const QString &line : output.split(QLatin1Char('\n'))) {
            if (const auto m = picture.match(line); m.hasMatch())
                pictures.append({m.captured(2), m.captured(3), m.captured(4)});
            else if (const auto f = fact.match(line); f.hasMatch())
                facts[f.captured(1)] = {
                    QRect(f.captured(2).toInt(), f.captured(3).toInt(), f.captured(4).toInt(), f.captured(5).toInt()),
                    f.captured(6)};
            else if (line.startsWith(str("demo clipped ")))
                clipped.append(line);
            else if (line == str("demo done ok"))
                done = true;
        }
    }
};

// Pixels of the rectangle that stand off the colour at its top left
// corner (a text, a check mark, an image on a plain ground).
int pixelsOff(const QImage &image, const QRect &r)
{
    const QRect inside = r.intersected(image.rect());
    if (inside.isEmpty())
        return 0;
    const QColor ground = image.pixelColor(inside.topLeft());
    int off = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green()) +
                    std::abs(c.blue() - ground.blue()) >
                90)
                ++off;
        }
    return off;
}

// Rows of the rectangle with a pixel brighter than the black ground.
int rowsOffBlack(const QImage &image, const QRect &r)
{
    const QRect inside = r.intersected(image.rect());
    int rows = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (qGray(image.pixel(x, y)) > 24) {
                ++rows;
                break;
            }
    return rows;
}

// The IHDR of a PNG file: bit depth and colour type, or {0, -1}.
std::pair<int, int> pngKind(const QString &path)
{
    const QByteArray head = readAll(path).left(26);
    if (head.size() < 26 || !head.startsWith("\x89PNG"))
        return {0, -1};
    return {uchar(head[24]), uchar(head[25])};
}

struct Size {
    int type; // UI/type
    int width;
    int height;
};

std::string sizeName(const Size &s)
{
    return std::to_string(s.width) + "x" + std::to_string(s.height);
}

class DemoTest : public ::testing::TestWithParam<Size> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(guiRoot.isValid());
        // The demo's controller: one plate, no service console.
        ASSERT_TRUE(controller.start(withSetting(controller.shippedIni(), "PlateCount", "1"), false));
        app = guiRoot.filePath(str("app"));
        ASSERT_TRUE(QDir().mkpath(guiRoot.filePath(str("opt/log"))));
        ASSERT_TRUE(copyFolder(str(LANTGUI_APP_DIR), app));
    }

    void writeAppSettings(int type, int controllerPort, const char *more = "")
    {
        ASSERT_TRUE(
            writeFile(app + str("/app_user.ini"),
                      QStringLiteral("[UI]\ntype=%1\nappname=PemoView\n[config]\nfirmware_url=tcp://127.0.0.1:%2\n%3")
                          .arg(type)
                          .arg(controllerPort)
                          .arg(str(more))
                          .toUtf8()));
    }

    SimController controller{VROCTRL_PEMO_PROGRAM, PEMO_DEVICE_INI};
    QTemporaryDir guiRoot;
    QString app;
};

TEST_P(DemoTest, TheFullScanOnTheTouchScreen)
{
    const Size &size = GetParam();
    writeAppSettings(size.type, controller.port, "httpmonitor_port=0\n");
    const QString screens = str(TEST_OUTPUT_DIR "/demo_") + QString::fromStdString(sizeName(size));
    QDir(screens).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(screens));

    QProcess demo;
    QProcessEnvironment env = programEnvironment(guiRoot.path());
    env.insert(str("LANTGUI_DEMO_SCREENS"), screens);
    demo.setProcessEnvironment(env);
    demo.setWorkingDirectory(guiRoot.path());
    demo.setProcessChannelMode(QProcess::MergedChannels);
    demo.start(str(LANTGUI_DEMO), {str("-appini=") + app});
    if (!demo.waitForFinished(280000)) {
        demo.kill();
        demo.waitForFinished();
        ADD_FAILURE() << "lantgui_demo did not end";
    }
    const QString output = QString::fromUtf8(demo.readAll());
    // Both logs beside the pictures.
    const QByteArray guiLog = readAll(guiRoot.filePath(str("opt/log/lantgui.log.001")));
    writeFile(screens + str("/lantgui.log"), guiLog);
    writeFile(screens + str("/vro.log"), controller.log().toUtf8());
    const DriverLog log(output);
    ASSERT_EQ(demo.exitCode(), 0) << output.right(6000).toStdString();
    ASSERT_TRUE(log.done) << output.right(6000).toStdString();
    // The typed patient values never reach the program's log.
    EXPECT_TRUE(guiLog.contains("demo picture 07-patient-typed"));
    for (const char *typed : {"Anna", "4711", "Demo^"})
        EXPECT_FALSE(guiLog.contains(typed)) << typed;

    // The series in order, each picture of its screen.
    const std::vector<std::pair<const char *, const char *>> series = {{"startup", "ScannerInitScreen"},
                                                                       {"home", "ScannerStartScreen"},
                                                                       {"patient", "GenericValueRecordScreen"},
                                                                       {"lastname", "KeyboardInputScreen"},
                                                                       {"firstname", "KeyboardInputScreen"},
                                                                       {"patientid", "KeyboardInputScreen"},
                                                                       {"patient-typed", "GenericValueRecordScreen"},
                                                                       {"object", "ScannerObjectSelectionScreen"},
                                                                       {"object", "ScannerObjectSelectionScreen"},
                                                                       {"station", "GenericValueSelectScreen"},
                                                                       {"xray", "GenericValueRecordScreen"},
                                                                       {"waiting", "ScanPreviewScreen"},
                                                                       {"live", "ScanPreviewScreen"},
                                                                       {"plate-read", "ScanPreviewScreen"},
                                                                       {"editor", "ImageEditorScreen"},
                                                                       {"editor-tools", "ImageEditorScreen"},
                                                                       {"editor-gamma", "ImageEditorScreen"},
                                                                       {"browser", "ImageProcessorScreen"},
                                                                       {"home-disconnected", "ScannerStartScreen"}};
    ASSERT_EQ(log.pictures.size(), qsizetype(series.size())) << output.toStdString();
    std::map<QString, QImage> images;
    std::map<QString, QString> texts;
    for (size_t i = 0; i < series.size(); ++i) {
        const Picture &p = log.pictures[qsizetype(i)];
        EXPECT_EQ(p.name, str(series[i].first));
        EXPECT_EQ(p.screenClass, str(series[i].second)) << p.name.toStdString();
        const QImage image(screens + QStringLiteral("/%1-%2.png").arg(i + 1, 2, 10, QLatin1Char('0')).arg(p.name));
        EXPECT_EQ(image.size(), QSize(size.width, size.height)) << p.name.toStdString();
        images[p.name] = image;
        texts[p.name] = QLatin1Char('|') + p.texts + QLatin1Char('|');
        // No raw text key on any screen.
        EXPECT_FALSE(p.texts.contains(str("TXT_"))) << p.name.toStdString() << ": " << p.texts.toStdString();
    }
    EXPECT_TRUE(log.clipped.isEmpty()) << log.clipped.join(QLatin1Char('\n')).toStdString();
    auto shows = [&texts](const char *picture, const char *text) {
        return texts[str(picture)].contains(QLatin1Char('|') + str(text) + QLatin1Char('|'));
    };
    auto fact = [&log](const char *name) {
        const auto it = log.facts.find(str(name));
        return it == log.facts.end() ? Facts{} : it->second;
    };

    // Home: the controller's loopback address, no message waiting, the
    // full-scan button.
    EXPECT_TRUE(shows("home", "TCP: 127.0.0.1") && shows("home", "Meldungen") && shows("home", "Scannen"))
        << texts["home"].toStdString();
    // The patient screen opens empty with the restore button; the typed
    // values stand in its rows, the last name drawn where the driver saw it.
    EXPECT_TRUE(shows("patient", "Letzter Patient")) << texts["patient"].toStdString();
    EXPECT_FALSE(shows("patient", "Demo") || shows("patient", "4711")) << texts["patient"].toStdString();
    EXPECT_EQ(fact("patient").text, str("restore 1"));
    for (const char *typed : {"Demo", "Anna", "4711"})
        EXPECT_TRUE(shows("patient-typed", typed)) << typed;
    EXPECT_EQ(fact("lastname").text, str("text Demo"));
    EXPECT_GT(pixelsOff(images["patient-typed"], fact("lastname").rect), 20);
    // The Pemo's one intraoral mode is taken without a choice (the start
    // and oscilloscope modes are not the assistant's): no mode screen.
    EXPECT_TRUE(fact("mode").text.isEmpty()) << fact("mode").text.toStdString();
    EXPECT_TRUE(shows("station", "Röntgenplatz 1")) << texts["station"].toStdString();
    for (const char *value : {"7mA", "60kV", "120ms"})
        EXPECT_TRUE(shows("xray", value)) << value << texts["xray"].toStdString();

    // The waiting preview: the mode, the patient's name line, the LEDs and
    // the one slot's animation; the texts drawn where the labels lie.
    const QString waiting = fact("waiting").text;
    EXPECT_TRUE(waiting.startsWith(str("mode Pemo-Platte 100µm name Demo, Anna, 4711 leds "))) << waiting.toStdString();
    EXPECT_TRUE(waiting.endsWith(str(" animations 1"))) << waiting.toStdString();
    EXPECT_FALSE(waiting.contains(str("leds  "))) << waiting.toStdString();
    EXPECT_GT(pixelsOff(images["waiting"], fact("waiting").rect), 40);
    EXPECT_GT(pixelsOff(images["waiting"], fact("waitingmode").rect), 40);
    // The live view: rows of the plate off the black ground.
    EXPECT_GT(rowsOffBlack(images["live"], fact("live").rect.adjusted(2, 2, -2, -2)), 10)
        << fact("live").text.toStdString();
    EXPECT_TRUE(shows("plate-read", "Beenden"));
    // The editor shows the image; the gamma went up.
    {
        const QRect view = fact("editor").rect;
        const QRect centre(view.center() - QPoint(view.width() / 8, view.height() / 4),
                           QSize(view.width() / 4, view.height() / 2));
        int darkest = 255, brightest = 0;
        for (int y = centre.top(); y <= centre.bottom(); y += 4)
            for (int x = centre.left(); x <= centre.right(); x += 4) {
                const int g = qGray(images["editor"].pixel(x, y));
                darkest = std::min(darkest, g);
                brightest = std::max(brightest, g);
            }
        EXPECT_GT(brightest - darkest, 60) << "the editor's image";
    }
    static const QRegularExpression gamma(str("^before (\\S+) after (\\S+)$"));
    const auto g = gamma.match(fact("gamma").text);
    ASSERT_TRUE(g.hasMatch()) << fact("gamma").text.toStdString();
    EXPECT_GT(g.captured(2).toDouble(), g.captured(1).toDouble());
    EXPECT_TRUE(shows("browser", "Fertig") && shows("browser", "4711")) << texts["browser"].toStdString();
    // The end: home, the controller idle and disconnected.
    EXPECT_EQ(fact("end").text, str("state 1 connected 0"));
    EXPECT_TRUE(controller.log().contains(str("disconnectDevice() exit 0")));

    // One new image set on the card: the 16-bit grey image, its thumbnail
    // and its metadata with the job and the raised gamma.
    const QString card = controller.real("/mnt/card");
    EXPECT_EQ(imageSetsOnCard(card.toStdString()), 1);
    QStringList sets;
    for (QDirIterator it(card, {str("KF??????.png")}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        sets.append(it.next());
    ASSERT_EQ(sets.size(), 1);
    const QString image = sets.first();
    EXPECT_EQ(pngKind(image), std::make_pair(16, 0));
    EXPECT_TRUE(QFile::exists(image.chopped(4) + str("_thumb.png")));
    const QJsonObject meta = QJsonDocument::fromJson(readAll(image.chopped(4) + str(".json"))).object();
    EXPECT_EQ(meta.value(str("PatientName")).toString(), str("Demo^Anna"));
    EXPECT_EQ(meta.value(str("PatientID")).toString(), str("4711"));
    EXPECT_EQ(meta.value(str("AcquisitionModeID")).toVariant().toString(), str("49"));
    // The first station of the application folder.
    EXPECT_EQ(meta.value(str("XRayStationName")).toString(), str("Röntgenplatz 1"));
    EXPECT_EQ(meta.value(str("XRayTubeCurrent")).toVariant().toString(), str("7"));
    EXPECT_EQ(meta.value(str("KVP")).toVariant().toString(), str("60"));
    EXPECT_EQ(meta.value(str("ExposureTime")).toVariant().toString(), str("120"));
    EXPECT_EQ(meta.value(str("ImageAndFluoroscopyAreaDoseProduct")).toVariant().toString(), str("0"));
    double userGamma = 0;
    for (const QJsonValue &state : meta.value(str("PresentationStates")).toArray())
        if (state.toObject().value(str("PresentationStateType")).toString() == str("USER"))
            userGamma = state.toObject().value(str("Gamma")).toDouble();
    EXPECT_GT(userGamma, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, DemoTest, ::testing::Values(Size{0, 480, 272}, Size{2, 800, 480}),
                         [](const ::testing::TestParamInfo<Size> &info) { return sizeName(info.param); });

// With Qt's vnc platform, as ./dev.sh demo --vnc runs it: a viewer that
// connects is greeted with the protocol version. The platform takes no port
// of the kernel's choosing: a port another program took in between is
// tried again with the next one.
TEST_F(DemoTest, TheVncPlatformAnswersAViewer)
{
    writeAppSettings(0, controller.port);
    std::string greeting;
    QByteArray output;
    // The platform's complaint goes to the program's log.
    const auto refused = [&] {
        QFile log(guiRoot.filePath(str("opt/log/lantgui.log.001")));
        return log.open(QIODevice::ReadOnly) && log.readAll().contains("QVncServer could not connect");
    };
    for (int attempt = 0; attempt < 3 && greeting.empty(); ++attempt) {
        const int vncPort = freePort();
        ASSERT_GT(vncPort, 0);
        QProcess demo;
        QProcessEnvironment env = programEnvironment(guiRoot.path());
        env.remove(str("QT_QPA_PLATFORM"));
        env.insert(str("LANTGUI_DEMO_SCREENS"), guiRoot.filePath(str("screens")));
        // No tap while the test looks.
        env.insert(str("LANTGUI_DEMO_FIRST_TAP"), str("600000"));
        demo.setProcessEnvironment(env);
        demo.setWorkingDirectory(guiRoot.path());
        demo.setProcessChannelMode(QProcess::MergedChannels);
        demo.start(str(LANTGUI_DEMO),
                   {str("-platform"), QStringLiteral("vnc:size=480x272:port=%1").arg(vncPort), str("-appini=") + app});
        ASSERT_TRUE(demo.waitForStarted());
        // The server listens once the program has made its application object.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        bool taken = false;
        while (greeting.empty() && !taken && demo.state() == QProcess::Running &&
               std::chrono::steady_clock::now() < until) {
            output += demo.readAll();
            taken = refused();
            const int s = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(uint16_t(vncPort));
            if (!taken && ::connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0) {
                timeval wait{30, 0};
                setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
                char buffer[12] = {};
                size_t got = 0;
                while (got < sizeof buffer) {
                    const ssize_t n = recv(s, buffer + got, sizeof buffer - got, 0);
                    if (n <= 0)
                        break;
                    got += size_t(n);
                }
                greeting.assign(buffer, got);
                if (greeting.empty())
                    greeting = "(nothing)";
            } else {
                demo.waitForFinished(100);
            }
            close(s);
        }
        demo.terminate();
        if (!demo.waitForFinished(20000)) {
            demo.kill();
            demo.waitForFinished();
        }
        output += demo.readAll();
        if (!taken && !refused())
            break;
        greeting.clear();
        QFile::remove(guiRoot.filePath(str("opt/log/lantgui.log.001")));
    }
    EXPECT_EQ(greeting, std::string("RFB 003.003\n")) << output.right(3000).toStdString();
}

} // namespace
