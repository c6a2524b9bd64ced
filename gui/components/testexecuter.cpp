/*
 * Plays recorded user interface tests against the running program and documents its screens on the
 * way. TestExecuter reads a JSON list of steps and replays it once per language;
 * TestScriptExecuter runs a JavaScript that drives the same operations through an object named
 * test. Both build on ScreenshotRecorder, which writes a picture and a text file per shot and adds
 * a section to one HTML page per folder. The folder, the counter, the language and the object name
 * switch are kept between calls, so a folder has to be started before the first shot. Failures are
 * reported through QTest::qVerify.
 */
#include "testexecuter.h"

#include <cstdlib>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmap>
#include <QPointer>
#include <QTest>
#include <QThread>

#include "baseapplication.h"
#include "basescreen.h"
#include "languagemanager.h"
#include "propertydatabase.h"
#include "screenmanager.h"
#include "scrolllist.h"

// A failed check: reports the statement and the message, then returns from
// the calling operation.
#define TEST_CHECK_THAT(condition, statement, message)                                                                 \
    do {                                                                                                               \
        if (!QTest::qVerify(static_cast<bool>(condition), statement, qPrintable(message), __FILE__, __LINE__))         \
            return;                                                                                                    \
    } while (false)

namespace {

// The output files are opened without QIODevice::Text, so these two characters reach the disk
// unchanged on every platform.
const QString LineEnd = QStringLiteral("\r\n");
// How long a check that names its screen waits for it.
const int ScreenWaitMs = 5000;

// The recorder follows opened and closed screens with this one, so an alarm screen lying on top is
// not mistaken for a screen that a row has opened.
BaseScreen *activeScreen()
{
    return ScreenManager::getInstance()->getActiveScreen();
}

// The screen the user sees and taps: the top-most one (an alarm screen)
// while it is shown, else the active one.
BaseScreen *shownScreen()
{
    ScreenManager *manager = ScreenManager::getInstance();
    BaseScreen *topMost = manager->getTopMostScreen();
    // A top-most screen that exists but is hidden does not count. The result can still be null,
    // which is why the callers test it.
    return topMost && topMost->isVisible() ? topMost : manager->getActiveScreen();
}

QString translated(const QString &text)
{
    return LanguageManager::getInstance()->translateCommon(text);
}

// Keeps count and order of the texts. actionCheck needs that, because it finds a label's value at
// the position after its name.
QStringList translated(const QStringList &texts)
{
    QStringList out;
    out.reserve(texts.size());
    for (const QString &text : texts)
        out.append(translated(text));
    return out;
}

void writeLine(QFile &file, const QString &text)
{
    writeString(file, text);
    writeNewLine(file);
}

QString infoText(BaseScreen *screen)
{
    // isVisible() is false as well when a parent of the area is hidden. The dash keeps the line
    // filled when there is no info to show.
    const QWidget *info = screen->findChild<QWidget *>(QStringLiteral("infoArea"));
    return info && info->isVisible() ? screen->getInfoText() : QStringLiteral("-");
}

// The text form of a JSON value: a number or a boolean as its text.
QString jsonText(const QJsonValue &value)
{
    // 5 becomes "5" and true becomes "true". A missing key or null gives an empty text, which the
    // step code reads as "not set".
    return value.toVariant().toString();
}

// A JSON list of texts; one text counts as a list of one.
QStringList jsonTexts(const QJsonValue &value)
{
    // A missing key gives an empty list, so the check that belongs to it is skipped. A single "OK"
    // is treated like ["OK"].
    if (!value.isArray())
        return value.isUndefined() || value.isNull() ? QStringList() : QStringList(jsonText(value));
    QStringList texts;
    for (const QJsonValue &item : value.toArray())
        texts.append(jsonText(item));
    return texts;
}

// The value as one word of a POSIX shell: in single quotes, a quote inside
// written '\''.
QString shellQuoted(QString value)
{
    // Example: it's becomes 'it'\''s'. The first quote ends the quoted part, \' adds a literal
    // quote, and the next one opens a new quoted part.
    value.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + value + QLatin1Char('\'');
}

void runShell(const QString &command)
{
    // Blocks until the command has ended, and no events are processed meanwhile. The status is
    // only logged: a failing command does not fail the test.
    const int status = std::system(command.toUtf8().constData());
    qDebug() << "system" << command << "ended with" << status;
}

// Changes the value of an existing property. The result tells whether the key was found, not
// whether the value changed: a Fixed property keeps its value and still gives true.
bool storeProperty(const QString &key, const QString &value)
{
    PropertyDatabase *db = PropertyDatabase::getInstance();
    GenericValueRecord record = db->find(key);
    if (record.id < 0) {
        db->update(record); // refused by the database with its own note
        return false;
    }
    // A Fixed record is passed to update() with its old value.
    if (record.modifier != ZQUi::Fixed)
        record.value = value;
    db->update(record);
    return true;
}

} // namespace

bool isWindows()
{
#ifdef Q_OS_WIN
    return true;
#else
    return false;
#endif
}

bool isLinux()
{
#ifdef Q_OS_LINUX
    return true;
#else
    return false;
#endif
}

