// The image data screen as a user sees it, at one screen type per program
// (FRAME_SCREEN_TYPE), opened by name from a recording opener: its rows by
// switches, stations and values (grabbed into test_output), each row's
// child and what comes back, the description loop, and Ok and Abort
// against the real Pemo controller (the record read back) and a refused
// write against the small test controller. The object selection is the
// real screen over the small object tree of the fixture; the message and
// keyboard screens are the stand-ins of the screen library's tests.
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTest>

#include "cardcontroller.h"
#include "imagedatascreen.h"
#include "messagescreen.h"
#include "peercommand.h"
#include "scannerimagecache.h"
#include "scannerobjectselectionmanager.h"
#include "scannerobjectselectionscreen.h"
#include "screentest.h"
#include "scrolllist.h"
#include "stripfixture.h"

namespace {

// The initialiser registers the environment while statics are constructed, before the tests run.
// GoogleTest takes ownership of the object, so it must not be deleted here; the variable gives the
// call a place to run.
const auto *environment = ::testing::AddGlobalTestEnvironment(
    new StripFixture::Environment(FRAME_SCREEN_TYPE, FRAME_SCREEN_NAME));

// The screen below: keeps what reaches it.
class OpenerScreen : public BaseScreen {
public:
    explicit OpenerScreen(QWidget *parent) : BaseScreen(parent) {}
    // Closing a child hands its result map to the screen below, so each entry here stands for one
    // screen opened from the opener that has closed.
    void screenChildClosed(const QVariantMap &result) override { results.append(result); }
    // Static, so a test can read the results without holding the opener. They outlive a test for
    // the same reason, and SetUp has to clear them.
    static QList<QVariantMap> results;
};
QList<QVariantMap> OpenerScreen::results;

// Creates a screen of type T on each call and keeps no pointer to it.
template <class T> class Factory : public IScreenFactory {
public:
    BaseScreen *createScreen(QWidget *parent) override { return new T(parent); }
};
// Registered by address once for the whole program, so it has to live as long as the program and
// cannot be a member of the fixture.
Factory<OpenerScreen> openerFactory;

class ImageDataScreenTest : public ScreenTest {
protected:
    void SetUp() override
    {
        ASSERT_NE(StripFixture::Environment::instance(), nullptr);
        // The function-local static makes the registrations run once per process although SetUp
        // runs before each test. The comma operator evaluates them from left to right, drops their
        // results and leaves true as the initial value.
        static const bool registered = (manager()->registerScreen(str("Opener"), &openerFactory),
                                        StandIns::useKeyboardStandIn(), StandIns::useMessageStandIn(), true);
        Q_UNUSED(registered);
        ScreenTest::SetUp();
        OpenerScreen::results.clear();
        // The cache is a singleton, so entries left by an earlier test would otherwise show up in
        // the list sizes checked below.
        ScannerImageCache::getInstance()->invalidateAll();
        opener = manager()->openScreen(nullptr, str("Opener"), {});
        ASSERT_NE(opener, nullptr);
    }
    // Opens the screen from the opener, which therefore has to be the active screen. The check is
    // an EXPECT because ASSERT cannot be used in a function that returns a value; on a wrong
    // screen the caller gets null.
    ImageDataScreen *open(const ImageData &data)
    {
        opener->openScreen(str("ImageDataScreen"), {{str("data"), QVariant::fromValue(data)}});
        auto *screen = qobject_cast<ImageDataScreen *>(active());
        EXPECT_NE(screen, nullptr);
        return screen;
    }
    static ScrollList *rows(ImageDataScreen *s) { return s->findChild<ScrollList *>(); }
    // Label 0 of a row is its title and label 1 its value. A row with fewer than two labels would
    // give a null pointer here, so the row must have both.
    static QString value(ImageDataScreen *s, int row) { return rowLabels(rows(s)->item(row)).value(1)->text(); }
    // isHidden() reports the row's own hidden flag, so the answer does not depend on whether the
    // screen around it is currently on display.
    static bool shown(ImageDataScreen *s, int row) { return !rows(s)->item(row)->isHidden(); }
    // Finds the button by object name, which must exist in the screen, and settles before
    // returning so that the caller can check the active screen straight away.
    static void tap(BaseScreen *s, const char *button)
    {
        s->findChild<QAbstractButton *>(str(button))->click();
        settle();
    }
    // Settles the connector before reading. A file that cannot be opened reads as empty, so
    // comparing two calls also notices a file with content that appears in between.
    static QByteArray userIni()
    {
        StripFixture::Environment::instance()->connector.settle();
        QFile f(StripFixture::Environment::instance()->userIni());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The screen name is part of the file name, so the programs built for the different screen
    // types do not overwrite each other's pictures. A failed ASSERT leaves this helper, not the
    // calling test.
    static void save(QWidget *w, const char *what)
    {
        const QString folder = str(GUI_TEST_OUTPUT);
        ASSERT_TRUE(QDir().mkpath(folder));
        EXPECT_TRUE(
            w->grab().save(folder + str("/imagedatascreen_") + str(FRAME_SCREEN_NAME) + str(what) + str(".png")));
    }

    BaseScreen *opener = nullptr;
};

// A screen opened without records gives an empty list, the same as one opened with an empty list.
QList<GenericValueRecord> recordsOf(BaseScreen *screen)
{
    return screen->getParameters().value(QStringLiteral("records")).value<QList<GenericValueRecord>>();
}

// The tests rely on these defaults: 7, 60 and 120 give the text "7mA 60kV 120ms" in row 4, and
// station 1 is the "Raum A" of the fixture's station list.
ImageData patient(const char *last, const char *first, const char *id)
{
    ImageData d = StripFixture::imageRecord(str(id), str(last), 1000);
    d.patientFirstName.setValue(str(first));
    d.xRayTubeCurrent.setValue(str("7"));
    d.kvp.setValue(str("60"));
    d.exposureTime.setValue(str("120"));
    d.xRayStationName.setValue(str("Raum A"));
    d.xRayStationId.setValue(str("1"));
    return d;
}

TEST_F(ImageDataScreenTest, RowsShowTheValues)
{
    PeerCommand scanner;
    ASSERT_TRUE(scanner.open());
    struct {
        const char *last, *first, *id, *objects, *comment;
        const char *row0, *row1;
    } const cases[] = {
        {"Meier", "Anna", "17", "", "<b>fett</b> $prop(UI/variant)", "Meier", ""},
        {"", "Anna", "17", "59", "", "Anna", ""},
        {"", "", "17", "INTRA.59", "", "17", ""},
        {"", "", "", "INTRA.47", "", "", "selektiert"},
        {"", "", "", "INTRA.FRONT", "", "", "selektiert"},
        {"", "", "", "59,47", "", "", "selektiert"},
    };
    // Row 0 falls back from last name to first name to patient ID and ends up empty. In row 1, 59
    // alone shows nothing, with or without its prefix, while "59,47" shows "selektiert": one
    // object that counts is enough.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.objects);
        ImageData d = patient(c.last, c.first, c.id);
        d.legacyObjectTypeId.setValue(str(c.objects));
        d.imageComments.setValue(str(c.comment));
        ImageDataScreen *screen = open(d);
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(value(screen, 0), str(c.row0));
        EXPECT_EQ(value(screen, 1), str(c.row1));
        // The first case carries markup and a $prop() placeholder, and both have to appear
        // literally, neither rendered nor replaced.
        EXPECT_EQ(value(screen, 2), str(c.comment)) << "as plain text";
        EXPECT_EQ(rowLabels(rows(screen)->item(2)).value(1)->textFormat(), Qt::PlainText);
        EXPECT_EQ(value(screen, 4), str("7mA 60kV 120ms"));
        for (int row = 0; row < 5; ++row)
            EXPECT_TRUE(shown(screen, row)) << row;
        // c is a reference into the array, so comparing addresses picks out the first case; one
        // picture per screen type is enough.
        if (&c == &cases[0]) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(screen));
            save(screen, "");
            for (int row = 0; row < 5; ++row) {
                const QList<QLabel *> labels = rowLabels(rows(screen)->item(row));
                // A label narrower than its size hint would cut off its title.
                EXPECT_GE(labels[0]->width(), labels[0]->sizeHint().width()) << row << " title whole";
            }
        }
        // Back to the opener before the next case, as open() starts from there.
        tap(screen, "ButtonAbort");
        ASSERT_TRUE(activeIs(opener));
    }
}

