// The command layer against the protocol library's test device grown into
// a small controller (scannerpeer.h): each operation's exchanges, results
// and log lines, missing properties, the reconnection rule and its
// life-time limit, Scanner(), the file transfers and the diagnostics.
#include <memory>
#include <string>
#include <vector>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "connectorwatch.h"
#include "dcpconnector.h"
#include "dcpvrocommand.h"
#include "imagedata.h"
#include "messagecapture.h"
#include "propertydatabase.h"
#include "scannerpeer.h"
#include "waitfor.h"

namespace {

using Exchanges = std::vector<TestDevice::Exchange>;

// Copies through unsigned bytes, so a char of -128 compares as 0x80 against the peer's vectors.
std::vector<uint8_t> bytesOf(const QByteArray &a)
{
    return std::vector<uint8_t>(a.begin(), a.end());
}

// Test content in which a misplaced block shows. k * 13 alone repeats every 256 bytes; k / 251
// shifts each stretch. Byte 0 is 0, byte 256 is 1, and byte 131072, where getFile's second pass
// begins, is 522 mod 256 = 10, so a pass written twice or at the wrong offset fails the
// comparison.
std::vector<uint8_t> pattern(size_t n)
{
    std::vector<uint8_t> v(n);
    for (size_t k = 0; k < n; ++k)
        v[k] = uint8_t(k * 13 + k / 251);
    return v;
}

// Reads the data as a big-endian number. Only two-byte data needs the cast for its sign: FF F9
// adds up to 65529 and becomes -7. Data without bytes gives 0.
int32_t numberOf(const TestDevice::Exchange &e)
{
    int32_t v = 0;
    for (uint8_t b : e.data)
        v = (v << 8) | b;
    return e.data.size() == 2 ? int16_t(v) : v;
}

// The detour through c_str() cuts the text at its first zero byte, so expected lines are written
// without the terminator. Whether a terminator was sent can't be seen here; tests that care
// compare the property's raw bytes.
std::string textOf(const TestDevice::Exchange &e)
{
    return std::string(e.data.begin(), e.data.end()).c_str();
}

// "S:Name=value" / "G:Name" lines of the exchanges, for compact checks.
std::vector<std::string> summary(const Exchanges &exchanges)
{
    std::vector<std::string> out;
    for (const auto &e : exchanges) {
        // A read shows its name alone, as its answer is checked through the caller's result. For
        // writes, type 7 is quoted as text, type 8 shows only its length ("[5]" for five bytes),
        // and the rest are printed as numbers. Two writes of different integer types therefore
        // look the same.
        if (!e.write)
            out.push_back("G:" + e.name);
        else if (e.type == 7)
            out.push_back("S:" + e.name + "=\"" + textOf(e) + "\"");
        else if (e.type == 8)
            out.push_back("S:" + e.name + "=[" + std::to_string(e.data.size()) + "]");
        else
            out.push_back("S:" + e.name + "=" + std::to_string(numberOf(e)));
    }
    return out;
}

// Fixture with two connectors on one test device. The mirror knows the device's address; the
// command layer knows only the mirror's name, "GlobalDcp", and takes the address from there. Tests
// inject values, refusals and faults through `peer`, call `command`, then compare the recorded
// exchanges and the log.
class CommandLayer : public ::testing::Test {
protected:
    explicit CommandLayer(bool full = true) : peer(full) {}

    void SetUp() override
    {
        // The mirror has to be registered and initialised before the command layer starts, because
        // the latter finds it by name when it connects; an unknown name makes initConnection()
        // fail.
        mirror = std::make_unique<DcpConnector>();
        mirror->setDatabase(&db);
        mirror->connectionString = QStringLiteral("tcp://127.0.0.1:%1").arg(peer.device.port());
        ConnectorWatch mirrorWatch;
        // Watched before start(), so that the init signal can't pass unnoticed.
        mirrorWatch.watch(*mirror);
        AbstractConnector::appendConnector(QStringLiteral("GlobalDcp"), mirror.get());
        mirror->start();
        ASSERT_TRUE(waitFor([&] { return mirrorWatch.inits == 1; }));
        ASSERT_TRUE(mirrorWatch.success);

        command = std::make_unique<DcpVroCommand>();
        watch.watch(*command);
        command->connectionString = QStringLiteral("GlobalDcp");
        // A short time-out keeps the tests with a silent device quick, as one of them waits
        // through a whole series of reconnections.
        command->setReceiveTimeout(100);
        AbstractConnector::appendConnector(QStringLiteral("Command"), command.get());
        command->start();
        ASSERT_TRUE(waitFor([&] { return watch.inits == 1; }));
        ASSERT_TRUE(watch.success);
        // Drops what the set-up itself exchanged; each test's first exchanged() then begins with
        // its own calls.
        peer.device.clearExchanges();
    }
    // The names go first, so that the registry holds no pointer to a destroyed connector. The
    // command layer is destroyed before the mirror it refers to.
    void TearDown() override
    {
        AbstractConnector::removeConnector(QStringLiteral("Command"));
        AbstractConnector::removeConnector(QStringLiteral("GlobalDcp"));
        command.reset();
        mirror.reset();
    }

    // Returns the exchanges since the last call and forgets them, so each check covers exactly the
    // operations in between. A test that also needs types or buffer sizes must take
    // peer.device.exchanges() before calling this.
    std::vector<std::string> exchanged()
    {
        const auto s = summary(peer.device.exchanges());
        peer.device.clearExchanges();
        return s;
    }

