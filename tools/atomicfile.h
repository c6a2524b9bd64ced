// Whole-file replacement that never leaves a partial file.
//
// Every settings file, counter file, image side file and the like is
// written through writeFileAtomic: the data goes into a temporary file in
// the same folder, which is flushed and synced to the medium and then
// renamed over the old file; finally the folder itself is synced, so the new
// name survives a power cut. Readers see either the complete old content or
// the complete new content, never a mixture.
//
// The path is a real path: fixed paths of the system are mapped with
// scannerPath() by the caller. A path that is a symbolic link replaces the
// file the link points to and keeps the link. A new file gets the mode
// 0666 less the umask; a replaced file keeps its mode.
//
// Result: 0 on success; on failure the negative system error number of the
// step that failed (for example -2 when the folder is missing, -13 when it
// is not writable, -28 when the medium is full), -22 for an empty path or
// null data with a non-zero length. On failure the old file is untouched,
// the temporary file is removed and errno holds the error number. A failure
// to sync the folder after the rename is not reported: the new content is
// then in place already.
#pragma once

#include <cstddef>
#include <string>

int writeFileAtomic(const std::string &path, const void *data, size_t length);
int writeFileAtomic(const std::string &path, const std::string &content);

// The same without syncing to the medium: a process that is killed never
// leaves a partial file, but a power cut may lose the new content. For the
// files of a simulation written many times a second (the simulated board's
// EEPROM), where a sync per write costs seconds on a busy disk.
int writeFileWhole(const std::string &path, const void *data, size_t length);

// The same, but the name itself is replaced: a symbolic link at path is
// replaced by the new file, never followed. For files that must stay in
// their folder (the image files of the storage).
int replaceFileAtomic(const std::string &path, const void *data, size_t length);
int replaceFileAtomic(const std::string &path, const std::string &content);

// Creates the file that is to replace path once it is whole: a new, empty
// file in the same folder under a unique name ".<name>.tmpXXXXXX", created
// exclusively (never through a link, never over a file that exists), with
// the mode 0666 less the umask. Returns its open descriptor (close-on-exec)
// and its name in *tempName, or the negative system error number.
int createFileBeside(const std::string &path, std::string *tempName);

// True when a file name (without folder) has the form of the names above,
// as a writer that died before its rename leaves them behind.
bool isFileBesideName(const std::string &name);

// Writes all length bytes to fd, going on after short writes and signals:
// 0, or the negative system error number (-EIO when nothing more is taken).
int writeAllBytes(int fd, const void *data, size_t length);

// Syncs the folder that holds path, so a name just created or renamed there
// survives a power cut. Failures are not reported.
void syncFolderOf(const std::string &path);
