/*
 * Pins down the image-find configuration in its two shapes: a JSON value, and a text that is
 * either that JSON alone or INI sections with the JSON embedded as a blob. Each test takes the
 * input from sample(), changes a few fields and compares with fixed results, so an edit in
 * sample() shifts expectations in several tests. jsonOf() builds the JSON directly and serves as
 * the reference for what the text forms carry. Tests that look at log messages create their
 * LogCapture before the first call that may log.
 */
#include "imagefindconf.h"
#include "ini2.h"
#include "jsonconv.h"
#include "logcapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

ImageFindConfInput sample()
{
    ImageFindConfInput in;
    // The step through int makes the id negative: 0x80000001 becomes -2147483647. Cast straight to
    // a 64-bit long it would be 2147483649, and the id checks of both the JSON and the INI form
    // would fail.
    in.modeId = static_cast<long>(static_cast<int>(0x80000001u));
    in.section = "Mode-{80000001}";
    in.modeKeys = {{"ModeName", "Standard"}, {"Res_X", "25"}, {"Pentaspd", "4000"}};
    in.pixLine = 6922;
    in.slotCount = 1;
    // X and Y differ on purpose of the checks: equal sizes would not reveal swapped axes.
    in.samplePixSizeX = 23.75e-6;
    in.samplePixSizeY = 25e-6;
    in.deviceId = "Vro Pemo 123456";
    in.firmwareName = "vroctrl";
    in.firmwareVersion = "2.4.1";
    return in;
}

Json::Value jsonOf(const ImageFindConfInput &in)
{
    Json::Value root;
    // A failed EXPECT does not stop the test, so the caller goes on with whatever root holds by
    // then.
    EXPECT_EQ(0, CreateImageFindConfigAsJson(in, root));
    return root;
}

std::vector<std::string> sectionOrder(const std::string &text)
{
    std::vector<std::string> names;
    size_t at = 0;
    while ((at = text.find('[', at)) != std::string::npos) {
        // A bracket counts only at the start of the text or right after a newline; one inside a
        // value is passed over. For "[Mode]" at 0 the closing bracket is at 5, so four characters
        // from position 1 are taken.
        if (at == 0 || text[at - 1] == '\n') {
            size_t end = text.find(']', at);
            names.push_back(text.substr(at + 1, end - at - 1));
        }
        // Steps past the bracket just seen; find() would otherwise return the same position
        // forever.
        ++at;
    }
    return names;
}

} // namespace

TEST(ImageFindConf, JsonMembers)
{
    ImageFindConfInput in = sample();
    in.userId = "dr.who";
    in.appId = "";
    Json::Value r = jsonOf(in);
    EXPECT_EQ("-2147483647", Json::asString(r["AcquisitionModeID"]));
    EXPECT_EQ("25", r["AcquisitionModeContent"]["Res_X"].asString());
    EXPECT_EQ(3u, r["AcquisitionModeContent"].size());
    EXPECT_EQ(6922, r["AdditionalScanInfo"]["PixLine"].asInt());
    EXPECT_EQ(1, r["AdditionalScanInfo"]["SlotCount"].asInt());
    EXPECT_EQ(1, r["PixelIntensityRelationshipSign"].asInt());
    EXPECT_EQ(1, r["SamplesPerPixel"].asInt());
    EXPECT_EQ(16, r["BitsStored"].asInt());
    // The JSON carries the sizes times 1000, X first: 23.75e-6 becomes 0.02375.
    EXPECT_DOUBLE_EQ(0.02375, r["ImagerPixelSpacing"][0].asDouble());
    EXPECT_DOUBLE_EQ(0.025, r["ImagerPixelSpacing"][1].asDouble());
    EXPECT_EQ("Vro Pemo", r["ManufacturerModelName"].asString());
    EXPECT_EQ("123456", r["DeviceSerialNumber"].asString());
    ASSERT_TRUE(r["OperatorsName"].isArray());
    EXPECT_EQ("dr.who", r["OperatorsName"][0].asString());
    EXPECT_TRUE(r.isMember("RequestingSoftwareID")); // an empty id still counts
    // Absence has to be tested with isMember(): r is not const, so r["LegacyHeader"] would itself
    // insert a null member.
    EXPECT_FALSE(r.isMember("LegacyHeader"));
    EXPECT_FALSE(r.isMember("SeriesDate"));
    EXPECT_FALSE(r.isMember("SeriesTime"));
    ASSERT_EQ(1u, r["SoftwareVersions"].size());
    EXPECT_EQ("vroctrl^2.4.1", r["SoftwareVersions"][0].asString());

    // Without a blank there is nothing to split into model and serial number: the model becomes a
    // single blank, the serial number empty.
    in.deviceId = "Pemo";
    in.userId.reset();
    r = jsonOf(in);
    EXPECT_EQ(" ", r["ManufacturerModelName"].asString());
    EXPECT_EQ("", r["DeviceSerialNumber"].asString());
    EXPECT_FALSE(r.isMember("OperatorsName"));
}