// Keeps the program alive for at least ms milliseconds. Event handlers run inside this call and
// may close or delete screens, so a caller that goes on using a screen afterwards must watch it
// with a QPointer or ask for it again.
void waitProcessingEvents(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        // processEvents() returns as soon as nothing is pending, so the loop repeats it until the
        // time is over. The short sleep keeps the loop from using a full processor core.
        QCoreApplication::processEvents(QEventLoop::AllEvents, ms);
        QThread::msleep(10);
    }
    // A button the step before pressed is released first: on a busy machine
    // its click comes later than the pause (at most a minute more).
    while (BaseScreen::clickHeld() && clock.elapsed() < ms + 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(5);
    }
    // Handles what was posted during the last sleep. With ms = 0 the first loop does not run at
    // all, and this call still gives one round of events.
    QCoreApplication::processEvents();
}

// ---------------------------------------------------------------- writers

void writeString(QFile &file, const QString &text)
{
    // A file that is not open is passed over silently. If the HTML page could not be created, or
    // no folder was started, the writers above this one need no check of their own.
    if (file.isOpen())
        file.write(text.toUtf8());
}

void writeNewLine(QFile &file)
{
    writeString(file, LineEnd);
}

void writeListToFile(QFile &file, const QString &title, const QStringList &list)
{
    writeLine(file, title);
    for (const QString &entry : list)
        writeLine(file, entry);
}

// Writes the entries made by mergeLists as a table. Without object names the table has the text
// column only. An empty list still gets its title and an empty table.
void writeListToHtmlFile(QFile &file, const QString &title, const QStringList &list, const QString &language,
                         bool withObjectName)
{
    writeLine(file, QStringLiteral("<t><b>") + title.toHtmlEscaped() + QStringLiteral("</b></t><br/>"));
    writeLine(file, QStringLiteral("<table border=\"1\">"));
    if (!list.isEmpty()) {
        const QString textHeader = QStringLiteral("<td><t><b>Text (") + language.toHtmlEscaped() +
                                   QStringLiteral(")</b></t><br/></td></tr>");
        if (withObjectName)
            writeLine(file, QStringLiteral("<tr><td><t><b>ObjectName</b></t><br/></td>") + textHeader);
        else
            writeLine(file, textHeader);
        for (const QString &entry : list) {
            // The first '=' divides name and text, so a text may contain more of them: "title=a=b"
            // gives the name "title" and the text "a=b".
            const qsizetype at = entry.indexOf(QLatin1Char('='));
            if (at < 0)
                continue;
            const QString name = entry.left(at).toHtmlEscaped();
            const QString text = entry.mid(at + 1).toHtmlEscaped();
            if (withObjectName)
                writeString(file, QStringLiteral("<tr><td><t>") + name + QStringLiteral("</t><br/></td><td><t>") +
                                      text + QStringLiteral("</t><br/></td></tr>"));
            else if (!text.isEmpty())
                writeString(file, QStringLiteral("<td><t>") + text + QStringLiteral("</t><br/></td></tr>"));
            writeNewLine(file);
        }
    }
    writeLine(file, QStringLiteral("</table>"));
    writeLine(file, QStringLiteral("<br/>"));
}

// Appends the section of one screenshot to the page that is already open; head and end of the page
// come from startFolder and closeIndexPage. Invisible labels and buttons are listed only together
// with object names.
void writeHtmlFile(QFile &file, BaseScreen *screen, const QString &stem, const QString &language, bool withObjectName)
{
    const QString escapedStem = stem.toHtmlEscaped();
    writeLine(file, QStringLiteral("<h1>%1</h1><br/>").arg(escapedStem));
    // The picture is named without a folder because it lies beside the page. The folder can be
    // moved as a whole.
    writeLine(file, QStringLiteral("<img src=\"%1.png\"/><br/><br/><br/>").arg(escapedStem));
    const QList<QPair<const char *, QString>> items{{"Screenname: ", screen->getScreenName()},
                                                    {"Headline: ", screen->getScreenHeadline()},
                                                    {"Info: ", infoText(screen)},
                                                    {"Help: ", screen->getHelpText()}};
    for (const auto &item : items)
        writeLine(file, QStringLiteral("<t><b>") + QLatin1String(item.first) + QStringLiteral("</b>") +
                            item.second.toHtmlEscaped() + QStringLiteral("</t><br/>"));
    writeLine(file, QStringLiteral("<br/>"));
    writeListToHtmlFile(file, QStringLiteral("Labels (visible):"), getVisibleLabel(screen), language, withObjectName);
    if (withObjectName)
        writeListToHtmlFile(file, QStringLiteral("Labels (invisible):"), getInvisibleLabel(screen), language, true);
    writeListToHtmlFile(file, QStringLiteral("Buttons (visible):"), getVisibleButton(screen), language, withObjectName);
    if (withObjectName)
        writeListToHtmlFile(file, QStringLiteral("Buttons (invisible):"), getInvisibleButton(screen), language, true);
    writeLine(file, QStringLiteral("</br></br></br><hr/></br>"));
}

// Writes the description of one screen into a file of its own, replacing an older one. Unlike the
// HTML section it lists the invisible elements in every case. A file that cannot be opened is only
// a warning, and the test goes on.
void writeTextFile(BaseScreen *screen, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qWarning() << "writeTextFile: cannot write" << path;
        return;
    }
    writeLine(file, QStringLiteral("Screenname: ") + screen->getScreenName());
    writeLine(file, QStringLiteral("Headline: ") + screen->getScreenHeadline());
    writeLine(file, QStringLiteral("Info: ") + infoText(screen));
    writeLine(file, QStringLiteral("Help: ") + screen->getHelpText());
    writeNewLine(file);
    const QList<QPair<const char *, QStringList>> lists{{"Labels (visible):", getVisibleLabel(screen)},
                                                        {"Labels (invisible):", getInvisibleLabel(screen)},
                                                        {"Buttons (visible):", getVisibleButton(screen)},
                                                        {"Buttons (invisible):", getInvisibleButton(screen)}};
    for (const auto &list : lists) {
        writeListToFile(file, QLatin1String(list.first), list.second);
        writeNewLine(file);
    }
}

