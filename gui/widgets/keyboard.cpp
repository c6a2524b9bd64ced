/*
 * Shows the keys of an on-screen keyboard and reports what is typed through signals. The layer
 * m_layer and the shift bits in m_state decide what the keys mean; clicks and setters change them
 * and then call updateButtons(), which corrects them to what the layer offers, enables and labels
 * the keys and fills m_chars. A click on a character key is looked up in that same list, so it
 * types what the key shows. A pattern narrows the choice to characters that match it on their own.
 */
#include "keyboard.h"

#include <QAbstractButton>
#include <QDebug>
#include <QFontMetrics>
#include <QPainter>
#include <QResizeEvent>

#include "icontextbutton.h"
#include "keyboardlayouts.h"
#include "screengeometrymanager.h"
#include "widgetreport.h"

Keyboard::Keyboard(QWidget *parent, KeyboardAutomatics automatics, const GenericValueRecord &record) : QWidget(parent)
{
    // An announcement decides alone whether the number block is used; the number type counts only
    // when there is none.
    if (record.announcement != ZQUi::Unspecified)
        m_numeric = record.announcement != ZQUi::Textstring;
    else
        m_numeric = record.numberType != 0;
    m_layout = KeyboardCharManager::getInstance()->getLayout(m_numeric);
    createButtons(m_layout->getButtonCount());
    setAutomaticFeatures(automatics);
    // The keys have no labels yet: the first updateButtons() gives them, on the layer and state
    // chosen here. The flag keeps setPattern() from opening the digits a second time.
    if (!m_numeric && (record.format == QLatin1String("digits") || takesDigitsOnly(record.pattern))) {
        openOnDigits();
        m_digitsChosen = true;
    }
    connect(&m_buttons, &QButtonGroup::idClicked, this, &Keyboard::buttonClicked);
}

void Keyboard::createButtons(int count)
{
    for (int i = 0; i < count; ++i) {
        auto *button = new IconTextButton(this, false);
        button->setObjectName(QStringLiteral("key%1").arg(i));
        button->setFont(font());
        m_buttons.addButton(button);
    }
}

// A feature is on only if both the keyboard's own definition and the caller ask for it.
void Keyboard::setAutomaticFeatures(KeyboardAutomatics automatics)
{
    const int f = KeyboardCharManager::getInstance()->getAutomaticFeatures();
    m_resetUpr = (f & FEATURE_AUTO_UPR_OFF) && (automatics & FEATURE_AUTO_UPR_OFF);
    m_resetExt = (f & FEATURE_AUTO_EXT_OFF) && (automatics & FEATURE_AUTO_EXT_OFF);
    m_uprAfterSpace = (f & FEATURE_AUTO_UPR_ON) && (automatics & FEATURE_AUTO_UPR_ON);
}

// The first layer and shift state whose keys hold the digits: the extra
// state of a one-layer keyboard, the digit layer of a two-layer one.
void Keyboard::openOnDigits()
{
    // The character 5 stands for all digits. Layers are searched in order, each through its four
    // shift states, and without a hit layer and state stay as they are. The callers update the
    // keys.
    KeyboardCharManager *manager = KeyboardCharManager::getInstance();
    const int layers = int(manager->getLayerDef().size());
    for (int layer = 0; layer < layers; ++layer)
        for (int state = 0; state < 4; ++state)
            for (QChar c : manager->getCharacters(layer, KeyboardState(state)))
                if (c == QLatin1Char('5')) {
                    m_layer = layer;
                    m_state = state;
                    return;
                }
}

// Turns a pattern for a whole text into one that can be tried on a single character: "[0-9]{1,5}"
// becomes "[0-9]". Each round removes one pair of braces, so the loop ends.
QString Keyboard::withoutQuantifiers(const QString &pattern)
{
    QString text = pattern;
    for (;;) {
        const int open = text.indexOf(QLatin1Char('{'));
        const int close = text.indexOf(QLatin1Char('}'));
        if (open < 0 || close <= open)
            break;
        text.remove(open, close - open + 1);
    }
    return text;
}

// Tries three sample characters: "[0-9]{4}" takes 5 but neither a nor A, so it counts as digits
// only, while "[0-9A-F]{2}" takes A and does not. An empty or invalid pattern does not count.
bool Keyboard::takesDigitsOnly(const QString &pattern)
{
    if (pattern.isEmpty())
        return false;
    const QRegularExpression takes(QRegularExpression::anchoredPattern(withoutQuantifiers(pattern)));
    return takes.isValid() && takes.match(QStringLiteral("5")).hasMatch() &&
           !takes.match(QStringLiteral("a")).hasMatch() && !takes.match(QStringLiteral("A")).hasMatch();
}

