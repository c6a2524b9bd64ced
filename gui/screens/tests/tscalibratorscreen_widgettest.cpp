// The touch calibration at one screen type per program (TEST_SCREEN_TYPE),
// opened by name, against the scripted touch device and, for its failures,
// tslib itself: five targets, the fit, the file and the restart of the
// touch input; points on one line; a failed point; the device failures;
// failed and safe saves; abort; the default paths. The targets' timer is
// fired through its signal; the screen is grabbed into PNGs (test_output).
#include <cstdio>
#include <memory>

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "calibcrosshair.h"
#include "contentrealm.h"
#include "menubar.h"
#include "rawtouch.h"
#include "screenmanager.h"
#include "screensetup.h"
#include "scriptedtouch.h"
#include "standinscreens.h"
#include "timeoutsetting_test.h"
#include "tscalibratorscreen.h"

#ifndef TEST_SCREEN_TYPE
// Both macros come as a pair. Only the type is tested for, so a build that defines it must define
// the name too, which goes into the names of the PNG files.
#define TEST_SCREEN_TYPE SCREEN_480x272
#define TEST_SCREEN_NAME "480x272"
#endif

namespace {

QString str(const char *text)
{
    return QString::fromUtf8(text);
}

// A screen that keeps what its children return.
class Opener : public BaseScreen {
public:
    explicit Opener(QWidget *parent) : BaseScreen(parent) {}
    // Results are kept in the order they arrive. Tests compare the size with 1 to show that a
    // screen reported exactly once.
    void screenChildClosed(const QVariantMap &result) override { results.append(result); }
    QList<QVariantMap> results;
};

class OpenerFactory : public IScreenFactory {
public:
    BaseScreen *createScreen(QWidget *parent) override { return new Opener(parent); }
};

// The screen manager is handed the address of this object, so it must live as long as screens can
// be opened by that name.
OpenerFactory openerFactory;

// A file that cannot be opened gives a text no calibration contains, so a comparison with empty or
// expected data fails visibly.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

// A failed assertion leaves this function but not its caller; the test goes on with the failure
// recorded.
void writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

// The ideal panel, whose raw values equal the display position. It is a plain function because
// pressAll takes a function pointer.
QPoint sameAsTarget(const QPoint &p)
{
    return p;
}

// The permission bits of a file, 0 when it is not there.
unsigned modeOf(const QString &path)
{
    struct stat st;
    if (stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    // The mask drops the file type and keeps the permission bits along with set-user-id,
    // set-group-id and sticky, so equality with 0644 also shows that those three are clear.
    return unsigned(st.st_mode & 07777);
}

// The environment of one test, put back afterwards.
class Environment {
public:
    // The old value has to be remembered before the change, otherwise the destructor would put
    // back the test's own value.
    void set(const char *name, const QString &value)
    {
        remember(name);
        qputenv(name, QFile::encodeName(value));
    }
    void unset(const char *name)
    {
        remember(name);
        qunsetenv(name);
    }
    // Runs when the fixture is destroyed, after TearDown. Members go in reverse order of
    // declaration, so main and touch are gone before the variables are put back, and the folder
    // they point to is removed last.
    ~Environment()
    {
        for (auto it = m_saved.cbegin(); it != m_saved.cend(); ++it) {
            // A null value stands for a variable that was not set; one that was set but empty is
            // not null and is set to empty again.
            if (it.value().isNull())
                qunsetenv(it.key().constData());
            else
                qputenv(it.key().constData(), it.value());
        }
    }

private:
    void remember(const char *name)
    {
        // Only the first change of a name is recorded. When SetUp sets TSLIB_CALIBFILE and a test
        // then unsets it, the value from before SetUp is the one restored.
        if (!m_saved.contains(name))
            m_saved.insert(name, qEnvironmentVariableIsSet(name) ? qgetenv(name) : QByteArray());
    }
    QMap<QByteArray, QByteArray> m_saved;
};

class TSCalibratorScreenTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The two literals are joined at compile time, so GUI_TEST_DATA has to be defined as a
        // string literal.
        setUpTestScreen(TEST_SCREEN_TYPE, str(GUI_TEST_DATA "/eventscreens"));
        ScreenManager::getInstance()->registerScreen(str("Opener"), &openerFactory);
        StandIns::useMessageStandIn();
    }

    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        ASSERT_TRUE(QDir().mkpath(root.filePath(str("etc"))));
        ASSERT_TRUE(QDir().mkpath(root.filePath(str("dev/input"))));
        // The paths the screen uses are pointed into the temporary folder, so a test neither reads
        // the touch device of the machine nor overwrites its calibration.
        env.set("SCANNER_ROOT", root.path());
        env.set("TSLIB_CALIBFILE", calibFile());
        env.set("TSLIB_TSDEVICE", root.filePath(str("dev/input/touchscreen0")));
        env.set("TSLIB_CONFFILE", root.filePath(str("etc/ts.conf")));
        // Counts in later checks too: the listings of "etc" expect this file next to whatever the
        // calibration leaves there.
        writeFile(root.filePath(str("etc/ts.conf")), "module_raw input\n");
        // While this object exists the screen talks to the scripted device. The device test drops
        // it to reach tslib itself.
        touch = std::make_unique<ScriptedTouch>();
        // The hook holds a pointer to this fixture, which is why TearDown has to clear it before
        // the fixture goes away.
        setTouchInputRestartHook([this] { ++restarts; });
        StandIns::reset();
        main.resize((*ScreenGeometryManager::getInstance())(AREA_SCREEN).size());
        main.show();
        manager()->init(&main);
        opener = static_cast<Opener *>(manager()->openScreen(nullptr, str("Opener")));
        ASSERT_NE(opener, nullptr);
    }

    void TearDown() override
    {
        // The order matters. Screens are closed and their deferred deletes sent first, because the
        // device is closed by then and that call needs touch to exist; the hook and the scripted
        // device go afterwards.
        manager()->closeScreensToScreen(nullptr);
        settle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        setTouchInputRestartHook(nullptr);
        touch.reset();
    }

    static ScreenManager *manager() { return ScreenManager::getInstance(); }
    QString calibFile() const { return root.filePath(str("etc/pointercal")); }

    // Searches the open screens instead of taking the active one: when the device is unusable, a
    // message lies above the calibration screen. Gives nullptr when no such screen was opened.
    TSCalibratorScreen *openCalibrator()
    {
        opener->openScreen(str("TSCalibratorScreen"));
        for (BaseScreen *s : manager()->screens())
            if (auto *calibrator = qobject_cast<TSCalibratorScreen *>(s))
                return calibrator;
        return nullptr;
    }

    // One press on the current target: the raw point held for 20 samples,
    // released, reported.
    void pressTarget(TSCalibratorScreen *screen, const QPoint &raw)
    {
        CalibCrossHair *cross = screen->crossHair();
        // The readings are queued before the press event, followed by the lift, so the sampling
        // finds them ready without waiting for real time.
        touch->press(raw.x(), raw.y(), CalibCrossHair::MaxSamples);
        touch->lift();
        sendTouchEvent(cross, QEvent::MouseButtonPress);
        // Starts at 1 because the press event accounts for the first sample: with MaxSamples at
        // 20, the press and 19 timer signals lead to the state Sampled.
        for (int i = 1; i < CalibCrossHair::MaxSamples; ++i)
            fire(cross->samplingTimer());
        ASSERT_EQ(cross->state(), CalibCrossHair::Sampled);
        sendTouchEvent(cross, QEvent::MouseButtonRelease);
        // The release alone does not report the point; it takes one more timer signal, after which
        // the screen moves on to the next target.
        fire(cross->samplingTimer());
    }
    // Each target pressed with the raw point the function gives for it.
    void pressAll(TSCalibratorScreen *screen, QPoint (*raw)(const QPoint &))
    {
        for (int i = 0; i < 5; ++i) {
            // Checked before the press, because reporting a point moves the cross to the next
            // target. The targets therefore have to be pressed in list order.
            EXPECT_EQ(screen->crossHair()->middlePoint(), screen->targets().at(i));
            pressTarget(screen, raw(screen->targets().at(i)));
        }
    }
    // Every target pressed at its own place, then "ButtonOk"; what the fit
    // and the save print is dropped.
    void calibrateAndSave(TSCalibratorScreen *screen)
    {
        // GoogleTest allows one capture of stdout at a time, so this must not be called while a
        // test is capturing. The capture covers both the fit, printed after the fifth point, and
        // the line printed on saving.
        testing::internal::CaptureStdout();
        pressAll(screen, sameAsTarget);
        QTest::mouseClick(menuButton(screen, "ButtonOk"), Qt::LeftButton);
        testing::internal::GetCapturedStdout();
    }
    static QAbstractButton *menuButton(BaseScreen *screen, const char *id)
    {
        return screen->findChild<MenuBar *>()->button(str(id));
    }
    // Gives the ids in the order of the menu bar. isHidden asks whether a button itself was
    // hidden, so the result does not depend on the parent being on show.
    static QStringList menuIds(BaseScreen *screen)
    {
        QStringList ids;
        for (QAbstractButton *b : screen->findChild<MenuBar *>()->buttons())
            if (!b->isHidden())
                ids.append(b->objectName());
        return ids;
    }
    static StandInScreen *activeStandIn() { return qobject_cast<StandInScreen *>(manager()->getActiveScreen()); }

    // Renders the widget and saves it as, for example, "tscalibrator_first_480x272.png"; the image
    // is also returned so that a test can look at pixels.
    QImage grab(QWidget *screen, const char *name)
    {
        const QImage image = screen->grab().toImage();
        const QString folder = str(GUI_TEST_OUTPUT);
        EXPECT_TRUE(QDir().mkpath(folder));
        EXPECT_TRUE(image.save(folder + str("/%1_%2.png").arg(str(name), str(TEST_SCREEN_NAME))));
        return image;
    }

    QTemporaryDir root;
    Environment env;
    std::unique_ptr<ScriptedTouch> touch;
    int restarts = 0;
    QWidget main;
    Opener *opener = nullptr;
};

