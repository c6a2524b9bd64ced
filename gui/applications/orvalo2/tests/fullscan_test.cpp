// The full scan workflow's roads in the process (scanworkflowfixture.h):
// the step screens are recorders that also write what the real screen
// writes, with an object tree of the test (maps in the suite's folder) and
// a recording command layer whose image metadata can be unreadable for one
// image.
//
// The tree:  HEAD > A (11, 12, X), B > C (21, 22), and a menu-bar button M;
// the mode flags: A 0x1 (two modes), C 0x10 (one mode, 0x1a), C.22 0x100
// (none); the default mode of A.11 is 0x1f4; the default object of HEAD is
// A, that of C is A.
#include <QDir>
#include <QFile>

#include <memory>

#include "imagedata.h"
#include "scannerroot.h"
#include "scannermodemanager.h"
#include "scannerobjectselectionmanager.h"
#include "scannerworkflowscan.h"
#include "scanworkflowfixture.h"

namespace {

// The group names are hexadecimal while the roads compare a mode's number as decimal text, so 0x31
// is expected as "49" and 0x1f4 as "500". A class finds its modes through shared bits in
// ModeFlags: 0x10 of C meets only 0x01000010 of mode 0x1A, and 0x100 of C.22 meets none of the
// four. Changing a flag here therefore changes which roads see the mode screen, skip it or get the
// message.
const char *const Modes = "[Mode-{00000031}]\nModeName=Intra\nModeFlags=0x01000001\n"
                          "[Mode-{00000032}]\nModeName=Intra fine\nModeFlags=0x01000001\n"
                          "[Mode-{0000001A}]\nModeName=OPG\nModeFlags=0x01000010\n"
                          "[Mode-{00000090}]\nModeName=Service\nModeFlags=0x80000001\n";
// With this list the class 0x1 of object A has no mode, because 0x1 and 0x01000010 share no bit,
// while a road without an object tree has exactly one mode and passes over the mode screen.
const char *const OneMode = "[Mode-{0000001A}]\nModeName=OPG\nModeFlags=0x01000010\n";

// The text has to end with a line break, because SetUpTestSuite appends the "[Objects]" group
// directly behind it. A ModeFilter entry is the flags, a colon and the object, and a DefaultMode
// entry is the mode, a colon and the object. The values under test are set again for each road by
// startValues.
const char *const Settings =
    "[gui]\nObjectSelection=head\n[imagedata]\nAcquisitionModeID=\nLegacyObjectTypeID=\nPatientID=\nPatientLastName=\n"
    "PatientFirstName=\nPatientBirthDate=\nXRayStationID=\nXRayStationName=\nXRayTubeCurrent=\n"
    "KVP=\nExposureTime=\nImageAndFluoroscopyAreaDoseProduct=\n"
    "[Job]\nAcquisitionModeIDLast=\n"
    "[UI]\nvariant=\n"
    "[JobDescription]\nPatientIDEnabled=1\nPatientLastNameEnabled=1\nPatientFirstNameEnabled=1\n"
    "PatientBirthDateEnabled=0\nXRayStationEnabled=1\nXRaySettingsEnabled=1\n"
    "[ModeFilter]\na=0x1:A\nc=0x10:C\nd=0x100:C.22\n"
    "[DefaultMode]\na=0x1f4:A.11\n"
    "[ObjectEnable]\nA=1\n";

// The maps of the tree, by object.
const std::pair<const char *, const char *> Maps[] = {
    {"head", R"(<map><area href="a" shape="rect" coords="0,0,9,9"/><area href="b" shape="rect" coords="0,0,9,9"/>)"
             R"(<area href="m" shape="button"/></map>)"},
    {"a", R"(<map><area href="11" shape="rect" coords="0,0,1,1"/><area href="12" shape="rect" coords="0,0,1,1"/>)"
          R"(<area href="x" shape="rect" coords="0,0,1,1"/></map>)"},
    {"b", R"(<map><area href="c" shape="rect" coords="0,0,1,1"/></map>)"},
    {"c",
     R"(<map><area href="21" shape="rect" coords="0,0,1,1"/><area href="22" shape="rect" coords="0,0,1,1"/></map>)"},
};

// The recording command layer whose metadata of one image is no JSON.
class SessionCommand : public RecordingCommand {
public:
    // The text is put in place before the base class is called, since the base class gives the
    // answer.
    int getProperty(DcpProperty *property, DCValue *value) override
    {
        // The reply depends on the number last recorded under "SaSelectImage", so an image has to
        // be selected before its metadata is asked for. For the image in "unreadable" the text
        // breaks off inside a string and cannot be parsed as JSON; any other image gets an empty
        // but valid object.
        if (property && property->name == QLatin1String("SaImageMetaData"))
            texts[property->name] = numbers.value(QStringLiteral("SaSelectImage")) == unreadable ? "{\"Patient" : "{}";
        return RecordingCommand::getProperty(property, value);
    }
    // Keeps the job's metadata for the test and then lets the base class record the call and
    // decide its result. The bytes are therefore kept even on a road where the base class is told
    // to refuse the property.
    int setProperty(const DcpProperty *property, DCValue *value) override
    {
        // The array copies the bytes up to the first zero byte, so the value has to be
        // zero-terminated text, and the copy stays valid after the caller's buffer is gone.
        if (property && property->name == QLatin1String("ImageMetaData"))
            metaData = QByteArray(static_cast<const char *>(value->value.p));
        return RecordingCommand::setProperty(property, value);
    }
    // The number of the image whose metadata is cut off; -1 stands for none. The base class knows
    // nothing of this field, so reset() leaves it as it is and a test that sets it has to put it
    // back.
    int unreadable = -1;
    // Holds the last metadata sent; it survives reset() and stays until the next "ImageMetaData"
    // is set.
    QByteArray metaData;
};

// Gives every test the same command layer. It is made and registered on the first call, which
// SetUpTestSuite makes before any screen opens, so the workflow's calls arrive at the object the
// tests inspect.
SessionCommand &command()
{
    // The static initialiser runs once, so the connector is appended a single time however often
    // command() is called. The object is not deleted here and stays valid through this pointer for
    // all tests of the suite.
    static SessionCommand *c = [] {
        auto *s = new SessionCommand;
        AbstractConnector::appendConnector(QStringLiteral("Command"), s);
        return s;
    }();
    return *c;
}

// Brings a screen parameter to the text form used in Turn::expect, so that numbers, switches and
// lists can be compared with one kind of table.
QString paramText(const QVariant &v)
{
    // Empty entries keep their place in the joined text: a list of two empty strings and
    // "ButtonOk" becomes "||ButtonOk", which is how a road checks at which position a button
    // stands.
    if (v.typeId() == QMetaType::QStringList || v.typeId() == QMetaType::QVariantList)
        return v.toStringList().join(QLatin1Char('|'));
    // An absent parameter is an invalid variant and gives an empty string, so an expected
    // QString() is met by a parameter that is missing as well as by one that is empty. A number
    // comes out in decimal and a bool as "true" or "false".
    return v.toString();
}

// One screen of a road: the name expected on top, parameters it must have
// been given (as text, lists joined by "|"), and its answer: the result it
// closes with and the settings it writes before ("!card" removes the
// storage card, "!wait" only looks).
struct Turn {
    // A name that begins with "!" is no screen: run() hands it to cardTaken() first and, when that
    // takes it, ignores the other members of the turn.
    const char *screen;
    // Only the parameters listed here are checked; others the screen was given do not matter.
    QMap<QString, QString> expect = {};
    // When this is empty the screen stays open and the next turn looks at the same one. A "!card"
    // turn needs this, since the card has to vanish while the screen is showing.
    QVariantMap answer = {};
    // Written before the answer is given, and also when there is no answer, as the real screen
    // would have stored its values by the time it closes.
    QMap<QString, QString> writes = {};
};

// The settings a road starts from (null: the key absent) and ends with.
using Values = std::vector<std::pair<const char *, const char *>>;

// One walk through the workflow, from its opening to its end. The roads fill the members by
// position, so a new member belongs at the end; to give "failures", a road has to spell out
// "after", "modes" and "stations" too, as "metadata refused" does.
struct Road {
    const char *name;
    Values preset;
    std::vector<Turn> turns;
    // Whether the opener must be on top again after the last turn.
    bool ended;
    Values after = {};
    const char *modes = Modes;
    // 0 on, 1 off; a station is "<number>=<name>".
    std::vector<const char *> stations = {"2=Platz zwei", "5=Platz fünf"};
    // Results the command layer is to return by property name, such as -1 for "ImageMetaData",
    // which makes the workflow see its metadata refused.
    QMap<QString, int> failures = {};
};

QVariantMap button(const char *id)
{
    return {{str("button"), str(id)}};
}
QVariantMap objects(const char *button, QStringList ids)
{
    return {{str("button"), str(button)}, {str("objectIds"), ids}};
}
// The number is unsigned, so the screen's answer carries the full 32 bits of a mode.
QVariantMap mode(const char *button, quint32 uuid)
{
    return {{str("button"), str(button)}, {str("modeUuid"), uuid}};
}
QVariantMap station(const char *button, const char *value)
{
    return {{str("button"), str(button)}, {str("value"), str(value)}};
}
// A result without a button: the child names the next state by number instead of a direction.
QVariantMap requested(int state)
{
    return {{str("requestedState"), state}};
}

// Switches patient values, stations and X-ray settings off.
const Values PatientOff{{"JobDescription/PatientIDEnabled", "0"},
                        {"JobDescription/PatientLastNameEnabled", "0"},
                        {"JobDescription/PatientFirstNameEnabled", "0"}};
// Joins two lists without removing duplicates. As run() writes presets in order, the later entry
// wins: PatientOff followed by PatientIDEnabled "1" first writes "0" and then "1", and only the ID
// is left on. A list used for "after" must not hold a key with two values, because there each
// entry is checked.
Values plus(Values a, const Values &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
const Values XRayOff{{"JobDescription/XRayStationEnabled", "0"}, {"JobDescription/XRaySettingsEnabled", "0"}};

class FullScanTest : public ScanWorkflowTest {
protected:
    // Prepares what all tests share. The root, the map files and the complete settings text have
    // to be ready before startSettings, which comes last. A failing ASSERT leaves this function at
    // once, with the settings not started.
    static void SetUpTestSuite()
    {
        registerScreens({"GenericValueRecordScreen", "GenericValueSelectScreen", "ScannerObjectSelectionScreen",
                         "ScannerModeSelectionScreen", "ScannerWorkflowScanning", "ImageProcessorScreen"});
        command();
        QByteArray settings(Settings);
        settings += "[Objects]\n";
        // The numbers follow the order of Maps: head is 1, a is 2, b is 3 and c is 4. The two
        // Default lines below refer to them, so a map inserted before "c" has to change Default_4
        // as well.
        int n = 1;
        // The maps by their fixed paths below the suite's own root.
        ASSERT_TRUE(folder().isValid());
        root = std::make_unique<ScopedScannerRoot>(QFile::encodeName(folder().path()).toStdString());
        // Each file is closed by its destructor at the end of the pass, so the map is written out
        // in full before the settings that point to it are started. The path in ObjectList starts
        // with a slash and is resolved below the root set above.
        for (const auto &[object, map] : Maps) {
            QFile file(folder().filePath(str(object) + str(".xml")));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(map);
            settings += QStringLiteral("Object_%1=%2\nObjectList_%1=/%2.xml\n").arg(n).arg(str(object)).toUtf8();
            ++n;
        }
        // Object a becomes the default of number 1, the head, and of number 4, c. The roads with
        // nothing enabled below these objects depend on it, expecting the flags of A.
        settings += "Default_1=a\nDefault_4=a\n";
        startSettings(settings);
    }
    // The root goes last, so it is still there while the base class tears down. Being static, it
    // would otherwise live until the program ends.
    static void TearDownTestSuite()
    {
        ScanWorkflowTest::TearDownTestSuite();
        root.reset();
    }
    // Every test gets an opener below the workflow; the roads start from it and are compared with
    // it at their end.
    void SetUp() override { openOpener(command()); }
    static inline std::unique_ptr<ScopedScannerRoot> root;
    // This overload hides the base class's function of the same name, which is why the call is
    // qualified. The value is passed on as it is, because a null pointer has a meaning of its own:
    // the key is to be absent.
    static void preset(const char *key, const char *value) { ScanWorkflowTest::preset(str(key), value); }
    // The stations of the road, each with values of its own number.
    static void setStations(const std::vector<const char *> &stations)
    {
        // The stations of the road before are removed first; otherwise a road with one station or
        // none would still find the old ones and the list would open.
        PropertyDatabase *db = PropertyDatabase::getInstance();
        for (const QString &key : db->allKeys(str("XrayLocations")))
            db->remove(db->id(key));
        for (const char *s : stations) {
            // The entry needs its "=", since parts[1] is read without a check, and the name must
            // not contain a second one, as it would be cut there.
            const QStringList parts = str(s).split(QLatin1Char('='));
            const QString n = parts[0];
            // Builds a key such as "XrayLocations/KVP_2". The UTF-8 arrays are temporaries that
            // live only until the call to fileRecord returns.
            auto file = [&](const char *field, const QString &value) {
                fileRecord(QStringLiteral("XrayLocations/%1_%2").arg(str(field), n).toUtf8().constData(),
                           {value.toUtf8().constData()});
            };
            // The values are derived from the number so that each field and each station differs:
            // station 2 gets current "2", KVP "20", time "200" and area dose "21", station 5 gets
            // "5", "50", "500" and "51". A value copied into the wrong field or from the wrong
            // station shows at once.
            file("XRayStationName", parts[1]);
            file("XRayTubeCurrent", n);
            file("KVP", n + str("0"));
            file("ExposureTime", n + str("00"));
            file("ImageAndFluoroscopyAreaDoseProduct", n + str("1"));
        }
    }
    // Every setting a road may change, back to the start of a job.
    static void startValues()
    {
        // The values are chosen to be told apart afterwards. The job's mode 0x99 is in neither
        // mode list and differs from the remembered 0x31, so the end value shows which of them was
        // used; "OLD" and "alt" come from no object or station and reveal whether something was
        // overwritten.
        const Values defaults{{"StoragePath", "/mnt/card"},
                              {"gui/ObjectSelection", "head"},
                              {"imagedata/AcquisitionModeID", "0x99"},
                              {"Job/AcquisitionModeIDLast", "0x31"},
                              {"imagedata/LegacyObjectTypeID", "OLD"},
                              {"imagedata/PatientLastName", "Muster"},
                              {"imagedata/XRayStationID", ""},
                              {"imagedata/XRayStationName", "alt"},
                              {"imagedata/XRayTubeCurrent", "1"},
                              {"imagedata/KVP", "2"},
                              {"imagedata/ExposureTime", "3"},
                              {"imagedata/ImageAndFluoroscopyAreaDoseProduct", "4"},
                              {"UI/variant", ""},
                              {"JobDescription/PatientIDEnabled", "1"},
                              {"JobDescription/PatientLastNameEnabled", "1"},
                              {"JobDescription/PatientFirstNameEnabled", "1"},
                              {"JobDescription/XRayStationEnabled", "1"},
                              {"JobDescription/XRaySettingsEnabled", "1"},
                              {"ObjectEnable/A", "1"},
                              {"ObjectEnable/B", "1"},
                              {"ObjectEnable/X", "1"},
                              {"ObjectEnable/11", "1"},
                              {"ObjectEnable/12", "1"},
                              {"ObjectEnable/21", "1"},
                              {"ObjectEnable/22", "1"}};
        // Runs before a road's own presets, so those replace single values and nothing listed here
        // carries over from the road before.
        for (const auto &[key, value] : defaults)
            preset(key, value);
    }

    void run(const std::vector<Road> &roads);
};

void FullScanTest::run(const std::vector<Road> &roads)
{
    // The order of preparation matters: defaults, then the road's presets, then the managers that
    // are loaded from them, and the workflow last, because it reads its settings when it starts.
    for (const Road &r : roads) {
        SCOPED_TRACE(r.name);
        startValues();
        for (const auto &[key, value] : r.preset)
            preset(key, value);
        setStations(r.stations);
        // The managers outlive a road, so modes and objects are loaded anew each time. The object
        // tree takes its name from the setting just preset; an empty one means no tree.
        ASSERT_TRUE(ScannerModeManager::getInstance()->load(QByteArray(r.modes)));
        ScannerObjectSelectionManager::getInstance()->loadObjects(dbValue("gui/ObjectSelection"));
        command().reset();
        // Assigned for every road, also when the map is empty, so a refusal set for one road does
        // not reach the next.
        command().failures = r.failures;
        opener->openScreen(str("ScannerWorkflowScan"), {});
        for (const Turn &t : r.turns) {
            // Asked before the name is compared, since a marker such as "!card" would match no
            // screen.
            if (cardTaken(t.screen))
                continue;
            const QString screen = str(t.screen);
            // A wrong screen ends the whole run, the remaining roads included, because the
            // following answers would go to a screen they are not meant for.
            ASSERT_EQ(active()->getScreenName(), screen);
            // This refers to the parameters inside the open screen, so it must not be used after
            // answerActive() has closed it.
            const QVariantMap &p = active()->getParameters();
            for (auto it = t.expect.begin(); it != t.expect.end(); ++it)
                EXPECT_EQ(paramText(p.value(it.key())), it.value())
                    << screen.toStdString() << " " << it.key().toStdString();
            for (auto it = t.writes.begin(); it != t.writes.end(); ++it)
                preset(it.key().toUtf8().constData(), it.value().toUtf8().constData());
            if (t.answer.isEmpty())
                continue;
            // A copy, because the road is constant and the select screen's answer gets an entry
            // added.
            QVariantMap reply = t.answer;
            if (screen == str("GenericValueSelectScreen")) {
                // The select screen keeps the key's value from its start and
                // writes the chosen one.
                const QString key = p.value(str("key")).toString();
                // Has to be read before the chosen value is written, or the old and the new value
                // would always be equal. With "5" stored and "2" chosen, the result carries
                // valueInit "5" while the setting already holds "2"; the workflow can then tell a
                // changed station from a kept one.
                reply.insert(str("valueInit"), PropertyDatabase::getInstance()->find(key).value);
                if (reply.contains(str("value")))
                    preset(key.toUtf8().constData(), reply.value(str("value")).toString().toUtf8().constData());
            }
            answerActive(reply);
        }
        // Lets pending work finish before the end is judged, as the workflow may still be closing.
        settle();
        EXPECT_EQ(active() == opener, r.ended) << active()->getScreenName().toStdString();
        // A null value asks for a key that does not exist, which the database reports as id -1; an
        // empty string asks for an existing key without content.
        for (const auto &[key, value] : r.after) {
            if (value)
                EXPECT_EQ(dbValue(key), str(value)) << key;
            else
                EXPECT_EQ(PropertyDatabase::getInstance()->id(str(key)), -1) << key;
        }
        // Closes whatever a failed road left open, so the next one starts from the opener again.
        // The second settle() lets the closing finish before the settings are changed.
        manager()->closeScreensToScreen(opener);
        settle();
    }
}

// The patient screen as it first opens. Each key is followed by "?" and the setting that switches
// it; the list is expected in full whatever the switches say, so the birth date is in it although
// its switch is 0 in the settings.
const QMap<QString, QString> FirstPatient{
    {str("screenheadline"), str("TXT_INFO_SCANPROJECT_PATIENTDATA")},
    {str("emptyValuesWithRestoreButton"), str("TXT_LAST_PATIENT")},
    {str("buttons"), str("ButtonAbort|ButtonForward")},
    {str("txtHelp"), str("TXT_HELP_PROJECTSCREEN")},
    {str("keys"), str("imagedata/PatientID?JobDescription/PatientIDEnabled|imagedata/PatientLastName?JobDescription/"
                      "PatientLastNameEnabled|"
                      "imagedata/PatientFirstName?JobDescription/PatientFirstNameEnabled|"
                      "imagedata/PatientBirthDate?JobDescription/PatientBirthDateEnabled|imagedata/"
                      "PatientSex?JobDescription/PatientSexEnabled|"
                      "imagedata/PregnancyStatus?JobDescription/PregnancyStatusEnabled|imagedata/"
                      "ImageComments?JobDescription/ImageCommentsEnabled|"
                      "imagedata/OtherPatientIDs?JobDescription/OtherPatientIDsEnabled|"
                      "imagedata/ResponsiblePerson?JobDescription/ResponsiblePersonEnabled|"
                      "imagedata/PatientSexNeutered?JobDescription/PatientSexNeuteredEnabled")}};
// When the workflow comes back to the patient screen, it must no longer offer the last patient;
// the empty text stands for the missing parameter.
const QMap<QString, QString> LaterPatient{{str("emptyValuesWithRestoreButton"), QString()}};
const QMap<QString, QString> ModeScreen{{str("buttons"), str("ButtonAbort|ButtonBack|ButtonForward")},
                                        {str("screenheadline"), str("TXT_INFO_SCANPROJECT_MODUS")},
                                        {str("txtHelp"), str("TXT_HELP_MODESELECTIONSCREEN")},
                                        {str("modeCategory"), str("127")}};
const QMap<QString, QString> NoCard{{str("text"), str("Keine Speicherkarte vorhanden.")},
                                    {str("importance"), str("6")}};

// Adds the entries of b to a copy of a and replaces those with the same key, so a road can extend
// a common table such as ModeScreen by the mode and flags it expects.
QMap<QString, QString> expect(QMap<QString, QString> a, const QMap<QString, QString> &b)
{
    for (auto it = b.begin(); it != b.end(); ++it)
        a.insert(it.key(), it.value());
    return a;
}

// The state machine over the children's results: the whole road forward,
// back with skips, the ends, requested states, the start without patient
// values, the variant texts, the remembered mode, the card and refused
// metadata.
TEST_F(FullScanTest, Transitions)
{
    const QStringList a12{str("HEAD.A.12")};
    // The first road presets mode 49, the remembered 0x31, and the answer 0x32 ends up in both
    // mode settings. The second shows that an answer given with ButtonBack is stored as well: the
    // mode screen returns 0x32 on the way back and that is remembered, although 0x31 was chosen on
    // the way forward. The expected flags 16777215 are 0xffffff, for a jump to the mode step
    // before any object was chosen.
    run({
        {"the whole road forward",
         {},
         {{"GenericValueRecordScreen",
           FirstPatient,
           button("ButtonForward"),
           {{str("imagedata/PatientID"), str("4711")}}},
          {"ScannerObjectSelectionScreen",
           {{str("objectRef"), str("HEAD")},
            {str("buttons"), str("ButtonAbort|ButtonBack|ButtonUp|ButtonForward")},
            {str("objectIds"), QString()},
            {str("gotoSelection"), str("true")}},
           objects("ButtonForward", a12)},
          {"ScannerModeSelectionScreen",
           expect(ModeScreen, {{str("modeUuid"), str("49")}, {str("modeFlags"), str("1")}}),
           mode("ButtonForward", 0x32)},
          {"GenericValueSelectScreen",
           {{str("list"), str("Platz zwei=2|Platz fünf=5")}},
           station("ButtonForward", "2")},
          {"GenericValueRecordScreen",
           {{str("keys"), str("imagedata/XRayTubeCurrent|imagedata/KVP|imagedata/ExposureTime|imagedata/"
                              "ImageAndFluoroscopyAreaDoseProduct")},
            {str("buttons"), str("ButtonAbort|ButtonBack|ButtonForward")},
            {str("screenheadline"), str("TXT_INFO_SCANPROJECT_XRAY")},
            {str("txtHelp"), str("TXT_HELP_XRAYSETTINGSSCREEN")}},
           button("ButtonForward")},
          {"ScannerWorkflowScanning", {{str("buttonback"), str("TXT_BUTTONBACK_SCAN")}}, button("ButtonForward")},
          {"ImageProcessorScreen", {}, button("ButtonBack")}},
         true,
         {{"imagedata/AcquisitionModeID", "0x32"},
          {"Job/AcquisitionModeIDLast", "0x32"},
          {"imagedata/LegacyObjectTypeID", "HEAD.A.12"},
          {"imagedata/PatientID", "4711"}}},
        {"back walks the same road, passing over what is switched off",
         XRayOff,
         {{"GenericValueRecordScreen", FirstPatient, button("ButtonForward")},
          {"ScannerObjectSelectionScreen", {}, objects("ButtonForward", a12)},
          {"ScannerModeSelectionScreen", {}, mode("ButtonForward", 0x31)},
          {"ScannerWorkflowScanning", {}, button("ButtonBack")},
          {"ScannerModeSelectionScreen", {{str("modeUuid"), str("49")}}, mode("ButtonBack", 0x32)},
          {"ScannerObjectSelectionScreen", {{str("objectIds"), str("HEAD.A.12")}}, objects("ButtonBack", a12)},
          {"GenericValueRecordScreen", LaterPatient, button("ButtonBack")}},
         true,
         {{"Job/AcquisitionModeIDLast", "0x32"}}},
        {"another button goes forward, abort ends",
         {},
         {{"GenericValueRecordScreen", {}, button("ButtonOk")},
          {"ScannerObjectSelectionScreen", {}, button("ButtonAbort")}},
         true},
        {"a child without button and state ends", {}, {{"GenericValueRecordScreen", {}, {{str("other"), 1}}}}, true},
        {"closeWorkflow ends",
         {},
         {{"GenericValueRecordScreen", {}, {{str("button"), str("ButtonForward")}, {str("closeWorkflow"), true}}}},
         true},
        {"requested state 5 with X-ray settings off shows scanning",
         {{"JobDescription/XRaySettingsEnabled", "0"}},
         {{"GenericValueRecordScreen", {}, requested(5)},
          {"ScannerWorkflowScanning", {}, requested(3)},
          {"ScannerModeSelectionScreen", {{str("modeFlags"), str("16777215")}}, button("ButtonAbort")}},
         true},
        {"without patient values the object choice is first and back ends",
         PatientOff,
         {{"ScannerObjectSelectionScreen",
           {{str("buttons"), str("ButtonAbort|ButtonUp|ButtonForward")}},
           objects("ButtonBack", a12)}},
         true,
         {{"imagedata/LegacyObjectTypeID", "HEAD.A.12"}}},
        {"requested state 1 without patient values ends",
         PatientOff,
         {{"ScannerObjectSelectionScreen", {}, objects("ButtonForward", a12)},
          {"ScannerModeSelectionScreen", {}, requested(1)}},
         true},
        {"veterinary texts",
         {{"UI/variant", "vET"}},
         {{"GenericValueRecordScreen",
           {{str("screenheadline"), str("TXT_INFO_VET_SCANPROJECT_PATIENTDATA")},
            {str("emptyValuesWithRestoreButton"), str("TXT_VET_LAST_PATIENT")}},
           button("ButtonAbort")}},
         true},
        {"a longer word is no variant",
         {{"UI/variant", "Veterinary"}},
         {{"GenericValueRecordScreen",
           {{str("emptyValuesWithRestoreButton"), str("TXT_LAST_PATIENT")}},
           button("ButtonAbort")}},
         true},
        {"testing texts",
         {{"UI/variant", "NDT"}},
         {{"GenericValueRecordScreen",
           {{str("screenheadline"), str("TXT_INFO_NDT_SCANPROJECT_PROJECTDATA")},
            {str("emptyValuesWithRestoreButton"), str("TXT_PROJECT_LAST")}},
           button("ButtonAbort")}},
         true},
        {"the remembered mode overwrites the job's at every start",
         {{"Job/AcquisitionModeIDLast", "0x1a"}},
         {{"GenericValueRecordScreen", {}, button("ButtonAbort")}},
         true,
         {{"imagedata/AcquisitionModeID", "0x1a"}, {"imagedata/LegacyObjectTypeID", ""}}},
        {"a missing remembered mode is made from the job's",
         plus(PatientOff, {{"Job/AcquisitionModeIDLast", nullptr}}),
         {{"ScannerObjectSelectionScreen", {}, objects("ButtonForward", a12)},
          {"ScannerModeSelectionScreen", {{str("modeUuid"), str("153")}}, button("ButtonAbort")}},
         true,
         {{"imagedata/AcquisitionModeID", "0x99"}, {"Job/AcquisitionModeIDLast", "0x99"}}},
        {"no card at the start",
         {{"StoragePath", ""}},
         {{"MessageScreen", NoCard, button("ButtonOk")}},
         true,
         {{"imagedata/AcquisitionModeID", "0x99"}}},
        {"card removed in the object choice",
         {},
         {{"GenericValueRecordScreen", {}, button("ButtonForward")},
          {"ScannerObjectSelectionScreen"},
          {"!card"},
          {"MessageScreen", NoCard, button("ButtonOk")}},
         true},
        {"card removed while scanning, then in the browser",
         XRayOff,
         {{"GenericValueRecordScreen", {}, button("ButtonForward")},
          {"ScannerObjectSelectionScreen", {}, objects("ButtonForward", a12)},
          {"ScannerModeSelectionScreen", {}, mode("ButtonForward", 0x31)},
          {"ScannerWorkflowScanning"},
          {"!card"},
          {"ScannerWorkflowScanning", {}, button("ButtonForward"), {{str("StoragePath"), str("/mnt/card")}}},
          {"ImageProcessorScreen"},
          {"!card"},
          {"MessageScreen", NoCard, button("ButtonOk")}},
         true},
        // The images would carry the last job's patient: no scanning step,
        // and the warning's close leads back.
        {"metadata refused",
         {},
         {{"GenericValueRecordScreen", {}, button("ButtonForward")},
          {"ScannerObjectSelectionScreen", {}, objects("ButtonForward", a12)},
          {"ScannerModeSelectionScreen", {}, mode("ButtonForward", 0x31)},
          {"GenericValueSelectScreen", {}, station("ButtonForward", "5")},
          {"GenericValueRecordScreen", {}, button("ButtonForward")},
          {"MessageScreen", {{str("importance"), str("4")}}, button("ButtonOk")},
          {"GenericValueRecordScreen",
           {{str("screenheadline"), str("TXT_INFO_SCANPROJECT_XRAY")}},
           button("ButtonAbort")}},
         true,
         {},
         Modes,
         {"2=Platz zwei", "5=Platz fünf"},
         {{str("ImageMetaData"), -1}}},
    });
}

// The object and mode states over the test's tree: the descent through
// single enabled objects, the menu-bar button that is no object, the
// flags and default modes, and the mode skip and message.
TEST_F(FullScanTest, ObjectsAndModes)
{
    // Leaves only the object, mode and scanning steps, so the first screen of a road shows
    // directly how the tree was resolved.
    const Values Skip = plus(PatientOff, XRayOff);
    // With A off, HEAD leads only to B and B only to C, where 21 and 22 remain, so the choice
    // opens at HEAD.B.C. With 22 off too the chain ends at 21: no choice is shown, class 0x10 has
    // the one mode 0x1a, and scanning is the first screen. Choosing HEAD.A.11 presets its default
    // 0x1f4, shown as 500; aborting there leaves the remembered mode at 0x31. Without a tree the
    // flags are 4294967295, all 32 bits.
    run({
        {"two objects below the head: the choice at the head",
         Skip,
         {{"ScannerObjectSelectionScreen",
           {{str("objectRef"), str("HEAD")}},
           objects("ButtonForward", {str("HEAD.A.11")})},
          {"ScannerModeSelectionScreen",
           expect(ModeScreen, {{str("modeUuid"), str("500")}, {str("modeFlags"), str("1")}}), button("ButtonAbort")}},
         true,
         {{"imagedata/AcquisitionModeID", "0x1f4"}, {"Job/AcquisitionModeIDLast", "0x31"}}},
        {"back from the choice stores the objects but no mode",
         plus(XRayOff, {{"ObjectEnable/B", "0"}}),
         {{"GenericValueRecordScreen", FirstPatient, button("ButtonForward")},
          {"ScannerObjectSelectionScreen",
           {{str("objectRef"), str("HEAD.A")}},
           objects("ButtonBack", {str(""), str("HEAD.A.11")})},
          {"GenericValueRecordScreen", LaterPatient, button("ButtonAbort")}},
         true,
         {{"imagedata/LegacyObjectTypeID", "HEAD.A.11"}, {"imagedata/AcquisitionModeID", "0x31"}}},
        {"one object with two below: the choice there",
         plus(Skip, {{"ObjectEnable/A", "0"}}),
         {{"ScannerObjectSelectionScreen", {{str("objectRef"), str("HEAD.B.C")}}, button("ButtonAbort")}},
         true},
        {"a chain down to a numbered leaf is passed over, its mode taken",
         plus(Skip, {{"ObjectEnable/A", "0"}, {"ObjectEnable/22", "0"}}),
         {{"ScannerWorkflowScanning", {}, button("ButtonBack")}},
         true,
         {{"imagedata/LegacyObjectTypeID", ""},
          {"imagedata/AcquisitionModeID", "0x1a"},
          {"Job/AcquisitionModeIDLast", "0x1a"}}},
        {"no object below the head: the head's default object gives the class",
         plus(Skip, {{"ObjectEnable/A", "0"}, {"ObjectEnable/B", "0"}}),
         {{"ScannerModeSelectionScreen", {{str("modeFlags"), str("1")}}, button("ButtonAbort")}},
         true},
        {"none below a deeper object: the flags list ends with its default",
         plus(Skip, {{"ObjectEnable/A", "0"}, {"ObjectEnable/21", "0"}, {"ObjectEnable/22", "0"}}),
         {{"ScannerModeSelectionScreen", {{str("modeFlags"), str("1")}}, button("ButtonAbort")}},
         true},
        {"a chain ending in an object without definition opens the choice there",
         plus(Skip, {{"ObjectEnable/B", "0"}, {"ObjectEnable/11", "0"}, {"ObjectEnable/12", "0"}}),
         {{"ScannerObjectSelectionScreen", {{str("objectRef"), str("HEAD.A.X")}}, button("ButtonAbort")}},
         true},
        {"no tree: every class",
         plus(Skip, {{"gui/ObjectSelection", ""}}),
         {{"ScannerModeSelectionScreen", {{str("modeFlags"), str("4294967295")}}, button("ButtonAbort")}},
         true},
        {"no mode for the class: the message leads back to the choice",
         Skip,
         {{"ScannerObjectSelectionScreen", {}, objects("ButtonForward", {str("HEAD.B.C.22")})},
          {"MessageScreen",
           {{str("text"), str("No scanner modes for class available")},
            {str("importance"), str("5")},
            {str("buttons"), str("||ButtonOk")}},
           button("ButtonOk")},
          {"ScannerObjectSelectionScreen", {{str("objectIds"), str("HEAD.B.C.22")}}, button("ButtonAbort")}},
         true},
        {"no mode at the start: the message, and back past the start ends",
         plus(Skip, {{"ObjectEnable/A", "0"}, {"ObjectEnable/B", "0"}}),
         {{"MessageScreen", {{str("importance"), str("5")}}, button("ButtonOk")}},
         true,
         {},
         OneMode},
        {"the only mode is taken in both directions",
         Skip,
         {{"ScannerObjectSelectionScreen", {}, objects("ButtonForward", {str("HEAD.B.C.21")})},
          {"ScannerWorkflowScanning", {}, button("ButtonBack")},
          {"ScannerObjectSelectionScreen", {}, button("ButtonAbort")}},
         true,
         {{"imagedata/AcquisitionModeID", "0x1a"}, {"Job/AcquisitionModeIDLast", "0x1a"}}},
        {"a remembered mode that is no number presets none",
         plus(Skip, {{"Job/AcquisitionModeIDLast", "mode"}}),
         {{"ScannerObjectSelectionScreen", {}, objects("ButtonForward", {str("HEAD.A.12")})},
          {"ScannerModeSelectionScreen", {{str("modeUuid"), str("0")}}, mode("ButtonForward", 0)},
          {"ScannerWorkflowScanning", {}, button("ButtonAbort")}},
         true,
         {{"imagedata/AcquisitionModeID", "mode"}}},
    });
}

// The station and X-ray settings states: the preselection of the first
// station, a kept or changed choice, a single station, the switches.
TEST_F(FullScanTest, StationsAndSettings)
{
    // Objects and mode passed over: no tree, one mode.
    const Values Start = plus(PatientOff, {{"gui/ObjectSelection", ""}});
    // Station 5 with values changed by hand: its own would be "5" and "50", so "9" and "66"
    // survive only if the station is not copied again.
    const Values Edited{{"imagedata/XRayStationID", "5"}, {"imagedata/XRayTubeCurrent", "9"}, {"imagedata/KVP", "66"}};
    // Exactly what setStations files for "2=Platz zwei"; the two have to be changed together.
    const Values Station2{{"imagedata/XRayStationID", "2"},   {"imagedata/XRayStationName", "Platz zwei"},
                          {"imagedata/XRayTubeCurrent", "2"}, {"imagedata/KVP", "20"},
                          {"imagedata/ExposureTime", "200"},  {"imagedata/ImageAndFluoroscopyAreaDoseProduct", "21"}};
    // The X-ray values of startValues, expected where no station may be copied.
    const Values Untouched{{"imagedata/XRayStationID", ""},
                           {"imagedata/XRayStationName", "alt"},
                           {"imagedata/XRayTubeCurrent", "1"},
                           {"imagedata/KVP", "2"}};
    // Copying depends on whether the station changed, not on the direction: choosing 2 instead of
    // 5 brings all values of station 2 even with ButtonBack, while answering 5 again keeps "9" and
    // "66". A single station opens no list; if it is not the stored one it is copied whole, so "3"
    // gives KVP "30", and if it is already stored an edited "66" stays.
    run({
        {"no stored station: the first is taken before the list opens",
         Start,
         {{"GenericValueSelectScreen",
           {{str("key"), str("imagedata/XRayStationID")},
            {str("list"), str("Platz zwei=2|Platz fünf=5")},
            {str("screenheadline"), str("TXT_INFO_SCANPROJECT_XRAYLOCATION")},
            {str("txtHelp"), QString()},
            {str("buttons"), str("ButtonAbort|ButtonBack|ButtonForward")}},
           station("ButtonForward", "2")},
          {"GenericValueRecordScreen", {}, button("ButtonAbort")}},
         true,
         Station2,
         OneMode},
        {"the stored station kept: edited values stay",
         plus(Start, Edited),
         {{"GenericValueSelectScreen", {}, station("ButtonForward", "5")},
          {"GenericValueRecordScreen", {}, button("ButtonAbort")}},
         true,
         plus(Edited, {{"imagedata/XRayStationName", "alt"}}),
         OneMode},
        {"another station and back: its values, then back",
         plus(plus(Start, Edited), {{"JobDescription/PatientIDEnabled", "1"}}),
         {{"GenericValueRecordScreen", {}, button("ButtonForward")},
          {"GenericValueSelectScreen", {}, station("ButtonBack", "2")},
          {"GenericValueRecordScreen", LaterPatient, button("ButtonAbort")}},
         true,
         Station2,
         OneMode},
        {"a chosen value that names no station copies nothing",
         plus(Start, Edited),
         {{"GenericValueSelectScreen", {}, station("ButtonForward", "9")},
          {"GenericValueRecordScreen", {}, button("ButtonAbort")}},
         true,
         {{"imagedata/XRayStationID", "9"}, {"imagedata/XRayTubeCurrent", "9"}},
         OneMode},
        {"a single station not stored is taken whole",
         Start,
         {{"GenericValueRecordScreen", {}, button("ButtonAbort")}},
         true,
         {{"imagedata/XRayStationID", "3"},
          {"imagedata/XRayStationName", "Platz drei"},
          {"imagedata/XRayTubeCurrent", "3"},
          {"imagedata/KVP", "30"},
          {"imagedata/ExposureTime", "300"},
          {"imagedata/ImageAndFluoroscopyAreaDoseProduct", "31"}},
         OneMode,
         {"3=Platz drei"}},
        {"a single station stored keeps the edited values",
         plus(Start,
              {{"imagedata/XRayStationID", "3"}, {"imagedata/XRayStationName", "Platz drei"}, {"imagedata/KVP", "66"}}),
         {{"GenericValueRecordScreen", {}, button("ButtonAbort")}},
         true,
         {{"imagedata/XRayStationID", "3"}, {"imagedata/KVP", "66"}, {"imagedata/XRayTubeCurrent", "1"}},
         OneMode,
         {"3=Platz drei"}},
        {"both off: passed over both ways",
         plus(plus(Start, XRayOff), {{"JobDescription/PatientIDEnabled", "1"}}),
         {{"GenericValueRecordScreen", {}, button("ButtonForward")},
          {"ScannerWorkflowScanning", {}, button("ButtonBack")},
          {"GenericValueRecordScreen", LaterPatient, button("ButtonAbort")}},
         true,
         Untouched,
         OneMode},
        {"stations off: the settings show the job's values",
         plus(Start, {{"JobDescription/XRayStationEnabled", "0"}}),
         {{"GenericValueRecordScreen",
           {{str("screenheadline"), str("TXT_INFO_SCANPROJECT_XRAY")}},
           button("ButtonForward")},
          {"ScannerWorkflowScanning", {}, button("ButtonAbort")}},
         true,
         Untouched,
         OneMode},
        {"stations on but none defined",
         Start,
         {{"GenericValueRecordScreen", {}, button("ButtonAbort")}},
         true,
         Untouched,
         OneMode,
         {}},
    });
}

// The metadata of the job goes to the controller with the patient values
// switched on only; the browser gets the session's images whose metadata
// could be read, in the layout's mode.
TEST_F(FullScanTest, MetadataAndSessionImages)
{
    // This test does not go through run(), so it sets what it needs itself. The later
    // PatientIDEnabled "1" overrides the "0" of PatientOff; the last name stays switched off but
    // has a value, so that its absence from the metadata proves something.
    for (const auto &[key, value] : plus(plus(PatientOff, XRayOff), {{"gui/ObjectSelection", ""},
                                                                     {"JobDescription/PatientIDEnabled", "1"},
                                                                     {"imagedata/PatientID", "4711"},
                                                                     {"imagedata/PatientLastName", "Muster"}}))
        preset(key, value);
    // One mode and no tree let the workflow pass over the object and mode steps and go from the
    // patient screen straight to scanning.
    ASSERT_TRUE(ScannerModeManager::getInstance()->load(QByteArray(OneMode)));
    ScannerObjectSelectionManager::getInstance()->loadObjects(QString());
    // Both layouts are walked because the browser's parameters depend on them;
    // expectSessionBrowser() gets the same value to compare with.
    for (AppType app : {APP_PEMOVIEW, APP_ORVALO2}) {
        ScreenGeometryManager::getInstance()->setApplicationLayout(app);
        command().reset();
        // The length has to be given, since the data begins with a zero byte and would otherwise
        // be taken as empty.
        command().texts[str("ImageList")] = QByteArray("\0\0\0\x07\0\0\0\x08\0\0\0\x09", 12);
        command().unreadable = 8;
        opener->openScreen(str("ScannerWorkflowScan"), {});
        ASSERT_EQ(active()->getScreenName(), str("GenericValueRecordScreen"));
        active()->closeScreen(button("ButtonForward"));
        ASSERT_EQ(active()->getScreenName(), str("ScannerWorkflowScanning"));
        // At this point the metadata is the only recorded call, so it reached the controller
        // before the scanning screen was answered.
        EXPECT_EQ(command().callText(), str("ImageMetaData"));
        EXPECT_TRUE(command().metaData.contains("4711")) << command().metaData.constData();
        EXPECT_FALSE(command().metaData.contains("Muster"));
        active()->closeScreen(button("ButtonForward"));
        // An ASSERT inside the helper would only leave the helper; the wrapper ends the test too,
        // so no wrong screen is closed below.
        ASSERT_NO_FATAL_FAILURE(expectSessionBrowser(app));
        active()->closeScreen(button("ButtonForward"));
        EXPECT_EQ(active(), opener);
    }
    // The command layer is shared by the suite and reset() does not touch this field, so it is set
    // back for tests that run later.
    command().unreadable = -1;
}

} // namespace
