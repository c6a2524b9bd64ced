/*
 * Spreads the buttons of one button group over page widgets, one page per list row, and keeps the
 * records of items, flags, pages and rows in step with the group's ids. While m_maker is set, the
 * state lives in m_made, m_shownIds and m_demandPages, and m_items and m_pages stay empty;
 * makeAllItems() turns that state into the plain lists, so the methods that change single items
 * call it first. Changes of visibility refill the pages through placeItemsFrom(), other changes
 * rebuild them through resetItems(). Scrolling and painting both lead to buildPageOnView(), which
 * hands the page in view to the list when pages come on demand.
 */
#include "defaultpagescroller.h"

#include <algorithm>

#include <utility>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCoreApplication>
#include <QListWidget>
#include <QPalette>
#include <QPushButton>
#include <QScrollBar>

#include "abstractpagewidget.h"
#include "defaultpage.h"
#include "scrollbar.h"
#include "ui_pagescroller.h"
#include "widgetreport.h"

namespace {

const char Source[] = "widgets/PageScrollWidget/defaultpagescroller";

// A new widget that nobody has shown yet also reports isHidden(). The attribute tells it apart
// from one hidden by a call, so a fresh button still counts as one to be placed.
bool explicitlyHidden(const QWidget *widget)
{
    return widget->isHidden() && widget->testAttribute(Qt::WA_WState_ExplicitShowHide);
}

// Every widget made is styled at the next event loop, shown or not. The
// widgets of a page that is not built wait for their page instead: they are
// styled when it is shown, once, in the scroller's style.
void holdStyling(QWidget *page)
{
    QCoreApplication::removePostedEvents(page, QEvent::PolishRequest);
    // The search covers children at every depth but not the page itself, hence the separate call
    // before it.
    const QList<QWidget *> widgets = page->findChildren<QWidget *>();
    for (QWidget *widget : widgets)
        QCoreApplication::removePostedEvents(widget, QEvent::PolishRequest);
}

} // namespace

DefaultPageScroller::DefaultPageScroller(QWidget *parent) : QWidget(parent), m_ui(new Ui_PageScroller)
{
    m_ui->setupUi(this);
    QListWidget *list = m_ui->listWidget;
    QPalette palette = list->palette();
    const QBrush transparent(Qt::transparent, Qt::SolidPattern);
    // The brush is set for each colour group, so the background stays transparent when the window
    // is inactive or the list is disabled.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setBrush(group, QPalette::Base, transparent);
    list->setPalette(palette);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    // One list row is one page: the scroll position counts pages.
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);

    // The group has no parent, so the destructor deletes it.
    m_buttonGroup = new QButtonGroup;
    setVerticalScrollBar(new ScrollBar(nullptr));

    connect(list, &QListWidget::currentRowChanged, this, &DefaultPageScroller::currentRowChanged);
}

DefaultPageScroller::~DefaultPageScroller()
{
    // A page without a parent was never given to the list, so nothing else would delete it. Pages
    // in the list go with the list, a child of the scroller.
    for (AbstractPageWidget *page : std::as_const(m_pages))
        if (!page->parentWidget())
            delete page;
    delete m_ui;
    delete m_buttonGroup;
    delete m_pageTemplate;
}

QListWidget *DefaultPageScroller::listWidget() const
{
    return m_ui->listWidget;
}

void DefaultPageScroller::setItemsPerPage(QList<QWidget *> *widgets, int itemsPerPage, AbstractPageWidget *pageTemplate)
{
    // Leaves the on-demand mode while the old template and page size still apply, because the
    // pages made here were counted with them.
    makeAllItems();
    if (!pageTemplate)
        pageTemplate = new DefaultPage(nullptr);
    // Passing the current template again is allowed; deleting it here would leave m_pageTemplate
    // dangling.
    if (m_pageTemplate != pageTemplate)
        delete m_pageTemplate;
    m_pageTemplate = pageTemplate;
    if (itemsPerPage < 1) {
        reportWidgetCritical(Source, "itemsPerPage > 0",
                             QStringLiteral("%1 items per page, using 1").arg(itemsPerPage));
        itemsPerPage = 1;
    }
    m_itemsPerPage = itemsPerPage;
    if (widgets) {
        for (QWidget *widget : *widgets) {
            auto *button = qobject_cast<QAbstractButton *>(widget);
            if (!button) {
                reportWidgetCritical(Source, "button", QStringLiteral("item is no button"));
                continue;
            }
            m_visible.append(true);
            m_items.append(button);
            // The id is the group's size before the button joins: with 4 buttons in the group, ids
            // 0 to 3, the next one gets 4.
            m_buttonGroup->addButton(button, int(m_buttonGroup->buttons().size()));
        }
    }
    resetItems();
}

