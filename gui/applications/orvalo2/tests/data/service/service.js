// The service screens against the controller; "test/walk" names the part.
// The functions of servicelevel.js come in front.
// ask(name) has the test do what only a peer can (another client, the
// controller stopped, a look at its log) and waits for its answer.
var HAND = test.getProp("test/hand");

function has(list, text) { return list.indexOf(text) >= 0; }
function shown() { return test.getScreenName(); }
function buttons() { return test.getAllButtonTexts(MODE_VISIBLE + MODE_TEXT); }
function texts() { return test.getAllLabelTexts(MODE_VISIBLE + MODE_TEXT).join("|"); }

function waitFor(condition, what) {
    for (var i = 0; i < 1500 && !condition(); i++)
        test.sleep(20);
    test.verify(condition(), "timed out waiting for " + what);
}
function waitScreen(name) {
    waitFor(function () { return shown() == name; }, name + " (shown: " + shown() + ")");
}
function ask(name) {
    var req = "'" + HAND + "/" + name + ".req'", ack = "'" + HAND + "/" + name + ".ack'";
    test.system("touch " + req + "; i=0; while [ ! -f " + ack + " ] && [ $i -lt 3000 ]; do sleep 0.02; i=$((i+1)); done");
}
function tap(button, next) {
    test.clickButton(button);
    if (next)
        waitScreen(next);
}
// A question of the service menu answered, then its notice closed.
function answer(row, expected, button, notice) {
    tap(row, "MessageScreen");
    test.verify(texts().indexOf(expected) >= 0, row + ": " + texts());
    test.screenshot(row + "_" + button);
    test.verify(has(test.getAllButtonTexts(), "ButtonNo") && has(test.getAllButtonTexts(), "ButtonYes"), row + " buttons");
    tap(button, notice ? "MessageScreen" : "ScanServiceMenu");
    if (notice) {
        test.verify(texts().indexOf(notice) >= 0, row + " notice: " + texts());
        tap("ButtonOk", "ScanServiceMenu");
    }
}

var walks = {};

// An error state: Recover refused while another client holds the scanner,
// then sent; the service menu and back; the controller stopped.
walks.error = function () {
    waitScreen("ScannerAlarmScreen");
    var b = buttons();
    test.verify(has(b, "Fehler beheben") && has(b, "Einstellungen"), "buttons: " + b);
    test.screenshotInit("shots");
    test.screenshot("error");
    ask("hold");
    tap("ButtonOk");
    test.verify(shown() == "ScannerAlarmScreen", "refused Recover closed the screen: " + shown());
    test.verify(texts().indexOf("abgelehnt") >= 0, "no refusal shown: " + texts());
    test.screenshot("refused");
    ask("release");
    tap("ButtonOk");
    ask("recovered");
    test.verify(shown() == "ScannerAlarmScreen", "Recover closed the screen: " + shown());
    tap("ButtonSettings", "ScanServiceMenu");
    test.screenshot("servicemenu");
    // The menu's messages button shows the alarm screen again; Einstellungen
    // closes the menu and its workflow down to home, which opens them anew.
    tap("ButtonMessages", "ScannerAlarmScreen");
    tap("ButtonSettings", "ScanServiceMenu");
    // Home again, where the error state shows the alarm screen.
    tap("ButtonBack", "ScannerAlarmScreen");
    ask("stop");
    test.clickButton("ButtonOk");
    test.verify(false, "the program runs on without its controller");
};

