// The memory checker, read from the standard output of the test program
// checkmemory_probe: one scenario per run, each on a fresh arena.
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

// The defaults describe a run that did not end properly: no lines, and an exit code that
// expectLines() rejects.
struct Run {
    int exitCode = -1;
    QStringList lines;
};

// Runs the probe as a separate process, so a crash or a sanitizer abort ends only that run and
// becomes an ordinary test failure here.
Run probe(const char *scenario)
{
    QProcess p;
    p.start(QStringLiteral(CHECKMEMORY_PROBE), {QString::fromLatin1(scenario)});
    Run run;
    // False on a timeout and also when the program could not be started. The 30 seconds must stay
    // above the 10 seconds after which the timer scenario gives up by itself.
    if (!p.waitForFinished(30000)) {
        p.kill();
        // Waits for the killed process to end, because a QProcess must not be destroyed while its
        // program is still running.
        p.waitForFinished();
        return run;
    }
    // exitCode() is only meaningful after a normal exit, so a crash is mapped to -1.
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    // Skipping empty parts removes the piece after the last newline; blank lines in the output are
    // therefore not compared.
    run.lines = QString::fromLatin1(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QByteArray errors = p.readAllStandardError();
    // Sanitizers write their reports to standard error, so any text there fails the test.
    // ADD_FAILURE does not return, and the output is still compared afterwards.
    if (!errors.isEmpty())
        ADD_FAILURE() << "standard error of " << scenario << ":\n" << errors.constData();
    return run;
}

// The expected lines, where "%p" stands for the address of the latest
// "block" or "pointer" line, which takes the next such address the probe
// printed.
void expectLines(const Run &run, QStringList expected)
{
    // EXPECT instead of ASSERT, so the lines are compared even after a bad exit code and show how
    // far the scenario got.
    EXPECT_EQ(run.exitCode, 0);
    QStringList addresses;
    for (const QString &l : run.lines)
        if (l.startsWith(QLatin1String("block ")) || l.startsWith(QLatin1String("pointer ")))
            addresses << l.section(QLatin1Char(' '), 1, 1);
    // Addresses are consumed in the order of printing. In the size scenario the first "block" line
    // sets the second block's address for three reports, and the next "block" line switches to the
    // first block's.
    int next = 0;
    QString current;
    for (QString &l : expected) {
        // If the probe printed too few addresses, the last one is kept and the comparison below
        // shows the difference.
        if ((l.startsWith(QLatin1String("block ")) || l.startsWith(QLatin1String("pointer "))) &&
            next < addresses.size())
            current = addresses[next++];
        l.replace(QLatin1String("%p"), current);
    }
    // Joined into one string each, so a failure shows the whole output at once and a missing or
    // extra line counts as well.
    EXPECT_EQ(run.lines.join(QLatin1Char('\n')).toStdString(), expected.join(QLatin1Char('\n')).toStdString());
}

// A block takes 8 bytes, the payload rounded up to a multiple of 4, and 4 for the tail. Sizes 5,
// 8, 0 and 1 thus take 20, 20, 12 and 16 bytes, which gives the offsets 20, 40 and 52 and the
// total of 68. Releasing the 8 bytes lowers objects to 3 and allocated from 14 to 6, but the total
// stays, as the block keeps its place.
TEST(CheckMemory, BlockLayoutAndCounters)
{
    expectLines(probe("layout"), {
                                     "arena start found: yes",
                                     "payload at 8",
                                     "size 5 head 6A7B8C9D fill EE EE EE tail 16B7C8D9",
                                     "next block at 20",
                                     "next block at 40",
                                     "next block at 52",
                                     "tail of 8 bytes at 36: 16B7C8D9",
                                     "checked blocks: 4 total: 68 objects: 4 allocated: 14",
                                     "released head 00AABBEE payload FF: yes",
                                     "released block check 8",
                                     "live block check 5",
                                     "checked blocks: 4 total: 68 objects: 3 allocated: 6",
                                 });
}

// The out-of-memory line comes before the "null" line because the checker prints it during the
// request. The final counters prove that the four refused requests left no trace: one block of
// 9999988 + 12 bytes.
TEST(CheckMemory, FullArena)
{
    expectLines(probe("full"), {
                                   "!!!!!!!! OUT OF MEMORY !!!!!!!!!!!!",
                                   "10000000: null",
                                   "!!!!!!!! OUT OF MEMORY !!!!!!!!!!!!",
                                   "4294967295: null",
                                   "!!!!!!!! OUT OF MEMORY !!!!!!!!!!!!",
                                   "9999989: null",
                                   "9999988: block",
                                   "!!!!!!!! OUT OF MEMORY !!!!!!!!!!!!",
                                   "0: null",
                                   "checked blocks: 1 total: 10000000 objects: 1 allocated: 9999988",
                               });
}

TEST(CheckMemory, CHeapBeforeTheCheckerIsReadyAndOutsideTheArena)
{
    // The probe runs with the leak checker: the C heap block released
    // before the checker was ready must have been freed; after that,
    // pointers outside the arena (heap, stack, static data) are left alone
    // and the program goes on.
    expectLines(probe("heap"), {
                                   "before the checker, arena: no",
                                   "ready, arena: yes",
                                   "outside the arena, left alone: yes",
                                   "checked blocks: 1 total: 20 objects: 1 allocated: 8",
                               });
}

// Two reports for one changed byte: the first from the walk, the second from the refused release.
// The tail word is printed with its proper value, and only wrongFill: 1 tells that the fill was
// hit. A walk that meets a bad block prints no counters, so these appear only after the repair.
TEST(CheckMemory, ChangedFillIsATailReport)
{
    expectLines(probe("tail"), {
                                   "block %p",
                                   "!!!!!!!!!!!! bad memory !!!!!!!!!!!!! 5 %p",
                                   "tail corrupt! 16B7C8D9 wrongFill: 1",
                                   "!!!!!!!!!!!! bad memory !!!!!!!!!!!!! 5 %p",
                                   "tail corrupt! 16B7C8D9 wrongFill: 1",
                                   "checked blocks: 1 total: 20 objects: 1 allocated: 5",
                               });
}

// The second walk passes once the byte is 0xFF again. The released block is still counted as
// checked and keeps its 8 + 16 + 4 = 28 bytes in the total.
TEST(CheckMemory, WrittenReleasedBlock)
{
    expectLines(probe("released"), {
                                       "block %p",
                                       "!!!!!!!!!!!! bad memory -> changed released object !!!!!!!!!!!!! 16 %p",
                                       "checked blocks: 1 total: 28 objects: 0 allocated: 0",
                                   });
}

// The size in the report is still 8, since only the head word was overwritten. No counter line
// follows either walk.
TEST(CheckMemory, OverwrittenHeadStopsTheWalkEveryTime)
{
    expectLines(probe("head"), {
                                   "block %p",
                                   "!!!!!!!!!!!! bad memory !!!!!!!!!!!!! 8 %p",
                                   "head corrupt! 12345678",
                                   "!!!!!!!!!!!! bad memory !!!!!!!!!!!!! 8 %p",
                                   "head corrupt! 12345678",
                               });
}

// The tail of a released block is checked as well. wrongFill is 0 because 8 bytes need no fill, so
// the tail word alone causes the report.
TEST(CheckMemory, ReleasedBlockWithOverwrittenTail)
{
    expectLines(probe("releasedtail"), {
                                           "block %p",
                                           "!!!!!!!!!!!! bad memory !!!!!!!!!!!!! 8 %p",
                                           "tail corrupt! DEADBEEF wrongFill: 0",
                                       });
}

// The blocks take 20 and 16 bytes, 36 in total. Only the 3-byte one is live; a counted second
// release would give objects: 0 and a wrong allocated sum.
TEST(CheckMemory, SecondReleaseIsReportedAndCountsNothing)
{
    expectLines(probe("twice"), {
                                    "block %p",
                                    "!!!!!!!!!!!! bad memory -> released twice !!!!!!!!!!!!! 8 %p",
                                    "checked blocks: 2 total: 36 objects: 1 allocated: 3",
                                });
}

// The same size word appears twice in each report, signed in the first line and in hexadecimal in
// the second: FFFFFFF0 is -16 and 0000001D is 29. The first size is reported twice, by the walk
// and by the release. The closing counters show that restoring both words leaves two good blocks
// of 20 bytes.
TEST(CheckMemory, SizeWordPastTheFillLevelIsABadBlock)
{
    // Nothing past the handed-out part is read (the probe runs under the
    // address sanitizer; the first size would reach far beyond the arena).
    expectLines(probe("size"), {
                                   "block %p",
                                   "!!!!!!!!!!!! bad memory !!!!!!!!!!!!! 2147483632 %p",
                                   "size corrupt! 7FFFFFF0 fill level: 40",
                                   "!!!!!!!!!!!! bad memory !!!!!!!!!!!!! 2147483632 %p",
                                   "size corrupt! 7FFFFFF0 fill level: 40",
                                   "!!!!!!!!!!!! bad memory !!!!!!!!!!!!! -16 %p",
                                   "size corrupt! FFFFFFF0 fill level: 40",
                                   "block %p",
                                   "!!!!!!!!!!!! bad memory !!!!!!!!!!!!! 29 %p",
                                   "size corrupt! 0000001D fill level: 40",
                                   "checked blocks: 2 total: 40 objects: 2 allocated: 16",
                               });
}

// A pointer that cannot belong to a block is reported as it was passed. The one inside the payload
// passes those tests, so its words are read and the report names the supposed block with size 0
// and head 0. The real block of 28 bytes stays live through all of it.
TEST(CheckMemory, PointersThatAreNoPayloadStartAreReported)
{
    expectLines(probe("pointers"), {
                                       "pointer %p",
                                       "!!!!!!!!!!!! bad memory -> not a block !!!!!!!!!!!!! %p",
                                       "pointer %p",
                                       "!!!!!!!!!!!! bad memory -> not a block !!!!!!!!!!!!! %p",
                                       "pointer %p",
                                       "!!!!!!!!!!!! bad memory -> not a block !!!!!!!!!!!!! %p",
                                       "block %p",
                                       "!!!!!!!!!!!! bad memory !!!!!!!!!!!!! 0 %p",
                                       "head corrupt! 00000000",
                                       "pointer %p",
                                       "!!!!!!!!!!!! bad memory -> not a block !!!!!!!!!!!!! %p",
                                       "check -1",
                                       "checked blocks: 1 total: 28 objects: 1 allocated: 16",
                                   });
}

// The counter line comes from the tick itself, as the timer scenario never calls
// checkTotalMemory(). It appears once because the first tick ends the loop, and its 36 bytes are
// 24 of payload and 12 of overhead.
TEST(CheckMemory, TimerStartsAndFiresInTheCheckersThread)
{
    expectLines(probe("timer"), {
                                    "checked blocks: 1 total: 36 objects: 1 allocated: 24",
                                    "interval 1000, fired in the checker's thread: yes",
                                });
}

} // namespace
