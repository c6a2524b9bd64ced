/*
 * The recorded events are loaded from the database once, sorted, and kept in m_elements for as
 * long as the screen lives. A row number of the list is an index into m_elements; building rows,
 * opening an entry and filtering all depend on that, so a filter change hides rows but never
 * removes or reorders elements. Filter screen and delete question answer through
 * screenChildClosed, which tells them apart by screen name and action. Deletion works on the
 * database alone, after which this screen is replaced by a message.
 */
#include "eventscreen.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QResizeEvent>
#include <QSaveFile>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStringList>

#include "abstractconnector.h"
#include "contentrealm.h"
#include "defaultpagescroller.h"
#include "guialarmelement.h"
#include "menubar.h"
#include "propertydatabase.h"
#include "scannerpath.h"
#include "screenmanager.h"
#include "scrolllist.h"

REGISTER_SCREEN(EventScreen)

namespace {

// A row of the list: a text longer than the row ends in "…" (the alarm
// screen that a tap opens shows it whole).
class EventRowButton : public QPushButton {
public:
    EventRowButton(const QIcon &icon, const QString &text) : QPushButton(icon, text), m_whole(text)
    {
        setToolTip(text);
    }

protected:
    // The text is shortened anew from m_whole at every size, so a row that grows wider gets back
    // what was cut off before.
    void resizeEvent(QResizeEvent *event) override
    {
        QPushButton::resizeEvent(event);
        QStyleOptionButton option;
        initStyleOption(&option);
        // The option would otherwise carry the text as last shortened, and the style would measure
        // with that.
        option.text = m_whole;
        int width = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this).width();
        // The icon shares the contents area with the text, so its real width and 4 more pixels are
        // taken off: 200 with an icon of 20 leaves 176. A row too narrow even for the icon would
        // give a negative width, which is raised to 0 below.
        if (!icon().isNull())
            width -= icon().actualSize(iconSize()).width() + 4;
        setText(fontMetrics().elidedText(m_whole, Qt::ElideRight, qMax(0, width)));
    }

private:
    QString m_whole;
};

const QString Group = QStringLiteral("events");
// The counter lies in the same group as the entries, so both loops over the group's keys have to
// leave it out.
const QString IndexKey = QStringLiteral("events/index");
const QString ConnectorName = QStringLiteral("PropConnector");
const QString MessageName = QStringLiteral("MessageScreen");
const QString FilterName = QStringLiteral("EventFilterSelectScreen");
const QString QuestionDelete = QStringLiteral("QuestionDelete");
// Where "Exportieren" writes the history (below SCANNER_ROOT).
const char *const ExportFile = "/opt/log/events.txt";

// An importance outside 3 to 6 gives an empty name, by which createNewButton recognises an unknown
// code.
QString iconOf(AM::IMPORTANCE importance)
{
    switch (importance) {
    case 3:
        return QStringLiteral("icons:alarms/ERROR_SMALL.PNG");
    case 4:
        return QStringLiteral("icons:alarms/WARNING_SMALL.PNG");
    case 5:
        return QStringLiteral("icons:alarms/NOTICE_SMALL.PNG");
    case 6:
        return QStringLiteral("icons:alarms/INFORMATION_SMALL.PNG");
    default:
        return QString();
    }
}

QVariantMap information(const QString &text)
{
    return {{QStringLiteral("text"), text},
            {QStringLiteral("importance"), 6},
            {QStringLiteral("buttons"), QStringLiteral("ButtonOk")}};
}

} // namespace

qint64 sortKey(const QDateTime &time)
{
    // An invalid time comes before every valid one, as QDateTime orders.
    return time.isValid() ? time.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
}

bool compare(GuiAlarmElement *lhs, GuiAlarmElement *rhs)
{
    // Swapping the sides puts newer entries first. Equal times give false both ways, as a sort's
    // ordering requires.
    return rhs->creationDate() < lhs->creationDate();
}