// A warning confirmed; cleaning from the service menu; home again.
walks.warning = function () {
    waitScreen("ScannerAlarmScreen");
    var b = buttons();
    test.verify(has(b, "OK") && has(b, "Einstellungen") && has(b, "Bestätigen"), "buttons: " + b);
    tap("ButtonConf");
    test.verify(texts().indexOf("Bestätigt") >= 0, "not confirmed: " + texts());
    tap("ButtonOk", "ScannerStartScreen");
    tap("ButtonSettings", "ScanServiceMenu");
    tap("TXT_MENU_CLEANING", "MessageScreen");
    test.verify(texts().indexOf("Reinigungsposition anfahren.") >= 0, "cleaning: " + texts());
    test.screenshotInit("shots");
    test.screenshot("cleaning");
    ask("cleaning");
    tap("ButtonOk", "ScanServiceMenu");
    tap("ButtonBack", "ScannerStartScreen");
};

// The report over ten openings, the resets, the repairs.
walks.service = function () {
    waitScreen("ScanServiceMenu");
    technicianLevel();
    test.screenshotInit("shots");
    test.screenshot("menu");
    for (var n = 1; n <= 10; n++) {
        tap("TXT_MENU_REPORT", "ReportScreen");
        test.verify(texts().indexOf("[SYSTEM]") >= 0, "report " + n + ": " + texts().substr(0, 200));
        if (n == 1 || n == 2 || n == 10)
            test.screenshot("report" + n);
        tap("ButtonExport");
        // Once per opening: the button is disabled now.
        if (n == 1)
            tap("ButtonExport");
        test.verify(shown() == "ReportScreen", "export " + n + ": " + shown());
        tap("ButtonExit", "ScanServiceMenu");
    }
    answer("TXT_MENU_RESET_WORKFLOW", "Aufnahme-Workflows", "ButtonYes", "es wurde nichts");
    answer("TXT_MENU_RESET_MODES", "Scanmode-Einstellungen", "ButtonNo");
    answer("TXT_MENU_RESET_MODES", "Scanmode-Einstellungen", "ButtonYes", "Auslieferungszustand");
    answer("TXT_MENU_REPAIR_TRANSPORT", "Transporteinheit", "ButtonNo");
    ask("refused");
    answer("TXT_MENU_REPAIR_TRANSPORT", "Transporteinheit", "ButtonYes", "auf 0 gesetzt");
    ask("transport");
    answer("TXT_MENU_REPAIR_ERASER", "Löscheinheit", "ButtonYes", "auf 0 gesetzt");
    ask("eraser");
    answer("TXT_MENU_REPAIR_ENTRY", "Platteneinzug", "ButtonYes", "auf 0 gesetzt");
    ask("entry");
};

// The entries' repair of the Tarsel build.
walks.entry = function () {
    waitScreen("ScanServiceMenu");
    technicianLevel();
    test.screenshotInit("shots");
    answer("TXT_MENU_REPAIR_ENTRY", "Platteneinzug", "ButtonYes", "auf 0 gesetzt");
};

// Failures told: the reset without the delivered modes, then the repair
// and the export while another client holds the scanner.
walks.failures = function () {
    waitScreen("ScanServiceMenu");
    technicianLevel();
    test.screenshotInit("shots");
    answer("TXT_MENU_RESET_MODES", "Scanmode-Einstellungen", "ButtonYes", "konnten nicht");
    ask("hold");
    tap("TXT_MENU_REPAIR_TRANSPORT", "MessageScreen");
    tap("ButtonYes", "MessageScreen");
    test.verify(texts().indexOf("konnten nicht") >= 0, "repair: " + texts());
    test.screenshot("repair");
    tap("ButtonOk", "ScanServiceMenu");
    tap("TXT_MENU_REPORT", "ReportScreen");
    tap("ButtonExport", "MessageScreen");
    test.verify(texts().indexOf("nicht exportiert") >= 0, "export: " + texts());
    test.screenshot("export");
    tap("ButtonOk", "ReportScreen");
    ask("release");
    tap("ButtonExport");
    test.verify(shown() == "ReportScreen", "export again: " + shown());
    tap("ButtonExit", "ScanServiceMenu");
};

var walk = walks[test.getProp("test/walk")];
test.verify(walk !== undefined, "no walk " + test.getProp("test/walk"));
walk();
