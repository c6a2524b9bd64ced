// The screen manager: opens screens by screen string.
//
// A screen string names a registered screen or a menu, optionally followed
// by parameters:
//   HelpScreen                                  the name alone
//   MessageScreen?text=abc&buttons=ButtonOk     a URL query; every value a string
//   GenericValueRecordScreen{"keys":["a","b"]}  a JSON object; values keep their types
// Before the string is parsed, every property reference "$prop(key)" in it
// is replaced by the value text of the key in the property database (an
// unknown key gives the empty text); so is every reference in the values of
// the parameters a caller passes. The parsed name is always stored as the
// parameter "screenname".
//
// The manager keeps one stack of screens (bottom first; the last one is the
// active screen and the only one shown) and beside it one top-most screen
// that covers the stack (the alarm overlay). Every screen of the stack and
// the top-most screen are children of the main widget; the manager removes
// a screen by hiding it, calling its screenDeinit() and deleting it later,
// so a screen may call the manager about itself from its own operations.
//
// Screens register their factories by class name from static initialisers
// (REGISTER_SCREEN below); a name without a factory opens the menu of that
// id, and a name that is neither opens an empty BaseScreen. The manager
// makes no screen itself: menus and the empty screen come from the
// factories registered as "MenuScreen" and "BaseScreen".
//
// Event-loop thread only.
#pragma once

#include <functional>

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class BaseScreen;
class QWidget;

// Makes the screens of one class; one static instance per class.
class IScreenFactory {
public:
    virtual ~IScreenFactory() = default;
    virtual BaseScreen *createScreen(QWidget *parent) = 0;
};

class ScreenManager : public QObject {
    Q_OBJECT

public:
    // The instance, created on the first call (also from static
    // initialisers) and never deleted.
    static ScreenManager *getInstance();

    // The parent of every screen the manager creates.
    void init(QWidget *mainWidget);
    QWidget *mainWidget() const { return m_mainWidget; }

    // The last registration of a name wins; a second one is reported as an
    // internal error.
    void registerScreen(const QString &name, IScreenFactory *factory);
    bool isRegistered(const QString &name) const { return m_factories.value(name) != nullptr; }
    IScreenFactory *registeredFactory(const QString &name) const { return m_factories.value(name); }
    // A new screen of the factory registered under the name; null when
    // none is.
    BaseScreen *createRegistered(const QString &name, QWidget *parent);
    // A new screen for the name (factory, else menu, else an empty screen);
    // not stacked and without parameters. The menu screen and the empty
    // screen come through their registrations ("MenuScreen", "BaseScreen")
    // like every other screen.
    BaseScreen *createScreen(const QString &name, QWidget *parent);

    // Opens a screen directly above `parent` (at the bottom for null). The
    // screen, or null when refused or when it closed itself in screenInit.
    BaseScreen *openScreen(BaseScreen *parent, const QString &screenString, const QVariantMap &params = QVariantMap());
    BaseScreen *openScreen(const QString &screenString, const QVariantMap &params = QVariantMap());
    // Puts a new screen in the place of `old`; `old` is removed without
    // telling the screen below.
    BaseScreen *replaceScreen(BaseScreen *old, const QString &screenString, const QVariantMap &params = QVariantMap());
    BaseScreen *replaceScreen(const QString &screenString, const QVariantMap &params = QVariantMap());
    // Shows a screen over the stack; a top-most screen of the same name is
    // kept as it is (the parameters are then ignored).
    BaseScreen *openTopMostScreen(const QString &screenString, const QVariantMap &params = QVariantMap());
    // The active screen afterwards (null when the stack is empty).
    BaseScreen *closeTopMostScreen();
    // Closes the screen and hands its parameters with the result over them
    // to the screen below (screenChildClosed); returns that screen, null
    // when the bottom screen closed (lastScreenClosed) or the screen is
    // unknown.
    BaseScreen *closeScreen(BaseScreen *screen, const QVariantMap &result);
    BaseScreen *closeScreen(const QVariantMap &result);
    // Closes `from` and every screen below it down to, not including, `to`
    // (to the bottom when `to` is not below `from`); `to` when it remains.
    BaseScreen *closeScreensToScreen(BaseScreen *from, BaseScreen *to, const QVariantMap &result = QVariantMap());
    BaseScreen *closeScreensToScreen(BaseScreen *to, const QVariantMap &result = QVariantMap());
    // The same down to the nearest screen at or below `from` with the marker.
    BaseScreen *closeScreensToMarker(BaseScreen *from, const QString &marker,
                                     const QVariantMap &result = QVariantMap());
    BaseScreen *closeScreensToMarker(const QString &marker, const QVariantMap &result = QVariantMap());
    // Closes everything; afterwards nothing opens any more.
    void deinit();

