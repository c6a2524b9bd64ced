/*
 * Checks the display class through TestDisplay, which notes each text before the base class
 * converts it, so expected strings are UTF-8 with escape sequences. Tests store values with
 * setScreenParameter and then call showScreen, whose output depends on what was shown before; the
 * steps within a test build on each other. The conversion tests load their code pages from a small
 * file that SetUp writes below a temporary root.
 */
#include "ini2.h"
#include "vrodisplay.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// UTF-8 for U+2588, the full block: three bytes for one character, so bar lengths count blocks and
// not bytes.
const std::string kBlock = "\xE2\x96\x88";

// Records every text handed to the outputs, before conversion.
class TestDisplay : public VRODisplay {
public:
    std::vector<std::string> texts; // "T:" text output, "A:" application output, "C" cleared
    int setTextOutput(const std::string &text) override
    {
        texts.push_back("T:" + text);
        return VRODisplay::setTextOutput(text);
    }
    int setAppOutput(const std::string &text) override
    {
        texts.push_back("A:" + text);
        return VRODisplay::setAppOutput(text);
    }
    int clearText() override
    {
        texts.push_back("C");
        return VRODisplay::clearText();
    }
    // As a model's display publishes its LED words.
    void publishLeds()
    {
        // Pointers are registered, not values, so a later getProperty sees the current bits.
        addProperty("sys-leds", &systemLeds);
        addProperty("slot-leds", &slotLeds[0]);
    }
};

std::string blocks(int n)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += kBlock;
    return s;
}

} // namespace

class DisplayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/vrodisplay-XXXXXX";
        // mkdtemp replaces the XXXXXX in place, which needs a writable array and not a string
        // literal.
        root = mkdtemp(pattern);
        setenv("SCANNER_ROOT", root.c_str(), 1);
        std::filesystem::create_directories(root + "/opt");
        // Numbers appear in decimal, hex and octal (0202 is 0x82), and a value may be a list of
        // bytes. 0xE4 is 228 again, so that code point has two entries.
        std::ofstream(root + "/opt/codepages.ini") << "[de]\n"
                                                      "252=0x81\n"
                                                      "228=132\n"
                                                      "0xE4=99\n"
                                                      "8364=0x45, 0x55 ,82\n"
                                                      "233=0,0x82\n"
                                                      "[fr]\n"
                                                      "233=0202\n";
    }
    void TearDown() override
    {
        std::error_code ec;
        // With the error code passed in, a failed removal does not throw out of TearDown.
        std::filesystem::remove_all(root, ec);
        unsetenv("SCANNER_ROOT");
    }
    std::string root;
    // Built with the fixture, before SetUp sets SCANNER_ROOT, so the root has to be looked up
    // later, when a code page is loaded.
    TestDisplay display;
};

TEST_F(DisplayTest, StatusBarGrowsAndShrinksByBlocks)
{
    // One block stands for 5 %, rounded down: 47 / 5 = 9.
    display.setScreenParameter(5, 47);
    display.showScreen(2, 0);
    EXPECT_EQ(display.texts.back(), "T:\33[1;4H\33[K" + blocks(9));
    EXPECT_EQ(display.getBarsShown(), 9);

    // 52 % makes ten blocks. The update moves to position 10, behind the nine shown, and writes
    // just the missing one.
    display.setScreenParameter(5, 52);
    display.showScreen(2, 1);
    EXPECT_EQ(display.texts.back(), "T:\033[10;4H" + blocks(1));
    // Back to nine blocks: backspace, blank, backspace wipes the last one without redrawing the
    // bar.
    display.setScreenParameter(5, 45);
    display.showScreen(2, 1);
    EXPECT_EQ(display.texts.back(), "T:\b \b");
    EXPECT_EQ(display.getBarsShown(), 9);

    display.texts.clear();
    display.showScreen(2, 1); // nothing changed
    display.setScreenParameter(5, 105);
    display.showScreen(2, 1); // 21 blocks do not fit the update
    EXPECT_TRUE(display.texts.empty());
    display.setScreenParameter(4, "Scanning");
    // A full redraw, with 0 as second argument, accepts the 21 blocks that the update refused.
    display.showScreen(2, 0);
    EXPECT_EQ(display.texts.back(), "T:\33[1;3H\33[KScanning\33[1;4H\33[K" + blocks(21));

    // Parameter 6 sets the end value; when parameter 5 reaches it, the display goes to screen 5 by
    // itself.
    display.setScreenParameter(6, 100);
    display.setScreenParameter(5, 100);
    display.showScreen(2, 1); // the end is reached: the status line goes
    EXPECT_EQ(display.texts.back(), "C");
    EXPECT_EQ(display.getCurrentScreen(), 5);

    // 1 / 5 gives no block, and the empty text adds nothing, so only the cursor move and the erase
    // remain.
    display.setScreenParameter(5, -3); // counts as 1 %
    display.setScreenParameter(4, "");
    display.showScreen(2, 0);
    EXPECT_EQ(display.texts.back(), "T:\33[1;4H\33[K");
}

