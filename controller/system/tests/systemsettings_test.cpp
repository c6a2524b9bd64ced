// Settings and scan-mode files of the system module.
#include <signal.h>
#include <sys/resource.h>

#include <cstring>

#include <json/json.h>

#include "clienttext.h"
#include "settingscheck.h"
#include "systemfixture.h"

namespace {

std::string served(int (VROSystem::*get)(char**, int*), VROSystem& sys)
{
    char* text = nullptr;
    int size = 0;
    EXPECT_EQ((sys.*get)(&text, &size), 0);
    EXPECT_EQ(size, static_cast<int>(std::strlen(text)) + 1);
    return text;
}

int sendText(int (VROSystem::*set)(char*, int), VROSystem& sys, std::string text)
{
    return (sys.*set)(&text[0], static_cast<int>(text.size()));
}

// Limits the size of the files this process writes, so that the next write
// is cut after `bytes` bytes (0: nothing can be written at all).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &saved);
        struct rlimit limit = saved;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved); }

private:
    struct rlimit saved;
};

// The test's settings file with some of its lines replaced.
std::string withSettings(const std::vector<std::pair<std::string, std::string>>& replaced)
{
    std::string text = kDeviceIni;
    for (const auto& r : replaced) {
        const std::string::size_type at = text.find(r.first + "\n");
        EXPECT_NE(at, std::string::npos) << r.first;
        if (at != std::string::npos)
            text.replace(at, r.first.size(), r.second);
    }
    return text;
}

} // namespace

TEST_F(SystemTest, InitReadsTheSettingsAndHandsThemToTheModules)
{
    writeFile("/opt/device.ini", std::string(kDeviceIni) +
                                     "[Log]\nLogVerbosity=0x6\n"
                                     "[UserSettings]\nScanManagerEnabled=1\nMaintenanceInterval=100\n"
                                     "[System]\nRes_Max=10\nImgFindMetaFormat=json\nWatchdogEnabled=0\n"
                                     "[Fifo]\nWarnFillLevel=30\nWarnFillRelease=20\n"
                                     "[Transport]\nVmax=0.5\nVmin=0.25\nAmax=2\nMaintenanceTransportWarn=77\n"
                                     "[PentaPrisma]\nScanRadius=0.07\n"
                                     "[Sampling]\nBlanknum=10\nBlankStart_1=1.5\nBlankStart_7=7\n"
                                     "BlankStart_8=8\nBlankWidth_2=2\nDummyPixelValue=010\n"
                                     "[Laser]\nTimeConstant=2\n");
    boot();
    EXPECT_STREQ(gDeviceId, "Vista Scan 0815");
    EXPECT_STREQ(pAWBId, "0x1234");
    EXPECT_EQ(gLogVerbosity, 6);
    EXPECT_EQ(gIsSmModeEnabled, 1);
    EXPECT_EQ(sys->maintenanceInterval, 100);
    EXPECT_EQ(sys->maintenanceTransport, 77);
    EXPECT_DOUBLE_EQ(sys->resMax, 10e-6);
    EXPECT_DOUBLE_EQ(sys->resMin, 250e-6);
    EXPECT_EQ(sys->imgFindMetaFormat, "json");
    EXPECT_EQ(sys->watchdogEnabled, 0);
    EXPECT_EQ(sys->getWatchdog().getTimeoutTime(), 6000u);
    EXPECT_EQ(sys->warnFillLevel, 30);
    EXPECT_EQ(sys->warnFillRelease, 20);
    EXPECT_DOUBLE_EQ(sys->scanRadius, 0.07);
    EXPECT_EQ(sys->dummyPixelValue, 8); // octal, like every integer of the file
    EXPECT_EQ(sys->laserTimeConstant, 2);
    EXPECT_EQ(io->getLaserTimeConstant(), 2);

    // Ten blanking windows read only the first seven.
    EXPECT_EQ(sys->blankNum, 10);
    EXPECT_DOUBLE_EQ(sys->blankStart[0], 1.5);
    EXPECT_DOUBLE_EQ(sys->blankStart[6], 7.0);
    EXPECT_DOUBLE_EQ(sys->blankWidth[1], 2.0);

    // The modules got the settings and their shares of them.
    EXPECT_EQ(slot.params, &sys->getDeviceIni());
    EXPECT_EQ(erasor.params, &sys->getDeviceIni());
    EXPECT_EQ(sampler.params, &sys->getDeviceIni());
    EXPECT_EQ(transport.params, &sys->getDeviceIni());
    EXPECT_EQ(pool.params, &sys->getDeviceIni());
    EXPECT_DOUBLE_EQ(transport.getMotorFactor(), 0.0001 / 8);
    EXPECT_EQ(transport.getMotorDivisor(), 8);
    EXPECT_DOUBLE_EQ(transport.getDistance(), 0.25);
    EXPECT_DOUBLE_EQ(transport.getDistanceToScan(), 0.05);
    EXPECT_DOUBLE_EQ(transport.getSpeedPara(0), 0.5);
    EXPECT_DOUBLE_EQ(transport.getSpeedPara(1), 0.25);
    EXPECT_DOUBLE_EQ(transport.getSpeedPara(2), 2.0);
    EXPECT_EQ(transport.getMaintenanceTransport(), 77);
}

