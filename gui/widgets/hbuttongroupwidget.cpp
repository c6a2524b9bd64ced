/*
 * Shows a row of buttons page by page when they outnumber the places. Adding a button restarts a
 * zero timer, whose timeout rebuilds the layout; offsetChanged() then decides from m_offset, the
 * position of the first shown button, what is visible and which arrow works. The arrows move
 * m_offset by a page of m_places - 1 and call offsetChanged() again.
 */
#include "hbuttongroupwidget.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QDebug>
#include <QIcon>
#include <QLabel>

#include "icontextbutton.h"
#include "screengeometrymanager.h"

#include <algorithm>

namespace {

// actualSize() stays within the bound it is given, so a huge one yields a pixmap icon's own size.
const QSize IconBounds(10000, 10000);
// The narrowest touch target, in design pixels of the 480x272 screen.
const int MinimumTouchWidth = 36;

// The size of the icon's normal picture; 0 by 0 without an icon.
QSize iconSizeOf(const QAbstractButton *button)
{
    const QSize size = button->icon().actualSize(IconBounds, QIcon::Normal, QIcon::Off);
    return size.isValid() ? size : QSize(0, 0);
}

IconTextButton *makeArrow(QWidget *parent, const QString &direction)
{
    auto *arrow = new IconTextButton(parent, false);
    arrow->setIcon(arrowButtonIcon(direction));
    // Holding an arrow emits clicked() repeatedly and so turns page after page.
    arrow->setAutoRepeat(true);
    arrow->hide();
    return arrow;
}

} // namespace

HButtonGroupWidget::HButtonGroupWidget(QWidget *parent, int places) : QWidget(parent), m_places(places)
{
    // A page between arrows holds m_places - 1 buttons; with 1 place the paging step would be 0
    // and clickedRight() would divide by it.
    if (m_places < 2) {
        qWarning() << "HButtonGroupWidget: a row of" << places << "places works as one of 2";
        m_places = 2;
    }
    m_left = makeArrow(this, QStringLiteral("LEFT"));
    m_right = makeArrow(this, QStringLiteral("RIGHT"));
    m_rebuildTimer.setSingleShot(true);
    connect(&m_group, &QButtonGroup::idClicked, this, &HButtonGroupWidget::buttonClickedSlot);
    connect(&m_rebuildTimer, &QTimer::timeout, this, &HButtonGroupWidget::buttonsChanged);
    connect(m_left, &QAbstractButton::clicked, this, &HButtonGroupWidget::clickedLeft);
    connect(m_right, &QAbstractButton::clicked, this, &HButtonGroupWidget::clickedRight);
}

void HButtonGroupWidget::addButton(QAbstractButton *button)
{
    // The button's position serves as its id, which lets buttonClickedSlot() find the button
    // again.
    addButton(button, int(m_group.buttons().size()));
}

void HButtonGroupWidget::addButton(QAbstractButton *button, int id)
{
    button->hide();
    // The first button sets the minimum height for the arrows and for later buttons, so it needs
    // its icon before it is added.
    if (m_group.buttons().isEmpty()) {
        const QSize icon = iconSizeOf(button);
        m_iconWidth = icon.width();
        m_iconHeight = icon.height();
        // An arrow is a touch target as wide as the smallest key of the
        // screens (the keyboard's, 36 design pixels), however narrow its
        // picture.
        const int arrowWidth = std::max(iconSizeOf(m_left).width(),
                                        ScreenGeometryManager::getInstance()->scaleX(MinimumTouchWidth));
        for (IconTextButton *arrow : {m_left, m_right}) {
            arrow->setMinimumWidth(arrowWidth);
            arrow->setMaximumWidth(arrowWidth);
            arrow->setMinimumHeight(m_iconHeight);
        }
    }
    button->setMinimumHeight(m_iconHeight);
    // One rebuild after all additions made before the event loop runs.
    m_rebuildTimer.stop();
    m_rebuildTimer.start(0);
    m_group.addButton(button, id);
    button->setParent(this);
}

void HButtonGroupWidget::buttonsChanged()
{
    m_rebuildTimer.stop();
    // The fillers of the old layout belong to a page that is laid out anew.
    qDeleteAll(m_fillers);
    m_fillers.clear();

    auto *row = new QHBoxLayout;
    row->setAlignment(Qt::AlignTop);
    row->setContentsMargins(0, 0, 0, 0);
    QList<QWidget *> columns;
    columns.append(m_left);
    for (QAbstractButton *button : m_group.buttons())
        columns.append(button);
    columns.append(m_right);
    for (QWidget *widget : columns) {
        auto *column = new QVBoxLayout;
        row->addLayout(column, 0);
        column->addWidget(widget, 0);
        column->addStretch(100);
    }
    // A widget takes a new layout only once the old one is gone; deleting a layout leaves its
    // widgets alive.
    delete layout();
    setLayout(row);
    offsetChanged();
}

void HButtonGroupWidget::offsetChanged()
{
    const QList<QAbstractButton *> all = m_group.buttons();
    const int n = int(all.size());
    m_left->setEnabled(m_offset != 0);
    // With 5 places and 9 buttons a page has 4: offsets 0 and 4 leave the right arrow enabled, as
    // 4 and 8 are below 9; offset 8 disables it and shows the fillers, as 12 exceeds 9.
    m_right->setEnabled(m_offset + m_places - 1 < n);
    const bool paged = n > m_places;
    m_left->setVisible(paged);
    m_right->setVisible(paged);
    const int page = paged ? m_places - 1 : m_places;
    for (int i = 0; i < n; ++i)
        all[i]->setVisible(i >= m_offset && i < m_offset + page);
    const bool padded = m_offset + m_places - 1 > n;
    for (QLabel *filler : m_fillers)
        filler->setVisible(padded);
}

void HButtonGroupWidget::clickedLeft()
{
    if (m_offset <= 0)
        return;
    m_offset = std::max(0, m_offset - (m_places - 1));
    offsetChanged();
}

void HButtonGroupWidget::clickedRight()
{
    const int n = int(m_group.buttons().size());
    auto *row = qobject_cast<QBoxLayout *>(layout());
    if (n > m_places && row) {
        // Pad the last page to a full one, once: the fillers count as items.
        const int r = (row->count() - 2) % (m_places - 1);
        // Two of the row's items are the arrows. For 9 buttons and 5 places r is 1, so 3 fillers
        // are added, sized like items 2 to 4, the first page's columns they stand in for. The next
        // click counts 12 and adds none.
        if (r != 0) {
            for (int k = 0; k < m_places - 1 - r; ++k) {
                auto *filler = new QLabel(this);
                const QSize size = row->itemAt(r + 1 + k)->geometry().size();
                filler->setMinimumSize(size);
                filler->setMaximumSize(size);
                filler->setVisible(m_offset + m_places - 1 > n);
                // Inserted before the last item, so that the right arrow stays at the end.
                row->insertWidget(row->count() - 1, filler);
                m_fillers.append(filler);
            }
        }
    }
    if (m_offset + m_places - 1 < n) {
        m_offset += m_places - 1;
        offsetChanged();
    }
}

void HButtonGroupWidget::buttonClickedSlot(int ix)
{
    // Goes out for every id; the pointer and text follow only if the id is also a position in the
    // group.
    emit buttonClicked(ix);
    const QList<QAbstractButton *> all = m_group.buttons();
    if (ix < 0 || ix >= all.size())
        return; // an id that is not a position: only the index is known
    QAbstractButton *button = all[ix];
    emit buttonClicked(button);
    emit buttonClicked(button->text());
}
