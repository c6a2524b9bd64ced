// Shared by the service scripts: waiting for a screen while the event loop
// runs, the common texts of the rows, and the technician's level (the
// functions of servicelevel.js, which comes in front).
function waitScreen(name) {
    for (var i = 0; i < 750 && test.getScreenName() != name; ++i)
        test.sleep(20);
    test.verify(test.getScreenName() == name, "screen " + test.getScreenName() + " instead of " + name);
}
function row(key) { return test.translateCommon(key); }
function labels() { return test.getAllLabelTexts(MODE_VISIBLE + MODE_TEXT); }
function has(list, text) { return list.indexOf(text) >= 0; }
function type(text) {
    for (var i = 0; i < text.length; ++i)
        test.clickButton(text.charAt(i));
    test.sleep(150);
    test.clickButton("OK");
}
// Until a polling tick has shown the text in the table.
function waitLabel(text) {
    for (var i = 0; i < 150 && !has(labels(), text); ++i)
        test.sleep(20);
    test.verify(has(labels(), text), "no label " + text + ": " + labels());
}
test.screenshotInit(test.getProp("test/shots"));
waitScreen("ScanServiceMenu");
// The technician's screens behind their level; the settings page's run
// keeps the level the program starts with.
if (test.getProp("test/password") != "")
    technicianLevel();
