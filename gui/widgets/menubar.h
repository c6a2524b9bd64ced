// The bar of touch buttons at the bottom of every screen ("menuBar" in the
// menu bar area): its buttons in five equal slots, a thin line along its
// top edge. The receiver of the buttons' slots is the enclosing screen.
//
// Screens build its entries with createMenuEntryList from a list such as
//   ButtonAbort,ButtonOk,,,ButtonWlan=TXT_MENU_WLAN
// item by item:
//   #Name        a marker, no button
//   Id=Text      the button Id with the common translation of Text (a
//                leading "!" is dropped, the button is enabled)
//   Id, !Id      a button of the default caption table (translated in the
//                context "MenuBar"), disabled with "!"
//   (empty)      a hidden button that keeps its slot
// Any other item makes no entry.
//
// Event-loop thread only.
#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "autoconnectablebar.h"
#include "menuentry.h"

class QFrame;

class MenuBar : public AutoConnectableBar {
    Q_OBJECT

public:
    explicit MenuBar(QWidget *parent);

    // The number of slots of the layout, 5 from construction; takes effect
    // at the next layout.
    void setNumberOfButtons(int count) { numberOfButtons = count; }
    int getNumberOfButtons() const { return numberOfButtons; }

    static QList<MenuEntry> createMenuEntryList(const QStringList &items);
    // The text split at "," with empty items kept.
    static QList<MenuEntry> createMenuEntryList(const QString &list);
    // The screen parameter "buttons": absent gives no entries; a list of
    // values or of strings gives one item per element; anything else is
    // taken as a comma-separated text.
    static QList<MenuEntry> createMenuEntryList(const QMap<QString, QVariant> &params);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

protected slots:
    void buttonsChanged(bool newsize);

private:
    QFrame *line = nullptr;
    int numberOfButtons = 5;
};
