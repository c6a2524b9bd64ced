/*
 * Turns screen strings into screens and keeps them in a stack with one overlay beside it. A string
 * is parsed into a name and parameters, newScreen builds the object, and it is placed in the stack
 * or as the overlay before its screenInit runs, so that it can already use the manager. Screens
 * and signal receivers may call back and change the stack, which is why results are checked again
 * after such calls. closeScreensToScreen shares the range m_closeFrom and m_closeTo with
 * closeScreen; while it is open, openScreen and replaceScreen refuse.
 */
#include "screenmanager.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QUrlQuery>

#include <QDebug>

#include "basescreen.h"
#include "guialarmobserver.h"
#include "menumanager.h"
#include "menuscreen.h"
#include "propertydatabase.h"

ScreenManager *ScreenManager::m_pInstance = nullptr;

namespace {

const QString PropBegin = QStringLiteral("$prop(");
const QString PropEnd = QStringLiteral(")");

} // namespace

bool replace(QString &text, const QString &begin, const QString &end,
             const std::function<QString(const QString &)> &value)
{
    // An empty opening mark would be found at every position.
    if (begin.isEmpty())
        return false;
    bool replaced = false;
    qsizetype from = 0;
    for (;;) {
        const qsizetype start = text.indexOf(begin, from);
        if (start < 0)
            break;
        // The first end mark after the opening closes the reference, so a key cannot contain the
        // end mark itself.
        const qsizetype stop = text.indexOf(end, start + begin.size());
        if (stop < 0)
            break;
        // For "a$prop( k )b" with the value "xy", start is 1 and stop is 10; the key is "k", the
        // text becomes "axyb" and the search resumes at 3.
        const QString key = text.mid(start + begin.size(), stop - start - begin.size()).trimmed();
        const QString inserted = value(key);
        text.replace(start, stop + end.size() - start, inserted);
        // Skipping the inserted text also guarantees an end: a value that contains its own
        // reference would otherwise be expanded forever.
        from = start + inserted.size();
        replaced = true;
    }
    return replaced;
}

QString getPropertyValue(const QString &key)
{
    return PropertyDatabase::getInstance()->find(key).value;
}

ScreenManager::ScreenManager() : QObject(nullptr) {}

ScreenManager *ScreenManager::getInstance()
{
    if (!m_pInstance)
        m_pInstance = new ScreenManager;
    return m_pInstance;
}

bool ScreenManager::replaceDB(QString &text)
{
    return replace(text, PropBegin, PropEnd, &getPropertyValue);
}

void ScreenManager::getParams(QString screenString, QString &name, QVariantMap &params)
{
    // Runs before the string is split, so a property can supply the name or whole parameters, and
    // characters such as { ? and & in its value count as syntax.
    replaceDB(screenString);

    for (auto it = params.begin(); it != params.end(); ++it) {
        QString text = it.value().toString();
        // Written back only after a replacement, because the text form would otherwise turn
        // numbers, lists and other typed values into strings.
        if (replaceDB(text))
            it.value() = text;
    }

    // A brace anywhere selects the JSON form, so a URL query has to carry one percent-encoded, as
    // %7B.
    const qsizetype brace = screenString.indexOf(QLatin1Char('{'));
    if (brace >= 0) {
        name = screenString.left(brace);
        const QJsonDocument json = QJsonDocument::fromJson(screenString.mid(brace).toUtf8());
        if (json.isObject()) {
            const QVariantMap parsed = json.object().toVariantMap();
            for (auto it = parsed.cbegin(); it != parsed.cend(); ++it)
                params.insert(it.key(), it.value());
        }
    } else {
        const QUrl url = QUrl::fromEncoded(screenString.toUtf8());
        name = url.path();
        const QUrlQuery query(url);
        // Percent codes are decoded here, but a plus sign stays a plus. When a key occurs twice,
        // the later item wins because insert replaces.
        const auto items = query.queryItems(QUrl::FullyDecoded);
        for (const auto &item : items)
            params.insert(item.first, item.second);
    }

    // Comes last so that a parameter of the same key, from the caller or the string, cannot hide
    // the real name.
    params.insert(QStringLiteral("screenname"), name);
}

void ScreenManager::init(QWidget *mainWidget)
{
    m_mainWidget = mainWidget;
}

