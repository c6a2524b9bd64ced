/*
 * Builds the frame every screen shares, answers questions about the screen from its parameter map,
 * passes stack operations on to the screen manager and lets scripted tests read and click widgets.
 * The parameters are looked up at each call, so values written after construction still count.
 * Markers have to be set by screenInit before changeLanguage runs, because the breadcrumb is found
 * through them. The test functions first build all list pages and then walk the object tree; a
 * pending click lives in a named timer below its button, where both the press and the query for
 * held buttons find it.
 */
#include "basescreen.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>

#include "contentrealm.h"
#include "defaultpagescroller.h"
#include "guialarmobserver.h"
#include "infofield.h"
#include "languagemanager.h"
#include "menubar.h"
#include "screengeometrymanager.h"
#include "screenmanager.h"
#include "scrolllist.h"
#include "statusbar.h"

// The empty screen of a name that is neither a screen nor a menu.
REGISTER_SCREEN(BaseScreen)

namespace {

// The same word serves as the marker at which the breadcrumb starts and as the info text that asks
// for the breadcrumb.
const QString Breadcrumb = QStringLiteral("breadcrumb");
const char *const SourceName = "screens/BaseScreen";

// The descendants of the type in the order of the object tree, all depths;
// a null entry is reported and skipped.
template <typename T> QList<T *> descendants(const QObject *root, const char *expression)
{
    QList<T *> found = root->findChildren<T *>(QString(), Qt::FindChildrenRecursively);
    for (auto it = found.begin(); it != found.end();) {
        if (*it) {
            ++it;
            continue;
        }
        printCritical(SourceName, __LINE__, expression, "null entry in the child list");
        // erase returns the entry after the removed one, so the loop must not advance the iterator
        // again here.
        it = found.erase(it);
    }
    return found;
}

// The test scripts find, read and click the rows of every page, as a list
// that builds its pages on demand would not show them: all are built.
void buildAllPages(const QObject *screen)
{
    // Has to run before the widgets are collected, since rows of unbuilt pages are not in the
    // object tree yet. The lists are not switched back to building on demand afterwards.
    const QList<ScrollList *> lists = screen->findChildren<ScrollList *>();
    for (ScrollList *list : lists)
        list->scroller->setPagesOnDemand(false);
}

} // namespace

namespace {
const QString ClickReleaseTimer = QStringLiteral("clickButtonRelease");
} // namespace

// Presses the button at once and releases it with a click msec later (what
// animateClick did with its press duration before Qt 6 fixed it at 100 ms).
void BaseScreen::animateClick(QAbstractButton *button, int msec)
{
    if (!button->isEnabled())
        return;
    button->setDown(true);
    // repaint draws immediately instead of queueing a paint event, so the pressed look appears
    // even if the event loop is busy until the release.
    button->repaint();
    // A second call while the button is still held only holds it longer:
    // one press gives one click.
    const QString &timerName = ClickReleaseTimer;
    QTimer *release = button->findChild<QTimer *>(timerName, Qt::FindDirectChildrenOnly);
    if (!release) {
        // The button owns the timer, so deleting the button during the hold also deletes the
        // timer, and the lambda cannot run with a dangling pointer.
        release = new QTimer(button);
        release->setObjectName(timerName);
        release->setSingleShot(true);
        QObject::connect(release, &QTimer::timeout, button, [button] {
            button->setDown(false);
            button->click();
        });
    }
    // Starting a running timer restarts it, so the time counts from the latest call: presses at 0
    // ms and 60 ms, each with 100 ms, give one click at 160 ms. A negative time counts as zero.
    release->start(std::max(0, msec));
}

namespace {

template <typename T> void appendTexts(const QObject *root, const char *expression, int mode, QStringList &texts)
{
    const QList<T *> objects = descendants<T>(root, expression);
    for (const T *object : objects) {
        QString out;
        // False means that the mode's visibility bits exclude the object. An empty name or text is
        // still appended, so the entries match the selected objects one to one.
        if (BaseScreen::getTextOfObject(object, mode, out))
            texts.append(out);
    }
}

} // namespace

BaseScreen::BaseScreen(QWidget *parent) : QWidget(parent), geometryManager(ScreenGeometryManager::getInstance())
{
    // The style sheet's screen background ("BaseScreen { background: ... }")
    // is painted only for a widget that asks for it.
    setAttribute(Qt::WA_StyledBackground, true);
    setFont(geometryManager->font());
    setupUi();
}

BaseScreen::~BaseScreen() = default;

// The four widgets are siblings, and Qt stacks later ones above earlier ones, so the creation
// order decides which is on top wherever their areas overlap.
void BaseScreen::setupUi()
{
    const ScreenGeometryManager &geo = *geometryManager;
    resize(geo(AREA_SCREEN).size());

    statusBar = new StatusBar(this);
    statusBar->setObjectName(QStringLiteral("statusBar"));
    statusBar->setGeometry(geo(AREA_STATUSBAR));

    centralArea = new ContentRealm(this);
    centralArea->setObjectName(QStringLiteral("centralArea"));
    centralArea->setGeometry(geo(AREA_CONTENT));

    menuBar = new MenuBar(this);
    menuBar->setObjectName(QStringLiteral("menuBar"));
    menuBar->setGeometry(geo(AREA_MENUBAR));

    infoArea = new InfoField(this);
    infoArea->setObjectName(QStringLiteral("infoArea"));
    infoArea->setGeometry(geo(AREA_INFO));
}

QString BaseScreen::getScreenName() const
{
    return parameters.value(QStringLiteral("screenname")).toString();
}