void DefaultPageScroller::resetItems()
{
    makeAllItems();
    // Must run before m_pages is cleared, as these pages are reachable from there alone.
    releaseUnbuiltPages();
    // The list view deletes the old page widgets once control returns to the event loop. The loop
    // below has moved the placeable buttons to new pages by then, so they outlive their old ones.
    m_ui->listWidget->clear();
    m_rows.clear();
    m_pages.clear();
    if (m_policy != FixedItemsPerPage)
        return;
    // The rows of all pages go into the list at once: a list that is shown
    // places every page widget again after each single insertion.
    int placeable = 0;
    for (QWidget *item : std::as_const(m_items))
        placeable += explicitlyHidden(item) ? 0 : 1;
    // Rounds up: 7 placeable items at 3 per page give (7 + 2) / 3 = 3 rows, and no items give
    // none.
    const int rows = (placeable + m_itemsPerPage - 1) / m_itemsPerPage;
    QListWidget *list = m_ui->listWidget;
    list->insertItems(0, QStringList(QList<QString>(rows)));
    // resetItemAfterAdd() takes these rows one by one for its new pages instead of inserting its
    // own.
    m_spareRows = rows;
    for (int i = 0; i < m_items.size(); ++i)
        resetItemAfterAdd(i);
    // Rows left over when a page could not be made.
    while (m_spareRows > 0) {
        delete list->takeItem(list->count() - 1);
        --m_spareRows;
    }
}

void DefaultPageScroller::resetItemAfterAdd(int itemIndex)
{
    makeAllItems();
    if (itemIndex < 0 || itemIndex >= m_items.size())
        return;
    QWidget *item = m_items.at(itemIndex);
    if (explicitlyHidden(item) || m_policy != FixedItemsPerPage)
        return;

    AbstractPageWidget *newPage = nullptr;
    // The page follows from the index alone: at 3 per page, index 5 joins page 1 and index 6 opens
    // page 2. This holds as long as hidden items stand behind the shown ones in m_items, since a
    // hidden item in between would leave a gap in the count.
    if (itemIndex % m_itemsPerPage != 0) {
        const int pageIndex = itemIndex / m_itemsPerPage;
        if (pageIndex < m_pages.size())
            newPage = m_pages.at(pageIndex);
    } else if (m_pageTemplate) {
        newPage = m_pageTemplate->create();
        if (newPage) {
            newPage->createPageLayout(m_itemsPerPage, m_buttonSize.height());
            QListWidget *list = m_ui->listWidget;
            QListWidgetItem *row = nullptr;
            if (m_spareRows > 0) {
                // Rows are used from the front, so the number already paired with pages is the
                // index of the next free one.
                row = list->item(int(m_rows.size()));
                --m_spareRows;
            } else {
                row = new QListWidgetItem(nullptr, QListWidgetItem::Type);
                list->insertItem(list->count(), row);
            }
            const int pageIndex = int(m_pages.size());
            m_rows.append(row);
            m_pages.append(newPage);
            // A page takes its row's visibility from the flag of its first button; an id outside
            // the flags leaves the row shown.
            const int id = m_buttonGroup->id(qobject_cast<QAbstractButton *>(item));
            if (id >= 0 && id < m_visible.size() && !m_visible.at(id))
                list->setRowHidden(list->row(row), true);
            // setItemWidget() gives the page a parent, which is what isPageBuilt() tests. A page
            // left out here stays without one until buildPage() gets to it.
            if (!m_onDemand || pageIndex == pageOnView())
                list->setItemWidget(row, newPage);
        }
    }
    if (!newPage) {
        reportWidgetCritical(Source, "newPage", QStringLiteral(" "));
        return;
    }
    newPage->addPageItemWidget(item);
    // Repeated after each button, because a button placed later brings its own pending style
    // request.
    if (!newPage->parentWidget())
        holdStyling(newPage);
}

