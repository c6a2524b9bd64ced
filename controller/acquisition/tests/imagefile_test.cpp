// The 16-bit image file: layout chunk by chunk, metadata chunk, side file,
// presentation states and writer errors.

#include "imagefixture.h"
#include "logcapture.h"
#include "pngcheck.h"
#include "writecalls.h"

#include "jsonconv.h"
#include "scannerpath.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace imgtest;

namespace {

// The return value of generateImage() and the path without suffix; tests append ".png" or ".json"
// to reach the files of the set.
struct Written {
    int result;
    std::string base;
};

// A plate of `rows` rows of `width` samples, value 100 * row + column + 1.
std::vector<std::vector<uint16_t>> plate(int width, int rows)
{
    // Row 2, column 3 holds 204. Up to 100 columns each sample is unique, so a swapped row or
    // column shows; the largest plate here, 1240 x 400, ends at 41140 and still fits 16 bits.
    std::vector<std::vector<uint16_t>> r(rows, std::vector<uint16_t>(width));
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < width; ++x)
            r[y][x] = static_cast<uint16_t>(100 * y + x + 1);
    return r;
}

// Runs the whole path from raw stream to file set. The record must name scan.tmp in the same
// directory, as plainRecord() does, because the generator reads the samples from the file written
// here.
Written writeImage(const TempDir &dir, Json::Value rec, const std::vector<std::vector<uint16_t>> &rows)
{
    Stream s;
    s.rows(rows).sol().eot();
    s.writeTo(dir / "scan.tmp");
    ImageGenerator gen;
    gen.Init(rec);
    Written w{0, dir / "img/SN1/KF000001"};
    w.result = gen.generateImage(w.base.c_str());
    return w;
}

Json::Value plainRecord(const TempDir &dir, int width, int rows)
{
    // The second argument is the last column, not the width: a plate 12 wide passes 11. The stream
    // path must match the one writeImage() writes to.
    return record(0, width - 1, rows, 0, dir / "scan.tmp", mode({{"Deflash", "0"}}));
}

} // namespace