TEST_F(ImageDataScreenTest, RowsHiddenBySwitchesAndStations)
{
    struct {
        const char *key, *value;
        int row;
    } const cases[] = {
        {"JobDescription/XRaySettingsEnabled", "0", 4},
        {"JobDescription/XRayStationEnabled", "no", 3},
        {"JobDescription/PatientIDEnabled", "0", -1},
    };
    // Switches off one after the other; the patient row goes with the last
    // of its switches (the two of the fixture: ID and sex).
    fileRecord("JobDescription/PatientSexEnabled", {"0"});
    // The switches add up, since none is turned on again between the cases. By the third case the
    // sex and ID switches are both off, which is what hides row 0; row -1 in the table stands for
    // this case.
    for (const auto &c : cases) {
        fileRecord(c.key, {c.value});
        ImageDataScreen *screen = open(ImageData());
        ASSERT_NE(screen, nullptr);
        if (c.row >= 0)
            EXPECT_FALSE(shown(screen, c.row)) << c.key;
        else
            EXPECT_FALSE(shown(screen, 0));
        EXPECT_TRUE(shown(screen, 1));
        EXPECT_TRUE(shown(screen, 2));
        tap(screen, "ButtonAbort");
    }
    // Only the comment switch: the row shows and opens no records.
    fileRecord("JobDescription/ImageCommentsEnabled", {"1"});
    ImageDataScreen *screen = open(ImageData());
    EXPECT_TRUE(shown(screen, 0));
    // Calls the row's handler directly with the row number instead of clicking a widget.
    screen->buttonClicked(0);
    auto *records = active();
    EXPECT_TRUE(recordsOf(records).isEmpty());
    records->closeScreen({{str("button"), str("ButtonAbort")}});
    settle();
    tap(screen, "ButtonAbort");
    // The settings belong to the environment shared by the tests, so the switches go back on. The
    // next test, for instance, expects two patient records, which needs both the ID and the sex
    // switch.
    for (const char *key : {"JobDescription/XRaySettingsEnabled", "JobDescription/XRayStationEnabled",
                            "JobDescription/PatientIDEnabled", "JobDescription/PatientSexEnabled"})
        fileRecord(key, {"1"});
    fileRecord("JobDescription/ImageCommentsEnabled", {"0"});
}

