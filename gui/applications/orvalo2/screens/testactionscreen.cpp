/*
 * Runs service actions on the controller and shows their effect in the sensor table inherited from
 * TestSensorScreen. screenInit reads the sensors before the actions, because an action copies
 * label and unit from its sensor, then builds table and buttons and starts the polling. A button
 * press either sends a command at once or opens the keyboard screen, whose result comes back
 * through screenChildClosed to writeInput. currentAction ties the last command to the polling,
 * where checkSetpoint judges the matching sensor by that action's limits. pendingUndo collects
 * what screenDeinit still has to send.
 */
#include "testactionscreen.h"

#include <QDebug>
#include <QLabel>

#include "autoconnectablebar.h"
#include "contentrealm.h"
#include "dcpvrocommand.h"
#include "guialarmobserver.h"
#include "languagemanager.h"
#include "menubar.h"
#include "messagescreen.h"
#include "screengeometrymanager.h"
#include "screenmanager.h"
#include "valuerow.h"

REGISTER_SCREEN(TestActionScreen)

namespace {

const QRect &GEO_ACTIONTEXT()
{
    // Converted on the first call and then kept, so the geometry manager is not needed during
    // static initialisation.
    static const QRect value = (*ScreenGeometryManager::getInstance())(QRect(53, 0, 374, 60), false);
    return value;
}

const QRect &GEO_ACTIONFRAME()
{
    static const QRect value = (*ScreenGeometryManager::getInstance())(QRect(0, 61, 480, 120), false);
    return value;
}

// A missing or empty key leaves the field as it was, so an absent "okMin" does not wipe a limit
// already in the record.
void setIfGiven(QString &field, const QVariantMap &map, const char *key)
{
    const QString text = map.value(QString::fromLatin1(key)).toString();
    if (!text.isEmpty())
        field = text;
}

} // namespace

TestActionScreen::TestActionScreen(QWidget *parent) : TestSensorScreen(parent)
{
    setObjectName(QStringLiteral("TestActionScreen"));
    actionText = new QLabel(centralArea);
    actionText->setObjectName(QStringLiteral("Value"));
    actionText->setAlignment(Qt::AlignCenter);
    QFont font = actionText->font();
    font.setFamily(this->font().family());
    font.setPointSize((*ScreenGeometryManager::getInstance())(FontSize(6)));
    actionText->setFont(font);
    actionText->setGeometry(GEO_ACTIONTEXT());
    actionText->setText(tr("Bitte Aktion auswaehlen!"));
}

TestActionScreen::~TestActionScreen() = default;

void TestActionScreen::screenInit(const QVariantMap &params)
{
    // Calls BaseScreen directly: TestSensorScreen::screenInit would build its own six-row table
    // and button bar and start polling before the actions are read.
    BaseScreen::screenInit(params);
    initializeSensors(params);
    initializeActors(params);
    createValueList(GEO_ACTIONFRAME(), 4);
    QList<MenuEntry> entries = MenuBar::createMenuEntryList(QStringLiteral("#TestActionScreen,ButtonBack"));
    LanguageManager *languages = LanguageManager::getInstance();
    const int n = int(actions.size());
    for (int i = 0; i < n; ++i)
        entries.append(MenuEntry(QString::number(n - 1 - i), languages->translateCommon(actions.at(i).txt), QString()));
    menuBar->setButtons(entries);
    // buttonClicked is not virtual, so this class's own slot has to be named here; the base's slot
    // only knows "ButtonBack". The unique connection keeps a repeated init from handling one press
    // twice.
    connect(menuBar, qOverload<const QString &>(&AutoConnectableBar::buttonClicked), this,
            &TestActionScreen::buttonClicked, Qt::UniqueConnection);
    // Comes last because it runs a tick at once, which needs the filled sensor list and the table.
    startPolling();
}