void DefaultPageScroller::releaseHiddenButtons(const QList<QWidget *> &buttons)
{
    // Hidden buttons are children of the scroller, which lives on in the
    // pool: they go the way of the buttons on the pages, deleted once
    // control returns to the event loop unless they get another parent
    // before that.
    QWidget *hidden = nullptr;
    for (QWidget *item : buttons) {
        // Buttons on a page are left alone; they share the fate of that page.
        if (item->parentWidget() != this)
            continue;
        if (!hidden) {
            // One holder serves all the buttons. Hiding it explicitly keeps it off screen even if
            // the scroller is shown before the deletion takes place.
            hidden = new QWidget(this);
            hidden->hide();
        }
        item->setParent(hidden);
    }
    if (hidden)
        hidden->deleteLater();
}

void DefaultPageScroller::clearItems()
{
    if (m_maker) {
        // The buttons on built pages go with the pages.
        QList<QWidget *> loose;
        for (QAbstractButton *button : endItemsOnDemand()) {
            // The list handed back holds children of the scroller and buttons without a parent.
            // The former need the holder; the latter have no owner and are deleted directly.
            if (button->parentWidget())
                loose.append(button);
            else
                button->deleteLater();
        }
        releaseHiddenButtons(loose);
    }
    releaseUnbuiltPages();
    m_visible.clear();
    // Has to come before m_items is cleared and looks at parents, so just the hidden buttons move
    // to the holder.
    releaseHiddenButtons(m_items);
    m_items.clear();
    m_ui->listWidget->setCurrentRow(0);
    m_ui->listWidget->clear();
    m_rows.clear();
    m_pages.clear();
    const QList<QAbstractButton *> buttons = m_buttonGroup->buttons();
    for (QAbstractButton *button : buttons)
        m_buttonGroup->removeButton(button);
}

void DefaultPageScroller::deleteItems()
{
    QList<QWidget *> doomed(m_pages.begin(), m_pages.end());
    if (m_maker) {
        // The pages are collected before endItemsOnDemand() empties m_demandPages. Buttons on them
        // are not listed separately, since they die with their page and would otherwise be deleted
        // twice.
        for (AbstractPageWidget *page : std::as_const(m_demandPages))
            if (page)
                doomed.append(page);
        for (QAbstractButton *button : endItemsOnDemand())
            doomed.append(button);
    }
    for (QWidget *item : std::as_const(m_items)) {
        if (item->parentWidget() == this)
            doomed.append(item);
    }
    // The hidden buttons are deleted here, not handed to a holder.
    m_items.clear();
    clearItems();
    // clearItems() may already have scheduled some of these for later deletion. Deleting an object
    // directly drops its pending events, so none is deleted a second time.
    qDeleteAll(doomed);
}

// Gives the place in m_items that the button of this id has, or would take, among the shown ones.
// With flags true, false, true, true, id 3 gets 2. The flag of id itself is not counted, so the
// result is the same before and after that flag changes.
int DefaultPageScroller::visibleBefore(int id) const
{
    int n = 0;
    for (int i = 0; i < id && i < m_visible.size(); ++i)
        n += m_visible.at(i) ? 1 : 0;
    return n;
}

void DefaultPageScroller::addPageItem(QAbstractButton *item)
{
    makeAllItems();
    if (!item)
        return;
    item->setMaximumWidth(m_buttonSize.width());
    // Every added button shows. One its caller hid is shown before it is
    // placed; any other goes straight onto its page and is shown there:
    // each change of parent styles the button again, and a shown one
    // twice, so it gets its parent once.
    if (explicitlyHidden(item)) {
        item->setParent(m_ui->listWidget);
        item->show();
    }
    const int count = int(m_items.size());
    m_visible.append(true);
    m_buttonGroup->addButton(item, count);
    // The new button goes behind the shown items and ahead of the hidden ones. With 5 items, 2 of
    // them hidden, it gets id 5 but place 3, and its object name becomes listbutton3.
    const int n = visibleBefore(count);
    m_items.insert(n, item);
    item->setObjectName(QStringLiteral("listbutton%1").arg(n));
    // Without hidden items the button is the last one and no other has to move; otherwise the
    // pages are rebuilt.
    if (n == count)
        resetItemAfterAdd(n);
    else
        resetItems();
    // No page took it: it stays with the list.
    if (!item->parentWidget())
        item->setParent(m_ui->listWidget);
    // On a page not built yet it shows, and is styled, with its page.
    if (item->window() == window())
        item->show();
}