void ScreenManager::registerScreen(const QString &name, IScreenFactory *factory)
{
    IScreenFactory *&entry = m_factories[name];
    // The map lookup creates a null entry for a new name, so a first registration passes without a
    // report.
    if (entry != nullptr)
        printCritical("components/ScreenManager", 74, "factoryRef == NULL", "name conflict with screenname %s",
                      name.toUtf8().constData());
    entry = factory;
}

BaseScreen *ScreenManager::createRegistered(const QString &name, QWidget *parent)
{
    IScreenFactory *factory = m_factories.value(name);
    return factory ? factory->createScreen(parent) : nullptr;
}

BaseScreen *ScreenManager::createScreen(const QString &name, QWidget *parent)
{
    // Factories go before menus, so a registered screen hides a menu with the same id.
    if (m_factories.value(name))
        return createRegistered(name, parent);
    if (BaseScreen *menu = MenuManager::getInstance()->createMenu(name, parent))
        return menu;
    qDebug() << "Screen not found:" << name;
    // Null when no "BaseScreen" is registered; newScreen reports that case.
    return createRegistered(QStringLiteral("BaseScreen"), parent);
}

QString ScreenManager::parse(const QString &screenString, const QVariantMap &params, QVariantMap &parsed)
{
    // Works on a copy, so the caller's map stays as it was while references are replaced and
    // parameters added.
    parsed = params;
    QString name;
    getParams(screenString, name, parsed);
    return name;
}

BaseScreen *ScreenManager::newScreen(const QString &name, const QVariantMap &parsed, int line)
{
    BaseScreen *screen = createScreen(name, m_mainWidget);
    if (!screen) {
        printCritical("components/ScreenManager", line, "newScreen", " ");
        return nullptr;
    }
    screen->parameters = parsed;
    return screen;
}

void ScreenManager::removeScreen(BaseScreen *screen)
{
    screen->setVisible(false);
    screen->screenDeinit();
    screen->deleteLater();
}

void ScreenManager::initNewScreen(BaseScreen *screen, const QString &screenString, const char *operation)
{
    qDebug() << operation << "Screen: " << screenString;
    // The screen may open others or close itself in here. The call after it still has a live
    // object, since removal only defers the deletion.
    screen->screenInit(screen->parameters);
    screen->changeLanguage();
}

BaseScreen *ScreenManager::showIfActive(BaseScreen *screen)
{
    // If screenInit opened a screen above or closed this one, it must stay hidden. Under an
    // overlay it is announced as active but not shown; closeTopMostScreen shows it later.
    if (getActiveScreen() == screen) {
        if (!m_topMost)
            screen->setVisible(true);
        emit activeScreenChanged(screen);
    }
    return m_stack.contains(screen) ? screen : nullptr;
}

BaseScreen *ScreenManager::openScreen(BaseScreen *parent, const QString &screenString, const QVariantMap &params)
{
    // Refusing during a close-to keeps the loop there from meeting new screens inside its range.
    if (m_deinit || closeToRunning())
        return nullptr;
    QVariantMap parsed;
    const QString name = parse(screenString, params, parsed);
    if (name.isEmpty() || (parent && !m_stack.contains(parent)))
        return nullptr;
    if (parent && parent == getActiveScreen())
        parent->setVisible(false);

    BaseScreen *screen = newScreen(name, parsed, 311);
    if (!screen)
        return nullptr;
    // With the stack A, B, C and parent A the result is A, new, B, C; C stays active, so the new
    // screen is initialised but not shown.
    m_stack.insert(parent ? lastIndexOfScreen(parent) + 1 : 0, screen);
    initNewScreen(screen, screenString, "openScreen");
    return showIfActive(screen);
}

BaseScreen *ScreenManager::openScreen(const QString &screenString, const QVariantMap &params)
{
    // With an empty stack the active screen is null, and the new one becomes the bottom.
    return openScreen(getActiveScreen(), screenString, params);
}

BaseScreen *ScreenManager::replaceScreen(BaseScreen *old, const QString &screenString, const QVariantMap &params)
{
    if (m_deinit || closeToRunning())
        return nullptr;
    QVariantMap parsed;
    const QString name = parse(screenString, params, parsed);
    const int index = lastIndexOfScreen(old);
    if (name.isEmpty() || !old || index < 0)
        return nullptr;

    // The old screen leaves the stack only once its successor exists, so a
    // failing factory leaves the stack as it was.
    BaseScreen *screen = newScreen(name, parsed, 373);
    if (!screen)
        return nullptr;
    removeScreen(old);
    // Takes over the same index, so the depth does not change: replacing B in A, B, C gives A,
    // new, C with C still active.
    m_stack[index] = screen;
    initNewScreen(screen, screenString, "replaceScreen");
    return showIfActive(screen);
}

