/*
 * Lets the user edit one record's value with an on-screen keyboard and hands the result back.
 * screenInit copies the record, brings a date into its typed form, builds the widgets and connects
 * the keyboard's signals. From then on the keys change only the edit field, and the record is not
 * touched until quitButtonPressed takes the text over, stores it where a property is behind it and
 * closes the screen. The two date methods are a pair and must use the same conversion format, or a
 * confirmed date could not be read back.
 */
#include "keyboardinputscreen.h"

#include <QDateTime>
#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>

#include "contentrealm.h"
#include "icontextbutton.h"
#include "keyboard.h"
#include "keyboardlineedit.h"
#include "languagemanager.h"
#include "propertydatabase.h"
#include "screengeometrymanager.h"
#include "screenmanager.h"

REGISTER_SCREEN(KeyboardInputScreen)

namespace {

// Layout in design coordinates of the 480x272 screen, scaled once.
QRect GEO_KEYBOARD()
{
    // Calculated at the first call, not at program start, and kept from then on, so a later change
    // of the scale has no effect. Both corner points belong to the rectangle: it is 446 wide and
    // 180 high in design units.
    static const QRect rect = (*ScreenGeometryManager::getInstance())(QRect(QPoint(18, 75), QPoint(463, 254)));
    return rect;
}

QRect EDIT_FRAME()
{
    // As wide as the keyboard and 34 design units high; rows 55 to 74 stay free between the two.
    static const QRect rect = (*ScreenGeometryManager::getInstance())(QRect(QPoint(18, 21), QPoint(463, 54)));
    return rect;
}

int MARGINX()
{
    static const int value = ScreenGeometryManager::getInstance()->scaleX(4);
    return value;
}

int MARGINY()
{
    static const int value = ScreenGeometryManager::getInstance()->scaleY(4);
    return value;
}

int SPACING_EDIT_BUTTON()
{
    static const int value = ScreenGeometryManager::getInstance()->scaleX(12);
    return value;
}

int LABEL_WIDTH_MIN()
{
    static const int value = ScreenGeometryManager::getInstance()->scaleX(115);
    return value;
}

int LABEL_WIDTH_MAX()
{
    // Of the frame's 446 design units a long translation can take at most 290, which leaves 156
    // for the margins, the edit field and the clear button.
    static const int value = ScreenGeometryManager::getInstance()->scaleX(290);
    return value;
}

const QString AutomaticResetOfUpr = QStringLiteral("automaticResetOfUpr");
const QString AutomaticResetOfExt = QStringLiteral("automaticResetOfExt");
const QString AutomaticUprAfterSpace = QStringLiteral("automaticUprAfterSpace");
const QString DoNotSaveToDatabase = QStringLiteral("doNotSaveToDatabase");
const QString RecordKey = QStringLiteral("record");

bool isDateOrTime(const GenericValueRecord &record)
{
    return record.announcement == ZQUi::Date || record.announcement == ZQUi::Time ||
           record.announcement == ZQUi::DateTime;
}

} // namespace

KeyboardInputScreen::KeyboardInputScreen(QWidget *parent) : FullScreen(parent) {}

KeyboardInputScreen::~KeyboardInputScreen()
{
    // Label, edit field and clear button are children of the frame and must go before it: the
    // frame would delete them itself, and these pointers would then be deleted a second time. If
    // screenInit never ran, all of them are null and nothing happens.
    delete m_label;
    delete m_edit;
    delete m_clearButton;
    delete m_keyboard;
    delete m_frame;
}

