// The self-tests that "-unittest=" plays against the running user interface,
// each through Qt's test runner (QTest::qExec), which calls the private slot
// test(): TestExecuter for a JSON step file (name ending ".test"),
// TestScriptExecuter for a script. Every failed check is a failed
// verification of the test runner (statement, message, source line); it
// ends the step or the script call it happens in, never the program.
//
// A step file is one JSON object whose "steps" array lists the steps:
//   {"mode": "TEST_CLICK_BUTTON", "action": "ButtonOk", "ifLang": "de,en",
//    "ifOS": "linux", "checkLabels": [...], "checkLabelsNot": [...],
//    "checkButtons": [...], "checkButtonsNot": [...], "checkProps":
//    ["key=value"], "checkScreenName": "...", "checkScreenHeadline": "..."}
// A step with an unknown mode refuses the whole file before anything runs.
// The step "TEST_FOREACH_LANGUAGE" ("de,en") plays the list once per
// language. In "action", "$prop(key)" is the property's value (shell-quoted
// in a command of TEST_SYSTEM), "$lang()" the pass's language and "$sep()"
// "/". Every step waits 300 ms first while the event loop runs on.
//
// Both runners record screenshots into a folder: per shot the picture
// "<nnn>_<name>_<language>.png", its description ".txt" and a block of the
// index page "screenshots.html"; a scroll-list recording shots every page
// of the screen's first list and, recursively, every screen its rows open.
//
// The script runner evaluates the file as ECMAScript with itself as the
// global object "test" (the public slots below) and the globals
// MODE_VISIBLE, MODE_INVISIBLE, MODE_OBJECTNAME, MODE_TEXT and SEP;
// test.verify(false, text) fails the test and stops the script, and so
// does an uncaught script error (with its text and line). Once the program
// is ending (BaseApplication::exitProgram) neither runner plays further.
// Checks, clicks, queries and screenshots concern the screen the user sees:
// the top-most screen (an alarm screen) while it is shown, else the active.
//
// Event-loop thread only.
#pragma once

#include <QFile>
#include <QJSEngine>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

class BaseScreen;
class LanguageManager;
class PropertyDatabase;
class ScreenManager;

// The platform of the build.
bool isWindows();
bool isLinux();

// Lets the event loop run for ms milliseconds (pending events, then 10 ms
// of sleep, until the time has passed).
void waitProcessingEvents(int ms);

// Writers of the screenshot descriptions. Lines end in "\r\n", texts are
// UTF-8; the HTML writers escape every text they are given.
void writeString(QFile &file, const QString &text);
void writeNewLine(QFile &file);
void writeListToFile(QFile &file, const QString &title, const QStringList &list);
void writeListToHtmlFile(QFile &file, const QString &title, const QStringList &list, const QString &language,
                         bool withObjectName);
void writeHtmlFile(QFile &file, BaseScreen *screen, const QString &stem, const QString &language, bool withObjectName);
void writeTextFile(BaseScreen *screen, const QString &path);
// "    name=text" per position of the longer list; positions where both
// are empty are dropped.
QStringList mergeLists(const QStringList &names, const QStringList &texts);
QStringList getVisibleLabel(BaseScreen *screen);
QStringList getInvisibleLabel(BaseScreen *screen);
QStringList getVisibleButton(BaseScreen *screen);
QStringList getInvisibleButton(BaseScreen *screen);

// The screenshot folder, counter and index page that both runners share;
// the runner's kind decides where they differ.
class ScreenshotRecorder {
public:
    struct Kind {
        bool strict;          // a missing screen or an empty picture fails
        bool allLevels;       // the folder is made with its missing parents
        const char *pageName; // name of a list page, %1 its number
        int openedWait;       // extra wait after a row opened a screen
    };

    explicit ScreenshotRecorder(const Kind &kind) : m_kind(kind) {}
    virtual ~ScreenshotRecorder() = default;

protected:
    // Starts the folder and its index page (an open one is closed first).
    void startFolder(const QString &folder);
    // One shot of the screen: picture, description, index block.
    void shot(BaseScreen *screen, const QString &name, bool withNames);
    // The scroll-list recording of the active screen, names prefixed.
    void recordScrollList(const QString &prefix);
    // The closing line of the index page, then closes it.
    void closeIndexPage();