BaseScreen *ScreenManager::replaceScreen(const QString &screenString, const QVariantMap &params)
{
    return replaceScreen(getActiveScreen(), screenString, params);
}

BaseScreen *ScreenManager::openTopMostScreen(const QString &screenString, const QVariantMap &params)
{
    // A running close-to does not refuse the overlay, as it lies outside the stack and its index
    // range.
    if (m_deinit)
        return nullptr;
    QVariantMap parsed;
    const QString name = parse(screenString, params, parsed);
    if (name.isEmpty())
        return nullptr;
    if (m_topMost) {
        if (m_topMost->getScreenName() == name)
            return m_topMost;
        BaseScreen *old = m_topMost;
        // Cleared before the removal, so a call back from screenDeinit finds no overlay and cannot
        // remove it twice.
        m_topMost = nullptr;
        removeScreen(old);
    }
    if (BaseScreen *active = getActiveScreen())
        active->setVisible(false);

    BaseScreen *screen = newScreen(name, parsed, 197);
    if (!screen)
        return nullptr;
    m_topMost = screen;
    initNewScreen(screen, screenString, "openTopMostScreen");
    // screenInit may have closed this overlay or put another in its place; then it is neither
    // shown nor announced.
    if (m_topMost != screen)
        return nullptr;
    screen->setVisible(true);
    emit topMostScreenChanged(screen);
    return screen;
}

BaseScreen *ScreenManager::closeTopMostScreen()
{
    if (!m_topMost)
        return nullptr;
    BaseScreen *screen = m_topMost;
    m_topMost = nullptr;
    removeScreen(screen);
    emit topMostScreenChanged(nullptr);
    // Read after the signal, since a receiver may have changed the stack.
    BaseScreen *active = getActiveScreen();
    // A receiver of the signal may have opened a new top-most screen.
    if (active && !m_topMost)
        active->setVisible(true);
    return active;
}

BaseScreen *ScreenManager::closeScreen(BaseScreen *screen, const QVariantMap &result)
{
    // Lowers the upper end of a running range for closes requested by a screen's handler as well,
    // which is how the loop in closeScreensToScreen advances.
    if (closeToRunning())
        --m_closeFrom;
    // The overlay has no screen below it in the stack, so its result is not handed to anyone.
    if (screen && screen == m_topMost)
        return closeTopMostScreen();
    const int index = lastIndexOfScreen(screen);
    if (index < 0)
        return nullptr;

    m_stack.removeAt(index);
    // Copied before the removal, so nothing screenDeinit does to the parameters reaches the screen
    // below.
    QVariantMap map = screen->parameters;
    removeScreen(screen);
    if (index == 0) {
        emit lastScreenClosed();
        return nullptr;
    }
    // With the bottom screen gone (index 0 only) there is always one below.
    BaseScreen *receiver = m_stack.at(index - 1);
    // Result entries win: parameters a=1, b=2 with the result b=3 arrive as a=1, b=3.
    for (auto it = result.cbegin(); it != result.cend(); ++it)
        map.insert(it.key(), it.value());
    receiver->screenChildClosed(map);
    // The receiver may have opened another screen or closed itself in screenChildClosed; only a
    // receiver still on top is shown and announced.
    if (getActiveScreen() == receiver) {
        if (!m_topMost)
            receiver->setVisible(true);
        emit activeScreenChanged(receiver);
    }
    return receiver;
}

BaseScreen *ScreenManager::closeScreen(const QVariantMap &result)
{
    return closeScreen(getActiveScreen(), result);
}

void ScreenManager::closeScreen()
{
    closeScreen(QVariantMap());
}

