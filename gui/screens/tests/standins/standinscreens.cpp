#include "standinscreens.h"

#include <QLabel>
#include <QMap>
#include <QTimer>

#include "alarmmanager.h"
#include "contentrealm.h"
#include "guialarmobserver.h"
#include "menubar.h"
#include "propertydatabase.h"
#include "screenmanager.h"

namespace {

const QString MessageName = QStringLiteral("MessageScreen");
const QString SpinBoxName = QStringLiteral("SpinBoxScreen");
const QString KeyboardName = QStringLiteral("KeyboardInputScreen");

// One queue serves all names, in the order the answers were scripted. As a static inside the
// function it is built on first use.
QList<QPair<QString, StandIns::Answer>> &answers()
{
    static QList<QPair<QString, StandIns::Answer>> list;
    return list;
}

class StandInFactory : public IScreenFactory {
public:
    StandInFactory(const QString &name, StandInScreen::Kind kind) : m_name(name), m_kind(kind) {}
    BaseScreen *createScreen(QWidget *parent) override
    {
        auto *screen = new StandInScreen(parent, m_kind);
        screen->setObjectName(m_name);
        return screen;
    }

private:
    QString m_name;
    StandInScreen::Kind m_kind;
};

StandInFactory g_MessageScreenFactory(MessageName, StandInScreen::Message);
StandInFactory g_SpinBoxScreenFactory(SpinBoxName, StandInScreen::ValueEditor);
StandInFactory g_KeyboardStandInFactory(KeyboardName, StandInScreen::ValueEditor);
StandInFactory g_AlarmScreenFactory(QStringLiteral("AlarmScreen"), StandInScreen::Message);

} // namespace

namespace StandIns {

QList<Opening> &openings()
{
    static QList<Opening> list;
    return list;
}

QList<Opening> openingsOf(const QString &name)
{
    QList<Opening> found;
    for (const Opening &o : openings())
        if (o.name == name)
            found.append(o);
    return found;
}

void answer(const QString &name, const QString &button)
{
    answers().append({name, Answer{button, false, QString()}});
}

void answer(const QString &name, const QString &button, const QString &value)
{
    answers().append({name, Answer{button, true, value}});
}

void reset()
{
    openings().clear();
    answers().clear();
}

// Registration is remembered by factory, not by name. A second factory for the same name therefore
// registers again, while asking once more for the earlier one returns at once and doesn't bring it
// back.
static void useStandIn(const QString &name, IScreenFactory *factory)
{
    static QList<IScreenFactory *> registered;
    if (registered.contains(factory))
        return;
    registered.append(factory);
    ScreenManager *manager = ScreenManager::getInstance();
    // Both states must be read before registering, which may itself raise the alarm. It is erased
    // only if the name was taken and no such alarm stood before, so an alarm from elsewhere
    // survives.
    const bool conflict = manager->isRegistered(name);
    const bool alarmBefore = AlarmManager::getInstance()->exists(InternalGuiError, 0);
    manager->registerScreen(name, factory);
    if (conflict && !alarmBefore)
        AlarmManager::getInstance()->erase(InternalGuiError, 0);
}

void useMessageStandIn()
{
    useStandIn(MessageName, &g_MessageScreenFactory);
}

void useSpinBoxStandIn()
{
    useStandIn(SpinBoxName, &g_SpinBoxScreenFactory);
}

void useKeyboardStandIn()
{
    useStandIn(KeyboardName, &g_KeyboardStandInFactory);
}

void useAlarmScreenStandIn()
{
    useStandIn(QStringLiteral("AlarmScreen"), &g_AlarmScreenFactory);
}

void useStandInAs(const QString &name)
{
    // One factory per name, kept for the program's life.
    static QMap<QString, StandInFactory *> factories;
    // A reference into the map: a new name inserts a null pointer, and the assignment below fills
    // that same slot.
    StandInFactory *&factory = factories[name];
    if (!factory)
        factory = new StandInFactory(name, StandInScreen::Message);
    useStandIn(name, factory);
}

} // namespace StandIns

StandInScreen::StandInScreen(QWidget *parent, Kind kind) : BaseScreen(parent), m_kind(kind)
{
    connect(menuBar, qOverload<const QString &>(&AutoConnectableBar::buttonClicked), this,
            &StandInScreen::buttonPressed);
}

void StandInScreen::screenInit(const QVariantMap &params)
{
    BaseScreen::screenInit(params);
    const QString name = getScreenName();
    // Logged before any answer is looked up, so the opening is on record even when the screen
    // closes right away.
    StandIns::openings().append({name, params});

    QList<MenuEntry> entries;
    if (m_kind == Message) {
        m_text = new QLabel(centralArea);
        m_text->setObjectName(QStringLiteral("messageText"));
        m_text->setTextFormat(Qt::RichText);
        m_text->setWordWrap(true);
        m_text->setGeometry(centralArea->rect().adjusted(10, 10, -10, -10));
        m_text->setText(params.value(QStringLiteral("text")).toString());
        entries = MenuBar::createMenuEntryList(params);
        // Ids the default caption table does not know still get a caption.
        for (MenuEntry &entry : entries)
            if (!entry.id.isEmpty() && entry.text.isEmpty())
                entry.text = entry.id;
    } else {
        m_record = params.value(QStringLiteral("record")).value<GenericValueRecord>();
        entries = {MenuEntry(QStringLiteral("ButtonAbort"), QStringLiteral("Abbrechen"), QString()),
                   MenuEntry(QStringLiteral("ButtonOk"), QStringLiteral("OK"), QString())};
    }
    menuBar->setButtons(entries);

    // Takes the oldest answer for this name and leaves the others in place. With SpinBoxScreen,
    // MessageScreen, MessageScreen queued, a message opening takes index 1 and the next one takes
    // what was index 2.
    auto &queue = answers();
    for (int i = 0; i < queue.size(); ++i) {
        if (queue.at(i).first != name)
            continue;
        const StandIns::Answer a = queue.takeAt(i).second;
        // The answer is captured by value because its queue entry is gone. The timer fires only
        // from the event loop, after this method has returned, and is dropped if the screen is
        // destroyed first.
        QTimer::singleShot(0, this, [this, a] {
            if (a.hasValue)
                press(a.button, a.value);
            else
                press(a.button);
        });
        break;
    }
}

// The id isn't checked against the buttons shown, so an id absent from the bar works too.
void StandInScreen::press(const QString &button)
{
    buttonPressed(button);
}

void StandInScreen::press(const QString &button, const QString &value)
{
    m_record.value = value;
    buttonPressed(button);
}

void StandInScreen::buttonPressed(const QString &button)
{
    // Only editors treat these two ids specially; a message screen closed with ButtonAbort still
    // returns {"button": "ButtonAbort"}.
    if (m_kind == ValueEditor && button == QLatin1String("ButtonAbort")) {
        closeScreen(QVariantMap());
        return;
    }
    if (m_kind == ValueEditor && button == QLatin1String("ButtonOk")) {
        if (m_record.id != -1 && !getParameters().value(QStringLiteral("doNotSaveToDatabase")).toBool() &&
            m_record.isValueValid())
            PropertyDatabase::getInstance()->update(m_record);
        closeScreen({{QStringLiteral("record"), QVariant::fromValue(m_record)},
                     {QStringLiteral("ok"), true},
                     {QStringLiteral("button"), button}});
        return;
    }
    closeScreen({{QStringLiteral("button"), button}});
}
