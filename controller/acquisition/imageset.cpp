// Stored image sets: side-file text, set names and the tidy-up after a crash.

#include "imageset.h"

#include "acqlog.h"
#include "atomicfile.h"
#include "jsonconv.h"
#include "scannerpath.h"

#include <json/json.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Brings a folder tree of stored image sets back into a consistent state after writing broke off.
// For each folder, tidy() takes one list of names and goes over it twice: first subfolders and
// leftover temporary files, then images without a side file, which are completed from the PNG's
// own metadata or removed. The second pass relies on the first, since a rename there may have
// changed a PNG. The passes share no state beyond the files themselves and the TidyResult that
// counts completions and removals.
const char kTidy[] = "tidyImageFolder";
// Both the name test and the removal of an incomplete set go through this table, so a suffix added
// here takes effect in both.
const char *const kSuffixes[] = {".png", "_thumb.png", "_small.png", ".json"};

// lstat() does not follow links, so a symbolic link counts as absent even when its target is a
// plain file.
bool regularFile(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool removed(const std::string &path, const char *what, TidyResult *result)
{
    if (::unlink(path.c_str()) == 0) {
        acqlog(4, "%s: removed %s %s", kTidy, what, path.c_str());
        ++result->removed;
        return true;
    }
    // A file that is already gone is neither logged nor counted.
    if (errno != ENOENT)
        acqlog(3, "%s: %s %s can not be removed: %s", kTidy, what, path.c_str(), std::strerror(errno));
    return false;
}

// The side file of a whole PNG without one, from the PNG's metadata chunk
// and the files of the set that are there.
bool completeFromPng(const std::string &dir, const std::string &base, TidyResult *result)
{
    const std::string png = dir + "/" + base + ".png";
    std::string text;
    const int r = readImageMetadataText(png, &text);
    if (r != 0) {
        acqlog(4, "%s: %s is not a whole image with metadata (%d)", kTidy, png.c_str(), r);
        return false;
    }
    Json::Value meta;
    if (!Json::parseText(text, meta) || !meta.isObject()) {
        acqlog(4, "%s: the metadata of %s is no JSON object", kTidy, png.c_str());
        return false;
    }
    try {
        Json::Value &info = Json::member(meta, "AdditionalScanInfo");
        Json::member(info, "PathImage") = scannerUnmapPath(png);
        const std::string thumb = dir + "/" + base + "_thumb.png";
        const std::string small = dir + "/" + base + "_small.png";
        // A missing thumbnail gets an empty path, while a missing small image leaves
        // PathImageSmall as the metadata has it.
        Json::member(info, "PathImageThumb") = regularFile(thumb) ? scannerUnmapPath(thumb) : std::string();
        if (regularFile(small))
            Json::member(info, "PathImageSmall") = scannerUnmapPath(small);
        Json::StyledWriter writer;
        const std::string json = dir + "/" + base + ".json";
        const int w = replaceFileAtomic(json, writer.write(meta));
        if (w != 0) {
            acqlog(3, "%s: side file %s can not be written (%d)", kTidy, json.c_str(), w);
            return false;
        }
        acqlog(4, "%s: completed image %s with its side file from the image's metadata", kTidy, png.c_str());
        ++result->completed;
        return true;
    } catch (...) {
        return false;
    }
}

// A temporary file left by a writer: put in place when it is the whole new
// image of a metadata change whose side file is in place already.
void tidyPart(const std::string &dir, const std::string &name, TidyResult *result)
{
    const std::string part = dir + "/" + name;
    // The tail ".tmpXXXXXX" is ten characters long: ".KF000012.png.tmpAbCdEf" has 23, and the 12
    // from index 1 give "KF000012.png".
    const std::string target = name.substr(1, name.size() - 1 - 10); // without "." and ".tmpXXXXXX"
    std::string base, suffix;
    if (isImageSetName(target, &base, &suffix) && suffix == ".png") {
        const std::string png = dir + "/" + target;
        const std::string json = dir + "/" + base + ".json";
        std::string text;
        // Equal texts show that the side file already holds the new metadata and only the rename
        // was outstanding. If they differ, the temporary file is dropped and the PNG in place
        // stays as it is.
        if (regularFile(png) && regularFile(json) && readImageMetadataText(part, &text) == 0 &&
            text == readSideFileText(json)) {
            if (std::rename(part.c_str(), png.c_str()) == 0) {
                acqlog(4, "%s: completed the metadata change of %s", kTidy, png.c_str());
                ++result->completed;
                return;
            }
            acqlog(3, "%s: %s can not be put in place: %s", kTidy, png.c_str(), std::strerror(errno));
        }
    }
    removed(part, "temporary file", result);
}

void tidy(const std::string &dir, int depthLeft, TidyResult *result)
{
    // The names are collected before anything is touched, so renames and removals can't disturb
    // readdir(), and the folder is closed before the recursion opens the next.
    std::vector<std::string> names;
    {
        DIR *d = opendir(dir.c_str());
        if (!d)
            return;
        while (const dirent *e = readdir(d)) {
            const std::string n = e->d_name;
            if (n != "." && n != "..")
                names.push_back(n);
        }
        closedir(d);
    }
    for (const std::string &n : names) {
        const std::string path = dir + "/" + n;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0)
            continue;
        // Links to folders are not entered, because lstat() reports the link itself. With maxDepth
        // 0 only the top folder is tidied.
        if (S_ISDIR(st.st_mode)) {
            if (depthLeft > 0)
                tidy(path, depthLeft - 1, result);
        } else if (S_ISREG(st.st_mode) && n.compare(0, 3, ".KF") == 0 && isFileBesideName(n)) {
            tidyPart(dir, n, result);
        }
    }
    // The temporary files are gone or in place: now the sets without side file.
    for (const std::string &n : names) {
        std::string base, suffix;
        if (!isImageSetName(n, &base, &suffix) || suffix == ".json")
            continue;
        // The list may be out of date by now: when KF000012.png was removed with its thumbnail,
        // the later entry KF000012_thumb.png ends here.
        const std::string path = dir + "/" + n;
        if (!regularFile(path) || regularFile(dir + "/" + base + ".json"))
            continue;
        if (suffix == ".png") {
            if (completeFromPng(dir, base, result))
                continue;
            for (const char *s : kSuffixes)
                if (std::strcmp(s, ".json") != 0 && regularFile(dir + "/" + base + s))
                    removed(dir + "/" + base + s, "incomplete image file", result);
        } else if (!regularFile(dir + "/" + base + ".png")) {
            // A reduced image whose PNG exists is left to the PNG's own entry, whichever comes
            // first.
            removed(path, "reduced image without its image", result);
        }
    }
}

} // namespace

