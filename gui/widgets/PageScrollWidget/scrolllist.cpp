/*
 * Lends pooled scrollers to lists and passes each list's calls on to the scroller it holds. What
 * the list adds is the look of its buttons: addItem and the on-demand maker give them the list's
 * font and an icon size before the scroller gets them. Clicks come back through the scroller's
 * button group as buttonClicked. Since a scroller outlives its list, the destructor has to cut
 * that connection and hand the scroller back.
 */
#include "scrolllist.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QLayout>

#include "defaultpage.h"
#include "defaultpagescroller.h"
#include "screengeometrymanager.h"

// Never destroyed: the pooled scrollers live until the program ends.
QList<PageScrollerEntry> &g_scrollers = *new QList<PageScrollerEntry>;

// Scaled at the first call and then kept, so a later change of the scaling does not reach it; the
// other sizes and margins work alike.
QSize BUTTON_SIZE()
{
    static const QSize size = (*ScreenGeometryManager::getInstance())(QSize(337, 36));
    return size;
}

QSize BUTTON_SIZE_640()
{
    static const QSize size = (*ScreenGeometryManager::getInstance())(QSize(337, 23));
    return size;
}

int MARGIN_LEFT()
{
    static const int margin = ScreenGeometryManager::getInstance()->scaleX(33);
    return margin;
}

int MARGIN_TOP()
{
    static const int margin = ScreenGeometryManager::getInstance()->scaleY(23);
    return margin;
}

int MARGIN_BOTTOM()
{
    static const int margin = ScreenGeometryManager::getInstance()->scaleY(19);
    return margin;
}

DefaultPageScroller *getScroller()
{
    for (PageScrollerEntry &entry : g_scrollers) {
        if (!entry.inUse) {
            entry.inUse = true;
            return entry.scroller;
        }
    }

    // This setup runs once per scroller. A reused one keeps its button size, page size and style
    // sheet, while setItems and setItemsOnDemand set the exclusive flag anew.
    auto *scroller = new DefaultPageScroller(nullptr);
    scroller->setItemsPerPagePolicy(FixedItemsPerPage);
    const bool type640 = ScreenGeometryManager::getInstance()->screenType() == SCREEN_640x480;
    const int itemsPerPage = type640 ? 4 : 3;
    scroller->setButtonSize(type640 ? BUTTON_SIZE_640() : BUTTON_SIZE());
    scroller->layout()->setContentsMargins(MARGIN_LEFT(), MARGIN_TOP(), 0, MARGIN_BOTTOM());
    // With an empty list the call sets just the page size and the page template; the buttons come
    // later.
    QList<QWidget *> none;
    scroller->setItemsPerPage(&none, itemsPerPage, new DefaultPage(nullptr));
    scroller->buttonGroup()->setExclusive(true);
    // Check boxes get the radio pictures too, so both kinds look alike. The arg calls bind before
    // the plus signs and fill only the literal they stand on.
    scroller->setStyleSheet(
        QStringLiteral(
            "DefaultPage QRadioButton::indicator::unchecked {image: url(buttons:RADIOBUTTON_INACTIVE.PNG);}") +
        QStringLiteral("DefaultPage QRadioButton::indicator::checked {image: url(buttons:RADIOBUTTON_ACTIVE.PNG);}") +
        QStringLiteral("DefaultPage QCheckBox::indicator::unchecked {image: url(buttons:RADIOBUTTON_INACTIVE.PNG);}") +
        QStringLiteral("DefaultPage QCheckBox::indicator::checked {image: url(buttons:RADIOBUTTON_ACTIVE.PNG);}") +
        QStringLiteral("DefaultPage QCheckBox::indicator { width: %1px; height: %2px;}").arg(35).arg(35) +
        QStringLiteral("DefaultPage QAbstractButton{text-align: left; padding-left: 2em;}"));
    g_scrollers.append(PageScrollerEntry{true, scroller});
    return scroller;
}

