// The Pemo's actor test from a menu that offers the Pemo's rows only: the
// mirror switched on, then Back, which switches it off again.
var all = test.getAllLabelTexts(MODE_TEXT);
test.verify(has(all, row("TXT_MENU_ACTIONS_PEMO")) && has(all, row("TXT_MENU_SENSORS_PEMO")), "Pemo rows: " + all);
test.verify(!has(all, row("TXT_MENU_ACTIONS_TARSEL")) && !has(all, row("TXT_MENU_SENSORS_TARSEL")), "Tarsel rows: " + all);
test.clickButton(row("TXT_MENU_ACTIONS_PEMO"));
waitScreen("TestActionScreen");
test.clickButton(row("TXT_ACTION_PENTA_ON"));
waitLabel(row("TXT_ACTION_PENTA_ON"));
test.sleep(1200);
test.screenshot("mirror");
test.clickButton("ButtonBack");
waitScreen("ScanServiceMenu");
