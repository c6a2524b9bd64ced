// The one screen for typing a value: the label and the value of one
// GenericValueRecord in an edit field above the on-screen keyboard.
// Registered as "KeyboardInputScreen".
//
// Parameters: "record" (the GenericValueRecord to edit; a default record,
// id -1, when absent or of another type), "automaticResetOfUpr",
// "automaticResetOfExt", "automaticUprAfterSpace" (the keyboard's
// automatic rules, each true when absent), "doNotSaveToDatabase" (true:
// the confirmed value is only returned).
//
// Result: "ok" (true for the keyboard's OK key, false for its abort key)
// and, after OK, "record" with the edited value. A valid confirmed value of
// a record with a property behind it (id not -1) is written into the
// property database before the screen closes. Dates are shown and typed in
// the form of the technical translation "TXT_USERCONVERSION_DATE_FORMAT"
// (with the hint "TXT_USERINPUT_DATE_FORMAT" in the label) and stored in
// the record's own format.
//
// Event-loop thread only.
#pragma once

#include <QChar>
#include <QString>

#include "fullscreen.h"
#include "genericvaluerecord.h"

class IconTextButton;
class Keyboard;
class KeyboardLineEdit;
class QFrame;
class QLabel;

class KeyboardInputScreen : public FullScreen {
    Q_OBJECT

public:
    explicit KeyboardInputScreen(QWidget *parent = nullptr);
    ~KeyboardInputScreen() override;

    void screenInit(const QVariantMap &params) override;

    // The stored value of a Date record in the form the user types, and
    // the hint for the label; Time and DateTime records stay as they are.
    virtual void dateToUserInputFormat(GenericValueRecord &record, QString &hint);
    // The user's text of a Date record back in the record's format, as the
    // record's value; Time and DateTime records take the text unchanged.
    virtual void dateFromUserInputFormat(GenericValueRecord &record, QString &text);

    const GenericValueRecord &record() const { return m_record; }
    Keyboard *keyboard() const { return m_keyboard; }
    QLabel *label() const { return m_label; }
    KeyboardLineEdit *editField() const { return m_edit; }
    QFrame *editFrame() const { return m_frame; }
    IconTextButton *clearButton() const { return m_clearButton; }
    bool uprAfterSpace() const { return m_uprAfterSpace; }

public slots:
    // Empties the field.
    virtual void clear();
    // Deletes the character before the cursor.
    virtual void backspace();
    // The keyboard's OK (true) or abort key: stores and closes.
    virtual void quitButtonPressed(bool ok);
    // Inserts the character at the cursor, over a selection.
    virtual void keyClicked(QChar key);

private:
    GenericValueRecord m_record;
    Keyboard *m_keyboard = nullptr;
    QLabel *m_label = nullptr;
    KeyboardLineEdit *m_edit = nullptr;
    QFrame *m_frame = nullptr;
    IconTextButton *m_clearButton = nullptr;
    bool m_uprAfterSpace = false;
};
