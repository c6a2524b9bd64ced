// A plate written by the controller's own image writer: the PNG (tEXt
// chunks before the image data, the metadata as the iTXt chunk
// "HalvikHeaderJson" after it) and its side file with the metadata JSON.
#pragma once

#include <string>
#include <vector>

#include "imagefixture.h"

// Writes <dir>/KF000001.png and .json from the rows; the base path, or an
// empty text when the writer failed.
inline std::string writeControllerPlate(const std::string &dir, const std::vector<std::vector<uint16_t>> &plate,
                                        const Json::Value &mode = imgtest::mode({{"Deflash", "0"}}))
{
    const std::string tmp = dir + "/scan.tmp";
    imgtest::Stream stream;
    stream.rows(plate).sol().eot();
    stream.writeTo(tmp);
    const int width = plate.empty() ? 0 : static_cast<int>(plate[0].size());
    Json::Value record = imgtest::record(0, width - 1, static_cast<int>(plate.size()), 0, tmp, mode);
    ImageGenerator generator;
    const std::string base = dir + "/KF000001";
    if (generator.Init(record) != 0 || generator.generateImage(base.c_str()) != 0)
        return std::string();
    return base;
}