TEST_F(DisplayTest, ErrorAndWarningLines)
{
    display.setScreenParameter(3, 17);
    display.showScreen(4, 1);
    EXPECT_TRUE(display.texts.empty()); // code 3 does not mark a change
    display.setScreenParameter(8, 17);
    display.showScreen(4, 1);
    ASSERT_EQ(display.texts.size(), 1u);
    EXPECT_EQ(display.texts.back(), "T:\33[1;4H\33[KERROR:  17");

    display.texts.clear();
    display.setScreenParameter(0, "Pemo");
    display.setScreenParameter(1, "12345");
    display.setScreenParameter(8, 12);
    display.showScreen(1, 0);
    ASSERT_EQ(display.texts.size(), 2u);
    EXPECT_EQ(display.texts[0], "A:\fPemo FW: 1951\n\rSN: 12345\n\r-\n\rREADY");
    EXPECT_EQ(display.texts[1], "T:\33[1;4H\33[KWARNING: 12");
    display.showScreen(1, 0);
    EXPECT_EQ(display.texts.size(), 3u); // the warning is shown already
    // Code 0 takes the warning away. The new application text is written first and the line
    // cleared after it, so the text is the last but one record.
    display.setScreenParameter(8, 0);
    display.showScreen(0, 0);
    EXPECT_EQ(display.texts.back(), "C");
    EXPECT_EQ(display.texts[display.texts.size() - 2], "A:\fPemo FW: 1951\n\rSN: 12345\n\r-\n\rINIT SYSTEM");

    display.setScreenParameter(7, "SERVICE MODE");
    display.showScreen(3, 0);
    EXPECT_EQ(display.texts.back(), "T:\33[1;4H\33[KSERVICE MODE");
    EXPECT_EQ(display.getPendingCommand(), 1);
    display.showScreen(9, 0);
    EXPECT_EQ(display.texts.back(), "C");

    // Code 9 is refused as unknown; code 3 was accepted as a number above but is refused as a
    // string.
    EXPECT_EQ(display.setScreenParameter(9, 1), -11);
    EXPECT_EQ(display.setScreenParameter(3, std::string("x")), -11);
}

