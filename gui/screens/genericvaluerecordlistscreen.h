// The record list screen "GenericValueRecordListScreen": a paged table of
// value records, label on the left and value text on the right.
// Parameters:
//   "records"     records taken as passed; they come first,
//   "groups"      property groups: every key of each gives one row,
//   "keys"        property keys, one row each; "key?enable" takes the row
//                 only when the enable key's value is a non-zero integer,
//   "useredit"    lowest user level that gets the "Bearbeiten" button,
//   "indexed"     above 0: key rows' labels are numbered 1, 2, ...,
//   "nolabels"    above 0: the label column stays empty,
//   "maxEntries"  above 0: rows per page.
// "Bearbeiten" opens the record editor on the rows; its answer is taken back
// row by row, paired by record id (rows without one by their order), so a
// row the editor leaves out keeps its value. "Ok" closes with "records",
// "changedRecords" (rows whose value differs from their own start value)
// and "button". The screen never writes the property database itself.
//
// Texts in the translation context "GenericValueRecordListScreen".
// Event-loop thread only.
#pragma once

#include <QList>
#include <QStringList>

#include "genericvaluerecord.h"
#include "operativescreen.h"

class NameValueListWidget;

class GenericValueRecordListScreen : public OperativeScreen {
    Q_OBJECT

public:
    explicit GenericValueRecordListScreen(QWidget *parent = nullptr);

    void screenInit(const QVariantMap &params) override;
    void screenChildClosed(const QVariantMap &result) override;

    const QList<GenericValueRecord> &records() const { return m_records; }
    NameValueListWidget *listWidget() const { return m_list; }

    // Rebuilds the widget's rows from the records.
    void init();

public slots:
    virtual void buttonClicked(const QString &id);

private:
    // The row of `from` that pairs with row `row` of `to`: the same id, or
    // for a row without id the one at the same place among those without.
    static int partnerOf(const QList<GenericValueRecord> &to, int row, const QList<GenericValueRecord> &from);

    QList<GenericValueRecord> m_records;
    QList<GenericValueRecord> m_start;
    NameValueListWidget *m_list = nullptr;
    bool m_labelsHidden = false;
};
