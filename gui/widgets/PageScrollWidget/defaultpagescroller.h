// A set of buttons (radio buttons, check boxes, push buttons) shown as a
// vertical sequence of pages of a fixed number of buttons; one page fills
// the view, the touch ScrollBar to the right of the buttons moves between
// them. Every button is in one button group, whose id is the button's
// number in the order of adding; single buttons and whole pages can be
// hidden and shown again without losing the ids.
//
// The pages are the rows of a list widget, so the list's scroll position
// counts pages. Pages are made by asking a template page to create() one.
// The scroller has no signals of its own: users connect to the button
// group's idClicked(int).
//
// Removing a button does not delete it at once: it stays a child of the
// page that held it, and that page is deleted by the list view once control
// returns to the event loop; a hidden button goes the same way. A caller
// that keeps the button gives it another parent right after the call.
//
// With pages on demand only the page on view is built (given to the list,
// so it and its buttons are shown and styled); the others keep their
// buttons off screen until they come into view or are asked for
// (buildPageOf). Nothing else changes: the same pages, rows, ids and paging.
//
// With items on demand (setItemsOnDemand) even the buttons are made only
// when their page comes into view or they are asked for (itemButton): the
// scroller knows their number and a maker, and the pages are those of the
// shown ids, three (the items per page) to a page; a page is made when it
// is built. Changing the shown ids (setItemsVisible) keeps the buttons made
// and builds the page on view again. Any other change of the items (an add,
// a removal, hiding or showing one item or page, all pages built) first
// makes every button and goes on as with buttons added one by one.
#pragma once

#include <functional>

#include <QList>
#include <QSize>
#include <QString>
#include <QWidget>

class AbstractPageWidget;
class QAbstractButton;
class QButtonGroup;
class QListWidget;
class QListWidgetItem;
class QScrollBar;
class Ui_PageScroller;

// How the items are laid out in pages: 0 in pages of the fixed number of
// items per page, the value every scroller gets. Any other value builds no
// pages.
enum ItemsPerPagePolicy : int { FixedItemsPerPage = 0 };

class DefaultPageScroller : public QWidget {
    Q_OBJECT

public:
    explicit DefaultPageScroller(QWidget *parent);
    ~DefaultPageScroller() override;

    // Appends the widgets (buttons) with the next ids, takes the template
    // for new pages (a DefaultPage when null, owned from now on) and
    // rebuilds all pages.
    virtual void setItemsPerPage(QList<QWidget *> *widgets, int itemsPerPage, AbstractPageWidget *pageTemplate);
    // Stored only; applies at the next rebuild.
    virtual void setItemsPerPagePolicy(ItemsPerPagePolicy policy) { m_policy = policy; }
    // Builds all pages again from the items.
    virtual void resetItems();
    // Places item itemIndex, on a new page when it is the first of one.
    virtual void resetItemAfterAdd(int itemIndex);
    // Empties the scroller; the pages and the buttons on them are deleted
    // by the list view.
    virtual void clearItems();
    // Empties the scroller and deletes its pages and buttons at once, for
    // an owner that is gone with its buttons (the pooled scroller then
    // leaves the screen without its pages being styled again).
    void deleteItems();

    // Buttons made on demand: count ids, none made yet; make(id) makes the
    // button of an id, named as its maker likes, without parent (the
    // scroller places and groups it). Replaces the items; the pages come on
    // demand.
    using ItemMaker = std::function<QAbstractButton *(int id)>;
    void setItemsOnDemand(int count, ItemMaker make);
    bool itemsOnDemand() const { return bool(m_maker); }
    // The ids there are, made or not.
    int itemCount() const;
    // The pages there are, built or not.
    int pageCount() const { return int(m_rows.size()); }
    // The button of the id, made when needed, its page built; null when the
    // id does not exist.
    QAbstractButton *itemButton(int id);
    // Makes every button not made yet: from then on the scroller holds them
    // as buttons added one by one, the pages still on demand.
    void makeAllItems();

