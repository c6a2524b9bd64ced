/*
 * Builds a form for one weekly operating time and turns it into a property in the database. The
 * constructor computes all rectangles and fonts and then creates the widgets from them. While the
 * form is open, the two time fields deliver their values into m_onRecord and m_offRecord, and the
 * weekday buttons hold their own state. OK checks both, and saveValuesInDatabase() joins them into
 * one text, finds a free key, creates the property and moves the index on. The closing result
 * tells the screen below which property to show.
 */
#include "operatingtimeconfigscreen.h"

#include <QDebug>
#include <QFontMetrics>
#include <QIcon>
#include <QLabel>
#include <QPushButton>

#include "abstractconnector.h"
#include "datainputfield.h"
#include "guialarmobserver.h"
#include "menubar.h"
#include "operatingtimes.h"
#include "propertydatabase.h"
#include "screengeometrymanager.h"
#include "screenmanager.h"

REGISTER_SCREEN(OperatingTimeConfigScreen)

namespace {

const char *const Source = "screens/OperatingTimeConfigScreen";

// How many numbers after the index are tried when the index's key is
// taken (the index was set back, or an entry was added by hand).
const int FreeNumberTries = 1000;

// Design geometry of the 480x272 screen (left, top, right, bottom).
const QRect OnTimeDesign(QPoint(23, 140), QPoint(187, 220));
const QRect OffTimeDesign(QPoint(293, 140), QPoint(457, 220));
const QPoint UntilDesign(193, 170);
const int UntilWidthDesign = 100;
// The day boxes are as high as the layout's smallest buttons (two design
// pixels more than the row of the design), so a finger hits them.
const QRect ButtonRowDesign(QPoint(23, 103), QSize(436, ScreenGeometryManager::SmallestTouchSideDesign));
const QPoint LabelRowDesign(23, 90);
const int LabelRowWidthDesign = 436;

} // namespace

// The order matters: initMembers() places the widgets with the rectangles and fonts that
// computeGeometry() sets, so a rectangle used there must be computed before it.
OperatingTimeConfigScreen::OperatingTimeConfigScreen(QWidget *parent) : OperativeScreen(parent)
{
    setObjectName(QStringLiteral("OperatingTimeConfigScreen"));
    setBar();
    computeGeometry();
    initMembers();
}

OperatingTimeConfigScreen::~OperatingTimeConfigScreen() = default;

void OperatingTimeConfigScreen::setBar()
{
    // A new entry can be cancelled, cleared and stored from the start: OK
    // says what is missing when the form is not complete.
    m_menu.clear();
    m_menu.append(MenuEntry(QStringLiteral("ButtonExit"), tr("Abbrechen"), QString()));
    m_menu.append(MenuEntry(QStringLiteral("ButtonExit1"), tr("Loeschen"), QString()));
    m_menu.append(MenuEntry(QStringLiteral("ButtonExit2"), tr("OK"), QString()));
    menuBar->setButtons(m_menu);
}

void OperatingTimeConfigScreen::computeGeometry()
{
    const ScreenGeometryManager &geo = *geometryManager;
    // Both fonts are set before the rectangles, because the height of the "bis" label and of the
    // weekday labels is measured from them.
    m_largeFont = QFont(font().family(), geo(FontSize(8)));
    m_smallFont = QFont(font().family(), geo(FontSize(6)));
    computeFieldsGeometry();
    computeCheckButtonsGeometry();
    computeLabelsGeometry();
}

void OperatingTimeConfigScreen::computeFieldsGeometry()
{
    const ScreenGeometryManager &geo = *geometryManager;
    m_onRect = geo(OnTimeDesign, false);
    m_offRect = geo(OffTimeDesign, false);
    // As high as a line of the font, so that no letter is cut off.
    m_untilRect = QRect(geo(UntilDesign, false),
                        QSize(geo.scaleX(UntilWidthDesign), QFontMetrics(m_smallFont).height()));
}

void OperatingTimeConfigScreen::computeCheckButtonsGeometry()
{
    m_buttonRow = (*geometryManager)(ButtonRowDesign, false);
}

