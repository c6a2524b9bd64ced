// A horizontal row of buttons with a fixed number of places. With more
// buttons than places an arrow button is shown at each end and the row is
// paged: a page then holds places - 1 buttons (the two arrows share one
// place) and each arrow press moves by one page; the last page is padded
// with empty fillers so that it has as many places as the others. A click
// on a button is reported by index, by button and by the button's text.
//
// The layout is built once after a series of additions, when the event
// loop runs. A row works with at least 2 places; fewer are taken as 2.
// Each button's id is its position in the order of addition.
#pragma once

#include <QButtonGroup>
#include <QList>
#include <QTimer>
#include <QWidget>

class QAbstractButton;
class QLabel;
class IconTextButton;

class HButtonGroupWidget : public QWidget {
    Q_OBJECT

public:
    HButtonGroupWidget(QWidget *parent, int places);

    // Adds the button with the id of its position.
    void addButton(QAbstractButton *button);
    // Adds the button hidden, as a child of the row, and schedules the
    // rebuild. The first button's icon size gives the arrows and the
    // buttons their minimum height.
    void addButton(QAbstractButton *button, int id);
    // In the order of addition.
    QList<QAbstractButton *> buttons() const { return m_group.buttons(); }
    // Only one checkable button on at a time, or not.
    void setExclusive(bool exclusive) { m_group.setExclusive(exclusive); }

    int places() const { return m_places; }
    // Index of the first button shown.
    int offset() const { return m_offset; }
    IconTextButton *leftArrow() const { return m_left; }
    IconTextButton *rightArrow() const { return m_right; }

signals:
    // A click on button ix emits buttonClicked(ix), then the button, then
    // its text.
    void buttonClicked(QString txt);
    void buttonClicked(int ix);
    void buttonClicked(QAbstractButton *button);

private slots:
    void buttonClickedSlot(int ix);
    void buttonsChanged();
    void offsetChanged();
    void clickedLeft();
    void clickedRight();

private:
    QButtonGroup m_group;
    int m_places;
    int m_offset = 0;
    int m_iconWidth = -1;
    int m_iconHeight = -1;
    IconTextButton *m_left = nullptr;
    IconTextButton *m_right = nullptr;
    QTimer m_rebuildTimer;
    QList<QLabel *> m_fillers;
};
