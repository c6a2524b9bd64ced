// Where clients may read and write files through the file-transfer
// properties (FileName, FileOpen, FileData, FileSize), and how such a file
// is opened.
//
// A client names a file by its fixed path. The name is taken only when it is
// a normalised absolute path (no "..", "." or empty part) that lies at one of
// the places of the list in fileaccess.cpp, which says for each place why a
// client needs it. Everything else answers -2192 (no access).
//
// Each place has a folder (for a single file, the folder that holds it). The
// folder is opened from the root (SCANNER_ROOT, or "/") with no symbolic
// link followed at any step, and below it the path is resolved the same way
// with nothing reached outside it, each in one step with the open (openat2 with RESOLVE_BENEATH and
// RESOLVE_NO_SYMLINKS, or a walk from the folder's descriptor with O_NOFOLLOW
// at each step where the kernel lacks openat2). A link at the file's own
// place is refused, never followed, for reading and for writing.
//
// The list never lets a client write the update script /opt/update, a
// program, /opt/device.ini or /opt/modes.ini: those settings change only
// through their properties and the system module's guarded merges. Every
// place that takes files bounds their size.
#ifndef DEZUREVA_FILEACCESS_H
#define DEZUREVA_FILEACCESS_H

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace dezureva {

enum class FileUse { Read, Write };

// A client file opened at its place.
struct PlacedFile {
    int fd = -1;        // the file (reading), or the temporary file (writing)
    int folder = -1;    // writing: the opened folder that holds the file
    std::string name;   // writing: its name in that folder
    std::string temp;   // writing: the temporary file's name in that folder
    uint64_t limit = 0; // writing: the most bytes the place takes
    // writing: the most bytes of all files directly in the folder (0: none)
    uint64_t folderLimit = 0;
    // reading: a file with patient values (image storage, logs, reports)
    bool personal = false;
    // reading: a file that holds the service console's password hash
    // (the device settings)
    bool secrets = false;
};

// Opens the client's fixed path for reading (a regular file) or for
// writing (a new temporary file in the opened folder of the file, which
// replaces it at commitPlacedFile). 0, -2192 when the path is not taken or
// meets a link, -2195 when a file to read does not exist, -2194 when it
// cannot be opened otherwise.
int openPlacedFile(const char* fixedPath, FileUse use, PlacedFile* out);
// Writing: the temporary file takes the file's name (its contents synced
// first, the folder after); 0 or -errno. The descriptors stay open.
int commitPlacedFile(PlacedFile& file);
// Writing: true when the folder's files (the temporary file with what it
// holds, not the file it replaces) leave room for `more` bytes within the
// place's bound of the whole folder.
bool placedFolderTakes(const PlacedFile& file, uint64_t more);
// Closes the descriptors; a temporary file that was not committed goes.
void closePlacedFile(PlacedFile& file);

// The size of the file at the client's fixed path (a place to read or to
// write): 0, or the codes of openPlacedFile.
int placedFileSize(const char* fixedPath, int64_t* size);

// Opens a relative path below an opened folder with no link followed at any
// step and nothing outside the folder reached (O_NOFOLLOW and O_CLOEXEC are
// added to flags): openat2, or with walkOnly (and where the kernel lacks
// openat2) the walk part by part. The descriptor, or -1 with errno (ELOOP
// for a link, EXDEV for a way out, ENOTDIR for a link in place of a folder
// on the walk).
int openBeneathFolder(int folder, const std::string& relative, int flags, mode_t mode, bool walkOnly);

// True when the fixed path names a place to read whose files hold patient
// values: only the panel and the connected client read them.
bool isPersonalPlace(const char* fixedPath);
// True when the fixed path names a file to read that holds the service
// console's password hash: only the panel reads it whole.
bool placeHoldsSecrets(const char* fixedPath);

// True when the fixed path names a place that clients may write.
bool isClientWritable(const char* fixedPath);

// The real path of a path of which only a leading part may exist: that part
// with its links resolved, the rest appended as it stands. Empty when no
// part of it can be resolved.
std::string resolveExistingPart(const std::string& path);

} // namespace dezureva

#endif
