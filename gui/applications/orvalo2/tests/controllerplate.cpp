/*
 * Turns the rows of a plate into a raw stream file in the given folder, then runs the image
 * generator over it with a record of size, file and texts.
 */
#include "controllerplate.h"

#include "imagefixture.h"
#include "scannerroot.h"

std::string writeControllerPlate(const std::string &dir, const std::vector<std::vector<uint16_t>> &plate,
                                 const std::vector<std::pair<const char *, const char *>> &mode)
{
    // The writer maps fixed paths; the folder given is a real one.
    const ScopedScannerRoot noRoot;
    const std::string tmp = dir + "/scan.tmp";
    imgtest::Stream stream;
    stream.rows(plate).sol().eot();
    stream.writeTo(tmp);
    Json::Value texts(Json::objectValue);
    for (const auto &m : mode)
        texts[m.first] = m.second;
    // The first row sets the width for the whole plate. A plate without rows gives width 0, and so
    // -1 as the last column.
    const int width = plate.empty() ? 0 : static_cast<int>(plate[0].size());
    Json::Value record = imgtest::record(0, width - 1, static_cast<int>(plate.size()), 0, tmp, texts);
    // As the scan's image-find configuration gives it.
    record["PixelIntensityRelationshipSign"] = 1;
    ImageGenerator generator;
    const std::string base = dir + "/KF000001";
    if (generator.Init(record) != 0 || generator.generateImage(base.c_str()) != 0)
        return std::string();
    return base;
}