// Trailing NUL bytes are cut off so that the text can be compared with the PNG's metadata. A file
// that can't be opened gives an empty text.
std::string readSideFileText(const std::string &jsonName)
{
    std::string text;
    if (FILE *jf = std::fopen(jsonName.c_str(), "rb")) {
        char buf[65536];
        size_t got;
        while ((got = std::fread(buf, 1, sizeof buf, jf)) > 0)
            text.append(buf, got);
        std::fclose(jf);
        while (!text.empty() && text.back() == '\0')
            text.pop_back();
    }
    return text;
}

bool isImageSetName(const std::string &name, std::string *base, std::string *suffix)
{
    // Eight characters of base and at least one of suffix make the indexing and substr(8) below
    // valid.
    if (name.size() < 9 || name.compare(0, 2, "KF") != 0)
        return false;
    for (size_t i = 2; i < 8; ++i)
        if (name[i] < '0' || name[i] > '9')
            return false;
    // The suffix must match exactly: "KF000012_small.png" gives "KF000012" and "_small.png", but
    // "KF0000123.png" leaves "3.png" and is refused. The outputs are written only on a match, and
    // either may be null.
    const std::string rest = name.substr(8);
    for (const char *s : kSuffixes) {
        if (rest == s) {
            if (base)
                *base = name.substr(0, 8);
            if (suffix)
                *suffix = rest;
            return true;
        }
    }
    return false;
}

TidyResult tidyImageFolder(const std::string &folder, int maxDepth)
{
    // Declared outside the try block, so the counts reached before an exception are still
    // returned.
    TidyResult result;
    try {
        tidy(folder, maxDepth, &result);
    } catch (...) {
        acqlog(3, "%s: out of memory in %s", kTidy, folder.c_str());
    }
    return result;
}