void DefaultPageScroller::removeButton(QAbstractButton *button)
{
    // Read first, since the group no longer knows the id once the button has left it.
    const int id = m_buttonGroup->id(button);
    m_items.removeOne(button);
    // The flags are indexed by id, so the entry is taken out to match the renumbering below.
    if (id >= 0 && id < m_visible.size())
        m_visible.removeAt(id);
    m_buttonGroup->removeButton(button);
    releaseHiddenButtons({button});
    const QList<QAbstractButton *> buttons = m_buttonGroup->buttons();
    // Closes the gap in the ids: after removing 1 from 0, 1, 2, 3, the buttons 2 and 3 become 1
    // and 2. This goes by the order of the group's list, which therefore has to be the order of
    // the ids.
    for (int i = 0; i < buttons.size(); ++i)
        m_buttonGroup->setId(buttons.at(i), i);
    resetItems();
}

void DefaultPageScroller::removePageItem(QAbstractButton *item)
{
    makeAllItems();
    if (!item)
        return;
    removeButton(item);
}

void DefaultPageScroller::removePageItem(int itemId)
{
    makeAllItems();
    QAbstractButton *button = m_buttonGroup->button(itemId);
    if (!button)
        return;
    // Taken before the rebuild, which empties the list and with it the scroll position.
    const int onView = m_ui->listWidget->verticalScrollBar()->value();
    removeButton(button);
    // Stays on the same page number or falls back to the last page: removing one of 7 buttons
    // while page 2 is on view leaves 2 pages and selects page 1. Without pages the result is -1,
    // meaning none.
    m_pendingPage = onView < m_pages.size() ? onView : int(m_pages.size()) - 1;
    buildPageOnView();
}

// The state is kept in the list row alone and not in m_visible, so a rebuild or refill of the
// pages sets it anew from the button flags.
void DefaultPageScroller::hidePage(int pageIndex)
{
    makeAllItems();
    if (pageIndex >= 0 && pageIndex < m_ui->listWidget->count())
        m_ui->listWidget->setRowHidden(pageIndex, true);
    buildPageOnView();
}

void DefaultPageScroller::showPage(int pageIndex)
{
    makeAllItems();
    if (pageIndex >= 0 && pageIndex < m_ui->listWidget->count())
        m_ui->listWidget->setRowHidden(pageIndex, false);
    buildPageOnView();
}

void DefaultPageScroller::hideItem(int itemIndex)
{
    makeAllItems();
    if (itemIndex < 0 || itemIndex >= m_items.size())
        return;
    QAbstractButton *button = m_buttonGroup->button(itemIndex);
    if (!button)
        return;
    // The index is used as a button id here, not as a position in m_items. The button moves to the
    // tail so that the shown items stay contiguous.
    m_items.removeOne(button);
    button->hide();
    // Taken off its page, so that it survives if that page is dropped.
    button->setParent(this);
    m_items.append(button);
    m_visible[itemIndex] = false;
    // Pages before this one are unaffected. With ids 0 to 6 shown, hiding 4 gives 4 / 3 = 1: page
    // 1 is refilled with 3, 5 and 6, and page 2 goes.
    placeItemsFrom(visibleBefore(itemIndex) / m_itemsPerPage);
}

void DefaultPageScroller::showItem(int itemIndex)
{
    makeAllItems();
    if (itemIndex < 0 || itemIndex >= m_items.size())
        return;
    QAbstractButton *button = m_buttonGroup->button(itemIndex);
    if (!button)
        return;
    m_items.removeOne(button);
    m_items.insert(visibleBefore(itemIndex), button);
    // Has to precede placeItemsFrom(), which passes over explicitly hidden items.
    button->show();
    m_visible[itemIndex] = true;
    placeItemsFrom(visibleBefore(itemIndex) / m_itemsPerPage);
}

void DefaultPageScroller::setItemsVisible(const QList<bool> &visible)
{
    // On demand only the flags and the rows change; hiding or showing an id does not make its
    // button.
    if (m_maker) {
        bool changed = false;
        for (int id = 0; id < m_visible.size() && id < visible.size(); ++id) {
            changed = changed || m_visible.at(id) != visible.at(id);
            m_visible[id] = visible.at(id);
        }
        if (changed)
            layOutShownIds();
        return;
    }
    int firstChanged = -1;
    for (int id = 0; id < m_visible.size() && id < visible.size(); ++id) {
        if (m_visible.at(id) != visible.at(id)) {
            m_visible[id] = visible.at(id);
            if (firstChanged < 0)
                firstChanged = id;
        }
    }
    if (firstChanged < 0)
        return;
    // The shown items in the order of their ids, then the hidden ones.
    QList<QWidget *> shown;
    QList<QWidget *> hidden;
    const QList<QAbstractButton *> buttons = m_buttonGroup->buttons();
    for (QAbstractButton *button : buttons) {
        const int id = m_buttonGroup->id(button);
        if (id < 0 || id >= m_visible.size())
            continue;
        if (m_visible.at(id)) {
            button->show();
            shown.append(button);
        } else {
            button->hide();
            button->setParent(this);
            hidden.append(button);
        }
    }
    std::sort(shown.begin(), shown.end(), [this](QWidget *a, QWidget *b) {
        return m_buttonGroup->id(qobject_cast<QAbstractButton *>(a)) <
               m_buttonGroup->id(qobject_cast<QAbstractButton *>(b));
    });
    m_items = shown + hidden;
    // The flags below firstChanged are as before, so the pages filled by those ids alone can stay.
    placeItemsFrom(visibleBefore(firstChanged) / m_itemsPerPage);
}