    // Members are destroyed in reverse order: the device and the database outlive the connectors,
    // which hold a connection to the one and a pointer to the other.
    ScannerPeer peer;
    PropertyDatabase db;
    std::unique_ptr<DcpConnector> mirror;
    std::unique_ptr<DcpVroCommand> command;
    ConnectorWatch watch;
    MessageCapture log;
};

// The same fixture on a device with the small property tree, where for example "Start" exists but
// "CreateImage" does not.
class BareCommandLayer : public CommandLayer {
protected:
    BareCommandLayer() : CommandLayer(false) {}
};

using Lines = std::vector<std::string>;

TEST_F(CommandLayer, ConnectScanAndDisconnect)
{
    EXPECT_EQ(command->Connect(QStringLiteral("StandAlone"), QString()), 0);
    EXPECT_TRUE(command->isConnectedByMe());
    EXPECT_EQ(exchanged(), (Lines{"S:Connect=0", "S:UserId=\"StandAlone\"", "S:AppId=\"\""}));
    // Our own connection: no exchange.
    EXPECT_FALSE(command->hasRemoteConnection());
    EXPECT_EQ(command->SelectMode(0x12345678), 0);
    EXPECT_EQ(command->Start(), 0);
    EXPECT_EQ(command->StopRequest(), 0);
    EXPECT_EQ(command->SetEraseState(true), 0);
    // The exact list also proves that hasRemoteConnection() sent nothing, and that Start() writes
    // "CreateImage" ahead of "Start". 0x12345678 is 305419896: the mode travels in full, not cut
    // to 16 bits.
    EXPECT_EQ(exchanged(),
              (Lines{"S:Mode=305419896", "S:CreateImage=1", "S:Start=0", "S:StopRequest=0", "S:Erasor=1"}));
    unsigned long mode = 0;
    EXPECT_EQ(command->getScanMode(mode), 0);
    EXPECT_EQ(mode, 0x12345678ul);
    command->Disconnect();
    EXPECT_FALSE(command->isConnectedByMe());
    // "G:Mode" belongs to the getScanMode() above. Disconnect() empties the user and application
    // ids first and gives up the connection last.
    EXPECT_EQ(exchanged(), (Lines{"G:Mode", "S:UserId=\"\"", "S:AppId=\"\"", "S:Disconnect=0"}));
    EXPECT_EQ(log.containing(QStringLiteral("StopRequest done. rc: 0")).size(), 1);

    // Another client holds the controller.
    peer.device.setInt("ConnectionEstablished", 1);
    // After Disconnect() the connection is no longer our own, so now the controller's property
    // decides the answer.
    EXPECT_TRUE(command->hasRemoteConnection());
    EXPECT_EQ(log.containing(QStringLiteral("isConnected() rc= 0  val = 1")).size(), 1)
        << log.all().join('\n').toStdString();
}

TEST_F(CommandLayer, RefusedConnectWritesNoConnectionInfo)
{
    // The device's own code, -2343, does not reach the caller, who gets -1. The ids are written
    // only once "Connect" was accepted, so a refused client leaves the holder's entries alone.
    peer.device.refuse("Connect", -2343);
    EXPECT_EQ(command->Connect(QStringLiteral("StandAlone"), QString()), -1);
    EXPECT_FALSE(command->isConnectedByMe());
    EXPECT_EQ(exchanged(), (Lines{"S:Connect=0"}));
    peer.device.refuse("ConnectionEstablished", -2343);
    EXPECT_FALSE(command->isConnected());
    EXPECT_EQ(log.containing(QStringLiteral("isConnected() rc= -1  val = 0")).size(), 1);
    peer.device.refuse("Mode", -2343);
    // Starts at 99 to show that a refused read sets the output to 0. This differs from a property
    // missing in the tree, which leaves the output as it was.
    unsigned long mode = 99;
    EXPECT_EQ(command->getScanMode(mode), -1);
    EXPECT_EQ(mode, 0ul);
}

TEST_F(CommandLayer, OperatingModesAndServiceActions)
{
    // A sequence of operating modes set on one new object, and the service actions expected on the
    // wire for the whole sequence.
    struct Case {
        std::vector<int> modes;
        Lines sent;
    };
    const Case cases[] = {
        {{0}, {"S:DiagAction=1"}},
        {{2, 0, 0}, {"S:DiagAction=5", "S:DiagAction=6", "S:DiagAction=1"}},
        {{1, 0}, {"S:DiagAction=2", "S:DiagAction=1"}},
    };
    // Each case needs a new object, because what a mode sends depends on the modes set before it:
    // a first 0 sends just 1, while 2, 0, 0 sends 5, 6 and 1. The exact comparison also demands
    // that initConnection() adds no exchange of its own.
    for (const Case &c : cases) {
        DcpVroCommand fresh;
        fresh.connectionString = QStringLiteral("GlobalDcp");
        fresh.setReceiveTimeout(100);
        ASSERT_TRUE(fresh.initConnection());
        for (int m : c.modes)
            EXPECT_EQ(fresh.setOpmode(m), 0);
        EXPECT_EQ(exchanged(), c.sent);
    }
    EXPECT_EQ(command->Recover(), 0);
    EXPECT_EQ(command->performAction(601), 0);
    // Taken before exchanged() clears the record. The types matter here because the summary prints
    // both writes alike, although Recover() sends a command and performAction() an integer.
    const Exchanges e = peer.device.exchanges();
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].type, 11); // a command
    EXPECT_EQ(e[1].type, 2);  // an integer into the string property
    EXPECT_EQ(exchanged(), (Lines{"S:DiagAction=101", "S:DiagAction=601"}));
    peer.device.refuse("DiagAction", -2343);
    EXPECT_EQ(command->performAction(20), -1);
    EXPECT_EQ(log.containing(QStringLiteral("performAction  failed on property  \"DiagAction\"")).size(), 1);
}

