// The scan-mode store against the Pemo build's simulated controller
// (vroctrl -sim), run as a child process in a folder of its own below
// SCANNER_ROOT on a free loopback port, with the test's mode metadata as its
// /opt/ONetMode.xml: the metadata and the shipped modes read, a copied mode
// sent and read back, a removed mode gone from the controller's list, a
// renamed mode's dropped translations not handed back.
#include <QFile>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "connectorwatch.h"
#include "dcpconnector.h"
#include "dcpvrocommand.h"
#include "messagecapture.h"
#include "programrun.h"
#include "propertydatabase.h"
#include "scannermodemanager.h"
#include "waitfor.h"

namespace {

constexpr int StateIdle = 1;
constexpr quint32 StartMode = 0x80000001;
constexpr quint32 PlateMode = 0x31;

std::string readFile(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

class ModeStoreController : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/modestore-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        std::filesystem::create_directories(root + "/opt");
        // The shipped settings with the service console on a port of its own.
        const int consolePort = freePort();
        ASSERT_GT(consolePort, 0);
        std::ofstream(root + "/opt/device.ini")
            << readFile(PEMO_DEVICE_INI) << "\n[Console]\nPort=" << consolePort << "\n";
        std::filesystem::copy_file(MODE_TEST_DATA "/onetmode.xml", root + "/opt/ONetMode.xml");
        const int port = freePort();
        ASSERT_GT(port, 0);
        ctrl = launch({VROCTRL_PEMO_PROGRAM, "-sim"},
                      {"SCANNER_ROOT=" + root, "SCANNER_DCP_PORT=" + std::to_string(port), "PATH=/usr/bin:/bin"},
                      root + "/out.txt");
        ASSERT_GT(ctrl, 0);

        mirror.setDatabase(&db);
        // The controller takes a moment to listen after its start.
        mirror.setOpenRetry(100, 100);
        mirror.connectionString = QStringLiteral("tcp://127.0.0.1:%1").arg(port);
        mirrorWatch.watch(mirror);
        AbstractConnector::appendConnector(QStringLiteral("GlobalDcp"), &mirror);
        mirror.start();
        ASSERT_TRUE(waitFor([&] { return mirrorWatch.inits == 1; }, 40000));
        ASSERT_TRUE(mirrorWatch.success);
        command.connectionString = QStringLiteral("GlobalDcp");
        commandWatch.watch(command);
        AbstractConnector::appendConnector(QStringLiteral("Command"), &command);
        command.start();
        ASSERT_TRUE(waitFor([&] { return commandWatch.inits == 1; }));
        ASSERT_TRUE(commandWatch.success);
        ASSERT_TRUE(waitFor([&] { return number("SystemState") == StateIdle; }, 40000));
    }
    void TearDown() override
    {
        AbstractConnector::removeConnector(QStringLiteral("Command"));
        AbstractConnector::removeConnector(QStringLiteral("GlobalDcp"));
        if (ctrl > 0) {
            kill(ctrl, SIGTERM);
            waitExit(ctrl, 5000);
        }
        if (HasFailure()) {
            for (const QString &line : log.all())
                if (!line.startsWith(QLatin1String("D ")))
                    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
            std::fprintf(stderr, "the controller's files and output stay in %s\n", root.c_str());
        } else {
            std::error_code ec;
            std::filesystem::remove_all(root, ec);
        }
    }

    // A number property of the controller through the command layer's read.
    int number(const char *name)
    {
        DCValue v{};
        v.type = DC_INT;
        return command.getProperty(command.findProperty(QString::fromLatin1(name)), &v) == 0 ? v.value.i : -1;
    }
    // The controller's mode list text as it stands.
    QByteArray controllerModes()
    {
        QByteArray text;
        EXPECT_EQ(command.getModes(text), 0);
        return text;
    }

    std::string root;
    pid_t ctrl = -1;
    PropertyDatabase db;
    MessageCapture log;
    DcpConnector mirror;
    ConnectorWatch mirrorWatch;
    DcpVroCommand command;
    ConnectorWatch commandWatch;
    ScannerModeManager &store = *ScannerModeManager::getInstance();
};

