// The walk that edits one scan mode, registered as "ScannerModeEditWorkflow".
// It shows nothing itself: for each parameter group of the mode metadata it
// opens "GenericValueRecordScreen" with one record per parameter (label,
// kind, pattern, limits, unit and the mode's value) and writes the values
// that come back into its own copy of the mode ("mode").
//
// Users below "userMinForHidden" (3 when missing) walk the visible groups
// with their visible parameters, the others every group. The record
// screen's Back and Forward move between the groups; "ButtonSave" closes
// the walk with {"ok": true, "mode": the edited mode}, "ButtonAbort" and
// "ButtonOk" close it with an empty map. With "readOnly" no page offers
// "ButtonSave" and every page is read-only. Without any group (the
// metadata could not be read) a notice is shown, and its close ends the
// walk with an empty map.
//
// Event-loop thread only.
#pragma once

#include <QList>

#include "genericvaluerecord.h"
#include "modeparam.h"
#include "operativescreen.h"
#include "scanmode.h"

class ScannerModeEditWorkflow : public OperativeScreen {
    Q_OBJECT

public:
    explicit ScannerModeEditWorkflow(QWidget *parent = nullptr);

    QString getScreenHeadline() const override;
    void screenInit(const QVariantMap &params) override;
    void screenChildClosed(const QVariantMap &result) override;

    // The records of one parameter group of the mode, as the record screen
    // gets them.
    static QList<GenericValueRecord> recordsOf(const QList<ModeParam> &params, const ScanMode &mode);
    // Writes the values of the records back into the mode, parameter by
    // parameter.
    static void writeBack(const QList<GenericValueRecord> &records, const QList<ModeParam> &params, ScanMode &mode);

private:
    void nextScreen();
    QList<ModeParam> groupParams() const;

    ScanMode mode;
    int numOfGroups = 0;
    int ixGroup = 0;
    int userLevel = 0;
    int userMinForHidden = 3;
    bool readOnly = false;
};