TEST_F(CommandLayer, PreviewSizeLinesAndModeList)
{
    EXPECT_EQ(command->setPreviewSize(QSize(640, 40)), 0);
    EXPECT_EQ(command->setPreviewLineMirrored(true), 0);
    EXPECT_EQ(exchanged(), (Lines{"S:PreviewLength=640", "S:PreviewHeight=40", "S:PreviewMirrored=1"}));
    // A failed write reaches the caller.
    peer.device.refuse("PreviewHeight", -2343);
    // The width was accepted just before; the failure of the second write alone must make the
    // whole call fail.
    EXPECT_EQ(command->setPreviewSize(QSize(640, 40)), -1);

    peer.device.setBytes("PreviewData", {1, 2, 3, 4, 5, 6});
    // The array's size is the room offered. The call fills its start and returns the count, 6,
    // without shrinking the array, so callers must go by the result and not by size(). Too little
    // room, as with the four bytes below, gives -1.
    QByteArray line(100, 'x');
    EXPECT_EQ(command->getPreviewLine(line), 6);
    EXPECT_EQ(line.size(), 100);
    EXPECT_EQ(line.left(6), QByteArray("\1\2\3\4\5\6"));
    QByteArray small(4, 'x');
    EXPECT_EQ(command->getPreviewLine(small), -1);

    peer.device.setBytes("ModeList", ScannerPeer::text("[Mode-{0000000C}]\nName = Intra\n"));
    QByteArray modes;
    EXPECT_EQ(command->getModes(modes), 0);
    ASSERT_FALSE(modes.isEmpty());
    // The mode list keeps its terminating zero as the last element, so size() is one more than the
    // length of the text.
    EXPECT_EQ(modes.back(), '\0');
    EXPECT_TRUE(modes.startsWith("[Mode-{0000000C}]"));
    EXPECT_EQ(command->setModes(QByteArray("[Mode-{0000000D}]\n")), 0);
    EXPECT_EQ(peer.device.prop("ModeList").bytes, ScannerPeer::text("[Mode-{0000000D}]\n"));
    // A refusal empties the buffer, so an old mode list can't be taken for the current one.
    peer.device.refuse("ModeList", -2343);
    EXPECT_EQ(command->getModes(modes), -1);
    EXPECT_TRUE(modes.isEmpty());
}

TEST_F(CommandLayer, ImageListsOfEveryLength)
{
    // Ids are four big-endian bytes each: 00 00 01 02 is 258, and 80 00 00 01 is 2147483649, which
    // must not turn negative. The 99 put in the list beforehand has to vanish, as the list is
    // replaced and not extended.
    peer.device.setBytes("SaImageList", {0, 0, 1, 2, 0, 0, 0, 7, 0x80, 0, 0, 1});
    QList<unsigned long> ids{99};
    EXPECT_EQ(command->getImageList(ids), 0);
    EXPECT_EQ(ids, (QList<unsigned long>{258, 7, 0x80000001ul}));
    EXPECT_EQ(log.containing(QStringLiteral("getImageList() size= 3   list= (258, 7, 2147483649)")).size(), 1)
        << log.all().join('\n').toStdString();

    // 300 images: more than the first buffer holds.
    std::vector<uint8_t> many;
    // 300 ids of 4 bytes make 1200 bytes. The first read offers 1000 and fails for size, so a
    // second one offers 4000. The reconnection count below stays 0: an answer too large for the
    // buffer is not a lost connection.
    for (uint32_t id = 1; id <= 300; ++id)
        many.insert(many.end(), {uint8_t(id >> 24), uint8_t(id >> 16), uint8_t(id >> 8), uint8_t(id)});
    peer.device.setBytes("ImageList", many);
    peer.device.clearExchanges();
    EXPECT_EQ(command->getSessionImageList(ids), 0);
    ASSERT_EQ(ids.size(), 300);
    EXPECT_EQ(ids.back(), 300ul);
    const Exchanges e = peer.device.exchanges();
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].room, 1000u);
    EXPECT_EQ(e[1].room, 4000u);
    EXPECT_EQ(command->reconnections(), 0);

    peer.device.refuse("SaImageList", -2343);
    EXPECT_EQ(command->getImageList(ids), -1);
    EXPECT_TRUE(ids.isEmpty());
}

// The id has to fit in 16 bits. 65536 + 258 cut to 16 bits would be 258 and delete another image,
// so the call is refused before anything is sent.
TEST_F(CommandLayer, RemoveImageNeverSendsACutId)
{
    EXPECT_EQ(command->removeImage(258), 0);
    EXPECT_EQ(exchanged(), (Lines{"S:SaImageRemove=258"}));
    EXPECT_EQ(command->removeImage(65536 + 258), -1);
    EXPECT_TRUE(exchanged().empty());
    EXPECT_EQ(log.containing(QStringLiteral("does not fit")).size(), 1);
}

// A refused selection leaves the image selected before: nothing of it is
// read or written under the new id, and the callers hear of the failure.
TEST_F(CommandLayer, ARefusedImageSelectionReadsAndWritesNoMetadata)
{
    // Kept for the comparison at the end: identical bytes show that neither of the two writing
    // calls reached the metadata of the image still selected.
    const std::vector<uint8_t> before = ScannerPeer::text("{\"PatientID\":\"P-1\"}");
    peer.device.setBytes("SaImageMetaData", before);
    peer.device.refuse("SaSelectImage", -2343);
    ImageData data;
    QByteArray raw;
    EXPECT_LT(command->getImageMetaData(7, data), 0);
    EXPECT_LT(command->getRawImageMetaData(7, raw), 0);
    EXPECT_TRUE(raw.isEmpty());
    EXPECT_LT(command->setImageMetaData(7, data), 0);
    EXPECT_LT(command->setRawImageMetaData(7, QByteArray("{}")), 0);
    for (const std::string &line : exchanged())
        EXPECT_EQ(line.find("SaImageMetaData"), std::string::npos) << line;
    EXPECT_EQ(peer.device.prop("SaImageMetaData").bytes, before);
}

