// The technician's level, chosen as a technician does: "Benutzerebene" in
// the service menu, "Service", and the password of "test/password" typed
// on the keyboard. The menu learns the new level through the settings'
// change signal only after the level screen has closed, and then builds
// its rows anew: a row looked for or tapped before that is the old one (a
// tap on it is lost with the row). So the wait ends when the menu shows a
// row of the technician's level, whenever that comes. Below the level the
// menu has none of them.
function technicianLevel() {
    function until(condition, what) {
        for (var i = 0; i < 1500 && !condition(); i++)
            test.sleep(20);
        test.verify(condition(), "timed out waiting for " + what + " (shown: " + test.getScreenName() + ")");
    }
    function shows(name) {
        return function () { return test.getScreenName() == name; };
    }
    var report = test.translateCommon("TXT_MENU_REPORT");
    test.verify(test.getAllLabelTexts(MODE_TEXT).indexOf(report) < 0, "a technician's row below the level");
    test.clickButton("TXT_MENU_USERLEVEL");
    until(shows("GenericValueSelectScreen"), "the user levels");
    test.clickButton(test.translateCommon("TXT_USER_3"));
    test.clickButton("ButtonOk");
    until(shows("KeyboardInputScreen"), "the password's keyboard");
    var password = test.getProp("test/password");
    for (var i = 0; i < password.length; ++i)
        test.clickButton(password.charAt(i));
    test.clickButton("OK");
    until(function () {
        return test.getScreenName() == "ScanServiceMenu" && test.getAllLabelTexts(MODE_TEXT).indexOf(report) >= 0;
    }, "the service menu at the technician's level");
}