    // Brings the page that holds item row `row` into view at the next paint.
    void setCurrentRow(int row);
    // Off by default; turning it off builds every page.
    void setPagesOnDemand(bool onDemand);
    // Builds the page that holds the button, when it has one.
    void buildPageOf(const QAbstractButton *button);
    // Whether the page is in the list (always, unless pages come on demand).
    bool isPageBuilt(int pageIndex) const;
    void setButtonSize(const QSize &size);
    QSize buttonSize() const { return m_buttonSize; }
    QScrollBar *verticalScrollBar();
    // Installs the bar as the list's vertical scroll bar, tracking off.
    void setVerticalScrollBar(QScrollBar *bar);
    // Appends "QListView::item{rules}" to the list widget's style sheet.
    void setPageStyleSheet(QString rules);
    // The list widget's style sheet followed by "PageScroller{rules}"
    // becomes the scroller's style sheet.
    void setScrollAreaStyleSheet(QString rules);

    // State, for the list that holds the scroller and for the tests.
    QButtonGroup *buttonGroup() const { return m_buttonGroup; }
    QListWidget *listWidget() const;
    const QList<QWidget *> &items() const { return m_items; }
    const QList<AbstractPageWidget *> &pages() const { return m_pages; }
    const QList<bool> &visibilityFlags() const { return m_visible; }
    // Shows the items whose flag is true and hides the others (by button
    // id; missing flags leave their items as they are), with one rebuild of
    // the pages for all of them; nothing is rebuilt when nothing changes.
    void setItemsVisible(const QList<bool> &visible);
    int itemsPerPage() const { return m_itemsPerPage; }
    ItemsPerPagePolicy itemsPerPagePolicy() const { return m_policy; }
    // The page brought into view at the next paint, -1 for none.
    int pendingPage() const { return m_pendingPage; }

public slots:
    virtual void addPageItem(QAbstractButton *item);
    virtual void removePageItem(QAbstractButton *item);
    virtual void removePageItem(int itemId);
    virtual void hidePage(int pageIndex);
    virtual void showPage(int pageIndex);
    virtual void hideItem(int itemIndex);
    virtual void showItem(int itemIndex);
    void currentRowChanged(int row);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void removeButton(QAbstractButton *button);
    // Hands those of the buttons that are children of the scroller (the
    // hidden ones) to a holder that is deleted with the next event loop.
    void releaseHiddenButtons(const QList<QWidget *> &buttons);
    int visibleBefore(int id) const;
    // Places the shown items on the pages again from page firstPage on,
    // reusing the pages there are, adding and dropping pages at the end.
    void placeItemsFrom(int firstPage);
    // The page at the top of the view: the pending one, else the scroll
    // position's (it counts the rows shown); -1 for none.
    int pageOnView() const;
    void buildPage(int pageIndex);
    void buildPageOnView();
    // Pages that the list does not hold go the way of the list's pages.
    void releaseUnbuiltPages();
    // Items on demand: the button of an id made and grouped; the rows of
    // the pages of the shown ids, none built; the end of the mode, with
    // the buttons made kept (handed back) or released.
    QAbstractButton *makeItem(int id);
    void layOutShownIds();
    void buildDemandPage(int pageIndex);
    QList<QAbstractButton *> endItemsOnDemand();

    Ui_PageScroller *m_ui;
    ItemsPerPagePolicy m_policy = FixedItemsPerPage;
    AbstractPageWidget *m_pageTemplate = nullptr;
    int m_itemsPerPage = 3;
    QSize m_buttonSize{337, 49};
    QList<QWidget *> m_items;
    QButtonGroup *m_buttonGroup = nullptr;
    QList<AbstractPageWidget *> m_pages;
    QList<QListWidgetItem *> m_rows;
    QList<bool> m_visible;
    int m_pendingPage = 0;
    // Rows put into the list ahead of their pages during a rebuild.
    int m_spareRows = 0;
    bool m_onDemand = false;
    // Items on demand: the maker, the buttons by id (null until made), the
    // shown ids in order, and the pages by page number (null until built).
    ItemMaker m_maker;
    QList<QAbstractButton *> m_made;
    QList<int> m_shownIds;
    QList<AbstractPageWidget *> m_demandPages;
};