void freeScroller(DefaultPageScroller *scroller)
{
    for (PageScrollerEntry &entry : g_scrollers) {
        if (entry.scroller != scroller)
            continue;
        entry.inUse = false;
        scroller->hide();
        // The list is gone with its buttons: they and their pages go now,
        // so leaving the screen re-polishes the empty scroller only, and no
        // holder for hidden buttons is made inside a screen that may be
        // going with its window.
        scroller->deleteItems();
        // Settings stay with a pooled scroller, so this one is reset before the next list takes
        // it.
        scroller->setPagesOnDemand(false);
        // Without this the scroller would still be a child of the list and be deleted with it,
        // leaving a dangling pointer in the pool.
        scroller->setParent(nullptr);
        return;
    }
}

ScrollList::ScrollList(QWidget *parent) : QWidget(parent)
{
    // The parent's size is read once, here; set the parent's size before making the list.
    const QRect area(0, 0, parent->width(), parent->height());
    setGeometry(area);
    scroller = getScroller();
    scroller->setParent(this);
    scroller->setGeometry(area);
    scroller->resize(parent->size());
    // setParent hides a widget, and a pooled scroller was hidden when it was freed, so it has to
    // be shown again.
    scroller->show();

    QFont f = font();
    f.setFamily(parent->font().family());
    f.setPointSize((*ScreenGeometryManager::getInstance())(FontSize(3)));
    setFont(f);

    connect(scroller->buttonGroup(), &QButtonGroup::idClicked, this, &ScrollList::buttonClicked);
}

ScrollList::~ScrollList()
{
    // Cut before the scroller is emptied, so that nothing it does from here on is passed on as a
    // click of this list.
    disconnect(scroller->buttonGroup(), &QButtonGroup::idClicked, this, &ScrollList::buttonClicked);
    freeScroller(scroller);
}

void ScrollList::setItems(QButtonGroup *group)
{
    scroller->buttonGroup()->setExclusive(group->exclusive());
    // Taken before the loop, because adding a button moves it out of the given group.
    const QList<QAbstractButton *> items = group->buttons();
    scroller->clearItems();
    for (QAbstractButton *button : items)
        addItem(button);
}

void ScrollList::setItemsOnDemand(int count, std::function<QAbstractButton *(int id)> make, bool exclusive)
{
    scroller->buttonGroup()->setExclusive(exclusive);
    // The lambda keeps this and runs later, when a button is needed. The destructor empties the
    // scroller, which drops the maker before the list is gone.
    scroller->setItemsOnDemand(count, [this, make = std::move(make)](int id) {
        QAbstractButton *button = make(id);
        // A null from the maker is handed on as it is.
        if (button) {
            button->setFont(font());
            button->setIconSize(QSize(button->height(), button->height()));
        }
        return button;
    });
}

QList<QAbstractButton *> ScrollList::buttons()
{
    scroller->makeAllItems();
    return scroller->buttonGroup()->buttons();
}

int ScrollList::count() const
{
    return scroller->itemCount();
}

QAbstractButton *ScrollList::item(int id)
{
    return scroller->itemButton(id);
}

int ScrollList::getCheckedIndex() const
{
    return scroller->buttonGroup()->checkedId();
}

int ScrollList::getNumberOfPages() const
{
    return scroller->pageCount();
}

void ScrollList::hidePage(int pageIndex)
{
    scroller->hidePage(pageIndex);
}

void ScrollList::showPage(int pageIndex)
{
    scroller->showPage(pageIndex);
}

// A hidden button keeps its id, so the ids of the others do not shift.
void ScrollList::hideItem(int itemIndex)
{
    scroller->hideItem(itemIndex);
}

void ScrollList::showItem(int itemIndex)
{
    scroller->showItem(itemIndex);
}

void ScrollList::addItem(QAbstractButton *item)
{
    if (!item)
        return;
    item->setFont(font());
    // The height is read before the scroller sizes the button, so it is the one the button arrived
    // with.
    item->setIconSize(QSize(item->height(), item->height()));
    scroller->addPageItem(item);
}

// Unlike removal by id, this does not bring the page on view back.
void ScrollList::removeItem(QAbstractButton *item)
{
    scroller->removePageItem(item);
}

// The ids close up: after removing 1 from 0 to 4 they run from 0 to 3. The button is deleted
// later, by the event loop.
void ScrollList::removeItem(int itemIndex)
{
    scroller->removePageItem(itemIndex);
}