void DefaultPageScroller::placeItemsFrom(int firstPage)
{
    QListWidget *list = m_ui->listWidget;
    // The upper limit is one past the last page: showing a seventh button behind two full pages of
    // 3 starts at page 2, which the loop below creates.
    firstPage = qBound(0, firstPage, int(m_pages.size()));
    // A page without a layout cannot be emptied for reuse, so everything is built anew. Checked
    // for all affected pages before any of them is touched.
    for (int k = firstPage; k < m_pages.size(); ++k) {
        if (!m_pages.at(k)->layout()) {
            resetItems();
            return;
        }
    }
    if (m_policy != FixedItemsPerPage || !m_pageTemplate) {
        resetItems();
        return;
    }
    QList<QWidget *> placeable;
    for (QWidget *item : std::as_const(m_items)) {
        if (!explicitlyHidden(item))
            placeable.append(item);
    }
    const int rows = int((placeable.size() + m_itemsPerPage - 1) / m_itemsPerPage);

    // The pages before firstPage keep their buttons; the later ones are
    // emptied and filled again, a button that stays on its page keeping
    // its parent. Reparenting re-polishes the button, so only the buttons
    // that move to another page pay for it.
    for (int k = firstPage; k < m_pages.size(); ++k) {
        QLayout *layout = m_pages.at(k)->layout();
        // Deleting a layout item does not delete its widget, so the button remains a child of the
        // page until it is placed again.
        while (QLayoutItem *slot = layout->takeAt(0))
            delete slot;
    }
    for (int k = firstPage; k < rows; ++k) {
        if (k >= m_pages.size()) {
            AbstractPageWidget *page = m_pageTemplate->create();
            if (!page) {
                reportWidgetCritical(Source, "newPage", QStringLiteral(" "));
                break;
            }
            auto *row = new QListWidgetItem(nullptr, QListWidgetItem::Type);
            list->insertItem(list->count(), row);
            if (!m_onDemand)
                list->setItemWidget(row, page);
            m_rows.append(row);
            m_pages.append(page);
        }
        AbstractPageWidget *page = m_pages.at(k);
        page->createPageLayout(m_itemsPerPage, m_buttonSize.height());
        for (int i = k * m_itemsPerPage; i < placeable.size() && i < (k + 1) * m_itemsPerPage; ++i)
            page->addPageItemWidget(placeable.at(i));
    }
    // Pages left empty go, deleted by the list view.
    while (m_pages.size() > rows && m_pages.size() > firstPage) {
        // A page outside the list is not reached by removing its row, so it is scheduled for
        // deletion here.
        if (!m_pages.last()->parentWidget())
            m_pages.last()->deleteLater();
        delete list->takeItem(int(m_rows.size()) - 1);
        m_rows.removeLast();
        m_pages.removeLast();
    }
    // As after a rebuild: a page shows unless its first button is flagged
    // hidden.
    for (int k = 0; k < m_pages.size(); ++k) {
        const int first = k * m_itemsPerPage;
        const int id = first < placeable.size()
                           ? m_buttonGroup->id(qobject_cast<QAbstractButton *>(placeable.at(first)))
                           : -1;
        list->setRowHidden(k, id >= 0 && id < m_visible.size() && !m_visible.at(id));
    }
    // Comes before the styling is held: the page built here keeps its pending style requests,
    // while pages still off screen lose theirs.
    buildPageOnView();
    for (int k = firstPage; k < m_pages.size(); ++k)
        if (!isPageBuilt(k))
            holdStyling(m_pages.at(k));
}