TEST(ImageFindConf, SessionMetadataOverridesAndAppends)
{
    LogCapture log;
    ImageFindConfInput in = sample();
    in.userId = "local";
    // The two arrays merge differently: the session's operators replace the local user, while the
    // scanner's own software version is appended behind the session's.
    in.sessionMetadata = R"({"OperatorsName":["A","B"],"SoftwareVersions":["pc^1"],"PatientID":"42"})";
    in.imageCreationMode = true;
    in.sessionBegin = "Tue, 05 Mar 2024 14:07:09 GMT";
    Json::Value r = jsonOf(in);
    ASSERT_EQ(2u, r["OperatorsName"].size());
    EXPECT_EQ("B", r["OperatorsName"][1].asString());
    ASSERT_EQ(2u, r["SoftwareVersions"].size());
    EXPECT_EQ("pc^1", r["SoftwareVersions"][0].asString());
    EXPECT_EQ("vroctrl^2.4.1", r["SoftwareVersions"][1].asString());
    EXPECT_EQ("42", r["PatientID"].asString());
    EXPECT_EQ("20240305", r["SeriesDate"].asString());
    EXPECT_EQ("140709", r["SeriesTime"].asString());

    // The scan's own description stays the scanner's: the finder and the
    // image assembly read it.
    in.sessionMetadata = R"({"AdditionalScanInfo":{"x":1},"AcquisitionModeContent":{"y":2},"Mine":{"a":1}})";
    r = jsonOf(in);
    EXPECT_EQ(6922, r["AdditionalScanInfo"]["PixLine"].asInt());
    EXPECT_FALSE(r["AdditionalScanInfo"].isMember("x"));
    EXPECT_EQ("25", r["AcquisitionModeContent"]["Res_X"].asString());
    EXPECT_FALSE(r["AcquisitionModeContent"].isMember("y"));
    EXPECT_EQ(1, r["Mine"]["a"].asInt());
    EXPECT_TRUE(LogCapture::has("session member AdditionalScanInfo is the scanner's own: left out", 4));

    // Unreadable session text is not fatal: jsonOf() still expects 0, and the operator falls back
    // to the local user.
    in.sessionMetadata = "{not json";
    r = jsonOf(in);
    EXPECT_TRUE(LogCapture::has("Could not parse Session Information.", 4));
    EXPECT_EQ("local", r["OperatorsName"][0].asString());
    in.sessionMetadata = "";
    jsonOf(in);
    EXPECT_TRUE(LogCapture::has("Session Information is empty.", 5));
}

// The session metadata is logged, but its patient and operator values only
// as "****"; the configuration itself keeps them.
TEST(ImageFindConf, PatientDataIsMaskedInTheLog)
{
    LogCapture log;
    acqSetLogVerbosity(9);
    ImageFindConfInput in = sample();
    in.format = "json";
    in.sessionMetadata = R"({"PatientName":"Doe^Jane","PatientID":"P-4711","PatientBirthDate":"19800214",)"
                         R"("OperatorsName":["Dr. Smith"],"BodyPartExamined":"JAW"})";
    std::string text;
    ASSERT_EQ(0, CreateImageFindConfig(in, text));
    EXPECT_NE(std::string::npos, text.find("Doe^Jane"));
    // The count covers both joined literals, 77 + 55 = 132 bytes, so any edit of the metadata
    // changes it. The names come in sorted order, not in the order of the text.
    EXPECT_TRUE(
        LogCapture::has("SessionMetadata: 132 bytes, members BodyPartExamined, OperatorsName, PatientBirthDate, "
                        "PatientID, PatientName",
                        7))
        << LogCapture::dump();
    const std::string all = LogCapture::dump();
    // Fragments are searched for in the whole log, so a partly masked value is found too.
    for (const char *secret : {"Doe", "P-4711", "19800214", "Smith"})
        EXPECT_EQ(std::string::npos, all.find(secret)) << secret << "\n" << all;
}

TEST(ImageFindConf, JsonFormIsTheCompactTextOnly)
{
    ImageFindConfInput in = sample();
    in.format = "json";
    std::string text;
    ASSERT_EQ(0, CreateImageFindConfig(in, text));
    ASSERT_FALSE(text.empty());
    EXPECT_EQ('{', text[0]);
    EXPECT_EQ('\n', text.back());
    EXPECT_EQ(std::string::npos, text.find("\n["));
    // Works as a test for compact text only while no value in sample() contains a colon followed
    // by a blank.
    EXPECT_EQ(std::string::npos, text.find(": "));
    Json::Value back;
    ASSERT_TRUE(Json::parseText(text, back));
    EXPECT_EQ(jsonOf(in), back);
}

