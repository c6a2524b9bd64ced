#include "defaultpagescroller.h"

#include <algorithm>

#include <utility>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCoreApplication>
#include <QListWidget>
#include <QPalette>
#include <QScrollBar>

#include "abstractpagewidget.h"
#include "defaultpage.h"
#include "scrollbar.h"
#include "ui_pagescroller.h"
#include "widgetreport.h"

namespace {

const char Source[] = "widgets/PageScrollWidget/defaultpagescroller";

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
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setBrush(group, QPalette::Base, transparent);
    list->setPalette(palette);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    // One list row is one page: the scroll position counts pages.
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);

    m_buttonGroup = new QButtonGroup;
    setVerticalScrollBar(new ScrollBar(nullptr));

    connect(list, &QListWidget::currentRowChanged, this, &DefaultPageScroller::currentRowChanged);
}

DefaultPageScroller::~DefaultPageScroller()
{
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
    if (!pageTemplate)
        pageTemplate = new DefaultPage(nullptr);
    if (m_pageTemplate != pageTemplate)
        delete m_pageTemplate;
    m_pageTemplate = pageTemplate;
    if (itemsPerPage < 1) {
        reportWidgetCritical(Source, "itemsPerPage > 0", QStringLiteral("%1 items per page, using 1").arg(itemsPerPage));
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
            m_buttonGroup->addButton(button, int(m_buttonGroup->buttons().size()));
        }
    }
    resetItems();
}

void DefaultPageScroller::resetItems()
{
    releaseUnbuiltPages();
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
    const int rows = (placeable + m_itemsPerPage - 1) / m_itemsPerPage;
    QListWidget *list = m_ui->listWidget;
    list->insertItems(0, QStringList(QList<QString>(rows)));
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
    if (itemIndex < 0 || itemIndex >= m_items.size())
        return;
    QWidget *item = m_items.at(itemIndex);
    if (explicitlyHidden(item) || m_policy != FixedItemsPerPage)
        return;

    AbstractPageWidget *newPage = nullptr;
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
                row = list->item(int(m_rows.size()));
                --m_spareRows;
            } else {
                row = new QListWidgetItem(nullptr, QListWidgetItem::Type);
                list->insertItem(list->count(), row);
            }
            const int pageIndex = int(m_pages.size());
            m_rows.append(row);
            m_pages.append(newPage);
            const int id = m_buttonGroup->id(qobject_cast<QAbstractButton *>(item));
            if (id >= 0 && id < m_visible.size() && !m_visible.at(id))
                list->setRowHidden(list->row(row), true);
            if (!m_onDemand || pageIndex == pageOnView())
                list->setItemWidget(row, newPage);
        }
    }
    if (!newPage) {
        reportWidgetCritical(Source, "newPage", QStringLiteral(" "));
        return;
    }
    newPage->addPageItemWidget(item);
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
        if (item->parentWidget() != this)
            continue;
        if (!hidden) {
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
    releaseUnbuiltPages();
    m_visible.clear();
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
    for (QWidget *item : std::as_const(m_items)) {
        if (item->parentWidget() == this)
            doomed.append(item);
    }
    // The hidden buttons are deleted here, not handed to a holder.
    m_items.clear();
    clearItems();
    qDeleteAll(doomed);
}

int DefaultPageScroller::visibleBefore(int id) const
{
    int n = 0;
    for (int i = 0; i < id && i < m_visible.size(); ++i)
        n += m_visible.at(i) ? 1 : 0;
    return n;
}

void DefaultPageScroller::addPageItem(QAbstractButton *item)
{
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
    const int n = visibleBefore(count);
    m_items.insert(n, item);
    item->setObjectName(QStringLiteral("listbutton%1").arg(n));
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
    const int id = m_buttonGroup->id(button);
    m_items.removeOne(button);
    if (id >= 0 && id < m_visible.size())
        m_visible.removeAt(id);
    m_buttonGroup->removeButton(button);
    releaseHiddenButtons({button});
    const QList<QAbstractButton *> buttons = m_buttonGroup->buttons();
    for (int i = 0; i < buttons.size(); ++i)
        m_buttonGroup->setId(buttons.at(i), i);
    resetItems();
}

void DefaultPageScroller::removePageItem(QAbstractButton *item)
{
    if (!item)
        return;
    removeButton(item);
}

void DefaultPageScroller::removePageItem(int itemId)
{
    QAbstractButton *button = m_buttonGroup->button(itemId);
    if (!button)
        return;
    const int onView = m_ui->listWidget->verticalScrollBar()->value();
    removeButton(button);
    m_pendingPage = onView < m_pages.size() ? onView : int(m_pages.size()) - 1;
    buildPageOnView();
}

