// A sensor list of the menu: polled for a few ticks, shot, closed.
test.clickButton(row(test.getProp("test/row")));
waitScreen("TestSensorScreen");
test.sleep(2300);
test.screenshot("sensors");
test.clickButton("ButtonBack");
waitScreen("ScanServiceMenu");