EventScreen::EventScreen(QWidget *parent) : OperativeScreen(parent)
{
    setObjectName(QStringLiteral("EventScreen"));
    m_list = new ScrollList(centralArea);
}

EventScreen::~EventScreen()
{
    // The elements are plain allocations made in createEventsList, without a Qt parent, so this is
    // where they are released.
    qDeleteAll(m_elements);
}

void EventScreen::screenInit(const QVariantMap &params)
{
    BaseScreen::screenInit(params);
    QList<MenuEntry> entries{MenuEntry(QStringLiteral("ButtonExport"), tr("Exportieren"), QString()),
                             MenuEntry(QStringLiteral("ButtonDelete"), tr("Loeschen"), QString()),
                             MenuEntry(QStringLiteral("ButtonFilter"), tr("Filter"), QString()),
                             MenuEntry(QStringLiteral("ButtonBack"), tr("Zurueck"), QString())};
    menuBar->setButtons(entries);
    createEventsList();
    // With nothing to show, createMembers is skipped: the list gets no rows and is neither
    // connected nor shown.
    if (m_elements.isEmpty()) {
        // The screen stays, with its bar: the note stands where the rows
        // would, and the filter and the export remain within reach.
        m_emptyNote = new QLabel(tr("Keine Ereignisse vorhanden!"), centralArea);
        m_emptyNote->setObjectName(QStringLiteral("EmptyHistory"));
        m_emptyNote->setAlignment(Qt::AlignCenter);
        m_emptyNote->setWordWrap(true);
        m_emptyNote->setGeometry(centralArea->rect());
        m_emptyNote->show();
        return;
    }
    createMembers();
}

void EventScreen::createEventsList()
{
    PropertyDatabase *db = PropertyDatabase::getInstance();
    // Each entry's time is read once: the sort compares it about log2(n)
    // times, and every reading of a local time asks the C library for the
    // time zone (a look at /etc/localtime each time).
    std::vector<std::pair<qint64, GuiAlarmElement *>> keyed;
    for (const QString &key : db->allKeys(Group)) {
        if (key == IndexKey)
            continue;
        // The element fills itself from the stored text. From here the raw pointer is passed along
        // through keyed into m_elements, which owns it in the end.
        auto *element = new GuiAlarmElement;
        *element << db->find(key).value;
        keyed.emplace_back(sortKey(element->creationDate()), element);
    }
    // Newest first, as compare orders them.
    std::sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return b.first < a.first; });
    m_elements.reserve(qsizetype(keyed.size()));
    for (const auto &k : keyed)
        m_elements.append(k.second);
}

// The row builder given to the list runs later and looks up m_elements by row number at that
// moment. The elements must therefore keep their order and stay alive while the list can still ask
// for rows.
void EventScreen::createMembers()
{
    // A row is made when its page comes into view: a history of years opens
    // as fast as one of a day.
    m_list->setItemsOnDemand(
        int(m_elements.size()), [this](int row) { return createNewButton(m_elements.at(row)); }, true);
    // The unique connection keeps a repeated call from opening an entry twice for one tap.
    connect(m_list, &ScrollList::buttonClicked, this, &EventScreen::buttonClicked, Qt::UniqueConnection);
    m_list->show();
}

// With English month names, an entry of 5 March, 14:07, whose text is "Door open" followed by
// further lines becomes "05-Mar, 14:07, Door open".
QString EventScreen::rowText(const GuiAlarmElement &element)
{
    const QDateTime created = element.creationDate();
    QString text = element.text();
    const int lineEnd = text.indexOf(QLatin1Char('\n'));
    // A text without a line break gives -1; truncating at that would empty it, so it is left as it
    // is.
    if (lineEnd >= 0)
        text.truncate(lineEnd);
    // All three parts go in with a single arg call, so an alarm text that itself contains "%1" or
    // "%2" is not taken for a placeholder.
    return QStringLiteral("%1, %2, %3")
        .arg(QLocale().toString(created.date(), QStringLiteral("dd-MMM")),
             created.time().toString(QStringLiteral("hh:mm")), text);
}

