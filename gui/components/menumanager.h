// The menus of the menu file: one record per menu id, read once at start-up
// (through the include preprocessor), from which the screen manager builds
// a MenuScreen when a name has no screen factory.
//
// Menu file:
//   {"menus": [{"id": "MainMenu", "txt": "TXT_MAIN", "txtHelp": "...",
//               "txtExit": "...", "markers": "home,breadcrumb",
//               "buttonHome": true,
//               "entries": [{"txt": "TXT_NET", "icon": "icons:NET.PNG",
//                            "user": 2, "action": "GenericValueRecordScreen",
//                            "params": {"keys": ["server/addr"]},
//                            "propkey": "server/addr"}]}]}
// "params" is written back as JSON text behind the action, so the entry
// opens the action's screen with those parameters. An entry with "model"
// ("Pemo", "Tarsel") shows only while "Device/Model" names that scanner
// model or none. A later menu of the same
// id replaces an earlier one. Records are never removed or moved once read
// (menu screens keep references to them).
//
// Event-loop thread only.
#pragma once

#include <QMap>
#include <QObject>
#include <QString>
#include <QVector>

class MenuScreen;
class QWidget;

struct MenuInfoEntry {
    QString txt;
    QString icon;
    int user = 0;
    QString action;
    QString propkey;
    // Shown only when "Device/Model" names this model (or names none).
    QString model;
};

struct MenuInfo {
    QString id;
    QString txt;
    QString txtHelp;
    QString txtExit;
    QString markers;
    bool buttonHome = false;
    QVector<MenuInfoEntry> entries;
};

class MenuManager : public QObject {
    Q_OBJECT

public:
    static MenuManager *getInstance();

    // Reads the menu file; a missing, empty or broken file leaves no menus.
    void init(const QString &path);
    // A new menu screen of that id (owned by the caller), null for none.
    MenuScreen *createMenu(const QString &id, QWidget *parent) const;
    // The record of that id, null for none.
    const MenuInfo *menu(const QString &id) const;

private:
    MenuManager();

    QMap<QString, MenuInfo> m_menus;

    static MenuManager *m_pInstance;
};
