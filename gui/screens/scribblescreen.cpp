/*
 * Provides a drawing surface that fills the content area inside a margin, with one button to wipe
 * it and one to leave. The constructor builds everything, and the click slots only pass the
 * request on.
 */
#include "scribblescreen.h"

#include "contentrealm.h"
#include "menubar.h"
#include "screenmanager.h"
#include "scribblearea.h"

REGISTER_SCREEN(ScribbleScreen)

ScribbleScreen::ScribbleScreen(QWidget *parent) : OperativeScreen(parent)
{
    setObjectName(QStringLiteral("ScribbleScreen"));
    // Empty ids keep the two buttons at the ends of the bar.
    QList<MenuEntry> buttons{MenuEntry(QStringLiteral("ButtonClear"), tr("Clear"), QString()), MenuEntry(QString()),
                             MenuEntry(QString()), MenuEntry(QString()),
                             MenuEntry(QStringLiteral("ButtonOk"), tr("Back"), QString())};
    menuBar->setButtons(buttons);
    const QRect content = centralArea->geometry();
    m_area = new ScribbleArea(centralArea);
    // Taking 20 off each dimension leaves 10 pixels free on every side: a content width of 800
    // gives a surface of 780, from 10 to 789.
    m_area->setGeometry(10, 10, content.width() - 20, content.height() - 20);
    m_area->show();
}

void ScribbleScreen::screenInit(const QVariantMap &params)
{
    BaseScreen::screenInit(params);
}

void ScribbleScreen::on_ButtonClear_clicked()
{
    m_area->clearImage();
}

void ScribbleScreen::on_ButtonOk_clicked()
{
    closeScreen();
}
