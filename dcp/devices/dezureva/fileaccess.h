// Where clients may read and write files through the file-transfer
// properties (FileName, FileOpen, FileData, FileSize).
//
// A client names a file by its fixed path. The name is taken only when it is
// absolute and has no ".." part; it is mapped below SCANNER_ROOT and its real
// path is found (links resolved; for a file that does not exist yet, the real
// path of the folder that holds it). That real path must be one of the
// places of the list in fileaccess.cpp, which says for each place why a
// client needs it. Everything else answers -2192 (no access).
//
// The list never lets a client write the update script /opt/update, a
// program, /opt/device.ini or /opt/modes.ini: those settings change only
// through their properties and the system module's guarded merges.
#ifndef DEZUREVA_FILEACCESS_H
#define DEZUREVA_FILEACCESS_H

#include <string>

namespace dezureva {

enum class FileUse { Read, Write };

// 0 and the real path to open in *realPath, or -2192.
int confineFilePath(const char* fixedPath, FileUse use, std::string* realPath);

// True when the fixed path names a place that clients may write (the real
// path is resolved as above).
bool isClientWritable(const char* fixedPath);

// The real path of a path of which only a leading part may exist: that part
// with its links resolved, the rest appended as it stands. Empty when no
// part of it can be resolved.
std::string resolveExistingPart(const std::string& path);

} // namespace dezureva

#endif
