// Mapping of the system's fixed paths (/opt/..., /mnt/..., /etc/..., /dev/...,
// /tmp/..., /sys/...) to real paths.
//
// On the scanner the paths stand as they are. When the environment variable
// SCANNER_ROOT names a folder, every absolute fixed path is placed below it,
// so tests and the demo run inside a folder of their own and never touch the
// machine's /opt. Every module that opens a fixed path goes through here.
#pragma once

#include <string>

// The root from SCANNER_ROOT without a trailing "/", or "" when unset or empty.
// Read at every call, so a test may set it before it builds its fixtures.
std::string scannerRoot();

// The real path of a fixed path: root + path for an absolute path when a root
// is set; a relative path, or any path without a root, is returned unchanged.
// A path that already lies below the root is not mapped twice.
//
// A path with a ".." part could reach outside its place (and outside the
// root): it is refused, with or without a root, and the result is the empty
// text. Nothing can be opened, created, listed or removed under an empty
// name; a caller that builds further names below the result checks for it.
std::string scannerPath(const std::string &fixedPath);

// True when one of the "/"-separated parts of the path is "..".
bool hasParentPart(const std::string &path);

// "/a/b": begins with "/", no empty, "." or ".." part, no trailing "/" (the
// root "/" itself is accepted).
bool isNormalisedAbsolutePath(const std::string &path);

// A normalised absolute path strictly below the normalised absolute folder
// ("/opt/log/vro.log" below "/opt/log"; "/opt/logs" and "/opt/log" are not).
bool isPathBelow(const std::string &path, const std::string &folder);

// The fixed path of a real path: the inverse of scannerPath (for texts that
// are shown to clients or written into files as the system's own paths).
std::string scannerUnmapPath(const std::string &realPath);

// True when a part of the fixed path below the root (SCANNER_ROOT, or "/"),
// the last one included, is a symbolic link, or the path has a "..", "."
// or empty part. The root itself may be a link.
bool fixedPathHasLink(const std::string &fixedPath);
// Makes the folder of a fixed path with its parents, part by part from the
// root, through no link: 0, or -1 with errno (ELOOP or ENOTDIR when a part
// is a link; nothing is made below it).
int makeFolderWithoutLinks(const std::string &fixedPath);

// Start-up files of a simulated scanner: writes text to the fixed path unless
// the file is there already (a file a client changed survives the next
// start), never leaving a partial file and never through a link (-ELOOP).
// 0, or the write's negative code (also told on standard error with the
// fixed path).
int installFixedFile(const char *fixedPath, const char *text);
// Makes the folder of a fixed path with its parents, through no link: 0, or
// -2 (told on standard error) when it is not there afterwards.
int makeFixedFolder(const char *fixedPath);
