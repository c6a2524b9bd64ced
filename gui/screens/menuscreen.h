// A menu of the menu file as a screen: the menu's headline (else the
// parameter "screenheadline"), one button per entry whose user level is at
// most the current one (tapping it opens the entry's action), the back
// button with the menu's exit text and, when asked for, the home button.
// An entry with a property key shows the property's value beside its label
// (an on or off indicator for a property of the pattern "[0-1]").
//
// Event-loop thread only.
#pragma once

#include <QList>
#include <QPointer>

#include "basescreen.h"

struct MenuInfo;
class QPushButton;
class QVBoxLayout;

class MenuScreen : public BaseScreen
{
    Q_OBJECT

public:
    explicit MenuScreen(QWidget *parent = nullptr);

    // Keeps a reference to the record, which outlives every screen.
    void init(const MenuInfo &info);
    const MenuInfo *menuInfo() const { return m_info; }

    QString getScreenHeadline() const override;
    QString helpText() const;
    void changeLanguage() override;
    void changeUserLevel(int level) override;

    // The entry buttons shown, in file order (named "entry<n>" after the
    // entry's index in the record).
    QList<QPushButton *> entryButtons() const;

private slots:
    void on_ButtonBack_clicked();
    void on_ButtonHome_clicked();

private:
    void buildEntries();
    void buildMenuBar();

    const MenuInfo *m_info = nullptr;
    QVBoxLayout *m_layout = nullptr;
    QList<QPointer<QPushButton>> m_buttons;
};
