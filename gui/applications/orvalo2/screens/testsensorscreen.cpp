/*
 * Reads diagnostic properties from the controller and turns them into table rows. screenInit fills
 * the sensor list, builds the table and only then starts the timer, since a tick uses both. A
 * property is selected first and read afterwards, so the selection is state in the controller that
 * the methods here share, and none may rely on what another one left selected. Derived screens
 * reuse the protected steps and join in each tick through checkSetpoint. The rows last handed to
 * the table are kept, so that an unchanged tick causes no refill.
 */
#include "testsensorscreen.h"

#include <QDebug>
#include <QTimerEvent>
#include <QVariantList>

#include "autoconnectablebar.h"
#include "contentrealm.h"
#include "dcpvrocommand.h"
#include "icontextbutton.h"
#include "menubar.h"
#include "namevaluelistwidget.h"
#include "screengeometrymanager.h"
#include "screenmanager.h"

REGISTER_SCREEN(TestSensorScreen)

const QString TestSensorScreen::IconGood = QStringLiteral("icon:icons:INDIKATOR_GOOD.PNG");
const QString TestSensorScreen::IconWarn = QStringLiteral("icon:icons:INDIKATOR_WARN.PNG");
const QString TestSensorScreen::IconBad = QStringLiteral("icon:icons:INDIKATOR_BAD.PNG");
const QString TestSensorScreen::IconBitSet = QStringLiteral("icon:icons:INDIKATOR_GRAY.PNG");
const QString TestSensorScreen::IconBitClear = QStringLiteral("icon:icons:INDIKATOR_EMPTY.PNG");
const QString TestSensorScreen::NoValue = QStringLiteral("---");

namespace {

const QRect &GEO_FRAME()
{
    static const QRect value = (*ScreenGeometryManager::getInstance())(QRect(0, 0, 480, 181), false);
    return value;
}

// Codes 3 and 4 both give BAD for a row's own range. The 4 of checkSetpoint means something else
// and does not get here, because updateValues passes on only its codes 1 to 3. Other codes give an
// empty cell.
QString statusIcon(int code)
{
    switch (code) {
    case 1:
        return TestSensorScreen::IconGood;
    case 2:
        return TestSensorScreen::IconWarn;
    case 3:
    case 4:
        return TestSensorScreen::IconBad;
    default:
        return QString();
    }
}

// A parameter limit where the controller reports none.
void takeLimit(QString &limit, const QVariantMap &map, const char *key)
{
    const QString name = QString::fromLatin1(key);
    // The controller's limit wins: with "80" reported, an "okMax" of "70" is ignored; with none
    // reported, 70 is taken. An empty parameter sets no limit.
    if (limit.isEmpty() && map.contains(name) && !map.value(name).toString().isEmpty())
        limit = map.value(name).toString();
}

} // namespace

TestSensorScreen::TestSensorScreen(QWidget *parent) : OperativeScreen(parent)
{
    setObjectName(QStringLiteral("TestSensorScreen"));
}

TestSensorScreen::~TestSensorScreen() = default;

void TestSensorScreen::screenInit(const QVariantMap &params)
{
    BaseScreen::screenInit(params);
    initializeSensors(params);
    createValueList(GEO_FRAME(), 6);
    QList<MenuEntry> entries = MenuBar::createMenuEntryList(QStringLiteral("ButtonBack"));
    menuBar->setButtons(entries);
    // The unique connection keeps a repeated init from handling one press twice.
    connect(menuBar, qOverload<const QString &>(&AutoConnectableBar::buttonClicked), this,
            &TestSensorScreen::buttonClicked, Qt::UniqueConnection);
    startPolling();
}

