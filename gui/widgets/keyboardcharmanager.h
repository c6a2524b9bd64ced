// The character sets of the on-screen keyboard, one definition file per
// language ("keyboard_" + two-letter code + ".ini" in the folder named by
// "config/keyboard"): layers and shift states of the character keys, the
// labels or pictures of the control keys, the automatic shift rules the
// language permits, the number block, the space character and the key
// geometry. Each language's file is read once per run; building a keyboard
// makes the current language's definition the current one.
//
// Event-loop thread only; nothing is locked.
#pragma once

#include <QChar>
#include <QMap>
#include <QPixmap>
#include <QString>
#include <QVector>

#include "keyboardlayouts.h"

// Bit 0 upper case, bit 1 extra characters.
enum KeyboardState : int { KEYBOARD_NORMAL = 0, KEYBOARD_UPR = 1, KEYBOARD_EXT = 2, KEYBOARD_EXT_UPR = 3 };

// Which states a layer has.
enum KeyboardLayerDef : int {
    LAYER_NORMAL = 1,
    LAYER_NORMAL_WITH_UPR = 2,
    LAYER_NORMAL_AND_EXT = 3,
    LAYER_NORMAL_WITH_UPR_AND_EXT = 4,
    LAYER_NORMAL_WITH_UPR_AND_EXT_WITH_UPR = 5
};

// Automatic rules a language permits (and a caller wishes).
enum KeyboardFeature : int { FEATURE_AUTO_UPR_OFF = 1, FEATURE_AUTO_EXT_OFF = 2, FEATURE_AUTO_UPR_ON = 4 };

// Labels (or picture names) of the control keys and their pictures.
// keyUpr and keyExt: entry 0 is shown while the state is on, entry 1 while
// it is off.
struct KeyboardControlKeys {
    QVector<QString> keyLayer;
    QVector<QString> keyUpr;
    QVector<QString> keyExt;
    QString keySpace;
    QString keyBackspace;
    QString keyOk;
    QString keyAbort;
    QVector<QPixmap> pixLayer;
    QVector<QPixmap> pixUpr;
    QVector<QPixmap> pixExt;
    QPixmap pixSpace;
    QPixmap pixBackspace;
    QPixmap pixOk;
    QPixmap pixAbort;
    int numberLayer = 0;
    KeyboardState numberState = KEYBOARD_NORMAL;
};

// Column layer * 4 + state; one character per key, null where none.
using KeyboardCharTable = QVector<QVector<QChar>>;

struct KeyboardCharLanguage {
    QVector<KeyboardLayerDef> layers;
    KeyboardControlKeys controlKeys;
    KeyboardCharTable characters;
    QVector<QChar> numberBlock;
    int features = 0;
    QString layoutName;
    QChar spaceChar;
};

class KeyboardCharManager {
public:
    using LanguageMap = QMap<QString, KeyboardCharLanguage>;

    static KeyboardCharManager *getInstance();

    // Reads the language's file (else the English, else the German one)
    // and stores it as that language's entry; with none of the three no
    // entry is stored, and the next keyboard reports that it has none.
    void loadLanguage(const QString &language);
    // The entry of the current language, read first when absent.
    LanguageMap::const_iterator getLanguageIterator();
    // Makes the current language current; the numeric or the text geometry
    // (owned by the manager, valid for the rest of the run).
    IKeyboardLayout *getLayout(bool numeric);

    QVector<KeyboardLayerDef> getLayerDef() const { return m_layers; }
    KeyboardControlKeys getControlKeys() const { return m_controlKeys; }
    QVector<QChar> getCharactersOfNumberBlock() const { return m_numberBlock; }
    int getAutomaticFeatures() const { return m_features; }
    QChar getSpaceCharacter() const { return m_spaceChar; }
    QString getLayoutName() const { return m_layoutName; }
    // The column of the layer and state; 26 null characters when absent.
    QVector<QChar> getCharacters(int layer, KeyboardState state) const;
    // Every column of an existing layer's existing states, in column order.
    QVector<QChar> getAllTextKeys() const;

    // The code of the current language: the first two characters of the
    // language manager's locale name.
    static QString currentLanguage();

private:
    KeyboardCharManager();
    ~KeyboardCharManager();

    LanguageMap m_languages;
    // One text geometry per layout name, kept for the life of the process:
    // keyboards built earlier keep using theirs.
    QMap<QString, IKeyboardLayout *> m_textLayouts;
    IKeyboardLayout *m_textLayout = nullptr;
    IKeyboardLayout *m_numericLayout = nullptr;

    QVector<KeyboardLayerDef> m_layers;
    KeyboardControlKeys m_controlKeys;
    KeyboardCharTable m_characters;
    QVector<QChar> m_numberBlock;
    int m_features = 0;
    QString m_layoutName;
    QChar m_spaceChar;

    static KeyboardCharManager *m_instance;
};
