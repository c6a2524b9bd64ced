/*
 * Builds the button rows of the list screens and holds the rules for showing and checking their
 * values. makeValueRow puts the labels together and chooses between a switch indicator and text,
 * using isSwitch, showSwitch and displayText. The row's layout order is a contract: lastLabelOfRow
 * finds the label to refresh by taking the last item. The remaining functions turn records into
 * messages and variants into records, and keep no state between calls.
 */
#include "valuerow.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>

#include "genericvaluerecord.h"
#include "guialarmobserver.h"
#include "languagemanager.h"
#include "messagescreen.h"
#include "screengeometrymanager.h"

namespace {

int scaled(int design)
{
    return ScreenGeometryManager::getInstance()->scaleX(design);
}

// Of fixed length, so it does not tell how long the hidden value is.
const QString Masked = QStringLiteral("*****");

// Made without a parent; the row's layout hands it to the button when it is added.
QLabel *newLabel(const QFont &font)
{
    auto *label = new QLabel;
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

void fixWidth(QLabel *label, int width)
{
    label->setMinimumWidth(width);
    label->setMaximumWidth(width);
}

} // namespace

int NAME_WIDTH_WITHICON()
{
    // The first call fixes the width for the life of the process, so the screen geometry must be
    // known by then. The same holds for the five functions below.
    static const int width = scaled(120);
    return width;
}

int NAME_WIDTH_NOICON()
{
    static const int width = scaled(150);
    return width;
}

int ICON_WIDTH()
{
    static const int width = scaled(70);
    return width;
}

int SPACE_RIGHT()
{
    static const int space = scaled(10);
    return space;
}

int SPACE_LEFT()
{
    static const int space = scaled(19);
    return space;
}

int ROW_SPACING()
{
    static const int space = scaled(5);
    return space;
}

ValueRow makeValueRow(const QFont &font, bool withIcon, const QString &iconPath, const GenericValueRecord *record)
{
    ValueRow row;
    row.button = new QPushButton;
    auto *layout = new QHBoxLayout(row.button);
    layout->setSpacing(ROW_SPACING());
    layout->setContentsMargins(SPACE_LEFT(), 0, SPACE_RIGHT(), 0);
    if (withIcon) {
        QLabel *icon = newLabel(font);
        // Without a path the label stays empty but keeps its width, so the names in the list
        // remain aligned.
        if (!iconPath.isEmpty())
            icon->setPixmap(QPixmap(iconPath));
        fixWidth(icon, ICON_WIDTH());
        layout->addWidget(icon);
    }
    row.name = newLabel(font);
    layout->addWidget(row.name);
    // A plain row returns before the name's width is fixed, which leaves the name free to fill the
    // row.
    if (!record)
        return row;
    // In design units the value begins at 19 + 70 + 5 + 120 + 5 = 219 with an icon and at 19 + 150
    // + 5 = 174 without.
    fixWidth(row.name, withIcon ? NAME_WIDTH_WITHICON() : NAME_WIDTH_NOICON());
    row.value = newLabel(font);
    if (isSwitch(*record))
        showSwitch(row.value, record->value);
    else
        row.value->setText(displayText(*record, record->value));
    // Has to be added last, since lastLabelOfRow relies on that position.
    layout->addWidget(row.value);
    return row;
}

bool isSwitch(const GenericValueRecord &record)
{
    // Compares the text and does not interpret the expression: "[01]" means the same but is not
    // taken as a switch.
    return record.pattern == QLatin1String("[0-1]");
}

bool readsOn(const QString &value)
{
    bool ok = false;
    // "2" and "-1" read as on. "", "abc" and "1.0" fail to parse and read as off, as does a number
    // beyond 64 bits.
    const long long number = value.toLongLong(&ok, 10);
    return ok && number != 0;
}

QString switchedValue(const QString &value)
{
    // The result is 0 or 1 whatever came in: "5" gives "0", "abc" gives "1".
    return readsOn(value) ? QStringLiteral("0") : QStringLiteral("1");
}

void showSwitch(QLabel *label, const QString &value)
{
    const bool on = readsOn(value);
    label->setPixmap(ScreenGeometryManager::getInstance()->getActivIcon(on));
    // A label showing a pixmap has no text, so its object name carries the state.
    label->setObjectName(on ? QStringLiteral("1") : QStringLiteral("0"));
}

QString displayText(const GenericValueRecord &record, const QString &value)
{
    const QString text = GenericValueRecord::valueToText(record, value);
    // Emptiness is judged after the conversion, on what would be shown. A masked value goes
    // without its unit.
    if (record.confidential)
        return text.isEmpty() ? QString() : Masked;
    return text + record.unit;
}

QString invalidValueMessage(const QString &source, const GenericValueRecord &returned)
{
    const QString label = LanguageManager::getInstance()->translateCommon(returned.label);
    // Differs from displayText: the raw value is used without conversion, an empty confidential
    // value is masked too, and the unit follows in either case.
    const QString value = (returned.confidential ? Masked : returned.value) + returned.unit;
    const QString message = source.arg(MessageScreen::plain(label), MessageScreen::plain(value));
    const QString range = allowedRange(returned);
    return range.isEmpty() ? message : message + QStringLiteral(". ") + MessageScreen::plain(range);
}

QString allowedRange(const GenericValueRecord &record)
{
    const auto text = [](const char *source) {
        return QCoreApplication::translate("GenericValueRecordScreen", source);
    };
    const bool low = !record.minVal.trimmed().isEmpty();
    const bool high = !record.maxVal.trimmed().isEmpty();
    // A blank bound counts as missing, and number type 0 ignores both bounds and falls through to
    // the pattern. The unit follows each bound: 100 and 20000 with " h" give "Erlaubt: 100 h bis
    // 20000 h".
    if (record.numberType != 0 && low && high)
        return text("Erlaubt: %1 bis %2")
            .arg(record.minVal.trimmed() + record.unit, record.maxVal.trimmed() + record.unit);
    if (record.numberType != 0 && low)
        return text("Erlaubt: ab %1").arg(record.minVal.trimmed() + record.unit);
    if (record.numberType != 0 && high)
        return text("Erlaubt: bis %1").arg(record.maxVal.trimmed() + record.unit);
    // One character class (or any character) repeated: a length.
    static const QRegularExpression length(QStringLiteral("^(\\.|\\[[^\\]]*\\])\\{(\\d+)(,(\\d*))?\\}$"));
    // ".{1,24}" captures "1", ",24" and "24", a range. "[0-9]{4}" has no third group, an exact
    // length. ".{3,}" has "," as the third group and an empty fourth, a minimum only. Anything
    // more, such as "[0-9]{2}[a-z]", does not match and gives no text.
    const QRegularExpressionMatch m = length.match(record.pattern);
    if (!m.hasMatch())
        return QString();
    const QString least = m.captured(2);
    if (!m.hasCaptured(3))
        return text("Erlaubt: %1 Zeichen").arg(least);
    if (m.captured(4).isEmpty())
        return text("Erlaubt: mindestens %1 Zeichen").arg(least);
    return text("Erlaubt: %1 bis %2 Zeichen").arg(least, m.captured(4));
}

bool isAcceptingButton(const QString &id)
{
    // Only the save buttons match by prefix: "ButtonSaveAll" is accepted, "ButtonOkay" is not.
    return id.startsWith(QLatin1String("ButtonSave")) || id == QLatin1String("ButtonOk") ||
           id == QLatin1String("ButtonForward") || id == QLatin1String("ButtonBack");
}

GenericValueRecord recordFromVariant(const QVariant &value)
{
    return value.metaType() == QMetaType::fromType<GenericValueRecord>() ? value.value<GenericValueRecord>()
                                                                         : GenericValueRecord();
}

QList<GenericValueRecord> recordsFromVariant(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<QList<GenericValueRecord>>())
        return value.value<QList<GenericValueRecord>>();
    QList<GenericValueRecord> records;
    if (value.metaType().id() == QMetaType::QVariantList) {
        const QVariantList items = value.toList();
        // An item of another type becomes a default record and is not dropped, so positions and
        // count match the input list.
        for (const QVariant &item : items)
            records.append(recordFromVariant(item));
    }
    return records;
}

QLabel *lastLabelOfRow(QAbstractButton *button, const char *file, int line)
{
    if (!button) {
        printCritical(file, line, "button", " ");
        return nullptr;
    }
    QLayout *layout = button->layout();
    if (!layout || layout->count() == 0) {
        printCritical(file, line, "itemValue", " ");
        return nullptr;
    }
    // Null without a report when the last item is a spacer, a nested layout or a widget other than
    // a label, so callers must check the result.
    return qobject_cast<QLabel *>(layout->itemAt(layout->count() - 1)->widget());
}