void TestSensorScreen::createValueList(const QRect &frame, int rowsPerPage)
{
    ScreenGeometryManager &geometry = *ScreenGeometryManager::getInstance();
    const int left = Qt::AlignLeft | Qt::AlignVCenter;
    const int right = Qt::AlignRight | Qt::AlignVCenter;
    // The columns follow the order in which updateValues fills a row: label, value, unit, status.
    // Their shares add up to 100.
    const QList<ColData> columns{{left, 45, geometry(FontSize(1))},
                                 {right, 25, geometry(FontSize(7))},
                                 {left, 15, geometry(FontSize(7))},
                                 {left, 15, geometry(FontSize(7))}};
    valueList = new NameValueListWithNextButton(columns, centralArea);
    // Named for the self-tests, which page by name.
    valueList->leftButton()->setObjectName(QStringLiteral("ButtonPageLeft"));
    valueList->rightButton()->setObjectName(QStringLiteral("ButtonPageRight"));
    // Inside the content area, a few pixels clear of the button bar: the
    // design's frame reaches the bar's top on the small screen.
    valueList->setGeometry(frame & centralArea->rect().adjusted(0, 0, 0, -geometry.scaleY(4)));
    valueList->setMaxEntries(rowsPerPage);
    valueList->show();
}

void TestSensorScreen::startPolling()
{
    // A second call keeps the running timer, so there is one tick a second and not two. If no
    // timer could be started the id stays 0 and the next call tries again.
    if (m_timer == 0)
        m_timer = startTimer(1000);
    // Fills the table now instead of leaving it empty for the first second.
    updateValues();
}

void TestSensorScreen::timerEvent(QTimerEvent *event)
{
    // Timers of the base classes arrive here too and must be passed on.
    if (event->timerId() == m_timer)
        updateValues();
    else
        OperativeScreen::timerEvent(event);
}

int TestSensorScreen::checkSetpoint(const Sensor &)
{
    return 4;
}

// The pointer refers into the sensor list and holds only until that list changes. With several bit
// rows on one property, the first row is returned.
const TestSensorScreen::Sensor *TestSensorScreen::getSensor(const QString &propName) const
{
    for (const Sensor &sensor : sensors)
        if (sensor.propName == propName)
            return &sensor;
    return nullptr;
}

void TestSensorScreen::initializeSensors(const QVariantMap &params)
{
    DcpVroCommand *scanner = Scanner();
    for (const QVariant &element : params.value(QStringLiteral("sensors")).toList()) {
        const QVariantMap map = element.toMap();
        Sensor sensor;
        sensor.propName = map.value(QStringLiteral("propName")).toString();
        // A refused selection leaves the one before: its value and limits
        // are not this sensor's.
        GenericValueRecord description;
        // Starts as a failure, so a refused selection, which skips the read, also counts as
        // unread.
        int status = -1;
        int first = 0;
        if (scanner->chooseDiagnosticProperty(sensor.propName) == 0) {
            first = scanner->getDiagnosticPropertyValue(&status);
            description = scanner->getDiagnosticPropertyInformation();
        }
        bool ok = false;
        const int bit = map.value(QStringLiteral("bit")).toString().toInt(&ok);
        // A missing or unreadable text converts to 0, which would look like bit 0; the flag tells
        // them apart. Anything outside 0 to 31 becomes -1, the whole value, so the shift in
        // updateValues stays within the 32-bit word.
        sensor.bit = ok && bit >= 0 && bit <= 31 ? bit : -1;
        if (description.unit.isEmpty())
            description.unit = map.value(QStringLiteral("valueUnit")).toString();
        takeLimit(description.alarmLow, map, "okMin");
        takeLimit(description.alarmHigh, map, "okMax");
        takeLimit(description.warnLow, map, "warnMin");
        takeLimit(description.warnHigh, map, "warnMax");
        // The controller's values are integers, also when its description
        // could not be read: the parameters' limits judge them all the same.
        description.numberType = 1;
        description.label = map.value(QStringLiteral("txt")).toString();
        // Replaces whatever value came with the description when the read itself failed.
        if (status != 0)
            description.value = NoValue;
        sensor.record = description;
        sensors.append(sensor);
        qDebug().nospace() << "Initial: name=" << sensor.propName << " val=" << (status == 0 ? first : 0) << "W"
                           << description.warnLow << "," << description.warnHigh << "  A" << description.alarmLow << ","
                           << description.alarmHigh;
        qDebug().nospace() << "Initial: name=" << sensor.propName << ": " << description.label;
    }
}

