#include "menuscreen.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "contentrealm.h"
#include "genericvalueinfomanager.h"
#include "languagemanager.h"
#include "menubar.h"
#include "menumanager.h"
#include "propertydatabase.h"
#include "screengeometrymanager.h"
#include "screenmanager.h"

MenuScreen::MenuScreen(QWidget *parent) : BaseScreen(parent)
{
    m_layout = new QVBoxLayout(centralArea);
    m_layout->setContentsMargins(0, 0, 0, 0);
}

void MenuScreen::init(const MenuInfo &info)
{
    m_info = &info;
    const QStringList names = info.markers.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &name : names)
        setMarker(name, true);
    buildMenuBar();
    buildEntries();
}

QString MenuScreen::getScreenHeadline() const
{
    if (m_info && !m_info->txt.isEmpty())
        return m_info->txt;
    return BaseScreen::getScreenHeadline();
}

QString MenuScreen::helpText() const
{
    return m_info ? LanguageManager::getInstance()->translateCommon(m_info->txtHelp) : QString();
}

void MenuScreen::buildMenuBar()
{
    LanguageManager *lm = LanguageManager::getInstance();
    QList<MenuEntry> entries;
    entries.append(MenuEntry(QStringLiteral("ButtonBack"), lm->translateCommon(m_info->txtExit), QString()));
    if (m_info->buttonHome)
        entries.append(MenuEntry(QStringLiteral("ButtonHome"), lm->translateCommon(QStringLiteral("TXT_HOME")), QString()));
    menuBar->setButtons(entries);
}

void MenuScreen::buildEntries()
{
    for (const QPointer<QPushButton> &button : std::as_const(m_buttons))
        delete button.data();
    m_buttons.clear();
    if (!m_info)
        return;
    LanguageManager *lm = LanguageManager::getInstance();
    const int level = ScreenManager::getInstance()->getUserLevel();
    for (int i = 0; i < m_info->entries.size(); ++i) {
        const MenuInfoEntry &entry = m_info->entries.at(i);
        if (entry.user > level)
            continue;
        QString text = lm->translateCommon(entry.txt);
        QIcon icon;
        if (!entry.icon.isEmpty())
            icon = QIcon(entry.icon);
        if (!entry.propkey.isEmpty()) {
            const GenericValueRecord record = PropertyDatabase::getInstance()->find(entry.propkey);
            if (record.id >= 0 && record.pattern == QLatin1String("[0-1]"))
                icon = QIcon(geometryManager->getActivIcon(record.value == QLatin1String("1")));
            else if (record.id >= 0)
                text += QStringLiteral(": ") + GenericValueRecord::valueToText(record, record.value);
        }
        auto *button = new QPushButton(text, centralArea);
        button->setObjectName(QStringLiteral("entry%1").arg(i));
        if (!icon.isNull())
            button->setIcon(icon);
        const QString action = entry.action;
        connect(button, &QPushButton::clicked, this, [this, action] { openScreen(action); });
        m_layout->addWidget(button);
        m_buttons.append(button);
    }
    m_layout->addStretch(1);
}

QList<QPushButton *> MenuScreen::entryButtons() const
{
    QList<QPushButton *> list;
    for (const QPointer<QPushButton> &button : m_buttons)
        if (button)
            list.append(button);
    return list;
}

void MenuScreen::changeLanguage()
{
    BaseScreen::changeLanguage();
    if (m_info) {
        buildMenuBar();
        buildEntries();
    }
}

void MenuScreen::changeUserLevel(int)
{
    buildEntries();
}

void MenuScreen::on_ButtonBack_clicked()
{
    closeScreen();
}

void MenuScreen::on_ButtonHome_clicked()
{
    closeScreensToMarker(QStringLiteral("home"));
}
