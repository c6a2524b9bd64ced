// The normal working screen: the status bar carries two buttons,
//   "ButtonHelp"      "Help"; opens the help screen with the screen's help
//                     text key (getHelpText); disabled without one,
//   "ButtonMessages"  "Messages", or "Messages (n)" with the number of
//                     alarms held; disabled without alarms; shows the
//                     alarm screen.
// Both are made anew by every changeLanguage (after screenInit and after
// each language switch). Every operative screen follows the alarm
// container, so each one on the stack, shown or not, keeps its count
// current. Texts in the translation context "OperativeScreen".
//
// Event-loop thread only; alarm changes from other threads arrive queued.
#pragma once

#include "basescreen.h"
#include "guialarmobserver.h"

class GuiAlarmElement;

class OperativeScreen : public BaseScreen {
    Q_OBJECT

public:
    explicit OperativeScreen(QWidget *parent = nullptr);

    void changeLanguage() override;

public slots:
    // Recounts the alarms for the messages button; the arguments are not
    // used (the element may be gone by the time a queued call arrives).
    void updateAlarmCount(ALARM_EVENT event, GuiAlarmElement *element);

protected slots:
    void on_ButtonHelp_clicked();
    void on_ButtonMessages_clicked();
};
