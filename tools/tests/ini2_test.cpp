/*
 * Exercises the INI document: reading typed values, changing entries, laying out the written text,
 * file access, iteration, numbered names, blobs and merging. Most tests build a document from a
 * literal or by set calls, act on it, and compare return codes and values read back through
 * text(). The negative codes separate the causes, for example -2 for a null argument, -62 for a
 * missing section and -63 for a missing key. Iterations keep their state in a void pointer that
 * starts as null and is null again when the walk has ended.
 */
#include "ini2.h"
#include "inifixture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class Ini2Test : public ScannerRootTest {
protected:
    Ini2Test() : ScannerRootTest("ini2_test") {}
};

// --- values ---------------------------------------------------------------

TEST_F(Ini2Test, ValueReadingAndNumberBases)
{
    const char *src = "[s]\n"
                      "remark=12 ; a remark\n"
                      "hex=0x1F\n"
                      "oct=010\n"
                      "word=abc\n"
                      "neg=-5\n"
                      "real=2.5\n"
                      "padded=  x  \n";
    ini2 ini(src, 0);

    // get receives no buffer size and may write up to 1023 characters and the terminator, so a
    // text buffer needs 1024 bytes.
    char buf[1024];
    EXPECT_EQ(ini.get("s", "remark", buf, nullptr), 0);
    EXPECT_STREQ(buf, "12");
    EXPECT_EQ(text(ini, "s", "padded"), "x");

    struct Case {
        const char *key;
        long expected;
    };
    // The prefix chooses the base: 0x1F is 16 + 15 = 31 and 010 is octal 8. A key that exists but
    // holds no number gives 0 with return code 0, not the default 99. The remark after 12 is cut
    // off before the conversion.
    for (const Case &c : {Case{"hex", 31}, Case{"oct", 8}, Case{"word", 0}, Case{"neg", -5}, Case{"remark", 12}}) {
        long v = 99;
        EXPECT_EQ(ini.get("s", c.key, &v, 99L), 0) << c.key;
        EXPECT_EQ(v, c.expected) << c.key;
    }

    long v = 0;
    // The return code tells that the entry is missing, but the default is stored all the same, so
    // a caller may ignore the code.
    EXPECT_EQ(ini.get("s", "missing", &v, 7L), -63);
    EXPECT_EQ(v, 7);
    EXPECT_EQ(ini.get("nosect", "hex", &v, 9L), -62);
    EXPECT_EQ(v, 9);
    unsigned long u = 0;
    EXPECT_EQ(ini.get("s", "hex", &u, 0ul), 0);
    EXPECT_EQ(u, 31ul);
    double d = 0;
    EXPECT_EQ(ini.get("s", "real", &d, 0.0), 0);
    EXPECT_DOUBLE_EQ(d, 2.5);
    int i = 0;
    EXPECT_EQ(ini.get("s", "oct", &i, 0), 0);
    EXPECT_EQ(i, 8);

    EXPECT_EQ(ini.get(nullptr, "k", buf, nullptr), -2);
    EXPECT_EQ(ini.get("s", nullptr, buf, nullptr), -2);
    EXPECT_EQ(ini.get("s", "k", static_cast<char *>(nullptr), nullptr), -2);
    EXPECT_EQ(ini.get("s", "hex", static_cast<long *>(nullptr), 0L), -2);
}

