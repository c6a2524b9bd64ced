// A plate written by the controller's own image writer: the PNG (tEXt
// chunks before the image data, the metadata as the iTXt chunk
// "HalvikHeaderJson" after it) and its side file with the metadata JSON.
// (The writer's headers stay in controllerplate.cpp: the controller's class
// Image would meet the namespace Image of the image view.)
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Writes <dir>/KF000001.png and .json from the rows, with the scan mode's
// texts; the base path, or an empty text when the writer failed.
std::string writeControllerPlate(const std::string &dir, const std::vector<std::vector<uint16_t>> &plate,
                                 const std::vector<std::pair<const char *, const char *>> &mode = {{"Deflash", "0"}});
