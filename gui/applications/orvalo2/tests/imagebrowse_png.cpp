// The image processor, the patient selection and the card browsing
// workflows as a user sees them, at one screen type per program
// (FRAME_SCREEN_TYPE), with the application's translations: opened by
// name from a recording opener against the small test controller, which
// can refuse reads and writes and serve files; the pages grabbed into
// test_output and probed. The image editor is a recording stand-in of this
// test under its registered name, closed by the test with the editor's
// result; the message screens are the screen library's stand-ins.
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include "imagedataselector.h"
#include "imagepatientselectscreen.h"
#include "imageprocessorscreen.h"
#include "languagemanager.h"
#include "openerscreen.h"
#include "peercommand.h"
#include "scannerimagecache.h"
#include "scannerworkflowimage.h"
#include "screentest.h"
#include "scrolllist.h"
#include "stripfixture.h"

namespace {

class Environment : public StripFixture::Environment {
public:
    using StripFixture::Environment::Environment;
    void SetUp() override
    {
        StripFixture::Environment::SetUp();
        // The language has to be stored before LanguageManager is initialised on the next line:
        // the tests compare button and message texts with their German wording.
        fileRecord("UI/locale", {"de_DE"});
        LanguageManager::getInstance()->init(str(LANTGUI_TRANSLATIONS), QString());
    }
};

// Runs during static initialisation, before the tests start. GoogleTest takes ownership of the
// environment, so nothing here deletes it.
const auto *environment = ::testing::AddGlobalTestEnvironment(new Environment(FRAME_SCREEN_TYPE, FRAME_SCREEN_NAME));

// Registered name of the message screen, used both to look up its recorded openings and to queue
// answers for it.
const QString Message = QStringLiteral("MessageScreen");
// Root of the paths built by imagePath and also the StoragePath set in SetUp, so the test images
// lie on the card the controller reports.
const char *const CardFolder = "/mnt/card/PM000815";

// The editor: keeps its parameters and stays open until the test closes it
// with the editor's result.
class EditorStandIn : public BaseScreen {
public:
    explicit EditorStandIn(QWidget *parent) : BaseScreen(parent) {}
    // Records the parameters at the moment of opening, so the length of the list tells whether and
    // how often an editor was opened, even after it has closed.
    void screenInit(const QVariantMap &params) override
    {
        BaseScreen::screenInit(params);
        openings.append(params);
    }
    // Static, so a test can read what an editor was given without holding the screen. Entries pile
    // up across cases until cleared; a check of index 0 relies on that clearing.
    static inline QList<QVariantMap> openings;
};

class EditorFactory : public IScreenFactory {
public:
    BaseScreen *createScreen(QWidget *parent) override { return new EditorStandIn(parent); }
};
// Has static storage because the manager is handed its address and asks it for new editors
// throughout the program run.
EditorFactory editorFactory;

// Registered over a real editor linked into the same program; the
// conflict's alarm is taken back.
bool useEditorStandIn()
{
    // Returns a value so that the call can stand in the comma expression of BrowseTest::SetUp.
    ScreenManager *manager = ScreenManager::getInstance();
    // Asked before registering, since afterwards the name is registered in either case and the
    // conflict could no longer be told.
    const bool conflict = manager->isRegistered(str("ImageEditorScreen"));
    manager->registerScreen(str("ImageEditorScreen"), &editorFactory);
    // The alarm is erased only after a real conflict, so an InternalGuiError raised for another
    // reason stays visible.
    if (conflict)
        AlarmManager::getInstance()->erase(InternalGuiError, 0);
    return true;
}

// Builds a controller path with the number padded to six digits: uuid 3 with "_small.png" gives
// "/mnt/card/PM000815/KF000003_small.png".
QString imagePath(int uuid, const char *suffix)
{
    return QStringLiteral("%1/KF%2%3").arg(str(CardFolder)).arg(uuid, 6, 10, QLatin1Char('0')).arg(str(suffix));
}

// Builds a record whose default first name and id are the same for all callers, so two records
// with an equal last name fall into one patient group. The three paths are merely names; no file
// exists until a test makes a local copy or puts one on the controller.
ImageData record(int uuid, const char *last, const char *first = "Anna", const char *id = "17")
{
    ImageData d = StripFixture::imageRecord(str(id), str(last), 30000);
    d.patientFirstName.setValue(str(first));
    d.pathImage.setValue(imagePath(uuid, ".png"));
    d.pathImageSmall.setValue(imagePath(uuid, "_small.png"));
    d.pathImageThumb.setValue(imagePath(uuid, "_thumb.png"));
    d.setUuid(uuid);
    return d;
}

// Wraps the list with its exact type, which listOf needs to get it out again.
QVariant listValue(const QList<ImageData> &list)
{
    return QVariant::fromValue(list);
}

// A missing key and an empty list both come back as an empty list. Where the difference matters, a
// test checks contains() as well.
QList<ImageData> listOf(const QVariantMap &map)
{
    return map.value(str("imagelist")).value<QList<ImageData>>();
}

// Keeps the list order, so comparing the result also checks the order of the images.
QList<int> uuids(const QList<ImageData> &list)
{
    QList<int> ids;
    for (const ImageData &d : list)
        ids.append(d.getUuid());
    return ids;
}

// A local copy of a controller file of the size (sparse).
void makeLocal(const QString &path, qint64 size)
{
    // The path of the local copy comes from the same function the expectations use, so the file
    // lies where the screens look for it.
    const QString local = ImageDataSelector::localPath(path);
    // A failed assertion leaves this helper but not the calling test, which then carries on
    // without the file.
    ASSERT_FALSE(local.isEmpty());
    ASSERT_TRUE(QDir().mkpath(QFileInfo(local).path()));
    QFile f(local);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The size is set without writing content, which makes copies of 30 MiB cheap. The tests using
    // it measure the file and never decode it.
    ASSERT_TRUE(f.resize(size));
}

// Local copies lie under the UI root at their controller path, so removing its "/mnt" folder
// clears them all. A folder that does not exist is no error.
void removeLocalCopies()
{
    QDir(StripFixture::Environment::instance()->uiRoot.path() + str("/mnt")).removeRecursively();
}

// Common ground of the tests: a controller with metadata to read, an opener to start from, and
// helpers that see a screen by its visible buttons.
class BrowseTest : public ScreenTest {
protected:
    void SetUp() override
    {
        // The local copies live under the environment's UI root, so nothing below works without
        // it.
        ASSERT_NE(StripFixture::Environment::instance(), nullptr);
        // A static local is initialised once per program, so the registrations are made by the
        // first test and kept for the later ones. The comma expression runs them from left to
        // right and yields the final true.
        static const bool registered = (manager()->registerScreen(str("Opener"), &openerFactory), useEditorStandIn(),
                                        StandIns::useMessageStandIn(), true);
        Q_UNUSED(registered);
        ScreenTest::SetUp();
        OpenerScreen::results.clear();
        EditorStandIn::openings.clear();
        // The image cache is a singleton. Without this, a record that an earlier test stored under
        // the same uuid could be taken for the current one.
        ScannerImageCache::getInstance()->invalidateAll();
        removeLocalCopies();
        // The four settings that tests of this file change go back to a common start. An empty
        // size limit is a valid value: it makes the built-in limit apply, as the first case of
        // SizeLimitAndImageChoice shows.
        fileRecord("gui/MaxImageSize", {""});
        fileRecord("ScannerParameter/useDownSizedImages", {""});
        fileRecord("UI/variant", {"Dental"});
        fileRecord("StoragePath", {CardFolder});
        settle();
        ASSERT_TRUE(scanner.open());
        // Default metadata for whichever image is read. Tests that need other content overwrite it
        // before they open a screen.
        scanner.peer.device.setBytes("SaImageMetaData", ScannerPeer::text("{\"PatientID\":\"17\"}"));
        // The opener is the bottom of the stack. Later checks count on that: a stack of size 1
        // means the opener alone, and index 1 is the screen it opened.
        opener = manager()->openScreen(nullptr, str("Opener"), {});
        ASSERT_NE(opener, nullptr);
    }
    void TearDown() override
    {
        ScreenTest::TearDown();
        removeLocalCopies();
    }

