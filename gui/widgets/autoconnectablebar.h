// The widget behind every bar of touch buttons (the menu bar at the bottom
// of a screen, the buttons of the status bar).
//
// A screen hands the bar a list of MenuEntry records; the bar puts them in
// the order of the button template, makes one button per entry, names it
// after the entry's id and connects every signal of every button to the
// receiver's slot named "on_" + id + "_" + signal signature, for example
// on_ButtonBack_clicked(). The receiver is the screen that contains the bar
// (the nearest object up the parent chain whose class derives from
// "BaseScreen"), unless the creator names one. Clicks are also reported
// through buttonClicked(QString) with the button's id.
//
// buttonsChangedEvent(false) follows every change of the buttons,
// buttonsChangedEvent(true) every resize, so the owner can lay them out;
// defaultLayout is the layout of equal slots.
//
// Event-loop thread only.
#pragma once

#include <QButtonGroup>
#include <QList>
#include <QMetaMethod>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "menuentry.h"

class QAbstractButton;

// One connection made by connectSlotsByName.
struct ConnectionData {
    QPointer<QObject> sender; // the button; null once it is deleted
    QMetaMethod signal;       // the button's signal
    QString slotName;         // "on_<button's object name>_<signal signature>"
};

class AutoConnectableBar : public QWidget {
    Q_OBJECT

public:
    // A null receiver means the screen found from the parent upwards (none:
    // the buttons stay unconnected).
    AutoConnectableBar(QWidget *parent, QObject *receiver);
    ~AutoConnectableBar() override;

    // Makes one button for addButton; the default is a QPushButton child of
    // the bar.
    virtual QAbstractButton *createButton();

    // Replaces all buttons; the list is replaced by the entries in template
    // order.
    void setButtons(QList<MenuEntry> &entries);

    void addButton(const MenuEntry &entry);
    // One button: none for a "#" id; disabled, and named without the "!",
    // for a "!" id; hidden (but in its place) without text and icon.
    void addButton(const QString &id, const QString &text, const QIcon &icon);
    // An existing button joins the group with the next number.
    void addButton(QAbstractButton *button);

    // The first button of that object name; null when there is none.
    QAbstractButton *button(const QString &id) const;
    // Sets the caption of the button (visible exactly when it has a caption
    // or a picture) and reports the change; nothing for an unknown id.
    void setTextOfButton(const QString &id, const QString &text);
    // Removes and deletes every button; the connection records stay.
    void clear();

    // The buttons in numberOfSlots equal slots: a button narrower than a
    // slot is one slot wide while all fit, a wider one keeps its natural
    // width, a hidden one keeps its slot free, free slots at the end stretch.
    void defaultLayout(int numberOfSlots);
    // With true every entry, shown or hidden, takes exactly one slot, also
    // when a caption is wider: a button's place then never depends on the
    // captions of the others (a bar whose buttons change as the screen
    // moves on keeps each button where it was). False at first.
    void setEqualSlots(bool equal) { m_equalSlots = equal; }
    // Sets the button's caption smaller until it fits the width.
    static void fitCaption(QAbstractButton *button, int width);

    // Connects each signal of each button to the receiver's slot of the
    // naming rule (unique connections); each slot to at most one signal.
    void connectSlotsByName();
    // Cuts the connections noted by connectSlotsByName and forgets them
    // (records of buttons deleted since are skipped).
    void disconnectSlots();

    const QList<ConnectionData> &connections() const { return m_connections; }
    QList<QAbstractButton *> buttons() const { return m_group.buttons(); }
    QObject *receiver() const { return m_receiver; }

    // Whether the class or one of its bases is named "BaseScreen" (the
    // search stops at QObject and QWidget).
    static bool isScreen(const QMetaObject *meta);
    // The object itself or the nearest one up the parent chain that is a
    // screen; null when there is none.
    static QWidget *searchScreen(QWidget *widget);

signals:
    // The object name of the clicked button (its id without "!").
    void buttonClicked(const QString &id);
    // true after a resize, false after a change of the buttons.
    void buttonsChangedEvent(bool newsize);

protected:
    void resizeEvent(QResizeEvent *event) override;

private slots:
    void buttonClicked(QAbstractButton *button);

private:
    QList<ConnectionData> m_connections;
    QButtonGroup m_group;
    QPointer<QObject> m_receiver; // not owned
    bool m_equalSlots = false;
};
