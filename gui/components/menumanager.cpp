/*
 * Reads the menu file into a map of records by id and builds menu screens from them. init() fills
 * m_menus and has to run before createMenu() and menu(), which only look ids up. Screens refer to
 * the records, so one may be overwritten in place but must not be erased or moved.
 */
#include "menumanager.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QVariantList>

#include "fileinclude.h"
#include "guialarmobserver.h"
#include "menuscreen.h"
#include "screenmanager.h"

MenuManager *MenuManager::m_pInstance = nullptr;

MenuManager::MenuManager() : QObject(nullptr) {}

MenuManager *MenuManager::getInstance()
{
    if (!m_pInstance)
        m_pInstance = new MenuManager;
    return m_pInstance;
}

void MenuManager::init(const QString &path)
{
    const QByteArray text = FileInclude::read(path, nullptr);
    if (text.isEmpty())
        return;
    // Broken JSON gives a null document and so an empty list below; fields absent from a menu or
    // entry become empty text, 0 or false.
    const QVariantMap top = QJsonDocument::fromJson(text).toVariant().toMap();
    const QVariantList menus = top.value(QStringLiteral("menus")).toList();
    for (const QVariant &element : menus) {
        const QVariantMap map = element.toMap();
        MenuInfo info;
        info.id = map.value(QStringLiteral("id")).toString();
        info.txt = map.value(QStringLiteral("txt")).toString();
        info.txtHelp = map.value(QStringLiteral("txtHelp")).toString();
        info.txtExit = map.value(QStringLiteral("txtExit")).toString();
        info.markers = map.value(QStringLiteral("markers")).toString();
        info.buttonHome = map.value(QStringLiteral("buttonHome")).toBool();
        const QVariantList entries = map.value(QStringLiteral("entries")).toList();
        info.entries.reserve(entries.size());
        for (const QVariant &e : entries) {
            const QVariantMap fields = e.toMap();
            MenuInfoEntry entry;
            entry.txt = fields.value(QStringLiteral("txt")).toString();
            entry.icon = fields.value(QStringLiteral("icon")).toString();
            entry.user = fields.value(QStringLiteral("user")).toInt();
            entry.action = fields.value(QStringLiteral("action")).toString();
            entry.propkey = fields.value(QStringLiteral("propkey")).toString();
            entry.model = fields.value(QStringLiteral("model")).toString();
            const auto params = fields.constFind(QStringLiteral("params"));
            // The compact JSON follows the action without a separator: "GenericValueRecordScreen"
            // with the params {"keys": ["a"]} becomes GenericValueRecordScreen{"keys":["a"]}.
            if (params != fields.cend())
                entry.action += QString::fromUtf8(
                    QJsonDocument::fromVariant(params.value()).toJson(QJsonDocument::Compact));
            info.entries.append(entry);
        }
        // Assigning in place keeps the record's address for screens that
        // refer to it.
        m_menus[info.id] = info;
    }
}

MenuScreen *MenuManager::createMenu(const QString &id, QWidget *parent) const
{
    const auto it = m_menus.constFind(id);
    if (it == m_menus.cend())
        return nullptr;
    // The menu screen comes through its registration like every screen.
    BaseScreen *made = ScreenManager::getInstance()->createRegistered(QStringLiteral("MenuScreen"), parent);
    auto *screen = qobject_cast<MenuScreen *>(made);
    // Null covers both no screen made and a screen of another class; deleting "made" suits either,
    // since deleting null does nothing.
    if (!screen) {
        printCritical("components/MenuManager", __LINE__, "screen", "no menu screen for menu %s",
                      id.toUtf8().constData());
        delete made;
        return nullptr;
    }
    // The map's own record is passed, not a local copy, because the screen goes on referring to
    // it.
    screen->init(it.value());
    return screen;
}

const MenuInfo *MenuManager::menu(const QString &id) const
{
    // The pointer aims into m_menus. QMap is implicitly shared: if a copy of the map were handed
    // out, the next write would detach it and move the records.
    const auto it = m_menus.constFind(id);
    return it == m_menus.cend() ? nullptr : &it.value();
}