    // Opens the processor from the opener, so its result is recorded there. Without a mode the key
    // is left out entirely instead of being passed empty. Returns null if the screen that opened
    // is not an image processor.
    ImageProcessorScreen *openProcessor(const QList<ImageData> &list, const char *mode = nullptr)
    {
        QVariantMap params{{str("imagelist"), listValue(list)}};
        if (mode)
            params.insert(str("mode"), str(mode));
        return qobject_cast<ImageProcessorScreen *>(opener->openScreen(str("ImageProcessorScreen"), params));
    }
    // The shown button of a bar with that id.
    static QAbstractButton *button(BaseScreen *screen, const char *id)
    {
        // Several buttons may carry the same object name, for instance on different pages, so the
        // visible one is picked. isVisibleTo asks whether the button would show within the screen,
        // whatever the state of the screen's own window.
        for (QAbstractButton *b : screen->findChildren<QAbstractButton *>(str(id)))
            if (b->isVisibleTo(screen))
                return b;
        return nullptr;
    }
    // "id=text" of every shown menu button, in bar order.
    static QStringList menu(BaseScreen *screen)
    {
        QList<QAbstractButton *> shown;
        // Help, messages and processing are left out along with buttons that have no text, so the
        // expected lists name just the actions of the current page.
        for (QAbstractButton *b : screen->findChildren<QAbstractButton *>())
            if (b->objectName().startsWith(str("Button")) && b->isVisibleTo(screen) && !b->text().isEmpty() &&
                b->objectName() != str("ButtonHelp") && b->objectName() != str("ButtonMessages") &&
                b->objectName() != str("ButtonProcessing"))
                shown.append(b);
        // findChildren follows the object tree, not the layout, so the buttons are ordered by
        // their global x position. This makes the comparisons check the order the user sees from
        // left to right.
        std::sort(shown.begin(), shown.end(), [](QAbstractButton *a, QAbstractButton *b) {
            return a->mapToGlobal(QPoint()).x() < b->mapToGlobal(QPoint()).x();
        });
        QStringList texts;
        for (QAbstractButton *b : shown)
            texts.append(b->objectName() + QLatin1Char('=') + b->text());
        return texts;
    }
    // Clicks and then lets the resulting events run. A disabled button ignores click(), so a tap
    // without effect can also mean that the button was disabled.
    static void tap(BaseScreen *screen, const char *id)
    {
        QAbstractButton *b = button(screen, id);
        // Leaves this helper alone when the button is missing; the calling test goes on and fails
        // at its next check.
        ASSERT_NE(b, nullptr) << id;
        b->click();
        settle();
    }
    static StandInScreen *message() { return qobject_cast<StandInScreen *>(active()); }
    // The history of message openings, including messages closed since. Index 0 is therefore often
    // the wait message and index 1 the warning after it.
    static QList<QVariantMap> messages()
    {
        QList<QVariantMap> list;
        for (const StandIns::Opening &o : StandIns::openingsOf(Message))
            list.append(o.params);
        return list;
    }
    // Searches the whole stack, so it also finds a screen covered by another one. Checking the top
    // screen would miss a wait message left underneath.
    static bool stacked(const char *name)
    {
        for (BaseScreen *s : manager()->screens())
            if (s->getScreenName() == str(name))
                return true;
        return false;
    }
    static void save(QWidget *w, const char *what)
    {
        const QString folder = str(GUI_TEST_OUTPUT);
        ASSERT_TRUE(QDir().mkpath(folder));
        // The screen name is part of the file name, so the programs for different screen types do
        // not overwrite each other's pictures.
        EXPECT_TRUE(w->grab().save(folder + str("/imagebrowse_") + str(FRAME_SCREEN_NAME) + str(what) + str(".png")));
    }
    // Every shown menu button shows its whole text.
    static void expectWholeTexts(BaseScreen *screen)
    {
        for (QAbstractButton *b : screen->findChildren<QAbstractButton *>())
            if (b->isVisibleTo(screen) && !b->text().isEmpty()) {
                // A text wider than its button would be cut off. This guards the translated texts,
                // whose length varies with the screen type's font and button size.
                EXPECT_LE(b->fontMetrics().horizontalAdvance(b->text()), b->width()) << b->text().toStdString();
            }
    }
    // The editor opens after the wait message, which is gone then.
    EditorStandIn *waitForEditor()
    {
        // dynamic_cast is needed because EditorStandIn has no Q_OBJECT macro, without which
        // qobject_cast cannot be used. The wait ends as soon as the editor is on top and gives up
        // after 5 seconds.
        const bool opened = waitFor([] { return dynamic_cast<EditorStandIn *>(active()) != nullptr; }, 5000);
        EXPECT_TRUE(opened);
        return opened ? dynamic_cast<EditorStandIn *>(active()) : nullptr;
    }
    // Runs the event loop until a timer started now with the screens' wait
    // has fired: a timer the screens started before has fired by then.
    static void passTheWait()
    {
        bool fired = false;
        // Used before checks that something did not happen: right after a tap, an editor that is
        // merely delayed would look the same as one that is never opened.
        QTimer::singleShot(100, [&] { fired = true; });
        ASSERT_TRUE(waitFor([&] { return fired; }, 5000));
        settle();
    }
    // The writes of one value in the order they reached the controller, counted from the last
    // clearExchanges. Reads are left out, which matters for values that are both read and written.
    QList<TestDevice::Exchange> writesOf(const char *name)
    {
        QList<TestDevice::Exchange> list;
        for (const TestDevice::Exchange &e : scanner.peer.device.exchanges())
            if (e.write && e.name == name)
                list.append(e);
        return list;
    }