void KeyboardInputScreen::screenInit(const QVariantMap &params)
{
    FullScreen::screenInit(params);
    ScreenGeometryManager &geo = *ScreenGeometryManager::getInstance();

    const QVariant record = params.value(RecordKey);
    // The type must match exactly. Anything else gives a default record, whose id of -1 keeps
    // quitButtonPressed from writing to the database.
    m_record = record.metaType() == QMetaType::fromType<GenericValueRecord>() ? record.value<GenericValueRecord>()
                                                                              : GenericValueRecord();

    KeyboardAutomatics automatics = FEATURE_AUTO_UPR_OFF | FEATURE_AUTO_EXT_OFF | FEATURE_AUTO_UPR_ON;
    const struct {
        const QString &key;
        int bit;
    } rules[] = {{AutomaticResetOfUpr, FEATURE_AUTO_UPR_OFF},
                 {AutomaticResetOfExt, FEATURE_AUTO_EXT_OFF},
                 {AutomaticUprAfterSpace, FEATURE_AUTO_UPR_ON}};
    // An absent parameter leaves its rule on, since all three bits are set at the start. With only
    // "automaticResetOfExt" given as false, FEATURE_AUTO_EXT_OFF is cleared and the other two
    // remain.
    for (const auto &rule : rules) {
        if (!params.contains(rule.key))
            continue;
        if (params.value(rule.key).toBool())
            automatics |= rule.bit;
        else
            automatics &= ~rule.bit;
    }

    const QString family = font().family();
    auto fontOfSize = [&geo, &family](int size) {
        QFont f(family);
        f.setPointSize(geo(FontSize(size)));
        return f;
    };

    m_keyboard = new Keyboard(centralArea, automatics, m_record);
    m_keyboard->setFont(fontOfSize(4));
    m_keyboard->setGeometry(GEO_KEYBOARD());
    m_keyboard->setPattern(m_record.pattern);
    // Read back from the keyboard rather than from the parameters; backspace and clear use this
    // copy when the field becomes empty.
    m_uprAfterSpace = m_keyboard->automaticUprAfterSpace();
    // An empty value or one that ends in a space is treated as if a space had just been typed. For
    // a date this looks at the stored form, as the conversion follows further down.
    if (m_uprAfterSpace && (m_record.value.isEmpty() || m_record.value.endsWith(QLatin1Char(' '))))
        m_keyboard->setUpr(true);
    m_keyboard->show();

    m_frame = new QFrame(centralArea);
    m_frame->setObjectName(QStringLiteral("frameEdit"));
    m_frame->setFrameShape(QFrame::NoFrame);
    m_frame->setGeometry(EDIT_FRAME());
    // Half the frame's height as radius makes the right end a half circle, 17 pixels for a height
    // of 34. The one argument fills both places marked %1.
    m_frame->setStyleSheet(QStringLiteral("border-top-right-radius: %1px; border-bottom-right-radius: %1px;")
                               .arg(EDIT_FRAME().height() / 2));
    auto *row = new QHBoxLayout(m_frame);
    row->setContentsMargins(MARGINX(), MARGINY(), MARGINX(), MARGINY());
    row->setSpacing(MARGINX());

    QString text = LanguageManager::getInstance()->translateCommon(m_record.label);
    QString hint;
    // Has to run before the edit field is created, because it rewrites the record's value that the
    // field is given, and it supplies the hint for the label.
    if (isDateOrTime(m_record))
        dateToUserInputFormat(m_record, hint);
    if (!m_record.unit.isEmpty() || !hint.isEmpty()) {
        if (!text.isEmpty())
            text += QLatin1Char(' ');
        // The unit has precedence over the date hint. The label "Weight" with the unit "kg"
        // becomes "Weight [kg]"; without a label only "[kg]" is shown.
        text += QLatin1Char('[') + (m_record.unit.isEmpty() ? hint : m_record.unit) + QLatin1Char(']');
    }

    m_label = new QLabel(text, m_frame);
    m_label->setFont(fontOfSize(7));
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setMinimumWidth(LABEL_WIDTH_MIN());
    m_label->setMaximumWidth(LABEL_WIDTH_MAX());
    m_label->setMaximumHeight(10000);
    m_label->setStyleSheet(QStringLiteral("border-radius: 0px;"));
    row->addWidget(m_label, 0);

    m_edit = new KeyboardLineEdit(m_record.value, m_frame);
    m_edit->setEchoMode(m_record.confidential ? QLineEdit::Password : QLineEdit::Normal);
    // What is typed reads as large as the label beside it (size 8 is 11 pt
    // on the small screen, below what a label there gets).
    m_edit->setFont(fontOfSize(7));
    m_edit->setMaximumHeight(10000);
    m_edit->setStyleSheet(QStringLiteral("border-radius: 0px;"));
    m_edit->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_edit->setCursorPosition(int(m_edit->text().size()));
    // The stretch of 100 against 0 for the label and the button gives the spare width of the row
    // to the edit field.
    row->addWidget(m_edit, 100);

    row->addSpacing(SPACING_EDIT_BUTTON());

    m_clearButton = new IconTextButton(m_frame, false);
    m_clearButton->setIcon(
        buttonIcon(QStringLiteral("buttons:CLEAR_BTN.PNG"), QStringLiteral("buttons:CLEAR_BTN_PRESSED.PNG")));
    m_clearButton->setObjectName(QStringLiteral("ButtonClear"));
    keepTouchSize(m_clearButton);
    row->addWidget(m_clearButton, 0);

    connect(m_clearButton, &QAbstractButton::clicked, this, &KeyboardInputScreen::clear);
    connect(m_keyboard, &Keyboard::keyClicked, this, &KeyboardInputScreen::keyClicked);
    connect(m_keyboard, &Keyboard::backspace, this, &KeyboardInputScreen::backspace);
    connect(m_keyboard, &Keyboard::exit, this, &KeyboardInputScreen::quitButtonPressed);
}

