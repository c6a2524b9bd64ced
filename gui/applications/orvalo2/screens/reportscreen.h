// The controller's report, "ReportScreen": the report text (INI, fetched
// once when the screen opens) in a scrollable read-only view below the info
// line, and one export per opening.
//
// "Exportieren" writes the text (Latin-1) into the controller's log folder
// as "/opt/log/vro.report.00<n>", n counting 1 to 9 and round again for the
// whole run, and is then disabled; an export that the controller refuses
// is told by a message and the button stays enabled. "OK" closes with an
// empty result.
//
// Texts in the translation context "ReportScreen". Event-loop thread only.
#pragma once

#include "operativescreen.h"

class TextEditWidget;

class ReportScreen : public OperativeScreen {
    Q_OBJECT

public:
    explicit ReportScreen(QWidget *parent = nullptr);

    void screenInit(const QVariantMap &params) override;

    TextEditWidget *textView() const { return m_view; }

    // The number of the next export, 1 to 9 and round again; shared by all
    // report screens of the run.
    static int REPORT_COUNT();

protected slots:
    void on_ButtonExit_clicked();
    void on_ButtonExport_clicked();

private:
    QString m_report;
    TextEditWidget *m_view = nullptr;
};