    QString currentLanguage;
    QString screenshotDir;
    int screenshotCounter = 0;
    bool withObjectName = false;
    QFile htmlFile;

private:
    void recordScreen(BaseScreen *screen, const QString &prefix);

    Kind m_kind;
};

struct TestStep {
    enum Mode {
        TEST_NON = 0,
        TEST_CHECK = 1,
        TEST_CLICK_BUTTON = 2,
        TEST_CHANGE_LANGUAGE = 3,
        TEST_SCREENSHOT = 4,
        TEST_FOREACH_LANGUAGE = 5,
        TEST_SYSTEM = 6,
        TEST_SETPROP = 7,
        TEST_SCREENSHOT_SCROLLLIST = 8,
        TEST_SCREENSHOT_DIR = 9,
        TEST_SCREENSHOT_WITHOBJECTNAME = 10
    };

    int mode = TEST_NON;
    QString action;
    QString ifLang;
    QString ifOS;
    QStringList checkLabels;
    QStringList checkButtons;
    QStringList checkLabelsNot;
    QStringList checkButtonsNot;
    QStringList checkProps;
    QString checkScreenName;
    QString checkScreenHeadline;

    // The mode of a name ("TEST_CHECK"); TEST_NON for any other text.
    static int modeOfName(const QString &name);
};

class TestExecuter : public QObject, public ScreenshotRecorder {
    Q_OBJECT

public:
    TestExecuter(const QString &fileName, QObject *parent);

    // Loads the step file and, when it is valid, plays it.
    void execute(const QString &fileName);
    // Plays every language pass.
    void execute(const QVector<TestStep> &steps);

    void replace(TestStep &step);
    // Replaces every opening ... closing stretch by what the member gives
    // for the text between; true when anything was replaced.
    bool replace(QString &text, const QString &opening, const QString &closing,
                 QString (TestExecuter::*value)(const QString &));
    QString getPropertyValue(const QString &key);
    QString getLanguage(const QString &);
    QString getSeparator(const QString &);
    void changeLanguage(const QString &lang);

    void actionCheck(const TestStep &step, int index);
    void actionClickButton(const TestStep &step, int index);
    void actionChangeLanguage(const TestStep &step, int index);
    void actionScreenshot(const TestStep &step, int index);
    void actionSystem(const TestStep &step, int index);
    void actionSetProp(const TestStep &step, int index);
    void actionScreenshotScrollList(const TestStep &step, int index);
    void actionScreenshotDir(const TestStep &step, int index);

    void saveSnapshot(BaseScreen *screen, const QString &name, bool withObjectName);
    void screenshotScrollList(const QString &prefix);

private slots:
    void test();

private:
    // A path taken from a property value must not leave the folder.
    bool pathFromPropertyIsSafe(int index);
    // Runs the step's operation; false ends the run.
    bool dispatch(const TestStep &step, int index);

    QString testFile;
    QStringList languages;
    // Set by replace(): a "$prop(" value held "/" or "..".
    bool m_propertyPath = false;
    // Set by replace() for a command: "$prop(" values are shell-quoted.
    bool m_quoteProperties = false;
};

class TestScriptExecuter : public QObject, public ScreenshotRecorder {
    Q_OBJECT

public:
    TestScriptExecuter(const QString &fileName, QObject *parent);

    void saveScreenshot(BaseScreen *screen, const QString &name, bool withObjectName);
    void screenshotScrollList(const QString &prefix);

public slots:
    void verify(bool cond, QString text = QString());
    QString translateCommon(QString txt);
    QString getScreenName();
    QString getScreenHeadline();
    QStringList getAllLabelTexts(int mode = 1);
    QStringList getAllButtonTexts(int mode = 1);
    void clickButton(QString buttonText);
    void changeLanguage(QString locale);
    void screenshot(QString filename);
    void screenshotInit(QString dirname, bool withObjectName = false);
    QString getProp(QString key);
    bool setProp(QString key, QString value);
    void system(QString cmd);
    void screenshotScrollList();
    bool isWindows();
    bool isLinux();
    void clearScreenshotCounter();
    void sleep(int msTime);

private slots:
    void test();

private:
    // Stops the script once the program is ending (BaseApplication::exitProgram).
    void stopWhenEnding();

    QString testFile;
    QJSEngine engine;
    PropertyDatabase *database;
    ScreenManager *screenManager;
    LanguageManager *languageManager;
    // verify() stopped the script.
    bool m_stopped = false;
};
