/*
 * Plays a fixed script of user actions against the running program from within its start screen.
 * Each step carries out an action and is then polled until its condition holds, which releases the
 * next step, so an action can rely on what the one before it brought about. The results leave as
 * debug lines and one picture, and a step whose condition stays false ends the program with exit
 * code 4. The script may start only once the property connector is ready, and its steps share the
 * pointer to the opened menu.
 */
#include "menuwalk.h"

#include <algorithm>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDebug>
#include <QLabel>
#include <QLayout>
#include <QSettings>
#include <QTextDocument>
#include <QTimer>

#include "fileconnector.h"
#include "iniondisk.h"
#include "menuscreen.h"
#include "propertydatabase.h"
#include "screenmanager.h"
#include "scrolllist.h"
#include "standinscreens.h"

REGISTER_SCREEN(MenuWalkScreen)

namespace {

BaseScreen *activeScreen()
{
    return ScreenManager::getInstance()->getActiveScreen();
}

QString value(const char *key)
{
    return PropertyDatabase::getInstance()->find(QString::fromLatin1(key)).value;
}

// The new level is not in force when this returns, so a step that calls it has to wait for the
// screen manager to report that level.
void setUserLevel(const char *level)
{
    PropertyDatabase *db = PropertyDatabase::getInstance();
    db->update(db->find(QStringLiteral("gui/user_level")), QString::fromLatin1(level));
}

// "<row>=<button name>[<label texts>]" for every row.
QString rows(MenuScreen *menu)
{
    QStringList parts;
    const QList<QAbstractButton *> buttons = menu->scrollList()->buttons();
    for (int i = 0; i < buttons.size(); ++i) {
        QStringList texts;
        QLayout *layout = buttons[i]->layout();
        for (int j = 0; layout && j < layout->count(); ++j) {
            // The cast gives null for spacers and for widgets that are not labels, and these leave
            // no trace in the text.
            const auto *label = qobject_cast<QLabel *>(layout->itemAt(j)->widget());
            if (!label)
                continue;
            // Text wins over a picture. A label with neither is left out, so the position in the
            // brackets is not the label's position in the layout.
            if (!label->text().isEmpty())
                texts.append(label->text());
            else if (!label->pixmap().isNull())
                texts.append(QStringLiteral("picture:") + label->objectName());
        }
        // Name and texts go in with one call, so a "%3" inside a button name stays as it is. Row 2
        // named TXT_PAUSE with the labels "Pause" and "9" gives "2=TXT_PAUSE[Pause|9]".
        parts.append(QStringLiteral("%1=%2[%3]").arg(i).arg(buttons[i]->objectName(), texts.join(QLatin1Char('|'))));
    }
    return parts.join(QLatin1Char(' '));
}

// The screen rectangles of a row's labels: "x,y,w,h" each.
QString rowGeometry(MenuScreen *menu, int row)
{
    QStringList parts;
    QAbstractButton *button = menu->scrollList()->item(row);
    QLayout *layout = button ? button->layout() : nullptr;
    for (int j = 0; layout && j < layout->count(); ++j) {
        QWidget *label = layout->itemAt(j)->widget();
        // Positions count from the menu's top left corner, the same origin as the picture grabbed
        // of the menu.
        const QPoint at = label->mapTo(menu, QPoint(0, 0));
        parts.append(QStringLiteral("%1,%2,%3,%4").arg(at.x()).arg(at.y()).arg(label->width()).arg(label->height()));
    }
    return parts.join(QLatin1Char(' '));
}

} // namespace

MenuWalkScreen::MenuWalkScreen(QWidget *parent) : BaseInitScreen(parent) {}

void MenuWalkScreen::screenInit(const QVariantMap &params)
{
    BaseInitScreen::screenInit(params);
    // Lets the caller of screenInit() return before start() can emit initDone.
    QTimer::singleShot(0, this, &MenuWalkScreen::start);
}

