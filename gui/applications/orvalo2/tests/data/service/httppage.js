// The settings page while the program runs against the controller: the
// test's HTTP clients play the panel's technician and hosts on the network;
// the last of them ends the wait by saving test/done 2 with the login
// (after a save of 1 whose answer they check: the answer of the last one
// may come while the program ends).
for (var i = 0; i < 900 && test.getProp("test/done") != "2"; ++i)
    test.sleep(100);
test.verify(test.getProp("test/done") == "2", "the page's clients did not finish");
