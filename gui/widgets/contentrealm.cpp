/*
 * Sets up a panel with a default object name and a scaled font based on the parent's, and paints
 * its styled background on each paint event.
 */
#include "contentrealm.h"

#include "screengeometrymanager.h"
#include "styledbackground.h"

ContentRealm::ContentRealm(QWidget *parent) : QWidget(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("CentralAreaClass"));
    QFont realmFont = parent ? parent->font() : font();
    realmFont.setPointSize((*ScreenGeometryManager::getInstance())(FontSize(7)));
    setFont(realmFont);
}

void ContentRealm::paintEvent(QPaintEvent *)
{
    paintStyledBackground(this);
}

void ContentRealm::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
}
