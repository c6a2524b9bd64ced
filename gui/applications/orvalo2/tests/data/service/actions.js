// The Tarsel actor test: the transport on and judged by its range, the
// maintenance distance typed and written, an invalid distance refused,
// the transport off.
test.clickButton(row("TXT_MENU_ACTIONS_TARSEL"));
waitScreen("TestActionScreen");
test.verify(has(labels(), "Bitte Aktion auswählen!"), "action line: " + labels());
test.screenshot("start");
test.clickButton(row("TXT_ACTION_TRANSPORT_ON"));
waitLabel(row("TXT_ACTION_TRANSPORT_ON"));
test.sleep(1200);
test.screenshot("transport");

test.clickButton(row("TXT_ACTION_MAINTDISTANCE"));
waitScreen("KeyboardInputScreen");
type("2500");
waitScreen("TestActionScreen");
waitLabel("2500");
test.screenshot("written");

test.clickButton(row("TXT_ACTION_MAINTDISTANCE"));
waitScreen("KeyboardInputScreen");
type("999999");
waitScreen("MessageScreen");
test.screenshot("invalid");
test.clickButton("ButtonOk");
waitScreen("TestActionScreen");

test.clickButton(row("TXT_ACTION_TRANSPORT_OFF"));
test.sleep(1200);
test.clickButton("ButtonBack");
waitScreen("ScanServiceMenu");