TEST_F(SystemTest, MissingSettingsTakeTheirDefaults)
{
    // Only the device id and the transport step, without which the start
    // mode cannot be set up.
    writeFile("/opt/device.ini", "[System]\nDeviceID=Vista Scan 1\n[Transport]\nIncrement=0.0001\n");
    boot();
    EXPECT_STREQ(sys->getTempFilePath(), "/default.tmp");
    EXPECT_EQ(sys->warnFillLevel, 10);
    EXPECT_EQ(sys->warnFillRelease, 5);
    EXPECT_EQ(sys->watchdogEnabled, 1);
    EXPECT_EQ(sys->imgFindMetaFormat, "ini2");
    EXPECT_EQ(sys->dummyPixelValue, 0xFFFD);
    EXPECT_STREQ(pAWBId, "0x0000000000000000");
    int seconds = 0;
    EXPECT_EQ(sys->getBeamDeflectorTimeout(&seconds), -21); // standby never configured
    EXPECT_EQ(seconds, -1);
}

TEST_F(SystemTest, ModesComeFromTheDefaultsWhenTheModeFileIsUnusable)
{
    writeFile("/opt/modes.ini", "[x]\n");
    writeFile("/opt/modes.default", kModesIni);
    boot();
    EXPECT_EQ(sys->getModeName(), "Start mode");
    EXPECT_NE(readFile("/opt/modes.ini").find("ModeName=Standard"), std::string::npos);
    EXPECT_GE(gConfigurationChangeCount, 1);
}

TEST_F(SystemTest, ModeListIsServedMergedAndRemoved)
{
    connectAndSelect();
    std::string text = served(&VROSystem::getModes, *sys);
    EXPECT_NE(text.find("[Mode-{00000010}]"), std::string::npos);
    EXPECT_EQ(VROSystem::modeSection(SYS_START_MODE), "Mode-{80000001}");

    // A merge adds and replaces; a mode missing from the text stays.
    int count = gConfigurationChangeCount;
    ASSERT_EQ(
        sendText(&VROSystem::setModes, *sys, "[Mode-{00000010}]\nModeName=Renamed\n[Mode-{0000abcd}]\nModeName=New\n"),
        0);
    EXPECT_EQ(gConfigurationChangeCount, count + 1);
    std::string file = readFile("/opt/modes.ini");
    EXPECT_NE(file.find("ModeName=Renamed"), std::string::npos);
    EXPECT_NE(file.find("[Mode-{0000abcd}]"), std::string::npos);
    EXPECT_NE(file.find("ModeName=Start mode"), std::string::npos);
    EXPECT_EQ(sys->setMode(0xabcd), 0);
    EXPECT_EQ(sys->getModeName(), "New");

    // Removing a mode writes the file and reloads it.
    ASSERT_EQ(sys->removeMode(0xabcd), 0);
    EXPECT_EQ(gConfigurationChangeCount, count + 2);
    EXPECT_EQ(readFile("/opt/modes.ini").find("abcd"), std::string::npos);
    EXPECT_EQ(sys->setMode(0xabcd), -1026);
    EXPECT_EQ(sys->removeMode(0xabcd), -62);
    EXPECT_EQ(gConfigurationChangeCount, count + 2);
}