    // The test's command object. Through its peer a test sets what the controller answers, which
    // values it refuses and which files it serves, and reads the log of exchanges.
    PeerCommand scanner;
    // Opened in SetUp and expected back on top once the screen under test has closed.
    BaseScreen *opener = nullptr;
};

// ---------------------------------------------------------------------------
// Image processor
// ---------------------------------------------------------------------------

TEST_F(BrowseTest, MenusByPageModeAndVariant)
{
    // Help is enabled in the "single" and "multiple" modes, while the patient button's text
    // follows the variant. The mixed spelling "ndt" and "dental" checks that the variant is
    // compared without regard to case.
    const struct {
        const char *mode, *variant, *ok;
        bool help;
        const char *patient;
    } cases[] = {
        // The close button reads the same after a scan and from Patienten.
        {nullptr, "Dental", "Fertig", false, "Patient"},
        {"edit", "Vet", "Fertig", false, "Tier"},
        {"single", "ndt", "Fertig", true, "Projekt"},
        {"multiple", "dental", "Fertig", true, "Patient"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode ? c.mode : "no mode");
        // The variant has to arrive before the screen is opened, since the opened screen is
        // expected to show the matching texts.
        fileRecord("UI/variant", {c.variant});
        settle();
        // Two images: "single" shows the strip without opening the editor.
        ImageProcessorScreen *screen = openProcessor({record(1, "Meier"), record(2, "Schulz")}, c.mode);
        ASSERT_NE(screen, nullptr);
        ASSERT_TRUE(activeIs(screen));
        ASSERT_NE(screen->strip(), nullptr);
        EXPECT_TRUE(EditorStandIn::openings.isEmpty());
        EXPECT_EQ(menu(screen), QStringList({str("ButtonDelete=Löschen"), str("ButtonInfo=Bildinfo"),
                                             str("ButtonEdit=Bearbeiten"), str("ButtonOk=") + str(c.ok)}));
        EXPECT_EQ(button(screen, "ButtonHelp")->isEnabled(), c.help);
        // Pictures and text widths are taken in the first case alone; later cases would overwrite
        // the same files.
        if (&c == &cases[0]) {
            // The window has to be laid out and exposed first, otherwise the picture and the
            // button widths would not be those the user gets.
            EXPECT_TRUE(QTest::qWaitForWindowExposed(screen));
            save(screen, "_processor");
            expectWholeTexts(screen);
        }
        tap(screen, "ButtonInfo");
        EXPECT_TRUE(screen->strip()->infoShown());
        // The info page replaces the four actions with its own two, so Delete and Edit cannot be
        // reached until Back restores them.
        EXPECT_EQ(menu(screen), QStringList({str("ButtonBack=Zurück"), str("ButtonPatient=") + str(c.patient)}));
        if (&c == &cases[0]) {
            save(screen, "_processor_info");
            expectWholeTexts(screen);
        }
        tap(screen, "ButtonBack");
        EXPECT_FALSE(screen->strip()->infoShown());
        EXPECT_EQ(menu(screen).size(), 4);
        tap(screen, "ButtonOk");
        ASSERT_TRUE(activeIs(opener));
        // The results are not cleared between the cases, so the last entry is the one of this
        // case.
        EXPECT_EQ(OpenerScreen::results.last().value(str("button")).toString(), str("ButtonForward"));
        EXPECT_EQ(uuids(listOf(OpenerScreen::results.last())), QList<int>({1, 2}));
    }
}

TEST_F(BrowseTest, EmptyListShowsItsMessageThenClosesWithAnEmptyList)
{
    // The mode decides the wording: without one there are no images to browse, in "multiple" mode
    // none were produced.
    const struct {
        const char *mode, *text;
    } cases[] = {{nullptr, "Keine Bilder vorhanden!"}, {"multiple", "Keine Bilder erzeugt!"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        StandIns::reset();
        OpenerScreen::results.clear();
        // The processor still opens with an empty list, but without a strip. It stays under the
        // message and closes when that is confirmed.
        ImageProcessorScreen *screen = openProcessor({}, c.mode);
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(screen->strip(), nullptr);
        ASSERT_EQ(messages().size(), 1);
        EXPECT_EQ(messages()[0].value(str("text")).toString(), str(c.text));
        EXPECT_EQ(messages()[0].value(str("importance")).toInt(), 6);
        EXPECT_EQ(messages()[0].value(str("buttons")).toString(), str("ButtonOk"));
        message()->press(str("ButtonOk"));
        ASSERT_TRUE(activeIs(opener));
        ASSERT_EQ(OpenerScreen::results.size(), 1);
        EXPECT_EQ(OpenerScreen::results[0].value(str("button")).toString(), str("ButtonForward"));
        // Checked apart from the emptiness, because listOf would also return an empty list if the
        // key were missing.
        EXPECT_TRUE(OpenerScreen::results[0].contains(str("imagelist")));
        EXPECT_TRUE(listOf(OpenerScreen::results[0]).isEmpty());
    }
}

// The limit by setting on the local copy, the full or the down-sized file.
TEST_F(BrowseTest, SizeLimitAndImageChoice)
{
    // 30 x 1048576 bytes, the limit that applies when the setting is empty or "0". A file of
    // exactly this size still opens and one byte more is refused.
    const qint64 limit = 31457280;
    // A setting of "1" means 1048576 bytes: that size opens, 1048577 does not. "abc" still lets a
    // 100 byte file open, while "-1" refuses even without a local copy to measure. Both "1" and
    // "2" in the second setting choose the down-sized file.
    const struct {
        const char *maxSize, *downSized;
        bool small;
        qint64 size; // of the chosen local copy; -1: none
        bool opens;
    } cases[] = {
        {"", "", false, limit, true},    {"0", "0", false, limit + 1, false}, {"", "1", true, limit + 1, false},
        {"", "1", true, 100, true},      {"abc", "", false, 100, true},       {"-1", "", false, -1, false},
        {"1", "", false, 1048576, true}, {"1", "2", true, 1048577, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.maxSize) + "/" + c.downSized + "/" + std::to_string(c.size));
        StandIns::reset();
        EditorStandIn::openings.clear();
        removeLocalCopies();
        fileRecord("gui/MaxImageSize", {c.maxSize});
        fileRecord("ScannerParameter/useDownSizedImages", {c.downSized});
        settle();
        const ImageData d = record(3, "Meier");
        // The chosen path follows the down-size setting. The other file is made tiny, so measuring
        // the wrong one would let an oversized image through and fail the refusing cases.
        const QString chosen = c.small ? d.pathImageSmall.getRecord().value : d.pathImage.getRecord().value;
        const QString other = c.small ? d.pathImage.getRecord().value : d.pathImageSmall.getRecord().value;
        // With -1 no copy is made, so this case shows a refusal that does not depend on a measured
        // size.
        if (c.size >= 0)
            makeLocal(chosen, c.size);
        // The other file would pass the limit.
        makeLocal(other, 10);
        ImageProcessorScreen *screen = openProcessor({d});
        ASSERT_NE(screen, nullptr);
        tap(screen, "ButtonEdit");
        ASSERT_FALSE(messages().isEmpty());
        if (c.opens) {
            // An accepted image brings up the wait message first; the editor follows after the
            // wait.
            EXPECT_EQ(messages()[0].value(str("text")).toString(), str("Bitte warten..."));
            EXPECT_EQ(messages()[0].value(str("importance")).toInt(), 6);
            EditorStandIn *editor = waitForEditor();
            ASSERT_NE(editor, nullptr);
            // The editor is given the path of the local copy, not the controller's path.
            EXPECT_EQ(EditorStandIn::openings[0].value(str("image")).toString(), ImageDataSelector::localPath(chosen));
            EXPECT_FALSE(stacked("MessageScreen")) << "the wait message is closed";
            editor->closeScreen();
        } else {
            // The refusal comes at once, without a wait message before it, because the local copy
            // could be measured straight away.
            ASSERT_EQ(messages().size(), 1);
            EXPECT_EQ(messages()[0].value(str("text")).toString(),
                      str("Das Bild kann am Gerät leider nicht angezeigt werden. Es enthält zuviele Bilddaten."));
            EXPECT_EQ(messages()[0].value(str("importance")).toInt(), 5);
            message()->press(str("ButtonOk"));
            // Lets a delayed opening show itself before the list of editors is expected to be
            // empty.
            passTheWait();
            EXPECT_TRUE(EditorStandIn::openings.isEmpty());
        }
        ASSERT_TRUE(activeIs(screen));
        screen->closeScreen();
        settle();
    }
}

// A file not yet present locally is fetched, then measured again: a larger
// one is not handed to the editor. (The down-sized copy: the strip fetches
// the full image itself when there is no thumbnail.)
TEST_F(BrowseTest, FetchedFileIsMeasuredBeforeTheEditorOpens)
{
    // Sets the limit to 1048576 bytes, so the two sizes below lie exactly on it and one byte
    // above.
    fileRecord("gui/MaxImageSize", {"1"});
    fileRecord("ScannerParameter/useDownSizedImages", {"1"});
    for (const qint64 size : {qint64(1048576), qint64(1048577)}) {
        SCOPED_TRACE(size);
        StandIns::reset();
        EditorStandIn::openings.clear();
        removeLocalCopies();
        const ImageData d = record(4, "Meier");
        const QString path = d.pathImageSmall.getRecord().value;
        // The file exists on the controller alone. Its size is unknown when Edit is tapped, so
        // both sizes get past the first check.
        scanner.peer.putFile(path.toStdString(), std::vector<uint8_t>(size_t(size), 7));
        ImageProcessorScreen *screen = openProcessor({d});
        ASSERT_NE(screen, nullptr);
        tap(screen, "ButtonEdit");
        // value(0) gives an empty map when no message was opened, so the assertion fails cleanly
        // instead of reading past the end.
        ASSERT_EQ(messages().value(0).value(str("text")).toString(), str("Bitte warten..."));
        const bool large = size > 1048576;
        // Ends on either outcome, a second message or an editor, so a wrong outcome is reported by
        // the checks below and not as a timeout.
        ASSERT_TRUE(waitFor([&] { return messages().size() == 2 || !EditorStandIn::openings.isEmpty(); }, 10000));
        // The full size also shows that the refusal of the larger file came after the transfer was
        // complete, not from a broken one.
        EXPECT_EQ(QFileInfo(ImageDataSelector::localPath(path)).size(), size) << "fetched";
        if (large) {
            ASSERT_TRUE(EditorStandIn::openings.isEmpty());
            ASSERT_EQ(messages().size(), 2);
            EXPECT_EQ(messages()[1].value(str("importance")).toInt(), 5);
            ASSERT_NE(message(), nullptr);
            message()->press(str("ButtonOk"));
        } else {
            ASSERT_EQ(EditorStandIn::openings.size(), 1);
            active()->closeScreen();
        }
        ASSERT_TRUE(activeIs(screen));
        screen->closeScreen();
        settle();
    }
}

TEST_F(BrowseTest, SingleModeOpensTheEditorOnTheOnlyImageAfterTheWaitMessage)
{
    // With a local copy in place nothing has to be fetched, so the editor depends on the wait
    // alone.
    makeLocal(record(5, "Meier").pathImage.getRecord().value, 100);
    // A single image in this mode needs no tap on Edit: opening the processor starts the way to
    // the editor. With two images the strip stays, as MenusByPageModeAndVariant shows.
    ImageProcessorScreen *screen = openProcessor({record(5, "Meier")}, "single");
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(messages().size(), 1);
    EXPECT_EQ(messages()[0].value(str("text")).toString(), str("Bitte warten..."));
    // A list holding one empty string stands for a message without buttons, so the user cannot
    // dismiss the wait message.
    EXPECT_EQ(messages()[0].value(str("buttons")).toStringList(), QStringList({QString()})) << "no button";
    EXPECT_TRUE(EditorStandIn::openings.isEmpty()) << "not before the wait";
    EditorStandIn *editor = waitForEditor();
    ASSERT_NE(editor, nullptr);
    // The JSON text is 18 characters long and one zero byte follows, so the editor receives 19
    // bytes. The zero is appended explicitly because a comparison with the plain literal would
    // leave it out.
    EXPECT_EQ(EditorStandIn::openings[0].value(str("meta")).toByteArray(),
              QByteArray("{\"PatientID\":\"17\"}", 18) + QByteArray(1, '\0'));
    editor->closeScreen();
    ASSERT_TRUE(activeIs(screen));
    // A stray timer event does nothing.
    QTimerEvent stray(12345);
    QCoreApplication::sendEvent(screen, &stray);
    settle();
    EXPECT_EQ(active(), screen);
}

// Delete, the dose question by variant, the refusal; the only image's
// delete closes the screen.
TEST_F(BrowseTest, DeleteWithAndWithoutTheDoseQuestion)
{
    // The dose question follows a Yes in the dental variant, in any spelling. "Dental" with Yes
    // and No deletes; "DENTAL" with Yes twice is refused. The variants "Ndt" and "Vet" delete
    // after the first Yes, and a No to the first question ends the matter without a second one.
    const struct {
        const char *variant;
        int images;
        std::vector<const char *> answers;
        bool deleted, asked, refused;
    } cases[] = {
        {"Ndt", 3, {"ButtonYes"}, true, false, false},
        {"", 3, {"ButtonNo"}, false, false, false},
        {"Dental", 3, {"ButtonYes", "ButtonNo"}, true, true, false},
        {"DENTAL", 3, {"ButtonYes", "ButtonYes"}, false, true, true},
        {"dental", 3, {"ButtonNo"}, false, false, false},
        {"Vet", 1, {"ButtonYes"}, true, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.variant) + " " + std::to_string(c.answers.size()));
        StandIns::reset();
        OpenerScreen::results.clear();
        fileRecord("UI/variant", {c.variant});
        settle();
        QList<ImageData> list;
        for (int k = 0; k < c.images; ++k)
            list.append(record(21 + k, "Meier"));
        ImageProcessorScreen *screen = openProcessor(list);
        ASSERT_NE(screen, nullptr);
        // Cleared once the screen is open, so the writes counted below come from the delete.
        scanner.peer.device.clearExchanges();
        // The answers are queued before the tap, because a question may be answered as soon as it
        // opens.
        for (const char *a : c.answers)
            StandIns::answer(Message, str(a));
        tap(screen, "ButtonDelete");
        // One message per answer, plus the notice of a refusal. Yes and Yes in the dental variant
        // give 2 + 1 = 3. The notice has no queued answer and stays open until the test confirms
        // it.
        const int expected = int(c.answers.size()) + (c.refused ? 1 : 0);
        ASSERT_TRUE(waitFor([&] { return messages().size() == expected; }, 5000)) << messages().size();
        settle();
        EXPECT_EQ(messages()[0].value(str("text")).toString(), str("Bild löschen?"));
        EXPECT_EQ(messages()[0].value(str("action")).toString(), str("QuestionDelete"));
        EXPECT_EQ(messages()[0].value(str("buttons")).toString(), str("ButtonNo,ButtonYes"));
        if (c.asked) {
            EXPECT_EQ(messages()[1].value(str("text")).toString(), str("Hat der Patient eine Strahlendosis erhalten?"));
            EXPECT_EQ(messages()[1].value(str("action")).toString(), str("QuestionXray"));
        }
        if (c.refused) {
            EXPECT_EQ(messages()[2].value(str("action")).toString(), str("MsgImgNotDeleted"));
            EXPECT_EQ(messages()[2].value(str("text")).toString(),
                      str("Die Aktion wurde abgebrochen, da der Patient eine Strahlendosis erhalten hat."));
            message()->press(str("ButtonOk"));
        }
        // A declined or refused delete must not reach the controller at all.
        EXPECT_EQ(writesOf("SaImageRemove").size(), c.deleted ? 1 : 0);
        if (c.images == 1) {
            ASSERT_TRUE(activeIs(opener)) << "the only image deleted: the screen closes";
            EXPECT_TRUE(listOf(OpenerScreen::results.value(0)).isEmpty());
            // The screen has closed itself, so the checks below must not touch its pointer any
            // more.
            continue;
        }
        ASSERT_TRUE(activeIs(screen));
        EXPECT_EQ(screen->images().size(), c.deleted ? 2 : 3);
        screen->closeScreen();
        settle();
    }
}