TEST_F(Ini2Test, DefaultsOfMissingEntries)
{
    ini2 ini("[s]\nk=v\n", 0);
    char buf[1024];
    EXPECT_EQ(ini.get("nosect", "k", buf, "a;b"), -62);
    EXPECT_STREQ(buf, "a;b"); // copied as it is
    EXPECT_EQ(ini.get("s", "nokey", buf, "a;b"), -63);
    EXPECT_STREQ(buf, "a"); // read by the value rule

    // With a null default the buffer is left alone, so a caller must fill it beforehand or look at
    // the return code. The helper text() relies on this for its "<untouched>" marker.
    strcpy(buf, "keep");
    EXPECT_EQ(ini.get("s", "nokey", buf, nullptr), -63);
    EXPECT_STREQ(buf, "keep");
    EXPECT_EQ(ini.get("nosect", "k", buf, nullptr), -62);
    EXPECT_STREQ(buf, "keep");

    // A default longer than the buffer is cut: 1023 of the 2000 characters are copied and the
    // terminator takes byte 1024.
    const std::string longDefault(2000, 'z');
    EXPECT_EQ(ini.get("nosect", "k", buf, longDefault.c_str()), -62);
    EXPECT_EQ(strlen(buf), 1023u);
}

TEST_F(Ini2Test, SetCreateRemoveAndCase)
{
    ini2 ini;
    EXPECT_EQ(ini.set("Sect", "key", "v1"), 0);
    EXPECT_EQ(text(ini, "SECT", "KEY"), "v1");
    EXPECT_EQ(ini.find("sect", "Key"), 1);
    EXPECT_EQ(ini.find("sect"), 1);
    EXPECT_EQ(ini.find(nullptr), 0);

    // create returns 1 when it adds the entry and 0 when the key is already there, in whatever
    // case it is written. An existing value is kept, which is why n stays 42 after the attempt
    // with 43.
    EXPECT_EQ(ini.create("sect", "KEY", "other"), 0);
    EXPECT_EQ(text(ini, "Sect", "key"), "v1");
    EXPECT_EQ(ini.create("sect", "n", 42L), 1);
    EXPECT_EQ(ini.create("sect", "n", 43L), 0);
    EXPECT_EQ(ini.create("sect", "x", 1.5), 1);
    EXPECT_EQ(ini.create("sect", "t", static_cast<const char *>(nullptr)), -2);
    EXPECT_EQ(ini.create(nullptr, "t", "v"), -2);
    long n = 0;
    ini.get("sect", "n", &n, 0L);
    EXPECT_EQ(n, 42);

    EXPECT_EQ(ini.set("sect", "key", "v2"), 0); // replaces
    EXPECT_EQ(text(ini, "sect", "key"), "v2");
    EXPECT_EQ(ini.set(nullptr, "k", "v"), -2);
    EXPECT_EQ(ini.set("s", "k", static_cast<const char *>(nullptr)), -2);
    EXPECT_EQ(ini.set("s", nullptr, 5L), -2);

    // Removing an absent key from an existing section counts as success, while an absent section
    // is reported.
    EXPECT_EQ(ini.remove("sect", "nokey"), 0);
    EXPECT_EQ(ini.remove("nosect", "k"), -62);
    EXPECT_EQ(ini.remove("nosect"), -62);
    EXPECT_EQ(ini.remove(nullptr), -2);

    ini.set("one", "only", "1");
    EXPECT_EQ(ini.remove("one", "only"), 0);
    EXPECT_EQ(ini.find("one"), 0); // the last key takes its section along
    EXPECT_EQ(ini.remove("sect"), 0);
    EXPECT_EQ(ini.find("sect"), 0);
    // An empty document still has size 1, because getSize counts the terminator.
    EXPECT_EQ(ini.getSize(), 1);
}

TEST_F(Ini2Test, TextConstructorNormalisesLines)
{
    ini2 ini("  [a]  \n name=\"x y\"\nword words without equals\n=novalue\n; note\nk=1\n", 0);
    EXPECT_EQ(text(ini, "a", "name"), "x y");
    // Just name and k count as entries. The line without an equals sign and the line without a key
    // name before it are not entries, and the comment line is not counted either.
    EXPECT_EQ(ini.count("a"), 2);
    EXPECT_EQ(ini.find("a", "word words without equals"), 0);
    // The comment stays with the entry that follows it.
    const std::string out = ini.getBuffer();
    EXPECT_NE(out.find("; note\nk=1\n"), std::string::npos) << out;

    // Keys ahead of the first section header belong to the section with the empty name.
    ini2 unnamed("k=v\n[s]\nx=1\n", 0);
    EXPECT_EQ(text(unnamed, "", "k"), "v");
    ini2 none(nullptr, 0);
    EXPECT_EQ(none.getSize(), 1);
}