void OperatingTimeConfigScreen::computeLabelsGeometry()
{
    const ScreenGeometryManager &geo = *geometryManager;
    m_labelRow = QRect(geo(LabelRowDesign, false),
                       QSize(geo.scaleX(LabelRowWidthDesign), QFontMetrics(m_largeFont).height()));
}

GenericValueRecord OperatingTimeConfigScreen::timeRecord()
{
    GenericValueRecord record;
    record.announcement = ZQUi::Time;
    record.initAnnouncement();
    // A fixed record keeps the value it has; any other starts at zero, so a time the user never
    // touches still has a value when OK is pressed.
    if (record.modifier != ZQUi::Fixed)
        record.value = OperatingTimes::zeroTime();
    record.format = OperatingTimes::timeFormat();
    return record;
}

DataInputField *OperatingTimeConfigScreen::createField(const QRect &rect, GenericValueRecord &record)
{
    // The field lays its wheels out inside its own widget: it gets the
    // rectangle's size at the rectangle's place, grown to hold every wheel.
    auto *field = new DataInputField(this, QRect(QPoint(0, 0), rect.size()), record, &m_smallFont, false);
    // QRect::right() and bottom() name the last pixel inside, hence the added one. If the
    // rectangle is 165 wide and the wheels reach x = 169, the field becomes 170 wide. The size
    // only grows: wheels smaller than the rectangle leave it as it is, and so does a field without
    // visible children.
    const QRect wheels = field->childrenRect();
    QSize size = rect.size();
    if (!wheels.isNull())
        size = size.expandedTo(QSize(wheels.right() + 1, wheels.bottom() + 1));
    field->setGeometry(QRect(rect.topLeft(), size));
    field->show();
    return field;
}

void OperatingTimeConfigScreen::initMembers()
{
    m_db = PropertyDatabase::getInstance();

    m_offRecord = timeRecord();
    m_offField = createField(m_offRect, m_offRecord);
    connect(m_offField, qOverload<GenericValueRecord &>(&DataInputField::getNewValue), this,
            &OperatingTimeConfigScreen::getNewOffTime);

    m_onRecord = timeRecord();
    m_onField = createField(m_onRect, m_onRecord);
    connect(m_onField, qOverload<GenericValueRecord &>(&DataInputField::getNewValue), this,
            &OperatingTimeConfigScreen::getNewOnTime);

    m_until = new QLabel(tr("bis"), this);
    m_until->setGeometry(m_untilRect);
    m_until->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_until->setFont(m_smallFont);

    createBoxes();
    createLabels();
}

void OperatingTimeConfigScreen::createBoxes()
{
    QIcon icon;
    icon.addFile(QStringLiteral("icons:AKTIVIERT_NEIN.PNG"), QSize(), QIcon::Normal, QIcon::Off);
    icon.addFile(QStringLiteral("icons:ERFOLGREICH_JA.PNG"), QSize(), QIcon::Normal, QIcon::On);
    // Several days may be checked at once. An exclusive group would also refuse to uncheck its
    // checked button, which clearing the form needs.
    m_buttons.setExclusive(false);

    const int h = m_buttonRow.height();
    const int width = (*geometryManager)(AREA_SCREEN).width();
    // The Thursday box is centred on the screen, and three boxes with equal gaps go to each side
    // of it. With a screen width of 480, a left edge of 23 and boxes of 32, mid is 224 and gap is
    // (224 - 23 - 96) / 3 = 35, so the boxes start at 23, 90, 157, 224, 291, 358 and 425. Counting
    // the right half from mid keeps the rounding of the left half out of it.
    const int mid = int((width - h) * 0.5);
    const int gap = (mid - m_buttonRow.left() - 3 * h) / 3;
    static const char *const names[] = {"ButtonMo", "ButtonDi", "ButtonMi", "ButtonDo",
                                        "ButtonFr", "ButtonSa", "ButtonSo"};
    for (int i = 0; i < 7; ++i) {
        auto *button = new QPushButton(this);
        button->setObjectName(QString::fromLatin1(names[i]));
        button->setAutoExclusive(false);
        button->setIcon(icon);
        button->setCheckable(true);
        button->setFont(m_smallFont);
        int x;
        if (i < 3)
            x = m_buttonRow.left() + i * (gap + h);
        else if (i == 3)
            x = mid;
        else
            x = mid + (i - 3) * (gap + h);
        button->setGeometry(x, m_buttonRow.top(), h, h);
        // The group id is the weekday counted from 0 for Monday; daysText() relies on this and
        // adds one.
        m_buttons.addButton(button, i);
    }
}