void Keyboard::setPattern(const QString &pattern)
{
    // The first pattern that takes digits only opens the digits; later
    // ones leave the user's choice alone.
    if (!m_numeric && !m_digitsChosen && takesDigitsOnly(pattern)) {
        openOnDigits();
        m_digitsChosen = true;
    }
    const QString text = withoutQuantifiers(pattern);
    m_pattern = text;
    m_regExp = QRegularExpression(QRegularExpression::anchoredPattern(text));
    updateButtons();
}

// On a layer without upper case updateButtons() clears the bit again.
void Keyboard::setUpr(bool on)
{
    // Upper case over the digits would be the signs.
    if (on && (m_state & KEYBOARD_EXT))
        return;
    const int state = on ? (m_state | KEYBOARD_UPR) : (m_state & ~KEYBOARD_UPR);
    if (state == m_state)
        return;
    m_state = state;
    updateButtons();
}

// updateButtons() does not touch this state, so it lasts through changes of layer and pattern.
void Keyboard::setBackspaceEnabled(bool enabled)
{
    enableKey(KEY_BACKSPACE, enabled);
}

void Keyboard::setFont(const QFont &font)
{
    QWidget::setFont(font);
    for (QAbstractButton *button : m_buttons.buttons())
        button->setFont(font);
}

// The character is matched alone. Without a pattern, or with an invalid one, every character is
// allowed, so a bad pattern does not lock the keyboard.
bool Keyboard::isEnabled(QChar c) const
{
    if (c.isNull())
        return false;
    if (m_pattern.isEmpty() || !m_regExp.isValid())
        return true;
    return m_regExp.match(QString(c)).hasMatch();
}

bool Keyboard::isAtLeastOneEnabled(const QVector<QChar> &chars) const
{
    for (QChar c : chars)
        if (isEnabled(c))
            return true;
    return false;
}

void Keyboard::enableKey(int id, bool enabled)
{
    if (QAbstractButton *button = m_buttons.button(id))
        button->setEnabled(enabled);
}

bool Keyboard::keyEnabled(int id) const
{
    QAbstractButton *button = m_buttons.button(id);
    return button && button->isEnabled();
}

void Keyboard::labelKey(int id, const QPixmap &picture, const QString &name)
{
    QAbstractButton *button = m_buttons.button(id);
    if (!button)
        return;
    // A picture goes before the name. The one not used is cleared, as the same key may have had it
    // in its previous state.
    if (!picture.isNull()) {
        button->setIcon(createKeyboardIcon(picture));
        button->setText(QString());
    } else {
        button->setIcon(QIcon());
        button->setText(name);
        fitLabel(button);
    }
}

void Keyboard::fitLabel(QAbstractButton *button) const
{
    // A control key's word ("Abbrechen", "Leerzeichen") wider than its key
    // is set smaller until it fits, never below the layout's smallest label.
    QFont f = font();
    // Starts from the full size each time, so a label shrunk earlier grows again when the key gets
    // wider or the word shorter.
    button->setFont(f);
    // Before the first layout a key may have no width, and a font set in pixels has a point size
    // of -1; neither can be fitted.
    if (button->width() <= 0 || f.pointSize() <= 0)
        return;
    const int smallest = (*ScreenGeometryManager::getInstance())(FontSize(1));
    const int room = button->width() - 4;
    while (f.pointSize() > smallest && QFontMetrics(f).horizontalAdvance(button->text()) > room)
        f.setPointSize(f.pointSize() - 1);
    button->setFont(f);
}