TEST_F(Ini2Test, WrittenTextLayout)
{
    ini2 ini;
    ini.set("b", "first", "1");
    ini.set("a", "second", 2L, "two");
    ini.set("a", "third", 2.5);
    const std::string out = ini.getBuffer();
    // Sections are written in the order in which they were created, b before a, although iteration
    // returns them sorted. A comment goes on its own line above its key, and a double is written
    // with six decimals.
    EXPECT_EQ(out, "[b]\nfirst=1\n\n\n[a]\n\n;two\nsecond=2\nthird=2.500000\n");
    EXPECT_EQ(ini.getSize(), static_cast<int>(out.size()) + 1);
}

TEST_F(Ini2Test, ValuesAndCommentsCannotAddLines)
{
    ini2 ini;
    // Outside quote mode a line break in a value is no error: set returns 0, and what follows the
    // break is gone after writing and reading back. Otherwise [Laser] would become a section of
    // its own.
    EXPECT_EQ(ini.set("System", "Name", "dev\n[Laser]\nPower=999"), 0);
    EXPECT_EQ(ini.set("System", "Id", "7", "note\nInjected=1"), 0);
    ASSERT_EQ(ini.write("/opt/device.ini"), 0);

    ini2 back("/opt/device.ini");
    EXPECT_EQ(text(back, "System", "Name"), "dev");
    EXPECT_EQ(back.find("Laser"), 0);
    EXPECT_EQ(back.find("System", "Injected"), 0);
    EXPECT_EQ(text(back, "System", "Id"), "7");
}

// --- files ----------------------------------------------------------------

TEST_F(Ini2Test, LoadAndWriteFiles)
{
    ini2 ini;
    // The failed load leaves the document empty but still records the file name.
    EXPECT_EQ(ini.load("/opt/missing.ini"), -1);
    EXPECT_EQ(ini.getSize(), 1);
    EXPECT_STREQ(ini.getFilename(), "/opt/missing.ini");

    ini.set("Mode-{0000002a}", "ModeName", "Quick");
    EXPECT_EQ(ini.write("/opt/new/dir/modes.ini"), 0); // folders are created
    EXPECT_EQ(readFile("/opt/new/dir/modes.ini"), "[Mode-{0000002a}]\nModeName=Quick\n");

    ini2 loaded("/opt/new/dir/modes.ini");
    // Section and key are found in another case than the one in the file, including the hex digits
    // in the braces.
    EXPECT_EQ(text(loaded, "mode-{0000002A}", "modename"), "Quick");
    loaded.set("Mode-{0000002a}", "Extra", "1");
    EXPECT_EQ(loaded.write(), 0); // to the file it was loaded from
    EXPECT_NE(readFile("/opt/new/dir/modes.ini").find("Extra=1"), std::string::npos);

    // A folder of the path is a file: nothing can be created there.
    writeFile("/opt/blocker", "x");
    EXPECT_LT(ini.write("/opt/blocker/device.ini"), 0);
    ini2 none;
    EXPECT_EQ(none.write(), -1); // no file name
}

TEST_F(Ini2Test, FailedWriteKeepsOldFileWhole)
{
    ini2 ini;
    ini.set("System", "Id", "1");
    ASSERT_EQ(ini.write("/opt/device.ini"), 0);
    const std::string old = readFile("/opt/device.ini");

    const std::string big(8000, 'v');
    // Twenty values of 8000 characters make about 160,000 bytes, far above the 16,384 byte limit
    // set below, so the write is certain to hit it.
    for (int i = 0; i < 20; ++i)
        ini.set("System", ("Key" + std::to_string(i)).c_str(), big.c_str());

    // A file size limit makes the write fail half way, like a full card.
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // The default action of SIGXFSZ ends the process. With the signal ignored, the write call
    // returns an error instead, which ini.write() can report.
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Lowering the soft limit alone lets the process raise it again afterwards without special
    // rights.
    small.rlim_cur = 16384;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const int rc = ini.write();
    // The limit covers every file the process writes, so it is lifted before the checks, whose
    // output may itself go to a file.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(rc, -3);
    EXPECT_EQ(readFile("/opt/device.ini"), old);
}

