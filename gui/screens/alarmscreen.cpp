/*
 * Screens that show alarms with their confirmation state. AlarmScreen adds two labels to the
 * message screen and fills them from one alarm passed as a parameter. ActiveMessageScreen browses
 * the alarms of the AlarmManager instead: createAlarmList() reads them into m_alarms, sorted by
 * importance, and checkState() brings the index, buttons and texts into line with that list. An
 * alarmUpdated signal rebuilds the list, while the previous and next buttons only move m_current;
 * both paths end in checkState(). The list holds the manager's own pointers, not copies.
 */
#include "alarmscreen.h"

#include <QAbstractButton>
#include <QLabel>

#include "alarmelement.h"
#include "alarmmanager.h"
#include "autoconnectablebar.h"
#include "guialarmelement.h"
#include "languagemanager.h"
#include "menubar.h"
#include "screengeometrymanager.h"
#include "screenmanager.h"
#include "statusbar.h"

REGISTER_SCREEN(AlarmScreen)
REGISTER_SCREEN(ActiveMessageScreen)

namespace {

const char *const SourceName = "screens/ActiveMessageScreen";
// These ids tie three places together: the entries given to the menu bar, the lookups that enable
// or rename a button, and the comparisons in buttonClicked().
const QString PrevId = QStringLiteral("ButtonPrev");
const QString NextId = QStringLiteral("ButtonNext");
const QString OkId = QStringLiteral("ButtonOk");
const QString ConfId = QStringLiteral("ButtonConf");

bool typeOne()
{
    return ScreenGeometryManager::getInstance()->screenType() == SCREEN_640x480;
}

// Layout of the 480x272 design (screen type 1 has its own), scaled once.
const QPoint &ALARM_LABEL_CONFIRMED()
{
    // As a local static this is computed on the first call and not during static initialisation; a
    // later change of the screen type has no effect on it.
    static const QPoint value = (*ScreenGeometryManager::getInstance())(typeOne() ? QPoint(15, 175) : QPoint(15, 160));
    return value;
}

const QPoint &ALARM_LABEL_CONFIRM_TIME()
{
    static const QPoint value = (*ScreenGeometryManager::getInstance())(typeOne() ? QPoint(15, 190) : QPoint(15, 180));
    return value;
}

const QRect &ALARM_LABEL_INDEX()
{
    static const QRect value = (*ScreenGeometryManager::getInstance())(typeOne() ? QRect(143, 33, 239, 10)
                                                                                 : QRect(153, 33, 229, 10));
    return value;
}

} // namespace

// Qt runs directly connected slots in the order of connection, so connecting here, once the base
// constructor is done, puts the hiding after any slot connected there.
AlarmScreen::AlarmScreen(QWidget *parent) : MessageScreen(parent)
{
    setObjectName(QStringLiteral("AlarmScreen"));
    // After the base's count, which shows the button again.
    connect(GuiAlarmObserver::getInstance(), &GuiAlarmObserver::alarmUpdated, this, &AlarmScreen::hideMessagesButton);
}

void AlarmScreen::screenInit(const QVariantMap &params)
{
    MessageScreen::screenInit(params);
    m_confirmed = newLabel(8, QStringLiteral("confirmed"));
    m_confirmed->move(ALARM_LABEL_CONFIRMED());
    m_confirmTime = newLabel(9, QStringLiteral("confirmtime"));
    m_confirmTime->move(ALARM_LABEL_CONFIRM_TIME());
    // The labels stay hidden unless an alarm is passed. A parameter of another type is replaced
    // below by a default element instead of being rejected.
    hideConfirmation();
    if (params.contains(QStringLiteral("alarm"))) {
        const QVariant alarm = params.value(QStringLiteral("alarm"));
        const GuiAlarmElement element = alarm.canConvert<GuiAlarmElement>() ? alarm.value<GuiAlarmElement>()
                                                                            : GuiAlarmElement();
        setImportance(element.importance());
        setConfirmation(element, QString());
    }
}

void AlarmScreen::changeLanguage()
{
    MessageScreen::changeLanguage();
    hideMessagesButton();
}

void AlarmScreen::hideMessagesButton()
{
    if (QAbstractButton *messages = statusBar->autoConnectableBar()->button(QStringLiteral("ButtonMessages")))
        messages->hide();
}

