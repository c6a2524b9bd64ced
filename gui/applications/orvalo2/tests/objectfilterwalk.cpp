/*
 * Runs a scripted tap-through of the object filter inside the real program and logs what a test
 * can compare. walk() fills m_steps with entries of a name, an action and a condition, then hands
 * over to runStep(0). The lambdas run against whatever screen is active at that moment, so the
 * order of the steps matters: the menu must be open before its row is tapped, and the switch must
 * be on before ButtonOk. The helpers above walk() turn the record screen's values into log text
 * and row numbers.
 */
#include "objectfilterwalk.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDebug>
#include <QSettings>

#include <algorithm>
#include <memory>

#include "defaultpagescroller.h"
#include "genericvaluerecordscreen.h"
#include "menuscreen.h"
#include "propertydatabase.h"
#include "scannerobjectselectionmanager.h"
#include "screenmanager.h"
#include "scrolllist.h"

REGISTER_SCREEN(ObjectFilterWalkScreen)

namespace {

// The object that the switch ObjectEnable/17, shown as "Zahn 17", turns on or off.
const QString Object = QStringLiteral("HEAD.UPPER.17");

BaseScreen *activeScreen()
{
    return ScreenManager::getInstance()->getActiveScreen();
}

ScannerObjectSelectionManager *objects()
{
    return ScannerObjectSelectionManager::getInstance();
}

// "<name>=<value>" for every row of the record screen (only the rows on
// the page in view with the flag), joined by "|".
QString switchRows(GenericValueRecordScreen *records, bool inView)
{
    QStringList rows;
    const QList<GenericValueRecord> &values = records->values();
    for (int i = 0; i < values.size(); ++i) {
        // Values and list items are paired by index, so both must keep the same order. With the
        // flag set, a value without an item is left out.
        QAbstractButton *row = records->scrollList()->item(i);
        // A row scrolled out of view can still report isVisible(); only its empty visible region
        // tells that it is clipped away.
        if (!inView || (row && row->isVisible() && !row->visibleRegion().isEmpty()))
            rows.append(values[i].label + QLatin1Char('=') + values[i].value);
    }
    return rows.join(QLatin1Char('|'));
}

// The row of the record screen with that label, -1 when none.
int rowOf(GenericValueRecordScreen *records, const QString &label)
{
    const QList<GenericValueRecord> &values = records->values();
    for (int i = 0; i < values.size(); ++i)
        if (values[i].label == label)
            return i;
    return -1;
}

} // namespace

ObjectFilterWalkScreen::ObjectFilterWalkScreen(QWidget *parent) : MenuWalkScreen(parent) {}

void ObjectFilterWalkScreen::walk()
{
    // Looks the screen up anew at each call and gives null while another type of screen is active,
    // which the "menu" step uses as its wait.
    auto records = [] { return qobject_cast<GenericValueRecordScreen *>(activeScreen()); };
    // Shared because the "open" step writes it and the "stored" step reads it; a plain copy in
    // each lambda would leave the second at false.
    auto before = std::make_shared<bool>(false);
    m_steps = {
        {"open",
         [this, before] {
             objects()->loadObjects(PropertyDatabase::getInstance()->find(QStringLiteral("gui/ObjectSelection")).value);
             *before = objects()->isEnabled(Object);
             m_menu = qobject_cast<MenuScreen *>(openScreen(QStringLiteral("ObjectsMenu")));
         },
         [this] { return m_menu && activeScreen() == m_menu; }},
        {"menu", [this] { m_menu->clickButton(QStringLiteral("Objektfilter"), 20); },
         [records] { return records() != nullptr; }},
        {"filter",
         [records] {
             GenericValueRecordScreen *screen = records();
             // Pending layout and show events are handled first, as the visible regions logged
             // below depend on them.
             QCoreApplication::sendPostedEvents();
             QCoreApplication::processEvents();
             qDebug().noquote() << "walk filter rows" << switchRows(screen, false);
             qDebug().noquote() << "walk filter in view" << switchRows(screen, true);
             qDebug() << "walk picture saved" << screen->grab().save(QStringLiteral("walk_objectfilter.png"), "PNG");
             // The user pages to the row first.
             screen->scrollList()->scroller->setCurrentRow(rowOf(screen, QStringLiteral("Zahn 17")));
             screen->repaint();
             QCoreApplication::processEvents();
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
             // Built again at each check so that it reads the present file; the path is relative
             // to the current folder.
             const QSettings user(QStringLiteral("prop_user.ini"), QSettings::IniFormat);
             return activeScreen() == m_menu &&
                    user.value(QStringLiteral("ObjectEnable/17")).toString() == QLatin1String("1");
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