TEST_F(CommandLayer, ImageMetadataWithoutPatientDataInTheLog)
{
    peer.device.setBytes("SaImageMetaData",
                         ScannerPeer::text("{\"PatientName\":\"Muster^Anna\",\"PatientID\":\"P-77\"}"));
    ImageData data;
    EXPECT_EQ(command->getImageMetaData(42, data), 0);
    EXPECT_EQ(data.getUuid(), 42);
    EXPECT_EQ(data.patientLastName.getRecord().value, QStringLiteral("Muster"));
    EXPECT_EQ(data.patientFirstName.getRecord().value, QStringLiteral("Anna"));
    // The image is selected first, since "SaImageMetaData" stands for whichever image is selected.
    // The uuid is not in the JSON; it comes from the id that was asked for.
    EXPECT_EQ(exchanged(), (Lines{"S:SaSelectImage=42", "G:SaImageMetaData"}));
    QByteArray raw;
    EXPECT_EQ(command->getRawImageMetaData(43, raw), 0);
    EXPECT_TRUE(raw.startsWith("{\"PatientName\""));

    data.patientId.setValue("P-78");
    EXPECT_EQ(command->setImageMetaData(42, data), 0);
    const std::vector<uint8_t> writtenBytes = peer.device.prop("SaImageMetaData").bytes;
    const std::string written(writtenBytes.begin(), writtenBytes.end());
    EXPECT_NE(written.find("P-78"), std::string::npos);
    // Writing to a stored image must not add this program's version. setMetaData(), which fills
    // "ImageMetaData" instead, does add it, as checked further down.
    EXPECT_EQ(written.find("SoftwareVersions"), std::string::npos);
    EXPECT_EQ(command->setRawImageMetaData(42, QByteArray("{\"PatientID\":\"P-79\"}")), 0);
    EXPECT_EQ(peer.device.prop("SaImageMetaData").bytes, ScannerPeer::text("{\"PatientID\":\"P-79\"}"));

    EXPECT_EQ(command->setMetaData(data), 0);
    const std::vector<uint8_t> nextBytes = peer.device.prop("ImageMetaData").bytes;
    const std::string next(nextBytes.begin(), nextBytes.end());
    EXPECT_NE(next.find("\"SoftwareVersions\":[\"lantGui-App^"), std::string::npos) << next;
    ImageData job;
    EXPECT_EQ(command->getMetaData(job), 0);
    EXPECT_EQ(job.patientId.getRecord().value, QStringLiteral("P-78"));

    // An answer that is no JSON: the parse result, no image id.
    peer.device.setBytes("SaImageMetaData", ScannerPeer::text("not json"));
    ImageData broken;
    EXPECT_EQ(command->getImageMetaData(44, broken), -1);
    EXPECT_EQ(broken.getUuid(), 0);
    EXPECT_EQ(log.containing(QStringLiteral("Failed to retrieve Metadata for Image  44")).size(), 1);

    // Runs last, so that it covers the log of every call above, failures included. "P-7" is the
    // common start of the three patient ids used here.
    for (const QString &line : log.all()) {
        EXPECT_FALSE(line.contains(QStringLiteral("Muster"))) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("P-7"))) << line.toStdString();
    }
}

TEST_F(CommandLayer, JobsReportAndClock)
{
    EXPECT_EQ(command->setActiveMCJob(QStringLiteral("job-ä1")), 0);
    EXPECT_EQ(command->getActiveMCJob(), QStringLiteral("job-ä1"));
    EXPECT_EQ(command->removeMCJob(QStringLiteral("job-ä1")), 0);
    // The literal is split because a hex escape takes all hex digits that follow: "\xa41" would be
    // read as one character, not as the second byte of the umlaut and a "1".
    EXPECT_EQ(peer.device.prop("SmJobRemove").bytes, ScannerPeer::text("job-\xc3\xa4"
                                                                       "1"));
    // A job text beyond the buffer: the size error, no reconnection.
    peer.device.setBytes("SmActiveJob", ScannerPeer::text(std::string(9000, 'j')));
    // 9000 characters exceed the buffer offered. The caller gets an empty text and can't tell this
    // from having no active job.
    EXPECT_EQ(command->getActiveMCJob(), QString());
    EXPECT_EQ(command->reconnections(), 0);

    peer.device.setBytes("Report", ScannerPeer::text("state 3\nplates 7"));
    QString report;
    peer.device.clearExchanges();
    EXPECT_EQ(command->Report(report), 0);
    EXPECT_EQ(report, QStringLiteral("state 3\nplates 7"));
    // Report() raises the verbosity before it reads, so the order of the two exchanges matters.
    EXPECT_EQ(exchanged(), (Lines{"S:Verbosity=7", "G:Report"}));
    // A text that arrives without its zero byte is decoded within what came.
    peer.device.setFault(TestDevice::NoTerminator);
    EXPECT_EQ(command->Report(report), 0);
    EXPECT_EQ(report, QStringLiteral("state 3\nplates 7"));
    peer.device.setFault(TestDevice::None);

    EXPECT_EQ(command->setSystemDate(QStringLiteral("Sat, 26 Dec 2026 17:00:00 GMT")), 0);
    // The first two lines stem from the second Report() above, as the record was not cleared
    // since. "ImmediateSystemDate" must be written before the date itself.
    EXPECT_EQ(exchanged(), (Lines{"S:Verbosity=7", "G:Report", "S:ImmediateSystemDate=1",
                                  "S:SystemDate=\"Sat, 26 Dec 2026 17:00:00 GMT\""}));
}

