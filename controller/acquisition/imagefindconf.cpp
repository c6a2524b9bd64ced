/*
 * Builds the configuration text from one ImageFindConfInput. The JSON form is made first whatever
 * the format, because the INI form carries that same text as its last entry. Both builders report
 * failure through a nonzero return code: the JSON builder turns exceptions into codes, and the INI
 * builder stops at its first failing write and logs the key concerned. CreateImageFindConfig
 * passes such a code on and touches the caller's string only after the builders have succeeded.
 */
#include "imagefindconf.h"

#include "acqlog.h"
#include "ini2.h"
#include "jsonconv.h"
#include "personaldata.h"
#include "zqtools.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>

// The order of the steps decides who wins. The scan's own fields come first, the session's members
// may then replace them apart from two protected names, and the series date, series time and
// firmware entry come last, so the session cannot displace them.
int CreateImageFindConfigAsJson(const ImageFindConfInput &in, Json::Value &root)
{
    const char *part = "";
    try {
        root = Json::Value(Json::objectValue);
        char text[64];
        // The id is written as decimal text after narrowing to int. The INI form narrows it in the
        // same way, so both forms show the same number.
        std::snprintf(text, sizeof text, "%d", static_cast<int>(in.modeId));
        root["AcquisitionModeID"] = text;
        Json::Value content(Json::objectValue);
        for (const auto &kv : in.modeKeys)
            content[kv.first] = kv.second;
        root["AcquisitionModeContent"] = content;
        Json::Value scan(Json::objectValue);
        scan["PixLine"] = static_cast<int>(in.pixLine);
        scan["SlotCount"] = in.slotCount;
        root["AdditionalScanInfo"] = scan;
        root["PixelIntensityRelationshipSign"] = 1;
        root["SamplesPerPixel"] = 1;
        root["BitsStored"] = 16;
        Json::Value spacing(Json::arrayValue);
        // Metres become millimetres here: a pitch of 0.00005 gives 0.05.
        spacing.append(in.samplePixSizeX * 1000.0);
        spacing.append(in.samplePixSizeY * 1000.0);
        root["ImagerPixelSpacing"] = spacing;

        char rest[256], middle[256], last[256];
        // The model name joins the first two parts with a space. When the id cannot be split, a
        // lone space stands for two empty parts, so both members exist in either case.
        if (parseDeviceId(in.deviceId.c_str(), rest, middle, last) == 0) {
            root["ManufacturerModelName"] = std::string(rest) + " " + middle;
            root["DeviceSerialNumber"] = last;
        } else {
            root["ManufacturerModelName"] = " ";
            root["DeviceSerialNumber"] = "";
        }
        // A user id that is set but empty is still written here, whereas the INI form leaves out
        // empty client properties.
        if (in.userId) {
            Json::Value names(Json::arrayValue);
            names.append(*in.userId);
            root["OperatorsName"] = names;
        }
        if (in.appId)
            root["RequestingSoftwareID"] = *in.appId;
        if (!in.extHeader.empty()) {
            part = "Image_XHEAD";
            ini2 header;
            // The header bytes are wrapped as an INI blob first, so LegacyHeader holds INI text
            // and not the raw bytes. A negative result is thrown as an int and becomes the return
            // value below.
            int rc = header.setBlob("Image_XHEAD", in.extHeader.data(), static_cast<long>(in.extHeader.size()));
            if (rc < 0)
                throw rc;
            root["LegacyHeader"] = header.getBuffer();
        }

        // No value of the metadata reaches the log.
        if (acqLogEnabled(7)) {
            const std::string meta = describeForLog(in.sessionMetadata ? *in.sessionMetadata : std::string());
            acqlog(7, "SessionMetadata: %s\n", meta.c_str());
        }
        if (in.sessionMetadata && !in.sessionMetadata->empty()) {
            acqlog(8, "%s parsing sessionmetadata", __func__);
            Json::Value session;
            // Session text that does not parse, or that parses to something other than an object,
            // is only logged. The configuration is then built without it.
            if (Json::parseText(*in.sessionMetadata, session) && session.isObject()) {
                for (const std::string &name : session.getMemberNames()) {
                    // The scan's own description: the plate finder and the
                    // image assembly read it, so a client's member of that
                    // name would cost the image its metadata.
                    if (name == "AdditionalScanInfo" || name == "AcquisitionModeContent") {
                        acqlog(4, "%s session member %s is the scanner's own: left out", __func__, name.c_str());
                        continue;
                    }
                    // A session member replaces a field of the same name set above, for example
                    // OperatorsName.
                    root[name] = session[name];
                }
            } else {
                acqlog(4, "%s Could not parse Session Information.", __func__);
            }
        } else {
            acqlog(5, "%s Session Information is empty.", __func__);
        }

        if (in.imageCreationMode) {
            struct tm t;
            std::memset(&t, 0, sizeof t);
            if (parse_rfc1123_time(in.sessionBegin.c_str(), &t) == 0) {
                // The tm fields count years from 1900 and months from 0, so tm_year 99, tm_mon 0
                // and tm_mday 7 give 19990107.
                std::snprintf(text, sizeof text, "%04d%02d%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
                root["SeriesDate"] = text;
                std::snprintf(text, sizeof text, "%02d%02d%02d", t.tm_hour, t.tm_min, t.tm_sec);
                root["SeriesTime"] = text;
            } else {
                acqlog(4, "%s session begin '%s' is no RFC 1123 time: no SeriesDate and SeriesTime", __func__,
                       in.sessionBegin.c_str());
            }
        }

        // The reference edits root in place. If the session brought no such member, the access
        // creates a null one, which the test below keeps out of the list.
        Json::Value &versions = root["SoftwareVersions"];
        if (!versions.isArray()) {
            // A single entry from the session becomes the first element.
            Json::Value list(Json::arrayValue);
            if (!versions.isNull())
                list.append(versions);
            versions = list;
        }
        versions.append(in.firmwareName + "^" + in.firmwareVersion);
    } catch (int code) {
        acqlog(3, "%s Error %d while writing Json data to ImageFindConf.ini: %s", __func__, code, part);
        return code;
    } catch (const std::exception &e) {
        acqlog(3, "%s Error %d while writing Json data to ImageFindConf.ini: %s", __func__, -11, part);
        return -11;
    }
    return 0;
}

int CreateImageFindConfigAsIni2(const ImageFindConfInput &in, ini2 &ini)
{
    const char *key = "";
    // Holds the name of the mode key being written, outside the loop, because key points into it
    // when the error is logged after the loop.
    std::string keyText;
    int rc = 0;
    // Records key and result before judging them, so the message at the end names the write that
    // failed. Zero and positive results count as success.
    auto ok = [&](int r, const char *k) {
        key = k;
        rc = r;
        return r >= 0;
    };
    // Both sections are emptied first, so that keys from an earlier mode cannot survive in an ini
    // that is filled again.
    ini.remove("Setting");
    ini.remove("Mode");
    // The loop runs once; a break leads to the error log below, and success returns from inside.
    do {
        if (!ok(ini.set("Mode", "ModeUuid", static_cast<long>(static_cast<int>(in.modeId))), "ModeUuid"))
            break;
        bool failed = false;
        for (const auto &kv : in.modeKeys) {
            keyText = kv.first;
            if (!ok(ini.set("Mode", kv.first.c_str(), kv.second.c_str()), keyText.c_str())) {
                failed = true;
                break;
            }
        }
        if (failed)
            break;
        // An unknown size of 0 writes no key and is no error, since the write is skipped by the
        // short-circuit.
        if (in.ipHeight > 0 && !ok(ini.set("Mode", "Height", in.ipHeight), "Height"))
            break;
        if (in.ipWidth > 0 && !ok(ini.set("Mode", "Width", in.ipWidth), "Width"))
            break;
        if (!ok(ini.set("Setting", "PixLine", in.pixLine), "PixLine"))
            break;
        if (!ok(ini.set("Setting", "SlotCount", static_cast<long>(in.slotCount)), "SlotCount"))
            break;
        if (!ok(ini.set("Setting", "Res_X", in.samplePixSizeX), "Res_X"))
            break;
        if (!ok(ini.set("Setting", "Res_Y", in.samplePixSizeY), "Res_Y"))
            break;
        if (!ok(ini.set("Setting", "DeviceID", in.deviceId.c_str()), "DeviceID"))
            break;
        if (in.slotCount == 1 && in.plateIdKnown) {
            acqlog(5, "inserting Cartridge ID %d into ImageFindConf", static_cast<int>(in.plateId));
            if (!ok(ini.set("Setting", "ImagePlateID", static_cast<long>(in.plateId)), "ImagePlateID"))
                break;
        }
        if (!ok(ini.set("Setting", "ImageWriteMode", in.imageWriteMode.c_str()), "ImageWriteMode"))
            break;
        if (in.imageId && !in.imageId->empty() && !ok(ini.set("Image_X", "ImageId", in.imageId->c_str()), "ImageId"))
            break;
        if (in.userId && !in.userId->empty() && !ok(ini.set("Image", "Author", in.userId->c_str()), "Author"))
            break;
        if (in.appId && !in.appId->empty() && !ok(ini.set("Image", "Software", in.appId->c_str()), "Software"))
            break;
        if (!ok(ini.set("Image", "Source", in.deviceId.c_str()), "Source"))
            break;
        if (!in.extHeader.empty() &&
            !ok(ini.setBlob("Image_XHEAD", in.extHeader.data(), static_cast<long>(in.extHeader.size())), "Image_XHEAD"))
            break;
        return 0;
    } while (false);
    acqlog(3, "%s Error %d while writing ImageFindConf.ini, Key was: %s", __func__, rc, key);
    acqlog(3, "%s ImageFindConf data is: %s", __func__, describeForLog(ini.getBuffer()).c_str());
    return rc;
}

int CreateImageFindConfig(const ImageFindConfInput &in, std::string &out)
{
    int rc = 0;
    do {
        Json::Value root;
        rc = CreateImageFindConfigAsJson(in, root);
        if (rc != 0)
            break;
        std::string j = Json::asString(root);
        bool iniForm = in.format == "ini2";
        ini2 ini;
        if (iniForm) {
            rc = CreateImageFindConfigAsIni2(in, ini);
            if (rc != 0)
                break;
            acqlog(7, "ImageMetaData format is INI2 with embedded json (section JSON)");
            rc = ini.setBlob("JSON", j.data(), static_cast<long>(j.size()), "Metadata in JSON format");
            if (rc < 0)
                break;
        }
        // From here an unknown format leaves out empty, while an earlier failure has left the
        // caller's text as it was.
        out.clear();
        if (iniForm) {
            out = ini.getBuffer();
        } else if (in.format == "json") {
            acqlog(7, "ImageMetaData format is JSON-only");
            out = j;
        } else {
            acqlog(3, "%s ERROR: ImageFindConf format ('%s') not specified.", __func__, in.format.c_str());
            rc = -11;
            break;
        }
        return 0;
    } while (false);
    acqlog(3, "%s Error %d while writing ImageFindConf.ini. Aborted!", __func__, rc);
    return rc;
}
