// The demonstration scanner bound as "Command" over a demonstration INI
// file read by the file connector: a scripted scan through Scanner(), the
// simulated state, the stored images, the preview, the files and the
// diagnostics, all from small fixtures in a temporary root.
#include <sys/resource.h>

#include <csignal>
#include <ctime>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QSize>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "commandvalues.h"
#include "connectorwatch.h"
#include "demovrocommand.h"
#include "fileconnector.h"
#include "imagedata.h"
#include "messagecapture.h"
#include "propertydatabase.h"
#include "waitfor.h"

namespace {

using Pairs = std::vector<std::pair<QString, QString>>;

// The simulated controller's start values (the demonstration INI file).
const Pairs DemoValues = {
    {"SystemState", "1"},
    {"ConnectionEstablished", "0"},
    {"objPropSelectByName", ""},
    {"AppId", ""},
    {"UserId", ""},
    {"Mode", "0"},
    {"PMT_HV", "500"},
    {"Erasor", "0"},
    {"PreviewLength", "100"},
    {"PreviewHeight", "1"},
    {"SaSelectImage", "0"},
    {"ImageMetaData", R"({"PatientID":"D-7","PatientName":"Demo^Anna"})"},
    {"Report", "state"},
    {"StoragePath", "/mnt/card"},
    {"ImmediateSystemDate", "0"},
    {"SystemDate", ""},
    {"STATISTIC.TransportRun_mm", "5000"},
    {"STATISTIC.SystemOnTime_s", "7200"},
    {"STATISTIC.LastService_TransportRun_mm", "0"},
    {"STATISTIC.LastService_SystemOnTime_s", "0"},
    {"STATISTIC.LastService_Date", "0"},
};

// The keys stand in text order, so "10" comes before "2", and the id list is expected as 1, 10, 2.
// The highest id, 10, decides the next one: a new image gets 11.
const QByteArray ImageMapText =
    R"({"1":{"PatientID":"P1","PatientName":"One"},"10":{"PatientID":"P10"},"2":{"PatientID":"P2","PatientName":"Two"}})";
const QByteArray ModesText = "[Mode1]\nName=Standard\nResolution=25\n";

// Owned by the suite: set in SetUpTestSuite() and deleted in TearDownTestSuite(). The helpers
// below that build paths use it without a check, so they work only between those two.
QTemporaryDir *Root = nullptr;
FileConnector *AppSettings = nullptr;
FileConnector *DemoProperties = nullptr;

QString rootPath(const QString &name)
{
    return Root->filePath(name);
}

// An ASSERT here leaves just this helper: the failure is recorded, but the calling test goes on.
// The ASSERT macros also need the void return type.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// A file that cannot be opened gives a marker text instead of an empty array, so a comparison can
// tell a missing file from an empty one.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

PropertyDatabase *db()
{
    return PropertyDatabase::getInstance();
}

QString value(const QString &key)
{
    return db()->find(key).value;
}

// Writes a value whether or not the key exists; a negative id from find() means it does not. The
// insert matters between tests: DiagnosticsAndMaintenance removes a counter from the shared
// database, and the next SetUp() has to bring it back.
void set(const QString &key, const QString &text)
{
    GenericValueRecord record = db()->find(key);
    if (record.id < 0) {
        record.value = text;
        db()->insert(key, record);
    } else {
        db()->update(record, text);
    }
}

// Delivers the database's queued announcements.
void settle()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// Registers and starts a file connector under a name and waits for its init report. The caller
// owns the result, and gets it even when the start failed, as the checks here do not return.
FileConnector *startFileConnector(const QString &name, const QString &file)
{
    auto *c = new FileConnector(nullptr, false);
    c->connectionString = file;
    ConnectorWatch watch;
    // Watched before start(), so that a report made during the start is counted as well.
    watch.watch(*c);
    AbstractConnector::appendConnector(name, c);
    c->start();
    EXPECT_TRUE(waitFor([&] { return watch.inits == 1; }));
    EXPECT_TRUE(watch.success);
    return c;
}

// Decodes an id list of four bytes per id, highest byte first: 00 00 00 0A gives 10. A rest of
// fewer than four bytes is left out. The length in `v` must not exceed the buffer.
std::vector<unsigned long> idsOf(const DCValue &v, const QByteArray &buffer)
{
    std::vector<unsigned long> ids;
    const auto *b = reinterpret_cast<const uchar *>(buffer.constData());
    for (uint32_t at = 0; at + 4 <= v.len; at += 4)
        ids.push_back((ulong(b[at]) << 24) | (ulong(b[at + 1]) << 16) | (ulong(b[at + 2]) << 8) | b[at + 3]);
    return ids;
}

// The folder, the two file connectors and the database values are shared by the suite, while each
// test gets a command object of its own. SetUp() therefore puts values and files back to their
// start before it binds the new command.
class DemoCommand : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Root = new QTemporaryDir;
        ASSERT_TRUE(Root->isValid());
        ASSERT_TRUE(QDir(Root->path()).mkpath(QStringLiteral("demo")));
        {
            // The block ends the life of both settings objects, and their destructors write the
            // INI files to disk. Without it the connectors started below could find the files
            // missing or incomplete.
            QSettings demo(rootPath("demo.ini"), QSettings::IniFormat);
            for (const auto &[k, v] : DemoValues)
                demo.setValue(k, v);
            QSettings app(rootPath("app.ini"), QSettings::IniFormat);
            app.setValue(QStringLiteral("config/demoini"), rootPath("demo.ini"));
            app.setValue(QStringLiteral("config/patientdemo"), rootPath("patients.json"));
            app.setValue(QStringLiteral("config/demofiles"), rootPath("demo/"));
            app.setValue(QStringLiteral("config/allow_demomode"), 1);
        }
        writeFile(rootPath("demo/network.conf"), "ip=192.168.0.20\n");
        writeFile(rootPath("demo/ONetMode.xml"), "<modes/>\n");
        writeFile(rootPath("demo/message"), "Demonstration\n");
        // The order counts: this connector brings app.ini into the database, and the next line
        // takes the path of the demonstration file from there.
        AppSettings = startFileConnector(QStringLiteral("ApplicationConnector"), rootPath("app.ini"));
        DemoProperties = startFileConnector(QStringLiteral("GlobalDcp"), value(QStringLiteral("config/demoini")));
    }
    static void TearDownTestSuite()
    {
        // Both names leave the registry before their objects are deleted, so that no lookup meets
        // a dead pointer. The folder goes last, after the connectors that were opened on files in
        // it.
        AbstractConnector::removeConnector(QStringLiteral("GlobalDcp"));
        AbstractConnector::removeConnector(QStringLiteral("ApplicationConnector"));
        delete DemoProperties;
        delete AppSettings;
        delete Root;
    }

    void SetUp() override
    {
        // Values changed by the test before are still in the database, as the file connectors are
        // not restarted between tests.
        for (const auto &[k, v] : DemoValues)
            set(k, v);
        writeFile(rootPath("patients.json"), ImageMapText);
        writeFile(rootPath("demo/modes.ini"), ModesText);
        // Announcements of the resets above are delivered now, before the new command is bound,
        // and do not reach into the test.
        settle();

        // The binding of the start-up screen.
        AbstractConnector::removeConnector(QStringLiteral("Command"));
        command = std::make_unique<DemoVroCommand>();
        watch.watch(*command);
        AbstractConnector::appendConnector(QStringLiteral("Command"), command.get());
        command->start();
        ASSERT_TRUE(waitFor([&] { return watch.inits == 1; }));
        ASSERT_TRUE(watch.success);
        // Scanner() has to find the object just registered; the tests use it and `command` side by
        // side as the same object.
        ASSERT_EQ(Scanner(), command.get());
    }
    void TearDown() override
    {
        // The name goes before the object does, for the same reason as in the suite's teardown.
        AbstractConnector::removeConnector(QStringLiteral("Command"));
        command.reset();
        settle();
    }

    std::vector<unsigned long> storedIds()
    {
        QList<unsigned long> list;
        EXPECT_EQ(Scanner()->getImageList(list), 0);
        return std::vector<unsigned long>(list.begin(), list.end());
    }
    // Reads the file itself and not the command's answer, so it shows what was really stored. A
    // missing file, broken JSON or an unknown key all give an empty object.
    QJsonObject storedEntry(const char *key)
    {
        return QJsonDocument::fromJson(readFile(rootPath("patients.json"))).object().value(key).toObject();
    }

    std::unique_ptr<DemoVroCommand> command;
    ConnectorWatch watch;
    MessageCapture log;
};

