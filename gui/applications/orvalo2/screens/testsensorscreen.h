// The technician's live view of the scanner's sensors, registered as
// "TestSensorScreen": a paged table (text, value, unit, status indicator)
// of the controller's diagnostic properties listed in the parameter
// "sensors", read once a second.
//
// "sensors" is a list of maps, one per row: "propName" (module and
// property, "STATISTIC.TransportRun_mm"), "txt" (row text, "TXT_" keys
// translated), "bit" (0 to 31: the row shows that bit of the value as a
// lit or an empty indicator; else the whole value), "valueUnit", and the
// limits "okMin", "okMax" (alarm) and "warnMin", "warnMax" (warning),
// each used where the controller reports none. A value beyond an alarm
// limit shows the BAD indicator, beyond a warning limit WARN, else GOOD; a
// row without limits has no status. A property that cannot be selected or
// read shows "---" with the BAD indicator. The values are integers.
//
// Each tick selects and reads a property once for a run of consecutive
// rows on it (several bits of one status word). "ButtonBack" closes the
// screen with an empty result.
//
// Event-loop thread only; the controller calls block it.
#pragma once

#include <QList>
#include <QRect>
#include <QString>

#include "genericvaluerecord.h"
#include "namevaluelistwidget.h"
#include "operativescreen.h"

class TestSensorScreen : public OperativeScreen {
    Q_OBJECT

public:
    struct Sensor {
        QString propName;
        int bit = -1;
        GenericValueRecord record;
    };

    explicit TestSensorScreen(QWidget *parent = nullptr);
    ~TestSensorScreen() override;

    void screenInit(const QVariantMap &params) override;
    // The status code of a row that overrides its own: 1 GOOD, 2 WARN,
    // 3 BAD; any other code keeps the row's status (always 4 here).
    virtual int checkSetpoint(const Sensor &sensor);

    // The first sensor on the property (exact name), or null.
    const Sensor *getSensor(const QString &propName) const;
    const QList<Sensor> &sensorList() const { return sensors; }
    NameValueListWithNextButton *table() const { return valueList; }
    // How often a tick changed the table.
    int refills() const { return m_refills; }

    // The indicator texts of the table's cells.
    static const QString IconGood;
    static const QString IconWarn;
    static const QString IconBad;
    static const QString IconBitSet;
    static const QString IconBitClear;
    // The value shown for a property that could not be read.
    static const QString NoValue;

public slots:
    void buttonClicked(QString button);

protected:
    void timerEvent(QTimerEvent *event) override;

    // The sensors of the parameter "sensors", with the controller's
    // descriptions and limits.
    void initializeSensors(const QVariantMap &params);
    // One polling tick: reads the values and refills the table.
    void updateValues();
    // Every sensor takes over the limits that the controller reports now.
    void refreshSensorInformation();
    // The table at the design rectangle with the rows per page.
    void createValueList(const QRect &frame, int rowsPerPage);
    // The repeating 1000 ms tick, and one tick at once.
    void startPolling();

    QList<Sensor> sensors;
    NameValueListWithNextButton *valueList = nullptr;

private:
    int m_timer = 0;
    QList<NameValue> m_shown;
    bool m_filled = false;
    int m_refills = 0;
};