TEST_F(SystemTest, DeviceSettingsAreServedAndMerged)
{
    boot();
    EXPECT_NE(served(&VROSystem::getDeviceConfig, *sys).find("DeviceSerNo=SN0815"), std::string::npos);
    int count = gConfigurationChangeCount;
    ASSERT_EQ(sendText(&VROSystem::setDeviceConfig, *sys,
                       "[Fifo]\nWarnFillLevel=50\n[Storage]\nPath=/mnt/card2\nTempFile=other.tmp\n"
                       "Device=/dev/mmcblk1p2\n[System]\nDeviceSerNo=AB-12.x_3\n"),
              0);
    EXPECT_EQ(gConfigurationChangeCount, count + 1);
    std::string file = readFile("/opt/device.ini");
    EXPECT_NE(file.find("WarnFillLevel=50"), std::string::npos);
    EXPECT_NE(file.find("DeviceSerNo=AB-12.x_3"), std::string::npos);
    EXPECT_NE(file.find("DeviceID=Vista Scan 0815"), std::string::npos);
    EXPECT_NE(served(&VROSystem::getDeviceConfig, *sys).find("Path=/mnt/card2"), std::string::npos);
    // Taken at the next INIT only.
    EXPECT_EQ(sys->warnFillLevel, 10);
    ASSERT_EQ(sys->clearScanner(), 0);
    ASSERT_TRUE(stepUntil(SYS_IDLE, 5));
    EXPECT_EQ(sys->warnFillLevel, 50);
    EXPECT_STREQ(sys->getTempFilePath(), "/mnt/SD1/other.tmp");
}

// Settings that name storage paths, the card device, the image folder and
// the log file are refused as a whole when they would leave their places.
TEST_F(SystemTest, SettingsThatWouldMovePathsAreRefused)
{
    boot();
    const std::string before = readFile("/opt/device.ini");
    const char* refused[] = {
        "[Storage]\nPath=mnt/card\n",
        "[Storage]\nPath=/mnt/card/../../etc\n",
        "[Storage]\nPath=/mnt//card\n",
        "[Storage]\nPath=\n",
        "[Storage]\nTempPath=/mnt/SD1/..\n",
        "[Storage]\nTempPath=/mnt/SD1/../\n",
        "[Storage]\nTempPath=tmp\n",
        "[Storage]\nTempFile=../../etc/passwd\n",
        "[Storage]\nTempFile=a/./b\n",
        "[Storage]\nDevice=/dev/sda1\n",
        "[Storage]\nDevice=/dev/mmcblk0p1/../sda\n",
        "[Storage]\nDevice=/dev/mmcblk0\n",
        "[System]\nDeviceSerNo=../images\n",
        "[System]\nDeviceSerNo=..\n",
        "[System]\nDeviceSerNo=.\n",
        "[System]\nDeviceSerNo=\n",
        "[System]\nDeviceSerNo=a/b\n",
        "[System]\nDeviceSerNo=a\tb\n",
        "[Log]\nLogDestination=/etc/cron.d/job\n",
        "[Log]\nLogDestination=/opt/log/../../etc/cron.d/job\n",
        "[Log]\nLogDestination=vro.log\n",
        "[storage]\npath=../x\n",                               // names compare without case
        "[Fifo]\nWarnFillLevel=50\n[Storage]\nPath=relative\n", // nothing of a refused text
    };
    for (const char* text : refused) {
        SCOPED_TRACE(text);
        EXPECT_EQ(sendText(&VROSystem::setDeviceConfig, *sys, text), -11);
        EXPECT_EQ(readFile("/opt/device.ini"), before);
        EXPECT_EQ(served(&VROSystem::getDeviceConfig, *sys).find("WarnFillLevel"), std::string::npos);
    }
}

