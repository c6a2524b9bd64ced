// Date and time of the device, "DateTimeSettingScreen": a list of two
// entries, "Datum" and "Uhrzeit". Each opens "SpinBoxScreen" on a copy of
// the record of the property "variables/SetDateTime" (of the kind Date or
// Time, starting from the current date and time in the record's format);
// a confirmed, valid value is written back to that property. The property
// is a request: nothing here sets a clock, the part of the application
// that watches it reads the value with the record's own format and applies
// it. A value the record rejects is reported ("Wert fuer %1 ist
// ungueltig") and not stored. Without the property a tap says so and opens
// nothing.
//
// "ButtonBack" closes this screen, "ButtonHome" every screen above the
// nearest one marked "home"; both with an empty result.
//
// Texts in the context "DateTimeSettingScreen". Event-loop thread only.
#pragma once

#include <QList>

#include "operativescreen.h"

class ScrollList;

// The id of "variables/SetDateTime", looked up until the key is there and
// then kept for the life of the program; -1 while it is missing.
int ID_SETTIMEDATE();

class DateTimeSettingScreen : public OperativeScreen {
    Q_OBJECT

public:
    explicit DateTimeSettingScreen(QWidget *parent = nullptr);

    void screenChildClosed(const QVariantMap &result) override;

    ScrollList *list() const { return m_list; }

public slots:
    void buttonClicked(int index);

protected slots:
    void on_ButtonBack_clicked();
    void on_ButtonHome_clicked();

private:
    void initMembers();

    ScrollList *m_list = nullptr;
    // One per list entry: 1 date, 2 time.
    QList<int> m_kinds;
};
