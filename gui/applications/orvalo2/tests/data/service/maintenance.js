// The maintenance counters: shown, and with "test/phase" "confirm" reset
// through the question's Yes.
test.clickButton(row("TXT_MENU_MAINTENANCE"));
waitScreen("ScanMaintenanceScreen");
test.screenshot("counters");
if (test.getProp("test/phase") == "confirm") {
    test.clickButton("ButtonMaintenance");
    waitScreen("MessageScreen");
    test.screenshot("question");
    test.clickButton("ButtonYes");
    waitScreen("ScanMaintenanceScreen");
    test.screenshot("reset");
}
test.clickButton("ButtonExit");
waitScreen("ScanServiceMenu");
