/*
 * Lets the user set a value part by part, such as the digits of a number or a date, in boxes
 * stepped by arrows. initContainer() splits the record's value into parts, computeFieldsGeometry()
 * finds a rectangle for each, and createItems() makes a SpinBox or a label from them. A SpinBox
 * and the field share the part through a pointer: an arrow changes its position, and newValue()
 * then makes getNewValue() join the parts into a text and emit the record. The parts must
 * therefore outlive the boxes.
 */
#include "datainputfield.h"

#include <QDate>
#include <QDateTime>
#include <QFontMetrics>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QTime>

#include "icontextbutton.h"
#include "languagemanager.h"
#include "screengeometrymanager.h"
#include "widgetreport.h"

namespace {

const char *const Source = "widgets/inputfield";

QStringList numbers(int first, int last)
{
    QStringList list;
    for (int i = first; i <= last; ++i)
        list.append(QString::number(i));
    return list;
}

} // namespace

// ---------------------------------------------------------------------------
// LineEdit

LineEdit::LineEdit(const QString &text, QWidget *parent) : QLineEdit(text, parent)
{
    setStyleSheet(QStringLiteral("border: 1px solid rgb(153, 181, 192); border-radius: 3px;"));
}

void LineEdit::mouseReleaseEvent(QMouseEvent *)
{
    // The release is not passed on to QLineEdit; the SpinBox takes the signal as the request to
    // show its arrows.
    emit inFocus();
}

