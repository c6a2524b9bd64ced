// Files the demo scanner needs before it starts: the default device
// settings and factory scan modes (copied into /opt when missing, so that
// settings a client changed survive the next start), the folders of the
// internal storage and of the simulated card, and the demo plate image on
// the card, which the trade-show simulator plays as the plate's rows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Texts of the shipped files (files/device.ini, files/modes.default).
extern const char* const kDemoDeviceIni;
extern const char* const kDemoModesDefault;

// Name of the demo plate image in the card's top folder (the mode key
// DemoImage of the demo modes) and its size in pixels.
extern const char* const kDemoPlateName;
const int kDemoPlateWidth = 160;
const int kDemoPlateHeight = 100;

// The pixel of the demo plate at (row, column): every value lies well above
// the modes' threshold and below the stream's token range.
uint16_t demoPlatePixel(int row, int col);

// Writes a 16-bit grey PNG of width x height pixels (row by row, host
// order) to a real path without ever leaving a partial file: 0, -50 for an
// unusable size, -8 when libpng fails, or the write's negative code.
int writeGreyPng16(const std::string& realPath, int width, int height, const std::vector<uint16_t>& pixels);

// Makes the folders and writes every missing file; existing files are left
// as they are. 0, or the first failure's negative code (logged on standard
// error with the file's fixed path).
int installDemoFiles();