// The editor's "changedmeta" is written back over a whole read only; a
// refused write warns as well.
TEST_F(BrowseTest, EditorChangesWrittenBackOnlyOverAWholeRead)
{
    const QByteArray changed("{\"PatientID\":\"17\",\"USER\":{\"Brightness\":12}}");
    // An empty, non-object or truncated read leaves nothing whole to merge the change into, so it
    // is treated like a refused read: no write, but a warning. An aborted editor neither writes
    // nor warns.
    const struct {
        const char *name;
        const char *stored; // nullptr: the read is refused
        bool saved;         // the editor closed with Save
        bool writeRefused;
        bool written, warned;
    } cases[] = {
        {"saved", "{\"PatientID\":\"17\"}", true, false, true, false},
        {"aborted", "{\"PatientID\":\"17\"}", false, false, false, false},
        {"read refused", nullptr, true, false, false, true},
        {"read empty", "", true, false, false, true},
        {"no object", "[1,2]", true, false, false, true},
        {"cut off", "{\"PatientID\":\"1", true, false, false, true},
        {"write refused", "{\"PatientID\":\"17\"}", true, true, false, true},
    };
    // The image is local for all the cases, so the single message before the editor is the wait
    // message and the counts below hold.
    makeLocal(record(8, "Meier").pathImage.getRecord().value, 100);
    // A thumbnail the strip can draw (in the view its metadata saves).
    const QString thumb = ImageDataSelector::localPath(record(8, "Meier").pathImageThumb.getRecord().value);
    // The thumbnail has to be a real picture, unlike the sparse files: the redraw checked further
    // down needs something that can be decoded.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(thumb).path()));
    QImage picture(20, 10, QImage::Format_RGB32);
    picture.fill(Qt::gray);
    ASSERT_TRUE(picture.save(thumb, "PNG"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        StandIns::reset();
        EditorStandIn::openings.clear();
        // Passing 0 lifts a refusal, so a case does not inherit the one before it.
        scanner.peer.device.refuse("SaImageMetaData", c.stored ? 0 : -2343);
        if (c.stored)
            scanner.peer.device.setBytes("SaImageMetaData",
                                         *c.stored ? ScannerPeer::text(c.stored) : std::vector<uint8_t>());
        ImageProcessorScreen *screen = openProcessor({record(8, "Meier")});
        ASSERT_NE(screen, nullptr);
        tap(screen, "ButtonEdit");
        EditorStandIn *editor = waitForEditor();
        ASSERT_NE(editor, nullptr);
        // Drops the reads made while the editor was opened. What remains in the log follows from
        // closing it.
        scanner.peer.device.clearExchanges();
        // Refused from here on, after the metadata for the editor was read. This separates a
        // failing write from the "read refused" case.
        if (c.writeRefused)
            scanner.peer.device.refuse("SaImageMetaData", -2343);
        // The key "changedmeta" is what marks a save; an empty result stands for leaving the
        // editor without saving.
        editor->closeScreen(c.saved ? QVariantMap{{str("changedmeta"), changed}} : QVariantMap());
        settle();
        const QList<TestDevice::Exchange> writes = writesOf("SaImageMetaData");
        if (c.written) {
            ASSERT_EQ(writes.size(), 1);
            // Just the leading bytes are compared, so bytes that follow the JSON text, such as a
            // terminating zero, do not matter.
            EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(writes[0].data.data()), int(writes[0].data.size()))
                          .left(changed.size()),
                      changed);
            // For the image shown.
            bool selected = false;
            // The metadata value has no uuid of its own, so the image is recognised by the
            // selection written beside it. Its last byte is compared with uuid 8, which works for
            // uuids that fit into one byte.
            for (const TestDevice::Exchange &e : scanner.peer.device.exchanges())
                selected = selected || (e.write && e.name == "SaSelectImage" && e.data.back() == 8);
            EXPECT_TRUE(selected);
            // The thumbnail is drawn again from the metadata just written:
            // a read of it follows the write.
            bool readAfter = false;
            bool written = false;
            for (const TestDevice::Exchange &e : scanner.peer.device.exchanges()) {
                // Updated before the line below uses it and never reset, so a read counts only
                // once the write has been passed in the log. A read before the write leaves
                // readAfter false.
                written = written || (e.write && e.name == "SaImageMetaData");
                readAfter = readAfter || (written && !e.write && e.name == "SaImageMetaData");
            }
            EXPECT_TRUE(readAfter);
        } else if (!c.writeRefused) {
            // Nothing is expected of the log when the write itself was refused, since an attempt
            // was made there.
            EXPECT_TRUE(writes.isEmpty());
        }
        if (c.warned) {
            ASSERT_EQ(messages().size(), 2) << "the wait message and the warning";
            EXPECT_EQ(messages()[1].value(str("importance")).toInt(), 4);
            EXPECT_EQ(messages()[1].value(str("text")).toString(),
                      str("Die Änderung kann nicht im Scanner gespeichert werden."));
            ASSERT_NE(message(), nullptr);
            message()->press(str("ButtonOk"));
        } else {
            // Without a warning the wait message is the only one, so an abort and a successful
            // save both stay silent.
            EXPECT_EQ(messages().size(), 1);
        }
        ASSERT_TRUE(activeIs(screen));
        EXPECT_EQ(screen->images().size(), 1);
        // The refusal is lifted before the screen closes, so neither the closing nor the next case
        // runs into it.
        scanner.peer.device.refuse("SaImageMetaData", 0);
        screen->closeScreen();
        settle();
    }
}