void Keyboard::updateButtons()
{
    KeyboardCharManager *manager = KeyboardCharManager::getInstance();
    const KeyboardControlKeys keys = manager->getControlKeys();
    // Each of the two lists is read below at index 0 or 1.
    if (!(keys.keyUpr.size() == 2 && keys.keyExt.size() == 2)) {
        reportWidgetCritical("widgets/keyboard", "(controlKeys.keyUpr.size() == 2) && (controlKeys.keyExt.size() == 2)",
                             QStringLiteral("control keys of the keyboard are missing"));
        return;
    }

    const QVector<KeyboardLayerDef> layers = manager->getLayerDef();
    const int count = layers.size();
    if (m_layer < 0 || m_layer >= count)
        m_layer = 0;
    m_nextLayer = m_layer + 1 < count ? m_layer + 1 : 0;

    if (count > 0) {
        // Shift bits that the layer does not offer are cleared before any characters are fetched
        // with m_state. Otherwise a bit left from the previous layer would select a state that no
        // key could leave.
        switch (layers.at(m_layer)) {
        case LAYER_NORMAL:
            m_state &= ~(KEYBOARD_UPR | KEYBOARD_EXT);
            enableKey(KEY_UPR, false);
            enableKey(KEY_EXT, false);
            break;
        case LAYER_NORMAL_WITH_UPR:
            m_state &= ~KEYBOARD_EXT;
            enableKey(KEY_UPR, true);
            enableKey(KEY_EXT, false);
            break;
        case LAYER_NORMAL_AND_EXT:
            m_state &= ~KEYBOARD_UPR;
            enableKey(KEY_UPR, false);
            enableKey(KEY_EXT, true);
            break;
        case LAYER_NORMAL_WITH_UPR_AND_EXT:
            // The extra state has no upper case on such a layer, so it wins and locks the upper
            // case key.
            if (m_state & KEYBOARD_EXT)
                m_state &= ~KEYBOARD_UPR;
            enableKey(KEY_UPR, !(m_state & KEYBOARD_EXT));
            enableKey(KEY_EXT, true);
            break;
        case LAYER_NORMAL_WITH_UPR_AND_EXT_WITH_UPR:
            enableKey(KEY_UPR, true);
            enableKey(KEY_EXT, true);
            break;
        }
    }

    auto layerUsable = [&](int layer) {
        for (int s = 0; s < 4; ++s)
            if (isAtLeastOneEnabled(manager->getCharacters(layer, KeyboardState(s))))
                return true;
        return false;
    };
    // Passes over layers on which the pattern allows nothing in any shift state. With three
    // layers, the first one current and digits only on the third, the search goes from 1 to 2 and
    // stops. Coming back to the current layer means there is no other.
    while (m_nextLayer != m_layer && !layerUsable(m_nextLayer))
        m_nextLayer = m_nextLayer + 1 < count ? m_nextLayer + 1 : 0;
    enableKey(KEY_LAYER, m_nextLayer != m_layer);
    // No other layer: no key that does nothing.
    if (QAbstractButton *layerKey = m_buttons.button(KEY_LAYER))
        layerKey->setVisible(m_nextLayer != m_layer);

    // Flipping the bit gives the state the upper case key would lead to; if nothing can be typed
    // there, the key is locked. Asking keyEnabled() first leaves alone what the switch above has
    // locked.
    if (keyEnabled(KEY_UPR) && !isAtLeastOneEnabled(manager->getCharacters(m_layer, KeyboardState(m_state ^ 1))))
        enableKey(KEY_UPR, false);
    if (keyEnabled(KEY_EXT) && !isAtLeastOneEnabled(manager->getCharacters(m_layer, KeyboardState(m_state ^ 2))))
        enableKey(KEY_EXT, false);

    enableKey(KEY_SPACE, isEnabled(QChar(u' ')));

    labelKey(KEY_SPACE, keys.pixSpace, keys.keySpace);
    labelKey(KEY_BACKSPACE, keys.pixBackspace, keys.keyBackspace);
    // Without a definition of these two keys (no keyboard file at all) they
    // still read as what they do: the user always has a way out.
    labelKey(KEY_OK, keys.pixOk, keys.keyOk.isEmpty() && keys.pixOk.isNull() ? tr("OK") : keys.keyOk);
    labelKey(KEY_ABORT, keys.pixAbort,
             keys.keyAbort.isEmpty() && keys.pixAbort.isNull() ? tr("Abbrechen") : keys.keyAbort);
    // The key bears the name of the layer it leads to, not of the current one.
    if (m_nextLayer < keys.pixLayer.size() && m_nextLayer < keys.keyLayer.size())
        labelKey(KEY_LAYER, keys.pixLayer.at(m_nextLayer), keys.keyLayer.at(m_nextLayer));
    // Entry 0 of each pair is for the state switched on, entry 1 for switched off.
    const int upr = (m_state & KEYBOARD_UPR) ? 0 : 1;
    if (upr < keys.pixUpr.size())
        labelKey(KEY_UPR, keys.pixUpr.at(upr), keys.keyUpr.at(upr));
    const int ext = (m_state & KEYBOARD_EXT) ? 0 : 1;
    if (ext < keys.pixExt.size())
        labelKey(KEY_EXT, keys.pixExt.at(ext), keys.keyExt.at(ext));

    m_spaceChar = manager->getSpaceCharacter();
    // The number block is the same in every layer and shift state.
    m_chars = m_numeric ? manager->getCharactersOfNumberBlock()
                        : manager->getCharacters(m_layer, KeyboardState(m_state));

    for (int i = 0; i < m_chars.size(); ++i) {
        QAbstractButton *button = m_buttons.button(i);
        if (!button)
            continue;
        const QChar c = m_chars.at(i);
        // A null character marks a place without a key function: it stays blank and locked.
        if (c.isNull()) {
            button->setText(QString());
            button->setEnabled(false);
        } else {
            // A single ampersand in a button's text marks a shortcut letter and would not be
            // shown.
            button->setText(c == QLatin1Char('&') ? QStringLiteral("&&") : QString(c));
            button->setEnabled(isEnabled(c));
        }
    }
}