TEST_F(DemoCommand, ScriptedScanThroughScanner)
{
    Pairs seen;
    QObject context;
    // Collects the two state values in the order of their announcements. The value is read when
    // the signal arrives, not when it was written. `context` is declared after `seen` and so
    // destroyed first, which cuts the connection before the list goes.
    QObject::connect(db(), &PropertyDatabase::changed, &context, [&](int id) {
        const QString key = db()->keyFromId(id);
        if (key == "SystemState" || key == "ConnectionEstablished")
            seen.emplace_back(key, db()->find(id).value);
    });
    auto step = [&]() {
        settle();
        // Hands out the changes since the last step and empties the list, so each comparison below
        // covers one operation alone.
        return std::exchange(seen, {});
    };
    DcpVroCommand *scanner = Scanner();

    EXPECT_EQ(scanner->Connect(QStringLiteral("StandAlone"), QStringLiteral("lantgui")), 0);
    // The state is announced before the connection flag, and the comparison is sensitive to that
    // order.
    EXPECT_EQ(step(), (Pairs{{"SystemState", "2"}, {"ConnectionEstablished", "1"}}));
    EXPECT_EQ(value("UserId"), "StandAlone");
    EXPECT_EQ(value("AppId"), "lantgui");
    EXPECT_TRUE(scanner->isConnected());
    // A second Connect is refused in state 2 and must leave the user of the first one in place.
    EXPECT_EQ(scanner->Connect(QStringLiteral("Other"), QString()), -9);
    EXPECT_EQ(value("UserId"), "StandAlone");
    EXPECT_EQ(step(), Pairs{});

    EXPECT_EQ(scanner->SelectMode(3), 0);
    EXPECT_EQ(value("Mode"), "3");
    EXPECT_EQ(scanner->setPreviewSize(QSize(16, 8)), 0);
    EXPECT_EQ(value("PreviewLength"), "16");
    EXPECT_EQ(scanner->Start(), 0);
    EXPECT_EQ(step(), (Pairs{{"SystemState", "6"}}));
    EXPECT_EQ(scanner->Start(), -9);

    // Preview reads: 1 to 13 lines of the gradient each; every 17th line
    // completes an image.
    unsigned counter = 0;
    unsigned completed = 0;
    int reads = 0;
    // The limit of 1000 reads ends the loop if no image is ever completed. A read brings at most
    // 13 lines and an image takes 17, so one read cannot complete two images.
    while (completed < 3 && reads++ < 1000) {
        QByteArray buffer(16 * 13, '\0');
        const int n = scanner->getPreviewLine(buffer);
        ASSERT_GT(n, 0);
        ASSERT_EQ(n % 16, 0);
        for (int line = 0; line < n / 16; ++line) {
            for (int j = 0; j < 16; ++j)
                ASSERT_EQ(uchar(buffer[line * 16 + j]), (j + counter) % 255) << "line " << line;
            // The counter runs from 0 to 16 and goes on across reads. A pixel is its column plus
            // the counter, modulo 255: column 15 of the last line is 15 + 16 = 31.
            if (++counter > 16) {
                counter = 0;
                ++completed;
            }
        }
    }
    QList<unsigned long> session;
    EXPECT_EQ(scanner->getSessionImageList(session), 0);
    ASSERT_EQ(int(session.size()), int(completed));
    // The stored images go up to id 10, so the three new ones follow as 11, 12 and 13.
    EXPECT_EQ(session.mid(0, 3), (QList<unsigned long>{11, 12, 13}));
    EXPECT_EQ(storedIds().size(), 3 + completed);
    ImageData data;
    // A created image takes its metadata from the "ImageMetaData" value. The name "Demo^Anna" is
    // split at the caret into last and first name.
    EXPECT_EQ(scanner->getImageMetaData(12, data), 0);
    EXPECT_EQ(data.getUuid(), 12);
    EXPECT_EQ(data.patientId.getRecord().value, "D-7");
    EXPECT_EQ(data.patientLastName.getRecord().value, "Demo");
    EXPECT_EQ(data.patientFirstName.getRecord().value, "Anna");
    // Completing images during the preview must not announce a change of state or connection.
    EXPECT_EQ(step(), Pairs{});

    EXPECT_EQ(scanner->StopRequest(), 0);
    EXPECT_EQ(step(), (Pairs{{"SystemState", "2"}}));
    scanner->Disconnect();
    EXPECT_EQ(step(), (Pairs{{"SystemState", "1"}, {"ConnectionEstablished", "0"}}));
    EXPECT_FALSE(scanner->isConnected());
}