TEST(ImageFile, FileSetLayoutPixelsAndMetadata)
{
    TempDir dir;
    auto rows = plate(12, 25);
    Written w = writeImage(dir, plainRecord(dir, 12, 25), rows);
    ASSERT_EQ(w.result, 0);

    pngcheck::Image img = pngcheck::read(w.base + ".png");
    ASSERT_TRUE(img.ok);
    EXPECT_EQ(img.width, 12);
    EXPECT_EQ(img.height, 25);
    EXPECT_EQ(img.bitDepth, 16);
    EXPECT_EQ(img.colorType, PNG_COLOR_TYPE_GRAY);
    EXPECT_EQ(img.interlace, PNG_INTERLACE_NONE);
    // The samples must come back exactly as they went into the stream, here 1 to 2412.
    EXPECT_EQ(img.pixels, flat(rows));

    // Chunk order and checksums.
    auto chunks = pngcheck::chunks(w.base + ".png");
    // Neighbouring chunks of one type are folded into one entry, so the number of IDAT chunks
    // stays open. A foreign chunk between two of them would still show, as a second IDAT entry.
    std::vector<std::string> types;
    size_t idatBytes = 0;
    for (const auto &c : chunks) {
        EXPECT_TRUE(c.crcOk) << c.type;
        if (c.type == "IDAT")
            idatBytes += c.length;
        if (types.empty() || types.back() != c.type)
            types.push_back(c.type);
    }
    // PNG wants pHYs before the image data, while text chunks may also follow it, as the metadata
    // chunk does here.
    EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "pHYs", "tEXt", "IDAT", "iTXt", "IEND"}));
    // Each row takes one filter byte and 24 sample bytes, so 25 rows need at least 625 bytes when
    // stored.
    EXPECT_GE(idatBytes, 25u * (1 + 2 * 12)); // stored, not compressed

    // The four text chunks, then the metadata chunk.
    ASSERT_EQ(img.texts.size(), 5u);
    const char *keys[] = {"Creation Time", "Source", "Software", "Author", "HalvikHeaderJson"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(img.texts[i].key, keys[i]);
    // The form "Thu, 01 Jan 1970 00:00:00 GMT" has 29 characters, with the zone name starting at
    // position 26.
    EXPECT_EQ(img.texts[0].text.size(), 29u);
    EXPECT_EQ(img.texts[0].text.substr(26), "GMT");
    EXPECT_EQ(img.texts[1].text, "Scanner 1");
    EXPECT_EQ(img.texts[2].text, "Viewer 2");
    EXPECT_EQ(img.texts[3].text, "jdoe");
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(img.texts[i].compression, PNG_TEXT_COMPRESSION_NONE);
    const pngcheck::Text &meta = img.texts[4];
    EXPECT_EQ(meta.compression, PNG_ITXT_COMPRESSION_NONE);
    EXPECT_EQ(meta.lang, "");
    EXPECT_EQ(meta.langKey, "");
    ASSERT_FALSE(meta.text.empty());
    EXPECT_EQ(meta.text.back(), '\n');
    EXPECT_EQ(meta.text.find('\n'), meta.text.size() - 1); // one line

    Json::Value inPng;
    ASSERT_TRUE(Json::parseText(meta.text, inPng));
    Json::Value side = parseFile(w.base + ".json");
    ASSERT_TRUE(side.isObject());
    // Only the side file names the image's path, in the form scannerUnmapPath() gives it; the copy
    // inside the image goes without.
    EXPECT_FALSE(inPng["AdditionalScanInfo"].isMember("PathImage"));
    EXPECT_EQ(side["AdditionalScanInfo"]["PathImage"].asString(), scannerUnmapPath(w.base + ".png"));
    for (const char *k : {"ContentDate", "ContentTime", "SmallestRelevantPixelValue", "LargestRelevantPixelValue",
                          "AverageRelevantPixelValue", "PresentationStates"})
        EXPECT_EQ(inPng[k], side[k]) << k;
    EXPECT_EQ(inPng["ContentDate"].asString().size(), 8u);
    EXPECT_EQ(inPng["ContentTime"].asString().size(), 6u);

    // The side file: styled text (three-blank indent), strict JSON to its
    // last byte (no zero byte behind it).
    std::string bytes = pngcheck::fileBytes(w.base + ".json");
    // back() on an empty string is undefined, so a missing or empty side file has to stop the test
    // here.
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.back(), '\n');
    EXPECT_NE(bytes.find("\n   \"AcquisitionModeContent\""), std::string::npos);
    Json::Value strict;
    std::string errors;
    EXPECT_TRUE(parseStrict(w.base + ".json", &strict, &errors)) << errors;
    // The strict reader and the one used above must agree on the content, not just both accept it.
    EXPECT_EQ(strict, side);
    // Every file is in place under its own name; no temporary file stays.
    EXPECT_TRUE(hiddenFiles(dir / "img/SN1").empty());
}

// The file goes to the kernel in large writes, not in pieces of a few
// rows; its image data still ends a chunk at least every ten rows.
TEST(ImageFile, ALargePlateIsWrittenInLargePiecesWithAChunkEveryTenRows)
{
    TempDir dir;
    const int width = 1240, height = 400; // about 1 MB of samples
    auto rows = plate(width, height);
    Stream s;
    s.rows(rows).sol().eot();
    s.writeTo(dir / "scan.tmp");
    // The set as the image pool makes it: thumbnail and downsized copy.
    ImageGenerator gen;
    gen.enableThumbnailCreation(true);
    gen.enableSmallImageCreation(true, 2000);
    Json::Value rec = plainRecord(dir, width, height);
    gen.Init(rec);
    const std::string base = dir / "img/SN1/KF000001";
    // Taken after the stream file is written, so the difference counts the generator's writes and
    // not those of the set-up. A negative count stops the test, since the difference would mean
    // nothing.
    const long long before = writeCalls();
    ASSERT_GE(before, 0);
    ASSERT_EQ(0, gen.generateImage(base.c_str()));
    const long long calls = writeCalls() - before;
    // About 1.5 MB in four files, and a few log lines: in pieces of a few
    // rows (or 8 KB) it would take well over a hundred writes.
    EXPECT_LE(calls, 20);
    // Shows that the downsized copy was really made; without it the low count of writes would
    // prove less.
    ASSERT_TRUE(pngcheck::exists(base + "_small.png"));

    pngcheck::Image img = pngcheck::read(base + ".png");
    ASSERT_TRUE(img.ok);
    EXPECT_EQ(img.pixels, flat(rows));
    size_t idat = 0, longest = 0;
    for (const auto &c : pngcheck::chunks(base + ".png"))
        if (c.type == "IDAT") {
            ++idat;
            longest = std::max<size_t>(longest, c.length);
        }
    // 400 rows with a chunk at least every ten make 40 chunks or more.
    EXPECT_GE(idat, size_t(height / 10));
    // Ten rows of 1 + 2 * 1240 bytes are 24810; the 64 bytes on top leave room for the framing of
    // the compressed stream.
    EXPECT_LE(longest, size_t(10) * (1 + 2 * width) + 64);
}