TEST_F(Ini2Test, CopyFromAndCodeMapping)
{
    ini2 src("[s]\n; c\nk=v\n", 0);
    ini2 dst("[other]\nx=1\n", 0);
    // copyFrom replaces the whole document: the section [other] is gone and the text equals the
    // source, comment included.
    EXPECT_EQ(dst.copyFrom(src), 0);
    EXPECT_EQ(dst.find("other"), 0);
    EXPECT_STREQ(dst.getBuffer(), src.getBuffer());

    EXPECT_EQ(dst.mapCode(0), 0);
    EXPECT_EQ(dst.mapCode(1), 1);
    EXPECT_EQ(dst.mapCode(2), 1);
    EXPECT_EQ(dst.mapCode(-1), -1);
    EXPECT_EQ(dst.mapCode(-2), -2);
    // For -3 the result depends on errno, so it is set right before each call. ENOENT and EEXIST
    // turn the code into -1, while EACCES leaves it at -3.
    errno = ENOENT;
    EXPECT_EQ(dst.mapCode(-3), -1);
    errno = EEXIST;
    EXPECT_EQ(dst.mapCode(-3), -1);
    errno = EACCES;
    EXPECT_EQ(dst.mapCode(-3), -3);
}

// --- iteration --------------------------------------------------------------

TEST_F(Ini2Test, IterationOrderAndSnapshot)
{
    ini2 ini;
    ini.set("b", "z", "1");
    ini.set("b", "a", "2");
    ini.set("a", "k", "3 ; cut");
    ini.set("A-2", "q", "4");

    std::vector<std::string> seen;
    void *it = nullptr;
    char s[256] = "", k[256], v[1024];
    // The end of a walk is also reported with return code 0, so the loop has to test the handle as
    // well. With the last argument 1 the walk starts at an empty section name and crosses all
    // sections, writing each name into s.
    while (ini.iterate(&it, s, k, v, 1) == 0 && it) {
        seen.push_back(std::string(s) + "/" + k + "=" + v);
        ini.set("b", "added", "late"); // the walk sees a snapshot
    }
    EXPECT_EQ(it, nullptr);
    // Sections come sorted, whatever the order of the set calls, but the keys in a section keep
    // their order of insertion: z before a. The value "3 ; cut" arrives as 3, by the same rule as
    // in get.
    const std::vector<std::string> expected = {"A-2/q=4", "a/k=3", "b/z=1", "b/a=2"};
    EXPECT_EQ(seen, expected);

    // One named section; a section that does not exist ends at once.
    seen.clear();
    strcpy(s, "B");
    // With the last argument 0 the walk stays in the section named by s. This new walk does see
    // the key added during the previous one.
    while (ini.iterate(&it, s, k, v, 0) == 0 && it)
        seen.push_back(k);
    EXPECT_EQ(seen, (std::vector<std::string>{"z", "a", "added"}));
    strcpy(s, "none");
    EXPECT_EQ(ini.iterate(&it, s, k, v, 0), 0);
    EXPECT_EQ(it, nullptr);

    // Stopping early.
    strcpy(s, "b");
    ASSERT_EQ(ini.iterate(&it, s, k, v, 0), 0);
    ASSERT_NE(it, nullptr);
    // A walk left before its end has to be closed with iterEnd, which also clears the handle. A
    // second call then finds a null handle and returns -2.
    EXPECT_EQ(ini.iterEnd(&it), 0);
    EXPECT_EQ(it, nullptr);
    EXPECT_EQ(ini.iterEnd(&it), -2);

    EXPECT_EQ(ini.iterate(nullptr, s, k, v, 0), -8);
    EXPECT_EQ(ini.iterate(&it, nullptr, k, v, 0), -2);
}