void LineEdit::paintEvent(QPaintEvent *event)
{
    QLineEdit::paintEvent(event);
    QPainter painter(this);
    painter.setBrush(Qt::NoBrush);
    // Six frames, one inside the other, fade towards the middle as their alpha drops. They are
    // drawn over the finished text field, and the border comes last so that it stays on top.
    const int alphas[] = {100, 80, 60, 40, 20, 0};
    for (int i = 0; i < 6; ++i) {
        painter.setPen(QPen(QColor(183, 183, 183, alphas[i]), 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawRect(QRect(QPoint(i + 1, i + 1), QPoint(width() - i - 3, height() - i - 3)));
    }
    painter.setPen(QColor(153, 181, 192));
    painter.drawRoundedRect(QRect(0, 0, width() - 1, height() - 1), 3, 3, Qt::AbsoluteSize);
}

// ---------------------------------------------------------------------------
// SpinBox

SpinBox::SpinBox(QWidget *parent, QRect rect, FieldDescribe *describe, bool arrowsVisible, QFont *font)
    : QWidget(parent), m_describe(describe), m_geometry(ScreenGeometryManager::getInstance())
{
    // The widget itself only holds the part; its text and arrows are its
    // siblings and take the touches.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // m_entries is read with at(), which needs a valid index, so the list gets at least one entry
    // and pos is brought into range first. Both corrections go into the shared describe, since
    // DataInputField reads the chosen entry from there.
    if (describe->entries.isEmpty()) {
        reportWidgetCritical(Source, "false", QStringLiteral("no selection string"));
        describe->entries = QStringList{QStringLiteral("no select")};
    }
    if (describe->pos >= describe->entries.size())
        describe->pos = 0;
    m_pos = describe->pos;
    m_entries = describe->entries;
    m_font = font ? *font : this->font();

    m_edit = new LineEdit(m_entries.at(m_pos), parent);
    m_edit->setAlignment(Qt::AlignHCenter);
    m_edit->setFont(m_font);
    m_edit->show();

    m_upButton = new IconTextButton(parent, false);
    m_upButton->setIcon(
        buttonIcon(QStringLiteral("buttons:ARROW_UP_ACTIVE.PNG"), QStringLiteral("buttons:ARROW_UP_PRESSED.PNG")));
    m_downButton = new IconTextButton(parent, false);
    m_downButton->setIcon(
        buttonIcon(QStringLiteral("buttons:ARROW_DOWN_ACTIVE.PNG"), QStringLiteral("buttons:ARROW_DOWN_PRESSED.PNG")));
    for (IconTextButton *button : {m_upButton, m_downButton}) {
        button->setVisible(arrowsVisible);
        button->setAutoRepeat(true);
    }

    computeGeometry(rect);
    connect(m_upButton, &QAbstractButton::clicked, this, &SpinBox::up);
    connect(m_downButton, &QAbstractButton::clicked, this, &SpinBox::down);
    connect(m_edit, &LineEdit::inFocus, this, &SpinBox::inFocus);
}

SpinBox::~SpinBox()
{
    // Text and arrows are children of the parent, not of this widget, so Qt would not delete them
    // along with it.
    delete m_edit;
    delete m_upButton;
    delete m_downButton;
}

void SpinBox::computeGeometry(QRect rect)
{
    setGeometry(rect);
    const QSize arrow = m_upButton->sizeHint();
    const int a = arrow.width();
    const int h = rect.height();
    // The arrow's width a counts as its height too, which fits square pictures. With arrows of 30,
    // a height of 150 and a scaled gap of 12, the text field is 78 high and leaves 6 pixels to
    // each arrow.
    const int editHeight = h - 2 * a - m_geometry->scaleY(12);
    const int middle = rect.top() + h / 2;
    m_edit->setGeometry(rect.left(), middle - editHeight / 2, rect.width(), editHeight);
    m_edit->setReadOnly(true);
    // The arrows' touch targets reach around their pictures, toward the
    // text field: the field's rectangle holds them.
    QRect up = touchTargetAround(QRect(QPoint(rect.left() + (rect.width() - arrow.width()) / 2, rect.top()), arrow));
    up.moveTop(rect.top());
    m_upButton->setGeometry(up);
    const QSize down = m_downButton->sizeHint();
    const QRect downPicture(QPoint(rect.left() + (rect.width() - down.width()) / 2, rect.top() + h - a), down);
    QRect downTarget = touchTargetAround(downPicture);
    downTarget.moveBottom(downPicture.bottom());
    m_downButton->setGeometry(downTarget);
}

bool SpinBox::arrowsVisible() const
{
    // isVisible() would be false while a parent is still hidden; this asks for the arrow's own
    // state within the field.
    return m_upButton->isVisibleTo(parentWidget());
}

void SpinBox::show(int pos)
{
    // Needs a valid index. The position is also stored in the shared describe, where
    // DataInputField looks it up, so this must run before newValue() is emitted.
    m_pos = pos;
    m_edit->setText(m_entries.at(m_pos));
    m_describe->pos = quint8(m_pos);
}

void SpinBox::up()
{
    // Steps wrap round within the part and carry nothing to its neighbour: a digit 9 goes to 0 and
    // the tens stay.
    show(m_pos + 1 < m_entries.size() ? m_pos + 1 : 0);
    emit newValue();
}

void SpinBox::down()
{
    show(m_pos > 0 ? m_pos - 1 : m_entries.size() - 1);
    emit newValue();
}

// No newValue() is emitted, so the field's record keeps its old value until the next step.
void SpinBox::reset()
{
    show(0);
}

void SpinBox::inFocus()
{
    if (arrowsVisible())
        return;
    if (QWidget *p = parentWidget()) {
        // Closes whichever box of the same parent has its arrows open, so that one part at a time
        // shows them. This box is found too, but its own arrows are still hidden then.
        for (SpinBox *other : p->findChildren<SpinBox *>(QString(), Qt::FindDirectChildrenOnly))
            other->outFocus();
    }
    m_upButton->setVisible(true);
    m_downButton->setVisible(true);
}

void SpinBox::outFocus()
{
    if (arrowsVisible()) {
        m_upButton->setVisible(false);
        m_downButton->setVisible(false);
    }
}

// ---------------------------------------------------------------------------
// DataInputField

DataInputField::DataInputField(QWidget *parent, QRect area, GenericValueRecord &record, QFont *font, bool centered)
    : QWidget(parent), m_parent(parent), m_record(record), m_centered(centered),
      m_geometry(ScreenGeometryManager::getInstance())
{
    m_font = font ? *font : this->font();
    initContainer();
    createItems(area);
}

DataInputField::DataInputField(QWidget *parent, int x, int y, int width, int height, GenericValueRecord &record,
                               QFont *font, bool centered)
    : DataInputField(parent, QRect(x, y, width, height), record, font, centered)
{}

DataInputField::~DataInputField()
{
    // Must happen before the base class deletes the children: SpinBox deletes its text and arrows
    // through plain pointers, which must still be valid.
    freeItems();
    delete m_area;
}

void DataInputField::initContainer()
{
    switch (m_record.announcement) {
    case ZQUi::Value:
    case ZQUi::Percentage:
        createValueUnit();
        break;
    case ZQUi::Date:
        createDateUnit();
        break;
    case ZQUi::Time:
        createTimeUnit();
        break;
    case ZQUi::ValueSpinBox:
        createSpinBoxUnit();
        break;
    default:
        reportWidgetCritical(Source, "false",
                             QStringLiteral("unknown announcement %1").arg(int(m_record.announcement)));
        break;
    }
}

FieldDescribe *DataInputField::addSpinPart(int type, int first, int last, int pos)
{
    auto *part = new FieldDescribe;
    part->type = type;
    part->kind = 0;
    part->entries = numbers(first, last);
    // Positions beyond the entries are caught by the callers' range check
    // or by the spin box; keep the value within the 8 bits meanwhile.
    part->pos = quint8(pos < 0 || pos > 255 ? 255 : pos);
    m_container.fields.append(part);
    return part;
}

void DataInputField::checkPos(FieldDescribe *part, const char *text)
{
    if (part->pos >= part->entries.size()) {
        reportWidgetCritical(Source, "false", QString::fromLatin1(text).arg(part->pos));
        part->pos = 0;
    }
}

void DataInputField::createIntegerUnit()
{
    int v = m_record.value.toInt();
    int m = m_record.maxVal.toInt();
    QList<FieldDescribe *> parts;
    // The maximum fixes the number of digits and the range of the first one. For a maximum of 250
    // and the value 42 the parts, found from the right and put in front, are 0 (of 0 to 2), 4 and
    // 2. A maximum of 0 or less gives no part.
    while (m > 0) {
        auto *part = new FieldDescribe;
        part->entries = numbers(0, qMin(m, 9));
        const int digit = v % 10;
        // The remainder of a negative value can be negative; 255 lies beyond the entries, so the
        // spin box starts at 0.
        part->pos = quint8(digit < 0 ? 255 : digit);
        parts.prepend(part);
        m /= 10;
        v /= 10;
    }
    m_container.fields += parts;
}

void DataInputField::createDateUnit()
{
    // Text that does not fit the format gives an invalid date, whose day, month and year are 0;
    // the parts then start at 0, 0, the first month and 2012.
    const QDate date = QDateTime::fromString(m_record.value, m_record.format).date();
    const int day = date.day();
    checkPos(addSpinPart(1, 0, 3, day / 10), "pos %1 not in range.");
    checkPos(addSpinPart(2, 0, 9, day % 10), "pos %1 not in range");
    auto *month = new FieldDescribe;
    month->type = 3;
    static const char *const months[] = {QT_TR_NOOP("Januar"),  QT_TR_NOOP("Februar"),  QT_TR_NOOP("Maerz"),
                                         QT_TR_NOOP("April"),   QT_TR_NOOP("Mai"),      QT_TR_NOOP("Juni"),
                                         QT_TR_NOOP("Juli"),    QT_TR_NOOP("August"),   QT_TR_NOOP("September"),
                                         QT_TR_NOOP("Oktober"), QT_TR_NOOP("November"), QT_TR_NOOP("Dezember")};
    for (const char *name : months)
        month->entries.append(tr(name));
    month->pos = quint8(qMax(0, date.month() - 1));
    m_container.fields.append(month);
    checkPos(month, "pos %1 not in range");
    // The list has 88 years, so 2099 is position 87. The year 2100 would be 88, is reported and
    // becomes 2012; a year before 2012 becomes 2012 without a report.
    checkPos(addSpinPart(4, 2012, 2099, date.year() < 2012 ? 0 : date.year() - 2012), "pos %1 not in range");
}

void DataInputField::createTimeUnit()
{
    const QTime time = QDateTime::fromString(m_record.value, m_record.format).time();
    // An invalid time has the hour and minute -1, which become 0 here.
    const int hour = qMax(0, time.hour());
    const int minute = qMax(0, time.minute());
    checkPos(addSpinPart(5, 0, 2, hour / 10), "pos %1 not in range");
    checkPos(addSpinPart(6, 0, 9, hour % 10), "pos %1 not in range");
    auto *colon = new FieldDescribe;
    colon->kind = 1;
    colon->entries = QStringList{QStringLiteral(":")};
    m_container.fields.append(colon);
    checkPos(addSpinPart(7, 0, 5, minute / 10), "pos %1 not in range");
    checkPos(addSpinPart(8, 0, 9, minute % 10), "pos %1 not in range");
}

void DataInputField::createSpinBoxUnit()
{
    // A maximum of at least 1 makes this a row of digits, whatever the pattern says; otherwise the
    // pattern must hold a selection list, or the field gets no part.
    if (m_record.maxVal.toInt() >= 1) {
        createIntegerUnit();
        return;
    }
    if (!m_record.pattern.startsWith(GenericValueRecord::SelectionPrefix))
        return;
    const QString current = GenericValueRecord::valueToText(m_record, m_record.value);
    auto *part = new FieldDescribe;
    int pos = 0;
    const QStringList items = m_record.pattern.mid(11).split(QLatin1Char(','));
    for (const QString &item : items) {
        // An item has the form text=value; the text before "=" is translated, shown and compared
        // with the current one. Without a match the first item is chosen.
        part->entries.append(LanguageManager::getInstance()->translateCommon(item.split(QLatin1Char('=')).first()));
        if (part->entries.last() == current)
            pos = part->entries.size() - 1;
    }
    part->pos = quint8(pos > 255 ? 0 : pos);
    m_container.fields.append(part);
}

void DataInputField::createItems(QRect &area)
{
    if (m_container.fields.isEmpty())
        reportWidgetCritical(Source, "!container.fields.empty()",
                             QStringLiteral("DataInputField: list of fields is empty"));
    delete m_area;
    m_area = new QRect(area);
    // Fills m_rects in the order of the parts, so index i below means the same part in both lists,
    // and sets m_unitX for the unit label.
    computeFieldsGeometry(area);
    for (int i = 0; i < m_container.fields.size(); ++i) {
        FieldDescribe *part = m_container.fields.at(i);
        if (part->kind == 1) {
            m_labels.append(createTextLabel(this, *m_rects.at(i), part, &m_font));
        } else {
            SpinBox *box = createSpinBox(this, *m_rects.at(i), part, i == 0, &m_font);
            m_spinBoxes.append(box);
            connect(box, &SpinBox::newValue, this, qOverload<>(&DataInputField::getNewValue));
        }
    }
    if (!m_record.unit.isEmpty()) {
        m_unitLabel = new QLabel(m_record.unit, this);
        m_unitLabel->setFont(m_font);
        m_unitLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        m_unitLabel->setGeometry(m_unitX, area.top(), m_unitLabel->sizeHint().width(), area.height());
        m_unitLabel->show();
    }
}

void DataInputField::computeFieldsGeometry(QRect area)
{
    auto s = [this](int x) { return m_geometry->scaleX(x); };
    const bool time = m_record.announcement == ZQUi::Time;
    const QFontMetrics metrics(m_font);
    const int mid = area.top() + area.height() / 2;
    const int pointSize = m_font.pointSize();
    int sum = 0;
    int right = area.left() - 1;
    int maxRight = area.left() - 1;
    int previousKind = -1;
    for (FieldDescribe *part : std::as_const(m_container.fields)) {
        int w = 0;
        for (const QString &entry : std::as_const(part->entries))
            w = qMax(w, metrics.horizontalAdvance(entry));
        // Two boxes stand 15 apart, a label 5 from its neighbour. Unscaled, a time with its area
        // at left 0 has its digits at 0, 45, 92 and 137 and the colon at 80.
        int x = area.left();
        if (previousKind == 0 && part->kind == 0)
            x = right + s(15) + 1;
        else if (previousKind >= 0)
            x = right + s(5) + 1;
        auto *rect = new QRect;
        if (part->kind == 1) {
            const int width = time ? s(7) : w;
            sum += width;
            *rect = QRect(x, mid - int(0.6 * pointSize), width, pointSize + 10);
        } else {
            if (part->kind != 0)
                reportWidgetCritical(Source, "false", QStringLiteral("unknown type %1").arg(part->kind));
            const int width = time ? s(30) : w + s(15);
            sum += time ? width : width + s(15);
            *rect = QRect(x, area.top(), width, area.height());
        }
        if (x > area.x() + area.width() + 1)
            reportWidgetCritical(Source, "x <= (rect.x() + rect.width())",
                                 QStringLiteral("compute of geometry failed"));
        right = rect->right();
        maxRight = qMax(maxRight, right);
        previousKind = part->kind;
        m_rects.append(rect);
    }
    m_unitX = maxRight + 1;
    // Outside a time, a box counts with the gap after it, the last one too. Two boxes 25 wide sum
    // up to 80 unscaled; in an area of 200 they move right by 60. Parts that do not fit stay at
    // the left.
    if (m_centered && sum < area.width()) {
        const int shift = (area.width() - sum) / 2;
        for (QRect *rect : std::as_const(m_rects))
            rect->translate(shift, 0);
        m_unitX += shift;
    }
    m_unitX += s(15);
}

SpinBox *DataInputField::createSpinBox(QWidget *parent, QRect rect, FieldDescribe *describe, bool arrowsVisible,
                                       QFont *font)
{
    return new SpinBox(parent, rect, describe, arrowsVisible, font);
}

QLabel *DataInputField::createTextLabel(QWidget *parent, QRect rect, FieldDescribe *describe, QFont *font)
{
    auto *label = new QLabel(describe->entries.value(0), parent);
    label->setGeometry(rect);
    label->setAlignment(Qt::AlignHCenter);
    if (font)
        label->setFont(*font);
    label->show();
    return label;
}

void DataInputField::freeItems()
{
    // The boxes go before the parts, because they point to them; the lists are emptied so that
    // setValue() can fill them again.
    qDeleteAll(m_spinBoxes);
    m_spinBoxes.clear();
    qDeleteAll(m_labels);
    m_labels.clear();
    delete m_unitLabel;
    m_unitLabel = nullptr;
    qDeleteAll(m_rects);
    m_rects.clear();
    qDeleteAll(m_container.fields);
    m_container.fields.clear();
}

void DataInputField::reset()
{
    for (SpinBox *box : std::as_const(m_spinBoxes))
        box->reset();
}

void DataInputField::setValue(GenericValueRecord &record)
{
    freeItems();
    m_record = record;
    initContainer();
    // A copy, because createItems() takes a reference and deletes m_area before it reads the area.
    QRect area = m_area ? *m_area : QRect();
    createItems(area);
}

QString DataInputField::currentEntry(int index) const
{
    FieldDescribe *part = m_container.fields.at(index);
    return part->entries.value(part->pos);
}

int DataInputField::posOfType(int type) const
{
    for (FieldDescribe *part : m_container.fields)
        if (part->type == type)
            return part->pos;
    // A type without a part counts as position 0; getNewValue() relies on this for the seconds,
    // for which createTimeUnit() makes no part.
    return 0;
}

void DataInputField::getNewValue()
{
    QString text;
    switch (m_record.announcement) {
    case ZQUi::Value:
    case ZQUi::Percentage:
        for (int i = 0; i < m_container.fields.size(); ++i) {
            if (m_container.fields.at(i)->kind != 0)
                continue;
            text += currentEntry(i);
            // Leading zeros go as soon as another digit follows: 0, 4, 2 gives "42", and 0, 0, 0
            // gives "0".
            while (text.size() > 1 && text.startsWith(QLatin1Char('0')))
                text.remove(0, 1);
        }
        break;
    case ZQUi::Date: {
        // Undoes the offsets of createDateUnit(): year position 12 is 2024, month position 3 is
        // the fourth month. There the day digits 3 and 9 give 39 and so 30, while 0 and 0 give 1.
        const int year = posOfType(4) + 2012;
        const int month = posOfType(3) + 1;
        // A day beyond the month's end is the month's last day, so the value
        // stays a real date.
        const int day = qBound(1, 10 * posOfType(1) + posOfType(2), QDate(year, month, 1).daysInMonth());
        QDateTime now = QDateTime::currentDateTime();
        now.setDate(QDate(year, month, day));
        text = now.toString(m_record.format);
        break;
    }
    case ZQUi::Time: {
        // The digit boxes allow 29 as an hour, which is taken as 23.
        const int hours = qMin(23, 10 * posOfType(5) + posOfType(6));
        const int minutes = qMin(59, 10 * posOfType(7) + posOfType(8));
        const int seconds = qMin(59, 10 * posOfType(9) + posOfType(10));
        QDateTime now = QDateTime::currentDateTime();
        now.setTime(QTime(hours, minutes, seconds, 0));
        text = now.toString(m_record.format);
        break;
    }
    case ZQUi::ValueSpinBox:
        if (m_record.pattern.startsWith(GenericValueRecord::SelectionPrefix) && m_container.fields.size() == 1) {
            text = GenericValueRecord::textToValue(m_record, currentEntry(0));
        } else {
            // The digits are joined as they stand, so leading zeros remain, unlike for a plain
            // value: 0, 4, 2 gives "042".
            for (int i = 0; i < m_container.fields.size(); ++i)
                if (m_container.fields.at(i)->kind == 0)
                    text += currentEntry(i);
        }
        break;
    default:
        reportWidgetCritical(Source, "false",
                             QStringLiteral("unknown announcement %1").arg(int(m_record.announcement)));
        break;
    }
    // A fixed record keeps its value but is still emitted, so receivers get the old value after a
    // step.
    if (m_record.modifier != ZQUi::Fixed)
        m_record.value = text;
    emit getNewValue(m_record);
}