TEST(ImageFile, PhysFromPixelSpacing)
{
    struct Case {
        Json::Value spacing;
        bool phys;
        uint32_t x, y;
    };
    auto pair = [](double a, double b) {
        Json::Value v(Json::arrayValue);
        v.append(a);
        v.append(b);
        return v;
    };
    // Spacing is in millimetres and pHYs in pixels per metre, so the value is 1000 / spacing:
    // 0.0254 gives 39370, and the pair 0.05, 0.1 gives 20000 across and 10000 down. A spacing of
    // 2000 would be half a pixel per metre, which ends up as 0.
    std::vector<Case> cases = {
        {pair(0.0254, 0.0254), true, 39370, 39370},
        {pair(0.05, 0.1), true, 20000, 10000},
        {pair(0.0, 0.0254), false, 0, 0},
        {pair(2000.0, 2000.0), false, 0, 0}, // 0 pixels per metre
        {Json::Value(), false, 0, 0},        // member missing
    };
    // Directory and log are new for each case, so a message left by an earlier case cannot satisfy
    // the check.
    for (const auto &c : cases) {
        TempDir dir;
        LogCapture log;
        Json::Value rec = plainRecord(dir, 4, 2);
        // A null spacing stands for the absent member, so it is removed from the record rather
        // than stored as null.
        if (c.spacing.isNull())
            rec.removeMember("ImagerPixelSpacing");
        else
            rec["ImagerPixelSpacing"] = c.spacing;
        Written w = writeImage(dir, rec, plate(4, 2));
        // An unusable resolution is no reason to lose the plate: the image is still written, just
        // without pHYs and with a log entry.
        ASSERT_EQ(w.result, 0);
        pngcheck::Image img = pngcheck::read(w.base + ".png");
        ASSERT_TRUE(img.ok);
        EXPECT_EQ(img.hasPhys, c.phys) << c.spacing.toStyledString();
        if (c.phys) {
            EXPECT_EQ(img.physX, c.x);
            EXPECT_EQ(img.physY, c.y);
            EXPECT_EQ(img.physUnit, PNG_RESOLUTION_METER);
        } else {
            EXPECT_TRUE(log.has("image has invalid resolution for PNG file", 4));
        }
    }
}

TEST(ImageFile, TextChunksFromMissingOrNonTextMembers)
{
    TempDir dir;
    Json::Value rec = plainRecord(dir, 4, 2);
    rec.removeMember("ManufacturerModelName");
    // Three kinds of member in one record: absent, a number, and a list of names. The first two
    // give the fixed text, the list is joined with a comma and a blank.
    rec["RequestingSoftwareID"] = 7;
    rec["OperatorsName"] = Json::Value(Json::arrayValue);
    rec["OperatorsName"].append("anna");
    rec["OperatorsName"].append("ben");
    Written w = writeImage(dir, rec, plate(4, 2));
    ASSERT_EQ(w.result, 0);
    pngcheck::Image img = pngcheck::read(w.base + ".png");
    ASSERT_TRUE(img.ok);
    ASSERT_GE(img.texts.size(), 4u);
    EXPECT_EQ(img.texts[1].text, "not a string value");
    EXPECT_EQ(img.texts[2].text, "not a string value");
    EXPECT_EQ(img.texts[3].text, "anna, ben");
    Json::Value side = parseFile(w.base + ".json");
    // Presence is tested first, because jsoncpp's operator[] also yields null for an absent member
    // and the next check alone would prove nothing.
    ASSERT_TRUE(side.isMember("ManufacturerModelName"));
    EXPECT_TRUE(side["ManufacturerModelName"].isNull());
}