// A large document (tens of thousands of keys, as a settings text from the
// network may hold) is walked completely, each key once and in its order,
// in one section and across many; the walk reads the written text once
// instead of once per key.
TEST_F(Ini2Test, IterationOfManyKeysVisitsEachOnceInOrder)
{
    // 40 sections of 750 keys give 30,000 entries. Sections are written from S1039 down to S1000,
    // so the walk must sort them, and keys run from k749 down to k0, so sorting the keys would
    // show as an error.
    const int kSections = 40;
    const int kKeysPerSection = 750;
    std::string text;
    for (int sct = kSections - 1; sct >= 0; --sct) {
        // Adding 1000 gives every name four digits, so the order of the strings equals the order
        // of the numbers.
        text += "[S" + std::to_string(1000 + sct) + "]\n";
        for (int k = kKeysPerSection - 1; k >= 0; --k)
            text += "k" + std::to_string(k) + "=" + std::to_string(sct * kKeysPerSection + k) + "\n";
    }
    ASSERT_LT(text.size(), ini2::kMaxTextChars);
    ini2 ini(text.c_str(), static_cast<int>(text.size()));

    void *it = nullptr;
    char s[256] = "", k[256], v[1024];
    long count = 0;
    std::string lastSection;
    int expectedKey = kKeysPerSection - 1;
    bool inOrder = true;
    while (ini.iterate(&it, s, k, v, 1) == 0 && it) {
        if (lastSection != s) {
            // When the section changes, the new name must sort after the last one, and the
            // previous section must have been used up: after its k0 expectedKey stands at -1.
            inOrder = inOrder && (lastSection.empty() || (lastSection < s && expectedKey == -1));
            lastSection = s;
            expectedKey = kKeysPerSection - 1;
        }
        // The leading S is skipped: S1005 gives 5, and its first key k749 must hold 5 * 750 + 749
        // = 4499. The value proves that a key was not taken from another section.
        const int sct = std::atoi(s + 1) - 1000;
        inOrder = inOrder && std::string(k) == "k" + std::to_string(expectedKey) &&
                  std::atol(v) == static_cast<long>(sct) * kKeysPerSection + expectedKey;
        --expectedKey;
        ++count;
    }
    // No section change follows the last section, so its completeness is checked here.
    EXPECT_TRUE(inOrder && expectedKey == -1);
    EXPECT_EQ(count, static_cast<long>(kSections) * kKeysPerSection);

    // One section of all the keys.
    std::string one = "[Big]\n";
    for (int key = 0; key < kSections * kKeysPerSection; ++key)
        one += "k" + std::to_string(key) + "=" + std::to_string(key) + "\n";
    ASSERT_LT(one.size(), ini2::kMaxTextChars);
    ini2 big(one.c_str(), static_cast<int>(one.size()));
    strcpy(s, "big");
    count = 0;
    inOrder = true;
    while (big.iterate(&it, s, k, v, 0) == 0 && it) {
        // count doubles as the number of the expected key, so a skipped, repeated or misplaced key
        // breaks the comparison at once.
        inOrder = inOrder && std::string(k) == "k" + std::to_string(count) && std::atol(v) == count;
        ++count;
    }
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(count, static_cast<long>(kSections) * kKeysPerSection);
}