// A property missing in the tree is no error for most operations: they return 0, send nothing and
// leave the caller's output untouched. So 0 does not prove that the output was filled, which is
// why each output starts with a recognisable value such as 5 or "keep".
TEST_F(BareCommandLayer, MissingPropertiesCostNoExchange)
{
    unsigned long mode = 5;
    QList<unsigned long> ids{1};
    QByteArray buffer("keep");
    ImageData data;
    QString text = QStringLiteral("keep");
    EXPECT_EQ(command->SelectMode(1), 0);
    EXPECT_EQ(command->getScanMode(mode), 0);
    EXPECT_EQ(mode, 5ul);
    EXPECT_EQ(command->getImageList(ids), 0);
    EXPECT_EQ(ids.size(), 1);
    EXPECT_EQ(command->getModes(buffer), 0);
    EXPECT_EQ(buffer, QByteArray("keep"));
    EXPECT_EQ(command->getImageMetaData(1, data), 0);
    EXPECT_EQ(command->Report(text), 0);
    EXPECT_EQ(text, QStringLiteral("keep"));
    EXPECT_EQ(command->setOpmode(1), 0);
    EXPECT_EQ(command->setPreviewSize(QSize(1, 1)), 0);
    EXPECT_EQ(command->getFile(QStringLiteral("/nonexistent/x"), QStringLiteral("/opt/x")), 0);
    EXPECT_EQ(command->getFileToBuffer(buffer, QStringLiteral("/opt/x")), 0);
    EXPECT_EQ(command->getDiagnosticPropertyValue(), 0);
    EXPECT_EQ(command->getDiagnosticPropertyInformation().id, -1);
    EXPECT_FALSE(command->isConnected());
    EXPECT_TRUE(exchanged().empty());
    // Exceptions: no diagnostic groups is an error; the commands without a
    // lookup check reach setProperty with no record.
    EXPECT_EQ(command->getDiagnosticGroups(buffer), -1);
    EXPECT_EQ(command->Connect(QStringLiteral("u"), QString()), -2);
    EXPECT_EQ(command->StopRequest(), -2);
    // "Start" is in the small tree; "CreateImage" is not.
    EXPECT_EQ(command->Start(), 0);
    EXPECT_EQ(exchanged(), (Lines{"S:Start=0"}));
    // One line each from Connect() and StopRequest(), which both ended with -2. Start() adds none,
    // as it skips the missing "CreateImage" quietly.
    EXPECT_EQ(log.containing(QStringLiteral(": DcpProperty* is NULL")).size(), 2);
}

TEST_F(CommandLayer, NullRecordsAndTheFallbackScanner)
{
    DCValue v{};
    EXPECT_EQ(command->getProperty(nullptr, &v), -2);
    EXPECT_EQ(command->setProperty(nullptr, &v), -2);
    EXPECT_EQ(log.containing(QStringLiteral("DcpProperty* is NULL")).size(), 2);

    EXPECT_EQ(Scanner(), command.get());
    AbstractConnector::removeConnector(QStringLiteral("Command"));
    // The cached object is still the one until it is destroyed.
    EXPECT_EQ(Scanner(), command.get());
    // Only the destruction ends the cached pointer; taking the name out of the registry did not.
    // From here Scanner() has to supply a substitute, registered as "DcpVroCommandTemp", and it
    // returns the same one on each call.
    command.reset();
    DcpVroCommand *fallback = Scanner();
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(Scanner(), fallback);
    EXPECT_EQ(AbstractConnector::instance(QStringLiteral("DcpVroCommandTemp")), fallback);
    EXPECT_EQ(log.containing(QStringLiteral("is missing. The programm cannot be continued.")).size(), 2);
    // The substitute has no connection and behaves as if the property were missing: 0, with the
    // output unchanged.
    unsigned long mode = 3;
    EXPECT_EQ(fallback->getScanMode(mode), 0);
    EXPECT_EQ(mode, 3ul);
    // The fixture does not own the substitute, so the test itself must unregister and delete it,
    // in this order.
    AbstractConnector::removeConnector(QStringLiteral("DcpVroCommandTemp"));
    delete fallback;
}

TEST_F(CommandLayer, URLWithoutAPortOpensPort2006)
{
    mirror->connectionString = QStringLiteral("tcp://127.0.0.1");
    DcpVroCommand other;
    other.connectionString = QStringLiteral("GlobalDcp");
    // The result is left unchecked, since whether something listens on the default port depends on
    // the machine. The log line shows which address was built from the mirror's string.
    other.initConnection();
    EXPECT_EQ(log.containing(QStringLiteral("Opening device with connection string: \"TCP:127.0.0.1:2006\"")).size(),
              1);
    mirror->connectionString = QStringLiteral("::not a url");
    EXPECT_FALSE(other.initConnection());
    other.connectionString = QStringLiteral("NoSuchConnector");
    EXPECT_FALSE(other.initConnection());
}

TEST_F(CommandLayer, ATimeOutIsAnsweredAfterOneReconnection)
{
    peer.device.setInt("Mode", 12);
    // Only one exchange stays unanswered. The read is then repeated on the new connection and
    // yields the real value, 12, so the caller notices nothing but the delay.
    peer.device.setFaultFor(TestDevice::Silent, 1);
    unsigned long mode = 0;
    EXPECT_EQ(command->getScanMode(mode), 0);
    EXPECT_EQ(mode, 12ul);
    EXPECT_EQ(command->reconnections(), 1);
    EXPECT_EQ(log.containing(QStringLiteral("Error while getting property  \"Mode\"")).size(), 1);
    EXPECT_EQ(log.containing(QStringLiteral("connection lost ( 1  times), trying to reconnect...")).size(), 1);
    EXPECT_EQ(log.containing(QStringLiteral("could establish the connection again")).size(), 1);

    // A failed write is never repeated.
    peer.device.setFaultFor(TestDevice::Disconnect, 1);
    EXPECT_EQ(command->SelectMode(3), -1);
    EXPECT_EQ(command->reconnections(), 1);
}

