// The script API over the self-test menu: queries with the label modes,
// clicks, properties, commands, the language and a recording.
function has(list, text) { return list.indexOf(text) >= 0; }

test.verify(test.getScreenName() == "SelfTestMenu", "screen " + test.getScreenName());
test.verify(test.getScreenHeadline() == "TXT_SELFTEST", "headline " + test.getScreenHeadline());
test.verify(test.translateCommon("TXT_HELP_ROW") == "Hilfe", "translation");
test.verify(test.isLinux() && !test.isWindows() && SEP == "/", "platform");

// Mode 1 by default: object names, texts of unnamed widgets.
var names = test.getAllLabelTexts();
test.verify(has(names, "TXT_HELP_ROW") && !has(names, "Hilfe"), "labels by name: " + names);
var texts = test.getAllLabelTexts(MODE_VISIBLE + MODE_TEXT);
test.verify(has(texts, "Hilfe") && !has(texts, "TXT_HELP_ROW"), "label texts: " + texts);
test.verify(texts.indexOf("Hilfe") < texts.indexOf("Farbe"), "tree order: " + texts);
var hidden = test.getAllLabelTexts(MODE_INVISIBLE + MODE_OBJECTNAME);
test.verify(!has(hidden, "TXT_HELP_ROW") && has(hidden, "infoLine"), "invisible labels: " + hidden);
var buttons = test.getAllButtonTexts(MODE_VISIBLE + MODE_TEXT);
test.verify(has(buttons, "Zurück") && !has(test.getAllButtonTexts(), "Zurück"), "buttons: " + buttons);
test.verify(has(test.getAllButtonTexts(MODE_OBJECTNAME), "ButtonBack"), "all buttons by name");

// Properties: an unknown key is refused at once, a known one is stored.
var before = Date.now();
test.verify(test.setProp("no/such", "1") === false, "unknown key accepted");
test.verify(Date.now() - before < 500, "the refused write waited");
test.verify(test.getProp("no/such") === "", "unknown key has a value");
test.verify(test.setProp("selftest/color", "TXT_GREEN") === true, "write refused");
test.verify(test.getProp("selftest/color") == "TXT_GREEN", "not stored");

test.clickButton("TXT_HELP_ROW");
test.verify(test.getScreenName() == "HelpScreen", "help not open: " + test.getScreenName());
test.clickButton("ButtonOk");
test.verify(test.getScreenName() == "SelfTestMenu", "help not closed");

test.system("echo script $(echo ran) > script.log");
test.sleep(20);

test.screenshotInit("script" + SEP + "deep", true);
test.changeLanguage("de");
test.screenshot("menu");
test.changeLanguage("en");
test.verify(test.translateCommon("TXT_HELP_ROW") == "Help", "no English");
test.verify(has(test.getAllLabelTexts(MODE_VISIBLE + MODE_TEXT), "Help"), "labels not retranslated");
test.screenshot("menu");
test.clearScreenshotCounter();
test.screenshotScrollList();
test.getScreenName();