TEST(ImageFindConf, IniFormCarriesTheJsonOnce)
{
    ImageFindConfInput in = sample();
    in.userId = "dr.who";
    in.appId = "lantgui";
    in.imageId = "IMG-7";
    // The explicit length keeps exactly 7 bytes, including the ones that are not printable.
    in.extHeader = std::string("\x01\x02\xff hdr", 7);
    in.ipHeight = 0.041;
    in.plateIdKnown = true;
    in.plateId = 77;
    std::string text;
    ASSERT_EQ(0, CreateImageFindConfig(in, text));
    std::vector<std::string> order = {"Mode", "Setting", "Image_X", "Image", "Image_XHEAD", "JSON"};
    EXPECT_EQ(order, sectionOrder(text));

    ini2 ini(text.c_str(), static_cast<int>(text.size()));
    long v = 0;
    EXPECT_EQ(0, ini.get("Mode", "ModeUuid", &v, 0L));
    EXPECT_EQ(-2147483647L, v);
    char buf[1024] = {};
    EXPECT_EQ(0, ini.get("Mode", "ModeName", buf));
    EXPECT_STREQ("Standard", buf);
    // Height appears because ipHeight is set; the width was left alone, so its key is missing
    // altogether.
    EXPECT_EQ(1, ini.find("Mode", "Height"));
    EXPECT_EQ(0, ini.find("Mode", "Width"));
    EXPECT_EQ(0, ini.get("Setting", "PixLine", &v, 0L));
    EXPECT_EQ(6922, v);
    EXPECT_EQ(0, ini.get("Setting", "ImagePlateID", &v, 0L));
    EXPECT_EQ(77, v);
    double res = 0;
    // Unlike the JSON spacing, the INI value stays unscaled.
    EXPECT_EQ(0, ini.get("Setting", "Res_Y", &res, 0.0));
    EXPECT_DOUBLE_EQ(25e-6, res);
    EXPECT_EQ(0, ini.get("Setting", "ImageWriteMode", buf));
    EXPECT_STREQ("Block", buf);
    EXPECT_EQ(0, ini.get("Image_X", "ImageId", buf));
    EXPECT_STREQ("IMG-7", buf);
    EXPECT_EQ(0, ini.get("Image", "Author", buf));
    EXPECT_STREQ("dr.who", buf);
    // The INI keeps the device id whole, where the JSON splits it.
    EXPECT_EQ(0, ini.get("Image", "Source", buf));
    EXPECT_STREQ("Vro Pemo 123456", buf);
    long size = 0;
    ASSERT_EQ(0, ini.getBlob("Image_XHEAD", nullptr, &size));
    EXPECT_EQ(8, size);

    size = 0;
    ASSERT_EQ(0, ini.getBlob("JSON", nullptr, &size));
    std::string json(static_cast<size_t>(size), '\0');
    // The first call, with a null buffer, only asks for the size; the text is then cut to the size
    // left by the second, so the comparison below sees no surplus bytes.
    ASSERT_EQ(0, ini.getBlob("JSON", &json[0], &size));
    json.resize(static_cast<size_t>(size));
    Json::Value fromIni, direct = jsonOf(in);
    ASSERT_TRUE(Json::parseText(json, fromIni));
    EXPECT_EQ(direct, fromIni);
    EXPECT_EQ(Json::asString(direct), json);
    EXPECT_TRUE(fromIni.isMember("LegacyHeader"));
    EXPECT_EQ(std::string::npos, text.find("\"AcquisitionModeID\"")); // only as hex lines

    // Two slots: no plate id, even when it is known.
    in.slotCount = 2;
    ASSERT_EQ(0, CreateImageFindConfig(in, text));
    ini2 two(text.c_str(), static_cast<int>(text.size()));
    EXPECT_EQ(0, two.find("Setting", "ImagePlateID"));
}

TEST(ImageFindConf, UnknownFormatFails)
{
    LogCapture log;
    ImageFindConfInput in = sample();
    in.format = "xml";
    // Starts non-empty to prove that a failure clears the output instead of leaving the old text.
    std::string text = "old";
    EXPECT_EQ(-11, CreateImageFindConfig(in, text));
    EXPECT_TRUE(text.empty());
    EXPECT_TRUE(LogCapture::has("ERROR: ImageFindConf format ('xml') not specified.", 3));
    EXPECT_TRUE(LogCapture::has("Error -11 while writing ImageFindConf.ini. Aborted!", 3));
}