TEST_F(CommandLayer, TenReconnectionsInALifeThenTheCodeAndConnectionLost)
{
    peer.device.setFault(TestDevice::Silent);
    unsigned long mode = 0;
    EXPECT_EQ(command->getScanMode(mode), DCERR_COMM_TIMEOUT);
    // The counter counts losses, not successful repairs: ten are followed by a reconnection, the
    // eleventh is refused and reported. It is not reset, so the next request makes it 12 and fails
    // without another attempt.
    EXPECT_EQ(command->reconnections(), 11);
    EXPECT_EQ(log.containing(QStringLiteral("too many connection lost situations occured ( 11 )")).size(), 1);
    ASSERT_TRUE(waitFor([&] { return watch.errors == 1; }));
    // Every later loss is refused at once.
    EXPECT_EQ(command->getScanMode(mode), DCERR_COMM_TIMEOUT);
    EXPECT_EQ(log.containing(QStringLiteral("occured ( 12 )")).size(), 1);
    peer.device.setFault(TestDevice::None);
}

TEST_F(CommandLayer, AFailedReopeningIsALostConnection)
{
    // The controller is gone for good: nothing listens on the mirror's port.
    mirror->connectionString = QStringLiteral("tcp://127.0.0.1:1");
    // One cut connection is enough: the reopening takes the mirror's current string, which now
    // leads nowhere.
    peer.device.setFaultFor(TestDevice::Disconnect, 1);
    unsigned long mode = 0;
    const int rc = command->getScanMode(mode);
    // Checked as a range, because the exact code depends on how the reopening fails. The codes are
    // negative, with the generic one as the lower bound.
    EXPECT_LE(rc, DCERR_COMM_DISCONNECT);
    EXPECT_GE(rc, DCERR_COMM_GENERIC);
    EXPECT_EQ(command->reconnections(), 1);
    ASSERT_TRUE(waitFor([&] { return watch.errors == 1; }));
    // No device: the next request counts as another lost connection, not -1.
    EXPECT_EQ(command->getScanMode(mode), DCERR_COMM_DISCONNECT);
    EXPECT_EQ(command->reconnections(), 2);
    // With no device, a write counts as another loss too (2 becomes 3), but its caller gets -1
    // instead of the communication code.
    EXPECT_EQ(command->SelectMode(1), -1);
    EXPECT_EQ(command->reconnections(), 3);
    // The controller is back: the next request reconnects.
    mirror->connectionString = QStringLiteral("tcp://127.0.0.1:%1").arg(peer.device.port());
    EXPECT_EQ(command->getScanMode(mode), 0);
    EXPECT_EQ(command->reconnections(), 4);
}

TEST_F(CommandLayer, AnAnswerLargerThanOfferedIsAFailureNotAnOverrun)
{
    // The fault makes the device answer with more than was offered; the bytes beyond must be
    // dropped together with the whole answer.
    peer.device.setBytes("objPropertyInfo", ScannerPeer::text("VroProp(A.b,is=" + std::string(2000, '1') + ")"));
    peer.device.setFault(TestDevice::Oversize);
    EXPECT_EQ(command->getDiagnosticPropertyInformation().id, -1);
    // The label is the telling check. The id is -1 for a description that parsed well, too.
    EXPECT_EQ(command->getDiagnosticPropertyInformation().label, QString());
    peer.device.setFault(TestDevice::None);
    // The connection still serves.
    peer.device.setBytes("objPropertyInfo", ScannerPeer::text("VroProp(A.b,is=1)"));
    EXPECT_EQ(command->getDiagnosticPropertyInformation().label, QStringLiteral("A.b"));
}

TEST_F(CommandLayer, DiagnosticPropertiesReadWriteAndFail)
{
    EXPECT_EQ(command->chooseDiagnosticProperty(QStringLiteral("SYSTEM.opmode")), 0);
    peer.device.setInt("objProperty", 230);
    int status = 5;
    EXPECT_EQ(command->getDiagnosticPropertyValue(&status), 230);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(command->setDiagnosticPropertyValue(-7), 0);
    EXPECT_EQ(exchanged(), (Lines{"S:objPropSelectByName=\"SYSTEM.opmode\"", "G:objProperty", "S:objProperty=-7"}));
    peer.device.refuse("objProperty", -2343);
    // A failed read returns 0, which is also a possible value. Only the status, -1 here and 0
    // above, tells them apart.
    EXPECT_EQ(command->getDiagnosticPropertyValue(&status), 0);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(command->setDiagnosticPropertyValue(1), -1);
    peer.device.refuse("objPropSelectByName", -2343);
    EXPECT_EQ(command->chooseDiagnosticProperty(QStringLiteral("X.y")), -1);

    peer.device.setBytes("DiagnosticGroups", ScannerPeer::text("Scanner:MOTOR,LASER"));
    QByteArray groups;
    EXPECT_EQ(command->getDiagnosticGroups(groups), 0);
    // 19 characters and the terminating zero, which stays in the array as with the mode list.
    EXPECT_EQ(groups, QByteArray("Scanner:MOTOR,LASER", 20));
    peer.device.refuse("DiagnosticGroups", -2343);
    EXPECT_EQ(command->getDiagnosticGroups(groups), -1);

    peer.device.setBytes("objPropertyInfo", ScannerPeer::text(" VroProp(PSU.u24,is=230,set=230,warnlo=210)\n"));
    const GenericValueRecord r = command->getDiagnosticPropertyInformation();
    EXPECT_EQ(r.label, QStringLiteral("PSU.u24"));
    EXPECT_EQ(r.value, QStringLiteral("230"));
    EXPECT_EQ(r.warnLow, QStringLiteral("210"));
    // A description of more than 1100 characters gives an empty record, not a shortened value that
    // would look like a real one.
    peer.device.setBytes("objPropertyInfo", ScannerPeer::text("VroProp(A.b,is=" + std::string(1100, '1') + ")"));
    EXPECT_EQ(command->getDiagnosticPropertyInformation().id, -1);
    EXPECT_EQ(command->getDiagnosticPropertyInformation().label, QString());
}