TEST_F(TSCalibratorScreenTest, FiveTargetsThenOkWriteTheFileRestartTouchInputAndClose)
{
    // An older, longer file: nothing of it stays.
    writeFile(calibFile(), QByteArray("123456 123456 123456 123456 123456 123456 123456 and an old tail"));
    TSCalibratorScreen *screen = openCalibrator();
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(manager()->getActiveScreen(), screen);
    // The screen has to be exposed by the window system before its picture and its mouse clicks
    // mean anything.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(screen));
    // A list with a single entry shows that the device was opened once, and at the path given by
    // TSLIB_TSDEVICE.
    EXPECT_EQ(touch->openedPaths, QStringList{root.filePath(str("dev/input/touchscreen0"))});
    EXPECT_TRUE(touch->nonBlocking);
    EXPECT_EQ(touch->configureCalls, 1);

    // The content area from the top edge; the five targets at their design
    // places, scaled and truncated.
    const ScreenGeometryManager &geo = *ScreenGeometryManager::getInstance();
    EXPECT_EQ(screen->findChild<ContentRealm *>()->geometry().top(), 0);
    // Four corners in turn, then the middle, at scale 1. With a factor of 1.5, for example, 60
    // would become 90; int() cuts off a fraction, so the expected value must be truncated in the
    // same way and not rounded.
    const QPoint design[] = {QPoint(60, 60), QPoint(420, 60), QPoint(420, 180), QPoint(60, 180), QPoint(240, 120)};
    ASSERT_EQ(screen->targets().size(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(screen->targets().at(i),
                  QPoint(int(design[i].x() * geo.scaleFactorX()), int(design[i].y() * geo.scaleFactorY())));
    EXPECT_EQ(screen->messageLabel()->text(), str("Bitte druecken Sie auf den Punkt"));
    EXPECT_EQ(menuIds(screen), QStringList{str("ButtonAbort")});
    const QImage first = grab(screen, "tscalibrator_first");
    // Probes a pixel just off the middle of the first target, which shows that the cross is
    // painted there and in its colour.
    EXPECT_EQ(first.pixelColor(screen->targets().at(0) + QPoint(3, 3)), QColor(200, 0, 0));

    testing::internal::CaptureStdout();
    pressAll(screen, sameAsTarget);
    const QString fit = QString::fromStdString(testing::internal::GetCapturedStdout());
    // The index counts reported points, so 5 means that no target is left; the cross is hidden and
    // saving is offered.
    EXPECT_EQ(screen->pointIndex(), 5);
    EXPECT_TRUE(screen->crossHair()->isHidden());
    EXPECT_EQ(screen->messageLabel()->text(), str("Kalibrierung erfolgreich. OK fuer Speichern."));
    EXPECT_EQ(menuIds(screen), (QStringList{str("ButtonAbort"), str("ButtonOk")}));
    EXPECT_EQ(fit.count(QLatin1Char('\n')), 2) << fit.toStdString();
    grab(screen, "tscalibrator_fitted");
    const calibr &c = screen->calibration();
    // With sameAsTarget the raw and display values are both the target itself, so each can be
    // compared with the list directly.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(c.rawX[i], screen->targets().at(i).x());
        EXPECT_EQ(c.displayY[i], screen->targets().at(i).y());
    }
    const std::vector<int> coefficients(c.coefficients, c.coefficients + 7);
    if (geo.scaleFactorX() == 1.0f && geo.scaleFactorY() == 1.0f) {
        // Single precision leaves ideal data a few units off.
        EXPECT_EQ(coefficients, (std::vector<int>{-8, 65536, 0, -4, 0, 65535, 65536}));
    } else {
        // Other scale factors move the targets and with them the rounding, so a tolerance is used.
        // The scale is 65536: an offset error of 64 is about a thousandth of a pixel, and a factor
        // error of 8 adds about an eighth of a pixel over 1000 units.
        EXPECT_NEAR(coefficients[1], 65536, 8);
        EXPECT_NEAR(coefficients[5], 65536, 8);
        EXPECT_NEAR(coefficients[0], 0, 64);
        EXPECT_NEAR(coefficients[3], 0, 64);
        EXPECT_NEAR(coefficients[2], 0, 8);
        EXPECT_NEAR(coefficients[4], 0, 8);
        EXPECT_EQ(coefficients[6], 65536);
    }

    testing::internal::CaptureStdout();
    QTest::mouseClick(menuButton(screen, "ButtonOk"), Qt::LeftButton);
    const std::string constants = testing::internal::GetCapturedStdout();
    // The printed line has the coefficients in array order, each followed by a space; the file
    // below uses another order.
    QString expectedLine = str("Calibration constants: ");
    for (int v : coefficients)
        expectedLine += QString::number(v) + QLatin1Char(' ');
    EXPECT_EQ(constants, (expectedLine + QLatin1Char('\n')).toStdString());

    // In the file the offset follows the two factors of its axis: entries 1, 2, 0 for x, 4, 5, 3
    // for y, then the scale, entry 6. The terminating zero byte belongs to the file, hence the
    // one-byte array added at the end.
    const QByteArray text = QString::asprintf("%d %d %d %d %d %d %d", coefficients[1], coefficients[2], coefficients[0],
                                              coefficients[4], coefficients[5], coefficients[3], coefficients[6])
                                .toLatin1() +
                            QByteArray(1, '\0');
    // Compares the complete content, so any remainder of the longer file written at the start
    // would show here.
    EXPECT_EQ(readFile(calibFile()), text);
    EXPECT_EQ(modeOf(calibFile()), 0644u);
    EXPECT_EQ(restarts, 1);
    EXPECT_EQ(manager()->getActiveScreen(), opener);
    ASSERT_EQ(opener->results.size(), 1);
    // The result spells "ButtonOK", while the id of the menu button is "ButtonOk". The comparison
    // is case-sensitive, so the two must not be mixed up.
    EXPECT_EQ(opener->results.first().value(str("button")).toString(), str("ButtonOK"));
    // The closed screen is deleted here, and by then the device must have been closed exactly
    // once.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(touch->closeCalls, 1);
    EXPECT_EQ(touch->badReads, 0);
    // The two files are ts.conf and pointercal; a temporary file left over from saving would make
    // it three.
    EXPECT_EQ(QDir(root.filePath(str("etc"))).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

TEST_F(TSCalibratorScreenTest, TheIdealDataGiveTheKnownCoefficients)
{
    // Scale factors 1, no rotation: raw points at the design targets.
    calibr c{};
    const QPoint design[] = {QPoint(60, 60), QPoint(420, 60), QPoint(420, 180), QPoint(60, 180), QPoint(240, 120)};
    for (int i = 0; i < 5; ++i) {
        // Raw and display are equal, so the ideal result is the identity: factors of 65536 on the
        // diagonal and zero elsewhere.
        c.rawX[i] = c.displayX[i] = design[i].x();
        c.rawY[i] = c.displayY[i] = design[i].y();
    }
    testing::internal::CaptureStdout();
    // Called without a screen, as it works on the structure it is given alone; 1 means that a fit
    // was found.
    ASSERT_EQ(TSCalibratorScreen::perform_calibration(&c), 1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::vector<int>(c.coefficients, c.coefficients + 7),
              (std::vector<int>{-8, 65536, 0, -4, 0, 65535, 65536}));
    // The visible text has 27 characters; the length 28 takes in the terminating zero byte.
    // Without the explicit length the array would end before it.
    EXPECT_EQ(TSCalibratorScreen::calibrationText(c), QByteArray("65536 0 -8 0 65535 -4 65536", 28));

    // Raw values whose squares and products leave 32 bits: the fit still
    // finds the map display = raw / 64 - 10.
    calibr wide{};
    // 50000 squared is 2500000000, above the signed 32-bit limit of 2147483647, and the sums over
    // five points are larger still.
    const QPoint raws[] = {QPoint(50000, 40000), QPoint(60000, 41000), QPoint(61000, 52000), QPoint(49000, 53000),
                           QPoint(55000, 47000)};
    for (int i = 0; i < 5; ++i) {
        wide.rawX[i] = raws[i].x();
        wide.rawY[i] = raws[i].y();
        // The integer division cuts off: 50000 / 64 is 781.25, so the display value is 781 - 10 =
        // 771. The points thus lie up to one pixel off the exact map.
        wide.displayX[i] = raws[i].x() / 64 - 10;
        wide.displayY[i] = raws[i].y() / 64 - 10;
    }
    testing::internal::CaptureStdout();
    ASSERT_EQ(TSCalibratorScreen::perform_calibration(&wide), 1);
    testing::internal::GetCapturedStdout();
    // The ideal factor is 65536 / 64 = 1024. The tolerance of 40 allows for the truncated display
    // values; the offsets, entries 0 and 3, are not compared.
    EXPECT_NEAR(wide.coefficients[1], 1024, 40);
    EXPECT_NEAR(wide.coefficients[5], 1024, 40);
    EXPECT_NEAR(wide.coefficients[2], 0, 40);
    EXPECT_NEAR(wide.coefficients[4], 0, 40);
}

TEST_F(TSCalibratorScreenTest, PointsOnOneLineGiveNoFit)
{
    TSCalibratorScreen *screen = openCalibrator();
    ASSERT_NE(screen, nullptr);
    testing::internal::CaptureStdout();
    // Raw points on the line y = x, whatever the targets.
    pressAll(screen, [](const QPoint &p) { return QPoint(p.x() / 4, p.x() / 4); });
    // At scale 1 the raw points have x and y both at 15, 105, 105, 15 and 60. Points on one line
    // cannot fix a map of the plane, so the determinant is zero and the fit is refused.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ts_calibrate: determinant is too small -- 0.000000\n");
    EXPECT_EQ(screen->messageLabel()->text(), str("Kalibrierung: Fehler!"));
    EXPECT_TRUE(screen->crossHair()->isHidden());
    // Saving is not offered after a failed fit, so abort is the only way out and no useless
    // calibration can be written.
    EXPECT_EQ(menuIds(screen), QStringList{str("ButtonAbort")});
    QTest::mouseClick(menuButton(screen, "ButtonAbort"), Qt::LeftButton);
    ASSERT_EQ(opener->results.size(), 1);
    // Abort is recognised by the missing "button" entry; the result itself is still delivered.
    EXPECT_FALSE(opener->results.first().contains(str("button")));
    EXPECT_FALSE(QFile::exists(calibFile()));
    EXPECT_EQ(restarts, 0);
}

TEST_F(TSCalibratorScreenTest, APointWithoutSamplesEndsTheCalibrationAndAbortLeavesTheFile)
{
    // An existing calibration in the form the screen writes: 13 characters and the terminating
    // zero byte make 14.
    writeFile(calibFile(), QByteArray("1 2 3 4 5 6 7", 14));
    TSCalibratorScreen *screen = openCalibrator();
    ASSERT_NE(screen, nullptr);
    // One good point first, so that the failure comes in the middle of a calibration already under
    // way.
    pressTarget(screen, QPoint(100, 100));
    EXPECT_EQ(screen->pointIndex(), 1);
    // The second target: pressed, but the device gives nothing for 400
    // ticks.
    CalibCrossHair *cross = screen->crossHair();
    sendTouchEvent(cross, QEvent::MouseButtonPress);
    // As with the samples, the press accounts for the first tick, so the loop starts at 1. The
    // scripted readings of the first point are used up, so these ticks find nothing.
    for (int i = 1; i < CalibCrossHair::MaxTicks; ++i)
        fire(cross->samplingTimer());
    // A failed point is reported in the same way as a good one, after the release and one more
    // timer signal.
    sendTouchEvent(cross, QEvent::MouseButtonRelease);
    fire(cross->samplingTimer());
    // The index still stands at the one good point, and the cross is hidden rather than moved to a
    // third target.
    EXPECT_EQ(screen->pointIndex(), 1);
    EXPECT_EQ(screen->messageLabel()->text(), str("Kalibrierung: Fehler!"));
    EXPECT_TRUE(cross->isHidden());
    EXPECT_EQ(menuIds(screen), QStringList{str("ButtonAbort")});
    grab(screen, "tscalibrator_failed");

    QTest::mouseClick(menuButton(screen, "ButtonAbort"), Qt::LeftButton);
    EXPECT_EQ(manager()->getActiveScreen(), opener);
    ASSERT_EQ(opener->results.size(), 1);
    EXPECT_EQ(opener->results.first().value(str("screenname")).toString(), str("TSCalibratorScreen"));
    EXPECT_FALSE(opener->results.first().contains(str("button")));
    // Compared byte for byte, including the zero at the end: abort must not rewrite the file, not
    // even with the same numbers.
    EXPECT_EQ(readFile(calibFile()), QByteArray("1 2 3 4 5 6 7", 14));
    EXPECT_EQ(restarts, 0);
}

TEST_F(TSCalibratorScreenTest, WithoutAUsableDeviceTheTargetsStayHiddenAndNothingIsRead)
{
    struct Case {
        const char *what;
        bool scripted;
        bool failOpen;
        const char *message;
        int closes;
    };
    // A device that could not be opened is not closed, hence 0; one that opened but could not be
    // configured must be closed once. For the tslib rows the number is not compared, as there is
    // no scripted device to count.
    const Case cases[] = {
        {"scripted open fails", true, true, "Kein Touch-Gerät gefunden. Die Kalibrierung ist nicht möglich.", 0},
        {"scripted configure fails", true, false,
         "Das Touch-Gerät lässt sich nicht einrichten. Die Kalibrierung ist nicht möglich.", 1},
        {"tslib: no such device", false, true, "Kein Touch-Gerät gefunden. Die Kalibrierung ist nicht möglich.", 0},
        {"tslib: not configurable", false, false,
         "Das Touch-Gerät lässt sich nicht einrichten. Die Kalibrierung ist nicht möglich.", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Results and openings are cleared and a new device made for each row, so counts such as
        // closeCalls start from zero.
        StandIns::reset();
        opener->results.clear();
        touch = std::make_unique<ScriptedTouch>();
        touch->failOpen = c.failOpen;
        // Set for both scripted rows; in the first the open fails already, so the configure result
        // does not come into play.
        touch->configureResult = -1;
        if (!c.scripted) {
            // Without the scripted device the screen goes through tslib, which finds nothing at
            // the configured path in the third row.
            touch.reset();
            // The order of the rows matters: the device file created here stays in the folder, so
            // the row that expects no device has to come before this one.
            if (!c.failOpen) {
                // A plain file opens; an empty tslib configuration loads
                // no module to read it with.
                writeFile(root.filePath(str("dev/input/touchscreen0")), "");
                writeFile(root.filePath(str("etc/ts.conf")), "");
            }
        }
        TSCalibratorScreen *screen = openCalibrator();
        ASSERT_NE(screen, nullptr);
        // The message above the calibration screen.
        StandInScreen *message = activeStandIn();
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->getParameters().value(str("text")).toString(), str(c.message));
        EXPECT_EQ(message->getParameters().value(str("importance")).toInt(), 5);
        // Two empty entries before "ButtonOk" put the button in the third position.
        EXPECT_EQ(message->getParameters().value(str("buttons")).toStringList(),
                  (QStringList{QString(), QString(), str("ButtonOk")}));
        // Closes the message alone; the calibration screen stays open below it until the user
        // aborts.
        message->press(str("ButtonOk"));
        EXPECT_EQ(manager()->getActiveScreen(), screen);
        EXPECT_TRUE(screen->crossHair()->isHidden());
        // The screen behind says the same, not "press the point".
        EXPECT_EQ(screen->findChild<QLabel *>(str("calibrationMessage"))->text(), str(c.message));
        if (touch) {
            // Readings are made available on purpose, so that a count of zero reads shows that the
            // screen did not ask, not that there was nothing to fetch.
            touch->press(10, 10, 30);
            sendTouchEvent(screen->crossHair(), QEvent::MouseButtonPress);
            EXPECT_FALSE(screen->crossHair()->samplingTimer()->isActive());
            sendTouchEvent(screen->crossHair(), QEvent::MouseButtonRelease);
            EXPECT_EQ(touch->reads, 0);
        }
        QTest::mouseClick(menuButton(screen, "ButtonAbort"), Qt::LeftButton);
        ASSERT_EQ(opener->results.size(), 1);
        EXPECT_FALSE(opener->results.first().contains(str("button")));
        // The screen has to be deleted before the close calls are counted, and before the next row
        // opens a new one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (touch) {
            EXPECT_EQ(touch->closeCalls, c.closes);
        }
        EXPECT_FALSE(QFile::exists(calibFile()));
    }
}

TEST_F(TSCalibratorScreenTest, AFailedSaveKeepsTheScreenOpenAndASymbolicLinkIsReplacedNotFollowed)
{
    // The path is a QString and not a literal, because it depends on the temporary folder of the
    // test.
    struct Case {
        const char *what;
        QString file;
        bool saved;
    };
    const QString elsewhere = root.filePath(str("kept"));
    // Known content at the far end of the link: if saving wrote through the link, this text would
    // change.
    writeFile(elsewhere, "the file the link points to");
    const QString link = root.filePath(str("etc/pointercal.link"));
    ASSERT_TRUE(QFile::link(elsewhere, link));
    // A folder of that name cannot be replaced by a file, so the save must fail at the last step
    // although its parent folder exists.
    ASSERT_TRUE(QDir().mkpath(root.filePath(str("etc/pointercal.dir"))));
    // The link comes last, since a successful save turns it into an ordinary file, and the listing
    // checked in the failing rows still expects the link.
    const Case cases[] = {
        {"folder missing", root.filePath(str("nowhere/pointercal")), false},
        {"a folder in its place", root.filePath(str("etc/pointercal.dir")), false},
        {"a link in its place", link, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        opener->results.clear();
        restarts = 0;
        // Takes effect because the screen is opened after the change. The value from before SetUp
        // stays the one that is restored at the end.
        env.set("TSLIB_CALIBFILE", c.file);
        TSCalibratorScreen *screen = openCalibrator();
        ASSERT_NE(screen, nullptr);
        calibrateAndSave(screen);
        if (c.saved) {
            EXPECT_EQ(restarts, 1);
            EXPECT_EQ(opener->results.size(), 1);
            EXPECT_FALSE(QFileInfo(c.file).isSymLink());
            // The screen has closed but is still there to be asked, as its deletion is deferred
            // until the posted events are sent at the end of the loop.
            EXPECT_EQ(readFile(c.file), TSCalibratorScreen::calibrationText(screen->calibration()));
            EXPECT_EQ(readFile(elsewhere), QByteArray("the file the link points to"));
        } else {
            EXPECT_EQ(manager()->getActiveScreen(), screen);
            EXPECT_EQ(screen->messageLabel()->text(), str("Kalibrierung: Fehler!"));
            EXPECT_EQ(restarts, 0);
            // No result yet, because the screen is still open. The listing that follows takes
            // files only, so the folder "pointercal.dir" does not appear in it.
            EXPECT_TRUE(opener->results.isEmpty());
            // No temporary file left behind.
            EXPECT_EQ(QDir(root.filePath(str("etc"))).entryList(QDir::Files | QDir::Hidden | QDir::System),
                      (QStringList{str("pointercal.link"), str("ts.conf")}));
            // Clears the screen away, so that the next row starts again from the opener.
            QTest::mouseClick(menuButton(screen, "ButtonAbort"), Qt::LeftButton);
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(TSCalibratorScreenTest, ANewFileIsReadableByAllWhateverTheUmask)
{
    // This mask takes away the rights of group and others: a file created with 0666 would end up
    // as 0600. Getting 0644 means that the rights are set explicitly and not left to creation.
    const mode_t old = umask(077);
    TSCalibratorScreen *screen = openCalibrator();
    ASSERT_NE(screen, nullptr);
    calibrateAndSave(screen);
    // The mask belongs to the whole process, so it is put back for the tests that follow.
    umask(old);
    EXPECT_EQ(modeOf(calibFile()), 0644u);
}

TEST_F(TSCalibratorScreenTest, WithoutTheEnvironmentTheDefaultsLieBelowTheScannerRoot)
{
    // Undoes what SetUp set, so the built-in paths apply, still below SCANNER_ROOT and so inside
    // the temporary folder.
    env.unset("TSLIB_CALIBFILE");
    env.unset("TSLIB_TSDEVICE");
    EXPECT_EQ(touchDevicePath(), root.path() + str("/dev/touchscreen/ucb1x00"));
    EXPECT_EQ(touchCalibrationPath(), root.path() + str("/etc/pointercal"));
    TSCalibratorScreen *screen = openCalibrator();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(touch->openedPaths, QStringList{root.path() + str("/dev/touchscreen/ucb1x00")});
    calibrateAndSave(screen);
    EXPECT_TRUE(QFile::exists(root.path() + str("/etc/pointercal")));

    // Without a root the defaults start at "/". From here on only the strings are compared and no
    // screen is opened, since that would use the real paths of the machine.
    env.unset("SCANNER_ROOT");
    EXPECT_EQ(touchDevicePath(), str("/dev/touchscreen/ucb1x00"));
    EXPECT_EQ(touchCalibrationPath(), str("/etc/pointercal"));
}

} // namespace
