/*
 * Stretches the content area over the info field: setTop moves the upper edge, the bottom stays in
 * place.
 */
#include "storybookscreen.h"

#include "contentrealm.h"
#include "infofield.h"

StorybookScreen::StorybookScreen(QWidget *parent) : OperativeScreen(parent)
{
    setObjectName(QStringLiteral("StorybookScreen"));
    QRect content = centralArea->geometry();
    content.setTop(infoArea->geometry().top());
    centralArea->setGeometry(content);
    infoArea->hide();
}