void DefaultPageScroller::hidePage(int pageIndex)
{
    if (pageIndex >= 0 && pageIndex < m_ui->listWidget->count())
        m_ui->listWidget->setRowHidden(pageIndex, true);
    buildPageOnView();
}

void DefaultPageScroller::showPage(int pageIndex)
{
    if (pageIndex >= 0 && pageIndex < m_ui->listWidget->count())
        m_ui->listWidget->setRowHidden(pageIndex, false);
    buildPageOnView();
}

void DefaultPageScroller::hideItem(int itemIndex)
{
    if (itemIndex < 0 || itemIndex >= m_items.size())
        return;
    QAbstractButton *button = m_buttonGroup->button(itemIndex);
    if (!button)
        return;
    m_items.removeOne(button);
    button->hide();
    button->setParent(this);
    m_items.append(button);
    m_visible[itemIndex] = false;
    placeItemsFrom(visibleBefore(itemIndex) / m_itemsPerPage);
}

void DefaultPageScroller::showItem(int itemIndex)
{
    if (itemIndex < 0 || itemIndex >= m_items.size())
        return;
    QAbstractButton *button = m_buttonGroup->button(itemIndex);
    if (!button)
        return;
    m_items.removeOne(button);
    m_items.insert(visibleBefore(itemIndex), button);
    button->show();
    m_visible[itemIndex] = true;
    placeItemsFrom(visibleBefore(itemIndex) / m_itemsPerPage);
}

void DefaultPageScroller::setItemsVisible(const QList<bool> &visible)
{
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
        return m_buttonGroup->id(qobject_cast<QAbstractButton *>(a)) < m_buttonGroup->id(qobject_cast<QAbstractButton *>(b));
    });
    m_items = shown + hidden;
    placeItemsFrom(visibleBefore(firstChanged) / m_itemsPerPage);
}

void DefaultPageScroller::placeItemsFrom(int firstPage)
{
    QListWidget *list = m_ui->listWidget;
    firstPage = qBound(0, firstPage, int(m_pages.size()));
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
        const int id = first < placeable.size() ? m_buttonGroup->id(qobject_cast<QAbstractButton *>(placeable.at(first))) : -1;
        list->setRowHidden(k, id >= 0 && id < m_visible.size() && !m_visible.at(id));
    }
    buildPageOnView();
    for (int k = firstPage; k < m_pages.size(); ++k)
        if (!isPageBuilt(k))
            holdStyling(m_pages.at(k));
}

int DefaultPageScroller::pageOnView() const
{
    const QListWidget *list = m_ui->listWidget;
    if (m_pendingPage >= 0)
        return m_pendingPage;
    int shown = list->verticalScrollBar()->value();
    for (int k = 0; k < list->count(); ++k) {
        if (!list->isRowHidden(k) && shown-- == 0)
            return k;
    }
    return -1;
}

bool DefaultPageScroller::isPageBuilt(int pageIndex) const
{
    return pageIndex >= 0 && pageIndex < m_pages.size() && m_pages.at(pageIndex)->parentWidget();
}

void DefaultPageScroller::buildPage(int pageIndex)
{
    if (pageIndex < 0 || pageIndex >= m_pages.size() || isPageBuilt(pageIndex))
        return;
    m_ui->listWidget->setItemWidget(m_rows.at(pageIndex), m_pages.at(pageIndex));
}

void DefaultPageScroller::buildPageOnView()
{
    if (m_onDemand)
        buildPage(pageOnView());
}

void DefaultPageScroller::buildPageOf(const QAbstractButton *button)
{
    if (!button)
        return;
    for (int k = 0; k < m_pages.size(); ++k) {
        if (m_pages.at(k)->isAncestorOf(button)) {
            buildPage(k);
            return;
        }
    }
}

void DefaultPageScroller::setPagesOnDemand(bool onDemand)
{
    m_onDemand = onDemand;
    if (onDemand)
        return;
    for (int k = 0; k < m_pages.size(); ++k)
        buildPage(k);
}

void DefaultPageScroller::releaseUnbuiltPages()
{
    for (AbstractPageWidget *page : std::as_const(m_pages))
        if (!page->parentWidget())
            page->deleteLater();
}

void DefaultPageScroller::setCurrentRow(int row)
{
    m_pendingPage = row / m_itemsPerPage;
    buildPageOnView();
}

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
    setStyleSheet(m_ui->listWidget->styleSheet() + QStringLiteral("PageScroller{%1}").arg(rules));
}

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
    list->verticalScrollBar()->setMinimumWidth(qMax(0, list->width() - m_buttonSize.width()));
    const QSize rowSize(m_buttonSize.width(), list->height());
    for (QListWidgetItem *row : std::as_const(m_rows))
        row->setSizeHint(rowSize);
    QWidget::paintEvent(event);
    if (m_pendingPage != -1) {
        list->setCurrentRow(m_pendingPage);
        m_pendingPage = -1;
    }
}