// Clearing a marker removes its key instead of storing false, so the map holds just the markers
// that are set; clearing an unknown one changes nothing.
void BaseScreen::setMarker(const QString &name, bool on)
{
    if (on)
        markers.insert(name, true);
    else
        markers.remove(name);
}

bool BaseScreen::isMarker(const QString &name) const
{
    return markers.value(name, false);
}

QString BaseScreen::getHelpText() const
{
    return parameters.value(QStringLiteral("txtHelp")).toString();
}

QString BaseScreen::getInfoText() const
{
    const auto it = parameters.constFind(QStringLiteral("screeninfo"));
    return it == parameters.constEnd() ? Breadcrumb : it->toString();
}

QString BaseScreen::getScreenHeadline() const
{
    return parameters.value(QStringLiteral("screenheadline")).toString();
}

QStringList BaseScreen::getBreadcrumb() const
{
    return ScreenManager::getInstance()->getScreenHeadlinesFromMarker(Breadcrumb, this);
}

BaseScreen *BaseScreen::openScreen(const QString &screenString, const QVariantMap &params)
{
    return ScreenManager::getInstance()->openScreen(this, screenString, params);
}

BaseScreen *BaseScreen::replaceScreen(const QString &screenString, const QVariantMap &params)
{
    return ScreenManager::getInstance()->replaceScreen(this, screenString, params);
}

BaseScreen *BaseScreen::closeScreen(const QVariantMap &result)
{
    return ScreenManager::getInstance()->closeScreen(this, result);
}

BaseScreen *BaseScreen::closeScreensToScreen(BaseScreen *to, const QVariantMap &result)
{
    return ScreenManager::getInstance()->closeScreensToScreen(this, to, result);
}

BaseScreen *BaseScreen::closeScreensToMarker(const QString &marker, const QVariantMap &result)
{
    return ScreenManager::getInstance()->closeScreensToMarker(this, marker, result);
}

void BaseScreen::changeEvent(QEvent *event)
{
    // The virtual call reaches the override of a derived screen, so each screen refreshes its own
    // texts here.
    if (event->type() == QEvent::LanguageChange) {
        changeLanguage();
        return;
    }
    QWidget::changeEvent(event);
}

void BaseScreen::screenInit(const QVariantMap &params)
{
    const QString list = params.value(QStringLiteral("screenmarkers")).toString();
    if (list.isEmpty())
        return;
    // "a,,b" sets the markers a and b, while "a, b" sets a and a marker that begins with a space.
    // Markers set earlier stay, as this only adds.
    const QStringList names = list.split(QLatin1Char(','), Qt::KeepEmptyParts);
    for (const QString &name : names)
        if (!name.isEmpty())
            setMarker(name, true);
}

void BaseScreen::screenChildClosed(const QVariantMap &) {}

void BaseScreen::screenDeinit() {}

void BaseScreen::changeLanguage()
{
    // Read through the virtual getter, so an override decides too. A parameter that is present but
    // empty differs from "breadcrumb" and goes to setText.
    const QString info = getInfoText();
    if (info == Breadcrumb)
        infoArea->setBreadcrumb(getBreadcrumb());
    else
        infoArea->setText(info);
}

void BaseScreen::changeUserLevel(int) {}

// The template has no general definition, so using it with another widget type fails at link time
// until a specialisation is added and declared in the header.
template <> QString BaseScreen::getPlainTextOfObject<QAbstractButton>(const QAbstractButton *object)
{
    return object->text();
}

template <> QString BaseScreen::getPlainTextOfObject<QLabel>(const QLabel *object)
{
    return object->text();
}

template <> QString BaseScreen::getPlainTextOfObject<QTextEdit>(const QTextEdit *object)
{
    return object->toPlainText();
}

// Searches all top-level windows, as the held button may be outside the current screen. The timer
// stays below its button after the first click, so its existence proves nothing and isActive
// decides; it is already inactive while the click's handlers run.
bool BaseScreen::clickHeld()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (const QWidget *window : windows)
        for (const QTimer *release : window->findChildren<QTimer *>(ClickReleaseTimer))
            if (release->isActive())
                return true;
    return false;
}

void BaseScreen::clickButton(const QString &text, int msec)
{
    LanguageManager *languages = LanguageManager::getInstance();
    buildAllPages(this);
    const QList<QAbstractButton *> buttons = descendants<QAbstractButton>(this, "button");
    // Every match is pressed, not just the first. The clicks come later from the timers, so no
    // click handler can delete buttons while this loop still uses the list.
    for (QAbstractButton *button : buttons) {
        if (!button->isVisible())
            continue;
        if (button->text() == text || button->objectName() == text ||
            languages->translateCommon(button->objectName()) == text)
            animateClick(button, msec);
    }
}

// For a visible button named "ButtonOk" with the text "OK", mode 1 lists "ButtonOk", mode 9 lists
// "OK" and mode 2 lists nothing.
QStringList BaseScreen::getAllButtonTexts(int mode) const
{
    QStringList texts;
    buildAllPages(this);
    appendTexts<QAbstractButton>(this, "button", mode, texts);
    return texts;
}

QStringList BaseScreen::getAllLabelTexts(int mode) const
{
    QStringList texts;
    buildAllPages(this);
    appendTexts<QLabel>(this, "label", mode, texts);
    // QTextEdit does not derive from QLabel, so it needs a pass of its own, and its entries follow
    // those of all labels whatever the position on the screen.
    appendTexts<QTextEdit>(this, "textEdit", mode, texts);
    return texts;
}
