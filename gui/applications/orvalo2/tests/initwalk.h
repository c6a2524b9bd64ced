// The start-up walk of the program tests: a hook installed when the program
// starts (Q_COREAPP_STARTUP_FUNCTION) that follows the scanner's own start
// screen, ScannerInitScreen, as a user in front of the panel would, while it
// stays the configured start screen. It does nothing unless the setting
// "test/initwalk" is "1".
//
// Once the start screen is active it puts a recording stand-in in the place
// of the home screen "ScannerStartScreen" and then:
//   - when the screen reaches step 4 it logs "initwalk step4 value <pie>
//     headline <text> ring <x,y wxh> headline_at <x,y wxh>" and saves the
//     screen as "init_step4.png" into the folder of "test/grabs"; with
//     "test/hold" "1" it waits ten looks (20 ms apart) at step 4, then
//     writes SystemState "1" into the database and logs
//     "initwalk wrote SystemState 1";
//   - every message screen is logged ("initwalk message action <action>
//     importance <n> buttons <ids> text <text>"), saved as
//     "message_<action>.png" into the folder of "test/grabs" and answered
//     with the button that "test/answer_<action>" names; a message without
//     buttons ends the program as the home screen does (below), its file
//     in "test/signals" being "message_<action>";
//   - every change of SystemState is logged with the step it came in
//     ("initwalk state <value> step <n>");
//   - at the home screen it logs "initwalk home markers <markers>", the
//     start screen's headline ("initwalk headline <text>"), the workflows
//     ("initwalk workflows <names joined by |>") and the value of every key
//     of the comma list "test/report" ("initwalk value <key>=<value>"),
//     and the classes of "GlobalDcp" and "Command" ("initwalk connector
//     <name> <class>"). Without "test/signals" it then ends the program
//     (exit code 0) once the event loop has run again. With it (a folder)
//     it writes the file "home" there, then "seen" once every
//     "<key>=<value>" of the comma list "test/waitfor" holds in the
//     database, and ends the program when the file "quit" appears.
#pragma once