QAbstractButton *EventScreen::createNewButton(GuiAlarmElement *element)
{
    const QString row = rowText(*element);
    const QString icon = iconOf(element->importance());
    // An unknown importance is only logged. The row is still made, without a picture, because the
    // list expects a button for each element.
    if (icon.isEmpty())
        qDebug() << "createNewButton"
                 << "unknown code of importance " << element->importance();
    return new EventRowButton(QIcon(icon), row);
}

void EventScreen::buttonClicked(int btnNr)
{
    if (btnNr < 0 || btnNr >= m_elements.size())
        return;
    QVariantMap params;
    // The alarm screen receives a copy of the element, not the pointer, so it does not depend on
    // this screen's list.
    params.insert(QStringLiteral("alarm"), QVariant::fromValue(GuiAlarmElement(*m_elements.at(btnNr))));
    params.insert(QStringLiteral("buttons"), QStringList{QString(), QString(), QStringLiteral("ButtonOk")});
    openScreen(QStringLiteral("AlarmScreen"), params);
}

void EventScreen::on_ButtonFilter_clicked()
{
    // The current mask goes along so that the boxes show the filter in force.
    openScreen(FilterName, {{QStringLiteral("filter"), m_filter}});
}

void EventScreen::on_ButtonBack_clicked()
{
    closeScreen(QVariantMap());
}

