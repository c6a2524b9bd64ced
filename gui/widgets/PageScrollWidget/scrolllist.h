// The list of choices in a screen's content area: radio buttons, check
// boxes or push buttons, three per page on the 480x272 and 800x480 screens
// and four on the 640x480 screen, paged with the touch scroll bar. It fills
// its parent and wraps a DefaultPageScroller taken from a process-wide
// pool; the scroller goes back to the pool, emptied and hidden, when the
// list is destroyed, and the next list reuses it. Scrollers are never
// deleted.
//
// Typical use: make a local QButtonGroup and the buttons, check the
// preselected one, setItems, connect buttonClicked(int), then call
// scroller->setCurrentRow with the preselected index so its page opens at
// the next paint. The buttons belong to the list's pages once added and
// must not be used after the list is gone.
//
// Event-loop thread only; the pool has no lock.
#pragma once

#include <functional>

#include <QList>
#include <QSize>
#include <QWidget>

class DefaultPageScroller;
class QAbstractButton;
class QButtonGroup;

struct PageScrollerEntry {
    bool inUse;
    DefaultPageScroller *scroller;
};

// The pool, in the order the scrollers were made; it only grows.
extern QList<PageScrollerEntry> &g_scrollers;

// A scroller marked in use: the first free one, or a new one set up for
// the screen type.
DefaultPageScroller *getScroller();
// Gives a scroller back: free, hidden, emptied (its pages and buttons
// deleted at once) and without parent. One that is not in the pool is left
// alone.
void freeScroller(DefaultPageScroller *scroller);

// Button sizes and margins of the lists, scaled once for the screen type.
QSize BUTTON_SIZE();
QSize BUTTON_SIZE_640();
int MARGIN_LEFT();
int MARGIN_TOP();
int MARGIN_BOTTOM();

class ScrollList : public QWidget {
    Q_OBJECT

public:
    // The parent must exist; the list fills it.
    explicit ScrollList(QWidget *parent);
    ~ScrollList() override;

    // Replaces the buttons with those of the group (ids 0, 1, 2, ... in
    // the group's order; the group is left empty); exclusive when the group
    // is.
    void setItems(QButtonGroup *group);
    // Replaces the buttons with count buttons made on demand: make(id)
    // makes the button of id 0, 1, 2, ... (without parent) when its page
    // comes into view or the button is asked for (item); the pages come on
    // demand. Exclusive or not, as setItems with such a group.
    void setItemsOnDemand(int count, std::function<QAbstractButton *(int id)> make, bool exclusive);
    // All buttons, in the order of adding (built or not, when the pages
    // come on demand); buttons made on demand are all made first.
    QList<QAbstractButton *> buttons();
    // The number of buttons, made or not.
    int count() const;
    // The button with that id, null when there is none; its page is built.
    QAbstractButton *item(int id);
    // The id of the checked button, -1 when none is checked.
    int getCheckedIndex() const;
    // The pages, built or not.
    int getNumberOfPages() const;

    DefaultPageScroller *scroller = nullptr;

signals:
    void buttonClicked(int id);

public slots:
    virtual void hidePage(int pageIndex);
    virtual void showPage(int pageIndex);
    virtual void hideItem(int itemIndex);
    virtual void showItem(int itemIndex);
    virtual void addItem(QAbstractButton *item);
    virtual void removeItem(QAbstractButton *item);
    virtual void removeItem(int itemIndex);
};
