// A sensor list of the menu: polled for a few ticks, shot, closed.
test.clickButton(row(test.getProp("test/row")));
waitScreen("TestSensorScreen");
test.sleep(2300);
test.screenshot("sensors");
// The second page stays while the values update.
var first = labels();
test.clickButton("ButtonPageRight");
test.sleep(1300);
var second = labels();
test.verify(second.join() != first.join(), "no second page: " + second);
test.screenshot("page2");
test.clickButton("ButtonBack");
waitScreen("ScanServiceMenu");