// Without a client's own name the Software chunk names the controller that
// wrote the plate: the last SoftwareVersions entry, its program's file name.
TEST(ImageFile, SoftwareChunkNamesTheControllerWithoutAClientName)
{
    struct Case {
        const char *requesting;
        std::vector<const char *> versions;
        const char *software;
    };
    // In the first case the last entry, "/opt/bin/vroctrl^4.0.7", loses its directory and its
    // caret becomes a blank, giving "vroctrl 4.0.7"; the entry before it is ignored. A client's
    // own name, as in the third case, wins over the list.
    const Case cases[] = {
        {nullptr, {"lantGui-App^1.2", "/opt/bin/vroctrl^4.0.7"}, "vroctrl 4.0.7"},
        {"", {"vroctrl^4.0.7"}, "vroctrl 4.0.7"},
        {"Viewer 2", {"vroctrl^4.0.7"}, "Viewer 2"},
        // Nothing to name: an absent member reads as it always did.
        {nullptr, {}, "not a string value"},
    };
    for (const Case &c : cases) {
        TempDir dir;
        Json::Value rec = plainRecord(dir, 4, 2);
        // The fixture's record already carries a client name, so it is taken out before the case
        // sets its own or leaves it absent.
        rec.removeMember("RequestingSoftwareID");
        if (c.requesting)
            rec["RequestingSoftwareID"] = c.requesting;
        if (!c.versions.empty()) {
            rec["SoftwareVersions"] = Json::Value(Json::arrayValue);
            for (const char *v : c.versions)
                rec["SoftwareVersions"].append(v);
        }
        Written w = writeImage(dir, rec, plate(4, 2));
        ASSERT_EQ(w.result, 0);
        pngcheck::Image img = pngcheck::read(w.base + ".png");
        ASSERT_TRUE(img.ok);
        ASSERT_GE(img.texts.size(), 4u);
        EXPECT_EQ(img.texts[2].text, c.software) << c.software;
    }
}

TEST(ImageFile, PresentationStatesFromMode)
{
    struct Case {
        Json::Value mode;
        Json::Value original, initial;
    };
    // Checks the parse as well, so a typing error in a case is reported with its text instead of
    // comparing against null.
    auto obj = [](const char *text) {
        Json::Value v;
        EXPECT_TRUE(Json::parseText(text, v)) << text;
        return v;
    };
    // lo and up are millionths: 500 becomes 0.0005 and 1000000 becomes 1.0; a missing up counts as
    // 0. htyp 9 gives gamma 0.5, 3 gives 2.0, and none gives 1.0. Mirror "1" and "2" are both
    // horizontal. NoiseReductionScript belongs to the original state, Script to the initial one. A
    // Range other than AutoGrayRange adds no windowing members.
    std::vector<Case> cases = {
        {obj(R"({"Range":"AutoGrayRange lo=500 up=900 htyp=9","Mirror":"1","Rotation":"90"})"),
         obj(R"({"PresentationStateType":"ORIGINAL","Rotation":"90","MirrorMode":"HORIZONTAL"})"),
         obj(R"({"PresentationStateType":"INITIAL","WindowingMode":"AUTOMATIC","LimitLow":0.0005,"LimitHigh":0.0009,"Gamma":0.5})")},
        {obj(R"({"Range":"AutoGrayRange lo=1","Mirror":"2","NoiseReductionScript":"nr.js"})"),
         obj(R"({"PresentationStateType":"ORIGINAL","Rotation":0,"MirrorMode":"HORIZONTAL","LegacyFilterScript":"nr.js"})"),
         obj(R"({"PresentationStateType":"INITIAL","WindowingMode":"AUTOMATIC","LimitLow":0.000001,"LimitHigh":0.0,"Gamma":1.0})")},
        {obj(R"({"Range":"Fixed lo=1 up=2 htyp=3","Mirror":"0","Script":"s.js"})"),
         obj(R"({"PresentationStateType":"ORIGINAL","Rotation":0,"MirrorMode":"NONE"})"),
         obj(R"({"PresentationStateType":"INITIAL","LegacyFilterScript":"s.js"})")},
        {obj(R"({"Range":"AutoGrayRange lo=0 up=1000000 htyp=3"})"),
         obj(R"({"PresentationStateType":"ORIGINAL","Rotation":0,"MirrorMode":"NONE"})"),
         obj(R"({"PresentationStateType":"INITIAL","WindowingMode":"AUTOMATIC","LimitLow":0.0,"LimitHigh":1.0,"Gamma":2.0})")},
    };
    for (const auto &c : cases) {
        // No stream file is needed: Init() alone builds the states, and no image is generated
        // here.
        Json::Value rec = record(0, 3, 2, 0, "none", c.mode);
        ImageGenerator gen;
        EXPECT_EQ(gen.Init(rec), 0);
        const Json::Value &ps = gen.metadata()["PresentationStates"];
        // The order is fixed, original state first and initial state second; the size must hold
        // before both are indexed.
        ASSERT_EQ(ps.size(), 2u);
        EXPECT_EQ(ps[0], c.original) << ps[0].toStyledString();
        EXPECT_EQ(ps[1], c.initial) << ps[1].toStyledString();
    }
}

