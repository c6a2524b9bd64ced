// The record list, display settings, slide show, drawing pad and language
// choice at one screen type per program (TEST_SCREEN_TYPE), opened by name
// above an opener that keeps their answers; messages and the spin box's
// answers through the stand-ins where a user would tap. Each screen is
// grabbed into a PNG (test_output).
#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QTemporaryDir>
#include <QTest>
#include <QTimerEvent>

#include <gtest/gtest.h>

#include "contentrealm.h"
#include "diashow.h"
#include "diashowgraphicsview.h"
#include "genericvaluerecordlistscreen.h"
#include "languageselectscreen.h"
#include "menubar.h"
#include "namevaluelistwidget.h"
#include "scannercalibrationscreen.h"
#include "screentest.h"
#include "scribblearea.h"
#include "scribblescreen.h"
#include "scriptedtouch.h"
#include "scrolllist.h"
#include "spinboxscreen.h"
#include "tscalibratorscreen.h"

#ifndef TEST_SCREEN_TYPE
// A test prepares its input as database records, files in a temporary directory or opening
// parameters, opens a screen by name above the Opener, acts on it with clicks or emitted signals,
// and reads back the result map, the database, the files or the picture. SettingsScreensTest
// extends the set-up of ScreenTest and points SCANNER_ROOT at the temporary directory before a
// tested screen opens; DiaShowTest adds a picture folder to it. Database records outlive the
// single test, so tests that rely on a certain locale or stored brightness file it again first.
// Closing a screen may take a turn of the event loop, which is why activeIs() waits.
#define TEST_SCREEN_TYPE SCREEN_480x272
#define TEST_SCREEN_NAME "480x272"
#endif

namespace {

// Stands below the tested screens and receives their answers, in the order in which they close. It
// has no Q_OBJECT, so it is reached with static_cast.
class Opener : public BaseScreen {
public:
    explicit Opener(QWidget *parent) : BaseScreen(parent) {}
    void screenChildClosed(const QVariantMap &result) override { results.append(result); }
    QList<QVariantMap> results;
};

class OpenerFactory : public IScreenFactory {
public:
    BaseScreen *createScreen(QWidget *parent) override { return new Opener(parent); }
};

// Lives at file scope because its address is registered with the screen manager and has to stay
// valid through all the tests.
OpenerFactory openerFactory;

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // The marker lets a test tell a file that was not created from one that is empty.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

void writeFile(const QString &path, const QByteArray &data)
{
    // A failed ASSERT leaves only this helper, not the calling test. The missing parent folders
    // are made first, as the brightness file lies several levels deep.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The data reaches the disk when f is destroyed at the end of the function.
    f.write(data);
}

// Turns records into "label=value" texts for comparison. A variant that holds no such list gives
// an empty result, so emptiness alone doesn't prove the type.
QStringList values(const QVariant &records)
{
    QStringList out;
    for (const GenericValueRecord &r : records.value<QList<GenericValueRecord>>())
        out.append(r.label + str("=") + r.value);
    return out;
}

// The rows of the list widget as "label|value".
QStringList shownRows(GenericValueRecordListScreen *screen)
{
    // Collects one entry per label, so a row's name and its value are separate entries.
    // isVisibleTo() ignores whether the screen itself is on display but leaves out labels hidden
    // within it.
    QStringList rows;
    for (QLabel *l : screen->listWidget()->findChildren<QLabel *>())
        if (l->isVisibleTo(screen))
            rows.append(l->text());
    return rows;
}

// Delivers the timer event directly, so a test needn't wait out the interval. sendEvent() handles
// it before returning and doesn't take ownership, which allows the event on the stack.
void fireTimer(QObject *object, int id)
{
    QTimerEvent event(id);
    QCoreApplication::sendEvent(object, &event);
}

} // namespace

