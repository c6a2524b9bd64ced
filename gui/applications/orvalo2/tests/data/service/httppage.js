// The settings page while the program runs against the controller: the
// test's HTTP clients play the panel's technician and hosts on the network;
// the last of them ends the wait by saving test/done with the login.
for (var i = 0; i < 900 && test.getProp("test/done") != "1"; ++i)
    test.sleep(100);
test.verify(test.getProp("test/done") == "1", "the page's clients did not finish");