int DefaultPageScroller::pageOnView() const
{
    const QListWidget *list = m_ui->listWidget;
    // The list moves to a pending page at the next paint; until then the scroll position still
    // tells of the old page.
    if (m_pendingPage >= 0)
        return m_pendingPage;
    // Hidden rows do not count in the scroll position: with row 0 hidden, value 0 means row 1 and
    // value 1 means row 2.
    int shown = list->verticalScrollBar()->value();
    for (int k = 0; k < list->count(); ++k) {
        if (!list->isRowHidden(k) && shown-- == 0)
            return k;
    }
    return -1;
}

bool DefaultPageScroller::isPageBuilt(int pageIndex) const
{
    if (m_maker)
        return pageIndex >= 0 && pageIndex < m_demandPages.size() && m_demandPages.at(pageIndex);
    return pageIndex >= 0 && pageIndex < m_pages.size() && m_pages.at(pageIndex)->parentWidget();
}

void DefaultPageScroller::buildPage(int pageIndex)
{
    if (m_maker) {
        buildDemandPage(pageIndex);
        return;
    }
    if (pageIndex < 0 || pageIndex >= m_pages.size() || isPageBuilt(pageIndex))
        return;
    m_ui->listWidget->setItemWidget(m_rows.at(pageIndex), m_pages.at(pageIndex));
}

void DefaultPageScroller::buildPageOnView()
{
    // The result may be -1, which the range checks in buildPage() and buildDemandPage() turn into
    // no action.
    if (m_onDemand)
        buildPage(pageOnView());
}

void DefaultPageScroller::buildPageOf(const QAbstractButton *button)
{
    if (!button)
        return;
    if (m_maker) {
        // A page is found by the place among the shown ids, not by the id. A hidden id gives -1
        // and has no page.
        const int at = int(m_shownIds.indexOf(m_buttonGroup->id(const_cast<QAbstractButton *>(button))));
        if (at >= 0)
            buildDemandPage(at / m_itemsPerPage);
        return;
    }
    for (int k = 0; k < m_pages.size(); ++k) {
        if (m_pages.at(k)->isAncestorOf(button)) {
            buildPage(k);
            return;
        }
    }
}

void DefaultPageScroller::setPagesOnDemand(bool onDemand)
{
    if (!onDemand)
        makeAllItems();
    m_onDemand = onDemand;
    if (onDemand)
        return;
    for (int k = 0; k < m_pages.size(); ++k)
        buildPage(k);
}

// Deletion is deferred so that a caller can still move the buttons of these pages elsewhere.
void DefaultPageScroller::releaseUnbuiltPages()
{
    for (AbstractPageWidget *page : std::as_const(m_pages))
        if (!page->parentWidget())
            page->deleteLater();
}

void DefaultPageScroller::setItemsOnDemand(int count, ItemMaker make)
{
    // Also ends an earlier on-demand mode. Without a maker or with a count below 1 the scroller
    // just stays empty.
    clearItems();
    if (!make || count <= 0)
        return;
    m_maker = std::move(make);
    m_made = QList<QAbstractButton *>(count, nullptr);
    m_visible = QList<bool>(count, true);
    m_onDemand = true;
    m_pendingPage = 0;
    layOutShownIds();
}

// In the on-demand mode the group knows just the buttons made so far, so the count comes from
// m_made.
int DefaultPageScroller::itemCount() const
{
    return m_maker ? int(m_made.size()) : int(m_buttonGroup->buttons().size());
}

// Runs the maker at most once per id, since the result is kept in m_made. The id must be within
// m_made; callers check it or take it from m_shownIds.
QAbstractButton *DefaultPageScroller::makeItem(int id)
{
    if (QAbstractButton *made = m_made.at(id))
        return made;
    QAbstractButton *button = m_maker(id);
    if (!button) {
        // The ids stay those of the rows: an empty button stands in.
        reportWidgetCritical(Source, "button", QStringLiteral("no button made for item %1").arg(id));
        button = new QPushButton;
    }
    button->setMaximumWidth(m_buttonSize.width());
    m_buttonGroup->addButton(button, id);
    m_made[id] = button;
    return button;
}

QAbstractButton *DefaultPageScroller::itemButton(int id)
{
    if (!m_maker) {
        QAbstractButton *button = m_buttonGroup->button(id);
        buildPageOf(button);
        return button;
    }
    if (id < 0 || id >= m_made.size())
        return nullptr;
    // Building the page makes its buttons too, so makeItem() below then finds the button ready.
    // For a hidden id it makes just that one.
    const int at = int(m_shownIds.indexOf(id));
    if (at >= 0)
        buildDemandPage(at / m_itemsPerPage);
    QAbstractButton *button = makeItem(id);
    if (!button->parentWidget()) {
        // The button of a hidden id waits off screen, as a hidden item does.
        button->hide();
        button->setParent(this);
    }
    return button;
}