// A "$prop(...)" in the metadata reaches the editor as written, and a
// controller path with "$" counts as missing.
TEST_F(BrowseTest, DollarReferencesStayAsWritten)
{
    // Holds a reference to an existing setting as well as a lone dollar sign, so both forms are
    // covered.
    const QByteArray stored("{\"ImageComments\":\"$prop(UI/variant) $\",\"PatientID\":\"17\"}");
    scanner.peer.device.setBytes("SaImageMetaData", ScannerPeer::text(stored.toStdString()));
    ImageData d = record(9, "Meier");
    makeLocal(d.pathImage.getRecord().value, 100);
    ImageProcessorScreen *screen = openProcessor({d});
    ASSERT_NE(screen, nullptr);
    tap(screen, "ButtonEdit");
    EditorStandIn *editor = waitForEditor();
    ASSERT_NE(editor, nullptr);
    QByteArray meta = EditorStandIn::openings[0].value(str("meta")).toByteArray();
    // "Dental" is the value of UI/variant set in SetUp. Finding it would mean that the reference
    // had been replaced by the setting.
    EXPECT_FALSE(meta.contains("Dental"));
    // No bare dollar sign is left, yet the parsed content below equals the stored one. The sign
    // therefore has to travel as a JSON escape, which nothing takes for a reference on the way.
    EXPECT_FALSE(meta.contains('$'));
    // The trailing zero bytes have to go first, because the JSON parser rejects data after the
    // closing brace.
    while (meta.endsWith('\0'))
        meta.chop(1);
    // Compared as documents, since the escaped text differs from the stored bytes while its
    // meaning is the same.
    EXPECT_EQ(QJsonDocument::fromJson(meta), QJsonDocument::fromJson(stored)) << meta.toStdString();
    editor->closeScreen();
    ASSERT_TRUE(activeIs(screen));
    screen->closeScreen();
    settle();

    StandIns::reset();
    EditorStandIn::openings.clear();
    d.pathImage.setValue(str("/mnt/card/$prop(UI/variant)/KF000009.png"));
    screen = openProcessor({d});
    ASSERT_NE(screen, nullptr);
    // Cleared after opening, so requests made by the screen while it was drawn do not count as a
    // fetch for the editor.
    scanner.peer.device.clearExchanges();
    tap(screen, "ButtonEdit");
    editor = waitForEditor();
    ASSERT_NE(editor, nullptr);
    // The editor still opens, with an empty image path: the reference is not resolved to some
    // other folder.
    EXPECT_EQ(EditorStandIn::openings[0].value(str("image")).toString(), QString());
    EXPECT_TRUE(writesOf("FileName").isEmpty()) << "nothing fetched";
    editor->closeScreen();
}