// Sets each start state directly in the database, so a row does not depend on the result of the
// row before it.
TEST_F(DemoCommand, SimulatedStateTable)
{
    struct Case {
        const char *from;
        const char *command;
        int result;
        const char *to;
    };
    // Each row is start state, command, result and end state. A stop during state 6 leads straight
    // to 2, but from 4 it leads to 5. Refused and unknown commands give -9 and keep the state.
    const Case cases[] = {
        {"1", "Connect", 0, "2"},     {"0", "Connect", 0, "2"},     {"2", "Connect", -9, "2"},
        {"2", "Start", 0, "6"},       {"1", "Start", 0, "6"},       {"4", "Start", -9, "4"},
        {"6", "StopRequest", 0, "2"}, {"4", "StopRequest", 0, "5"}, {"2", "StopRequest", 0, "2"},
        {"5", "StopRequest", 0, "5"}, {"6", "Disconnect", 0, "1"},  {"2", "FileOpen", -9, "2"},
        {"2", "Bogus", -9, "2"},
    };
    for (const Case &c : cases) {
        set("SystemState", c.from);
        EXPECT_EQ(command->executeCommand(command->findProperty(c.command), 0), c.result) << c.command << c.from;
        EXPECT_EQ(value("SystemState"), c.to) << c.command << c.from;
    }
    // "Start" empties the session list.
    set("SystemState", "2");
    set("PreviewLength", "0");
    // With line length 0 the read returns no bytes and still completes an image, a quick way to
    // fill the session list before "Start" has to empty it.
    QByteArray line(4, '\0');
    EXPECT_EQ(Scanner()->getPreviewLine(line), 0);
    EXPECT_FALSE(command->sessionImageIds().isEmpty());
    EXPECT_EQ(Scanner()->Start(), 0);
    EXPECT_TRUE(command->sessionImageIds().isEmpty());

    // "ConnectionEstablished" follows the state, whatever the database holds.
    for (const char *s : {"2", "3", "4", "5", "6", "0", "1", "7", "100", "201"}) {
        // States 2 to 6 count as connected. The stored flag is set to the opposite, so an answer
        // taken from the database would fail the comparison.
        const bool connected = QByteArray(s).toInt() >= 2 && QByteArray(s).toInt() <= 6;
        set("SystemState", s);
        set("ConnectionEstablished", connected ? "0" : "1");
        EXPECT_EQ(Scanner()->isConnected(), connected) << s;
    }
    // Writes of the derived lists change nothing.
    for (const char *name : {"ConnectionEstablished", "ImageList"}) {
        DCValue v = commandvalues::integer(DC_INT, 1);
        EXPECT_EQ(command->setProperty(command->findProperty(name), &v), 0);
    }
    EXPECT_EQ(value("ConnectionEstablished"), "1");
}