// What real settings files hold passes the guard: a client that fetched
// the settings and sends them back unchanged gets them merged; the paths
// are stored without their trailing "/".
TEST_F(SystemTest, FetchedSettingsSentBackUnchangedMerge)
{
    writeFile("/opt/device.ini", withSettings({{"DeviceSerNo=SN0815", "DeviceSerNo=VS 0815"},
                                               {"LogVerbosity=5", "LogVerbosity=5\nLogDestination=/opt/log/vro.log"},
                                               {"TempPath=/mnt/SD1", "TempPath="},
                                               {"Path=/mnt/card", "Path=/mnt/card/"}}));
    boot();
    const std::string fetched = served(&VROSystem::getDeviceConfig, *sys);
    EXPECT_NE(fetched.find("DeviceSerNo=VS 0815"), std::string::npos) << fetched;
    int count = gConfigurationChangeCount;
    ASSERT_EQ(sendText(&VROSystem::setDeviceConfig, *sys, fetched), 0);
    EXPECT_EQ(gConfigurationChangeCount, count + 1);
    const std::string file = readFile("/opt/device.ini");
    EXPECT_NE(file.find("DeviceSerNo=VS 0815"), std::string::npos) << file;
    EXPECT_NE(file.find("TempPath=\n"), std::string::npos) << file;
    EXPECT_NE(file.find("Path=/mnt/card\n"), std::string::npos) << file;
    EXPECT_NE(file.find("LogDestination=/opt/log/vro.log"), std::string::npos) << file;
    EXPECT_STREQ(sys->getTempFilePath(), "/scan.tmp");

    ASSERT_EQ(sendText(&VROSystem::setDeviceConfig, *sys, "[Storage]\nTempPath=/mnt/SD2//\n"), 0);
    EXPECT_NE(readFile("/opt/device.ini").find("TempPath=/mnt/SD2\n"), std::string::npos);
}

