// Key geometries of the on-screen keyboard: how many keys a keyboard has,
// which id each key gets and where it sits. Character keys get the ids
// 0, 1, 2, ... in row order; control keys the fixed ids below. Layouts are
// stateless; one object may serve any number of keyboards.
#pragma once

#include <QSize>

class QButtonGroup;

enum KeyboardKeyId : int {
    KEY_UPR = 101,
    KEY_EXT = 102,
    KEY_BACKSPACE = 103,
    KEY_LAYER = 104,
    KEY_SPACE = 105,
    KEY_ABORT = 106,
    KEY_OK = 107
};

class IKeyboardLayout {
public:
    virtual ~IKeyboardLayout() = default;
    virtual int getButtonCount() = 0;
    // Places the group's buttons, in the order they were added, inside the
    // size and gives each its id.
    virtual void setGeometryOfButtons(QButtonGroup &buttons, const QSize &size) = 0;
};

// 26 character keys in rows of 10, 9 and 7, and the seven control keys.
class LatinKeyboardLayout : public IKeyboardLayout {
public:
    LatinKeyboardLayout();
    ~LatinKeyboardLayout() override = default;
    int getButtonCount() override { return 33; }
    void setGeometryOfButtons(QButtonGroup &buttons, const QSize &size) override;
};

// 31 character keys in rows of 11, 10 and 10, and the seven control keys.
class RussianKeyboardLayout : public IKeyboardLayout {
public:
    RussianKeyboardLayout();
    ~RussianKeyboardLayout() override = default;
    int getButtonCount() override { return 38; }
    void setGeometryOfButtons(QButtonGroup &buttons, const QSize &size) override;
};

// 50 character keys in five rows of 10, and the seven control keys.
class JapaneseKeyboardLayout : public IKeyboardLayout {
public:
    JapaneseKeyboardLayout();
    ~JapaneseKeyboardLayout() override = default;
    int getButtonCount() override { return 57; }
    void setGeometryOfButtons(QButtonGroup &buttons, const QSize &size) override;
};

// 12 digit keys in four rows of 3, and Backspace, Abort and Ok.
class NumericKeyboardLayout : public IKeyboardLayout {
public:
    NumericKeyboardLayout();
    ~NumericKeyboardLayout() override = default;
    int getButtonCount() override { return 15; }
    void setGeometryOfButtons(QButtonGroup &buttons, const QSize &size) override;
};
