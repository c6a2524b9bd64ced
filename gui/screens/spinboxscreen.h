// The spin-box input screen "SpinBoxScreen": one typed value (numbers,
// dates, times, choices) entered part by part with up and down arrows.
// Parameters:
//   "key"                  a property key: the screen edits a copy of its
//                          record (an unknown key gives the empty record,
//                          id -1); "record" is then not read,
//   "record"               the GenericValueRecord to edit otherwise,
//   "doNotSaveToDatabase"  true: "OK" stores nothing,
//   "screenheadline"       the headline; the record's label without it.
// "OK" stores a valid value of a record the database holds (id not -1) and
// closes with {"record": the edited record, "ok": true, "button":
// "ButtonOk"}, also for an invalid value, which the opener judges;
// "Abbrechen" closes with nothing. Every change of the value is signalled
// at once (valueChanged), for openers that apply it live.
//
// Texts in the translation context "SpinBoxScreen"; the value's name in
// "TransCommon". Event-loop thread only.
#pragma once

#include <QRect>

#include "genericvaluerecord.h"
#include "operativescreen.h"

class DataInputField;
class QLabel;

class SpinBoxScreen : public OperativeScreen {
    Q_OBJECT

public:
    explicit SpinBoxScreen(QWidget *parent = nullptr);

    void screenInit(const QVariantMap &params) override;
    QString getScreenHeadline() const override;

    // The record as the opener gave it (or as the database holds it).
    const GenericValueRecord &record() const { return m_record; }
    DataInputField *inputField() const { return m_input; }
    QLabel *nameLabel() const { return m_name; }

    // A label on the content area in the screen's font family at the font
    // size step, the common translation of the text, centred across the
    // rectangle's width with its baseline on the rectangle's top line.
    QLabel *createLabel(const QRect &rect, const QString &text, int fontSize);

signals:
    void valueChanged(GenericValueRecord &record);

public slots:
    void getNewValue(GenericValueRecord &record);
    void on_ButtonAbort_clicked();
    void on_ButtonOk_clicked();

private:
    GenericValueRecord m_record;
    DataInputField *m_input = nullptr;
    QLabel *m_name = nullptr;
};