TEST(ImageFile, WriterRefusesWithoutOpenImage)
{
    TempDir dir;
    ImageGenerator gen;
    Json::Value rec = plainRecord(dir, 4, 2);
    gen.Init(rec);
    // As many samples as the record is wide, since a row is passed without its length.
    uint16_t row[4] = {1, 2, 3, 4};
    EXPECT_EQ(gen.PNGwriteRow(row), -50);
    EXPECT_EQ(gen.PNGwriteEnd(), -50);
    EXPECT_EQ(gen.PNGwriteStart(nullptr), -50);

    // A file that cannot be created.
    ASSERT_EQ(mkdir((dir / "taken.png").c_str(), 0755), 0);
    EXPECT_EQ(gen.PNGwriteStart((dir / "taken.png").c_str()), -16);

    // Too few rows never make a file that looks whole.
    ASSERT_EQ(gen.PNGwriteStart((dir / "short.png").c_str()), 0);
    // The record says two rows and only one is written, so ending the image has to report an
    // error.
    EXPECT_EQ(gen.PNGwriteRow(row), 0);
    EXPECT_LT(gen.PNGwriteEnd(), 0);
    // Rows beyond the height are refused.
    ASSERT_EQ(gen.PNGwriteStart((dir / "long.png").c_str()), 0);
    EXPECT_EQ(gen.PNGwriteRow(row), 0);
    EXPECT_EQ(gen.PNGwriteRow(row), 0);
    // The two rows of the record are in, so a third is refused. The refusal does not spoil the
    // image: it can still be ended and read.
    EXPECT_EQ(gen.PNGwriteRow(row), -50);
    EXPECT_EQ(gen.PNGwriteEnd(), 0);
    EXPECT_TRUE(pngcheck::read(dir / "long.png").ok);
}