class SettingsScreensTest : public ScreenTest {
protected:
    // Runs again for DiaShowTest, which inherits it; fileRecord() then finds the keys and just
    // sets their values again.
    static void SetUpTestSuite()
    {
        setUpTestScreen(TEST_SCREEN_TYPE, str(GUI_TEST_DATA "/eventscreens"));
        ScreenManager::getInstance()->registerScreen(str("Opener"), &openerFactory);
        StandIns::useMessageStandIn();
        fileRecord("list/a", {"1", "TXT_A"});
        fileRecord("list/b", {"2", "TXT_B"});
        fileRecord("more/c", {"3", "Label C"});
        // The last field marks the record as confidential, so the list has to mask it.
        fileRecord("secret/pin", {"1234", "PIN", "", ZQUi::Unspecified, "", true});
        // These three serve as enable keys behind a "?" in the list tests: a number other than
        // zero, zero, and a word.
        fileRecord("enable/on", {"2"});
        fileRecord("enable/off", {"0"});
        fileRecord("enable/word", {"true"});
        fileRecord("variables/Brightness", {"50"});
        fileRecord("gui/diashow", {""});
        fileRecord("UI/locale", {"de"});
        // The code after the underscore becomes the locale value, while the whole key decides the
        // order of the entries.
        fileRecord("languages/01_de", {"Deutsch"});
        fileRecord("languages/02_en", {"English"});
        fileRecord("languages/10_fr", {""});
        fileRecord("languages/2_it", {"Italiano"});
    }
    void SetUp() override
    {
        // The base set-up comes first, since it gives the screen manager the main widget in which
        // the opener is created.
        ScreenTest::SetUp();
        ASSERT_TRUE(root.isValid());
        // Code that resolves its paths through this variable works inside the test's own directory
        // instead of the real system. encodeName() gives the path in the encoding of the file
        // system.
        qputenv("SCANNER_ROOT", QFile::encodeName(root.path()));
        opener = static_cast<Opener *>(manager()->openScreen(nullptr, str("Opener")));
        ASSERT_NE(opener, nullptr);
    }
    void TearDown() override
    {
        // The screens close before the variable goes, so whatever they do while closing still sees
        // the temporary root.
        ScreenTest::TearDown();
        qunsetenv("SCANNER_ROOT");
    }
    // Looks for the wanted type among the open screens instead of taking what was opened by name,
    // because a screen may open another one: "ScannerCalibrationScreen" leads to a SpinBoxScreen.
    // The first match counts, so an earlier screen of the same type must be closed before. Gives
    // null if there is none.
    template <class T> T *open(const char *name, const QVariantMap &params = {})
    {
        opener->openScreen(str(name), params);
        for (BaseScreen *s : manager()->screens())
            if (auto *screen = qobject_cast<T *>(s))
                return screen;
        return nullptr;
    }
    // The screen must have a menu bar, as the result of findChild() is used unchecked.
    static QAbstractButton *menuButton(BaseScreen *screen, const char *id)
    {
        return screen->findChild<MenuBar *>()->button(str(id));
    }
    // Lists the buttons in the bar's order, leaving out hidden ones and those without an object
    // name.
    static QStringList menuIds(BaseScreen *screen)
    {
        QStringList ids;
        for (QAbstractButton *b : screen->findChild<MenuBar *>()->buttons())
            if (!b->isHidden() && !b->objectName().isEmpty())
                ids.append(b->objectName());
        return ids;
    }
    QImage grab(QWidget *screen, const char *name)
    {
        // Unlike the screens of the PNG tests, these are already shown when they are opened, so
        // the picture is taken without show().
        settle();
        const QImage image = screen->grab().toImage();
        const QString folder = str(GUI_TEST_OUTPUT);
        EXPECT_TRUE(QDir().mkpath(folder));
        EXPECT_TRUE(image.save(folder + str("/%1_%2.png").arg(str(name), str(TEST_SCREEN_NAME))));
        return image;
    }
    QString brightness() const { return root.filePath(str("sys/class/backlight/pwm-backlight.0/brightness")); }

    // Removed with its contents when the fixture is destroyed, so each test starts with an empty
    // directory.
    QTemporaryDir root;
    Opener *opener = nullptr;
};

// ---- record list ----

