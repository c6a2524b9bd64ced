// Fixture of the settings-document tests: every test works below a
// SCANNER_ROOT of its own, so the fixed paths ("/opt/...", "/etc/...") it
// uses never touch the machine.
#ifndef TOOLS_TESTS_INIFIXTURE_H
#define TOOLS_TESTS_INIFIXTURE_H

#include "ini2.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

class ScannerRootTest : public ::testing::Test {
protected:
    // name: the start of the temporary folder's name.
    explicit ScannerRootTest(const std::string &name) : pattern("/tmp/" + name + "_XXXXXX") {}

    void SetUp() override
    {
        ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
        root = pattern;
        setenv("SCANNER_ROOT", root.c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("SCANNER_ROOT");
        const std::string cmd = "rm -rf '" + root + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }

    std::string readFile(const std::string &fixedPath) const
    {
        std::ifstream in(root + fixedPath, std::ios::binary);
        std::ostringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    void writeFile(const std::string &fixedPath, const std::string &text) const
    {
        std::ofstream out(root + fixedPath, std::ios::binary);
        out << text;
    }

    std::string root;

private:
    std::string pattern;
};

// The text get() leaves in the buffer ("<untouched>" when it writes nothing).
inline std::string text(ini2 &doc, const char *section, const char *key)
{
    char buf[1024] = "<untouched>";
    doc.get(section, key, buf, nullptr);
    return buf;
}

#endif
