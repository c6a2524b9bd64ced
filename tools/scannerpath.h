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
std::string scannerPath(const std::string &fixedPath);

// The fixed path of a real path: the inverse of scannerPath (for texts that
// are shown to clients or written into files as the system's own paths).
std::string scannerUnmapPath(const std::string &realPath);