    BaseScreen *getActiveScreen();
    const BaseScreen *getActiveScreen() const;
    BaseScreen *getTopMostScreen();
    const BaseScreen *getTopMostScreen() const;
    int lastIndexOfScreen(const BaseScreen *screen) const;
    const QList<BaseScreen *> &screens() const { return m_stack; }

    // Tells every stacked screen of a change (changeUserLevel).
    void setUserLevel(int level);
    int getUserLevel() const { return m_userLevel; }

    // Non-empty headlines of the stack from index `first` up to `upTo`
    // (the top for null; nothing when `upTo` is not stacked).
    QStringList getScreenHeadlines(int first, const BaseScreen *upTo) const;
    // The same from the nearest screen at or below `upTo` with the marker
    // (from the bottom when none has it).
    QStringList getScreenHeadlinesFromMarker(const QString &marker, const BaseScreen *upTo) const;

    // Replaces the property references in the screen string and in the text
    // of each value of `params`, writes the screen's name and adds the
    // string's parameters to `params` (replacing entries of the same key).
    // A JSON part that does not parse as an object adds nothing; an empty
    // name is returned as it is.
    void getParams(QString screenString, QString &name, QVariantMap &params);

    // Replaces every "$prop(key)" in the text by the key's value in the
    // property database; true when at least one reference was replaced.
    static bool replaceDB(QString &text);

public slots:
    void closeScreen();

signals:
    void lastScreenClosed();
    void activeScreenChanged(BaseScreen *activeScreen);
    void topMostScreenChanged(BaseScreen *topMostScreen);

private:
    ScreenManager();

    bool closeToRunning() const { return m_closeTo < m_closeFrom; }
    // The name of the screen string; `parsed` gets a copy of `params` with
    // the string's parameters.
    QString parse(const QString &screenString, const QVariantMap &params, QVariantMap &parsed);
    // A screen for the name with the parsed parameters; null (reported as
    // an internal error from the line) when the factory makes none.
    BaseScreen *newScreen(const QString &name, const QVariantMap &parsed, int line);
    // Hide, screenDeinit, deleteLater.
    static void removeScreen(BaseScreen *screen);
    void initNewScreen(BaseScreen *screen, const QString &screenString, const char *operation);
    BaseScreen *showIfActive(BaseScreen *screen);

    QWidget *m_mainWidget = nullptr;
    QList<BaseScreen *> m_stack;
    BaseScreen *m_topMost = nullptr;
    QMap<QString, IScreenFactory *> m_factories;
    int m_userLevel = 0;
    bool m_deinit = false;
    int m_closeFrom = 0;
    int m_closeTo = 0;

    static ScreenManager *m_pInstance;
};

// Registers the screen class under its class name from a static
// initialiser: ClassNameFactory and its instance g_ClassNameFactory. The
// object file holding it must be linked whole (object library or whole
// archive), else the linker drops it with the registration.
#define REGISTER_SCREEN(ClassName)                                                                                     \
    class ClassName##Factory : public IScreenFactory {                                                                 \
    public:                                                                                                            \
        ClassName##Factory() { ScreenManager::getInstance()->registerScreen(QStringLiteral(#ClassName), this); }       \
        BaseScreen *createScreen(QWidget *parent) override { return new ClassName(parent); }                           \
    };                                                                                                                 \
    static ClassName##Factory g_##ClassName##Factory;

// Replaces each reference begin + key + end in the text by value(key), the
// key trimmed. The search goes on behind each inserted value, so a value is
// never searched again; a begin without an end after it, and everything
// behind it, stays unchanged. True when at least one reference was replaced.
bool replace(QString &text, const QString &begin, const QString &end,
             const std::function<QString(const QString &)> &value);

// The value text of the key's record in the property database (empty for
// an unknown key).
QString getPropertyValue(const QString &key);
