// The alarm screens, message screens that show alarms of the alarm
// container.
//
// "AlarmScreen" shows the one alarm handed over as "alarm" (a
// GuiAlarmElement; the event history opens it with "buttons" ",,ButtonOk"):
// the importance look, the alarm's HTML text and, for an alarm to be
// confirmed, "Bestaetigt" with the confirmation time or "Nicht bestaetigt".
//
// "ActiveMessageScreen", the application's alarm screen (shown over the
// stack by BaseApplication::showAlarmScreen), pages through the alarms that
// are active now, worst importance first and, within one importance, the
// newest first: "Zurueck" and "Vor" page, "Bestaetigen" confirms the shown
// alarm, "Schliessen" closes. It follows every change of the container while
// it is open: the shown alarm stays shown while it is held, a removed one
// gives way to the alarm now at its place (the last one past the end). With
// no alarm it shows nothing and stays open.
//
// Neither shows the status bar's messages button, which would open the
// alarm screen again. Texts in the contexts "AlarmScreen" and
// "ActiveMessageScreen". Event-loop thread only: the list is rebuilt inside
// the container's notification, reading it through size() and at() alone.
#pragma once

#include <QList>

#include "guialarmobserver.h"
#include "messagescreen.h"
#include "menuentry.h"

class GuiAlarmElement;
class IAlarmElement;
class QLabel;

class AlarmScreen : public MessageScreen {
    Q_OBJECT

public:
    explicit AlarmScreen(QWidget *parent = nullptr);

    void screenInit(const QVariantMap &params) override;
    void changeLanguage() override;

    // Shows the confirmation state of a confirmable alarm (both labels are
    // hidden for any other): "Bestaetigt" and the time when confirmed, else
    // the text ("Nicht bestaetigt" when empty) and no time.
    void setConfirmation(const GuiAlarmElement &element, const QString &text);

    QLabel *confirmedLabel() const { return m_confirmed; }
    QLabel *confirmTimeLabel() const { return m_confirmTime; }

protected:
    // Hides both confirmation labels.
    void hideConfirmation();

protected slots:
    // The status bar's messages button would open the alarm screen again.
    void hideMessagesButton();

private:
    QLabel *m_confirmed = nullptr;
    QLabel *m_confirmTime = nullptr;
};

class ActiveMessageScreen : public AlarmScreen {
    Q_OBJECT

public:
    explicit ActiveMessageScreen(QWidget *parent = nullptr);

    void screenInit(const QVariantMap &params) override;
    void changeLanguage() override;

    // Hook of a derived screen: may add buttons to the four standard ones
    // before they go to the bar.
    virtual void appendButton(QList<MenuEntry> &buttons);
    // Brings buttons, texts and counter in line with the list and the
    // current index (clamped into the list; -1 for an empty list).
    virtual void checkState();

    QLabel *indexLabel() const { return m_index; }
    int currentIndex() const { return m_current; }
    const QList<IAlarmElement *> &alarms() const { return m_alarms; }

public slots:
    void buttonClicked(const QString &id) override;
    // Rebuilds the list from the container; the arguments are not used.
    void updateAlarmList(ALARM_EVENT event, GuiAlarmElement *element);

protected:
    // Reads the container anew (importance 0 and null elements left out)
    // and keeps the shown alarm selected when it is still there.
    void createAlarmList();

    QList<IAlarmElement *> m_alarms;
    int m_current = -1;

private:
    void setButtonEnabled(const QString &id, bool enabled);

    QLabel *m_index = nullptr;
    bool m_rebuilding = false;
    bool m_rebuildAgain = false;
};
