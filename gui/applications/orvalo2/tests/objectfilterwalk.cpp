#include "objectfilterwalk.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSettings>

#include <algorithm>
#include <memory>

#include "genericvaluerecordscreen.h"
#include "menuscreen.h"
#include "propertydatabase.h"
#include "scannerobjectselectionmanager.h"
#include "screenmanager.h"
#include "scrolllist.h"

REGISTER_SCREEN(ObjectFilterWalkScreen)

namespace {

const QString Object = QStringLiteral("HEAD.UPPER.17");

BaseScreen *activeScreen()
{
    return ScreenManager::getInstance()->getActiveScreen();
}

ScannerObjectSelectionManager *objects()
{
    return ScannerObjectSelectionManager::getInstance();
}

// "<name>=<value>" for every row of the record screen, joined by "|".
QString switchRows(GenericValueRecordScreen *records)
{
    QStringList rows;
    for (const GenericValueRecord &r : records->values())
        rows.append(r.label + QLatin1Char('=') + r.value);
    return rows.join(QLatin1Char('|'));
}

} // namespace

ObjectFilterWalkScreen::ObjectFilterWalkScreen(QWidget *parent) : MenuWalkScreen(parent) {}

void ObjectFilterWalkScreen::walk()
{
    auto records = [] { return qobject_cast<GenericValueRecordScreen *>(activeScreen()); };
    auto before = std::make_shared<bool>(false);
    m_steps = {
        {"open",
         [this, before] {
             objects()->loadObjects(PropertyDatabase::getInstance()->find(QStringLiteral("gui/ObjectSelection")).value);
             *before = objects()->isEnabled(Object);
             m_menu = qobject_cast<MenuScreen *>(openScreen(QStringLiteral("ObjectsMenu")));
         },
         [this] { return m_menu && activeScreen() == m_menu; }},
        {"menu", [this] { m_menu->clickButton(QStringLiteral("TXT_OBJECTFILTER"), 20); },
         [records] { return records() != nullptr; }},
        {"filter",
         [records] {
             GenericValueRecordScreen *screen = records();
             qDebug().noquote() << "walk filter rows" << switchRows(screen);
             QCoreApplication::sendPostedEvents();
             QCoreApplication::processEvents();
             qDebug() << "walk picture saved" << screen->grab().save(QStringLiteral("walk_objectfilter.png"), "PNG");
             screen->clickButton(QStringLiteral("Zahn 17"), 20);
         },
         [records] {
             const QList<GenericValueRecord> &values = records()->values();
             return std::any_of(values.begin(), values.end(), [](const GenericValueRecord &r) {
                 return r.label == QLatin1String("Zahn 17") && r.value == QLatin1String("1");
             });
         }},
        {"switch", [] { activeScreen()->clickButton(QStringLiteral("ButtonOk"), 20); },
         // The connector thread has written the switch.
         [this] {
             const QSettings user(QStringLiteral("prop_user.ini"), QSettings::IniFormat);
             return activeScreen() == m_menu && user.value(QStringLiteral("ObjectEnable/17")).toString() == QLatin1String("1");
         }},
        {"stored",
         [before] {
             qDebug().noquote() << "walk objects" << Object << *before << objects()->isEnabled(Object);
             ScreenManager::getInstance()->closeScreensToScreen(nullptr);
         },
         [] { return false; }},
    };
    runStep(0);
}