TEST_F(BrowseTest, DataScreenRecordTakenIntoTheList)
{
    ImageProcessorScreen *screen = openProcessor({record(11, "Meier"), record(12, "Schulz")});
    ASSERT_NE(screen, nullptr);
    tap(screen, "ButtonInfo");
    // One round closes the data screen with Abort and one with OK, both returning the edited
    // record. The list is looked at after both rounds.
    for (const char *button : {"ButtonAbort", "ButtonOk"}) {
        SCOPED_TRACE(button);
        tap(screen, "ButtonPatient");
        BaseScreen *data = active();
        ASSERT_EQ(data->getScreenName(), str("ImageDataScreen"));
        // The data screen gets a record of the image shown, here the first one. Changing this copy
        // does not touch the processor's list until the screen returns it.
        ImageData edited = data->getParameters().value(str("data")).value<ImageData>();
        EXPECT_EQ(edited.getUuid(), 11);
        edited.patientLastName.setValue(str("Becker"));
        data->closeScreen({{str("button"), str(button)}, {str("data"), QVariant::fromValue(edited)}});
        ASSERT_TRUE(activeIs(screen));
    }
    EXPECT_EQ(screen->images()[0].patientLastName.getRecord().value, str("Becker"));
    // The second record keeps its name, so the returned one was matched to its own image.
    EXPECT_EQ(screen->images()[1].patientLastName.getRecord().value, str("Schulz"));
    EXPECT_TRUE(screen->strip()->infoShown()) << "the page stays";
    bool shown = false;
    // Looks at the labels on the info page, because the list could be updated while the page still
    // shows the old name.
    for (QLabel *l : screen->strip()->findChildren<QLabel *>(str("Value")))
        shown = shown || l->text() == str("Becker");
    EXPECT_TRUE(shown);
    tap(screen, "ButtonBack");
    tap(screen, "ButtonOk");
    ASSERT_TRUE(activeIs(opener));
    // The edit also has to leave the processor with its result, otherwise the opener would go on
    // with the old name.
    EXPECT_EQ(listOf(OpenerScreen::results.last()).value(0).patientLastName.getRecord().value, str("Becker"));
}

// ---------------------------------------------------------------------------
// Patient selection
// ---------------------------------------------------------------------------

QStringList rows(ImagePatientSelectScreen *screen)
{
    QStringList texts;
    // Qt buttons show "&&" as a single ampersand, so the doubled sign is turned back into what the
    // user reads.
    for (QAbstractButton *b : screen->findChild<ScrollList *>()->buttons())
        texts.append(b->text().replace(str("&&"), str("&")));
    return texts;
}