void Keyboard::buttonClicked(int id)
{
    KeyboardCharManager *manager = KeyboardCharManager::getInstance();
    switch (id) {
    case KEY_UPR:
        m_state ^= KEYBOARD_UPR;
        updateButtons();
        return;
    case KEY_EXT:
        m_state ^= KEYBOARD_EXT;
        // "123" opens the digits, not the signs of the upper case.
        if (m_state & KEYBOARD_EXT)
            m_state &= ~KEYBOARD_UPR;
        updateButtons();
        return;
    case KEY_BACKSPACE:
        emit backspace();
        return;
    case KEY_LAYER: {
        m_layer = m_nextLayer;
        // The shift state is kept if something can be typed with it on the new layer. Otherwise
        // the first state that allows a character is taken, or 0 if none does.
        if (!isAtLeastOneEnabled(manager->getCharacters(m_layer, KeyboardState(m_state)))) {
            int chosen = 0;
            for (int s = 0; s < 4; ++s) {
                if (s != m_state && isAtLeastOneEnabled(manager->getCharacters(m_layer, KeyboardState(s)))) {
                    chosen = s;
                    break;
                }
            }
            m_state = chosen;
        }
        updateButtons();
        return;
    }
    case KEY_SPACE:
        // Returning below skips the reset of the upper case, so it holds for the next letter:
        // after "a" and a space, "B" comes out in upper case, and m_resetUpr, if on, then goes
        // back to lower case.
        if (m_uprAfterSpace && !(m_state & KEYBOARD_UPR)) {
            m_state |= KEYBOARD_UPR;
            updateButtons();
        }
        emit keyClicked(m_spaceChar);
        return;
    case KEY_ABORT:
        emit exit(false);
        return;
    case KEY_OK:
        emit exit(true);
        return;
    default:
        break;
    }
    // Taken before the signal goes out: a receiver may call setPattern(), which fills m_chars
    // anew, and the digit test below needs the character that was typed.
    const QChar typed = id >= 0 && id < m_chars.size() ? m_chars.at(id) : QChar();
    if (id >= 0 && id < m_chars.size())
        emit keyClicked(typed);
    else
        qWarning() << Q_FUNC_INFO << "Keycode " << id << "does not exist!";
    if (m_resetUpr && (m_state & KEYBOARD_UPR)) {
        m_state &= ~KEYBOARD_UPR;
        updateButtons();
    }
    // A number is typed digit after digit.
    if (m_resetExt && (m_state & KEYBOARD_EXT) && !typed.isDigit()) {
        m_state &= ~KEYBOARD_EXT;
        updateButtons();
    }
}

void Keyboard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The keys need their new widths first, since updateButtons() fits the words of the control
    // keys to them.
    m_layout->setGeometryOfButtons(m_buttons, size());
    updateButtons();
}

QIcon Keyboard::createKeyboardIcon(const QPixmap &picture)
{
    // Uses the picture only as a shape: SourceIn keeps its transparency and replaces its colours.
    // The pixmap must be filled first, as a new one has undefined content.
    auto tinted = [&picture](const QColor &colour) {
        QPixmap result(picture.size());
        result.fill(Qt::transparent);
        QPainter painter(&result);
        painter.drawPixmap(0, 0, picture);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(result.rect(), colour);
        painter.end();
        return result;
    };
    QIcon icon;
    // Dark for the normal state, white for the active one, both from the same picture.
    icon.addPixmap(tinted(QColor(23, 80, 102)), QIcon::Normal, QIcon::Off);
    icon.addPixmap(tinted(QColor(255, 255, 255)), QIcon::Active, QIcon::Off);
    return icon;
}
