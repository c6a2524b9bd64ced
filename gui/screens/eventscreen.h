// The event history "EventScreen": every alarm and event the user interface
// recorded (the property group "events", written by the history observer),
// newest first, one row per entry: "dd-MMM, hh:mm, <first line of the
// text>" with the icon of its importance. A tap shows the entry in
// "AlarmScreen"; "ButtonFilter" narrows the list by importance through
// "EventFilterSelectScreen"; "ButtonDelete" asks and then removes the whole
// history; "ButtonExport" writes the history to /opt/log/events.txt (below
// SCANNER_ROOT) and says so, or that it could not; "ButtonBack" closes with
// an empty result.
//
// The history is read once, when the screen opens; the rows are made when
// their page comes into view. An empty history is
// never listed: the screen replaces itself with a message. So does a
// confirmed deletion, with its outcome: the entry counter "events/index" is
// set back to 0 only when every entry was removed, else a failure message
// is shown and the counter stays.
//
// The filter mask (screen parameter and result "filter" of the filter
// screen) has one bit per importance: 1 fault, 2 warning, 4 notice, 8
// information; it is 15 whenever the screen opens. Entries of importance 0
// are shown only until the first filter change; entries of any other
// importance follow the entry before them.
//
// Texts in the context "EventScreen".
// Event-loop thread only.
#pragma once

#include <QDateTime>
#include <QList>

#include "operativescreen.h"

class GuiAlarmElement;
class QAbstractButton;
class QLabel;
class ScrollList;

// The history order: true when rhs was created before lhs (newest first).
bool compare(GuiAlarmElement *lhs, GuiAlarmElement *rhs);
// A time as a number in the same order as QDateTime orders times (an
// invalid one first).
qint64 sortKey(const QDateTime &time);

class EventScreen : public OperativeScreen {
    Q_OBJECT

public:
    explicit EventScreen(QWidget *parent = nullptr);
    ~EventScreen() override;

    void screenInit(const QVariantMap &params) override;
    void screenChildClosed(const QVariantMap &result) override;

    // Removes every entry of the history through the connector
    // "PropConnector"; the counter "events/index" becomes "0" only when
    // every entry went. True when the history is empty afterwards.
    static bool deleteAllEvents();

    // The row text of an entry: "dd-MMM, hh:mm, <first line of the text>",
    // the month named in the language in force.
    static QString rowText(const GuiAlarmElement &element);

    // The shown history, in row order (owned by the screen).
    const QList<GuiAlarmElement *> &elements() const { return m_elements; }
    unsigned filterMask() const { return m_filter; }
    ScrollList *list() const { return m_list; }
    QLabel *emptyNote() const { return m_emptyNote; }

public slots:
    void buttonClicked(int btnNr);

protected slots:
    void on_ButtonBack_clicked();
    void on_ButtonFilter_clicked();
    void on_ButtonExport_clicked();
    void on_ButtonDelete_clicked();

private:
    void createEventsList();
    void createMembers();
    QAbstractButton *createNewButton(GuiAlarmElement *element);
    // Hides and shows the rows for the mask; the number of rows shown.
    int applyFilter();

    QList<GuiAlarmElement *> m_elements;
    unsigned m_filter = 15;
    ScrollList *m_list = nullptr;
    // Shown instead of the rows when the history is empty.
    QLabel *m_emptyNote = nullptr;
};