TEST_F(BrowseTest, PatientGroupsAndTheProcessorsReturn)
{
    // Meier, Anna, 17 three times; no patient value; MEIER; the id alone;
    // a name with a property reference.
    const QList<ImageData> images{record(1, "Meier"),
                                  record(2, "", "", ""),
                                  record(3, "Meier"),
                                  record(4, "MEIER", "", ""),
                                  record(5, "", "", "17"),
                                  record(6, "Meier"),
                                  record(7, "$prop(UI/variant)", "", "")};
    // A row joins the patient values that are not empty and adds the number of images, with "?"
    // when there are none. The order matches plain character codes: "$" before "1" before "?"
    // before letters, and "MEIER" before "Meier" since capitals come first. The two spellings stay
    // separate groups, and the reference is shown as written.
    const QStringList start{str("$prop(UI/variant) (1)"), str("17 (1)"), str("? (1)"), str("MEIER (1)"),
                            str("Meier, Anna, 17 (3)")};
    ImageData renamed = record(3, "Schmidt");
    // In "one renamed" the group 1, 3, 6 comes back as 1 and 3, with 3 now Schmidt. Image 6 is
    // thus gone, Meier drops from 3 to 1 and Schmidt appears with 1. When the whole group is
    // deleted its row vanishes, leaving the first four.
    const struct {
        const char *name;
        int row;
        QList<int> handed;         // the processor's group
        QList<ImageData> returned; // empty with `ok`: tapped OK
        bool ok;
        QStringList after;
        bool rebuilt;
    } cases[] = {
        {"unchanged", 4, {1, 3, 6}, {}, true, start, false},
        {"all deleted", 4, {1, 3, 6}, {}, false, start.mid(0, 4), true},
        {"one renamed",
         4,
         {1, 3, 6},
         {record(1, "Meier"), renamed},
         false,
         start.mid(0, 4) + QStringList{str("Meier, Anna, 17 (1)"), str("Schmidt, Anna, 17 (1)")},
         true},
        {"reference in the key", 0, {7}, {}, true, start, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto *screen = qobject_cast<ImagePatientSelectScreen *>(
            opener->openScreen(str("ImagePatientSelectScreen"), {{str("imagelist"), listValue(images)}}));
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(rows(screen), start);
        if (&c == &cases[0]) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(screen));
            save(screen, "_patients");
            expectWholeTexts(screen);
            EXPECT_EQ(screen->getInfoText(), str("TXT_INFO_SDCARD_MANAGEMENT"));
        }
        // Rows built before carry the mark.
        for (QAbstractButton *b : screen->findChild<ScrollList *>()->buttons())
            b->setProperty("before", true);
        screen->findChild<ScrollList *>()->item(c.row)->click();
        settle();
        auto *processor = qobject_cast<ImageProcessorScreen *>(active());
        ASSERT_NE(processor, nullptr);
        EXPECT_EQ(uuids(processor->images()), c.handed);
        // No mode is passed, so the processor works in its browsing form. The key goes along
        // because the returned list alone cannot name its group once it is empty.
        EXPECT_FALSE(processor->getParameters().contains(str("mode")));
        EXPECT_TRUE(processor->getParameters().contains(str("key")));
        if (c.ok)
            tap(processor, "ButtonOk");
        else
            processor->closeScreen({{str("button"), str("ButtonForward")}, {str("imagelist"), listValue(c.returned)}});
        ASSERT_TRUE(activeIs(screen));
        EXPECT_EQ(rows(screen), c.after);
        // A button built anew lacks the property, which then reads as false. An unchanged return
        // must keep the old buttons, while a changed group has to rebuild the list.
        for (QAbstractButton *b : screen->findChild<ScrollList *>()->buttons())
            EXPECT_EQ(b->property("before").toBool(), !c.rebuilt) << b->text().toStdString();
        tap(screen, "ButtonBack");
        ASSERT_TRUE(activeIs(opener));
    }
}

TEST_F(BrowseTest, PatientSelectionClosesWhenNoImageIsLeftAndWithoutImagesShowsItsMessage)
{
    auto *screen = qobject_cast<ImagePatientSelectScreen *>(
        opener->openScreen(str("ImagePatientSelectScreen"), {{str("imagelist"), listValue({record(1, "Meier")})}}));
    ASSERT_NE(screen, nullptr);
    // The one image forms the one row. Returning an empty list for it leaves the selection with
    // nothing to show.
    screen->findChild<ScrollList *>()->item(0)->click();
    settle();
    active()->closeScreen({{str("button"), str("ButtonForward")}, {str("imagelist"), listValue({})}});
    ASSERT_TRUE(activeIs(opener));
    // A single result, that of the selection itself, shows that it closed without a message in
    // between.
    ASSERT_EQ(OpenerScreen::results.size(), 1);
    EXPECT_EQ(OpenerScreen::results[0].value(str("screenname")).toString(), str("ImagePatientSelectScreen"));

    // Cleared so that the first entry below belongs to the second half.
    OpenerScreen::results.clear();
    opener->openScreen(str("ImagePatientSelectScreen"), {{str("imagelist"), listValue({})}});
    settle();
    ASSERT_EQ(messages().size(), 1);
    EXPECT_EQ(messages()[0].value(str("text")).toString(), str("Keine Bilder vorhanden!"));
    EXPECT_EQ(messages()[0].value(str("importance")).toInt(), 6);
    // Two empty entries come before the OK, so the button takes the third place.
    EXPECT_EQ(messages()[0].value(str("buttons")).toStringList(), QStringList({QString(), QString(), str("ButtonOk")}));
    EXPECT_FALSE(stacked("ImagePatientSelectScreen")) << "replaced by the message";
    message()->press(str("ButtonOk"));
    ASSERT_TRUE(activeIs(opener));
    // The selection was replaced, not covered, so the opener gets its result from the message
    // screen.
    EXPECT_EQ(OpenerScreen::results.value(0).value(str("screenname")).toString(), Message);
}

// ---------------------------------------------------------------------------
// Workflows
// ---------------------------------------------------------------------------

