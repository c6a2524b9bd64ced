/*
 * Loads one INI definition per language into a map keyed by the two-letter code and copies the
 * current language's entry into the members that the getters return. getLayout() does that
 * copying, so it has to run before getControlKeys(), getCharacters() or getAllTextKeys(); these
 * answer for the language of the last getLayout() call, even if the locale has changed since. When
 * no definition can be read, getLayout() fills the members with empty values instead.
 */
#include "keyboardcharmanager.h"

#include <QDebug>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <memory>

#include "languagemanager.h"
#include "propertydatabase.h"

KeyboardCharManager *KeyboardCharManager::m_instance = nullptr;

namespace {

const char *const LayerNames[] = {"Normal", "NormalWithUpr", "NormalAndExt", "NormalWithUprAndExt",
                                  "NormalWithUprAndExtWithUpr"};
const char *const StateNames[] = {"Normal", "NormalUpr", "Ext", "ExtUpr"};

QStringList readList(QSettings &settings, const QString &key)
{
    return settings.value(key, QVariant()).toStringList();
}

// A value with an unquoted comma arrives as a list, and toString() of a list with several items is
// empty, so a text that contains a comma must be quoted in the file.
QString readText(QSettings &settings, const QString &key)
{
    return settings.value(key, QVariant()).toString();
}

// Upper-case and extra key: item 1 fills both entries, item 2 replaces the
// second.
QVector<QString> readPair(QSettings &settings, const QString &key)
{
    const QStringList items = readList(settings, key);
    // Two entries from the start, so index 0 and 1 stay valid when the key is absent. "a" gives
    // {a, a}, "a,b" gives {a, b}.
    QVector<QString> pair(2);
    if (!items.isEmpty()) {
        pair[0] = items.at(0);
        pair[1] = items.at(0);
    }
    if (items.size() > 1)
        pair[1] = items.at(1);
    return pair;
}

QChar firstChar(const QString &text)
{
    return text.isEmpty() ? QChar() : text.at(0);
}

// The state is a column number modulo 4, with the values of KeyboardState. A layer of type 4 has
// states 0, 1 and 2 but not 3; only type 5 has all four.
bool layerHasState(KeyboardLayerDef def, int state)
{
    switch (state) {
    case 0:
        return true;
    case 1:
        return def == LAYER_NORMAL_WITH_UPR || def == LAYER_NORMAL_WITH_UPR_AND_EXT ||
               def == LAYER_NORMAL_WITH_UPR_AND_EXT_WITH_UPR;
    case 2:
        return def == LAYER_NORMAL_AND_EXT || def == LAYER_NORMAL_WITH_UPR_AND_EXT ||
               def == LAYER_NORMAL_WITH_UPR_AND_EXT_WITH_UPR;
    case 3:
        return def == LAYER_NORMAL_WITH_UPR_AND_EXT_WITH_UPR;
    default:
        return false;
    }
}

IKeyboardLayout *createTextLayout(const QString &name)
{
    if (name == QLatin1String("5x10"))
        return new JapaneseKeyboardLayout;
    if (name == QLatin1String("3x11"))
        return new RussianKeyboardLayout;
    return new LatinKeyboardLayout;
}

} // namespace

KeyboardCharManager::KeyboardCharManager() = default;

KeyboardCharManager::~KeyboardCharManager()
{
    for (IKeyboardLayout *layout : std::as_const(m_textLayouts))
        delete layout;
    delete m_numericLayout;
}

KeyboardCharManager *KeyboardCharManager::getInstance()
{
    if (!m_instance)
        m_instance = new KeyboardCharManager;
    return m_instance;
}

QString KeyboardCharManager::currentLanguage()
{
    return LanguageManager::getInstance()->locale().name().left(2);
}

