// The actor test, registered as "TestActionScreen": the sensor test's table
// (4 rows a page) under an action line, and one bar button per entry of the
// parameter "actions" (the first action rightmost, by the ids n-1 ... 0).
//
// "actions" is a list of maps: "id" (service action sent to the
// controller; 0 or missing: an input action), "txt" (button and action
// line, a common text key or plain text), "propName" (the sensor of
// "sensors" that the action belongs to), and for an input action "minVal"
// and "maxVal", for a command action its expected range "okMin", "okMax",
// "warnMin", "warnMax", and "undo": the command action that puts back
// what this one switches on (the mirror's or the high voltage's off).
//
// Whatever a command action with "undo" switched on, and no later action
// of the same sensor switched back, is put back when the screen closes,
// however it is closed: a service test leaves no motor running.
//
// A command action is sent, the sensors take over the limits that the
// controller reports then, and from then on the action's sensor is judged
// by the action's expected range (when it has one) until another command
// action is sent. An input action asks for a number on the keyboard
// screen and writes it into the sensor's property; an invalid number, or
// an action whose sensor is unknown or whose property cannot be selected,
// is answered with a message and nothing is written.
//
// Event-loop thread only.
#pragma once

#include <QMap>

#include "testsensorscreen.h"

class QLabel;

class TestActionScreen : public TestSensorScreen {
    Q_OBJECT

public:
    struct Action {
        int id = 0;
        int undo = 0;
        QString txt;
        // The sensor's property the action writes; empty when no sensor of
        // the list belongs to it.
        QString propName;
        GenericValueRecord record;
    };

    explicit TestActionScreen(QWidget *parent = nullptr);
    ~TestActionScreen() override;

    void screenInit(const QVariantMap &params) override;
    void screenChildClosed(const QVariantMap &result) override;
    void screenDeinit() override;
    int checkSetpoint(const Sensor &sensor) override;

    const QList<Action> &actionList() const { return actions; }
    QLabel *actionLine() const { return actionText; }

public slots:
    void buttonClicked(QString button);

private:
    void initializeActors(const QVariantMap &params);
    void writeInput(Action &action, const QString &value);

    QList<Action> actions;
    // Per sensor, the action that puts back what was switched on there.
    QMap<QString, int> pendingUndo;
    Action *currentAction = nullptr;
    QLabel *actionText = nullptr;
};