void DefaultPageScroller::layOutShownIds()
{
    QListWidget *list = m_ui->listWidget;
    // Read before the list is cleared, which would reset the position.
    const int onView = m_pendingPage >= 0 ? m_pendingPage : list->verticalScrollBar()->value();
    // The buttons made leave their pages, which go with the list's rows.
    for (AbstractPageWidget *page : std::as_const(m_demandPages)) {
        if (!page)
            continue;
        const QList<QAbstractButton *> buttons = page->findChildren<QAbstractButton *>();
        for (QAbstractButton *button : buttons) {
            const int id = m_buttonGroup->id(button);
            // A page may contain buttons of its own; those that are not the made button of their
            // id stay with the page.
            if (id < 0 || id >= m_made.size() || m_made.at(id) != button)
                continue;
            button->hide();
            button->setParent(this);
        }
    }
    // Must follow the loop above, because buttons still on the pages would be deleted with them.
    list->clear();
    m_rows.clear();
    m_shownIds.clear();
    for (int id = 0; id < m_made.size(); ++id)
        if (m_visible.at(id))
            m_shownIds.append(id);
    const int pages = int((m_shownIds.size() + m_itemsPerPage - 1) / m_itemsPerPage);
    list->insertItems(0, QStringList(QList<QString>(pages)));
    for (int k = 0; k < pages; ++k)
        m_rows.append(list->item(k));
    m_demandPages = QList<AbstractPageWidget *>(pages, nullptr);
    // The same page number stays on view, or the last page.
    m_pendingPage = pages > 0 ? qBound(0, onView, pages - 1) : -1;
    buildPageOnView();
}

void DefaultPageScroller::buildDemandPage(int pageIndex)
{
    if (pageIndex < 0 || pageIndex >= m_demandPages.size() || m_demandPages.at(pageIndex) || !m_pageTemplate)
        return;
    AbstractPageWidget *page = m_pageTemplate->create();
    if (!page) {
        reportWidgetCritical(Source, "newPage", QStringLiteral(" "));
        return;
    }
    page->createPageLayout(m_itemsPerPage, m_buttonSize.height());
    // The range runs over places in m_shownIds: with ids 0, 2, 3, 5, 6 shown at 3 per page, page 1
    // covers places 3 and 4, ids 5 and 6.
    for (int i = pageIndex * m_itemsPerPage; i < (pageIndex + 1) * m_itemsPerPage && i < m_shownIds.size(); ++i) {
        QAbstractButton *button = makeItem(m_shownIds.at(i));
        page->addPageItemWidget(button);
        // A button that waited off screen was hidden explicitly and would stay hidden on its new
        // page without this call.
        button->show();
    }
    m_demandPages[pageIndex] = page;
    // Shown and styled with its page, once.
    m_ui->listWidget->setItemWidget(m_rows.at(pageIndex), page);
}

// Returns the made buttons that stand on no page, so the caller can dispose of them; those on
// pages are left to their pages. Flags, rows and the group are not touched.
QList<QAbstractButton *> DefaultPageScroller::endItemsOnDemand()
{
    QList<QAbstractButton *> loose;
    for (QAbstractButton *button : std::as_const(m_made))
        if (button && (!button->parentWidget() || button->parentWidget() == this))
            loose.append(button);
    m_maker = ItemMaker();
    m_made.clear();
    m_shownIds.clear();
    m_demandPages.clear();
    return loose;
}

