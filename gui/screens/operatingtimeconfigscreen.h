// A new operating-time entry (see operatingtimes.h): seven weekday buttons
// (Monday first, checkable, any number at once) with their labels above,
// and the switch-on and switch-off time as two fields of digit wheels with
// "bis" between them. It takes no parameters.
//
// The bar holds its three actions from the start:
//   "Abbrechen" (ButtonExit)  closes with an empty result, stores nothing;
//   "Loeschen"  (ButtonExit1) clears the form (no weekday, both times
//                             00-00);
//   "OK"        (ButtonExit2) stores the entry and closes with
//                             {"ok": true, "id": its property id}; without
//                             any weekday, or with an end that is not after
//                             the start on the same day, the screen stays
//                             open, stores nothing, and a message says why;
//                             when the entry cannot be stored it closes
//                             with {"ok": false, "id": -1}.
//
// The entry's key is "operating_time/time_" with the index read as a
// number; when that key is taken, the next free number is used. The index
// is then set past the number used. Texts in the translation context
// "OperatingTimeConfigScreen".
//
// Event-loop thread only.
#pragma once

#include <QButtonGroup>
#include <QFont>
#include <QList>
#include <QRect>

#include "genericvaluerecord.h"
#include "menuentry.h"
#include "operativescreen.h"

class DataInputField;
class PropertyDatabase;
class QLabel;

class OperatingTimeConfigScreen : public OperativeScreen {
    Q_OBJECT

public:
    explicit OperatingTimeConfigScreen(QWidget *parent = nullptr);
    ~OperatingTimeConfigScreen() override;

    // Stores the entry shown (checked weekdays, the times last delivered)
    // and returns the property id of its key; -1 when nothing was stored
    // (no weekday, an end not after the start, no connector, no free
    // number, creation refused).
    int saveValuesInDatabase();

    // The checked weekdays as stored, e.g. "1:3:5"; empty for none.
    QString daysText() const;

    // Parts of the form, for the self-tests and the tests.
    QButtonGroup &weekdayButtons() { return m_buttons; }
    const QList<QLabel *> &weekdayLabels() const { return m_labels; }
    QLabel *untilLabel() const { return m_until; }
    DataInputField *onTimeField() const { return m_onField; }
    DataInputField *offTimeField() const { return m_offField; }
    const GenericValueRecord &onTimeRecord() const { return m_onRecord; }
    const GenericValueRecord &offTimeRecord() const { return m_offRecord; }
    QRect onTimeRect() const { return m_onRect; }
    QRect offTimeRect() const { return m_offRect; }

public slots:
    void getNewOnTime(GenericValueRecord &rec);
    void getNewOffTime(GenericValueRecord &rec);

protected slots:
    void on_ButtonExit_clicked();
    void on_ButtonExit1_clicked();
    void on_ButtonExit2_clicked();

private:
    void computeGeometry();
    void computeFieldsGeometry();
    void computeCheckButtonsGeometry();
    void computeLabelsGeometry();
    void initMembers();
    void createBoxes();
    void createLabels();
    void setBar();
    // True when the times form an interval of one day: both real times of
    // day, the end after the start.
    bool timesValid() const;
    // Keeps the screen open and says why in a message.
    void refuse(const QString &text);
    // A record of one time of the entry, at 00-00.
    static GenericValueRecord timeRecord();
    // A field over the rectangle (the field's widget placed there).
    DataInputField *createField(const QRect &rect, GenericValueRecord &record);

    QRect m_onRect;
    QRect m_untilRect;
    QRect m_offRect;
    QRect m_buttonRow;
    QRect m_labelRow;
    QList<QLabel *> m_labels;
    QFont m_smallFont;
    QFont m_largeFont;
    PropertyDatabase *m_db = nullptr;
    QLabel *m_until = nullptr;
    DataInputField *m_onField = nullptr;
    DataInputField *m_offField = nullptr;
    GenericValueRecord m_onRecord;
    GenericValueRecord m_offRecord;
    QList<MenuEntry> m_menu;
    QButtonGroup m_buttons;
};
