// The image-find configuration: the text that travels at the head of every
// scan's pixel stream to the plate finder and the image generator, and
// becomes the root of every image's metadata.
//
// Two forms: "json" (a JSON object, compact, ending with a line feed) and
// "ini2" (an INI text with the sections Mode, Setting, Image_X, Image,
// Image_XHEAD and a blob section JSON holding the same JSON text).
//
// The system module gathers what the configuration carries (the selected
// mode, the geometry of its set-up, the device identity and the connected
// client's session data) into an ImageFindConfInput and calls
// CreateImageFindConfig at the end of every set-up.
#pragma once

#include <json/json.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

class ini2;

struct ImageFindConfInput {
    long modeId = 0;                                           // selected mode id (32-bit)
    std::string section;                                       // its section name (for the log)
    std::vector<std::pair<std::string, std::string>> modeKeys; // the mode section's keys, in order
    long pixLine = 0;                                          // pixels per line of the set-up
    int slotCount = 0;                                         // slots of the system
    double samplePixSizeX = 0, samplePixSizeY = 0;             // pixel pitch, metres
    double ipHeight = 0, ipWidth = 0;                          // plate size, metres (0: unknown)
    std::string imageWriteMode = "Block";                      // mode key ImageWriteMode
    std::string deviceId;                                      // gDeviceId
    std::optional<std::string> userId, appId, imageId;         // client properties, when set
    std::string extHeader;                                     // external header bytes (empty: none)
    bool plateIdKnown = false;                                 // the only slot reported its plate id
    unsigned long plateId = 0;
    std::optional<std::string> sessionMetadata; // the image pool's session metadata
    bool imageCreationMode = false;             // gImageCreationMode
    std::string sessionBegin;                   // session begin, RFC 1123 text
    std::string firmwareName, firmwareVersion;  // pFirmwareName, gFwVersion
    std::string format = "ini2";                // [System] ImgFindMetaFormat
};

// Fills root with the JSON form: 0 or an error code.
int CreateImageFindConfigAsJson(const ImageFindConfInput &in, Json::Value &root);
// Fills ini with the INI form (without the JSON section): 0 or the code of
// the first failing write.
int CreateImageFindConfigAsIni2(const ImageFindConfInput &in, ini2 &ini);
// Builds the configuration in the form in.format and puts its text into out
// (emptied first): 0, -11 for an unknown format, or the failing step's code.
int CreateImageFindConfig(const ImageFindConfInput &in, std::string &out);