void DefaultPageScroller::makeAllItems()
{
    if (!m_maker)
        return;
    for (int id = 0; id < m_made.size(); ++id)
        makeItem(id);
    const QList<QAbstractButton *> buttons = m_made;
    const QList<int> shownIds = m_shownIds;
    const QList<AbstractPageWidget *> built = m_demandPages;
    // The mode ends before the lists are filled, so later calls of makeAllItems() return at once
    // and isPageBuilt() goes by the parents of the pages.
    m_maker = ItemMaker();
    m_made.clear();
    m_shownIds.clear();
    m_demandPages.clear();
    // Grouped again in the order of the ids, as if added one by one.
    const QList<QAbstractButton *> grouped = m_buttonGroup->buttons();
    for (QAbstractButton *button : grouped)
        m_buttonGroup->removeButton(button);
    // Buttons were made in the order their pages were viewed, perhaps 3, 4, 5 before 0, 1, 2.
    // removeButton() renumbers by the group's list order, so that order has to match the ids.
    for (int id = 0; id < buttons.size(); ++id)
        m_buttonGroup->addButton(buttons.at(id), id);
    // The built pages stay as they are, with their buttons where they
    // stand; the others are made now, off screen, their styling held.
    m_items.clear();
    m_pages.clear();
    for (int k = 0; k < built.size(); ++k) {
        AbstractPageWidget *page = built.at(k);
        if (!page) {
            page = m_pageTemplate ? m_pageTemplate->create() : nullptr;
            if (!page) {
                reportWidgetCritical(Source, "newPage", QStringLiteral(" "));
                break;
            }
            page->createPageLayout(m_itemsPerPage, m_buttonSize.height());
            for (int i = k * m_itemsPerPage; i < (k + 1) * m_itemsPerPage && i < shownIds.size(); ++i)
                page->addPageItemWidget(buttons.at(shownIds.at(i)));
            holdStyling(page);
        }
        m_pages.append(page);
    }
    // Shown items first in id order, hidden ones behind them, as resetItemAfterAdd() and
    // placeItemsFrom() need it. The rows in m_rows already match the pages and stay.
    for (int id : shownIds)
        m_items.append(buttons.at(id));
    for (int id = 0; id < buttons.size(); ++id) {
        if (m_visible.value(id, true))
            continue;
        QAbstractButton *button = buttons.at(id);
        if (button->parentWidget() != this) {
            // Sets the state that explicitlyHidden() looks for. A button that is already a child
            // of the scroller was hidden when it was put there.
            button->hide();
            button->setParent(this);
        }
        m_items.append(button);
    }
}

// Row 7 at 3 per page is on page 2. The page is built now, but the list moves to it in
// paintEvent().
void DefaultPageScroller::setCurrentRow(int row)
{
    m_pendingPage = row / m_itemsPerPage;
    buildPageOnView();
}

// Pages and buttons that exist keep the old height and maximum width; the row width follows at the
// next paint.
void DefaultPageScroller::setButtonSize(const QSize &size)
{
    m_buttonSize = size;
}

QScrollBar *DefaultPageScroller::verticalScrollBar()
{
    return m_ui->listWidget->verticalScrollBar();
}

void DefaultPageScroller::setVerticalScrollBar(QScrollBar *bar)
{
    m_ui->listWidget->setVerticalScrollBar(bar);
    // With tracking off the value changes when the slider is released, so pages passed during a
    // drag are not built. The bar must not be null.
    bar->setTracking(false);
    connect(bar, &QScrollBar::valueChanged, this, &DefaultPageScroller::buildPageOnView);
}

void DefaultPageScroller::setPageStyleSheet(QString rules)
{
    QListWidget *list = m_ui->listWidget;
    list->setStyleSheet(list->styleSheet() + QStringLiteral("QListView::item{%1}").arg(rules));
}

void DefaultPageScroller::setScrollAreaStyleSheet(QString rules)
{
    // Copies the list's style sheet as it is now, so rules from a later setPageStyleSheet() do not
    // reach this copy. The scroller's previous style sheet is replaced.
    setStyleSheet(m_ui->listWidget->styleSheet() + QStringLiteral("PageScroller{%1}").arg(rules));
}

// Drops the current row as soon as one is set. The change to -1 calls this slot again, and the
// check ends it there.
void DefaultPageScroller::currentRowChanged(int row)
{
    if (row >= 0)
        m_ui->listWidget->setCurrentRow(-1);
}

void DefaultPageScroller::paintEvent(QPaintEvent *event)
{
    // The scroll position moves without a signal when the rows change.
    buildPageOnView();
    QListWidget *list = m_ui->listWidget;
    // The bar fills the space beside the buttons: a list 400 wide with buttons of 337 leaves 63. A
    // list narrower than the buttons gives 0 instead of a negative width.
    list->verticalScrollBar()->setMinimumWidth(qMax(0, list->width() - m_buttonSize.width()));
    // Each row is as tall as the list, so one page fills the view.
    const QSize rowSize(m_buttonSize.width(), list->height());
    for (QListWidgetItem *row : std::as_const(m_rows))
        row->setSizeHint(rowSize);
    QWidget::paintEvent(event);
    // Done here because the rows have just been given their size. Clearing the value afterwards
    // lets pageOnView() follow the scroll position again.
    if (m_pendingPage != -1) {
        list->setCurrentRow(m_pendingPage);
        m_pendingPage = -1;
    }
}
