/*
 * Checks how shell-style settings documents are parsed, changed and written back. The fixture adds
 * an etc folder below the temporary root, so each test can place a fixed path such as
 * /etc/network.conf there and compare either the parsed values or the raw bytes. Refusals are
 * checked by return code and then by reading the document or file again, because a refused change
 * must leave the old state in place.
 */
#include "conf.h"
#include "inifixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

class ConfTest : public ScannerRootTest {
protected:
    ConfTest() : ScannerRootTest("conf_test") {}

    void SetUp() override
    {
        ScannerRootTest::SetUp();
        // A failed ASSERT in the base SetUp leaves just that function. Without this check root
        // would be empty here and the mkdir below would act on the machine's own /etc.
        if (HasFatalFailure())
            return;
        ASSERT_EQ(system(("mkdir -p '" + root + "/etc'").c_str()), 0);
    }
};

TEST_F(ConfTest, LoadAndWriteShellStyle)
{
    writeFile("/etc/network.conf", "#network#\n# DHCP or fixed\ndhcp=\"yes\"\nname=\"a\"b\"\nplain=x # remark\n");
    conf c("/etc/network.conf");
    EXPECT_EQ(text(c, "network", "dhcp"), "yes");
    EXPECT_EQ(text(c, "network", "name"), "ab"); // inner quote dropped
    EXPECT_EQ(text(c, "network", "plain"), "x"); // cut at "#"

    c.set("network", "empty", "");
    c.set("network", "quoted", "\"q\"");
    ASSERT_EQ(c.write(), 0);
    // Reading "plain" gives x, yet the whole text "x # remark" is stored and written inside
    // quotes. The value set as "q" with its own quotes comes out with one pair, not two.
    EXPECT_EQ(readFile("/etc/network.conf"),
              "#network#\n\n# DHCP or fixed\ndhcp=\"yes\"\nname=\"ab\"\nplain=\"x # remark\"\n"
              "empty=\"\"\nquoted=\"q\"\n");

    // The written file reads back the same.
    conf back("/etc/network.conf");
    EXPECT_EQ(text(back, "network", "dhcp"), "yes");
    EXPECT_EQ(text(back, "network", "quoted"), "q");
    EXPECT_EQ(text(back, "network", "empty"), "");
}

TEST_F(ConfTest, TextKeepsQuotes)
{
    const char *src = "# device\nlocation=\"Lab 1\"\n# mode\ndhcp=\"on\"\n";
    // A document built from text keeps the enclosing quotes as part of the value, unlike one
    // loaded from a file, where "yes" is read back as yes.
    conf c(src, 0);
    EXPECT_EQ(text(c, "", "location"), "\"Lab 1\"");
    EXPECT_EQ(c.set("", "dhcp", "\"off\""), 0);
    // Blank lines between the parts follow the parser's layout.
    std::string out;
    std::istringstream lines(c.getBuffer());
    for (std::string line; std::getline(lines, line);)
        if (!line.empty())
            out += line + "\n";
    EXPECT_EQ(out, "# device\nlocation=\"Lab 1\"\n# mode\ndhcp=\"off\"\n");
}

TEST_F(ConfTest, QuotedValuesCannotBreakOut)
{
    conf c;
    const char *refused[] = {
        "a\"; reboot; \"", "\"a\"b\"", "$(reboot)", "`reboot`", "a\\", "line\nnext", "cr\r",
    };
    for (const char *v : refused) {
        EXPECT_EQ(c.set("", "location", v), -11) << v;
        // The refused key must not be left behind as an empty entry.
        EXPECT_EQ(c.find("", "location"), 0) << v;
    }
    EXPECT_EQ(c.set("", "bad key", "x"), -11);
    EXPECT_EQ(c.set("", "a;b", 1L), -11);

    EXPECT_EQ(c.set("", "location", "Lab 1 (north) #2"), 0);
    EXPECT_EQ(c.set("", "gateway", "\"10.0.0.1\""), 0); // one enclosing pair is fine
    EXPECT_EQ(c.set("", "mask1", 24L), 0);
    ASSERT_EQ(c.write("/etc/network.conf"), 0);
    EXPECT_EQ(readFile("/etc/network.conf"), "location=\"Lab 1 (north) #2\"\ngateway=\"10.0.0.1\"\nmask1=\"24\"\n");

    // Quote mode guards any document that writes shell files; plain INI
    // documents take such values.
    ini2 ini;
    EXPECT_EQ(ini.set("s", "k", "$HOME"), 0);
    ini.useQuote(1);
    // Quote mode applies to later calls of set; the $HOME stored before it was switched on stays
    // readable.
    EXPECT_EQ(ini.set("s", "k", "$HOME"), -11);
    EXPECT_EQ(text(ini, "s", "k"), "$HOME");
}

TEST_F(ConfTest, FailuresKeepDocumentsAndFiles)
{
    conf missing("/etc/none.conf");
    EXPECT_EQ(missing.getSize(), 1);

    writeFile("/etc/network.conf", "dhcp=\"on\"\n");
    conf c("/etc/network.conf");
    EXPECT_EQ(c.load("/etc/none.conf"), -1);
    EXPECT_EQ(text(c, "", "dhcp"), "on"); // a failed load changes nothing

    writeFile("/etc/blocker", "x");
    EXPECT_EQ(c.write("/etc/blocker/network.conf"), -1);
    EXPECT_EQ(readFile("/etc/network.conf"), "dhcp=\"on\"\n");
}

} // namespace