// Joins two lists by position into lines such as "    name=text". The four spaces are part of each
// entry and so appear in the text file as an indent.
QStringList mergeLists(const QStringList &names, const QStringList &texts)
{
    QStringList merged;
    const qsizetype count = std::max(names.size(), texts.size());
    for (qsizetype i = 0; i < count; ++i) {
        // value(i) gives an empty text beyond the end, so the shorter list needs no bounds check.
        // Names {"a", ""} with texts {"X", "", "Z"} give "    a=X" and "    =Z"; the middle pair
        // is empty on both sides and is dropped.
        const QString name = names.value(i);
        const QString text = texts.value(i);
        if (!name.isEmpty() || !text.isEmpty())
            merged.append(QStringLiteral("    ") + name + QLatin1Char('=') + text);
    }
    return merged;
}

// Names and texts come from two separate queries and are matched by position alone. Both queries
// must therefore list the labels in the same order, with nothing happening to the screen in
// between.
QStringList getVisibleLabel(BaseScreen *screen)
{
    return mergeLists(screen->getAllLabelTexts(BaseScreen::TEXTS_VISIBLE | BaseScreen::TEXTS_NAME),
                      screen->getAllLabelTexts(BaseScreen::TEXTS_VISIBLE | BaseScreen::TEXTS_TEXT));
}

QStringList getInvisibleLabel(BaseScreen *screen)
{
    return mergeLists(screen->getAllLabelTexts(BaseScreen::TEXTS_INVISIBLE | BaseScreen::TEXTS_NAME),
                      screen->getAllLabelTexts(BaseScreen::TEXTS_INVISIBLE | BaseScreen::TEXTS_TEXT));
}

// The same pairing as for labels, with the same need for an equal order in both queries.
QStringList getVisibleButton(BaseScreen *screen)
{
    return mergeLists(screen->getAllButtonTexts(BaseScreen::TEXTS_VISIBLE | BaseScreen::TEXTS_NAME),
                      screen->getAllButtonTexts(BaseScreen::TEXTS_VISIBLE | BaseScreen::TEXTS_TEXT));
}

QStringList getInvisibleButton(BaseScreen *screen)
{
    return mergeLists(screen->getAllButtonTexts(BaseScreen::TEXTS_INVISIBLE | BaseScreen::TEXTS_NAME),
                      screen->getAllButtonTexts(BaseScreen::TEXTS_INVISIBLE | BaseScreen::TEXTS_TEXT));
}

// ---------------------------------------------------------------- recorder