void AlarmScreen::setConfirmation(const GuiAlarmElement &element, const QString &text)
{
    // The labels exist only after screenInit(); until then there is nothing to fill.
    if (!m_confirmed || !m_confirmTime)
        return;
    const bool shown = GuiAlarmElement::needsConfirmation(element.action());
    m_confirmed->setVisible(shown);
    m_confirmTime->setVisible(shown);
    if (element.isConfirmed()) {
        m_confirmTime->setText(LanguageManager::getInstance()->translateDateTime(element.confirmationDate(),
                                                                                 LanguageManager::DATETIME_NORMAL));
        m_confirmed->setText(tr("Bestaetigt"));
    } else {
        m_confirmTime->setText(QString());
        // The caller may word the open state: ActiveMessageScreen passes a request to confirm,
        // AlarmScreen passes an empty text and gets the plain statement.
        m_confirmed->setText(text.isEmpty() ? tr("Nicht bestaetigt") : text);
    }
    // The labels are placed with move(), so their size must follow each new text here or a longer
    // one would be cut off.
    m_confirmed->resize(m_confirmed->sizeHint());
    m_confirmTime->resize(m_confirmTime->sizeHint());
}

void AlarmScreen::hideConfirmation()
{
    if (m_confirmed)
        m_confirmed->hide();
    if (m_confirmTime)
        m_confirmTime->hide();
}

ActiveMessageScreen::ActiveMessageScreen(QWidget *parent) : AlarmScreen(parent)
{
    setObjectName(QStringLiteral("ActiveMessageScreen"));
    // Beside the base's count of the messages button.
    connect(GuiAlarmObserver::getInstance(), &GuiAlarmObserver::alarmUpdated, this,
            &ActiveMessageScreen::updateAlarmList);
}

void ActiveMessageScreen::screenInit(const QVariantMap &params)
{
    AlarmScreen::screenInit(params);

    m_index = newLabel(5, QStringLiteral("alarmindex"));
    const QRect place = ALARM_LABEL_INDEX();
    // The top of the layout rectangle serves as the label's lower edge, and the rectangle's own
    // height is not used: with a top of 33 and h of 12 the label starts at 21. The font height is
    // the minimum, so that a label without text still gets a full line.
    const int h = qMax(m_index->sizeHint().height(), m_index->fontMetrics().height());
    m_index->setGeometry(place.left(), place.top() - h, place.width(), h);

    // With no current alarm, createAlarmList() has no selection to restore and checkState() starts
    // at the first entry.
    m_current = -1;
    createAlarmList();

    QList<MenuEntry> buttons{MenuEntry(PrevId, tr("Zurueck"), QString()), MenuEntry(NextId, tr("Vor"), QString()),
                             MenuEntry(OkId, tr("Schliessen"), QString()),
                             MenuEntry(ConfId, tr("Bestaetigen"), QString())};
    appendButton(buttons);
    menuBar->setButtons(buttons);
    // Needed again although createAlarmList() has already called it: at that time the menu bar did
    // not yet have these buttons to enable or disable.
    checkState();
}

void ActiveMessageScreen::changeLanguage()
{
    AlarmScreen::changeLanguage();
    menuBar->setTextOfButton(PrevId, tr("Zurueck"));
    menuBar->setTextOfButton(NextId, tr("Vor"));
    menuBar->setTextOfButton(OkId, tr("Schliessen"));
    menuBar->setTextOfButton(ConfId, tr("Bestaetigen"));
    checkState();
}

// Adds nothing here. screenInit() passes its list by reference before it fills the bar, so entries
// appended at this point would become buttons too.
void ActiveMessageScreen::appendButton(QList<MenuEntry> &) {}

void ActiveMessageScreen::updateAlarmList(ALARM_EVENT, GuiAlarmElement *)
{
    createAlarmList();
}