// The patient record screen gets the records the user level sees, paired
// back by position; a returned list of another length changes nothing.
TEST_F(ImageDataScreenTest, PatientAndParameterRecordsPairedByPosition)
{
    PeerCommand scanner;
    ASSERT_TRUE(scanner.open());
    ImageData d = patient("Meier", "Anna", "17");
    d.patientSex.setValue(str("F"));
    d.doseProduct.setValue(str("1.5"));
    ImageDataScreen *screen = open(d);
    ASSERT_NE(screen, nullptr);
    screen->buttonClicked(0);
    BaseScreen *records = active();
    QList<GenericValueRecord> passed = recordsOf(records);
    ASSERT_EQ(passed.size(), 2);
    EXPECT_EQ(records->getParameters().value(str("enabled2records")).toList(), QVariantList({0, 4}));
    // Position 1 is the sex and position 0 the patient ID; the changed value is checked in the
    // returned record at the end.
    passed[1].value = str("M");
    records->closeScreen({{str("records"), QVariant::fromValue(passed)}, {str("button"), str("ButtonOk")}});
    settle();
    EXPECT_EQ(active(), screen);

    // Row 4: a returned list of another length is not taken.
    screen->buttonClicked(4);
    records = active();
    passed = recordsOf(records);
    ASSERT_EQ(passed.size(), 4);
    // Position 2 is the exposure time, the "120ms" part of the row's text.
    passed[2].value = str("250");
    // The shortened list still contains the changed third record. Had it been paired up as far as
    // it goes, the row would show 250ms, so the unchanged text proves that the whole list was
    // dropped.
    records->closeScreen({{str("records"), QVariant::fromValue(passed.mid(0, 3))}, {str("button"), str("ButtonOk")}});
    settle();
    EXPECT_EQ(value(screen, 4), str("7mA 60kV 120ms")) << "three records for four: nothing taken";
    screen->buttonClicked(4);
    records = active();
    records->closeScreen({{str("records"), QVariant::fromValue(passed)}, {str("button"), str("ButtonOk")}});
    settle();
    EXPECT_EQ(value(screen, 4), str("7mA 60kV 250ms"));

    // The station choice: station 2, then an abort (no value).
    screen->buttonClicked(3);
    BaseScreen *select = active();
    EXPECT_EQ(select->getParameters().value(str("list")).toStringList(),
              QStringList({str("Raum A=1"), str("Raum B=2")}));
    // The result carries the station's id, while the row shows its name: "2" becomes "Raum B"
    // through the entry "Raum B=2".
    select->closeScreen({{str("value"), str("2")}, {str("valueInit"), str("1")}, {str("button"), str("ButtonOk")}});
    settle();
    EXPECT_EQ(value(screen, 3), str("Raum B"));
    screen->buttonClicked(3);
    active()->closeScreen({{str("button"), str("ButtonAbort")}});
    settle();
    EXPECT_EQ(value(screen, 3), str("Raum B"));

    // The object selection, the real screen: a tap and Abort keep the
    // objects, a tap and Ok take the paths.
    ASSERT_TRUE(QDir::setCurrent(str(GUI_TEST_DATA "/imagestrip")));
    ScannerObjectSelectionManager::getInstance()->loadObjects(str("head"));
    // Looks up the active screen on each call, because the selection is opened anew between taps.
    // A text that matches no button clicks nothing and shows up in the checks that follow.
    const auto tapObject = [](const char *text) {
        auto *objects = qobject_cast<ScannerObjectSelectionScreen *>(active());
        ASSERT_NE(objects, nullptr);
        for (QAbstractButton *b : objects->textList()->buttons())
            if (b->text() == str(text))
                b->click();
        settle();
    };
    screen->buttonClicked(1);
    auto *objects = qobject_cast<ScannerObjectSelectionScreen *>(active());
    ASSERT_NE(objects, nullptr);
    EXPECT_TRUE(objects->getParameters().value(str("gotoSelection")).toBool());
    EXPECT_EQ(objects->prefix(), str("HEAD"));
    tapObject("Zahn 17");
    save(objects, "_objects");
    tap(objects, "ButtonAbort");
    ASSERT_TRUE(activeIs(screen));
    EXPECT_EQ(value(screen, 1), QString());
    screen->buttonClicked(1);
    tapObject("Zahn 17");
    tapObject("Zahn 47");
    // Both taps are taken together: the record ends up with the comma-separated paths
    // "HEAD.17,HEAD.47".
    tap(active(), "ButtonOk");
    ASSERT_TRUE(activeIs(screen));
    EXPECT_EQ(value(screen, 1), str("selektiert"));
    // Opened again, it shows the chosen objects checked.
    screen->buttonClicked(1);
    objects = qobject_cast<ScannerObjectSelectionScreen *>(active());
    ASSERT_NE(objects, nullptr);
    EXPECT_EQ(objects->objectIds(), QStringList({str("HEAD.17"), str("HEAD.47")}));
    tap(objects, "ButtonAbort");
    ASSERT_TRUE(activeIs(screen));

    // The description loop: edit, confirm, the message shows the new text.
    StandIns::answer(str("MessageScreen"), str("ButtonEdit"));
    // The answers are set before the click because the whole loop runs inside buttonClicked(2).
    // The message screen's two answers are used in order: Edit leads to the keyboard, then Ok ends
    // the loop on the second message.
    StandIns::answer(str("KeyboardInputScreen"), str("ButtonOk"), str("neu <i>"));
    StandIns::answer(str("MessageScreen"), str("ButtonOk"));
    screen->buttonClicked(2);
    ASSERT_TRUE(activeIs(screen));
    const QList<StandIns::Opening> messages = StandIns::openingsOf(str("MessageScreen"));
    ASSERT_EQ(messages.size(), 2);
    // The message gets the text passed through plain(), while the row below holds it as typed.
    EXPECT_EQ(messages[1].params.value(str("text")).toString(), MessageScreen::plain(str("neu <i>")));
    EXPECT_EQ(value(screen, 2), str("neu <i>"));

    tap(screen, "ButtonOk");
    ASSERT_TRUE(activeIs(opener));
    // The children closed earlier reported to the image data screen, so the opener has received a
    // single result.
    ASSERT_EQ(OpenerScreen::results.size(), 1);
    // One record carries the edits of all the rows, although they were made in separate child
    // screens.
    const ImageData back = OpenerScreen::results[0].value(str("data")).value<ImageData>();
    EXPECT_EQ(back.patientSex.getRecord().value, str("M"));
    EXPECT_EQ(back.exposureTime.getRecord().value, str("250"));
    EXPECT_EQ(back.xRayStationId.getRecord().value, str("2"));
    EXPECT_EQ(back.legacyObjectTypeId.getRecord().value, str("HEAD.17,HEAD.47"));
}

