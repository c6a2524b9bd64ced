/*
 * Builds a page as a column of fixed-height spacers, which addPageItemWidget() replaces by buttons
 * from the top down, so createPageLayout() has to come first.
 */
#include "defaultpage.h"

#include "ui_defaultpage.h"
#include "widgetreport.h"

DefaultPage::DefaultPage(QWidget *parent) : AbstractPageWidget(parent), m_ui(new Ui_DefaultPage)
{
    m_ui->setupUi(this);
    m_ui->verticalLayout_3->setContentsMargins(0, 0, 0, 0);
    m_ui->verticalLayout_3->setSpacing(0);
}

DefaultPage::~DefaultPage()
{
    delete m_ui;
}

// A count of 3 and a height of 40 give 40, stretch, 40, stretch, 40: the slots stand at the even
// indexes 0, 2 and 4.
void DefaultPage::createPageLayout(int count, int height)
{
    m_insertPosition = 0;
    QVBoxLayout *column = m_ui->verticalLayout_3;
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            column->addStretch(10);
        column->addSpacing(height);
    }
}

void DefaultPage::addPageItemWidget(QWidget *widget)
{
    if (!widget)
        return;
    QVBoxLayout *column = m_ui->verticalLayout_3;
    QLayoutItem *slot = column->itemAt(m_insertPosition);
    if (!slot || !slot->spacerItem()) {
        // More buttons than slots: the widget still gets a place on the
        // page, so it is not lost with its old page.
        reportWidgetCritical("widgets/PageScrollWidget/DefaultPage", "slot",
                             QStringLiteral("no free slot at %1").arg(m_insertPosition));
        column->addWidget(widget);
        return;
    }
    // Read before the spacer is deleted, since the slot is the only record of the height.
    const int height = slot->sizeHint().height();
    delete column->takeAt(m_insertPosition);
    widget->setMinimumHeight(height);
    widget->setMaximumHeight(height);
    column->insertWidget(m_insertPosition, widget, 0, Qt::Alignment());
    // One item replaced another, so the indexes still hold and 2 skips the stretch. After three
    // buttons of three the position is 6, where no item is found.
    m_insertPosition += 2;
}

QLayout *DefaultPage::layout()
{
    return m_ui->verticalLayout_3;
}