void ActiveMessageScreen::createAlarmList()
{
    // An internal error reported on the way changes the container and
    // brings its notification back here: the list is then read once more.
    if (m_rebuilding) {
        // A nested call only leaves a note, since clearing m_alarms here would disturb the loop
        // that is still filling it further up the stack.
        m_rebuildAgain = true;
        return;
    }
    m_rebuilding = true;
    // Remembers the alarm on display by its address, because its index may shift. After the
    // rebuild the pointer is only compared and never dereferenced, as the element may be gone by
    // then.
    const IAlarmElement *shown = m_current >= 0 && m_current < m_alarms.size() ? m_alarms.at(m_current) : nullptr;
    do {
        m_rebuildAgain = false;
        m_alarms.clear();
        AlarmManager *container = AlarmManager::getInstance();
        const unsigned count = container->size();
        for (unsigned i = 0; i < count; ++i) {
            IAlarmElement *element = container->at(i);
            if (!element) {
                printCritical(SourceName, __LINE__, "ae", "alarm %u of %u is null", i, count);
                continue;
            }
            const AM::IMPORTANCE importance = element->getImportance();
            if (importance == 0)
                continue;
            qsizetype at = 0;
            // Sorts by ascending importance, and an element goes before those equal to it.
            // Example: importances 2, 1, 2 in the container, called a, b, c, end up as b, c, a.
            while (at < m_alarms.size() && m_alarms.at(at)->getImportance() < importance)
                ++at;
            m_alarms.insert(at, element);
        }
    } while (m_rebuildAgain);
    m_rebuilding = false;
    if (shown) {
        const qsizetype at = m_alarms.indexOf(const_cast<IAlarmElement *>(shown));
        // If the alarm is no longer listed, m_current keeps its number and checkState() fits it to
        // the new length, so the alarm now at that place is shown.
        if (at >= 0)
            m_current = int(at);
    }
    checkState();
}

void ActiveMessageScreen::setButtonEnabled(const QString &id, bool enabled)
{
    if (QAbstractButton *button = menuBar->button(id))
        button->setEnabled(enabled);
}

void ActiveMessageScreen::checkState()
{
    const int count = int(m_alarms.size());
    // The order of the two limits matters: for an empty list the first gives 0 and the second -1,
    // the mark for "no alarm" tested below. With two alarms left, an index of 2 becomes 1.
    if (m_current < 0)
        m_current = 0;
    if (m_current >= count)
        m_current = count - 1;

    if (menuBar->button(PrevId) && menuBar->button(NextId)) {
        setButtonEnabled(PrevId, m_current > 0);
        setButtonEnabled(NextId, m_current < count - 1);
    }
    // Disabled first, so that the button stays off in the branches without an alarm; only an
    // unconfirmed alarm that needs confirmation turns it on.
    setButtonEnabled(ConfId, false);

    if (m_current < 0) {
        setImportance(0);
        setText(QString());
        hideConfirmation();
        if (m_index)
            m_index->hide();
    } else if (IAlarmElement *alarm = m_alarms.at(m_current)) {
        const GuiAlarmElement element(alarm);
        setButtonEnabled(ConfId, GuiAlarmElement::needsConfirmation(element.action()) && !element.isConfirmed());
        setConfirmation(element, tr("Bitte bestaetigen"));
        setImportance(element.importance());
        setText(GuiAlarmElement::asSimpleHtml(element));
        if (m_index) {
            m_index->setText(tr("Meldung %1 von %2").arg(m_current + 1).arg(count));
            // The index counts from 0 and the text from 1, so the first of three reads "Meldung 1
            // von 3". A single alarm needs no counter.
            m_index->setVisible(count > 1);
        }
    } else {
        printCritical(SourceName, __LINE__, "ae", "alarm %d of the list is null", m_current);
    }
    if (m_index)
        m_index->resize(m_index->width(), m_index->sizeHint().height());
}

void ActiveMessageScreen::buttonClicked(const QString &id)
{
    if (id == OkId) {
        closeScreen({{QStringLiteral("button"), id}});
    } else if (id == PrevId) {
        // May step outside the list; checkState() brings the index back into range before it is
        // used.
        --m_current;
        checkState();
    } else if (id == NextId) {
        ++m_current;
        checkState();
    } else if (id == ConfId) {
        // Tested because m_current is -1 when the list is empty. The display is not changed here;
        // it follows when alarmUpdated reaches updateAlarmList().
        if (m_current >= 0 && m_current < m_alarms.size())
            AlarmManager::getInstance()->confirm(m_alarms.at(m_current));
    }
}