TEST_F(ModeStoreController, MetaDataAndShippedModesAreRead)
{
    ASSERT_TRUE(store.loadMetaData());
    EXPECT_EQ(store.getNumOfGroups(), 6);
    EXPECT_EQ(store.getNumOfVisibleGroups(), 5);

    ASSERT_TRUE(store.load());
    EXPECT_EQ(store.uuidToModeName(StartMode), QStringLiteral("Start mode"));
    EXPECT_EQ(store.uuidToModeName(PlateMode), QStringLiteral("Pemo plate 100um"));
    QList<quint32> listed;
    for (const ScanMode *m : store.getModes(127, 1))
        listed.append(m->uuid);
    EXPECT_TRUE(listed.contains(StartMode) && listed.contains(PlateMode));

    // A new mode: every parameter of the metadata once, with its default.
    const ScanMode created = store.createNewMode();
    int parameters = 0;
    for (int g = 0; g < store.getNumOfGroups(); ++g)
        for (const ModeParam &p : store.getParamsOfGroup(g)) {
            ++parameters;
            const auto at = std::find_if(created.values.cbegin(), created.values.cend(),
                                         [&](const QPair<QString, QString> &e) { return e.first == p.name; });
            ASSERT_NE(at, created.values.cend()) << p.name.toStdString();
            EXPECT_EQ(at->second, p.defaultValue) << p.name.toStdString();
        }
    // And the Range word before its numbers.
    EXPECT_EQ(created.values.size(), parameters + 1);
}

TEST_F(ModeStoreController, CopiedModeIsSentAndReadBack)
{
    ASSERT_TRUE(store.load());
    const ScanMode copy = store.createCopyMode(PlateMode);
    const quint32 uuid = store.addMode(copy);
    ASSERT_EQ(uuid, StartMode + 1);
    const int changes = number("ConfigurationChangeCount");
    ASSERT_TRUE(store.save());
    EXPECT_TRUE(controllerModes().contains("Mode-{80000002}"));
    ASSERT_TRUE(waitFor([&] { return number("ConfigurationChangeCount") != changes; }));

    // Read back from the controller into a store without it.
    ASSERT_TRUE(store.removeMode(uuid));
    ASSERT_TRUE(store.load());
    ASSERT_NE(store.getMode(uuid), nullptr);
    EXPECT_EQ(store.getMode(uuid)->values, copy.values);
    EXPECT_EQ(store.uuidToModeName(uuid), QStringLiteral("Copy of Pemo plate 100um"));
    EXPECT_NE(store.getMode(PlateMode), nullptr);
}

TEST_F(ModeStoreController, RemovedModeIsGoneFromTheControllersList)
{
    ASSERT_TRUE(store.load());
    ASSERT_TRUE(store.removeMode(PlateMode));
    ASSERT_TRUE(store.save());
    EXPECT_FALSE(controllerModes().toLower().contains("mode-{00000031}"));
    ASSERT_TRUE(store.load());
    EXPECT_EQ(store.getMode(PlateMode), nullptr);
    EXPECT_NE(store.getMode(StartMode), nullptr);

    // A mode that the controller no longer has counts as removed.
    EXPECT_EQ(command.removeMode(StartMode), 0);
    EXPECT_EQ(command.removeMode(StartMode), 0);
    EXPECT_EQ(log.containing(QStringLiteral("is not stored at the controller")).size(), 1);
    ASSERT_TRUE(store.removeMode(StartMode));
    EXPECT_TRUE(store.save());
    ASSERT_TRUE(store.load());
    EXPECT_EQ(store.getMode(StartMode), nullptr);
}

// A new "ModeName" drops the mode's translations; the controller, which
// merges the text it gets, must not hand the old ones back.
TEST_F(ModeStoreController, ARenamedModeKeepsItsNewNameInEveryLanguageAfterTheNextLoad)
{
    ASSERT_TRUE(store.load());
    ScanMode plate = *store.getMode(PlateMode);
    plate.setValue(QStringLiteral("ModeName_de"), QStringLiteral("Platte alt"));
    plate.setValue(QStringLiteral("ModeName_fr"), QStringLiteral("Plaque"));
    ASSERT_TRUE(store.setMode(plate));
    ASSERT_TRUE(store.save());
    ASSERT_TRUE(store.load());
    ASSERT_EQ(store.getMode(PlateMode)->getNameLanguage(QStringLiteral("de")), QStringLiteral("Platte alt"));

    plate = *store.getMode(PlateMode);
    plate.setValue(QStringLiteral("ModeName"), QStringLiteral("Plate new"));
    ASSERT_TRUE(store.setMode(plate));
    ASSERT_TRUE(store.save());
    ASSERT_TRUE(store.load());
    for (const char *language : {"de", "fr", "en"})
        EXPECT_EQ(store.getMode(PlateMode)->getNameLanguage(QString::fromLatin1(language)), QStringLiteral("Plate new")) << language;
    // A translation set again afterwards is taken.
    plate = *store.getMode(PlateMode);
    plate.setValue(QStringLiteral("ModeName_de"), QStringLiteral("Platte neu"));
    ASSERT_TRUE(store.setMode(plate));
    ASSERT_TRUE(store.save());
    ASSERT_TRUE(store.load());
    EXPECT_EQ(store.getMode(PlateMode)->getNameLanguage(QStringLiteral("de")), QStringLiteral("Platte neu"));
    EXPECT_EQ(store.getMode(PlateMode)->getNameLanguage(QStringLiteral("fr")), QStringLiteral("Plate new"));
}

} // namespace
