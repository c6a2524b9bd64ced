/*
 * Builds a framed page whose grid fills from left to right and then downwards. The constructor
 * nests the grid in a frame and the frame in an outer layout without margins, and an added widget
 * takes the cell that follows from how many items the grid already holds.
 */
#include "gridpage.h"

#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QVBoxLayout>

GridPage::GridPage(QWidget *parent) : AbstractPageWidget(parent)
{
    setObjectName(QStringLiteral("DefaultPage"));
    resize(500, 138);
    setSizePolicy(QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding));
    m_outerLayout = new QVBoxLayout(this);
    m_outerLayout->setObjectName(QStringLiteral("verticalLayout"));
    m_outerLayout->setSpacing(0);
    m_outerLayout->setContentsMargins(0, 0, 0, 0);
    m_frame = new QFrame(this);
    m_frame->setObjectName(QStringLiteral("frame"));
    m_frame->setFrameShape(QFrame::WinPanel);
    m_frame->setFrameShadow(QFrame::Raised);
    m_grid = new QGridLayout(m_frame);
    m_grid->setObjectName(QStringLiteral("verticalLayout_3"));
    m_outerLayout->addWidget(m_frame);
    setWindowTitle(QCoreApplication::translate("DefaultPage", "Form"));
}

void GridPage::addPageItemWidget(QWidget *widget)
{
    const int n = m_grid->count();
    if (!widget)
        return;
    // With two columns the third widget finds n = 2 and goes to row 1, column 0.
    const int row = n / m_columnCount;
    m_grid->addWidget(widget, row, n % m_columnCount, Qt::Alignment());
    m_grid->setRowMinimumHeight(row, 50);
}

QGridLayout *GridPage::pageLayout()
{
    return m_grid;
}