void MenuWalkScreen::start()
{
    // The spin box answers as scripted; the message is the real one.
    StandIns::useSpinBoxStandIn();
    // An application folder whose connector list made "PropConnector" has
    // read its files before the start screen opened: that one is used.
    if (AbstractConnector::instance(QStringLiteral("PropConnector"))) {
        qDebug() << "walk PropConnector ready" << true;
        emit initDone(true);
        // Queued, so that the directly connected receivers of initDone are through before the
        // first step opens a screen.
        QTimer::singleShot(0, this, &MenuWalkScreen::walk);
        return;
    }
    auto *connector = new FileConnector(nullptr, true);
    connector->connectionString = QStringLiteral("prop.ini,prop_user.ini");
    // Connected before start(), so the result is not missed even if it comes during that call. A
    // failure is passed on, and the walk is then not begun.
    connect(connector, &AbstractConnector::initDone, this, [this](bool ok) {
        qDebug() << "walk PropConnector ready" << ok;
        emit initDone(ok);
        if (ok)
            QTimer::singleShot(0, this, &MenuWalkScreen::walk);
    });
    AbstractConnector::appendConnector(QStringLiteral("PropConnector"), connector);
    connector->start();
}

void MenuWalkScreen::walk()
{
    // The null check matters: without it, a menu that failed to open would count as active
    // whenever there is no active screen either.
    auto menuActive = [this] { return m_menu && activeScreen() == m_menu; };
    // The screen manager hears of a new level through the database's
    // queued signal.
    auto level = [](int n) { return ScreenManager::getInstance()->getUserLevel() == n; };
    // A row can be tapped once the rebuilt list shows it: its pages are
    // placed by the list view's own delayed layout.
    auto rowShown = [this](const char *name) {
        const QList<QAbstractButton *> buttons = m_menu ? m_menu->scrollList()->buttons() : QList<QAbstractButton *>();
        for (QAbstractButton *button : buttons)
            if (button->objectName() == QLatin1String(name) && button->isVisible())
                return true;
        return false;
    };
    auto logRows = [this](const char *level) { qDebug().noquote() << "walk rows" << level << ":" << rows(m_menu); };
    // The steps run after walk() has returned, so they hold the helper lambdas as copies, not as
    // references.
    m_steps = {
        {"open",
         [this] {
             setUserLevel("0");
             // If the opened screen is no MenuScreen, the cast gives null and this step times out,
             // so the later steps can use m_menu unchecked.
             m_menu = qobject_cast<MenuScreen *>(openScreen(QStringLiteral("WalkMenu")));
         },
         [menuActive, level] { return menuActive() && level(0); }},
        {"level0",
         [this, logRows] {
             logRows("0");
             // The rows' layouts settle before the picture and the probes.
             QCoreApplication::sendPostedEvents();
             QCoreApplication::processEvents();
             const bool saved = m_menu->grab().save(QStringLiteral("walk_menu.png"), "PNG");
             qDebug() << "walk picture saved" << saved;
             qDebug().noquote() << "walk geometry row0" << rowGeometry(m_menu, 0) << "row1" << rowGeometry(m_menu, 1);
             // Comes last in the step because the rows, the picture and the geometry have to show
             // level 0.
             setUserLevel("2");
         },
         [this, level] { return level(2) && m_menu->rowCount() == 5; }},
        {"level2",
         [logRows] {
             logRows("2");
             setUserLevel("1");
         },
         [this, level, rowShown] { return level(1) && m_menu->rowCount() == 4 && rowShown("TXT_LIGHT"); }},
        {"level1",
         [this, logRows] {
             logRows("1");
             m_menu->clickButton(QStringLiteral("TXT_LIGHT"), 20);
         },
         [] { return value("walk/light") == QLatin1String("1"); }},
        {"switch",
         [this] {
             qDebug().noquote() << "walk switch stored" << value("walk/light") << "row" << rows(m_menu);
             // The answer is laid down before the click that needs it. The wait also counts the
             // openings: the menu is still active right after the click, so that test alone could
             // pass before the spin box had opened.
             StandIns::answer(QStringLiteral("SpinBoxScreen"), QStringLiteral("ButtonOk"), QStringLiteral("9"));
             m_menu->clickButton(QStringLiteral("TXT_PAUSE"), 20);
         },
         [menuActive] { return menuActive() && StandIns::openingsOf(QStringLiteral("SpinBoxScreen")).size() == 1; }},
        {"spin",
         [this] {
             const QVariantMap p = StandIns::openingsOf(QStringLiteral("SpinBoxScreen")).first().params;
             qDebug().noquote() << "walk spin buttonNr" << p.value(QStringLiteral("buttonNr")).toInt() << "stored"
                                << value("walk/pause") << "row" << rows(m_menu);
             // The same row gets an answer that is no number, and this time the walk waits for the
             // message. The value logged after it shows what the database kept.
             StandIns::answer(QStringLiteral("SpinBoxScreen"), QStringLiteral("ButtonOk"), QStringLiteral("x9"));
             m_menu->clickButton(QStringLiteral("TXT_PAUSE"), 20);
         },
         [] { return activeScreen()->getScreenName() == QLatin1String("MessageScreen"); }},
        {"message",
         [] {
             QTextDocument text;
             // Going through a document strips the markup, so the log holds the text as it is
             // read.
             text.setHtml(activeScreen()->getParameters().value(QStringLiteral("text")).toString());
             qDebug().noquote() << "walk message" << text.toPlainText() << "importance"
                                << activeScreen()->getParameters().value(QStringLiteral("importance")).toInt();
             activeScreen()->clickButton(QStringLiteral("ButtonOk"), 20);
         },
         menuActive},
        {"after message",
         [this] {
             qDebug().noquote() << "walk after message stored" << value("walk/pause") << "row" << rows(m_menu);
             m_menu->clickButton(QStringLiteral("TXT_SUBMENU"), 20);
         },
         [] { return activeScreen()->getScreenName() == QLatin1String("WalkSub"); }},
        {"submenu",
         [] {
             qDebug().noquote() << "walk submenu headline" << activeScreen()->getScreenHeadline();
             activeScreen()->clickButton(QStringLiteral("ButtonBack"), 20);
         },
         menuActive},
        {"back",
         [this] {
             qDebug().noquote() << "walk back at" << activeScreen()->getScreenName();
             // Opens the submenu a second time because the two ways out differ: ButtonBack led to
             // the menu, ButtonHome has to lead to this screen.
             m_menu->clickButton(QStringLiteral("TXT_SUBMENU"), 20);
         },
         [] { return activeScreen()->getScreenName() == QLatin1String("WalkSub"); }},
        {"submenu again", [] { activeScreen()->clickButton(QStringLiteral("ButtonHome"), 20); },
         [this] { return activeScreen() == this; }},
        {"home",
         [] {
             qDebug().noquote() << "walk home at" << activeScreen()->metaObject()->className() << "screens"
                                << ScreenManager::getInstance()->screens().size();
         },
         // The connector thread has written both changes to the file (a
         // QSettings object here would show them as soon as they are set).
         [] {
             // Expects the "1" from the click on the light row and the "9" from the first spin box
             // answer. A stored "x9" would not match.
             return iniValueOnDisk(QStringLiteral("prop_user.ini"), QStringLiteral("walk/light")) ==
                        QLatin1String("1") &&
                    iniValueOnDisk(QStringLiteral("prop_user.ini"), QStringLiteral("walk/pause")) == QLatin1String("9");
         }},
        {"end", [] { ScreenManager::getInstance()->closeScreensToScreen(nullptr); }, [] { return false; }},
    };
    runStep(0);
}

void MenuWalkScreen::runStep(size_t index)
{
    if (index >= m_steps.size())
        return;
    m_steps[index].action();
    // The last step is not waited for: its condition is constantly false and would end in the
    // timeout. A step's own number of tries can lengthen the wait but not go below m_stepTries.
    if (index + 1 < m_steps.size())
        waitFor(index, std::max(m_steps[index].tries, m_stepTries));
}

// The first check is immediate and the others follow 20 ms apart. With 100 tries that makes 101
// checks and at least 2 seconds before the program gives up.
void MenuWalkScreen::waitFor(size_t index, int tries)
{
    if (m_steps[index].done()) {
        runStep(index + 1);
        return;
    }
    if (tries == 0) {
        qDebug() << "walk: timed out at" << m_steps[index].name;
        // exit() only tells the event loop to end, so the return is needed to keep another check
        // from being scheduled.
        QCoreApplication::exit(4);
        return;
    }
    // A timer instead of a blocking loop lets the clicks and queued signals being waited for be
    // processed. With this screen as context, a pending check is dropped if the screen is
    // destroyed.
    QTimer::singleShot(20, this, [this, index, tries] { waitFor(index, tries - 1); });
}