// Ok writes and updates the cache; a refused write warns and keeps the
// screen open; Abort writes nothing. The settings file is never touched.
TEST_F(ImageDataScreenTest, OkWritesRefusedWriteWarnsAbortWritesNothing)
{
    PeerCommand scanner;
    ASSERT_TRUE(scanner.open());
    const QByteArray settingsBefore = userIni();
    ImageData d = patient("Meier", "Anna", "17");
    d.setUuid(5);
    // Filled beforehand so that the entry's removal can be seen; an empty list would prove nothing
    // if the cache had started empty.
    ScannerImageCache::getInstance()->update(5, d);

    ImageDataScreen *screen = open(d);
    // From here on the device answers writes of this property with the error -2343, until the call
    // with 0 below lifts it.
    scanner.peer.device.refuse("SaImageMetaData", -2343);
    tap(screen, "ButtonOk");
    EXPECT_TRUE(ScannerImageCache::getInstance()->getImageList().isEmpty()) << "the cache entry goes";
    const QList<StandIns::Opening> warnings = StandIns::openingsOf(str("MessageScreen"));
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_EQ(warnings[0].params.value(str("importance")).toInt(), 4);
    EXPECT_EQ(warnings[0].params.value(str("text")).toString(),
              str("Die Bilddaten konnten nicht im Scanner gespeichert werden."));
    EXPECT_TRUE(OpenerScreen::results.isEmpty());
    qobject_cast<StandInScreen *>(active())->press(str("ButtonOk"));
    ASSERT_TRUE(activeIs(screen));

    scanner.peer.device.refuse("SaImageMetaData", 0);
    scanner.peer.device.clearExchanges();
    tap(screen, "ButtonOk");
    ASSERT_TRUE(activeIs(opener));
    ASSERT_EQ(OpenerScreen::results.size(), 1);
    EXPECT_EQ(OpenerScreen::results[0].value(str("button")).toString(), str("ButtonOk"));
    EXPECT_TRUE(OpenerScreen::results[0].contains(str("data")));
    // The property's raw bytes are searched for the name, so the check does not depend on the
    // layout of the record.
    const std::vector<uint8_t> written = scanner.peer.device.prop("SaImageMetaData").bytes;
    EXPECT_NE(std::string(written.begin(), written.end()).find("Meier"), std::string::npos);
    ASSERT_EQ(ScannerImageCache::getInstance()->getImageList().size(), 1);
    EXPECT_EQ(ScannerImageCache::getInstance()->getImageList()[0].patientLastName.getRecord().value, str("Meier"));

    // Drops the exchanges of the successful Ok, whose write would otherwise be found by the loop
    // after Abort.
    scanner.peer.device.clearExchanges();
    screen = open(d);
    tap(screen, "ButtonAbort");
    ASSERT_TRUE(activeIs(opener));
    // The earlier Ok left its result in the list, so the one from Abort is the last.
    EXPECT_EQ(OpenerScreen::results.last().value(str("button")).toString(), str("ButtonAbort"));
    for (const TestDevice::Exchange &e : scanner.peer.device.exchanges())
        EXPECT_FALSE(e.write && e.name == "SaImageMetaData") << "Abort writes nothing";
    EXPECT_EQ(userIni(), settingsBefore);
}

