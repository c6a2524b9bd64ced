// Growable text buffer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "dynamiccstring.h"
#include "testmodel.h"

using namespace testmodel;

namespace {

// size() counts the characters and getSize() also the closing zero, so an empty text gives 0 and
// 1. c_str() and getFilename() point at an empty text here, not at null.
TEST(DynamicCStringTest, FreshObjectIsEmptyText)
{
    DynamicCString s;
    EXPECT_EQ(0, s.size());
    EXPECT_EQ(1, s.getSize());
    EXPECT_STREQ("", s.c_str());
    EXPECT_STREQ("", s.getFilename());
}

TEST(DynamicCStringTest, SetAndMerge)
{
    // The first text comes without a closing zero and gets one; the second brings its own in the
    // four bytes and gets no other. Both end as 3 characters in 4 bytes.
    DynamicCString a("abc", 3), b("abc\0", 4);
    for (DynamicCString* s : {&a, &b}) {
        EXPECT_EQ(3, s->size());
        EXPECT_EQ(4, s->getSize());
        EXPECT_STREQ("abc", s->c_str());
    }
    // The added characters start where the closing zero stood: 3 + 2 characters and one zero make
    // 6 bytes.
    EXPECT_EQ(0, a.merge("de", 2));
    EXPECT_STREQ("abcde", a.c_str());
    EXPECT_EQ(6, a.getSize());
    // The length decides, not the pointer: with 0 nothing of "xy" is added.
    EXPECT_EQ(0, a.merge("xy", 0));
    EXPECT_EQ(6, a.getSize());
    EXPECT_EQ(0, a.merge(b));
    EXPECT_STREQ("abcdeabc", a.c_str());
    EXPECT_EQ(9, a.getSize());
    // Source and target are one buffer: 8 + 8 characters and the zero make 17 bytes.
    EXPECT_EQ(0, a.merge(a)); // with itself
    EXPECT_STREQ("abcdeabcabcdeabc", a.c_str());
    EXPECT_EQ(0, b.set(a));
    EXPECT_STREQ("abcdeabcabcdeabc", b.c_str());
    EXPECT_EQ(17, b.getSize());
    EXPECT_EQ(0, b.set("q", 0));
    EXPECT_EQ(1, b.getSize());
    a.clear();
    EXPECT_STREQ("", a.c_str());
    EXPECT_EQ(1, a.getSize());
}

TEST(DynamicCStringTest, GrowthKeepsText)
{
    DynamicCString s;
    ASSERT_EQ(0, s.adjustBuffer(10));
    EXPECT_EQ(10, s.getCapacity());
    // Nine characters and the zero fill the 10 bytes exactly, so the growth to 11 below has a full
    // block to carry over.
    s.set("0123456789", 9);
    const char* before = s.c_str();
    EXPECT_EQ(0, s.adjustBuffer(10));
    EXPECT_EQ(before, s.c_str()); // large enough: no new block
    EXPECT_EQ(0, s.adjustBuffer(11));
    EXPECT_EQ(11, s.getCapacity());
    EXPECT_STREQ("012345678", s.c_str());
}

TEST(DynamicCStringTest, WriteAndLoadFiles)
{
    TempRoot root;
    DynamicCString s("abc", 3);
    ASSERT_EQ(0, s.write("/tmp/sub/dir/text.bin"));
    EXPECT_STREQ("/tmp/sub/dir/text.bin", s.getFilename());
    // The closing zero goes into the file as a fourth byte.
    EXPECT_EQ(std::string("abc\0", 4), root.readFile("/tmp/sub/dir/text.bin"));

    // The zero read from the file serves as the closing one; a second would make getSize() 5.
    DynamicCString loaded("/tmp/sub/dir/text.bin");
    EXPECT_EQ(4, loaded.getSize());
    EXPECT_EQ(3, loaded.size());
    EXPECT_STREQ("abc", loaded.c_str());

    root.writeFile("/tmp/raw.txt", "xyz"); // no zero in the file
    DynamicCString raw;
    EXPECT_EQ(0, raw.load("/tmp/raw.txt"));
    EXPECT_EQ(4, raw.getSize());
    EXPECT_STREQ("xyz", raw.c_str());

    root.writeFile("/tmp/empty.txt", "");
    EXPECT_EQ(0, raw.load("/tmp/empty.txt"));
    EXPECT_EQ(1, raw.getSize());

    raw.set("keep", 4);
    // A failed load leaves the old text alone, but the name of the missing file is already taken
    // over.
    EXPECT_EQ(-1, raw.load("/tmp/missing.txt"));
    EXPECT_STREQ("keep", raw.c_str());
    EXPECT_STREQ("/tmp/missing.txt", raw.getFilename());
}

TEST(DynamicCStringTest, PartsOfTheOwnTextCanBeSetAndMerged)
{
    DynamicCString s("abcdef", 6);
    ASSERT_EQ(6, s.getCapacity());
    // The source lies in the block that the growth replaces, so its bytes must be copied before
    // that block is released.
    EXPECT_EQ(0, s.merge(s.c_str() + 1, 3)); // grows: the old block goes
    EXPECT_STREQ("abcdefbcd", s.c_str());
    // Characters 2 to 4 move to places 0 to 2; place 2 belongs to both ranges.
    EXPECT_EQ(0, s.set(s.c_str() + 2, 3)); // overlapping copy
    EXPECT_STREQ("cde", s.c_str());
    EXPECT_EQ(4, s.getSize());
}

TEST(DynamicCStringTest, WriteReplacesTheFileWhole)
{
    TempRoot root;
    DynamicCString s("first version", 13);
    ASSERT_EQ(0, s.write("/opt/side.json"));
    // A reader that holds the file open keeps the complete old text: the
    // new one is written beside it and renamed over it, not truncated in.
    std::ifstream reader(root.path() + "/opt/side.json", std::ios::binary);
    ASSERT_TRUE(reader.good());
    s.set("second", 6);
    // Without a name the text goes to the file of the last write, /opt/side.json.
    ASSERT_EQ(0, s.write(nullptr));
    std::string old((std::istreambuf_iterator<char>(reader)), std::istreambuf_iterator<char>());
    EXPECT_EQ(std::string("first version\0", 14), old);
    EXPECT_EQ(std::string("second\0", 7), root.readFile("/opt/side.json"));

    // A path longer than the stored name is written and read where it says.
    std::string longPath = "/tmp";
    for (int i = 0; i < 5; ++i)
        longPath += "/" + std::string(250, static_cast<char>('a' + i));
    std::filesystem::create_directories(root.path() + longPath);
    longPath += "/f.bin";
    // 4 characters, five parts of 251 and 6 for the file name make 1265.
    ASSERT_GT(longPath.size(), 1023u);
    ASSERT_EQ(0, s.write(longPath.c_str()));
    EXPECT_EQ(std::string("second\0", 7), root.readFile(longPath));
    DynamicCString back;
    EXPECT_EQ(0, back.load(longPath.c_str()));
    EXPECT_STREQ("second", back.c_str());

    // A folder in place of the file: nothing can be created.
    root.writeFile("/opt/dir/x", "");
    EXPECT_EQ(-1, s.write("/opt/dir"));
}

TEST(DynamicCStringTest, RawBufferAlwaysAppendsZero)
{
    DynamicBuffer b;
    // Unlike the text class, the raw buffer takes the given zero as data and adds its own: 3 + 1
    // bytes.
    b.set("ab\0", 3);
    EXPECT_EQ(4, b.getSize());
}

} // namespace