void TestActionScreen::initializeActors(const QVariantMap &params)
{
    for (const QVariant &element : params.value(QStringLiteral("actions")).toList()) {
        const QVariantMap map = element.toMap();
        Action action;
        // Going through text accepts both a number and its string. A missing key becomes 0, which
        // means an input action for "id" and nothing to put back for "undo".
        action.id = map.value(QStringLiteral("id")).toString().toInt();
        action.undo = map.value(QStringLiteral("undo")).toString().toInt();
        action.txt = map.value(QStringLiteral("txt")).toString();
        if (map.contains(QStringLiteral("propName"))) {
            const QString name = map.value(QStringLiteral("propName")).toString();
            // The pointer refers into the sensor list and is used only inside this block; the
            // action keeps copies of the texts, not the pointer.
            if (const Sensor *sensor = getSensor(name)) {
                GenericValueRecord &r = action.record;
                // The keypad names the value as the sensor's row does, in
                // the language in force.
                r.label = sensor->record.label.isEmpty() ? sensor->propName : sensor->record.label;
                action.propName = sensor->propName;
                r.unit = sensor->record.unit;
                r.numberType = 1;
                // Matches digits only, so neither a sign nor a decimal point fits; an empty text
                // matches too.
                r.pattern = QStringLiteral("[0-9]*");
                // Unlike the limits below, a bound that is present but empty is taken over as it
                // is.
                if (map.contains(QStringLiteral("minVal")))
                    r.minVal = map.value(QStringLiteral("minVal")).toString();
                if (map.contains(QStringLiteral("maxVal")))
                    r.maxVal = map.value(QStringLiteral("maxVal")).toString();
                setIfGiven(r.alarmLow, map, "okMin");
                setIfGiven(r.alarmHigh, map, "okMax");
                setIfGiven(r.warnLow, map, "warnMin");
                setIfGiven(r.warnHigh, map, "warnMax");
                qDebug().nospace() << "initializeActors"
                                   << " Action: " << action.id << " " << r.label << " " << r.alarmLow << ","
                                   << r.alarmHigh << " W" << r.warnLow << "," << r.warnHigh;
            } else {
                // The action stays in the list with an empty propName: as a command it can still
                // be sent, as an input it is turned down in screenChildClosed.
                qDebug().nospace() << "initializeActors"
                                   << " Sensor " << name << " not found.";
            }
        }
        actions.append(action);
    }
}

void TestActionScreen::buttonClicked(QString button)
{
    if (button == QLatin1String("ButtonBack")) {
        closeScreen(QVariantMap());
        return;
    }
    // Reverses the numbering of screenInit: with three actions "2" gives 3 - 1 - 2 = 0, the first
    // action. An id of "3" gives -1 and is caught by the check below.
    const int ixButton = int(actions.size()) - 1 - button.toInt();
    if (ixButton < 0 || ixButton >= actions.size()) {
        printCritical("applications/orvalo2/TestActionScreen", __LINE__, "ixButton >= 0 && ixButton < actions.size()",
                      "no action for the button %s", qPrintable(button));
        return;
    }
    Action &action = actions[ixButton];
    if (action.id != 0) {
        // Points into the storage of the actions list, so nothing may be added to or removed from
        // that list while it is set. It is set before updateValues below, which already judges by
        // it.
        currentAction = &action;
        const int rc = Scanner()->performAction(action.id);
        // A later action of the sensor decides what is left to put back.
        const QString sensor = action.record.label.isEmpty() ? action.txt : action.record.label;
        pendingUndo.remove(sensor);
        // An action with undo 11 that succeeds leaves 11 pending. When action 11 is then pressed,
        // which has no undo itself, the entry is gone and nothing new is filed.
        if (rc == 0 && action.undo != 0)
            pendingUndo.insert(sensor, action.undo);
        // The limits are read again before updateValues, so that the new values are not judged by
        // the limits from before the action.
        refreshSensorInformation();
        actionText->setText(LanguageManager::getInstance()->translateCommon(action.txt));
        updateValues();
        return;
    }
    // "buttonNr" carries the index into the actions, not the button's id, and is how
    // screenChildClosed finds the action again. With three actions, button "2" travels as 0.
    openScreen(QStringLiteral("KeyboardInputScreen"), {{QStringLiteral("record"), QVariant::fromValue(action.record)},
                                                       {QStringLiteral("buttonNr"), ixButton},
                                                       {QStringLiteral("doNotSaveToDatabase"), true}});
}