void OperatingTimeConfigScreen::createLabels()
{
    const QString texts[] = {tr("Mo"), tr("Di"), tr("Mi"), tr("Do"), tr("Fr"), tr("Sa"), tr("So")};
    const int h = m_buttonRow.height();
    // The width left over by seven boxes is shared among six gaps. For a row of 436 and boxes of
    // 32 this gives 212 / 6 = 35, and a step of 67, the same as for the boxes. The two rows are
    // computed separately, so a change to one layout must be made in the other as well.
    const int step = (m_buttonRow.right() - m_buttonRow.left() - 7 * h + 1) / 6 + h;
    for (int i = 0; i < 7; ++i) {
        auto *label = new QLabel(texts[i], this);
        label->setFont(m_largeFont);
        label->setGeometry(m_labelRow.left() + i * step, m_labelRow.top(), h, m_labelRow.height());
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        m_labels.append(label);
    }
}

// The record is the only source for the start time when the entry is stored; the field itself is
// not asked again. getNewOffTime() does the same for the end.
void OperatingTimeConfigScreen::getNewOnTime(GenericValueRecord &rec)
{
    m_onRecord = rec;
}

void OperatingTimeConfigScreen::getNewOffTime(GenericValueRecord &rec)
{
    m_offRecord = rec;
}

// Days are numbered from 1 for Monday, in ascending order. With Monday, Wednesday and Friday
// checked the loop yields "1:3:5:", and the last colon is cut off. With no day checked the text is
// empty and chop() leaves it so.
QString OperatingTimeConfigScreen::daysText() const
{
    QString days;
    for (int i = 1; i <= 7; ++i) {
        const QAbstractButton *button = m_buttons.button(i - 1);
        if (button && button->isChecked())
            days += QString::number(i) + QLatin1Char(':');
    }
    days.chop(1);
    return days;
}

// Every check comes before the first write, and the index is written last, so each return of -1
// leaves the index as it was. The form is checked here too, because the method is public and can
// be called without the OK button.
int OperatingTimeConfigScreen::saveValuesInDatabase()
{
    const QString days = daysText();
    if (days.isEmpty()) {
        qWarning() << "OperatingTimeConfigScreen: no weekday chosen, nothing stored";
        return -1;
    }
    if (!timesValid()) {
        qWarning().noquote() << "OperatingTimeConfigScreen: the end" << m_offRecord.value << "is not after the start"
                             << m_onRecord.value << "; nothing stored";
        return -1;
    }
    // The point separates days from times, since colons occur on both sides of it.
    // OperatingTimeOwerSetter splits the value at the first point, so the days must never contain
    // one.
    const QString value = days + QLatin1Char('.') + m_onRecord.value + QLatin1Char(':') + m_offRecord.value;

    GenericValueRecord index = m_db->find(OperatingTimes::indexKey());
    bool ok = false;
    const quint64 first = index.value.toULongLong(&ok, 10);
    if (!ok) {
        printCritical(Source, __LINE__, "ok", "value of index %s corrupted", index.value.toUtf8().constData());
    }
    // An index that is not a decimal number is reported but does not stop the entry: the search
    // then starts at 0 and steps over the keys in use.
    const quint64 start = ok ? first : 0;

    AbstractConnector *connector = AbstractConnector::instance(OperatingTimes::connectorName());
    if (!connector) {
        qCritical().noquote() << QStringLiteral("Connector %1 does not exist. Cannot insert operation-times to DB.")
                                     .arg(OperatingTimes::connectorName());
        return -1;
    }

    // The key of the index, or the next free number after it: an entry
    // never replaces nor loses against one that is there already.
    QString key;
    // With an index of 4 and the keys for 4 and 5 taken, the third try finds 6 free. The entry
    // gets number 6 and the index becomes 7. A negative id is the sign that a key is free.
    quint64 number = start;
    for (int tries = 0; tries < FreeNumberTries; ++tries, ++number) {
        const QString candidate = OperatingTimes::entryKeyPrefix() + QString::number(number);
        if (m_db->id(candidate) < 0) {
            key = candidate;
            break;
        }
    }
    if (key.isEmpty()) {
        printCritical(Source, __LINE__, "free key", "no free entry number from %llu on",
                      static_cast<unsigned long long>(start));
        return -1;
    }
    if (number != start)
        qWarning().noquote() << "OperatingTimeConfigScreen: key"
                             << OperatingTimes::entryKeyPrefix() + QString::number(start)
                             << "exists already, the new entry is" << key;
    if (!connector->createNewProperty(key, value)) {
        qCritical().noquote() << "OperatingTimeConfigScreen: the connector" << OperatingTimes::connectorName()
                              << "did not insert" << key << "; nothing stored";
        return -1;
    }

    // Only a successful creation moves the index, so a refused one uses up no number. The new
    // value is one past the number used, not past the old index, which spares the next entry the
    // same search. A fixed index keeps its value, and later entries search from there again.
    if (index.modifier != ZQUi::Fixed)
        index.value = QString::number(number + 1);
    m_db->update(index);
    // The id is looked up only now, because the key had none before the property was created.
    return m_db->id(key);
}