TEST_F(Ini2Test, SectionNamesAndNumbers)
{
    ini2 ini;
    char name[256];
    // uuid writes the prefix and the number as eight hex digits in braces into name and returns
    // it, so the call can stand as the section argument.
    ini.set(ini2::uuid(name, "Mode-", 0x80000001L), "ModeName", "Default");
    EXPECT_STREQ(name, "Mode-{80000001}");
    ini.set(ini2::uuid(name, "Mode-", 0x2aL), "ModeName", "Quick");
    ini.set("Other", "Slot1", "a");
    ini.set("Other", "Slot7", "b");
    ini.set("Other", "SlotA", "c");
    ini.set("Other", "Slot", "d");
    ini.set(ini2::index(name, "Entry", 0), "k", "v");
    EXPECT_STREQ(name, "Entry0");
    ini.set("Entry1", "k", "v");
    ini.set("Entry3", "k", "v");

    std::vector<std::string> modes;
    void *it = nullptr;
    while (ini.iterateSect(&it, "Mode-", name) == 0 && it)
        modes.push_back(name);
    // The sections come in sorted order, so 0000002a precedes 80000001 although it was created
    // second.
    EXPECT_EQ(modes, (std::vector<std::string>{"Mode-{0000002a}", "Mode-{80000001}"}));
    EXPECT_EQ(ini.iterateCntSect("Entry"), 3);
    EXPECT_EQ(ini.indexCntSect("Entry"), 2); // stops at the gap before 3

    long max = -1;
    // The key prefix must be followed by a number to count: Slot1 and Slot7 do, SlotA and Slot do
    // not. Without a key prefix, as in the later call, the section names themselves are searched.
    EXPECT_EQ(ini.maxIndex(&max, "Other", "Slot"), 0);
    EXPECT_EQ(max, 7);
    // When nothing matches, max is still overwritten, with 0, so the caller needs the return code
    // to tell this from a real index 0.
    EXPECT_EQ(ini.maxIndex(&max, "Other", "Nothing"), -61);
    EXPECT_EQ(max, 0);
    EXPECT_EQ(ini.maxIndex(&max, "Entry"), 0); // section names
    EXPECT_EQ(max, 3);
    EXPECT_EQ(ini.maxIndex(nullptr, "Entry"), -2);

    long n = 0;
    // A character after the digits does no harm, so a name with its closing bracket can be passed
    // as it is.
    EXPECT_EQ(ini.getIndex(&n, "Slot12]"), 0);
    EXPECT_EQ(n, 12);
    EXPECT_EQ(ini.getIndex(&n, "7"), -1); // the first character never counts
    EXPECT_EQ(ini.getIndex(&n, "Slot"), -1);
}

// --- blobs, merging, variables ------------------------------------------------

TEST_F(Ini2Test, BlobRoundTrip)
{
    ini2 ini;
    ini.set("JSON", "stale", "x");
    unsigned char data[20];
    for (int i = 0; i < 20; ++i)
        data[i] = static_cast<unsigned char>(i * 13);
    data[19] = 0xFF;
    ASSERT_EQ(ini.setBlob("JSON", data, 20), 0);
    EXPECT_EQ(ini.count("JSON"), 3); // size, 0000, 0010: the old key is gone
    EXPECT_EQ(text(ini, "JSON", "size"), "20");
    // Each line holds 16 bytes under its hex offset, so 0010 starts at byte 16. Bytes 16 to 18 are
    // 16 * 13 = 208 = d0, then dd and ea, and the last one was set to ff above.
    EXPECT_EQ(text(ini, "JSON", "0010"), "d0 dd ea ff");

    long size = 0;
    // A null buffer asks for the space needed: 20 data bytes and one more.
    EXPECT_EQ(ini.getBlob("JSON", nullptr, &size), 0);
    EXPECT_EQ(size, 21);
    unsigned char out[21] = {0};
    // size carries the capacity in and a result out, so it must be set again before each call. A
    // short buffer gives -8 and the needed 21; success gives the true length 20.
    size = 10;
    EXPECT_EQ(ini.getBlob("JSON", out, &size), -8);
    EXPECT_EQ(size, 21);
    size = 21;
    EXPECT_EQ(ini.getBlob("JSON", out, &size), 0);
    EXPECT_EQ(size, 20);
    EXPECT_EQ(memcmp(out, data, 20), 0);
    EXPECT_EQ(out[19], 255);

    // A missing line reads as zero bytes.
    ini.remove("JSON", "0000");
    size = 21;
    EXPECT_EQ(ini.getBlob("JSON", out, &size), 0);
    // Byte 1 was 13 before, so the zero shows that the lost line was filled in; byte 0 was zero
    // from the start and would prove nothing.
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[19], 255);

    EXPECT_EQ(ini.getBlob("nosect", out, &size), -62);
    EXPECT_EQ(ini.getBlob("JSON", out, nullptr), -2);
    EXPECT_EQ(ini.setBlob("JSON", nullptr, 3), -2);
}