// The whole history, newest first, one line an entry: date and time,
// importance, signature, facility and the text in the service language,
// into the log folder beside the controller's reports. The file is
// replaced whole; the user is told where it went, or that it did not.
void EventScreen::on_ButtonExport_clicked()
{
    // The file is written below the scanner root, while the message to the user names the plain
    // ExportFile path.
    const QString path = QString::fromStdString(scannerPath(ExportFile));
    QString text;
    // qAsConst keeps the loop from detaching the list, that is from copying it if it is shared.
    for (GuiAlarmElement *element : qAsConst(m_elements)) {
        QString line = element->textInServiceLanguage();
        // A line break inside the text would split one entry over several lines of the file.
        line.replace(QLatin1Char('\n'), QLatin1Char(' '));
        text += QStringLiteral("%1\t%2\t%3\t%4\t%5\n")
                    .arg(element->creationDate().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")))
                    .arg(int(element->importance()))
                    .arg(element->signature())
                    .arg(element->facilityText(), line);
    }
    // QSaveFile writes to a temporary file and puts it in place only on commit, so a failed export
    // leaves an earlier file untouched.
    QSaveFile file(path);
    // The steps run in order and stop at the first failure: folder, open, write, commit. The count
    // written is compared with the UTF-8 size because the two lengths differ: "ä" is one character
    // but two bytes. An empty history passes as well and gives an empty file.
    const bool saved = QDir().mkpath(QFileInfo(path).path()) && file.open(QIODevice::WriteOnly) &&
                       file.write(text.toUtf8()) == text.toUtf8().size() && file.commit();
    if (!saved) {
        qWarning() << "EventScreen: the history could not be exported to" << path << ":" << file.errorString();
        openScreen(MessageName, {{QStringLiteral("text"), tr("Die Ereignisliste konnte nicht exportiert werden.")},
                                 {QStringLiteral("importance"), 5},
                                 {QStringLiteral("buttons"), QStringLiteral("ButtonOk")}});
        return;
    }
    qDebug() << "EventScreen: exported" << m_elements.size() << "entries to" << path;
    openScreen(MessageName, information(tr("Die Ereignisliste (Einträge: %1) wurde nach %2 exportiert.")
                                            .arg(m_elements.size())
                                            .arg(QLatin1String(ExportFile))));
}

void EventScreen::on_ButtonDelete_clicked()
{
    // The action travels with the question and is looked for in its result; it sets this message
    // apart from the others the screen opens.
    QVariantMap params{{QStringLiteral("text"), tr("Alle Meldungen loeschen?")},
                       {QStringLiteral("importance"), 6},
                       {QStringLiteral("action"), QuestionDelete},
                       {QStringLiteral("buttons"), QStringLiteral("ButtonNo,ButtonYes")}};
    openScreen(MessageName, params);
}

void EventScreen::screenChildClosed(const QVariantMap &result)
{
    const QString child = result.value(QStringLiteral("screenname")).toString();
    if (child == FilterName) {
        const unsigned filter = result.value(QStringLiteral("filter")).toUInt();
        // An unchanged mask needs no rebuild of the pages.
        if (filter == m_filter)
            return;
        m_filter = filter;
        // The message appears only if there were entries to hide; for an empty history the note
        // already says so.
        if (applyFilter() == 0 && !m_elements.isEmpty())
            openScreen(MessageName, information(tr("Alle Ereignisse wurden herausgefiltert!")));
        return;
    }
    // Notices built by information() carry no action, so closing one of them cannot trigger the
    // deletion.
    if (child == MessageName && result.value(QStringLiteral("action")).toString() == QuestionDelete &&
        result.value(QStringLiteral("button")).toString() == QLatin1String("ButtonYes")) {
        // Both outcomes replace this screen, since m_elements still holds the entries as they were
        // read at opening, whatever the database has left.
        if (deleteAllEvents())
            replaceScreen(MessageName, information(tr("Alle Meldungen wurden geloescht!")));
        else
            replaceScreen(MessageName, information(tr("Nicht alle Meldungen konnten geloescht werden!")));
    }
}

int EventScreen::applyFilter()
{
    // Importance 3 belongs to bit 0 and importance 6 to bit 3. A mask of 9 (binary 1001) therefore
    // shows faults and information and hides 4 and 5. Entries of importance 0 are hidden whatever
    // the mask.
    int shown = 0;
    // Declared outside the loop on purpose, as it carries over from one entry to the next. With
    // mask 1 and the importances 4, 9, 3, the first is hidden, the 9 follows it, and the 3 is
    // shown, so the result is 1.
    bool hidden = false;
    // One flag per element, hidden ones included, so that positions match the row numbers.
    QList<bool> visible;
    visible.reserve(m_elements.size());
    for (int i = 0; i < m_elements.size(); ++i) {
        const AM::IMPORTANCE importance = m_elements.at(i)->importance();
        if (importance == 0)
            hidden = true;
        else if (importance >= 3 && importance <= 6)
            hidden = (m_filter & (1u << (importance - 3))) == 0;
        // Any other importance keeps the decision made for the entry
        // before it (the first entry: shown).
        visible.append(!hidden);
        shown += hidden ? 0 : 1;
    }
    // One rebuild of the pages for the whole change.
    m_list->scroller->setItemsVisible(visible);
    return shown;
}

bool EventScreen::deleteAllEvents()
{
    PropertyDatabase *db = PropertyDatabase::getInstance();
    bool removedAll = true;
    bool hasIndex = false;
    // A failure does not end the loop: the remaining entries are still tried, and removedAll
    // remembers that something was left. A group without entries counts as fully removed.
    for (const QString &key : db->allKeys(Group)) {
        if (key == IndexKey) {
            hasIndex = true;
            continue;
        }
        AbstractConnector *connector = AbstractConnector::instance(ConnectorName);
        // Without the connector nothing can be removed; each entry then logs the error and the
        // result is false.
        if (!connector) {
            qCritical().noquote() << "Connector" << ConnectorName << " does not exist. Cannot remove alarms from DB.";
            removedAll = false;
            continue;
        }
        if (!connector->destroyProperty(db->id(key))) {
            qCritical() << "deleteAllEvents: could not remove" << key;
            removedAll = false;
        }
    }
    // The counter is touched only after this check, so it keeps its value as long as entries
    // remain.
    if (!removedAll) {
        qCritical() << "deleteAllEvents: not every entry was removed, the entry counter stays";
        return false;
    }
    // The counter is reset only if its key was seen in the group; a missing one is not written.
    if (hasIndex)
        db->update(db->find(IndexKey), QStringLiteral("0"));
    return true;
}
