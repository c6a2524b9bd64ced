// The image file sets of the storage (card and internal folder) as files:
// reading back what a stored set holds, and the tidy-up after a crash.
//
// A set "KF%06d" is ".png", "_thumb.png", "_small.png" (those enabled) and
// ".json", the side file, which the image generator writes last: a set is
// listed only with its side file. Writers put every file together under a
// temporary name in the same folder (".<name>.tmpXXXXXX", createFileBeside)
// and rename it when whole. A writer that dies leaves temporary files and,
// between its renames, image files without their side file; the tidy-up
// removes or completes them before the storage is listed.
//
// All paths are real paths.
#pragma once

#include <string>

// Reads a stored PNG whole (every chunk and the image data checked) and
// gives the text of its metadata chunk "HalvikHeaderJson": 0; -1 cannot be
// opened; -50 not a PNG; -11 damaged or cut short; -1014 height 0; -2 whole
// but without a metadata chunk; -8 out of memory.
int readImageMetadataText(const std::string &pngName, std::string *text);

// The text of a side file without the zero byte(s) that older writers put
// behind it ("" when it cannot be read). Both forms are side files.
std::string readSideFileText(const std::string &jsonName);

// The number and kind of a file name of a set: "KF" + six digits and one of
// ".png", "_thumb.png", "_small.png", ".json". *base gets "KF%06d".
bool isImageSetName(const std::string &name, std::string *base, std::string *suffix);

struct TidyResult {
    int removed = 0;   // files removed
    int completed = 0; // sets completed
};

// Tidies the image files in folder and its sub-folders (at most maxDepth
// levels; symbolic links are neither followed nor touched):
//  - a temporary file of a writer that died (".KF....tmpXXXXXX") is removed,
//    unless it is the whole new PNG of a metadata change that was cut short
//    between its renames (its metadata is the side file's text): that one
//    is put in place;
//  - a PNG "KF%06d.png" without its side file is completed when it is whole
//    and holds its metadata (the side file is written from the metadata
//    chunk, with the paths of the set's files that are there); otherwise it
//    and its reduced images are removed;
//  - a reduced image without its PNG and side file is removed.
// Each step is logged (level 4). Nothing else may write the folder
// meanwhile.
TidyResult tidyImageFolder(const std::string &folder, int maxDepth = 16);