TEST_F(SettingsScreensTest, RecordListRowsFollowRecordsGroupsAndKeysWithTheirEnableKeys)
{
    // This record is handed over directly and isn't in the database.
    GenericValueRecord handed = makeRecord({"h", "Handed"});
    // In the first case the five list/b keys give a single row, and it follows Label C, so the key
    // switched off by "0" is not the one. An entry of "records" that is no record still takes up a
    // row, with empty label and value. Numbering starts at 1 and counts a missing key too, which
    // gives " 3=".
    struct Case {
        const char *name;
        QVariantMap params;
        QStringList rows; // label=value of the result's "records"
    } cases[] = {
        {"keys with enable keys",
         {{str("keys"),
           QStringList{str("list/a"), str("list/b?enable/off"), str("more/c?enable/on"), str("list/b?enable/missing"),
                       str("list/b?enable/word"), str("list/b?"), str("list/b?enable/on?enable/off")}}},
         {str("TXT_A=1"), str("Label C=3"), str("TXT_B=2")}},
        {"records, then groups, then keys",
         {{str("keys"), QStringList{str("list/a")}},
          {str("groups"), QStringList{str("more")}},
          {str("records"), QVariantList{QVariant::fromValue(handed), str("no record")}}},
         {str("Handed=h"), str("="), str("Label C=3"), str("TXT_A=1")}},
        {"a single text gives no rows", {{str("keys"), str("list/a")}}, {}},
        {"indexed labels",
         {{str("keys"), QStringList{str("list/a"), str("list/a"), str("nothing/here")}}, {str("indexed"), 1}},
         {str("TXT_A 1=1"), str("TXT_A 2=1"), str(" 3=")}},
        {"indexed as true numbers nothing",
         {{str("keys"), QStringList{str("list/a")}}, {str("indexed"), true}},
         {str("TXT_A=1")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto *screen = open<GenericValueRecordListScreen>("GenericValueRecordListScreen", c.params);
        ASSERT_NE(screen, nullptr);
        QTest::mouseClick(menuButton(screen, "ButtonOk"), Qt::LeftButton);
        ASSERT_FALSE(opener->results.isEmpty());
        // Taken out of the list, so the next round's check for an answer can't be met by this one.
        const QVariantMap result = opener->results.takeLast();
        EXPECT_EQ(result.value(str("button")).toString(), str("ButtonOk"));
        EXPECT_EQ(values(result.value(str("records"))), c.rows);
        EXPECT_TRUE(values(result.value(str("changedRecords"))).isEmpty());
        // values() would turn a wrong type into an empty list, and one case expects no rows, so
        // the type is checked on its own.
        EXPECT_EQ(result.value(str("records")).metaType(), QMetaType::fromType<QList<GenericValueRecord>>());
    }
}

TEST_F(SettingsScreensTest, RecordListEditButtonFollowsTheUserLevel)
{
    // The button shows when the user level reaches "useredit": 2 at level 1 has none, 2 at level 2
    // has one. A text that is no number acts like 0 here, and without the parameter even level 3
    // gets no button.
    struct Case {
        QVariant useredit; // invalid: absent
        int level;
        bool button;
    } cases[] = {{QVariant(), 3, false}, {str("0"), 0, true}, {str("abc"), 0, true}, {2, 1, false}, {2, 2, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.useredit.toString().toStdString() + " at " + std::to_string(c.level));
        manager()->setUserLevel(c.level);
        QVariantMap params{{str("keys"), QStringList{str("list/a")}}};
        // The invalid variant stands for a missing key and must not be put into the map as a
        // value.
        if (c.useredit.isValid())
            params.insert(str("useredit"), c.useredit);
        auto *screen = open<GenericValueRecordListScreen>("GenericValueRecordListScreen", params);
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(menuIds(screen),
                  c.button ? (QStringList{str("ButtonOk"), str("ButtonEdit")}) : QStringList{str("ButtonOk")});
        // Closes the list without an answer, so that open() finds the new screen in the next
        // round.
        manager()->closeScreensToScreen(opener);
    }
}

TEST_F(SettingsScreensTest, RecordListShowsMaskedValuesPagesAndLooksRight)
{
    auto *screen = open<GenericValueRecordListScreen>(
        "GenericValueRecordListScreen",
        {{str("keys"), QStringList{str("secret/pin"), str("list/a"), str("list/b"), str("more/c")}},
         {str("maxEntries"), 2}});
    ASSERT_NE(screen, nullptr);
    const QStringList rows = shownRows(screen);
    // Five asterisks for a value of four characters, so the mask doesn't show its length.
    EXPECT_TRUE(rows.contains(str("*****")));
    EXPECT_FALSE(rows.contains(str("1234")));
    EXPECT_FALSE(rows.contains(str("Label C"))); // on the second page
    const ScreenGeometryManager &geo = *ScreenGeometryManager::getInstance();
    EXPECT_EQ(screen->listWidget()->geometry(), geo(QRect(53, 5, 374, 175), false));
    grab(screen, "recordlist");
    QTest::mouseClick(menuButton(screen, "ButtonOk"), Qt::LeftButton);
    ASSERT_EQ(opener->results.size(), 1);
    // The mask concerns the display alone; the answer carries the real value.
    EXPECT_EQ(values(opener->results.at(0).value(str("records"))).at(0), str("PIN=1234"));

    // Zero keeps the widget's five rows; hidden labels stay empty.
    screen = open<GenericValueRecordListScreen>(
        "GenericValueRecordListScreen", {{str("keys"), QStringList{str("list/a"), str("list/b"), str("more/c")}},
                                         {str("maxEntries"), 0},
                                         {str("nolabels"), 1}});
    ASSERT_NE(screen, nullptr);
    const QStringList plain = shownRows(screen);
    // The value 3 belongs to the third row, which a page of two rows would have left out.
    EXPECT_TRUE(plain.contains(str("3")));
    EXPECT_FALSE(plain.contains(str("Label C")));
    grab(screen, "recordlist_nolabels");
}

TEST_F(SettingsScreensTest, RecordListPairsTheEditorsAnswerByRecordId)
{
    // Set before the screen opens, because the edit button is missing below the level in
    // "useredit".
    manager()->setUserLevel(2);
    auto *screen = open<GenericValueRecordListScreen>(
        "GenericValueRecordListScreen",
        {{str("keys"), QStringList{str("list/a"), str("list/b"), str("more/c")}}, {str("useredit"), 1}});
    ASSERT_NE(screen, nullptr);
    QTest::mouseClick(menuButton(screen, "ButtonEdit"), Qt::LeftButton);
    BaseScreen *editor = active();
    ASSERT_EQ(editor->metaObject()->className(), QByteArray("GenericValueRecordScreen"));
    // Aborting the real editor keeps the rows.
    QTest::mouseClick(menuButton(editor, "ButtonAbort"), Qt::LeftButton);
    ASSERT_TRUE(activeIs(screen));
    EXPECT_EQ(screen->records().size(), 3);

    // An answer without the first row (dropped above the user level) and
    // with the last row changed: each row keeps or takes its own value.
    QList<GenericValueRecord> answer{screen->records().at(1), screen->records().at(2)};
    // Only the last row changes. Pairing by position would give the first row the second record
    // and leave the third as it was.
    answer[1].value = str("33");
    screen->screenChildClosed(
        {{str("screenname"), str("GenericValueRecordScreen")}, {str("records"), QVariant::fromValue(answer)}});
    QTest::mouseClick(menuButton(screen, "ButtonOk"), Qt::LeftButton);
    ASSERT_EQ(opener->results.size(), 1);
    EXPECT_EQ(values(opener->results.at(0).value(str("records"))),
              (QStringList{str("TXT_A=1"), str("TXT_B=2"), str("Label C=33")}));
    EXPECT_EQ(values(opener->results.at(0).value(str("changedRecords"))), QStringList{str("Label C=33")});
    EXPECT_EQ(dbValue("more/c"), str("3")); // the list never writes
}

// ---- display settings ----

TEST_F(SettingsScreensTest, BacklightStartsOnTheFileAndWritesEachValidStep)
{
    // The line break at the end must not reach the spin box, which is expected to show plain "40".
    writeFile(brightness(), "40\n");
    auto *spin = open<SpinBoxScreen>("ScannerCalibrationScreen", {{str("mode"), str("1")}});
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(spin->record().value, str("40"));
    EXPECT_EQ(spin->record().label, str("Backlight"));
    EXPECT_EQ(spin->record().minVal, str("1"));
    EXPECT_EQ(spin->record().maxVal, str("99"));
    grab(spin, "backlight");

    // Within 1 to 99 a step reaches both the file and the setting. The values 100, 0 and "x" leave
    // the 99 from the first step in both places, and the final 7 shows that writing still works
    // after them.
    struct Step {
        const char *value;
        QByteArray file;
        const char *setting;
    } steps[] = {{"99", "99", "99"}, {"100", "99", "99"}, {"0", "99", "99"}, {"x", "99", "99"}, {"7", "7", "7"}};
    for (const Step &s : steps) {
        SCOPED_TRACE(s.value);
        GenericValueRecord r = spin->record();
        r.value = str(s.value);
        // Emitting the signal directly gets past the spin box's own limits, so the receiver's
        // check is what is tested.
        emit spin->valueChanged(r);
        EXPECT_EQ(readFile(brightness()), s.file);
        EXPECT_EQ(dbValue("variables/Brightness"), str(s.setting));
    }
    // "Abbrechen" keeps the last value; the settings screen closes with it.
    QTest::mouseClick(menuButton(spin, "ButtonAbort"), Qt::LeftButton);
    // One abort closes two screens, the spin box and the settings screen under it, and the opener
    // gets a single answer.
    ASSERT_TRUE(activeIs(opener));
    EXPECT_EQ(readFile(brightness()), QByteArray("7"));
    ASSERT_EQ(opener->results.size(), 1);
    EXPECT_EQ(opener->results.at(0).value(str("screenname")).toString(), str("ScannerCalibrationScreen"));
}

TEST_F(SettingsScreensTest, BacklightWithoutItsFileStartsAt50AndStoresNothing)
{
    // The test before may have left 7 in the database, so the starting value is filed again.
    fileRecord("variables/Brightness", {"50"});
    auto *spin = open<SpinBoxScreen>("ScannerCalibrationScreen", {{str("mode"), 1}});
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(spin->record().value, str("50"));
    GenericValueRecord r = spin->record();
    r.value = str("60");
    emit spin->valueChanged(r);
    // The missing file is not created, and the setting stays at 50 as well: a value that can't be
    // applied isn't stored.
    EXPECT_EQ(readFile(brightness()), QByteArray("(missing)"));
    EXPECT_EQ(dbValue("variables/Brightness"), str("50"));
}

TEST_F(SettingsScreensTest, DisplaySettingsOtherModes)
{
    // Without a mode and with mode 0 the screen closes again by itself and raises no error.
    for (const QVariantMap &params : {QVariantMap{}, QVariantMap{{str("mode"), 0}}}) {
        opener->openScreen(str("ScannerCalibrationScreen"), params);
        EXPECT_TRUE(activeIs(opener));
    }
    // Has to be checked before mode 3 is tried, as that raises the alarm looked for here.
    EXPECT_FALSE(internalErrorRaised());
    opener->openScreen(str("ScannerCalibrationScreen"), {{str("mode"), 3}});
    EXPECT_TRUE(internalErrorRaised());
    EXPECT_EQ(QByteArray(active()->metaObject()->className()), QByteArray("ScannerCalibrationScreen"));
}

TEST_F(SettingsScreensTest, TouchCalibrationOpensOnTheScriptedDeviceAndClosesWithIt)
{
    // Created before the screen opens, so that the calibration finds the scripted device. It is
    // destroyed at the end of the test body, before TearDown, which is why the deferred deletions
    // are delivered inside the test.
    ScriptedTouch touch;
    auto *calibrator = open<TSCalibratorScreen>("ScannerCalibrationScreen", {{str("mode"), 2}});
    ASSERT_NE(calibrator, nullptr);
    EXPECT_EQ(active(), calibrator);
    EXPECT_EQ(touch.openedPaths.size(), 1);
    QTest::mouseClick(menuButton(calibrator, "ButtonAbort"), Qt::LeftButton);
    ASSERT_TRUE(activeIs(opener));
    ASSERT_EQ(opener->results.size(), 1);
    EXPECT_EQ(opener->results.at(0).value(str("screenname")).toString(), str("ScannerCalibrationScreen"));
    // The calibration lets the device go before the device does.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// ---- slide show ----

class DiaShowTest : public SettingsScreensTest {
protected:
    // The folder path ends in a slash because the tests append file names to it directly.
    void SetUp() override
    {
        SettingsScreensTest::SetUp();
        folder = root.filePath(str("pictures")) + str("/");
        ASSERT_TRUE(QDir().mkpath(folder));
    }
    // Saves a one-coloured picture of 40 by 30 pixels. The format is passed explicitly, so the
    // spelling of the file name's ending doesn't matter for saving.
    void picture(const char *name, const char *format, QColor colour)
    {
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(colour);
        ASSERT_TRUE(image.save(folder + str(name), format));
    }
    // Graphics items are no QObjects, hence the dynamic_cast. Without a picture in the scene the
    // size returned is invalid.
    static QSize shownSize(DiaShow *show)
    {
        for (QGraphicsItem *item : show->scene()->items())
            if (auto *p = dynamic_cast<QGraphicsPixmapItem *>(item))
                return p->pixmap().size();
        return QSize();
    }
    static QString shownText(DiaShow *show)
    {
        for (QGraphicsItem *item : show->scene()->items())
            if (auto *t = dynamic_cast<QGraphicsTextItem *>(item))
                return t->toPlainText();
        return QString();
    }
    static int hints() { return StandIns::openingsOf(str("MessageScreen")).size(); }
    QString folder;
};

TEST_F(DiaShowTest, PicturesInNameOrderWithTheHintAtEachCycle)
{
    // Created out of name order, together with a hidden picture and a text file that must not
    // appear in the list.
    picture("b.png", "PNG", Qt::green);
    picture("A.bmp", "BMP", Qt::red);
    picture("c.PNG", "PNG", Qt::blue);
    picture(".hidden.png", "PNG", Qt::black);
    writeFile(folder + str("notes.txt"), "x");
    auto *show = open<DiaShow>("DiaShow", {{str("path"), folder}, {str("interval"), 5}});
    ASSERT_NE(show, nullptr);
    EXPECT_EQ(show->files(), (QStringList{str("A.bmp"), str("b.png"), str("c.PNG")}));
    ASSERT_EQ(hints(), 1);
    const QVariantMap hint = StandIns::openingsOf(str("MessageScreen")).at(0).params;
    EXPECT_EQ(hint.value(str("text")).toString(), str("Zum Beenden Touchscheibe lange gedrueckt halten."));
    EXPECT_EQ(hint.value(str("importance")).toInt(), 6);
    EXPECT_EQ(hint.value(str("buttons")).toString(), str("ButtonAbort,ButtonOk"));
    // The interval of 5 has started a timer; its id is needed to fire it by hand below.
    ASSERT_NE(show->timerId(), 0);

    // While the first hint is open a whole cycle opens no second one.
    for (int i = 0; i < 3; ++i)
        fireTimer(show, show->timerId());
    EXPECT_EQ(hints(), 1);
    // Three advances over three pictures, 1 to 2 to 3 and back to 1, end on the first one again.
    EXPECT_EQ(show->position(), 1);
    static_cast<StandInScreen *>(active())->press(str("ButtonOk"));
    ASSERT_TRUE(activeIs(show));
    // At its own size in the middle of the display.
    const QImage shot = grab(show, "diashow");
    const QPoint middle = show->view()->mapTo(show, show->view()->rect().center());
    EXPECT_EQ(shot.pixelColor(middle), QColor(Qt::red));
    // The picture is 40 pixels wide and reaches about 20 from the middle, so a point 30 away is
    // outside unless it was enlarged.
    EXPECT_NE(shot.pixelColor(middle + QPoint(30, 0)), QColor(Qt::red));

    // A tap advances to b.png, then c.PNG, then the hint and A.bmp again.
    emit show->view()->clicked();
    EXPECT_EQ(show->position(), 2);
    fireTimer(show, show->timerId());
    EXPECT_EQ(hints(), 1);
    // The show stands on the third picture, so this tap starts a new cycle and brings the second
    // hint.
    emit show->view()->clicked();
    EXPECT_EQ(hints(), 2);
    EXPECT_EQ(shownSize(show), QSize(40, 30));
    static_cast<StandInScreen *>(active())->press(str("ButtonAbort"));
    EXPECT_TRUE(activeIs(opener));
    ASSERT_FALSE(opener->results.isEmpty());
    EXPECT_EQ(opener->results.last().value(str("screenname")).toString(), str("DiaShow"));
}

TEST_F(DiaShowTest, OnePictureHintsAtEveryAdvanceAndALongPressEnds)
{
    picture("only.png", "PNG", Qt::red);
    // An interval that is no number starts no timer, so the show moves on by taps alone.
    auto *show = open<DiaShow>("DiaShow", {{str("path"), folder}, {str("interval"), str("soon")}});
    ASSERT_NE(show, nullptr);
    EXPECT_EQ(show->timerId(), 0);
    // With one picture each tap completes a cycle. The second round ends with a third hint, which
    // is closed after the loop.
    for (int i = 1; i <= 2; ++i) {
        ASSERT_EQ(hints(), i);
        static_cast<StandInScreen *>(active())->press(str("ButtonOk"));
        ASSERT_TRUE(activeIs(show));
        emit show->view()->clicked();
    }
    static_cast<StandInScreen *>(active())->press(str("ButtonOk"));
    ASSERT_TRUE(activeIs(show));
    emit show->view()->exit();
    EXPECT_TRUE(activeIs(opener));
}

TEST_F(DiaShowTest, IntervalsAndBrokenPictures)
{
    // The name passes the file filter but the content can't be loaded, so a text takes the
    // picture's place.
    writeFile(folder + str("broken.png"), "not a picture");
    // Zero, a negative number and a missing parameter alike leave the timer off.
    for (const QVariant &interval : {QVariant(0), QVariant(-2), QVariant()}) {
        QVariantMap params{{str("path"), folder}};
        if (interval.isValid())
            params.insert(str("interval"), interval);
        auto *show = open<DiaShow>("DiaShow", params);
        ASSERT_NE(show, nullptr);
        EXPECT_EQ(show->timerId(), 0);
        EXPECT_EQ(shownText(show), str("failed to open image"));
        manager()->closeScreensToScreen(opener);
    }
}

TEST_F(DiaShowTest, NoPicturesGivesTheMessageAndCloses)
{
    // The answer is prepared before the show opens, because the message comes up during opening.
    StandIns::answer(str("MessageScreen"), str("ButtonOk"));
    auto *show = open<DiaShow>("DiaShow", {{str("path"), folder + str("missing/")}});
    ASSERT_NE(show, nullptr);
    ASSERT_EQ(hints(), 1);
    const QVariantMap message = StandIns::openingsOf(str("MessageScreen")).at(0).params;
    EXPECT_EQ(message.value(str("text")).toString(), str("Keine Bilder vorhanden!"));
    EXPECT_EQ(message.value(str("buttons")).toString(), str("ButtonOk"));
    EXPECT_TRUE(activeIs(opener));
}

TEST_F(DiaShowTest, AnEmptyPathTakesTheSetting)
{
    picture("p.png", "PNG", Qt::red);
    // The setting is stored as a QString made from the bytes, so the temporary from toUtf8() need
    // only last for this call.
    fileRecord("gui/diashow", {folder.toUtf8().constData()});
    auto *show = open<DiaShow>("DiaShow", {{str("path"), QString()}});
    ASSERT_NE(show, nullptr);
    EXPECT_EQ(show->files(), QStringList{str("p.png")});
    // The database outlives this test while the folder doesn't, so the setting is emptied again.
    fileRecord("gui/diashow", {""});
}

// ---- drawing pad ----

TEST_F(SettingsScreensTest, DrawingPadKeepsItsMarginClearsAndReturnsNothing)
{
    auto *pad = open<ScribbleScreen>("ScribbleScreen");
    ASSERT_NE(pad, nullptr);
    // Waits for the window to be up before the geometry is read and mouse events are sent.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pad));
    const QRect content = pad->findChild<ContentRealm *>()->geometry();
    // The area's place is relative to the content, so a margin of 10 on both sides takes 20 from
    // the width and the height.
    EXPECT_EQ(pad->area()->geometry(), QRect(10, 10, content.width() - 20, content.height() - 20));
    EXPECT_EQ(menuIds(pad), (QStringList{str("ButtonClear"), str("ButtonOk")}));

    ScribbleArea *area = pad->area();
    // The stroke starts at (20, 20) and then runs along y 40 from x 30 to 120. That puts (80, 40)
    // on the line and leaves (80, 80) blank.
    QTest::mousePress(area, Qt::LeftButton, {}, QPoint(20, 20));
    for (int x = 30; x <= 120; x += 10)
        QTest::mouseMove(area, QPoint(x, 40));
    QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(120, 40));
    const QImage drawn = grab(pad, "scribble");
    // The area's position is given in its parent's coordinates, so the content widget has to do
    // the mapping to the pad.
    const QPoint offset = pad->findChild<ContentRealm *>()->mapTo(pad, area->pos());
    const QColor white(Qt::white);
    EXPECT_NE(drawn.pixelColor(offset + QPoint(80, 40)), white);
    EXPECT_EQ(drawn.pixelColor(offset + QPoint(80, 80)), white);
    EXPECT_EQ(drawn.pixelColor(offset + QPoint(-5, 40)), drawn.pixelColor(offset + QPoint(-5, 80))); // margin untouched

    QTest::mouseClick(menuButton(pad, "ButtonClear"), Qt::LeftButton);
    const QImage cleared = grab(pad, "scribble_cleared");
    EXPECT_EQ(cleared.pixelColor(offset + QPoint(80, 40)), white);

    QTest::mouseClick(menuButton(pad, "ButtonOk"), Qt::LeftButton);
    ASSERT_TRUE(activeIs(opener));
    ASSERT_EQ(opener->results.size(), 1);
    // The answer holds nothing but the screen's name, so no drawing is handed back.
    EXPECT_EQ(opener->results.at(0).keys(), QStringList{str("screenname")});
}

// ---- language choice ----

TEST_F(SettingsScreensTest, LanguageEntriesInKeyOrderAndTheChoiceWritesTheLocale)
{
    // Another test may have written a different locale, and the entry checked at the start depends
    // on it.
    fileRecord("UI/locale", {"de"});
    auto *screen = open<LanguageSelectScreen>("LanguageSelectScreen", {{str("screenheadline"), str("Sprache")}});
    ASSERT_NE(screen, nullptr);
    // 10 sorts before 2 as a text; an empty name shows the value.
    EXPECT_EQ(screen->entryValues(), (QStringList{str("de"), str("en"), str("fr"), str("it")}));
    EXPECT_EQ(screen->texts(), (QStringList{str("Deutsch"), str("English"), str("fr"), str("Italiano")}));
    // The row that opened it names it in the breadcrumb.
    EXPECT_EQ(screen->getScreenHeadline(), str("Sprache"));
    EXPECT_EQ(menuIds(screen), (QStringList{str("ButtonAbort"), str("ButtonOk")}));
    EXPECT_TRUE(screen->scrollList()->item(0)->isChecked());
    grab(screen, "languageselect");

    // Choosing a row alone writes nothing: after the abort the locale is still "de".
    QTest::mouseClick(screen->scrollList()->item(1), Qt::LeftButton);
    QTest::mouseClick(menuButton(screen, "ButtonAbort"), Qt::LeftButton);
    ASSERT_TRUE(activeIs(opener));
    EXPECT_EQ(dbValue("UI/locale"), str("de"));

    screen = open<LanguageSelectScreen>("LanguageSelectScreen");
    ASSERT_NE(screen, nullptr);
    QTest::mouseClick(screen->scrollList()->item(1), Qt::LeftButton);
    // The same choice confirmed with Ok reaches both the database and the answer to the opener.
    QTest::mouseClick(menuButton(screen, "ButtonOk"), Qt::LeftButton);
    ASSERT_TRUE(activeIs(opener));
    EXPECT_EQ(dbValue("UI/locale"), str("en"));
    EXPECT_EQ(opener->results.last().value(str("value")).toString(), str("en"));
}

TEST_F(SettingsScreensTest, LanguageWithoutSelectStartsOnTheFirst)
{
    // The locale is the second entry, so a check on the first one shows that "select" set to false
    // ignores the stored value.
    fileRecord("UI/locale", {"en"});
    auto *screen = open<LanguageSelectScreen>("LanguageSelectScreen", {{str("select"), false}});
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->scrollList()->item(0)->isChecked());
    QTest::mouseClick(menuButton(screen, "ButtonOk"), Qt::LeftButton);
    ASSERT_TRUE(activeIs(opener));
    // Ok takes the checked row even though the user chose nothing, so the locale changes from "en"
    // to "de".
    EXPECT_EQ(dbValue("UI/locale"), str("de"));
}