void KeyboardCharManager::loadLanguage(const QString &language)
{
    qDebug() << Q_FUNC_INFO << "lang=" << language;

    const GenericValueRecord folderRecord = PropertyDatabase::getInstance()->find(QStringLiteral("config/keyboard"));
    const QString folder = folderRecord.id < 0 ? QString() : folderRecord.value;
    QString path = folder + QStringLiteral("/keyboard_") + language + QStringLiteral(".ini");
    if (!QFileInfo::exists(path))
        path = folder + QStringLiteral("/keyboard_en.ini");
    if (!QFileInfo::exists(path))
        path = folder + QStringLiteral("/keyboard_de.ini");
    // No definition at all: no entry, so that the keyboard reports it.
    if (!QFileInfo::exists(path))
        return;

    auto settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
    settings->beginGroup(QStringLiteral("keyboard"));
    const QString ref = readText(*settings, QStringLiteral("ref"));
    // A file can hand over to another one in the same folder. Everything is then read from that
    // file and the first one's keys no longer count. A "ref" in the second file is not followed.
    if (!ref.isEmpty()) {
        settings = std::make_unique<QSettings>(folder + QLatin1Char('/') + ref, QSettings::IniFormat);
        settings->beginGroup(QStringLiteral("keyboard"));
    }
    QSettings &s = *settings;

    KeyboardCharLanguage lang;
    KeyboardControlKeys &keys = lang.controlKeys;

    const QStringList layerNames = readList(s, QStringLiteral("Layers"));
    for (const QString &name : layerNames) {
        bool found = false;
        for (int i = 0; i < 5; ++i) {
            if (name == QLatin1String(LayerNames[i])) {
                // LayerNames follows the order of KeyboardLayerDef, which starts at 1:
                // "NormalAndExt" has index 2 and becomes 3, LAYER_NORMAL_AND_EXT. The two must be
                // changed together.
                lang.layers.append(KeyboardLayerDef(i + 1));
                found = true;
                break;
            }
        }
        if (!found)
            qDebug() << "layer definition" << name << "not found!";
    }
    keys.keyUpr = readPair(s, QStringLiteral("Key_Upr"));
    keys.keyExt = readPair(s, QStringLiteral("Key_Ext"));
    for (const QString &item : readList(s, QStringLiteral("Key_Layer")))
        keys.keyLayer.append(item);
    // Repeats the last label until each listed layer has one: "abc,123" with three layers becomes
    // abc, 123, 123.
    while (keys.keyLayer.size() < layerNames.size())
        keys.keyLayer.append(keys.keyLayer.isEmpty() ? QString() : keys.keyLayer.last());
    keys.keySpace = readText(s, QStringLiteral("Key_Space"));
    keys.keyBackspace = readText(s, QStringLiteral("Key_Backspace"));
    keys.keyOk = readText(s, QStringLiteral("Key_Ok"));
    keys.keyAbort = readText(s, QStringLiteral("Key_Abort"));
    // Runs after the padding so that pixLayer has the same indexes as keyLayer. A label that names
    // no loadable picture gives a null pixmap.
    for (const QString &name : std::as_const(keys.keyLayer))
        keys.pixLayer.append(QPixmap(name));
    for (const QString &name : std::as_const(keys.keyUpr))
        keys.pixUpr.append(QPixmap(name));
    for (const QString &name : std::as_const(keys.keyExt))
        keys.pixExt.append(QPixmap(name));
    keys.pixSpace = QPixmap(keys.keySpace);
    keys.pixBackspace = QPixmap(keys.keyBackspace);
    keys.pixOk = QPixmap(keys.keyOk);
    keys.pixAbort = QPixmap(keys.keyAbort);

    const QStringList numbers = readList(s, QStringLiteral("Layer_Numbers"));
    // A layer index and a state name: "1,Ext" sets layer 1 and, by the position in StateNames,
    // KEYBOARD_EXT. With any other number of items the defaults stay, layer 0 and the normal
    // state.
    if (numbers.size() == 2) {
        bool ok = false;
        const int layer = numbers.at(0).toInt(&ok, 10);
        keys.numberLayer = ok ? layer : 0;
        bool found = false;
        for (int i = 0; i < 4; ++i) {
            if (numbers.at(1) == QLatin1String(StateNames[i])) {
                keys.numberState = KeyboardState(i);
                found = true;
            }
        }
        if (!found)
            qDebug() << "keyboard state" << numbers.at(1) << "for numbers not found!";
    }

    // The first missing number ends the loop, so a gap in the numbering hides the keys after it.
    for (int n = 1;; ++n) {
        const QStringList items = readList(s, QStringLiteral("Key_%1").arg(n));
        if (items.isEmpty())
            break;
        qDebug() << Q_FUNC_INFO << QStringLiteral("keyboard/Key_%1").arg(n) << "vector size: " << items.size();
        // The file lists characters by key, the table holds them by column. A column that first
        // appears at key n gets n - 1 nulls for the keys before it: if Key_1 has 4 items and Key_2
        // has 8, columns 4 to 7 start with one null. The loop below then adds a character or null
        // to every column, which keeps them equally long.
        while (lang.characters.size() < items.size())
            lang.characters.append(QVector<QChar>(n - 1));
        for (int c = 0; c < lang.characters.size(); ++c)
            lang.characters[c].append(c < items.size() ? firstChar(items.at(c)) : QChar());
    }

    for (int n = 1; n <= 12; ++n)
        lang.numberBlock.append(firstChar(readText(s, QStringLiteral("KeyNum_%1").arg(n))));

    const QStringList features = readList(s, QStringLiteral("Features"));
    for (int i = 0; i < features.size(); ++i) {
        const QString &word = features.at(i);
        qDebug() << "loadLanguage"
                 << "Features #" << i << word;
        if (word == QLatin1String("AutoUprOff"))
            lang.features |= FEATURE_AUTO_UPR_OFF;
        else if (word == QLatin1String("AutoExtOff"))
            lang.features |= FEATURE_AUTO_EXT_OFF;
        else if (word == QLatin1String("AutoUprOn"))
            lang.features |= FEATURE_AUTO_UPR_ON;
    }
    lang.layoutName = readText(s, QStringLiteral("Layout"));
    const QString space = readText(s, QStringLiteral("SpaceChar"));
    lang.spaceChar = space.isEmpty() ? QChar(u' ') : space.at(0);

    // Stored under the requested code even when the English or German file was read, so the next
    // keyboard finds the entry without searching again.
    m_languages.insert(language, lang);
}