void TestActionScreen::screenDeinit()
{
    // The map runs in the order of its keys, not in the order in which things were switched on.
    for (auto it = pendingUndo.constBegin(); it != pendingUndo.constEnd(); ++it) {
        qDebug().nospace() << "TestActionScreen: putting back " << it.key() << " with action " << it.value();
        Scanner()->performAction(it.value());
    }
    // Emptied so that another call does not send the same actions again.
    pendingUndo.clear();
    TestSensorScreen::screenDeinit();
}

void TestActionScreen::screenChildClosed(const QVariantMap &result)
{
    if (result.value(QStringLiteral("screenname")).toString() != QLatin1String("KeyboardInputScreen") ||
        !result.value(QStringLiteral("ok")).toBool())
        return;
    const GenericValueRecord entered = result.value(QStringLiteral("record")).value<GenericValueRecord>();
    const int index = result.value(QStringLiteral("buttonNr")).toInt();
    if (index < 0 || index >= actions.size())
        return;
    Action &action = actions[index];
    // The entry is tried on a copy, with the limits of the action rather than those of the
    // returned record. A refused number therefore leaves the action's own value untouched.
    GenericValueRecord check = action.record;
    check.value = entered.value;
    if (action.propName.isEmpty()) {
        // No sensor of the list belongs to the action: no property to write.
        MessageScreen::open(tr("%1 kann nicht gewaehlt werden, der Wert wurde nicht geschrieben")
                                .arg(MessageScreen::plain(LanguageManager::getInstance()->translateCommon(action.txt))),
                            6, QStringLiteral(",,ButtonOk"));
        return;
    }
    if (!check.isValueValid()) {
        // The range it takes, after what was refused.
        const QString range = allowedRange(check);
        MessageScreen::open(
            tr("Wert fuer %1 (%2) ist ungueltig")
                    .arg(MessageScreen::plain(LanguageManager::getInstance()->translateCommon(action.record.label)),
                         MessageScreen::plain(entered.value + action.record.unit)) +
                (range.isEmpty() ? QString() : QStringLiteral(". ") + MessageScreen::plain(range)),
            6, QStringLiteral(",,ButtonOk"));
        return;
    }
    writeInput(action, entered.value);
}

// Selects the property, then stores and sends the number. The write names no property and goes to
// the selected one, so no other selection may come between the two calls.
void TestActionScreen::writeInput(Action &action, const QString &value)
{
    DcpVroCommand *scanner = Scanner();
    // A refused selection keeps the property selected before: the value
    // would land there.
    if (scanner->chooseDiagnosticProperty(action.propName) != 0) {
        qWarning().nospace() << "TestActionScreen: " << action.propName << " cannot be selected, nothing written";
        MessageScreen::open(tr("%1 kann nicht gewaehlt werden, der Wert wurde nicht geschrieben")
                                .arg(MessageScreen::plain(action.propName)),
                            6, QStringLiteral(",,ButtonOk"));
        return;
    }
    action.record.setValue(value);
    // Taken from the record after setValue, so the number sent is the one the record holds.
    const int number = action.record.value.toInt();
    qDebug().nospace() << "Setting new value: " << action.propName << "=" << number;
    scanner->setDiagnosticPropertyValue(number);
}

// Called by updateValues for each row. Code 4 leaves the row's own status, which happens before
// any command was sent and for sensors of other properties. For the matching sensor the polled
// value is put into the action's record and judged by that record's limits; a result of 1 to 3
// then replaces the row's indicator.
int TestActionScreen::checkSetpoint(const Sensor &sensor)
{
    if (!currentAction)
        return 4;
    qDebug().nospace() << "checkSetpoint"
                       << " Action: " << currentAction->propName << " Sensor: " << sensor.propName;
    if (currentAction->propName != sensor.propName)
        return 4;
    currentAction->record.setValue(sensor.record.value);
    const int range = currentAction->record.range();
    qDebug().nospace() << "checkSetpoint"
                       << " Action: " << currentAction->record.value << " Sensor: " << sensor.record.value
                       << " Range: " << range << " Alarm: " << currentAction->record.alarmLow << ","
                       << currentAction->record.alarmHigh;
    return range;
}