// Ok on the real controller: the record read back has the new patient
// values and still its files and statistics (the controller merges what it
// gets); the cache holds the record as written.
TEST_F(ImageDataScreenTest, OkStoresTheRecordOnTheScanner)
{
    CardController card;
    // The image is put on the card before the controller starts, and the cache is refreshed after
    // that, so the screen works on a record that came from the controller.
    ASSERT_TRUE(card.putImage(1, patient("Meier", "Anna", "17")));
    ASSERT_TRUE(card.start(1));
    ScannerImageCache *cache = ScannerImageCache::getInstance();
    cache->refresh();
    ASSERT_EQ(cache->getImageList().size(), 1);
    // A copy, because Ok changes the cache's own entry while the uuid is still needed for reading
    // back.
    const ImageData stored = cache->getImageList().first();
    const QByteArray settingsBefore = userIni();

    ImageDataScreen *screen = open(stored);
    ASSERT_NE(screen, nullptr);
    screen->buttonClicked(0);
    BaseScreen *records = active();
    QList<GenericValueRecord> passed = recordsOf(records);
    ASSERT_EQ(passed.size(), 2);
    passed[0].value = str("P-99");
    records->closeScreen({{str("records"), QVariant::fromValue(passed)}, {str("button"), str("ButtonOk")}});
    settle();
    // The new ID does not show in row 0, since the last name takes precedence over it.
    EXPECT_EQ(value(screen, 0), str("Meier"));
    tap(screen, "ButtonOk");
    ASSERT_TRUE(activeIs(opener));
    ASSERT_EQ(OpenerScreen::results.size(), 1);

    ImageData back;
    // Reads from the controller directly and not through the cache, so the values are those it
    // really stored.
    ASSERT_EQ(card.connection->command.getImageMetaData(static_cast<unsigned long>(stored.getUuid()), back), 0);
    EXPECT_EQ(back.patientId.getRecord().value, str("P-99"));
    EXPECT_EQ(back.patientLastName.getRecord().value, str("Meier"));
    EXPECT_EQ(back.pathImageThumb.getRecord().value, CardController::cardFile(1, "_thumb.png"));
    EXPECT_EQ(back.largestPixelValue.getRecord().value, str("1000"));
    EXPECT_EQ(back.contentDate.getRecord().value, str("20261227"));
    EXPECT_EQ(cache->getImageList().first().patientId.getRecord().value, str("P-99"));
    // Ok brought the cache up to date together with the controller, so the screen's own write does
    // not count as a change.
    EXPECT_FALSE(cache->testIfChanged());
    EXPECT_EQ(userIni(), settingsBefore) << "the records carry id -1";
}

} // namespace
