// Stand-ins of screens that a screen under test opens by name, for tests
// only (never linked into lantgui): "MessageScreen", "SpinBoxScreen",
// "KeyboardInputScreen" and "AlarmScreen", each registered only when a test
// asks (the use...StandIn functions), so that the real screen linked into
// the same program is replaced on purpose.
//
// Every stand-in writes its opening into StandIns::openings() (its name and
// its parameters as the screen manager gave them) and answers with the next
// answer scripted for its name: once it is open, a zero timer presses the
// answer's button, as a user who taps right away. Without a scripted answer
// it stays open until a test calls press() on it or taps a bar button.
//
// MessageScreen and AlarmScreen: show "text" as rich text in the label
//   "messageText" and the buttons of "buttons" (ids, a list or a
//   comma-separated text) in the menu bar; any button closes it with
//   {"button": id}.
// SpinBoxScreen and the keyboard stand-in: edit a copy of "record" (a
//   GenericValueRecord); the answer's value, when it has one, becomes the
//   copy's value.
//   "ButtonAbort" closes with an empty result.
//   "ButtonOk" first stores the copy with PropertyDatabase::update when its
//   id is not -1, "doNotSaveToDatabase" is not true and the value is valid,
//   then closes with "record" (the copy), "ok" true and "button"
//   "ButtonOk", also when the value is invalid.
//   Any other button closes with {"button": id}.
//
// Event-loop thread only.
#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

#include "basescreen.h"
#include "genericvaluerecord.h"

class QLabel;

namespace StandIns {

struct Opening {
    QString name;       // the name the screen was opened under
    QVariantMap params; // its parameters, "screenname" included
};

struct Answer {
    QString button;
    bool hasValue = false;
    QString value;
};

// Every opening of a stand-in since the last reset, in order.
QList<Opening> &openings();
// The openings of one name.
QList<Opening> openingsOf(const QString &name);

// Queues an answer for the next opening of the name: the button alone, or
// the button after the edited value was set.
void answer(const QString &name, const QString &button);
void answer(const QString &name, const QString &button, const QString &value);
// Forgets the openings and the answers not used yet.
void reset();

// Registers a stand-in under its name (once; later calls do nothing). The
// screen manager reports a name registered before as a conflict: that
// report's alarm is taken back here.
void useMessageStandIn();
void useSpinBoxStandIn();
void useKeyboardStandIn();
void useAlarmScreenStandIn();
// A recording stand-in of the message kind under any name, for a screen
// that is not built yet or that a test keeps out of its way.
void useStandInAs(const QString &name);

} // namespace StandIns

class StandInScreen : public BaseScreen {
    Q_OBJECT

public:
    enum Kind { Message, ValueEditor };

    StandInScreen(QWidget *parent, Kind kind);

    void screenInit(const QVariantMap &params) override;

    // Answers as the user would: the button, after the value was set (the
    // value matters for the editors only).
    void press(const QString &button);
    void press(const QString &button, const QString &value);

    // The editors' working copy of "record".
    const GenericValueRecord &record() const { return m_record; }

private:
    void buttonPressed(const QString &button);

    Kind m_kind;
    GenericValueRecord m_record;
    QLabel *m_text = nullptr;
};
