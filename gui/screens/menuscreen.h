// A menu of the menu file as a screen: one row per entry whose user level
// is at most the current one, in a paged list.
//
// A plain row (entry without property key) shows the translation of the
// entry's text and opens the entry's action above the menu, with the row's
// text key as "screenheadline" (parameters of the action itself win).
// A value row shows the property's label and its value: the on or off
// indicator for a switch (pattern "[0-1]"), else the value's display text
// with its unit ("*****" for a confidential value). A tap on a switch
// toggles it and stores it in the property database at once; a tap on any
// other value row opens the keyboard screen ("KeyboardInputScreen"), or
// the spin-box screen ("SpinBoxScreen") for a value of the kind
// ValueSpinBox, with "record" and its row number "buttonNr". The child
// stores a valid value itself; the menu then shows it. An invalid value is
// answered with an information message.
//
// When any entry of the menu (of any user level) has an icon, every row
// has an icon column. The rows are built anew after a change of the user
// level, numbered from 0 in the order shown. The menu bar holds Back (the
// menu's exit text) and, when the menu asks for it, Home, which closes
// every screen down to the nearest one marked "home".
//
// The screen manager makes one for every opening of a menu id that has no
// screen factory (MenuManager::createMenu, then init).
//
// Event-loop thread only.
#pragma once

#include <QMap>
#include <QString>
#include <QVector>

#include "genericvaluerecord.h"
#include "operativescreen.h"

struct MenuInfo;
class QAbstractButton;
class QLabel;
class ScrollList;

class MenuScreen : public OperativeScreen {
    Q_OBJECT

public:
    explicit MenuScreen(QWidget *parent = nullptr);

    // Keeps a reference to the record (owned by the menu manager for the
    // life of the program), sets its markers and builds the rows.
    void init(const MenuInfo &menu);
    const MenuInfo *menuInfo() const { return m_menu; }

    // The rows for the current user level, each made when its page comes
    // into view (or it is asked for) with its text.
    void reinit();
    // Row texts, row names (of the rows made) and the menu bar.
    void setTexts();
    // The value label of a value row, the name label of a plain row; null
    // (reported) for a row that does not exist.
    QLabel *getValueLabel(int row) const;

    QString getHelpText() const override;
    QString getScreenHeadline() const override;
    void screenChildClosed(const QVariantMap &result) override;
    void changeLanguage() override;
    void changeUserLevel(int level) override;

    ScrollList *scrollList() const { return list; }
    // The row buttons, in row order.
    QList<QAbstractButton *> entryButtons() const;
    // The screen's copy of a value row's record; the default record for a
    // plain row.
    GenericValueRecord rowRecord(int row) const { return rowRecords.value(row); }
    int rowCount() const { return int(_actions.size()); }

public slots:
    void buttonClicked(int row);

private slots:
    void on_ButtonBack_clicked();
    void on_ButtonHome_clicked();

private:
    QAbstractButton *makeRow(int row);
    // The translated text and the names of a row that is made.
    void showText(int row);

    const MenuInfo *m_menu = nullptr;
    bool withIcons = false;
    QString headline;
    QString exitText;
    QString helpText;
    bool homeButton = false;
    QVector<QString> _actions;
    ScrollList *list = nullptr;
    QVector<QString> _txts;
    QVector<QLabel *> _labels; // by row, null until the row is made
    QVector<QAbstractButton *> _buttons;
    QVector<int> _entries; // the row's entry of the menu
    QMap<int, GenericValueRecord> rowRecords;
};