// The same values in the settings file itself are not taken either: each
// is dropped when the file is loaded, with a level-3 line, so that its
// reader's default applies; the file stays as it is until the next write.
TEST_F(SystemTest, RefusedValuesOfTheSettingsFileGiveWayToTheDefaults)
{
    const std::string text = withSettings({{"DeviceSerNo=SN0815", "DeviceSerNo=../../etc"},
                                           {"LogVerbosity=5", "LogVerbosity=5\nLogDestination=/etc/cron.d/job"},
                                           {"TempPath=/mnt/SD1", "TempPath=/mnt/SD1/../.."},
                                           {"Path=/mnt/card", "Path=/mnt/card/../../etc"}}) +
                             "[Fifo]\nWarnFillLevel=30\n";
    writeFile("/opt/device.ini", text);
    ::testing::internal::CaptureStdout();
    boot();
    fflush(stdout);
    const std::string log = ::testing::internal::GetCapturedStdout();
    for (const char* line :
         {"device.ini: [Storage] Path=/mnt/card/../../etc is not",
          "device.ini: [Storage] TempPath=/mnt/SD1/../.. is not", "device.ini: [System] DeviceSerNo=../../etc is not",
          "device.ini: [Log] LogDestination=/etc/cron.d/job is not"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    EXPECT_NE(log.find("the default is used"), std::string::npos);
    ASSERT_NE(pool.params, nullptr);
    EXPECT_FALSE(pool.params->find("Storage", "Path"));
    EXPECT_FALSE(pool.params->find("Storage", "TempPath"));
    EXPECT_FALSE(pool.params->find("System", "DeviceSerNo"));
    EXPECT_FALSE(pool.params->find("Log", "LogDestination"));
    EXPECT_STREQ(sys->getTempFilePath(), "/scan.tmp");
    EXPECT_EQ(sys->warnFillLevel, 30); // the other settings are read as usual
    EXPECT_EQ(served(&VROSystem::getDeviceConfig, *sys).find(".."), std::string::npos);
    EXPECT_EQ(readFile("/opt/device.ini"), text);
}

// Texts from the network are bounded: above 1 MB (or above what a settings
// document is parsed from, which would cut its tail) they are refused as a
// whole before they are parsed.
TEST_F(SystemTest, OversizedTextsAreRefused)
{
    boot();
    const std::string device = readFile("/opt/device.ini");
    const std::string modes = readFile("/opt/modes.ini");
    const int count = gConfigurationChangeCount;
    std::string filler;
    while (filler.size() <= ini2::kMaxTextChars)
        filler += "Key" + std::to_string(filler.size()) + "=1\n";
    for (const std::string& text : {"[Fifo]\nWarnFillLevel=50\n" + filler,
                                    "[Fifo]\nWarnFillLevel=50\n" + std::string(kMaxClientTextBytes, ';')}) {
        SCOPED_TRACE(text.size());
        EXPECT_EQ(sendText(&VROSystem::setDeviceConfig, *sys, text), -11);
        EXPECT_EQ(sendText(&VROSystem::setModes, *sys, "[Mode-{00000020}]\nModeName=X\n" + text), -11);
    }
    EXPECT_EQ(readFile("/opt/device.ini"), device);
    EXPECT_EQ(readFile("/opt/modes.ini"), modes);
    EXPECT_EQ(gConfigurationChangeCount, count);
    // The size the client names counts, even when its text ends earlier.
    std::string shortText = "[Fifo]\nWarnFillLevel=50\n";
    EXPECT_EQ(sys->setDeviceConfig(&shortText[0], kMaxClientTextBytes + 1), -11);
    EXPECT_EQ(sys->setDeviceConfig(&shortText[0], static_cast<int>(shortText.size())), 0);
}

TEST(SettingsCheck, AcceptsThePlacesTheScannerUses)
{
    using settingscheck::normaliseValue;
    struct Case {
        const char *section, *key, *value;
        bool accepted;
        const char* stored;
    } cases[] = {
        {"Storage", "Path", "/mnt/card", true, "/mnt/card"},
        {"Storage", "Path", "/mnt/card/", true, "/mnt/card"},
        {"Storage", "Path", "/", false, ""},
        {"Storage", "Path", "/opt", false, ""}, // outside the storage mounts
        {"Storage", "Path", "/mnt", false, ""},
        {"Storage", "TempPath", "/tmp", false, ""},
        {"Storage", "MonitorPoint", "/sys/block/mmcblk1/", true, "/sys/block/mmcblk1"},
        {"Storage", "MonitorPoint", "/etc/passwd", false, ""},
        {"Storage", "Path", "", false, ""},
        {"Storage", "TempPath", "/mnt/SD1//", true, "/mnt/SD1"},
        {"Storage", "TempPath", "", true, ""},
        {"STORAGE", "TEMPPATH", "tmp", false, ""},
        {"Storage", "TempFile", "default.tmp", true, "default.tmp"},
        {"Storage", "TempFile", "raw/scan.tmp", true, "raw/scan.tmp"},
        {"Storage", "Device", "/dev/mmcblk0p1", true, "/dev/mmcblk0p1"},
        {"Storage", "Device", "/dev/mmcblk12p34", true, "/dev/mmcblk12p34"},
        {"Storage", "Device", "/dev/mmcblkp1", false, ""},
        {"Storage", "Device", "/dev/mmcblk0p", false, ""},
        {"System", "DeviceSerNo", "VS-2024_0815.a", true, "VS-2024_0815.a"},
        {"System", "DeviceSerNo", "VS 2024 (0815)", true, "VS 2024 (0815)"},
        {"System", "DeviceSerNo", "a\x7f", false, ""},
        {"Log", "LogDestination", "stdout", true, "stdout"},
        {"Log", "LogDestination", "syslog", true, "syslog"},
        {"Log", "LogDestination", "192.168.1.20", true, "192.168.1.20"},
        {"Log", "LogDestination", "/opt/log/debug.log", true, "/opt/log/debug.log"},
        {"Log", "LogDestination", "/opt/logs/debug.log", false, ""},
        {"Storage", "FileSystem", "../anything", true, "../anything"}, // not a path
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key + "=" + c.value);
        std::string stored;
        EXPECT_EQ(normaliseValue(c.section, c.key, c.value, &stored), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(stored, c.stored);
        }
    }
}

TEST_F(SystemTest, SingleSettingsAreWrittenBack)
{
    boot();
    int count = gConfigurationChangeCount;
    int seconds = 0;
    EXPECT_EQ(sys->setBeamDeflectorTimeout(0), 0);
    EXPECT_EQ(sys->getBeamDeflectorTimeout(&seconds), 0);
    EXPECT_EQ(seconds, 1); // 0 s is stored as 1 s
    std::string file = readFile("/opt/device.ini");
    EXPECT_NE(file.find("TimeToStandby=1"), std::string::npos);
    EXPECT_NE(file.find("UseStandby=1"), std::string::npos);

    EXPECT_EQ(sys->setBeamDeflectorTimeout(-5), 0);
    EXPECT_EQ(sys->getBeamDeflectorTimeout(&seconds), 0);
    EXPECT_EQ(seconds, -1);
    EXPECT_NE(readFile("/opt/device.ini").find("UseStandby=0"), std::string::npos);

    EXPECT_EQ(sys->setScanManagerMode(1), 0);
    EXPECT_EQ(gIsSmModeEnabled, 1);
    EXPECT_NE(readFile("/opt/device.ini").find("ScanManagerEnabled=1"), std::string::npos);
    EXPECT_EQ(gConfigurationChangeCount, count + 3);
}

// A client that changes a setting while the controller starts up, before
// device.ini is loaded, must not replace the settings file by the one key.
TEST_F(SystemTest, SettersBeforeTheSettingsAreLoadedLeaveTheFileWhole)
{
    build();
    const std::string device = readFile("/opt/device.ini");
    EXPECT_EQ(sys->setScanManagerMode(1), -11);
    EXPECT_LT(sys->setBeamDeflectorTimeout(30), 0);
    EXPECT_LT(sys->setMaintenanceEnabled(1), 0);
    EXPECT_EQ(readFile("/opt/device.ini"), device);
    boot();
    EXPECT_EQ(sys->setScanManagerMode(1), 0);
    EXPECT_NE(readFile("/opt/device.ini").find("ScanManagerEnabled=1"), std::string::npos);
}

// A write that is cut short (the file size limit stops it after a few
// bytes) or that cannot write at all leaves the old file whole, reports a
// negative code and keeps the settings in memory as they are in the file.
TEST_F(SystemTest, FailedWritesLeaveTheOldFilesWhole)
{
    boot();
    const std::string device = readFile("/opt/device.ini");
    const std::string modes = readFile("/opt/modes.ini");
    const std::string deviceText = served(&VROSystem::getDeviceConfig, *sys);
    const std::string modesText = served(&VROSystem::getModes, *sys);
    gIsSmModeEnabled = 0;
    int count = gConfigurationChangeCount;

    for (rlim_t limit : {rlim_t(20), rlim_t(0)}) {
        SCOPED_TRACE(limit);
        {
            FileSizeLimit cut(limit);
            EXPECT_LT(sendText(&VROSystem::setDeviceConfig, *sys, "[Fifo]\nWarnFillLevel=50\n"), 0);
            EXPECT_LT(sendText(&VROSystem::setModes, *sys, "[Mode-{00000020}]\nModeName=X\n"), 0);
            EXPECT_LT(sys->removeMode(kScanMode), 0);
            EXPECT_EQ(sys->setScanManagerMode(1), -11);
            EXPECT_LT(sys->setBeamDeflectorTimeout(30), 0);
        }
        EXPECT_EQ(readFile("/opt/device.ini"), device);
        EXPECT_EQ(readFile("/opt/modes.ini"), modes);
        EXPECT_EQ(served(&VROSystem::getDeviceConfig, *sys), deviceText);
        EXPECT_EQ(served(&VROSystem::getModes, *sys), modesText);
        EXPECT_EQ(gIsSmModeEnabled, 0);
        EXPECT_EQ(gConfigurationChangeCount, count);
        EXPECT_EQ(sys->setMode(kScanMode), 0);
    }
}

// The system hands the selected mode's keys, the set-up geometry and the
// device identity to the image-find configuration, which lands in the
// sampler's buffer in the form the settings ask for.
TEST_F(SystemTest, ImageFindConfigurationCarriesTheSelectedMode)
{
    writeFile("/opt/device.ini", std::string(kDeviceIni) + "[System]\nImgFindMetaFormat=json\n");
    connectAndSelect();
    char section[] = "Mode-{00000010}";
    ASSERT_EQ(sys->CreateImageFindConfig(6922, section), 0);
    Json::Value root;
    Json::Reader reader;
    ASSERT_TRUE(reader.parse(sampler.conf.c_str(), root)) << sampler.conf.c_str();
    EXPECT_EQ(root["AcquisitionModeID"].asString(), "16");
    EXPECT_EQ(root["AcquisitionModeContent"]["ModeName"].asString(), "Standard");
    EXPECT_EQ(root["AcquisitionModeContent"]["Res_X"].asString(), "40");
    EXPECT_EQ(root["AdditionalScanInfo"]["PixLine"].asInt(), 6922);
    EXPECT_EQ(root["AdditionalScanInfo"]["SlotCount"].asInt(), 1);
    EXPECT_EQ(root["DeviceSerialNumber"].asString(), "0815");
}
