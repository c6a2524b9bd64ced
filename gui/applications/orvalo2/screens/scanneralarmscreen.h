// The scanner's alarm screen, "ScannerAlarmScreen": the active messages of
// ActiveMessageScreen, following the controller's state (SystemState) as
// well.
//
// In an error state (100 to 200) "ButtonOk" reads "Recover" and sends the
// controller's recovery (service action 101); the screen stays and follows
// the state. "Einstellungen" (enabled only in an error state) closes every
// screen down to the start screen and has it open the service menu without
// connecting. Outside an error state "ButtonOk" reads "OK" and closes. With
// no alarm listed the screen closes itself outside an error state and shows
// "Unbekannter Zustand" (warning look) in one.
//
// A recovery that is not taken is checked with a read of the controller:
// when that fails too the link is gone and the program ends with status -1
// (the device restarts it); a refusal (another client holds the scanner)
// is told in the screen's text, which shows the alarm again at the next
// change, and the screen stays.
//
// Texts in the translation context "ScannerAlarmScreen". Event-loop thread
// only: the state arrives through the database's queued change signal.
#pragma once

#include "alarmscreen.h"

class ScannerAlarmScreen : public ActiveMessageScreen {
    Q_OBJECT

public:
    explicit ScannerAlarmScreen(QWidget *parent = nullptr);

    void screenInit(const QVariantMap &params) override;
    // The base names "ButtonOk" anew; the state decides it here.
    void changeLanguage() override;
    void appendButton(QList<MenuEntry> &buttons) override;
    void checkState() override;

public slots:
    void buttonClicked(const QString &id) override;

protected slots:
    void firmwareValueChanged(int dbid);
    void on_ButtonSettings_clicked();

private:
    void recover();

    bool m_closing = false;
};