void OperatingTimeConfigScreen::on_ButtonExit_clicked()
{
    // The empty result has no "ok", which OperatingTimeOwerSetter reads as false, so it adds no
    // boxes.
    closeScreen(QVariantMap());
}

void OperatingTimeConfigScreen::on_ButtonExit1_clicked()
{
    for (QAbstractButton *button : m_buttons.buttons())
        button->setChecked(false);
    m_onField->reset();
    m_offField->reset();
    // The fields show 00:00 now: OK stores what they show.
    if (m_onRecord.modifier != ZQUi::Fixed)
        m_onRecord.value = OperatingTimes::zeroTime();
    if (m_offRecord.modifier != ZQUi::Fixed)
        m_offRecord.value = OperatingTimes::zeroTime();
}

bool OperatingTimeConfigScreen::timesValid() const
{
    // The comparison is strict: 08:00 to 08:00 is refused as well as 22:00 to 06:00. A text that
    // yields no valid time also fails, whichever of the two it is.
    const QTime on = OperatingTimes::parseTime(m_onRecord.value);
    const QTime off = OperatingTimes::parseTime(m_offRecord.value);
    return on.isValid() && off.isValid() && on < off;
}

void OperatingTimeConfigScreen::refuse(const QString &text)
{
    openScreen(QStringLiteral("MessageScreen"),
               {{QStringLiteral("importance"), 6},
                {QStringLiteral("text"), text},
                {QStringLiteral("buttons"), QStringList{QString(), QString(), QStringLiteral("ButtonOk")}}});
}

void OperatingTimeConfigScreen::on_ButtonExit2_clicked()
{
    // saveValuesInDatabase() makes the same two checks but answers only with -1, for which this
    // screen closes. Checking here first lets the user read the reason and correct the form.
    if (daysText().isEmpty()) {
        // Such an entry could never be deleted from the list.
        refuse(tr("Bitte mindestens einen Wochentag auswaehlen."));
        return;
    }
    if (!timesValid()) {
        // An operating time lies within one day: the week overview has no
        // place for one that runs past midnight.
        refuse(tr("Die Endzeit muss nach der Startzeit am selben Tag liegen (spaetestens 23:59)."));
        return;
    }
    // With days and times already checked, a negative id here means that there was no connector,
    // no free number, or that the connector did not create the property.
    const int id = saveValuesInDatabase();
    if (id < 0) {
        closeScreen({{QStringLiteral("ok"), false}, {QStringLiteral("id"), -1}});
        return;
    }
    closeScreen({{QStringLiteral("ok"), true}, {QStringLiteral("id"), id}});
}
