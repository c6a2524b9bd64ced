// The on-screen keyboard: touch keys for one value. It shows the numeric
// block or the text keys of the current language and enables only the keys
// whose character the value's pattern accepts. The text keys come in
// layers with up to four shift states (upper case and extra characters).
// The keyboard does not keep the typed text: it reports characters,
// Backspace and the closing keys through signals.
//
// Digits: the extra key ("123") always opens the digits (never the signs
// above them), and a digit typed there keeps the digits; a text field
// whose pattern takes digits but no letters, or whose record's format is
// "digits" (a patient ID), opens on the digits. The automatic upper case
// of a field's first letter leaves the digits alone. The layer key shows
// only when there is another layer to switch to.
#pragma once

#include <QButtonGroup>
#include <QChar>
#include <QIcon>
#include <QRegularExpression>
#include <QVector>
#include <QWidget>

#include "genericvaluerecord.h"
#include "keyboardcharmanager.h"

// Bit set of the automatic rules the caller wishes (see KeyboardFeature):
// 1 upper case off after a character key, 2 extra off after a character
// key, 4 upper case on at the Space key.
using KeyboardAutomatics = int;

class IKeyboardLayout;

class Keyboard : public QWidget {
    Q_OBJECT

public:
    Keyboard(QWidget *parent, KeyboardAutomatics automatics, const GenericValueRecord &record);

    // Takes the pattern without its quantifiers and updates the keys.
    void setPattern(const QString &pattern);
    void setUpr(bool on);
    // The Backspace key's enabled state belongs to the owner.
    void setBackspaceEnabled(bool enabled);
    void setFont(const QFont &font);
    bool automaticUprAfterSpace() const { return m_uprAfterSpace; }

    bool isEnabled(QChar c) const;
    bool isAtLeastOneEnabled(const QVector<QChar> &chars) const;
    void updateButtons();

    bool isNumeric() const { return m_numeric; }
    int state() const { return m_state; }
    int layer() const { return m_layer; }
    QString pattern() const { return m_pattern; }
    // The key of an id, or null.
    QAbstractButton *key(int id) const { return m_buttons.button(id); }

signals:
    void keyClicked(QChar key);
    void exit(bool ok);
    void backspace();

public slots:
    void buttonClicked(int id);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void createButtons(int count);
    static QIcon createKeyboardIcon(const QPixmap &picture);
    void setAutomaticFeatures(KeyboardAutomatics automatics);
    void labelKey(int id, const QPixmap &picture, const QString &name);
    // Sets a worded key's font smaller until its word fits the key.
    void fitLabel(QAbstractButton *button) const;
    void enableKey(int id, bool enabled);
    bool keyEnabled(int id) const;

    static QString withoutQuantifiers(const QString &pattern);
    static bool takesDigitsOnly(const QString &pattern);
    void openOnDigits();

    bool m_digitsChosen = false;
    bool m_resetUpr = false;
    bool m_resetExt = false;
    bool m_uprAfterSpace = false;
    QVector<QChar> m_chars;
    int m_state = 0;
    int m_layer = 0;
    int m_nextLayer = 1;
    QString m_pattern;
    QRegularExpression m_regExp;
    QButtonGroup m_buttons;
    IKeyboardLayout *m_layout = nullptr;
    bool m_numeric = false;
    QChar m_spaceChar;
};