TEST_F(DisplayTest, Utf8IsConvertedWithTheCodePage)
{
    // The literal is split before the e, which the escape \x9F would otherwise take in as another
    // hex digit.
    std::string text = "Gr\xC3\xBC\xC3\x9F"
                       "e";
    display.UTF8ToAscii(text);
    EXPECT_EQ(text, "Gr__e"); // no code page loaded yet
    ASSERT_EQ(display.setCodepage(std::string("de")), 0);
    EXPECT_EQ(display.getCodepageName(), "de");
    text = "Gr\xC3\xBC\xC3\x9F"
           "e";
    display.UTF8ToAscii(text);
    // 252 is mapped to 0x81; 223 has no entry and becomes an underscore.
    EXPECT_EQ(text, "Gr\x81_e");

    // E2 82 AC is code point 8364, whose list starts with 0x45, 0x55. The cut sequence keeps only
    // the low bits of C3, which are 3.
    struct Case {
        std::string in, out;
    } cases[] = {
        {"\xC3\x41", "\x03"},   // cut sequence: the A goes with it
        {"\xE2\x82\xAC", "EU"}, // several bytes; the list ends at " ,"
        {"\xC3\xA4", "\x84"},   // 228: the first of two mappings
        {"\xC3\xA9", "\x82"},   // zero bytes of a list are skipped
        {"a\x80"
         "b\xF8"
         "c",
         "abc"},                              // stray bytes are dropped
        {std::string("x\xC0\x80y", 4), "xy"}, // code point 0 is dropped
    };
    for (const Case &c : cases) {
        std::string t = c.in;
        display.UTF8ToAscii(t);
        EXPECT_EQ(t, c.out);
    }
    // One byte comes back: the first of a list, the code itself for plain ASCII, or an underscore
    // without a mapping.
    EXPECT_EQ(display.getAsciiCode(8364), 'E');
    EXPECT_EQ(display.getAsciiCode(65), 65);
    EXPECT_EQ(display.getAsciiCode(9731), '_');

    // The text outputs are converted.
    display.setTextOutput("\xC3\xBC");
    EXPECT_EQ(display.getTextOutput(), "\x81");
}

TEST_F(DisplayTest, MissingCodePageKeepsThePreviousOne)
{
    ASSERT_EQ(display.setCodepage(std::string("fr")), 0);
    EXPECT_EQ(display.getAsciiCode(233), 0202);
    EXPECT_EQ(display.setCodepage(std::string("xx")), -11);
    // A failed load must leave name and mappings as they were, so that the two still belong
    // together.
    EXPECT_EQ(display.getCodepageName(), "fr");
    EXPECT_EQ(display.getAsciiCode(233), 0202);
}

TEST_F(DisplayTest, LedBits)
{
    // A new display starts with 0x0100 set. Adding 0x0600 gives 0x0700, and clearing 0x0100 leaves
    // 0x0600.
    EXPECT_EQ(display.getSystemLeds(), 256u);
    display.set(0x0600);
    display.clear(0x0100);
    EXPECT_EQ(display.getSystemLeds(), 0x0600u);
    EXPECT_EQ(display.setSlot(2, 0x41), 0);
    EXPECT_EQ(display.clearSlot(2, 0x01), 0);
    EXPECT_EQ(display.getSlot(2), 0x40u);
    // Slots 6 and -1 are out of range. The setters return -1, while getSlot has no error code and
    // gives 0.
    EXPECT_EQ(display.setSlot(6, 1), -1);
    EXPECT_EQ(display.clearSlot(-1, 1), -1);
    EXPECT_EQ(display.getSlot(6), 0u);

    // The words can be published as module properties and follow the bits.
    display.publishLeds();
    display.set(0x8000);
    display.setSlot(0, 0x44);
    int value = 0;
    ASSERT_EQ(display.getProperty("sys-leds", &value), 0);
    EXPECT_EQ(value, 0x8600);
    ASSERT_EQ(display.getProperty("slot-leds", &value), 0);
    EXPECT_EQ(value, 0x44);
}

TEST_F(DisplayTest, ReportNamesTheCodePage)
{
    ini2 doc;
    // With 5 as third argument the key is left out while no code page is loaded; with 7 it is
    // written even then. Once loaded, the name appears at 5 too.
    ASSERT_EQ(display.report(&doc, 2, 5), 0);
    EXPECT_EQ(doc.find("DISPLAY", "Codepage"), 0);
    ASSERT_EQ(display.report(&doc, 2, 7), 0);
    EXPECT_EQ(doc.find("DISPLAY", "Codepage"), 1);
    display.setCodepage(std::string("de"));
    ASSERT_EQ(display.report(&doc, 2, 5), 0);
    char text[1024] = "";
    doc.get("DISPLAY", "Codepage", text);
    EXPECT_STREQ(text, "de");
}
