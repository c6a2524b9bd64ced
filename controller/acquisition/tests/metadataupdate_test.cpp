// Replacing the metadata chunk of a stored image.

#include "imagefixture.h"
#include "logcapture.h"
#include "pngcheck.h"

#include <png.h>
#include <sys/stat.h>
#include <zlib.h>

using namespace imgtest;

namespace {

// A fresh 6 x 4 image of the generator; returns its base path.
std::string freshImage(const TempDir &dir, const std::string &name = "KF000001")
{
    Stream s;
    for (int y = 0; y < 4; ++y)
        s.sol().pixels({1, 2, 3, 4, 5, static_cast<uint16_t>(y)});
    s.sol().eot();
    s.writeTo(dir / "scan.tmp");
    ImageGenerator gen;
    Json::Value rec = record(0, 5, 4, 0, dir / "scan.tmp");
    gen.Init(rec);
    const std::string base = dir / name;
    EXPECT_EQ(gen.generateImage(base.c_str()), 0);
    return base;
}

// A side file as older versions wrote it: the text and a zero byte.
void writeSide(const std::string &base, const std::string &text)
{
    FILE *f = std::fopen((base + ".json").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fputc(0, f);
    std::fclose(f);
}

long long endOfImageData(const std::string &png)
{
    long long end = -1;
    for (const auto &c : pngcheck::chunks(png))
        if (c.type == "IDAT")
            end = c.offset + 12 + c.length;
    return end;
}

// A plain 8-bit PNG written by libpng, optionally with a tEXt chunk before
// the image data and nothing after it.
void plainPng(const std::string &path, const char *title)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_IHDR(png, info, 3, 2, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_text t;
    std::memset(&t, 0, sizeof t);
    if (title) {
        t.compression = PNG_TEXT_COMPRESSION_NONE;
        t.key = const_cast<char *>("Title");
        t.text = const_cast<char *>(title);
        png_set_text(png, info, &t, 1);
    }
    png_write_info(png, info);
    png_byte row[3] = {10, 20, 30};
    png_write_row(png, row);
    png_write_row(png, row);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

} // namespace

TEST(MetadataUpdate, ReplacesTheChunkAndKeepsTheImageData)
{
    TempDir dir;
    const std::string base = freshImage(dir);
    const std::string png = base + ".png";
    const std::string before = pngcheck::fileBytes(png);
    const std::vector<uint16_t> pixels = pngcheck::read(png).pixels;
    ASSERT_EQ(pixels.size(), 24u);
    const long long cut = endOfImageData(png);
    ASSERT_GT(cut, 0);

    std::string text(1000, 'x');
    text.front() = '{';
    text.back() = '}';
    writeSide(base, text);
    ImageGenerator gen;
    ASSERT_EQ(gen.updateMetaData((base + ".json").c_str()), 0);

    const std::string after = pngcheck::fileBytes(png);
    EXPECT_EQ(after.size(), static_cast<size_t>(cut + 12 + 1021 + 12));
    EXPECT_EQ(after.substr(0, cut), before.substr(0, cut));
    auto chunks = pngcheck::chunks(png);
    ASSERT_GE(chunks.size(), 2u);
    const auto &meta = chunks[chunks.size() - 2];
    EXPECT_EQ(meta.type, "iTXt");
    EXPECT_EQ(meta.length, 1021u);
    for (const auto &c : chunks)
        EXPECT_TRUE(c.crcOk) << c.type;
    EXPECT_EQ(chunks.back().type, "IEND");

    pngcheck::Image img = pngcheck::read(png);
    ASSERT_TRUE(img.ok);
    ASSERT_FALSE(img.texts.empty());
    EXPECT_EQ(img.texts.back().key, "HalvikHeaderJson");
    EXPECT_EQ(img.texts.back().compression, PNG_ITXT_COMPRESSION_NONE);
    EXPECT_EQ(img.texts.back().text, text);
    EXPECT_EQ(img.texts.size(), 5u); // the header's four text chunks stay
    EXPECT_EQ(img.pixels, pixels);

    // Updating twice gives the file of one update with the second text.
    const std::string other = dir / "KF000002";
    FILE *f = std::fopen((other + ".png").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(before.data(), 1, before.size(), f); // the image as it was made
    std::fclose(f);
    writeSide(base, "{\"a\":1}\n");
    ASSERT_EQ(gen.updateMetaData(png.c_str()), 0);
    writeSide(other, "{\"a\":1}\n");
    ImageGenerator gen2;
    ASSERT_EQ(gen2.updateMetaData((other + ".json").c_str()), 0);
    EXPECT_EQ(pngcheck::fileBytes(png), pngcheck::fileBytes(other + ".png"));
}

TEST(MetadataUpdate, AnyNameOfTheSetAddressesTheImage)
{
    for (const char *suffix : {".json", ".png", ".ini", ""}) {
        TempDir dir;
        const std::string base = freshImage(dir);
        writeSide(base, std::string("{\"via\":\"") + suffix + "\"}");
        ImageGenerator gen;
        ASSERT_EQ(gen.updateMetaData((base + suffix).c_str()), 0) << suffix;
        pngcheck::Image img = pngcheck::read(base + ".png");
        ASSERT_TRUE(img.ok);
        EXPECT_EQ(img.texts.back().text, std::string("{\"via\":\"") + suffix + "\"}");
    }
}

TEST(MetadataUpdate, KeywordAndKindFromTheLastTextEntry)
{
    TempDir dir;
    // Last entry a tEXt before the image data: a new tEXt with its keyword
    // behind the image data; the old one stays.
    const std::string base = dir / "plain";
    plainPng(base + ".png", "old");
    writeSide(base, "new text");
    ImageGenerator gen;
    ASSERT_EQ(gen.updateMetaData((base + ".png").c_str()), 0);
    pngcheck::Image img = pngcheck::read(base + ".png");
    ASSERT_TRUE(img.ok);
    ASSERT_EQ(img.texts.size(), 2u);
    EXPECT_EQ(img.texts[0].key, "Title");
    EXPECT_EQ(img.texts[0].text, "old");
    EXPECT_EQ(img.texts[1].key, "Title");
    EXPECT_EQ(img.texts[1].text, "new text");
    EXPECT_EQ(img.texts[1].compression, PNG_TEXT_COMPRESSION_NONE);
    auto chunks = pngcheck::chunks(base + ".png");
    EXPECT_EQ(chunks[chunks.size() - 2].type, "tEXt");

    // No text entry at all: the generator's metadata chunk. No side file:
    // an empty text.
    const std::string bare = dir / "bare";
    plainPng(bare + ".png", nullptr);
    ASSERT_EQ(gen.updateMetaData((bare + ".png").c_str()), 0);
    img = pngcheck::read(bare + ".png");
    ASSERT_TRUE(img.ok);
    ASSERT_EQ(img.texts.size(), 1u);
    EXPECT_EQ(img.texts[0].key, "HalvikHeaderJson");
    EXPECT_EQ(img.texts[0].compression, PNG_ITXT_COMPRESSION_NONE);
    EXPECT_EQ(img.texts[0].text, "");
}

TEST(MetadataUpdate, FailuresLeaveTheStoredImageUntouched)
{
    TempDir dir;
    ImageGenerator gen;
    EXPECT_EQ(gen.updateMetaData(nullptr), -50);
    EXPECT_EQ(gen.updateMetaData((dir / "absent.json").c_str()), -1);

    struct Case {
        const char *name;
        int result;
        std::function<void(const std::string &base)> spoil;
        bool fullMedium; // the new file runs onto a full medium
    };
    const std::vector<Case> cases = {
        {"not a PNG", -50,
         [](const std::string &b) {
             std::string s = pngcheck::fileBytes(b + ".png");
             s[1] = 'Q';
             FILE *f = std::fopen((b + ".png").c_str(), "wb");
             std::fwrite(s.data(), 1, s.size(), f);
             std::fclose(f);
         },
         false},
        {"cut in the image data", -11,
         [](const std::string &b) { ASSERT_EQ(truncate((b + ".png").c_str(), endOfImageData(b + ".png") - 20), 0); },
         false},
        {"new file cannot be written", -16, [](const std::string &) {}, true},
    };
    for (const auto &c : cases) {
        TempDir d;
        const std::string base = freshImage(d);
        writeSide(base, "{\"changed\":true}");
        c.spoil(base);
        const std::string before = pngcheck::fileBytes(base + ".png");
        LogCapture log;
        FullMediumGenerator g(c.fullMedium ? base + ".png" : "");
        EXPECT_EQ(g.updateMetaData((base + ".json").c_str()), c.result) << c.name;
        EXPECT_EQ(pngcheck::fileBytes(base + ".png"), before) << c.name;
        EXPECT_TRUE(hiddenFiles(d.path).empty()) << c.name;
    }
}

TEST(MetadataUpdate, NewFileHasAUniqueNameAndAPlantedLinkLeadsNowhere)
{
    // Links at the names a writer might use beside the image, to a file
    // outside the storage: the update neither writes through them nor
    // replaces them.
    TempDir dir;
    const std::string base = freshImage(dir);
    const std::string outside = dir / "outside.txt";
    {
        FILE *f = std::fopen(outside.c_str(), "wb");
        std::fputs("keep", f);
        std::fclose(f);
    }
    for (const char *planted : {".png.tmp", ".png.new", ".tmp"})
        ASSERT_EQ(symlink(outside.c_str(), (base + planted).c_str()), 0) << planted;
    writeSide(base, "{\"a\":2}");
    ImageGenerator gen;
    ASSERT_EQ(gen.updateMetaData((base + ".json").c_str()), 0);
    EXPECT_EQ(pngcheck::fileBytes(outside), "keep");
    EXPECT_EQ(pngcheck::read(base + ".png").texts.back().text, "{\"a\":2}");
    struct stat st;
    ASSERT_EQ(lstat((base + ".png.tmp").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_TRUE(hiddenFiles(dir.path).empty());
}

TEST(MetadataChange, SideFileAndImageChangeTogetherOrNeither)
{
    const std::string text = "{\n   \"PatientName\" : \"Doe^Jane\"\n}\n";
    {
        // Both change; the side file is strict JSON to its end.
        TempDir dir;
        const std::string base = freshImage(dir);
        ImageGenerator gen;
        ASSERT_EQ(gen.changeMetaData((base + ".json").c_str(), text), 0);
        EXPECT_EQ(pngcheck::fileBytes(base + ".json"), text);
        EXPECT_EQ(pngcheck::read(base + ".png").texts.back().text, text);
        Json::Value v;
        EXPECT_TRUE(parseStrict(base + ".json", &v));
        EXPECT_TRUE(hiddenFiles(dir.path).empty());
    }
    // The image cannot be rewritten (cut short, full medium): neither
    // changes, and no temporary file stays.
    for (bool fullMedium : {false, true}) {
        TempDir dir;
        const std::string base = freshImage(dir);
        if (!fullMedium) {
            ASSERT_EQ(truncate((base + ".png").c_str(), endOfImageData(base + ".png") - 20), 0);
        }
        const std::string png = pngcheck::fileBytes(base + ".png");
        const std::string side = pngcheck::fileBytes(base + ".json");
        LogCapture log;
        FullMediumGenerator gen(fullMedium ? base + ".png" : "");
        EXPECT_NE(gen.changeMetaData((base + ".json").c_str(), text), 0) << fullMedium;
        EXPECT_EQ(pngcheck::fileBytes(base + ".png"), png) << fullMedium;
        EXPECT_EQ(pngcheck::fileBytes(base + ".json"), side) << fullMedium;
        EXPECT_TRUE(hiddenFiles(dir.path).empty()) << fullMedium;
    }
    {
        // The side file cannot be written: the image stays too.
        TempDir dir;
        const std::string base = freshImage(dir);
        const std::string png = pngcheck::fileBytes(base + ".png");
        const std::string side = pngcheck::fileBytes(base + ".json");
        LogCapture log;
        FullMediumGenerator gen(base + ".json");
        EXPECT_EQ(gen.changeMetaData((base + ".json").c_str(), text), -16);
        EXPECT_EQ(pngcheck::fileBytes(base + ".png"), png);
        EXPECT_EQ(pngcheck::fileBytes(base + ".json"), side);
        EXPECT_TRUE(hiddenFiles(dir.path).empty());
    }
    {
        // The new image cannot go in place after the side file did: the
        // side file gets its old text back.
        TempDir dir;
        const std::string base = freshImage(dir);
        const std::string side = pngcheck::fileBytes(base + ".json");
        struct BlockedImage : ImageGenerator {
            std::string blocked;
            FILE *createPartFile(const std::string &finalPath, std::string *partName) override
            {
                FILE *f = ImageGenerator::createPartFile(finalPath, partName);
                if (f && finalPath == blocked + ".json") {
                    // The side file's part is made last: now the image's name
                    // turns into a folder that a rename cannot replace.
                    std::remove((blocked + ".png").c_str());
                    mkdir((blocked + ".png").c_str(), 0755);
                    FILE *keep = std::fopen((blocked + ".png/x").c_str(), "wb");
                    if (keep)
                        std::fclose(keep);
                }
                return f;
            }
        } gen;
        gen.blocked = base;
        LogCapture log;
        EXPECT_EQ(gen.changeMetaData((base + ".json").c_str(), text), -16);
        EXPECT_EQ(pngcheck::fileBytes(base + ".json"), side);
        EXPECT_TRUE(hiddenFiles(dir.path).empty());
    }
}

TEST(MetadataUpdate, ChunkChecksumIsPngCrc32)
{
    ImageGenerator gen;
    for (const std::string &s :
         {std::string(), std::string("IEND"), std::string("123456789"), std::string(3000, '\xA5')}) {
        const auto *p = reinterpret_cast<const unsigned char *>(s.data());
        EXPECT_EQ(gen.crc(p, s.size()), static_cast<uint32_t>(crc32(0L, p, static_cast<uInt>(s.size())))) << s.size();
    }
    const unsigned char check[] = "123456789";
    EXPECT_EQ(gen.crc(check, 9), 0xCBF43926u);
    // Incremental use gives the one-shot value.
    uint32_t c = gen.update_crc(0xFFFFFFFFu, check, 4);
    c = gen.update_crc(c, check + 4, 5);
    EXPECT_EQ(c ^ 0xFFFFFFFFu, 0xCBF43926u);
}
