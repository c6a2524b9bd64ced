// The scanner's network settings against the controller's network.conf:
// the file's values in the rows, an edit written back with OK, then a
// refused value answered with a message; the panel's own network row
// beside it.
test.clickButton(row("TXT_MENU_SCANNER_NETWORK"));
if (test.getProp("test/phase") == "missing") {
    // The file could not be read: no values that are not the scanner's, a
    // message that says so; the settings keep their values.
    waitScreen("MessageScreen");
    test.screenshot("read");
    test.verify(test.getProp("network/addr") == "", "address " + test.getProp("network/addr"));
    test.verify(test.getProp("network/interface") == "eth0", "interface " + test.getProp("network/interface"));
    test.clickButton("ButtonOk");
    waitScreen("ScanServiceMenu");
} else {
    waitScreen("ScannerNetworkSettingsScreen");
    test.screenshot("read");
    var shown = labels();
    test.verify(has(shown, "Praxis \"3\""), "name: " + shown);
    test.verify(has(shown, "192.168.7.20"), "address: " + shown);
    test.verify(has(shown, "00:11:22:33:44:55"), "mac: " + shown);
    test.verify(test.getProp("network/dhcp") == "0", "dhcp " + test.getProp("network/dhcp"));
    test.verify(test.getProp("network/netmask") == "255.255.255.0", "mask " + test.getProp("network/netmask"));

    test.setProp("network/name", "Praxis Süd");
    test.setProp("network/addr", "10.0.0.7");
    test.clickButton("ButtonOk");
    waitScreen("ScanServiceMenu");

    test.clickButton(row("TXT_MENU_SCANNER_NETWORK"));
    waitScreen("ScannerNetworkSettingsScreen");
    test.verify(has(labels(), "10.0.0.7"), "not read back: " + labels());
    test.screenshot("written");
    test.setProp("network/gateway", "10.0.0.1;reboot");
    test.clickButton("ButtonOk");
    waitScreen("MessageScreen");
    test.screenshot("refused");
    test.clickButton("ButtonOk");
    waitScreen("ScanServiceMenu");
    test.verify(test.getProp("network/gateway") == "192.168.7.1", "gateway " + test.getProp("network/gateway"));

    // The panel's own network row keeps the panel's values beside the
    // scanner's.
    test.clickButton("TXT_MENU_DEVICE");
    waitScreen("SettingsMenu");
    test.clickButton("TXT_MENU_NETWORK");
    waitScreen("GenericValueRecordScreen");
    var panel = test.getAllLabelTexts(MODE_TEXT);
    test.verify(has(panel, "192.168.10.20") && has(panel, "192.168.10.1") && !has(panel, "192.168.7.1") &&
                    !has(panel, "10.0.0.7"), "the panel's network: " + panel);
    test.screenshot("panel");
    test.clickButton("ButtonAbort");
    waitScreen("SettingsMenu");
    test.clickButton("ButtonBack");
    waitScreen("ScanServiceMenu");
}
test.clickButton("ButtonBack");