TEST_F(Ini2Test, MergeAndBlockSet)
{
    ini2 base("[s]\nkeep=old\n", 0);
    ini2 other("[s]\nkeep=new ; note\nadd=1\n[t]\nx=2\n", 0);
    // merge adds what is missing and keeps existing values, whereas set with a document also
    // overwrites them.
    EXPECT_EQ(base.merge(other), 0);
    EXPECT_EQ(text(base, "s", "keep"), "old");
    EXPECT_EQ(text(base, "s", "add"), "1");
    EXPECT_EQ(text(base, "t", "x"), "2");
    EXPECT_EQ(base.set(other), 0);
    EXPECT_EQ(text(base, "s", "keep"), "new");

    // A null key makes the third argument a block of lines. Its entries are added like those of a
    // merge, so the existing add=1 wins over add=9.
    EXPECT_EQ(base.set("s", nullptr, "add=9\nblock=\"b c\"\n"), 0);
    EXPECT_EQ(text(base, "s", "add"), "1"); // not overwritten
    EXPECT_EQ(text(base, "s", "block"), "b c");

    ini2 flat;
    // The flat copy drops the section level: x of [t] is found under the empty section name.
    EXPECT_EQ(ini2::MakeFlatIni(other, flat), 0);
    EXPECT_EQ(text(flat, "", "x"), "2");
}

TEST_F(Ini2Test, CommentsAndKeyPositions)
{
    ini2 ini("[a]\nk=1\n[b]\nk=2\nm=3\n", 0);
    EXPECT_EQ(ini.setComment("b", "k", "moved"), 0);
    const std::string out = ini.getBuffer();
    // Giving a key a comment moves both to the end of the section, so k now follows m.
    EXPECT_NE(out.find("m=3\n\n;moved\nk=2\n"), std::string::npos) << out;
    EXPECT_EQ(ini.setComment("b", "none", "x"), -63);

    char *pos = nullptr;
    ASSERT_EQ(ini.findKey("B", "K", &pos), 0);
    // The position points at the key's line in the text. Section b has to be honoured here,
    // because k=1 of section a comes first.
    EXPECT_EQ(strncmp(pos, "k=2", 3), 0);
    EXPECT_EQ(ini.findKey("c", "k", &pos), -62);
    EXPECT_EQ(ini.findKey("a", "m", &pos), -63); // m of section b is not taken
}

TEST_F(Ini2Test, EvalVarsExportsSection)
{
    ini2 ini("[env]\nPATHX=%HOME%/bin\nPLAINX=value\n", 0);
    int count = 0;
    // The two variables are exported and counted although the return code is negative, so count is
    // what tells how many were handled. %HOME% is passed on without being expanded.
    EXPECT_EQ(ini.evalVars("env", &count), -12990);
    EXPECT_EQ(count, 2);
    ASSERT_NE(getenv("PATHX"), nullptr);
    EXPECT_STREQ(getenv("PATHX"), "%HOME%/bin");
    EXPECT_STREQ(getenv("PLAINX"), "value");
    EXPECT_EQ(text(ini, "env", "PLAINX"), "value"); // resolve mode keeps values
    EXPECT_EQ(ini.evalVars("env"), -12990);
    EXPECT_EQ(ini.evalVars(nullptr, &count), -2);
    // The environment belongs to the whole process and would otherwise carry over into later
    // tests.
    unsetenv("PATHX");
    unsetenv("PLAINX");
}

} // namespace
