// INI document object of the tools library.
//
// One document in memory, built empty, from a text or from a file. Section
// and key names compare case-insensitively; sections and keys keep their
// load or insertion order; a value line is written "key=value". Values are
// read and written by section and key as text, long, unsigned long or
// double. Parsing and writing are done by SimpleIni.
//
// Reading a value (every read): the stored text up to the first carriage
// return, line feed or comment character (";", "#" for conf documents), at
// most 1023 characters, trailing white space removed. Integers are read
// with base detection: "0x1F" is 31, "010" is 8; text that is no number
// reads as 0 (not as the default).
//
// Result codes: 0 success; 1 created / entry inserted or updated; -1 file
// missing or not openable; -2 null pointer argument (or out of memory);
// -3 other file error; -8 buffer too small; -11 failure; -16 comment cannot
// be stored; -61 no numbered index found; -62 section missing; -63 key
// missing; -12990 a value still holds a variable reference.
//
// Files: load() and write() take the system's fixed paths ("/opt/device.ini")
// and open them through scannerPath(). write() replaces the file atomically
// (temporary file, fsync, rename): a failed write returns a negative code
// and leaves the old file whole.
//
// Values written cannot break the file's structure: a text value is stored
// up to its first line break, and each line of a comment gets the comment
// character. In quote mode (conf documents and useQuote(1), the files are
// read by a shell) a text value whose content (without one enclosing pair of
// double quotes) holds '"', '\', '$', a backquote or a line break is refused
// with -11, and so is a key that is not made of letters, digits, '_', '.'
// and '-'.
//
// Not thread-safe: one thread per object (even getBuffer() changes it).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class IniDoc;

class ini2 {
public:
    // Longest text that a document is parsed from; the rest of a longer
    // text is not read.
    static constexpr size_t kMaxTextChars = 499998;

    ini2();
    // A document from a text (up to its terminator, at most kMaxTextChars
    // characters; the length has no effect). Each line is trimmed; section
    // lines and ";" comments are kept, a "key=value" line loses every double
    // quote, any other line is dropped. A null text gives an empty document.
    ini2(const char *text, int length);
    // A document loaded from a file; a load failure leaves it empty.
    explicit ini2(const char *path);
    virtual ~ini2();

    ini2(const ini2 &) = delete;
    ini2 &operator=(const ini2 &) = delete;

    // Empty document, no file name, INI markers, quote and resolve mode 0.
    virtual void init();

    int clear();
    // Replaces the content by the other's (comments included): 0 or -3.
    int copyFrom(const ini2 &other);

    // --- reading -------------------------------------------------------
    // Text into a 1024-byte buffer. Missing section: the default (if given)
    // is copied, -62. Missing key: the default (if given) is read by the
    // value rule, -63. Without a default the buffer keeps its content.
    int get(const char *section, const char *key, char *buffer, const char *def = nullptr);
    // Numbers: the out value is always written (default unless the result
    // is 0); result 0, -62, -63, or -2 for a null pointer.
    int get(const char *section, const char *key, long *value, long def);
    int get(const char *section, const char *key, int *value, int def);
    int get(const char *section, const char *key, unsigned long *value, unsigned long def);
    int get(const char *section, const char *key, double *value, double def);

    // 1 when the section (key null) or the key exists, else 0.
    int find(const char *section, const char *key = nullptr) const;
    static int IsEmpty(const char *text);
    // Length of a section's text (starting at its header line) up to the
    // next line that begins with the section-open marker.
    int getSectLen(const char *text) const;

    // --- writing -------------------------------------------------------
    // Stores the value (section created when missing); a non-empty comment
    // is stored with a new key. 0, -2, -11 (refused, see above) or the
    // parser's negative code. A null key merges a block of "key=value"
    // lines into the section without overwriting (result of merge()).
    int set(const char *section, const char *key, const char *value, const char *comment = nullptr);
    // "%ld" / "%f"; the comment gets ";".
    int set(const char *section, const char *key, long value, const char *comment = nullptr);
    int set(const char *section, const char *key, int value, const char *comment = nullptr);
    int set(const char *section, const char *key, double value, const char *comment = nullptr);

    // Store only when the key is missing: 1 created, 0 key existed
    // (nothing changes), -2 null section or key, or the failure of set().
    int create(const char *section, const char *key, const char *value, const char *comment = nullptr);
    int create(const char *section, const char *key, long value, const char *comment = nullptr);
    int create(const char *section, const char *key, int value, const char *comment = nullptr);
    int create(const char *section, const char *key, double value, const char *comment = nullptr);

    // With a key: deletes it (and the section when it becomes empty); 0
    // also when the key is missing, -62 missing section, -11 refused.
    // Without a key: deletes the whole section, 0 or -62. Null section: -2.
    int remove(const char *section, const char *key = nullptr);

    // --- text and files ------------------------------------------------
    // The document as text in the object's work buffer (at most 499999
    // characters), valid until the next getBuffer/getSize/iteration start.
    char *getBuffer();
    // Length of that text plus one.
    int getSize();

    // Empties the document and reads the file (the stored file name when
    // path is null; a path replaces it). Quote mode: lines are converted
    // from shell style and a failed load leaves the document as it was.
    int load(const char *path = nullptr);
    // Writes the document atomically, creating missing parent folders.
    // Quote mode: lines are converted to shell style (values in double
    // quotes, sections and comments after "#").
    int write(const char *path = nullptr);
    const char *getFilename() const;
    int useQuote(int quote);
    int mapCode(int parserCode) const;