KeyboardCharManager::LanguageMap::const_iterator KeyboardCharManager::getLanguageIterator()
{
    const QString language = currentLanguage();
    auto it = m_languages.constFind(language);
    if (it == m_languages.constEnd()) {
        loadLanguage(language);
        // Searched again because the first iterator is at the end. If no file was found it ends
        // there once more, and the next call tries the files anew.
        it = m_languages.constFind(language);
    }
    return it;
}

IKeyboardLayout *KeyboardCharManager::getLayout(bool numeric)
{
    const LanguageMap::const_iterator it = getLanguageIterator();
    if (it == m_languages.constEnd()) {
        qCritical() << "Could not load any keyboard definitions. NO KEYBOARD is available";
        m_layers.clear();
        m_controlKeys = KeyboardControlKeys();
        // Two empty names for upper case and extra, as a file without them
        // gives: the keyboard lays out its keys and keeps OK and abort.
        m_controlKeys.keyUpr = {QString(), QString()};
        m_controlKeys.keyExt = {QString(), QString()};
        m_controlKeys.pixUpr = {QPixmap(), QPixmap()};
        m_controlKeys.pixExt = {QPixmap(), QPixmap()};
        m_characters.clear();
        m_numberBlock = QVector<QChar>(12);
        m_features = 0;
        m_layoutName.clear();
        m_spaceChar = QChar(u' ');
    } else {
        // Has to come before m_layoutName is overwritten below. Only the pointer is dropped; the
        // object stays in m_textLayouts and is reused when its name comes back.
        if (m_textLayout && m_layoutName != it->layoutName) {
            qDebug().nospace() << "Layout changed from " << m_layoutName << " to " << it->layoutName;
            m_textLayout = nullptr;
        }
        m_layers = it->layers;
        m_controlKeys = it->controlKeys;
        m_characters = it->characters;
        m_numberBlock = it->numberBlock;
        m_features = it->features;
        m_layoutName = it->layoutName;
        m_spaceChar = it->spaceChar;
    }
    if (!m_textLayout) {
        IKeyboardLayout *&kept = m_textLayouts[m_layoutName];
        if (!kept) {
            qDebug() << "creating keyboard layout " << m_layoutName;
            kept = createTextLayout(m_layoutName);
        }
        m_textLayout = kept;
    }
    if (!m_numericLayout)
        m_numericLayout = new NumericKeyboardLayout;
    return numeric ? m_numericLayout : m_textLayout;
}

QVector<QChar> KeyboardCharManager::getCharacters(int layer, KeyboardState state) const
{
    // Layer 1 with KEYBOARD_EXT is column 6. An existing column has one entry per Key_n line that
    // was read, which need not be 26, so callers must check its length.
    const int column = layer * 4 + int(state);
    if (layer < 0 || column < 0 || column >= m_characters.size())
        return QVector<QChar>(26);
    return m_characters.at(column);
}

QVector<QChar> KeyboardCharManager::getAllTextKeys() const
{
    QVector<QChar> all;
    for (int column = 0; column < m_characters.size(); ++column) {
        const int layer = column / 4;
        // Column 7 is state 3 of layer 1 and is left out unless that layer is of type 5, even if
        // the file fills it. Null characters and duplicates stay in the result.
        if (layer < m_layers.size() && layerHasState(m_layers.at(layer), column % 4))
            all += m_characters.at(column);
    }
    return all;
}