BaseScreen *ScreenManager::closeScreensToScreen(BaseScreen *from, BaseScreen *to, const QVariantMap &result)
{
    // The argument may refer to a map owned by one of the screens about to close, so the loop
    // needs its own copy.
    const QVariantMap copy = result;
    const int fromIndex = lastIndexOfScreen(from);
    int toIndex = -1;
    // Starts at the screen itself, so equal `from` and `to` close nothing. Without a match toIndex
    // stays -1, which takes in the bottom screen too.
    for (int i = fromIndex; i >= 0; --i)
        if (m_stack.at(i) == to) {
            toIndex = i;
            break;
        }
    const bool toRemains = to && toIndex >= 0;
    if (fromIndex < 0) {
        // Nothing to close; an outer close-to keeps its range.
        return nullptr;
    }
    // The range excludes its lower end: in A, B, C, D from D to B it is 3 and 1, and the indexes 3
    // and 2 are closed.
    m_closeFrom = fromIndex;
    m_closeTo = toIndex;
    while (m_closeTo < m_closeFrom) {
        // With two screens left and m_closeFrom at 3, the index drops to 1. An empty stack gives
        // -1, which ends the loop.
        if (m_closeFrom >= m_stack.size()) {
            // A screen closed others above the range itself.
            m_closeFrom = int(m_stack.size()) - 1;
            continue;
        }
        closeScreen(m_stack.at(m_closeFrom), copy);
    }
    // Equal ends mean that no range is open, which lets openScreen and replaceScreen work again.
    m_closeFrom = m_closeTo = 0;
    // Looked up once more because a handler may have closed `to` during the loop.
    return toRemains && m_stack.contains(to) ? to : nullptr;
}

BaseScreen *ScreenManager::closeScreensToScreen(BaseScreen *to, const QVariantMap &result)
{
    return closeScreensToScreen(getActiveScreen(), to, result);
}

BaseScreen *ScreenManager::closeScreensToMarker(BaseScreen *from, const QString &marker, const QVariantMap &result)
{
    // Stays null when no screen has the marker, and then everything from `from` down to the bottom
    // closes.
    BaseScreen *to = nullptr;
    for (int i = lastIndexOfScreen(from); i >= 0; --i)
        if (m_stack.at(i)->isMarker(marker)) {
            to = m_stack.at(i);
            break;
        }
    return closeScreensToScreen(from, to, result);
}

BaseScreen *ScreenManager::closeScreensToMarker(const QString &marker, const QVariantMap &result)
{
    return closeScreensToMarker(getActiveScreen(), marker, result);
}

void ScreenManager::deinit()
{
    // Set before anything closes, so handlers that run during the shutdown cannot open a screen
    // again.
    m_deinit = true;
    closeTopMostScreen();
    closeScreensToScreen(getActiveScreen(), nullptr, QVariantMap());
}

BaseScreen *ScreenManager::getActiveScreen()
{
    return m_stack.isEmpty() ? nullptr : m_stack.last();
}

const BaseScreen *ScreenManager::getActiveScreen() const
{
    return m_stack.isEmpty() ? nullptr : m_stack.last();
}

BaseScreen *ScreenManager::getTopMostScreen()
{
    return m_topMost;
}

const BaseScreen *ScreenManager::getTopMostScreen() const
{
    return m_topMost;
}

int ScreenManager::lastIndexOfScreen(const BaseScreen *screen) const
{
    if (!screen)
        return -1;
    for (int i = int(m_stack.size()) - 1; i >= 0; --i)
        if (m_stack.at(i) == screen)
            return i;
    return -1;
}

void ScreenManager::setUserLevel(int level)
{
    if (level == m_userLevel)
        return;
    // Stored before the screens are told, so getUserLevel already gives the new level inside their
    // handlers. Screens opened by a handler are not in the copy and get no call.
    m_userLevel = level;
    // A screen may change the stack from its handler: walk a copy and skip
    // the screens that left meanwhile.
    const QList<BaseScreen *> stack = m_stack;
    for (BaseScreen *screen : stack)
        if (m_stack.contains(screen))
            screen->changeUserLevel(level);
}

QStringList ScreenManager::getScreenHeadlines(int first, const BaseScreen *upTo) const
{
    QStringList headlines;
    // An `upTo` outside the stack gives -1, so the loop does not run.
    const int last = upTo ? lastIndexOfScreen(upTo) : int(m_stack.size()) - 1;
    for (int i = qMax(first, 0); i <= last; ++i) {
        const QString headline = m_stack.at(i)->getScreenHeadline();
        if (!headline.isEmpty())
            headlines.append(headline);
    }
    return headlines;
}

QStringList ScreenManager::getScreenHeadlinesFromMarker(const QString &marker, const BaseScreen *upTo) const
{
    const int start = upTo ? lastIndexOfScreen(upTo) : int(m_stack.size()) - 1;
    if (start < 0)
        return QStringList();
    int first = 0;
    for (int i = start; i >= 0; --i)
        if (m_stack.at(i)->isMarker(marker)) {
            first = i;
            break;
        }
    // With the marker on the first of three screens titled "Home", "" and "Setup", the result is
    // "Home", "Setup".
    return getScreenHeadlines(first, upTo);
}