    // --- iteration -----------------------------------------------------
    // A handle (void*, null at the start) walks a snapshot of the document,
    // so the document may change between steps. After the last entry the
    // call frees the handle, sets it null and returns 0 without touching
    // the buffers:
    //     void *it = nullptr;
    //     while (ini.iterate(&it, sect, key, value, 1) == 0 && it) { ... }
    // A caller that stops early calls iterEnd().
    int iterStart(void **handle);
    // Entries of the section named in `section` (or, with `section` empty
    // and all set, of every section), sections in byte order of their
    // names, keys in their line order. Buffers: 256, 256 and 1024 bytes.
    // -8 null handle pointer, -2 other null pointer.
    int iterate(void **handle, char *section, char *key, char *value, int all);
    // Names (256-byte buffer) of the sections whose name contains the
    // pattern (case-sensitive; empty takes all), sorted bytewise.
    int iterateSect(void **handle, const char *pattern, char *name);
    int iterEnd(void **handle);
    int iterateCntSect(const char *pattern);

    // --- names and numbers ---------------------------------------------
    // "%s%d" into a 256-byte buffer; null for a null argument.
    static char *index(char *buffer, const char *base, int number);
    // prefix followed by "{%08x}"; the buffer holds the prefix plus 11 bytes.
    static char *uuid(char *buffer, const char *prefix, long id);
    // The number made of the digits that end the text (section-close
    // markers among them skipped, the first character never counts): 0, or
    // -1 when there is none (-2 null pointer).
    int getIndex(long *number, const char *text) const;
    // Largest trailing number of the keys of section `name` that begin with
    // `prefix` and continue with digits only (prefix "" takes every key),
    // or, with a null prefix, of the section names containing `name`.
    // 0, -61 none found (maximum 0), -2 null maximum or name.
    int maxIndex(long *maximum, const char *name, const char *prefix = nullptr);
    // Count of the numbered sections base0, base1, ... present.
    int indexCntSect(const char *base);
    int count(const char *section) const;
    static char *locale(char *buffer, const char *first, const char *second);
    static char *strToUpper(char *text);

    // --- binary data -----------------------------------------------------
    // Named setBlob/getBlob rather than overloads of set/get: a call
    // set(section, text, length, comment) would otherwise silently bind to
    // set(section, key, long value, comment).
    // A blob replaces the whole section: key "size" and one key per 16
    // bytes ("0000", "0010", ...) holding "%02x " per byte.
    // 0, -2 null section or data, or the failure of storing "size".
    int setBlob(const char *section, const void *data, long size, const char *comment = nullptr);
    // With *size 0: *size becomes the stored size + 1 (room for a
    // terminator), 0. With a buffer and *size at least the stored size: the
    // bytes, *size the stored size, 0. Otherwise *size = stored size + 1 and
    // -8. -2 null size; -62/-63 when the section or "size" is missing.
    int getBlob(const char *section, void *buffer, long *size);

    // --- merging ----------------------------------------------------------
    // Copies every key of the other document (overwriting or only creating
    // missing keys); comments are not copied. 0, or -11 when a key failed.
    int set(const ini2 &other, int overwrite);
    int merge(const ini2 &other);
    int set(const ini2 &other);
    // Loads two files, merges the second into the first without
    // overwriting and writes the result to target (the first when null).
    int inimerge(const char *first, const char *second, const char *target = nullptr);
    // Every key of every section of source into target's unnamed section.
    static int MakeFlatIni(const ini2 &source, ini2 &target);

    // --- comments and positions -------------------------------------------
    // Stores a comment with an existing key (the key moves to the end of
    // its section). 0, -2, -63, -11, -16.
    int setComment(const char *section, const char *key, const char *comment);
    // Points into a fresh serialisation (work buffer) at the key's line.
    int findKey(const char *section, const char *key, char **text);
    static int findKey2(ini2 *doc, const char *section, const char *key, char **text);

    // --- variables --------------------------------------------------------
    // Variable references ("%NAME%") are not expanded: in resolve mode a
    // value reads as its stored text, as in the normal mode.
    int setResolveVarMode(int mode);
    // Puts "key=value" of every key of the section into the environment;
    // -12990 when a value holds "%", -2 null argument.
    int evalVars(const char *section, int *count);
    int evalVars(const char *section);

protected:
    struct NoInit {};
    explicit ini2(NoInit);

    // Parses a text as it is / after line normalisation with this
    // document's markers (both cut to 499998 characters).
    void parseRaw(const char *text);
    void parseNormalised(const char *text);
    std::string normaliseLine(const std::string &line) const;
    static std::string shellLine(const std::string &line);

    char openMarker = '[';
    char closeMarker = ']';
    char commentChar = ';';
    int quoteMode = 0;
    int resolveMode = 0;

private:
    int readValue(const char *raw, char *out) const;
    int storeText(const char *section, const char *key, const char *value, const char *comment, char commentMark);
    int storeRaw(const char *section, const char *key, const char *value, const char *comment);
    std::string serialise() const;
    char *fillWorkBuffer(const std::string &text, size_t maxChars);
    std::vector<std::string> sectionNames() const;
    std::vector<std::string> keyNames(const char *section) const;

    std::unique_ptr<IniDoc> doc;
    std::string fileName;
    std::vector<char> work;

    friend class IniIterator;
};