class WorkflowTest : public BrowseTest {
protected:
    // Puts the controller in the state of a card that matches the cache: image 5 is on both. Tests
    // that need a changed card add image 6 to the ids, whose metadata is already waiting here.
    void SetUp() override
    {
        BrowseTest::SetUp();
        QByteArray json;
        // The record is written as JSON, so a fetch of image 6 yields the patient "Neu", who can
        // be told from the cached "Meier" in the rows.
        record(6, "Neu").toJson(json, false);
        scanner.peer.device.setBytes("SaImageMetaData", ScannerPeer::text(json.toStdString()));
        // Image 5 is cached and on the card.
        ScannerImageCache::getInstance()->update(5, record(5, "Meier"));
        scanner.setImageIds({5});
        scanner.fetchedIds();
    }
    // Returns the screen right above the opener, which is the workflow even when browsing screens
    // or messages cover it. Null if the workflow has already closed.
    BaseScreen *openWorkflow(const char *name)
    {
        opener->openScreen(str(name), {});
        settle();
        return manager()->screens().value(1);
    }
    // An empty path stands for no card. The settle delivers the change to the screens already
    // open, so it also serves to pull the card in the middle of a test.
    void setStoragePath(const char *path)
    {
        fileRecord("StoragePath", {path});
        settle();
    }
    void expectNoCardMessage()
    {
        ASSERT_FALSE(messages().isEmpty());
        // Looks at the last message, since a wait message or a question may have been opened
        // before it.
        EXPECT_EQ(messages().last().value(str("text")).toString(), str("Keine Speicherkarte vorhanden."));
        EXPECT_EQ(messages().last().value(str("importance")).toInt(), 6);
        EXPECT_EQ(messages().last().value(str("buttons")).toString(), str("ButtonOk"));
    }
    // The message confirmed: the workflow closes, its opener is back.
    void confirmAndExpectClosed(const char *workflow)
    {
        ASSERT_NE(message(), nullptr);
        message()->press(str("ButtonOk"));
        ASSERT_TRUE(activeIs(opener));
        // The opener alone is left, so no browsing screen or message stays behind under it.
        EXPECT_EQ(manager()->screens().size(), 1);
        ASSERT_FALSE(OpenerScreen::results.isEmpty());
        EXPECT_EQ(OpenerScreen::results.last().value(str("screenname")).toString(), str(workflow));
    }
};

TEST_F(WorkflowTest, NoCardRefusesToBrowse)
{
    // Both workflows share the rule, so a change to one of them has to keep the other in step.
    for (const char *workflow : {"ScannerWorkflowImageProcessing", "ScannerWorkflowImagePatient"}) {
        SCOPED_TRACE(workflow);
        StandIns::reset();
        setStoragePath("");
        openWorkflow(workflow);
        expectNoCardMessage();
        // Without a card no metadata is asked for, although image 5 is still in the cache.
        EXPECT_TRUE(scanner.fetchedIds().isEmpty());
        confirmAndExpectClosed(workflow);
    }
}

TEST_F(WorkflowTest, UnchangedCardBrowsesAtOnceAndLeavingEndsTheWorkflow)
{
    // The card lists image 5 and the cache holds it, so there is nothing to refresh and the
    // processor is on top as soon as the events have run.
    openWorkflow("ScannerWorkflowImageProcessing");
    auto *processor = qobject_cast<ImageProcessorScreen *>(active());
    ASSERT_NE(processor, nullptr);
    EXPECT_TRUE(messages().isEmpty()) << "no wait message";
    EXPECT_TRUE(scanner.fetchedIds().isEmpty()) << "no metadata fetch";
    EXPECT_EQ(uuids(processor->images()), QList<int>({5}));
    EXPECT_EQ(menu(processor).last(), str("ButtonOk=Fertig")) << "browsing mode";
    // Another card path changes nothing.
    setStoragePath("/mnt/card/PM000816");
    EXPECT_EQ(active(), processor);
    tap(processor, "ButtonOk");
    ASSERT_TRUE(activeIs(opener));
    EXPECT_EQ(manager()->screens().size(), 1);
    EXPECT_EQ(OpenerScreen::results.last().value(str("screenname")).toString(), str("ScannerWorkflowImageProcessing"));
}

TEST_F(WorkflowTest, ChangedCardIsRefreshedBehindTheWaitMessage)
{
    // Image 6 is on the card but not in the cache, which makes the refresh necessary.
    scanner.setImageIds({5, 6});
    BaseScreen *workflow = openWorkflow("ScannerWorkflowImagePatient");
    ASSERT_NE(workflow, nullptr);
    ASSERT_EQ(messages().size(), 1);
    EXPECT_EQ(messages()[0].value(str("text")).toString(), str("Bitte warten..."));
    ASSERT_TRUE(waitFor([] { return qobject_cast<ImagePatientSelectScreen *>(active()) != nullptr; }, 5000));
    // Image 5 is taken from the cache; fetching it again would lengthen the wait for nothing.
    EXPECT_EQ(scanner.fetchedIds(), QList<int>({6})) << "only the new image";
    EXPECT_FALSE(stacked("MessageScreen"));
    auto *patients = qobject_cast<ImagePatientSelectScreen *>(active());
    // "Neu" comes from the metadata prepared in SetUp, which shows that the fetched record reached
    // the list, not just its id.
    EXPECT_EQ(rows(patients), QStringList({str("Meier, Anna, 17 (1)"), str("Neu, Anna, 17 (1)")}));
    tap(patients, "ButtonBack");
    ASSERT_TRUE(activeIs(opener));
    EXPECT_EQ(manager()->screens().size(), 1);
}

// The card pulled while an image and a question above it are shown.
TEST_F(WorkflowTest, CardPulledWhileBrowsingClosesTheBrowsingScreens)
{
    openWorkflow("ScannerWorkflowImageProcessing");
    auto *processor = qobject_cast<ImageProcessorScreen *>(active());
    ASSERT_NE(processor, nullptr);
    // No answer is queued, so the delete question stays open on top of the processor when the card
    // goes.
    tap(processor, "ButtonDelete");
    ASSERT_NE(message(), nullptr);
    setStoragePath("");
    // Three screens are left: the opener, the workflow and the message about the missing card. The
    // processor and the question above it are gone.
    ASSERT_TRUE(waitFor([] { return manager()->screens().size() == 3 && message() != nullptr; }, 5000));
    EXPECT_FALSE(stacked("ImageProcessorScreen"));
    expectNoCardMessage();
    // Assertions in a helper end the helper alone, so the test has to stop itself before it takes
    // a picture of the wrong screen.
    if (HasFatalFailure())
        return;
    save(active(), "_nocard");
    EXPECT_TRUE(writesOf("SaImageRemove").isEmpty()) << "the question went unanswered";
    confirmAndExpectClosed("ScannerWorkflowImageProcessing");
}

// The card pulled during the wait: the refresh and the browsing are
// dropped.
TEST_F(WorkflowTest, CardPulledDuringTheWaitDropsTheRefresh)
{
    // A changed card is needed here, since an unchanged one would be browsed at once without any
    // wait to interrupt.
    scanner.setImageIds({5, 6});
    // The card goes before the event loop runs again: the wait (0.1 s) may
    // be up by the first pass on a busy machine.
    opener->openScreen(str("ScannerWorkflowImageProcessing"), {});
    ASSERT_EQ(messages().size(), 1);
    setStoragePath("");
    expectNoCardMessage();
    // Gives the wait time to run out. A timer that was still alive would start the refresh here
    // and be caught by the checks below.
    passTheWait();
    EXPECT_TRUE(scanner.fetchedIds().isEmpty()) << "no refresh";
    EXPECT_FALSE(stacked("ImageProcessorScreen"));
    // Opener, workflow and the message about the card: the wait message has been closed and not
    // merely covered.
    EXPECT_EQ(manager()->screens().size(), 3);
    confirmAndExpectClosed("ScannerWorkflowImageProcessing");
}

} // namespace