TEST(DiagnosticDescription, ParsesTheItems)
{
    // One description and the record expected from it. numberType is 1 where the text was accepted
    // and 0 where it was rejected as a whole.
    struct Case {
        const char *text;
        const char *label, *value, *warnLow, *warnHigh, *alarmLow, *alarmHigh;
        int numberType;
    };
    // The rules behind the rows: white space around the text is ignored, unknown items are
    // skipped, a repeated item takes its last value (is=4 then is=6 gives 6), and limitlo and
    // limithi become the alarm limits. Without the closing bracket or the "VroProp" prefix nothing
    // is taken over, not even a readable label.
    const Case cases[] = {
        {"VroProp(SYSTEM.opmode,is=1)", "SYSTEM.opmode", "1", "", "", "", "", 1},
        {"VroProp(PSU.u,is=230,set=230,warnlo=210,warnhi=250,limitlo=200,limithi=260)", "PSU.u", "230", "210", "250",
         "200", "260", 1},
        {" \n\tVroProp(M.t,is=-5)\r\n ", "M.t", "-5", "", "", "", "", 1},
        {"VroProp(M.t,unit=V,is=4,warnhi=9)", "M.t", "4", "", "9", "", "", 1},
        {"VroProp(M.t,is=4,warnlo=,warnlo=3,is=6)", "M.t", "6", "3", "", "", "", 1},
        {"VroProp(M.t,is=4,warnlo=)", "M.t", "4", "", "", "", "", 1},
        {"VroProp(M.t,is=4", "", "", "", "", "", "", 0},
        {"Prop(M.t,is=4)", "", "", "", "", "", "", 0},
    };
    MessageCapture log;
    for (const Case &c : cases) {
        QByteArray bytes(c.text);
        // The bytes come from the controller with their zero byte inside the array, and the parser
        // must cope with it.
        bytes.append('\0');
        const GenericValueRecord r = DcpVroCommand::parseDiagnosticDescription(bytes);
        EXPECT_EQ(r.label, QString::fromLatin1(c.label)) << c.text;
        EXPECT_EQ(r.value, QString::fromLatin1(c.value)) << c.text;
        EXPECT_EQ(r.warnLow, QString::fromLatin1(c.warnLow)) << c.text;
        EXPECT_EQ(r.warnHigh, QString::fromLatin1(c.warnHigh)) << c.text;
        EXPECT_EQ(r.alarmLow, QString::fromLatin1(c.alarmLow)) << c.text;
        EXPECT_EQ(r.alarmHigh, QString::fromLatin1(c.alarmHigh)) << c.text;
        EXPECT_EQ(r.numberType, c.numberType) << c.text;
        EXPECT_EQ(r.id, -1);
    }
    EXPECT_EQ(log.containing(QStringLiteral("skipping unknown element  \"unit=V\"")).size(), 1);
    // "set" is recognised but has no field in the expected record; it shows up in the log only.
    EXPECT_EQ(log.containing(QStringLiteral("set value:  \"230\"")).size(), 1);
}

// ---- file transfer ----

