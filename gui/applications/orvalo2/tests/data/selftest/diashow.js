// The slide show from its menu rows: the hint over the first picture, the
// show going on below it after "ButtonOk", the next cycle's hint ending the
// show with "ButtonAbort"; a folder without pictures gets its message, and
// the show closes with it.
function shownTexts() { return test.getAllLabelTexts(MODE_VISIBLE + MODE_TEXT); }

// The show advances on its own timer: wait until the screen is on top.
function waitForScreen(name) {
    for (var i = 0; i < 600 && test.getScreenName() != name; ++i)
        test.sleep(50);
    test.verify(test.getScreenName() == name, "waited for " + name + ", at " + test.getScreenName());
}

test.screenshotInit("slideshots");
test.verify(test.getScreenName() == "SettingsScreensMenu", "screen " + test.getScreenName());
test.clickButton("TXT_SLIDESHOW");
waitForScreen("MessageScreen");
var hint = "Zum Beenden Touchscheibe lange gedrueckt halten.";
test.verify(shownTexts().indexOf(hint) >= 0, "hint: " + shownTexts());
test.screenshot("hint");
test.clickButton("ButtonOk");
waitForScreen("DiaShow");
test.screenshot("show");
// A second cycle begins with the hint again; its "ButtonAbort" ends the show.
waitForScreen("MessageScreen");
test.verify(shownTexts().indexOf(hint) >= 0, "second hint: " + shownTexts());
test.clickButton("ButtonAbort");
waitForScreen("SettingsScreensMenu");

test.clickButton("TXT_NOSLIDES");
waitForScreen("MessageScreen");
test.verify(shownTexts().indexOf("Keine Bilder vorhanden!") >= 0, "no pictures: " + shownTexts());
test.screenshot("empty");
test.clickButton("ButtonOk");
waitForScreen("SettingsScreensMenu");