TEST_F(DemoCommand, StoredImages)
{
    EXPECT_EQ(storedIds(), (std::vector<unsigned long>{1, 10, 2}));
    // Cut to the capacity.
    QByteArray small(8, '\0');
    // The length goes in as the room in the buffer and comes back as the bytes used. Eight bytes
    // hold two ids, so the third is dropped and the call returns -1.
    DCValue v = commandvalues::room(DC_INVALID, small);
    EXPECT_EQ(command->generateImageIdList(&v), -1);
    EXPECT_EQ(v.len, 8u);
    EXPECT_EQ(idsOf(v, small), (std::vector<unsigned long>{1, 10}));

    // Read, merged write (keys not named stay), written back to the file.
    ImageData data;
    EXPECT_EQ(Scanner()->getImageMetaData(2, data), 0);
    EXPECT_EQ(data.patientLastName.getRecord().value, "Two");
    // The write names just the patient id; the name "Two" must survive, and so must the entries of
    // other images.
    EXPECT_EQ(Scanner()->setRawImageMetaData(2, R"({"PatientID":"P2-new"})"), 0);
    EXPECT_EQ(storedEntry("2"), (QJsonObject{{"PatientID", "P2-new"}, {"PatientName", "Two"}}));
    EXPECT_EQ(storedEntry("1").value("PatientID").toString(), "P1");
    // An id without an entry leaves the buffer as it was.
    QByteArray raw(16, 'x');
    DCValue r = commandvalues::room(DC_INVALID, raw);
    set("SaSelectImage", "77");
    // A read of an unknown id still succeeds; the length of 0 is the sign that nothing was found.
    // The fill of x shows that no byte was touched.
    EXPECT_EQ(command->getProperty(command->findProperty("SaImageMetaData"), &r), 0);
    EXPECT_EQ(raw, QByteArray(16, 'x'));
    EXPECT_EQ(r.len, 0u);
    QByteArray none;
    EXPECT_EQ(Scanner()->getRawImageMetaData(77, none), 0);
    EXPECT_TRUE(none.isEmpty());
    // The read above set the length to 0, so the room has to be given anew.
    r = commandvalues::room(DC_INVALID, raw);
    // Metadata longer than the capacity: cut, without the zero byte.
    set("SaSelectImage", "1");
    EXPECT_EQ(command->getProperty(command->findProperty("SaImageMetaData"), &r), 0);
    // The 16 bytes of room end right after P1, before the closing quote.
    EXPECT_EQ(raw, QByteArray(R"({"PatientID":"P1)"));

    // Removal.
    EXPECT_EQ(Scanner()->removeImage(10), 0);
    EXPECT_EQ(storedIds(), (std::vector<unsigned long>{1, 2}));

    // A key that is no number counts as id 0.
    writeFile(rootPath("patients.json"), R"({"5":{"PatientID":"P5"},"demo":{"PatientID":"Zero"}})");
    // "demo" is listed as 0 and can be read under that id. The next image is numbered from the
    // highest id: 5 + 1 = 6.
    EXPECT_EQ(storedIds(), (std::vector<unsigned long>{5, 0}));
    EXPECT_EQ(Scanner()->getImageMetaData(0, data), 0);
    EXPECT_EQ(data.patientId.getRecord().value, "Zero");
    command->createImage();
    EXPECT_EQ(command->sessionImageIds(), (QList<unsigned long>{6}));

    // Not JSON: an empty list, and the file is not replaced.
    writeFile(rootPath("patients.json"), "not json");
    EXPECT_TRUE(storedIds().empty());
    // Counted before the removal below, which may have to parse the broken file again.
    EXPECT_EQ(log.containing("Failed to parse Json file").size(), 1);
    EXPECT_EQ(Scanner()->removeImage(1), 0);
    EXPECT_EQ(readFile(rootPath("patients.json")), "not json");

    // Missing: an empty list, and the first created image is 0.
    QFile::remove(rootPath("patients.json"));
    EXPECT_TRUE(storedIds().empty());
    command->createImage();
    // The session list belongs to the command and still holds 6, while the numbering starts over
    // at 0 because it follows the stored file.
    EXPECT_EQ(command->sessionImageIds(), (QList<unsigned long>{6, 0}));
    EXPECT_EQ(storedIds(), (std::vector<unsigned long>{0}));
    EXPECT_EQ(storedEntry("0").value("PatientID").toString(), "D-7");
}

TEST_F(DemoCommand, CutWritesLeaveTheOldFilesWhole)
{
    // The process may write no file larger than 512 bytes.
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Exceeding the limit raises SIGXFSZ, which would end the test process. With the signal
    // ignored, the write fails with an error that the code under test can handle.
    auto *previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = old;
    // Only the soft limit is lowered. The hard limit stays, so the old value can be put back
    // without special rights.
    limited.rlim_cur = 512;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const QByteArray large = R"({"PatientName":")" + QByteArray(2000, 'a') + R"("})";
    Scanner()->setRawImageMetaData(1, large);
    Scanner()->setModes(QByteArray(2000, 'm'));
    // Limit and signal handling are put back before the first check, as they hold for the whole
    // process and would disturb later writes and tests.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);

    EXPECT_EQ(readFile(rootPath("patients.json")), ImageMapText);
    EXPECT_EQ(readFile(rootPath("demo/modes.ini")), ModesText);
    // The four files are network.conf, ONetMode.xml, message and modes.ini. Hidden files are
    // included, so a temporary file left behind by the cut write would be counted.
    EXPECT_EQ(QDir(rootPath("demo")).entryList(QDir::Files | QDir::Hidden).size(), 4);
    EXPECT_EQ(QDir(Root->path()).entryList(QStringList{".patients*"}, QDir::Files | QDir::Hidden).size(), 0);
    // One warning for each of the two refused writes.
    EXPECT_EQ(log.containing("W Failed to open ").size(), 2);
}

TEST_F(DemoCommand, PreviewLinesAndImages)
{
    // With a capacity of one line every read is one line: the 101st line
    // completes the first image, 101 lines later the next.
    QByteArray buffer(100, '\0');
    for (int k = 1; k <= 202; ++k) {
        ASSERT_EQ(Scanner()->getPreviewLine(buffer), 100);
        const int line = (k - 1) % 101;
        EXPECT_EQ(uchar(buffer[0]), line % 255);
        EXPECT_EQ(uchar(buffer[99]), (99 + line) % 255);
        if (k == 100 || k == 101 || k == 201 || k == 202) {
            // The integer division gives the finished images: 0 after read 100, 1 after 101 and
            // 201, 2 after 202.
            EXPECT_EQ(command->sessionImageIds().size(), k / 101) << k;
        }
    }
    // A capacity below the line length leaves the buffer and length alone.
    QByteArray small(10, 'z');
    DCValue v = commandvalues::room(DC_INVALID, small);
    EXPECT_EQ(command->createPreViewLine(&v), 0);
    EXPECT_EQ(v.len, 10u);
    EXPECT_EQ(small, QByteArray(10, 'z'));
    // Line length 0: every line completes an image.
    set("PreviewLength", "0");
    const int before = int(command->sessionImageIds().size());
    for (int k = 0; k < 3; ++k) {
        QByteArray one(1, '\0');
        DCValue o = commandvalues::room(DC_INVALID, one);
        command->createPreViewLine(&o);
        EXPECT_EQ(o.len, 0u);
    }
    // A lower bound is enough: each read makes at least one line, and with length 0 each line is
    // an image.
    EXPECT_GE(int(command->sessionImageIds().size()), before + 3);

    // Oscilloscope samples around 30 times the voltage.
    EXPECT_EQ(Scanner()->setOpmode(2), 0);
    // The bounds are 14 and 46 times the voltage: 500 gives 7000 and 23000. For 3000 the upper one
    // would be 138000, more than 16 bits hold, so the samples must stop at 65520.
    for (const auto &[hv, low, high] : {std::tuple{500, 7000, 23000}, std::tuple{3000, 42000, 65520}}) {
        set("PMT_HV", QString::number(hv));
        QByteArray samples(5000, '\0');
        // One read gives at most 2000 samples of two bytes, even with room for 5000 bytes.
        EXPECT_EQ(Scanner()->getPreviewLine(samples), 4000);
        for (int i = 0; i < 2000; ++i) {
            // The low byte of a sample comes first, unlike in the id lists.
            const int s = uchar(samples[2 * i]) | (uchar(samples[2 * i + 1]) << 8);
            ASSERT_GE(s, low) << i;
            ASSERT_LE(s, high) << i;
        }
    }
    QByteArray odd(7, '\0');
    // Seven bytes hold three whole samples; the odd byte stays unused.
    EXPECT_EQ(Scanner()->getPreviewLine(odd), 6);
}

TEST_F(DemoCommand, ModeListAndFiles)
{
    QByteArray modes;
    EXPECT_EQ(Scanner()->getModes(modes), 0);
    EXPECT_EQ(modes, ModesText);
    // The length of 22 takes in the literal's closing zero byte. With the carriage return, 0x01
    // and 0xff it shows that the bytes are stored unchanged, without any text conversion.
    const QByteArray written("[Mode2]\nName=Fast\r\n\x01\xff", 22);
    EXPECT_EQ(Scanner()->setModes(written), 0);
    EXPECT_EQ(readFile(rootPath("demo/modes.ini")), written);
    EXPECT_EQ(Scanner()->getModes(modes), 0);
    EXPECT_EQ(modes, written);
    // The list is replaced whole; a removal is taken as done.
    EXPECT_EQ(Scanner()->removeMode(2), 0);
    EXPECT_EQ(readFile(rootPath("demo/modes.ini")), written);

    struct Case {
        const char *path;
        QByteArray expected;
    };
    // The folder part of the path is dropped and the bare file name is looked up in the
    // demonstration folder, so "/opt/message" and "message" give the same file.
    for (const Case &c : {Case{"/etc/network.conf", "ip=192.168.0.20\n"}, Case{"/opt/ONetMode.xml", "<modes/>\n"},
                          Case{"/opt/message", "Demonstration\n"}, Case{"message", "Demonstration\n"}}) {
        QByteArray buffer;
        EXPECT_EQ(Scanner()->getFileToBuffer(buffer, c.path), 0) << c.path;
        EXPECT_EQ(buffer, c.expected) << c.path;
    }
    QByteArray kept("kept");
    // A failed read returns -2 and must leave the caller's buffer as it was.
    EXPECT_EQ(Scanner()->getFileToBuffer(kept, "/opt/missing"), -2);
    EXPECT_EQ(kept, "kept");
    EXPECT_EQ(Scanner()->getDeviceNetConfig(kept), 0);
    EXPECT_EQ(kept, "ip=192.168.0.20\n");
    EXPECT_EQ(Scanner()->getModeMetaData(kept), 0);
    EXPECT_EQ(kept, "<modes/>\n");

    // Writing a file is taken as done and writes nothing.
    QByteArray config("ip=10.0.0.1\n");
    EXPECT_EQ(Scanner()->setDeviceNetConfig(config), 0);
    EXPECT_EQ(readFile(rootPath("demo/network.conf")), "ip=192.168.0.20\n");
    // The transfer properties are not simulated.
    EXPECT_NE(Scanner()->getFile(rootPath("copy"), "/opt/message"), 0);
    EXPECT_FALSE(QFile::exists(rootPath("copy")));

    QFile::remove(rootPath("demo/modes.ini"));
    // A missing list counts as an empty one: the call succeeds and clears what the buffer held
    // from the read before.
    EXPECT_EQ(Scanner()->getModes(modes), 0);
    EXPECT_TRUE(modes.isEmpty());
}

TEST_F(DemoCommand, DiagnosticsAndMaintenance)
{
    DcpVroCommand *scanner = Scanner();
    EXPECT_EQ(scanner->chooseDiagnosticProperty("STATISTIC.TransportRun_mm"), 0);
    // Starts at a value that neither outcome uses, so the check for 0 proves that the status was
    // written.
    int status = -5;
    EXPECT_EQ(scanner->getDiagnosticPropertyValue(&status), 5000);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(scanner->setDiagnosticPropertyValue(5100), 0);
    EXPECT_EQ(value("STATISTIC.TransportRun_mm"), "5100");
    // Choosing an unknown name succeeds. The failure shows at the read, where the value is 0 as
    // for an unused counter, and the status of -1 tells them apart.
    EXPECT_EQ(scanner->chooseDiagnosticProperty("STATISTIC.Nothing"), 0);
    EXPECT_EQ(scanner->getDiagnosticPropertyValue(&status), 0);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(log.containing("could not find property  \"STATISTIC.Nothing\"").size(), 1);

    set("STATISTIC.TransportRun_mm", "5000");
    const long before = long(std::time(nullptr));
    // Action 40 copies both running counters to their last-service values and stores the current
    // time in seconds. The clock is read before and after, so the stored date must lie between the
    // two.
    EXPECT_EQ(scanner->performAction(40), 0);
    EXPECT_EQ(value("STATISTIC.LastService_TransportRun_mm"), "5000");
    EXPECT_EQ(value("STATISTIC.LastService_SystemOnTime_s"), "7200");
    const long date = value("STATISTIC.LastService_Date").toLong();
    EXPECT_GE(date, before);
    EXPECT_LE(date, long(std::time(nullptr)));

    // A counter that cannot be read leaves its copy alone; the next one is
    // still copied (here through the command form of the action).
    set("STATISTIC.LastService_TransportRun_mm", "1234");
    set("STATISTIC.LastService_SystemOnTime_s", "1");
    // Taken out of the shared database; the next SetUp() inserts it again.
    ASSERT_TRUE(db()->remove(db()->id("STATISTIC.TransportRun_mm")));
    EXPECT_EQ(command->executeCommand(command->findProperty("DiagAction"), 40), 0);
    EXPECT_EQ(value("STATISTIC.LastService_TransportRun_mm"), "1234");
    EXPECT_EQ(value("STATISTIC.LastService_SystemOnTime_s"), "7200");
    EXPECT_EQ(log.containing("could not find property  \"STATISTIC.TransportRun_mm\"").size(), 1);

    // Names outside the tables fail.
    QByteArray groups;
    EXPECT_EQ(scanner->getDiagnosticGroups(groups), -1);
    EXPECT_EQ(scanner->getDiagnosticPropertyInformation().label, QString());
    DCValue v = commandvalues::integer(DC_INT, 0);
    // Earlier steps of this test may have logged such lines too, so the check is for exactly one
    // more.
    const int before2 = int(log.containing(" err=").size());
    EXPECT_EQ(command->getProperty(command->findProperty("Bogus"), &v), -1);
    const QStringList errors = log.containing(" err=");
    ASSERT_EQ(errors.size(), before2 + 1);
    EXPECT_TRUE(errors.last().startsWith("C DemoVroCommand::getProperty(): Error while getting property"));
    EXPECT_TRUE(errors.last().endsWith(" err= -1"));
}

TEST_F(DemoCommand, TextsAreCutToTheBuffer)
{
    set("Report", "abcdef");
    QByteArray four(4, '\0');
    DCValue v = commandvalues::room(DC_INVALID, four);
    EXPECT_EQ(command->getProperty(command->findProperty("Report"), &v), 0);
    // The text fills the buffer to its last byte, with no room for a zero byte, so a reader has to
    // go by the length.
    EXPECT_EQ(four, "abcd");
    EXPECT_EQ(v.len, 4u);

    // Longer than the operations' buffers: decoded within what was received.
    set("Report", QString(9000, QLatin1Char('r')));
    QString report;
    EXPECT_EQ(Scanner()->Report(report), 0);
    // The report's buffer takes 8100 bytes, so the last 900 of the 9000 characters are lost
    // without an error.
    EXPECT_EQ(report, QString(8100, QLatin1Char('r')));
    set("ImageMetaData", R"({"PatientID":")" + QString(9000, QLatin1Char('p')) + R"("})");
    ImageData data;
    // Cutting takes away the closing quote and brace. What is left is no longer valid JSON, so
    // this call has to fail where the plain report did not.
    EXPECT_NE(Scanner()->getMetaData(data), 0);
    // A text with its zero byte is stored without it.
    EXPECT_EQ(Scanner()->setSystemDate("2026-12-26 18:00:00"), 0);
    // The zero byte sent along must not end up in the value. Setting the date also turns
    // "ImmediateSystemDate" from its start value 0 to 1.
    EXPECT_EQ(value("SystemDate"), "2026-12-26 18:00:00");
    EXPECT_EQ(value("ImmediateSystemDate"), "1");
}

} // namespace