TEST_F(CommandLayer, FilesOfEveryLengthBothWays)
{
    QTemporaryDir dir;
    // An empty file, one that fits in a single pass, and one that needs several.
    for (size_t size : {size_t(0), size_t(5), size_t(300000)}) {
        SCOPED_TRACE(size);
        const std::vector<uint8_t> content = pattern(size);
        peer.putFile("/mnt/card/a.png", content);

        QByteArray buffer("stale");
        EXPECT_EQ(command->getFileToBuffer(buffer, QStringLiteral("/mnt/card/a.png")), 0);
        EXPECT_EQ(bytesOf(buffer), content);
        peer.device.clearExchanges();

        // Neither folder exists on the first round, so getFile() has to create the path.
        const QString local = dir.path() + QStringLiteral("/new/folder/a.png");
        EXPECT_EQ(command->getFile(local, QStringLiteral("/mnt/card/a.png")), 0);
        QFile f(local);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(bytesOf(f.readAll()), content);
        Lines expected{"S:FileName=\"/mnt/card/a.png\"", "S:FileOpen=0", "G:FileSize"};
        // 300000 bytes are 131072 + 131072 + 37856, hence three reads. An empty file still costs
        // one read of "FileData".
        const size_t passes = size == 300000 ? 3 : 1;
        for (size_t k = 0; k < passes; ++k)
            expected.push_back("G:FileData");
        expected.push_back("S:FileClose=0");
        EXPECT_EQ(exchanged(), expected);
        EXPECT_FALSE(peer.fileOpen());

        EXPECT_EQ(command->setFileFromBuffer(QByteArray(reinterpret_cast<const char *>(content.data()), int(size)),
                                             QStringLiteral("/opt/message")),
                  0);
        EXPECT_EQ(peer.file("/opt/message"), content);
        // "FileOpen" is 1 for writing, where it was 0 for reading. The content goes out in one
        // piece whatever its length, and an empty file also gets its one write.
        EXPECT_EQ(exchanged(), (Lines{"S:FileName=\"/opt/message\"", "S:FileOpen=1",
                                      "S:FileData=[" + std::to_string(size) + "]", "S:FileClose=0"}));
    }
    // getFile asks for 131072 bytes a pass; getFileToBuffer for all that is left.
    EXPECT_EQ(log.containing(QStringLiteral("looping # 3")).size(), 1);
    // Whole file buffers are not logged.
    for (const QString &line : log.all())
        EXPECT_LT(line.size(), 300) << line.left(100).toStdString();
    // A temporary name left over from the download would match this pattern; hidden files are
    // included.
    EXPECT_TRUE(QDir(dir.path() + "/new/folder").entryList({"*.png.*"}, QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(CommandLayer, AFailureAtEachStepOfATransfer)
{
    QTemporaryDir dir;
    const std::vector<uint8_t> content = pattern(200000);
    peer.putFile("/mnt/card/b.png", content);
    // The step that is refused, and whether "FileClose" must still be sent. It must as soon as
    // "FileOpen" succeeded, or the controller would keep the file open.
    struct Case {
        const char *refused;
        bool closeSent;
    };
    for (const Case c : {Case{"FileName", false}, Case{"FileOpen", false}, Case{"FileSize", true},
                         Case{"FileData", true}, Case{"FileClose", true}}) {
        SCOPED_TRACE(c.refused);
        peer.device.refuse(c.refused, -2343);
        const QString local = dir.path() + QStringLiteral("/b.png");
        EXPECT_EQ(command->getFile(local, QStringLiteral("/mnt/card/b.png")), -1);
        // No partial or temporary file stays behind; a file that came whole
        // before "FileClose" failed is kept.
        const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        if (std::string(c.refused) == "FileClose")
            EXPECT_EQ(left, QStringList{QStringLiteral("b.png")});
        else
            EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
        // Clears the file kept in the "FileClose" case, so that no later check finds it.
        QFile::remove(local);
        Lines sent = exchanged();
        EXPECT_EQ(sent.back() == "S:FileClose=0", c.closeSent);

        QByteArray buffer;
        EXPECT_EQ(command->getFileToBuffer(buffer, QStringLiteral("/mnt/card/b.png")), -1);
        sent = exchanged();
        EXPECT_EQ(sent.back() == "S:FileClose=0", c.closeSent);
        EXPECT_LE(buffer.size(), int(content.size()));
        // After a failure the buffer may be empty, partly filled or complete. Whatever it holds
        // must be an unbroken beginning of the file.
        EXPECT_EQ(bytesOf(buffer), std::vector<uint8_t>(content.begin(), content.begin() + buffer.size()));

        // An upload does not ask for "FileSize", so refusing that property would not make it fail.
        if (std::string(c.refused) != "FileSize") {
            EXPECT_EQ(command->setFileFromBuffer(QByteArray(10, 'x'), QStringLiteral("/opt/message")), -1);
            sent = exchanged();
            EXPECT_EQ(sent.back() == "S:FileClose=0", c.closeSent);
        }
        // A code of 0 lifts the refusal, so that each round fails at one step only.
        peer.device.refuse(c.refused, 0);
    }
    // A controller file that does not exist.
    QByteArray buffer("keep");
    EXPECT_EQ(command->getFileToBuffer(buffer, QStringLiteral("/mnt/card/none.png")), -1);
    EXPECT_EQ(buffer, QByteArray("keep"));
    // A local file that cannot be created: -1, and the controller's file is
    // closed again.
    QFile blocker(dir.path() + QStringLiteral("/plain"));
    // A plain file where the path needs a folder can't be opened into, whatever rights the test
    // runs with. By then the controller's file is open, so the close must follow.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    peer.device.clearExchanges();
    EXPECT_EQ(command->getFile(dir.path() + QStringLiteral("/plain/b.png"), QStringLiteral("/mnt/card/b.png")), -1);
    EXPECT_EQ(exchanged().back(), "S:FileClose=0");
    EXPECT_FALSE(peer.fileOpen());
}

TEST_F(CommandLayer, SyncFileWritesOnlyImageFoldersBelowTheRoot)
{
    QTemporaryDir root;
    // syncFile() puts the controller's path below this root. The variable holds for the whole
    // process, so it is removed again at the end.
    qputenv("SCANNER_ROOT", root.path().toUtf8());
    const std::vector<uint8_t> content = pattern(1000);
    peer.putFile("/mnt/card/img/0001.png", content);
    EXPECT_EQ(command->syncFile(QStringLiteral("/mnt/card/img/0001.png")), 0);
    QFile f(root.path() + QStringLiteral("/mnt/card/img/0001.png"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(bytesOf(f.readAll()), content);
    peer.device.clearExchanges();
    // One path per rule: outside /mnt, not absolute, climbing out with "..", no file name (twice),
    // a folder that only begins like /mnt, and an empty path part. All seven are refused before
    // the controller hears of them.
    for (const char *bad : {"/opt/device.ini", "mnt/card/x.png", "/mnt/card/../../etc/passwd", "/mnt", "/mnt/",
                            "/mntx/a.png", "/mnt/card//a.png"}) {
        EXPECT_EQ(command->syncFile(QString::fromLatin1(bad)), -1) << bad;
    }
    EXPECT_TRUE(exchanged().empty());
    EXPECT_EQ(log.containing(QStringLiteral("syncFile() refuses the path")).size(), 7);
    qunsetenv("SCANNER_ROOT");
}

TEST_F(CommandLayer, NetworkConfiguration)
{
    QByteArray config("address=10.0.0.2\n");
    EXPECT_EQ(command->setDeviceNetConfig(config), 0);
    QByteArray back;
    EXPECT_EQ(command->getDeviceNetConfig(back), 0);
    EXPECT_EQ(back, config);
    peer.device.clearExchanges();
    EXPECT_EQ(command->applyDeviceNetConfig(), 0);
    // "FileOpen" with 2 runs the named program on the controller. No data and no "FileClose"
    // follow, unlike in a transfer.
    EXPECT_EQ(exchanged(), (Lines{"S:FileName=\"/bin/netsetup\"", "S:FileOpen=2"}));
    EXPECT_EQ(peer.ran(), std::vector<std::string>{"/bin/netsetup"});
    // The configuration and the mode metadata both travel as files, so refusing this one property
    // makes both calls fail.
    peer.device.refuse("FileOpen", -2343);
    EXPECT_EQ(command->setDeviceNetConfig(config), -1);
    QByteArray meta;
    EXPECT_EQ(command->getModeMetaData(meta), -1);
}

} // namespace
