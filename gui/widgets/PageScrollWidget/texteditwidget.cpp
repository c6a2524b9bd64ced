/*
 * Fits a QTextEdit with the touch scroll bar and sets the bar's page to the view's height on each
 * resize.
 */
#include "texteditwidget.h"

#include <QFontMetrics>
#include <QPalette>

#include "scrollbar.h"

TextEditWidget::TextEditWidget(QWidget *parent) : QTextEdit(parent)
{
    setReadOnly(true);
    setTextInteractionFlags(Qt::NoTextInteraction);
    QPalette p = palette();
    const QBrush transparent(Qt::transparent, Qt::SolidPattern);
    // All three groups are set, so the background stays transparent without focus or when
    // disabled.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        p.setBrush(group, QPalette::Base, transparent);
    setPalette(p);
    auto *bar = new ScrollBar(nullptr);
    bar->setArrowsTurnPages(true);
    setVerticalScrollBar(bar);
    verticalScrollBar()->setSingleStep(fontMetrics().lineSpacing());
}

void TextEditWidget::resizeEvent(QResizeEvent *event)
{
    QTextEdit::resizeEvent(event);
    // Set after the base class, whose resize handling adjusts the scroll bars itself.
    verticalScrollBar()->setPageStep(height());
}
