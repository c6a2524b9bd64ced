// The scan-mode store against the Pemo build's simulated controller
// (vroctrl -sim), run as a child process in a folder of its own (its
// SCANNER_ROOT) on a free loopback port, with the test's mode metadata as its
// /opt/ONetMode.xml: the metadata and the shipped modes read, a copied mode
// sent and read back, a removed mode gone from the controller's list, a
// renamed mode's dropped translations not handed back.
#include <QDir>
#include <QFile>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "controllerconnection.h"
#include "messagecapture.h"
#include "scannermodemanager.h"
#include "simcontroller.h"
#include "waitfor.h"

namespace {

constexpr int StateIdle = 1;
constexpr quint32 StartMode = 0x80000001;
constexpr quint32 ScopeMode = 0x80000002;
constexpr quint32 PlateMode = 0x31;

class ModeStoreController : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The test's mode metadata in place of the simulation's own.
        ASSERT_TRUE(QDir().mkpath(controller.real("/opt")));
        ASSERT_TRUE(QFile::copy(QStringLiteral(MODE_TEST_DATA "/onetmode.xml"), controller.real("/opt/ONetMode.xml")));
        ASSERT_TRUE(controller.startShipped());
        // The controller takes a moment to listen after its start.
        ASSERT_TRUE(connection.open(controller.url(), 100, 40000));
        ASSERT_TRUE(waitFor([&] { return number("SystemState") == StateIdle; }, 40000));
    }
    void TearDown() override
    {
        if (HasFailure()) {
            for (const QString &line : log.all())
                if (!line.startsWith(QLatin1String("D ")))
                    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
            controller.keep();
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

    SimController controller{VROCTRL_PEMO_PROGRAM, PEMO_DEVICE_INI};
    MessageCapture log;
    ControllerConnection connection;
    DcpVroCommand &command = connection.command;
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
    // The start mode is not offered for a scan, the oscilloscope's mode is
    // the service's (category 128).
    QList<quint32> listed;
    for (const ScanMode *m : store.getOfferedModes(127, 0xffffff))
        listed.append(m->uuid);
    EXPECT_EQ(listed, QList<quint32>{PlateMode});
    listed.clear();
    for (const ScanMode *m : store.getModes(255, 0xffffff))
        listed.append(m->uuid);
    EXPECT_EQ(listed, (QList<quint32>{PlateMode, StartMode, ScopeMode}));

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
    ASSERT_EQ(uuid, ScopeMode + 1);
    const int changes = number("ConfigurationChangeCount");
    ASSERT_TRUE(store.save());
    EXPECT_TRUE(controllerModes().contains("Mode-{80000003}"));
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
        EXPECT_EQ(store.getMode(PlateMode)->getNameLanguage(QString::fromLatin1(language)), QStringLiteral("Plate new"))
            << language;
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