void ScreenshotRecorder::startFolder(const QString &folder)
{
    // Later shots go into this folder. The counter is left alone, so numbering goes on from the
    // previous folder unless the caller resets it.
    screenshotDir = folder;
    if (m_kind.allLevels)
        QDir().mkpath(folder);
    else
        QDir().mkdir(folder);
    // A QFile must be closed before it gets another name. Closing one that was never opened does
    // nothing.
    htmlFile.close();
    htmlFile.setFileName(folder + QStringLiteral("/screenshots.html"));
    // Without the page the pictures and text files are still written; only the HTML sections are
    // dropped by writeString.
    if (!htmlFile.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qWarning() << "screenshots: cannot write" << htmlFile.fileName();
    writeLine(htmlFile, QStringLiteral("<html><head/><body><meta http-equiv=\"Content-Type\" content=\"text/html; "
                                       "charset=utf-8\" />"));
}

// Saves the picture, the text file and the HTML section of one screen. In strict mode a missing
// screen or an empty picture fails the test; otherwise a missing screen is ignored and an empty
// picture only costs the .png file.
void ScreenshotRecorder::shot(BaseScreen *screen, const QString &name, bool withNames)
{
    if (m_kind.strict)
        TEST_CHECK_THAT(screen, "screen", QStringLiteral("no active screen"));
    if (!screen)
        return;
    // Without a folder the files would land in the root of the file system.
    TEST_CHECK_THAT(!screenshotDir.isEmpty(), "!screenshotDir.isEmpty()",
                    QStringLiteral("no screenshot folder for %1").arg(name));
    // A window grab offscreen may come back empty; the widget paints itself.
    const QPixmap pixmap = screen->grab();
    if (m_kind.strict)
        TEST_CHECK_THAT(!pixmap.isNull(), "!pixmap.isNull()", QStringLiteral("Pixmap is Null!"));
    // Counted up before use, so the first shot after a reset has number 001.
    ++screenshotCounter;
    // Counter 1, name "main" and language "de" give "001_main_de". The name is added outside the
    // format call, so a percent sign in it is not read as a format. Without a language the stem
    // ends in an underscore.
    const QString stem = QString::asprintf("%03d_", screenshotCounter) + name + QLatin1Char('_') + currentLanguage;
    const QString path = screenshotDir + QLatin1Char('/') + stem;
    if (!pixmap.isNull() && !pixmap.save(path + QStringLiteral(".png")))
        qWarning() << "screenshots: cannot write" << path + QStringLiteral(".png");
    writeTextFile(screen, path + QStringLiteral(".txt"));
    writeHtmlFile(htmlFile, screen, stem, currentLanguage, withNames);
    // Puts the section on disk at once, so the page holds the shots taken so far even if the
    // program ends before the page is closed.
    htmlFile.flush();
}

void ScreenshotRecorder::recordScrollList(const QString &prefix)
{
    BaseScreen *screen = activeScreen();
    if (m_kind.strict)
        TEST_CHECK_THAT(screen, "screen", QStringLiteral("no active screen!"));
    if (!screen)
        return;
    TEST_CHECK_THAT(!screenshotDir.isEmpty(), "!screenshotDir.isEmpty()",
                    QStringLiteral("no screenshot folder for the scroll list of %1").arg(screen->getScreenName()));
    recordScreen(screen, prefix);
}

// Takes the first page, scrolls through the rest of the list, then clicks the rows one by one and
// does the same for each screen that a row opens. The recursion ends at screens without a list or
// whose rows open nothing.
void ScreenshotRecorder::recordScreen(BaseScreen *screen, const QString &prefix)
{
    // The page number is put into the pattern: "a%1.png" gives "a0.png" for the first page, and
    // shot adds counter and language around it.
    const QString page = QString::fromLatin1(m_kind.pageName);
    shot(screen, prefix + page.arg(0), withObjectName);
    const QPointer<ScrollList> list = screen->findChild<ScrollList *>();
    if (!list)
        return;
    // The raw pointer screen stays in use below, but only after self has shown that the screen
    // still exists.
    const QPointer<BaseScreen> self(screen);
    const int pages = list->getNumberOfPages();
    // Page 0 is already taken. With three pages the button is clicked twice, giving pages 1 and 2.
    // A screen or list that disappears ends the loop.
    for (int p = 1; p < pages && self && list; ++p) {
        screen->clickButton(QStringLiteral("barDown"), 100);
        waitProcessingEvents(200);
        if (self)
            shot(screen, prefix + page.arg(p), withObjectName);
    }
    // A click may rebuild the rows or close the screen: watch them.
    QList<QPointer<QAbstractButton>> rows;
    if (self && list)
        for (QAbstractButton *button : list->buttons())
            rows.append(button);
    // k counts the rows as they were collected, including those that have vanished or open
    // nothing. The number in a file name is thus the position of the row, and gaps are normal.
    for (int k = 0; k < rows.size() && self; ++k) {
        if (!rows.at(k))
            continue;
        BaseScreen::animateClick(rows.at(k), 10);
        waitProcessingEvents(200);
        BaseScreen *opened = activeScreen();
        // The row changed nothing or acted within the same screen, so there is nothing to descend
        // into.
        if (!self || !opened || opened == screen)
            continue;
        // Extra time for the opened screen to fill: 0 for step files, 400 ms for scripts.
        if (m_kind.openedWait > 0)
            waitProcessingEvents(m_kind.openedWait);
        // Asked again because the wait may have closed or replaced the opened screen. The prefix
        // grows with the depth: row 2 gives "e2_", and row 0 of the screen opened there gives
        // "e2_e0_".
        if (BaseScreen *child = activeScreen(); child && child != screen && self)
            recordScreen(child, prefix + QStringLiteral("e%1_").arg(k));
        // Goes back to the list before the next row is clicked, closing whatever the row has left
        // open above it.
        if (self && activeScreen() && activeScreen() != screen)
            ScreenManager::getInstance()->closeScreensToScreen(activeScreen(), screen, QVariantMap());
    }
}

// After this, HTML sections are dropped until startFolder opens a page again. Without an open page
// the call has no effect.
void ScreenshotRecorder::closeIndexPage()
{
    writeLine(htmlFile, QStringLiteral("</body></html>"));
    htmlFile.close();
}

// ---------------------------------------------------------------- step files

int TestStep::modeOfName(const QString &name)
{
    // The position in this list is the numeric value of the mode, so the order must match the
    // enumeration of TestStep. A new mode has to be entered at the same place in both.
    static const QStringList names{QStringLiteral("TEST_NON"),
                                   QStringLiteral("TEST_CHECK"),
                                   QStringLiteral("TEST_CLICK_BUTTON"),
                                   QStringLiteral("TEST_CHANGE_LANGUAGE"),
                                   QStringLiteral("TEST_SCREENSHOT"),
                                   QStringLiteral("TEST_FOREACH_LANGUAGE"),
                                   QStringLiteral("TEST_SYSTEM"),
                                   QStringLiteral("TEST_SETPROP"),
                                   QStringLiteral("TEST_SCREENSHOT_SCROLLLIST"),
                                   QStringLiteral("TEST_SCREENSHOT_DIR"),
                                   QStringLiteral("TEST_SCREENSHOT_WITHOBJECTNAME")};
    const qsizetype at = names.indexOf(name);
    // An unknown or missing mode becomes TEST_NON, which the reader of the step file reports as a
    // failure.
    return at < 0 ? TEST_NON : int(at);
}

TestExecuter::TestExecuter(const QString &fileName, QObject *parent)
    : QObject(parent), ScreenshotRecorder(Kind{true, false, "a%1.png", 0}), testFile(fileName)
{}

void TestExecuter::test()
{
    execute(testFile);
}

// Reads the whole file before anything is played, so one entry with an unknown mode fails the test
// without a single step having run.
void TestExecuter::execute(const QString &fileName)
{
    qDebug() << "TestExecuter::execute" << fileName;
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
    // A parse error leaves the document empty: no steps.
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    QVector<TestStep> steps;
    const QJsonArray list = root.value(QLatin1String("steps")).toArray();
    for (const QJsonValue &item : list) {
        const QJsonObject object = item.toObject();
        TestStep testStep;
        testStep.mode = TestStep::modeOfName(jsonText(object.value(QLatin1String("mode"))));
        testStep.action = jsonText(object.value(QLatin1String("action")));
        testStep.ifLang = jsonText(object.value(QLatin1String("ifLang")));
        testStep.ifOS = jsonText(object.value(QLatin1String("ifOS")));
        testStep.checkLabels = jsonTexts(object.value(QLatin1String("checkLabels")));
        testStep.checkButtons = jsonTexts(object.value(QLatin1String("checkButtons")));
        testStep.checkLabelsNot = jsonTexts(object.value(QLatin1String("checkLabelsNot")));
        testStep.checkButtonsNot = jsonTexts(object.value(QLatin1String("checkButtonsNot")));
        testStep.checkProps = jsonTexts(object.value(QLatin1String("checkProps")));
        testStep.checkScreenName = jsonText(object.value(QLatin1String("checkScreenName")));
        testStep.checkScreenHeadline = jsonText(object.value(QLatin1String("checkScreenHeadline")));
        TEST_CHECK_THAT(testStep.mode != TestStep::TEST_NON, "testStep.mode != TEST_NON", QString());
        // This entry is a setting and not a step: it holds for the whole list wherever it stands,
        // and a later one replaces an earlier one. The parts are not trimmed, so "de, en" gives
        // the second language a leading blank.
        if (testStep.mode == TestStep::TEST_FOREACH_LANGUAGE)
            languages = testStep.action.split(QLatin1Char(','), Qt::KeepEmptyParts);
        else
            steps.append(testStep);
    }
    // One empty entry makes one pass in the language that is already set.
    if (languages.isEmpty())
        languages = QStringList(QString());
    // Also catches the file that could not be parsed, since that leaves no steps.
    QVERIFY(steps.size());
    execute(steps);
}

// Plays the complete list once for each language. The pauses before the language change and before
// each step let the effects of the previous step finish.
void TestExecuter::execute(const QVector<TestStep> &steps)
{
    for (const QString &language : std::as_const(languages)) {
        waitProcessingEvents(300);
        changeLanguage(language);
        // Numbers start again in each language. The files still differ because the language is
        // part of their names.
        screenshotCounter = 0;
        for (int i = 0; i < steps.size(); ++i) {
            waitProcessingEvents(300);
            if (BaseApplication::exitRequested()) {
                qDebug() << "the program is ending: step" << i << "and the following ones are not played";
                return;
            }
            // Works on a copy: replace() overwrites the action, and the next language needs the
            // placeholders again.
            TestStep step = steps.at(i);
            replace(step);
            // The list is compared entry by entry, so "de,en" matches "de" but not "d". In the
            // pass without a language, a step limited to "de" is skipped.
            if (!step.ifLang.isEmpty() &&
                !step.ifLang.split(QLatin1Char(','), Qt::KeepEmptyParts).contains(currentLanguage))
                continue;
            // Only "win" and "linux" are known here. Any other text skips the step on every
            // platform.
            if (!step.ifOS.isEmpty() && !((step.ifOS == QLatin1String("win") && ::isWindows()) ||
                                          (step.ifOS == QLatin1String("linux") && ::isLinux())))
                continue;
            if (!dispatch(step, i))
                return;
        }
        closeIndexPage();
    }
}

// Calls the action of the step. A check that fails inside an action returns from that action only,
// so the result is still true and the following steps are played. False comes only from a mode
// that has no action here.
bool TestExecuter::dispatch(const TestStep &step, int index)
{
    switch (step.mode) {
    case TestStep::TEST_CHECK:
        actionCheck(step, index);
        return true;
    case TestStep::TEST_CLICK_BUTTON:
        actionClickButton(step, index);
        return true;
    case TestStep::TEST_CHANGE_LANGUAGE:
        actionChangeLanguage(step, index);
        return true;
    case TestStep::TEST_SCREENSHOT:
        actionScreenshot(step, index);
        return true;
    case TestStep::TEST_SYSTEM:
        actionSystem(step, index);
        return true;
    case TestStep::TEST_SETPROP:
        actionSetProp(step, index);
        return true;
    case TestStep::TEST_SCREENSHOT_SCROLLLIST:
        actionScreenshotScrollList(step, index);
        return true;
    case TestStep::TEST_SCREENSHOT_DIR:
        actionScreenshotDir(step, index);
        return true;
    case TestStep::TEST_SCREENSHOT_WITHOBJECTNAME:
        // Only the exact text "true" switches the names on; anything else switches them off. The
        // setting stays for later shots, including those of the next language.
        withObjectName = step.action == QLatin1String("true");
        return true;
    default:
        QTest::qVerify(false, "false", "", __FILE__, __LINE__);
        return false;
    }
}

// Fills in the placeholders of the action; the other fields of the step stay as written. The two
// flags are set anew here because they describe the current step: getPropertyValue uses one and
// sets the other.
void TestExecuter::replace(TestStep &step)
{
    m_propertyPath = false;
    // In a system step each property value arrives already in single quotes. The placeholder
    // should therefore stand in the command without quotes around it.
    m_quoteProperties = step.mode == TestStep::TEST_SYSTEM;
    replace(step.action, QStringLiteral("$prop("), QStringLiteral(")"), &TestExecuter::getPropertyValue);
    replace(step.action, QStringLiteral("$lang("), QStringLiteral(")"), &TestExecuter::getLanguage);
    replace(step.action, QStringLiteral("$sep("), QStringLiteral(")"), &TestExecuter::getSeparator);
}

bool TestExecuter::replace(QString &text, const QString &opening, const QString &closing,
                           QString (TestExecuter::*value)(const QString &))
{
    // The leading :: picks the free function; the member functions of the same name would hide it.
    // The lambda binds the member function to this object.
    return ::replace(text, opening, closing, [this, value](const QString &key) { return (this->*value)(key); });
}

QString TestExecuter::getPropertyValue(const QString &key)
{
    const QString value = ::getPropertyValue(key);
    // Looks at the value before quoting. Only text from properties is noted: a '/' written in the
    // step itself or made by $sep() does not set the flag.
    if (value.contains(QLatin1Char('/')) || value.contains(QLatin1String("..")))
        m_propertyPath = true;
    return m_quoteProperties ? shellQuoted(value) : value;
}

QString TestExecuter::getLanguage(const QString &)
{
    return currentLanguage;
}

QString TestExecuter::getSeparator(const QString &)
{
    // The same on all platforms, unlike SEP in scripts, which is a backslash on Windows.
    return QStringLiteral("/");
}

void TestExecuter::changeLanguage(const QString &lang)
{
    // Set even when the text is empty or the change fails, because file names and ifLang go by
    // this value. An empty language leaves the program's own language as it is.
    currentLanguage = lang;
    if (lang.isEmpty())
        return;
    QVERIFY2(LanguageManager::getInstance()->retranslate(QLocale(lang)),
             qPrintable(QStringLiteral("Language %1 not found!").arg(lang)));
}

// Reports a failure and gives false if the current step took a '/' or '..' from a property. It
// reads the flag left by replace(), so it is only meaningful for the step that was prepared last.
bool TestExecuter::pathFromPropertyIsSafe(int index)
{
    return QTest::qVerify(
        !m_propertyPath, "!m_propertyPath",
        qPrintable(QStringLiteral("step:%1 a property value put '/' or '..' into a screenshot path").arg(index)),
        __FILE__, __LINE__);
}

// Compares the shown screen and the properties with what the step expects. Fields left empty are
// not checked, and the first mismatch ends the check.
void TestExecuter::actionCheck(const TestStep &step, int index)
{
    // A check that names its screen waits for it: a screen opened after work
    // in another thread (a reset, the controller's answer) comes later than
    // the step's pause on a busy machine.
    if (!step.checkScreenName.isEmpty()) {
        QElapsedTimer clock;
        clock.start();
        // Asks for the screen anew in each round, since processing events may replace it. Running
        // out of time is no failure here; the comparison of the names at the end reports it.
        for (BaseScreen *shown = shownScreen(); (!shown || shown->getScreenName() != step.checkScreenName) &&
                                                clock.elapsed() < ScreenWaitMs && !BaseApplication::exitRequested();
             shown = shownScreen())
            waitProcessingEvents(20);
    }
    BaseScreen *activeScreen = shownScreen();
    const QString at = QStringLiteral("step:%1 ").arg(index);
    TEST_CHECK_THAT(activeScreen, "activeScreen", at + QStringLiteral("no screen available!"));

    if (!step.checkLabels.isEmpty() || !step.checkLabelsNot.isEmpty()) {
        // Screen texts and expected texts pass through the same translation, so one step file can
        // serve several languages.
        const QStringList labelTexts = translated(activeScreen->getAllLabelTexts(BaseScreen::TEXTS_VISIBLE));
        const QStringList checkLabels = translated(step.checkLabels);
        const QStringList checkLabelsNot = translated(step.checkLabelsNot);
        for (const QString &entry : checkLabels) {
            // The whole entry is tried first, so a label whose own text contains '=' is found
            // before the entry is split.
            if (labelTexts.contains(entry))
                continue;
            // Otherwise the entry means a label followed directly by its value. "Speed=10" with
            // the labels "Speed", "10" gives ix = 5, finds the name at 0 and compares position 1
            // with "10". Without a '=' or with nothing before it, the label counts as missing.
            const qsizetype ix = entry.indexOf(QLatin1Char('='));
            TEST_CHECK_THAT(ix > 0, "ix > 0", at + QStringLiteral("Label:%1 missing!").arg(entry));
            const QString name = translated(entry.left(ix));
            const QString value = entry.mid(ix + 1);
            // The first label with this name decides; a second one with the same name is not
            // looked at.
            const qsizetype i = labelTexts.indexOf(name);
            const bool found = i >= 0;
            TEST_CHECK_THAT(found, "found", at + QStringLiteral("Label:%1 missing!").arg(name));
            // Must come before the access to i + 1: the name may be the last label on the screen.
            TEST_CHECK_THAT(i + 1 < labelTexts.size(), "i+1 < labelTexts.size()",
                            at + QStringLiteral("Label:%1 value %2 missing!").arg(name, value));
            TEST_CHECK_THAT(labelTexts[i + 1] == value, "labelTexts[i+1] == value",
                            at + QStringLiteral("Label:%1/%2!=%3 failed!").arg(name, labelTexts[i + 1], value));
        }
        for (const QString &entry : checkLabelsNot)
            TEST_CHECK_THAT(!labelTexts.contains(entry), "!labelTexts.contains(checkLabelsNot[i])",
                            at + QStringLiteral("Label:%1 is available!").arg(entry));
    }

    if (!step.checkButtons.isEmpty() || !step.checkButtonsNot.isEmpty()) {
        // Buttons are compared by their whole text only; there is no form with a value.
        const QStringList buttonTexts = translated(activeScreen->getAllButtonTexts(BaseScreen::TEXTS_VISIBLE));
        for (const QString &entry : translated(step.checkButtons))
            TEST_CHECK_THAT(buttonTexts.contains(entry), "buttonTexts.contains(checkButtons[i])",
                            at + QStringLiteral("Button:%1 missing!").arg(entry));
        for (const QString &entry : translated(step.checkButtonsNot))
            TEST_CHECK_THAT(!buttonTexts.contains(entry), "!buttonTexts.contains(checkButtonsNot[i])",
                            at + QStringLiteral("Button:%1 is available!").arg(entry));
    }

    for (const QString &entry : step.checkProps) {
        // Divided at the first '=', so the expected value may be empty or contain further ones.
        // Keys and values are compared without translation.
        const qsizetype ix = entry.indexOf(QLatin1Char('='));
        TEST_CHECK_THAT(ix > 0, "ix > 0", at + QStringLiteral("Property '=' missing! (%1)").arg(entry));
        const QString key = entry.left(ix);
        const QString value = entry.mid(ix + 1);
        const QString held = PropertyDatabase::getInstance()->find(key).value;
        TEST_CHECK_THAT(held == value, "PropertyDatabase::getInstance()->find(key).value() == value",
                        at + QStringLiteral("Property %1: %2!=%3").arg(key, held, value));
    }

    if (!step.checkScreenHeadline.isEmpty()) {
        const QString checkScreenHeadline = translated(step.checkScreenHeadline);
        const QString screenHeadline = translated(activeScreen->getScreenHeadline());
        TEST_CHECK_THAT(checkScreenHeadline == screenHeadline, "checkScreenHeadline == screenHeadline",
                        at + QStringLiteral("ScreenHeadline: %1!=%2").arg(screenHeadline, checkScreenHeadline));
    }

    // Needed in spite of the wait above, which also ends after its time limit or when the program
    // is ending. The name is compared untranslated.
    if (!step.checkScreenName.isEmpty())
        TEST_CHECK_THAT(
            step.checkScreenName == activeScreen->getScreenName(),
            "step.checkScreenName == activeScreen->getScreenName()",
            at + QStringLiteral("ScreenName: %1!=%2").arg(activeScreen->getScreenName(), step.checkScreenName));
}

void TestExecuter::actionClickButton(const TestStep &step, int index)
{
    BaseScreen *activeScreen = shownScreen();
    TEST_CHECK_THAT(activeScreen, "activeScreen", QStringLiteral("step:%1 no screen available!").arg(index));
    // Does not wait for the effect. The pause before the next step does, and it also waits for a
    // button that is still held down.
    activeScreen->clickButton(step.action, 100);
}

void TestExecuter::actionChangeLanguage(const TestStep &step, int)
{
    changeLanguage(step.action);
}

void TestExecuter::actionScreenshot(const TestStep &step, int index)
{
    // After a reported failure no picture is taken.
    if (pathFromPropertyIsSafe(index))
        saveSnapshot(shownScreen(), step.action, withObjectName);
}

void TestExecuter::actionSystem(const TestStep &step, int)
{
    runShell(step.action);
}

void TestExecuter::actionSetProp(const TestStep &step, int index)
{
    // "a=b=c" sets the property "a" to "b=c". An empty value is allowed, an empty key is not.
    const qsizetype pos = step.action.indexOf(QLatin1Char('='));
    TEST_CHECK_THAT(pos > 0, "pos > 0",
                    QStringLiteral("step:%1 SetProp index error or '=' missing: %2").arg(index).arg(step.action));
    storeProperty(step.action.left(pos), step.action.mid(pos + 1));
}

void TestExecuter::actionScreenshotScrollList(const TestStep &, int)
{
    screenshotScrollList(QString());
}

void TestExecuter::actionScreenshotDir(const TestStep &step, int index)
{
    // A refused path leaves the previous folder in use for the shots that follow.
    if (pathFromPropertyIsSafe(index))
        startFolder(step.action);
}

void TestExecuter::saveSnapshot(BaseScreen *screen, const QString &name, bool withObjectName)
{
    shot(screen, name, withObjectName);
}

void TestExecuter::screenshotScrollList(const QString &prefix)
{
    recordScrollList(prefix);
}

// ---------------------------------------------------------------- scripts

TestScriptExecuter::TestScriptExecuter(const QString &fileName, QObject *parent)
    : QObject(parent), ScreenshotRecorder(Kind{false, true, "a%1", 400}), testFile(fileName),
      database(PropertyDatabase::getInstance()), screenManager(ScreenManager::getInstance()),
      languageManager(LanguageManager::getInstance())
{}

// Runs the script to its end within this call. The interface stays alive because methods such as
// clickButton and sleep process events while the script waits for them.
void TestScriptExecuter::test()
{
    qDebug() << "TestScriptExecuter::test()" << testFile;
    waitProcessingEvents(200);
    QFile file(testFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QString program = QString::fromUtf8(file.readAll());
    // The script ends at the first null character, if there is one.
    const qsizetype zero = program.indexOf(QChar(0));
    if (zero >= 0)
        program.truncate(zero);

    // The engine must never delete the runner.
    QJSEngine::setObjectOwnership(this, QJSEngine::CppOwnership);
    QJSValue global = engine.globalObject();
    // Makes this object known to the script as test. The constants set next are the bits for the
    // mode argument of getAllLabelTexts and getAllButtonTexts.
    global.setProperty(QStringLiteral("test"), engine.newQObject(this));
    global.setProperty(QStringLiteral("MODE_VISIBLE"), int(BaseScreen::TEXTS_VISIBLE));
    global.setProperty(QStringLiteral("MODE_INVISIBLE"), int(BaseScreen::TEXTS_INVISIBLE));
    global.setProperty(QStringLiteral("MODE_OBJECTNAME"), int(BaseScreen::TEXTS_NAME));
    global.setProperty(QStringLiteral("MODE_TEXT"), int(BaseScreen::TEXTS_TEXT));
    global.setProperty(QStringLiteral("SEP"), ::isWindows() ? QStringLiteral("\\") : QStringLiteral("/"));

    m_stopped = false;
    const QJSValue result = engine.evaluate(program, testFile, 1);
    // Without this the engine would stay interrupted and end the next evaluation at once.
    engine.setInterrupted(false);
    qDebug() << "TestScriptExecuter result" << (m_stopped ? QString() : result.toString());
    // An interrupted script also returns an error. It must not be reported here: verify has
    // already recorded its failure, and a script stopped because the program is ending has not
    // failed.
    if (m_stopped)
        return;
    // An uncaught error (syntax, exception, unknown name) fails the test.
    QVERIFY2(!result.isError(), qPrintable(QStringLiteral("%1 at line %2")
                                               .arg(result.toString())
                                               .arg(result.property(QStringLiteral("lineNumber")).toInt())));
}

// A failed condition is recorded and stops the script, whereas a step list goes on after a failed
// check.
void TestScriptExecuter::verify(bool cond, QString text)
{
    if (cond)
        return;
    QTest::qVerify(false, "cond", qPrintable(text), __FILE__, __LINE__);
    m_stopped = true;
    engine.setInterrupted(true);
}

QString TestScriptExecuter::translateCommon(QString txt)
{
    return languageManager->translateCommon(txt);
}

QString TestScriptExecuter::getScreenName()
{
    BaseScreen *screen = shownScreen();
    return screen ? screen->getScreenName() : QString();
}

QString TestScriptExecuter::getScreenHeadline()
{
    BaseScreen *screen = shownScreen();
    return screen ? screen->getScreenHeadline() : QString();
}

// Passes the mode bits on unchanged. Without a screen the script gets an empty list and no
// failure.
QStringList TestScriptExecuter::getAllLabelTexts(int mode)
{
    BaseScreen *screen = shownScreen();
    return screen ? screen->getAllLabelTexts(mode) : QStringList();
}

QStringList TestScriptExecuter::getAllButtonTexts(int mode)
{
    BaseScreen *screen = shownScreen();
    return screen ? screen->getAllButtonTexts(mode) : QStringList();
}

void TestScriptExecuter::clickButton(QString buttonText)
{
    BaseScreen *screen = shownScreen();
    if (!screen)
        return;
    screen->clickButton(buttonText, 100);
    waitProcessingEvents(500);
    // The click may have been the one that ends the program.
    stopWhenEnding();
}

void TestScriptExecuter::changeLanguage(QString locale)
{
    // Kept for the file names. The language of the program itself is changed through the property,
    // not by a direct call as in the step files.
    currentLanguage = locale;
    database->update(database->find(QStringLiteral("UI/locale")), locale);
    waitProcessingEvents(800);
}

void TestScriptExecuter::screenshot(QString filename)
{
    saveScreenshot(shownScreen(), filename, withObjectName);
}

void TestScriptExecuter::screenshotInit(QString dirname, bool withObjectName)
{
    // The parameter hides the member of the same name, so this-> is needed to store the setting
    // for later shots.
    this->withObjectName = withObjectName;
    startFolder(dirname);
}

QString TestScriptExecuter::getProp(QString key)
{
    return database->find(key).value;
}

// An unknown key gives false at once. Otherwise the pause gives the program time to react to the
// new value before the script goes on.
bool TestScriptExecuter::setProp(QString key, QString value)
{
    if (!storeProperty(key, value))
        return false;
    waitProcessingEvents(500);
    return true;
}

void TestScriptExecuter::system(QString cmd)
{
    // The command is run exactly as the script has built it; quoting is left to the script.
    runShell(cmd);
}

void TestScriptExecuter::screenshotScrollList()
{
    screenshotScrollList(QString());
}

bool TestScriptExecuter::isWindows()
{
    // Without the :: the method would call itself.
    return ::isWindows();
}

bool TestScriptExecuter::isLinux()
{
    return ::isLinux();
}

void TestScriptExecuter::clearScreenshotCounter()
{
    // The next shot gets number 001 again. Within the same folder and language, a repeated shot
    // name can then overwrite earlier files.
    screenshotCounter = 0;
}

void TestScriptExecuter::sleep(int msTime)
{
    waitProcessingEvents(msTime);
    stopWhenEnding();
}

// Stops the script when the program is about to end, without recording a failure. Once the script
// is stopped, further calls do nothing.
void TestScriptExecuter::stopWhenEnding()
{
    if (!BaseApplication::exitRequested() || m_stopped)
        return;
    qDebug() << "the program is ending: the script stops";
    m_stopped = true;
    engine.setInterrupted(true);
}

void TestScriptExecuter::saveScreenshot(BaseScreen *screen, const QString &name, bool withObjectName)
{
    shot(screen, name, withObjectName);
}

void TestScriptExecuter::screenshotScrollList(const QString &prefix)
{
    recordScrollList(prefix);
}
