#include "helpscreen.h"

#include "contentrealm.h"
#include "infofield.h"
#include "languagemanager.h"
#include "menubar.h"
#include "screengeometrymanager.h"
#include "screenmanager.h"
#include "statusbar.h"
#include "texteditwidget.h"

REGISTER_SCREEN(HelpScreen)

namespace {

// The text view's distance from every edge of the content area (pixels,
// the same on every screen type).
const int Margin = 10;

} // namespace

HelpScreen::HelpScreen(QWidget *parent) : OperativeScreen(parent)
{
    setObjectName(QStringLiteral("HelpScreen"));
    statusBar->hide();
    QRect content = centralArea->geometry();
    content.setTop(infoArea->height());
    centralArea->setGeometry(content);
    infoArea->move(0, 0);
}

QString HelpScreen::getScreenHeadline() const
{
    return QStringLiteral("TXT_SCREENHEADLINE_HELP");
}

void HelpScreen::screenInit(const QVariantMap &params)
{
    BaseScreen::screenInit(params);
    const QString key = params.value(QStringLiteral("text")).toString();

    QList<MenuEntry> entries{MenuEntry(QStringLiteral("ButtonOk"), tr("OK"), QString())};
    menuBar->setButtons(entries);

    delete m_text;
    m_text = new TextEditWidget(centralArea);
    m_text->setGeometry(
        QRect(QPoint(Margin, Margin), QPoint(centralArea->width() - 1 - Margin, centralArea->height() - 1 - Margin)));
    // The help is read: the size of the screens' value labels, not the
    // smallest step.
    m_text->setFont(QFont(font().family(), (*geometryManager)(FontSize(7))));
    m_text->setObjectName(key);
    m_text->setText(LanguageManager::getInstance()->translateHelp(key));
}

void HelpScreen::on_ButtonOk_clicked()
{
    closeScreen(QVariantMap());
}