void KeyboardInputScreen::keyClicked(QChar key)
{
    m_edit->insert(QString(key));
    // Needed with every key, since backspace and clear switch the key off once the field is empty.
    m_keyboard->setBackspaceEnabled(true);
}

void KeyboardInputScreen::backspace()
{
    m_edit->backspace();
    if (!m_edit->text().isEmpty())
        return;
    m_keyboard->setBackspaceEnabled(false);
    if (m_uprAfterSpace)
        m_keyboard->setUpr(true);
}

void KeyboardInputScreen::clear()
{
    // Deleting the selected text empties the field in one step, wherever the cursor stands. The
    // keyboard then gets the same state as after a backspace that removed the last character.
    m_edit->selectAll();
    m_edit->del();
    m_keyboard->setBackspaceEnabled(false);
    if (m_uprAfterSpace)
        m_keyboard->setUpr(true);
}

void KeyboardInputScreen::quitButtonPressed(bool ok)
{
    QVariantMap result;
    result.insert(QStringLiteral("ok"), ok);
    if (ok) {
        QString text = m_edit->text();
        // The date conversion writes the record itself and respects a fixed one, so the plain
        // assignment is only for the other kinds.
        if (isDateOrTime(m_record))
            dateFromUserInputFormat(m_record, text);
        else if (m_record.modifier != ZQUi::Fixed)
            m_record.value = text;
        result.insert(RecordKey, QVariant::fromValue(m_record));
        // Stored before the screen closes, so the database is up to date when the opener gets the
        // result. An invalid value is returned but not stored.
        if (m_record.id != -1 && !parameters.value(DoNotSaveToDatabase).toBool() && m_record.isValueValid())
            PropertyDatabase::getInstance()->update(m_record);
    }
    closeScreen(result);
}

void KeyboardInputScreen::dateToUserInputFormat(GenericValueRecord &record, QString &hint)
{
    qDebug() << Q_FUNC_INFO << "given: " << record.loggedValue() << " in format " << record.format;
    if (record.announcement == ZQUi::Time) {
        qDebug() << "ZQUi::Time is not supported.";
        return;
    }
    if (record.announcement == ZQUi::DateTime) {
        qDebug() << "ZQUi::DateTime is not supported.";
        return;
    }
    LanguageManager *languages = LanguageManager::getInstance();
    hint = languages->translateTechnical("TXT_USERINPUT_DATE_FORMAT");
    const QString conversion = languages->translateTechnical("TXT_USERCONVERSION_DATE_FORMAT");
    // A text that still begins with TXT_ counts as a missing translation. The value then keeps its
    // stored form, and dateFromUserInputFormat makes the same test and takes the text unchanged,
    // so both directions agree.
    if (conversion.startsWith(QLatin1String("TXT_"))) {
        qDebug() << "conversion format is missing, no conversion is done.";
        return;
    }
    if (hint.startsWith(QLatin1String("TXT_"))) {
        qDebug() << "date format information text is missing, skipped.";
        hint.clear();
    }
    qDebug() << "used string for conversion: " << conversion;
    // A value stored as yyyy-MM-dd appears as dd.MM.yyyy if that is the conversion format. A value
    // that does not fit the record's format gives an invalid date, whose text is empty, so the
    // field starts empty.
    const QString shown = QDateTime::fromString(record.value, record.format).toString(conversion);
    if (record.modifier != ZQUi::Fixed)
        record.value = shown;
    qDebug() << "shown to user as " << record.loggedValue() << "user format hint: " << hint;
}

void KeyboardInputScreen::dateFromUserInputFormat(GenericValueRecord &record, QString &text)
{
    qDebug() << Q_FUNC_INFO << "user input: " << record.loggedValue(text);
    if (record.announcement == ZQUi::Time || record.announcement == ZQUi::DateTime) {
        qDebug() << (record.announcement == ZQUi::Time ? "ZQUi::Time is not supported."
                                                       : "ZQUi::DateTime is not supported.");
        if (record.modifier != ZQUi::Fixed)
            record.value = text;
        return;
    }
    const QString conversion = LanguageManager::getInstance()->translateTechnical("TXT_USERCONVERSION_DATE_FORMAT");
    if (conversion.startsWith(QLatin1String("TXT_"))) {
        qDebug() << "conversion format is missing, no conversion is done.";
        if (record.modifier != ZQUi::Fixed)
            record.value = text;
        return;
    }
    qDebug() << "used string for conversion: " << conversion;
    // The reverse of dateToUserInputFormat. Input that does not fit the conversion format becomes
    // an empty text, and isValueValid in quitButtonPressed then decides whether that is stored.
    const QString stored = QDateTime::fromString(text, conversion).toString(record.format);
    if (record.modifier != ZQUi::Fixed)
        record.value = stored;
    qDebug() << "user input: " << record.loggedValue() << " internal format: " << record.format;
}