TEST(ImageFile, FailedWritesLeaveNoFileSet)
{
    // The image runs onto a full medium in the middle of its rows; the side
    // file cannot be placed; in both cases nothing of the set stays, not
    // even a temporary file.
    for (const char *what : {"png", "json"}) {
        TempDir dir;
        std::string base = dir / "KF000002";
        std::string full;
        // The image case hands its path to the generator that simulates the full medium. The other
        // case puts a directory at the side file's name, so the finished file cannot take its
        // place.
        if (std::string(what) == "png")
            full = base + ".png";
        else
            ASSERT_EQ(mkdir((base + ".json").c_str(), 0755), 0);
        // 3000 x 60 samples are 360000 bytes, so data reaches the medium while rows are still
        // being written and the error does not wait for the final flush.
        auto rows = plate(3000, 60); // larger than the stream buffer
        Stream s;
        s.rows(rows).sol().eot();
        s.writeTo(dir / "scan.tmp");
        Json::Value rec = plainRecord(dir, 3000, 60);
        FullMediumGenerator gen(full);
        gen.enableThumbnailCreation(true);
        gen.Init(rec);
        EXPECT_EQ(gen.generateImage(base.c_str()), -16) << what;
        struct stat st;
        // lstat() looks at the name itself, so even a dangling link left behind would count as a
        // remaining file.
        EXPECT_NE(lstat((base + ".png").c_str(), &st), 0) << what;
        EXPECT_NE(lstat((base + "_thumb.png").c_str(), &st), 0) << what;
        // In the other case the name is taken by the directory this test made, so its presence
        // says nothing about the generator.
        if (std::string(what) == "png") {
            EXPECT_NE(lstat((base + ".json").c_str(), &st), 0);
        }
        EXPECT_TRUE(hiddenFiles(dir.path).empty()) << what;
    }

    // A link planted at the image's name is replaced, never written through.
    TempDir dir;
    const std::string outside = dir / "outside.txt";
    Stream s;
    s.rows(plate(4, 3)).sol().eot();
    s.writeTo(dir / "scan.tmp");
    {
        FILE *f = std::fopen(outside.c_str(), "wb");
        std::fputs("keep", f);
        std::fclose(f);
    }
    const std::string base = dir / "KF000003";
    // The image's name now leads to a file outside the set. Opening it for writing would overwrite
    // "keep"; putting a finished file in its place exchanges only the link.
    ASSERT_EQ(symlink(outside.c_str(), (base + ".png").c_str()), 0);
    ImageGenerator gen;
    Json::Value rec = plainRecord(dir, 4, 3);
    gen.Init(rec);
    ASSERT_EQ(gen.generateImage(base.c_str()), 0);
    EXPECT_EQ(pngcheck::fileBytes(outside), "keep");
    EXPECT_TRUE(pngcheck::read(base + ".png").ok);
}

TEST(ImageFile, CommonToolAcceptsEveryKindOfFile)
{
    // libpng's own checker as a second, independent reader.
    if (!pngcheck::exists("/usr/bin/pngfix"))
        GTEST_SKIP() << "pngfix not installed";
    TempDir dir;
    const std::string base = dir / "KF000003";
    Stream s;
    s.rows(plate(40, 30)).sol().eot();
    s.writeTo(dir / "scan.tmp");
    ImageGenerator gen;
    gen.enableThumbnailCreation(true);
    gen.enableSmallImageCreation(true, 2000);
    Json::Value rec = plainRecord(dir, 40, 30);
    gen.Init(rec);
    ASSERT_EQ(gen.generateImage(base.c_str()), 0);
    // The metadata update runs on a copy, so the checker sees both the image as generated and the
    // updated one.
    ASSERT_EQ(std::system(("cp '" + base + ".png' '" + base + "u.png'").c_str()), 0);
    ASSERT_EQ(ImageGenerator().updateMetaData((base + "u.png").c_str()), 0);
    for (const char *f : {".png", "_thumb.png", "_small.png", "u.png"}) {
        // The checker's exit status is the verdict: 0 means the file was accepted. Its output is
        // dropped.
        std::string cmd = "/usr/bin/pngfix -q '" + base + f + "' >/dev/null 2>&1";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << f;
    }
    // ... and it does notice a damaged file.
    std::string bytes = pngcheck::fileBytes(base + ".png");
    // The closing IEND chunk takes 12 bytes and the checksum before it 4, so the 20th byte from
    // the end lies in the last data bytes of the metadata chunk. One flipped bit there no longer
    // matches that checksum.
    bytes[bytes.size() - 20] ^= 0x40;
    // The damaged bytes go to a file of their own, which must be closed before the checker runs so
    // that all of them are on disk.
    FILE *f = std::fopen((base + "x.png").c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    EXPECT_NE(std::system(("/usr/bin/pngfix -q '" + base + "x.png' >/dev/null 2>&1").c_str()), 0);
}