// Builds all rows anew from the controller's values, lets checkSetpoint override the status, and
// hands the rows to the table only when a cell differs from the last time.
void TestSensorScreen::updateValues()
{
    qDebug() << Q_FUNC_INFO;
    DcpVroCommand *scanner = Scanner();
    QString lastName;
    bool first = true;
    QString valueText;
    bool failed = false;
    QList<NameValue> rows;
    for (Sensor &sensor : sensors) {
        // Only neighbouring rows share a read: properties A, A, B, A cause three reads. The flag
        // is needed because an empty name in the first row would equal the still empty lastName
        // and go unread.
        if (first || sensor.propName != lastName) {
            first = false;
            int status = -1;
            int value = 0;
            if (scanner->chooseDiagnosticProperty(sensor.propName) == 0)
                value = scanner->getDiagnosticPropertyValue(&status);
            failed = status != 0;
            valueText = failed ? NoValue : QString::number(value);
            lastName = sensor.propName;
        }
        // A fixed record keeps its own value; the others take the text just read or the "no value"
        // mark.
        if (sensor.record.modifier != ZQUi::Fixed)
            sensor.record.value = valueText;
        const QString &text = sensor.record.value;
        QString valueCell;
        QString statusCell;
        // Tested before the bit, so a row that could not be read does not look like a cleared bit.
        if (failed) {
            valueCell = NoValue;
            statusCell = IconBad;
        } else if (sensor.bit < 0) {
            valueCell = text;
            statusCell = statusIcon(sensor.record.range());
        } else {
            // Unsigned, so that a negative value shifts as a plain bit pattern. With the value 10
            // (binary 1010), bit 3 shows as set and bit 2 as clear.
            const quint32 word = quint32(text.toInt());
            valueCell = (word >> sensor.bit) & 1u ? IconBitSet : IconBitClear;
        }
        // Asked after the row's own status is known, so a code of 1 to 3 replaces it, and gives a
        // bit row the status cell it otherwise leaves empty.
        const int code = checkSetpoint(sensor);
        if (code >= 1 && code <= 3)
            statusCell = statusIcon(code);
        // With the row's cells, for the self-tests.
        qDebug().noquote().nospace() << "Value: \"" << text << "\" (hex)" << QString::number(text.toInt(), 16)
                                     << " Bit " << sensor.bit << ", row " << sensor.propName << " | " << valueCell
                                     << " | " << statusCell;
        rows.append(NameValue{{sensor.record.label, valueCell, sensor.record.unit, statusCell}});
    }
    // The list refills every label: only a change is handed on.
    bool same = rows.size() == m_shown.size();
    // Stops at the first difference, and does not start when the row counts differ, so both lists
    // are indexed within range.
    for (qsizetype i = 0; same && i < rows.size(); ++i)
        same = rows.at(i).values == m_shown.at(i).values;
    // Without the flag an empty sensor list would equal the empty initial rows, and the table
    // would not be set even once.
    if (same && m_filled)
        return;
    m_shown = rows;
    m_filled = true;
    ++m_refills;
    valueList->setList(rows);
}

void TestSensorScreen::refreshSensorInformation()
{
    DcpVroCommand *scanner = Scanner();
    for (Sensor &sensor : sensors) {
        // After a refused selection the information would describe the property chosen before, so
        // this sensor keeps its limits.
        if (scanner->chooseDiagnosticProperty(sensor.propName) != 0)
            continue;
        const GenericValueRecord description = scanner->getDiagnosticPropertyInformation();
        GenericValueRecord &r = sensor.record;
        // Just the limits are handed over; label, unit and value of the row stay.
        r.setWarnLimits(description.warnLow, description.warnHigh);
        r.setAlarmLimits(description.alarmLow, description.alarmHigh);
        qDebug().nospace() << "refreshSensorInformation"
                           << " name=" << sensor.propName << " W" << r.warnLow << "," << r.warnHigh << "  A"
                           << r.alarmLow << "," << r.alarmHigh;
    }
}

void TestSensorScreen::buttonClicked(QString button)
{
    if (button == QLatin1String("ButtonBack"))
        closeScreen(QVariantMap());
}
