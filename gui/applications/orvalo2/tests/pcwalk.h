// The walk of the scans driven by a PC, from the scanner's real start: a
// hook installed at the program's start that, when "test/pcwalk" is "1",
// waits for the idle home screen and then uses a second protocol client of
// its own ("PcMirror" on a database of its own, "PcCommand" over it, to the
// controller of "config/firmware_url") as the PC:
//   the PC connects: the PC workflow's message ("pcwalk message ..."); it
//   starts a scan of 0x31: the live lines of the online step ("pcwalk
//   live ..."); after the plate it stops: the message again ("pcwalk
//   again ..."); it disconnects: home ("pcwalk home ...");
//   the PC posts two jobs ("job-b" with markup and a "$prop(...)" reference
//   in its name, then "job-a") while connected, and leaves: the job list
//   ("pcwalk list ..."); "job-a" tapped: the waiting message, the active job
//   as the PC reads it ("pcwalk wait ..."); the PC starts: the scan-manager
//   step's live lines ("pcwalk joblive ..."); it stops and leaves after the
//   plate: "job-a" gone from "SmJobList" ("pcwalk gone ..."), the one job
//   left activated without a tap ("pcwalk auto ..."); a third job posted:
//   the job withdrawn, both listed ("pcwalk withdrawn ..."); deletion of
//   "job-c" with its question ("pcwalk question ...", "pcwalk deleted
//   ..."); back from the waiting message of "job-b", its deletion: the empty
//   list closes the workflow ("pcwalk closed ...").
// Pictures "pc_<phase>.png" go into the folder of "test/grabs". A step that
// does not come logs "pcwalk fault <what>" and ends with exit code 4; at the
// end "pcwalk done ok" and every screen closes, which ends the program.
#pragma once
