/*
 * Holds an INI document in a SimpleIni parser and converts lines on the way in and out, so that
 * the same methods serve INI files and quoted shell-style files. Quote-mode loads and
 * parseNormalised() turn lines into INI style before the parser sees them; write() converts back
 * and replaces the file through writeFileAtomic(). Setters that take a key pass through
 * storeText(), which refuses or cuts unfit values, while readValue() cuts comments when a value is
 * read. Walks work on a list built by their first call, so the document may change while one is
 * open.
 */
#include "ini2.h"

#include "atomicfile.h"
#include "scannerpath.h"
#include "zqcompat.h"
#include "zqtools.h"

// Plain char documents: no wide-character converter is needed.
#define SI_NO_CONVERSION
// Debian's header keeps the template bodies behind this switch.
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <unordered_map>

// The parser's document: case-insensitive names, one value per key, no
// multi-line values, "key=value" without blanks.
class IniDoc {
public:
    IniDoc() : si(false, false, false) { si.SetSpaces(false); }
    CSimpleIniA si;
};

namespace {

const size_t kWorkBufferSize = 500000;
// Both limits leave out the terminator: buffers given to get() and iterate() need 1024 bytes for a
// value, and those for names need 256.
const size_t kValueChars = 1023;
const size_t kNameChars = 255;

bool isTrimChar(char c)
{
    const unsigned char u = static_cast<unsigned char>(c);
    // Control characters count as blanks too, while bytes above 127, as in UTF-8 text, are kept.
    return u >= 1 && u <= 32;
}

std::string trim(const std::string &line)
{
    size_t b = 0;
    size_t e = line.size();
    while (b < e && isTrimChar(line[b]))
        ++b;
    while (e > b && isTrimChar(line[e - 1]))
        --e;
    return line.substr(b, e - b);
}

std::string upper(std::string s)
{
    // toupper() is undefined for negative values, hence the cast to unsigned char first.
    for (char &c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

void copyName(char *out, const std::string &name)
{
    const size_t n = std::min(name.size(), kNameChars);
    memcpy(out, name.data(), n);
    out[n] = '\0';
}

// A comment as the parser stores it: every line begins with the mark, so a
// line break in a comment cannot turn its rest into an entry.
std::string buildComment(const char *comment, char mark)
{
    std::string out;
    std::string line;
    // The loop also handles the terminator, so the last line is added without a final line break.
    // With the mark ";", "a\r\nb" becomes ";a\n;b", and an empty comment becomes ";".
    for (const char *p = comment;; ++p) {
        if (*p == '\n' || *p == '\0') {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (!out.empty())
                out += '\n';
            out += mark;
            out += line;
            line.clear();
            if (*p == '\0')
                break;
        } else {
            line += *p;
        }
    }
    return out;
}

// Shell variable names and the dotted names some conf files use.
bool shellSafeKey(const char *key)
{
    if (!*key)
        return false;
    for (const char *p = key; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (!std::isalnum(c) && c != '_' && c != '.' && c != '-')
            return false;
    }
    return true;
}

// A value that a shell reads inside double quotes: nothing in it may end the
// quotes, expand, escape or start a new line.
bool shellSafeValue(const char *value)
{
    std::string content(value);
    // Only one enclosing pair is taken off before the test: "a b" in quotes passes, while a quote
    // in the middle or a single quote character on its own is refused.
    if (content.size() > 1 && content.front() == '"' && content.back() == '"')
        content = content.substr(1, content.size() - 2);
    return content.find_first_of("\"\\$`\r\n") == std::string::npos;
}

// A character that is no hex digit counts as 0, so a damaged blob line still decodes instead of
// stopping getBlob().
int hexNibble(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 0;
}

// What getBuffer() hands out when even the work buffer cannot be had.
char *emptyText()
{
    static char empty[1];
    // Cleared on each call, because callers get a writable pointer and may have changed the byte.
    empty[0] = '\0';
    return empty;
}

struct LineRef {
    size_t pos;
    std::string text;
};

// Positions refer to the text as given, even where a "\r" is taken off the line: "a\r\nbc" gives
// "a" at 0 and "bc" at 3. findKey() relies on this to point into its buffer. A final line break
// adds no empty line.
std::vector<LineRef> splitLines(const std::string &text)
{
    std::vector<LineRef> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back({start, line});
        start = end + 1;
    }
    return lines;
}

// Where a written (upper-cased) document holds its sections and keys: the
// offset of each section's header line and, per key, the offset of its
// first line from that header. Lines before the first header belong to the
// unnamed section "" (header offset 0).
struct WrittenSection {
    size_t headerPos = 0;
    std::unordered_map<std::string, size_t> keyOffsets;
};

std::unordered_map<std::string, WrittenSection> writtenLayout(const std::string &text)
{
    std::unordered_map<std::string, WrittenSection> sections;
    // Pointers to elements of an unordered_map survive later insertions, so current stays valid
    // while sections are added.
    WrittenSection *current = &sections[std::string()];
    for (const LineRef &line : splitLines(text)) {
        const std::string &l = line.text;
        if (l.empty() || l[0] == ';' || l[0] == '#')
            continue;
        if (l.size() >= 2 && l.front() == '[' && l.back() == ']') {
            // A header met a second time leads back to the first entry, whose headerPos stays; the
            // keys below it are measured from that first header.
            const auto inserted = sections.emplace(l.substr(1, l.size() - 2), WrittenSection());
            current = &inserted.first->second;
            if (inserted.second)
                current->headerPos = line.pos;
            continue;
        }
        // "key=value"; blanks and tabs before the "=" are not the key's.
        size_t end = l.find('=');
        if (end == std::string::npos)
            continue;
        while (end > 0 && (l[end - 1] == ' ' || l[end - 1] == '\t'))
            --end;
        // emplace() keeps the offset already stored when a key comes twice. In "\n[A]\nX=1" the
        // header is at 1 and the key at 5, so X gets offset 4.
        if (end > 0)
            current->keyOffsets.emplace(l.substr(0, end), line.pos - current->headerPos);
    }
    return sections;
}

// Walks the entries of one section (name matched without regard to case),
// calling visit(key, value) for each. 0 at the end, or the walk's error
// (its handle freed).
template <typename Visit> int forEachEntry(ini2 &ini, const char *section, Visit visit)
{
    void *it = nullptr;
    char sect[256];
    char key[256];
    char value[1024];
    // iterate() writes the section name back into its argument, so the walk needs a writable copy
    // of its own.
    copyName(sect, section);
    for (;;) {
        // With all set to 0 an empty name means the unnamed section, not every section.
        const int rc = ini.iterate(&it, sect, key, value, 0);
        if (rc < 0) {
            if (it)
                ini.iterEnd(&it);
            return rc;
        }
        // The end of a walk shows as a null handle with the code 0, so the handle must be tested
        // before key and value are used.
        if (!it)
            return 0;
        visit(key, value);
    }
}

// A number stored as text, converted by parse; def when it cannot be read.
template <typename T, typename Parse>
int getNumber(ini2 &ini, const char *section, const char *key, T *value, T def, Parse parse)
{
    if (!value)
        return -2;
    char buf[1024] = {0};
    // Only a failed get() selects def. Stored text without a number goes through parse and gives
    // what that returns, 0 with strtol().
    const int rc = ini.get(section, key, buf, nullptr);
    *value = rc == 0 ? parse(buf) : def;
    return rc;
}

// Stores a number unless the key holds one already: 1 stored, 0 present.
template <typename T> int createNumber(ini2 &ini, const char *section, const char *key, T value, const char *comment)
{
    if (!section || !key)
        return -2;
    // The probe only tests for presence: text that is no number also counts as present and is
    // kept, and a key meant for a double is probed as a long just the same.
    long existing = 0;
    if (ini.get(section, key, &existing, 0) == 0)
        return 0;
    const int rc = ini.set(section, key, value, comment);
    return rc < 0 ? rc : 1;
}

} // namespace

// State of one walk over a document's entries or section names.
class IniIterator {
public:
    struct Entry {
        size_t offset; // of the key's line from its section's header
        std::string section;
        std::string key;
    };
    // iterate() uses snapshot and entries, iterateSect() only names; pos is the next item for
    // both. The object belongs to the caller's handle and is freed at the end of the walk or by
    // iterEnd().
    std::unique_ptr<ini2> snapshot;
    std::vector<Entry> entries;
    std::vector<std::string> names;
    size_t pos = 0;
    bool collected = false;
};

// ---------------------------------------------------------------------------
// Construction
// ---------------------------------------------------------------------------

ini2::ini2()
{
    // A virtual call in a constructor reaches only this class's version. A derived class that has
    // its own init() therefore starts from the NoInit constructor and calls init() itself.
    init();
}

// The text is read up to its terminator; the second argument has no effect.
ini2::ini2(const char *text, int)
{
    init();
    parseNormalised(text);
}

ini2::ini2(const char *path)
{
    init();
    load(path);
}

// Sets nothing up: the derived constructor must call init() before any method touches doc.
ini2::ini2(NoInit) {}

// Defined here because deleting doc needs the complete IniDoc type.
ini2::~ini2() = default;

// Resets the file name, markers and modes along with the document, so a derived init() must call
// this first and set its own values afterwards.
void ini2::init()
{
    fileName.clear();
    doc = std::make_unique<IniDoc>();
    openMarker = '[';
    closeMarker = ']';
    commentChar = ';';
    quoteMode = 0;
    resolveMode = 0;
    work.clear();
}

// Empties the document only; the file name, markers and quote mode stay, unlike with init().
int ini2::clear()
{
    doc->si.Reset();
    return 0;
}

// Copies through the written text and takes over the content only, not the markers, modes or file
// name. Saving comes before the reset, so when it fails this document is unchanged.
int ini2::copyFrom(const ini2 &other)
try {
    std::string text;
    if (other.doc->si.Save(text) < 0)
        return -3;
    doc->si.Reset();
    if (doc->si.LoadData(text) < 0)
        return -3;
    return 0;
} catch (...) {
    return -3;
}

std::string ini2::normaliseLine(const std::string &raw) const
{
    const std::string line = trim(raw);
    if (line.empty())
        return line;
    // Tested before the comment character, since a conf uses "#" for both: "#net#" becomes
    // "[net]", while "#note" falls through and becomes ";note". When both markers are the same, a
    // lone "#" passes as well and becomes "[]".
    if (line.front() == openMarker && line.back() == closeMarker && (line.size() >= 2 || openMarker == closeMarker)) {
        const std::string inner = line.size() >= 2 ? line.substr(1, line.size() - 2) : std::string();
        return "[" + inner + "]";
    }
    if (line.front() == commentChar)
        return ";" + line.substr(1);
    const size_t eq = line.find('=');
    // A line that starts with "=" has no key and is dropped. Double quotes are removed from the
    // whole line, not just around the value: A="x" becomes A=x.
    if (eq != std::string::npos && eq > 0) {
        std::string out;
        out.reserve(line.size());
        for (char c : line)
            if (c != '"')
                out += c;
        return out;
    }
    // Anything else turns into an empty line; the callers still add the line break, so the number
    // of lines does not change.
    return std::string();
}

// The way back from normaliseLine(), used on writing in quote mode: "[net]" becomes "#net#" and
// ";note" becomes "#note".
std::string ini2::shellLine(const std::string &raw)
{
    const std::string line = trim(raw);
    if (line.empty())
        return line;
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']')
        return "#" + line.substr(1, line.size() - 2) + "#";
    if (line.front() == ';')
        return "#" + line.substr(1);
    if (line.front() == '#')
        return line;
    const size_t eq = line.find('=');
    if (eq != std::string::npos && eq > 0) {
        // A value that already starts with a quote is left alone, as a second pair would spoil it
        // for the shell: A=x becomes A="x", and A="x" stays.
        if (eq + 1 < line.size() && line[eq + 1] == '"')
            return line;
        return line.substr(0, eq + 1) + "\"" + line.substr(eq + 1) + "\"";
    }
    return std::string();
}

void ini2::parseRaw(const char *text)
try {
    if (!text)
        return;
    // The lines go to the parser without conversion. Text beyond kMaxTextChars is ignored, and an
    // exception is swallowed, so a constructor using this does not throw.
    doc->si.LoadData(text, strnlen(text, kMaxTextChars));
} catch (...) {
}

void ini2::parseNormalised(const char *text)
try {
    if (!text)
        return;
    // The length is limited before the lines are converted, so a long text may be cut in the
    // middle of a line.
    const std::string input(text, strnlen(text, kMaxTextChars));
    std::string out;
    out.reserve(input.size() + 16);
    size_t start = 0;
    while (start < input.size()) {
        size_t end = input.find('\n', start);
        if (end == std::string::npos)
            end = input.size();
        out += normaliseLine(input.substr(start, end - start));
        out += '\n';
        start = end + 1;
    }
    doc->si.LoadData(out);
} catch (...) {
}

// ---------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------

int ini2::readValue(const char *raw, char *out) const
{
    // Variable references are not expanded: in resolve mode a value keeps
    // its text.
    size_t n = 0;
    // The value ends at a line break or at this document's comment character: with ";" the text "8
    // ; note" reads as "8". The stored text itself is not changed.
    while (n < kValueChars && raw[n] && raw[n] != '\r' && raw[n] != '\n' && raw[n] != commentChar)
        ++n;
    while (n > 0 && std::isspace(static_cast<unsigned char>(raw[n - 1])))
        --n;
    // memmove() because the two may overlap, for example when a caller passes its own buffer as
    // the default.
    memmove(out, raw, n);
    out[n] = '\0';
    return static_cast<int>(n);
}

int ini2::get(const char *section, const char *key, char *buffer, const char *def)
{
    if (!section || !key || !buffer)
        return -2;
    if (!doc->si.SectionExists(section)) {
        // For a missing section the default is copied as it stands; for a missing key it goes
        // through readValue(). The default "5 ;x" thus gives "5 ;x" with -62 but "5" with -63.
        // Without a default the buffer is left untouched in both cases.
        if (def) {
            const size_t n = strnlen(def, kValueChars);
            memmove(buffer, def, n);
            buffer[n] = '\0';
        }
        return -62;
    }
    const char *value = doc->si.GetValue(section, key, nullptr);
    if (!value) {
        if (def)
            readValue(def, buffer);
        return -63;
    }
    readValue(value, buffer);
    return 0;
}

int ini2::get(const char *section, const char *key, long *value, long def)
{
    // Base 0 lets the text choose its base: "0x1F" reads as 31, and a leading zero means octal, so
    // "010" reads as 8.
    return getNumber(*this, section, key, value, def, [](const char *t) { return strtol(t, nullptr, 0); });
}

int ini2::get(const char *section, const char *key, int *value, int def)
{
    if (!value)
        return -2;
    // Read as a long and then limited to the range of int, so 3000000000 gives 2147483647 instead
    // of wrapping to a negative number.
    long v = 0;
    const int rc = get(section, key, &v, static_cast<long>(def));
    *value = static_cast<int>(std::max<long>(INT_MIN, std::min<long>(INT_MAX, v)));
    return rc;
}

int ini2::get(const char *section, const char *key, unsigned long *value, unsigned long def)
{
    return getNumber(*this, section, key, value, def, [](const char *t) { return strtoul(t, nullptr, 0); });
}

int ini2::get(const char *section, const char *key, double *value, double def)
{
    return getNumber(*this, section, key, value, def, [](const char *t) { return strtod(t, nullptr); });
}

int ini2::find(const char *section, const char *key) const
{
    if (!section)
        return 0;
    if (!key)
        return doc->si.SectionExists(section) ? 1 : 0;
    // A key with an empty value still counts as present, because the parser returns null only when
    // the key is missing.
    return doc->si.GetValue(section, key, nullptr) ? 1 : 0;
}

int ini2::IsEmpty(const char *text)
{
    return (!text || !*text) ? 1 : 0;
}

int ini2::getSectLen(const char *text) const
{
    if (!text)
        return 0;
    // The search starts after the first line break, so the section's own header at the start of
    // the text does not end it. For "[a]\nx=1\n[b]" the result is 8, the offset of the second
    // header; without a further header it is the whole length.
    const char *p = strchr(text, '\n');
    while (p) {
        if (p[1] == openMarker)
            return static_cast<int>(p + 1 - text);
        p = strchr(p + 1, '\n');
    }
    return static_cast<int>(strlen(text));
}

// ---------------------------------------------------------------------------
// Writing
// ---------------------------------------------------------------------------

int ini2::storeRaw(const char *section, const char *key, const char *value, const char *comment)
{
    return doc->si.SetValue(section, key, value, comment);
}

// The common gate of the setters that take a key. In quote mode an unfit key or value gives -11
// before anything is stored; otherwise the value is cut at its first line break. The parser's
// positive codes for inserted and updated are passed on, and the setters turn them into 0.
int ini2::storeText(const char *section, const char *key, const char *value, const char *comment, char commentMark)
{
    std::string stored(value);
    if (quoteMode) {
        if (!shellSafeKey(key) || !shellSafeValue(value))
            return -11;
    } else {
        // What follows a line break would become lines of its own in the
        // written file; a read never sees it anyway.
        const size_t br = stored.find_first_of("\r\n");
        if (br != std::string::npos)
            stored.erase(br);
    }
    std::string c;
    if (comment && *comment)
        c = buildComment(comment, commentMark);
    return storeRaw(section, key, stored.c_str(), c.empty() ? nullptr : c.c_str());
}

int ini2::set(const char *section, const char *key, const char *value, const char *comment)
try {
    if (!section || !value)
        return -2;
    if (!key) {
        // A block of "key=value" lines for the section.
        std::string text = "[" + std::string(section) + "]\n" + value;
        // A plain ini2 parses the block, so it is read with "[" and ";" whatever this object's
        // markers are. merge() then adds only the missing keys; values already present stay.
        ini2 block(text.c_str(), static_cast<int>(text.size()));
        return merge(block);
    }
    const int rc = storeText(section, key, value, comment, commentChar);
    return rc < 0 ? rc : 0;
} catch (...) {
    return -2;
}

int ini2::set(const char *section, const char *key, long value, const char *comment)
try {
    if (!section || !key)
        return -2;
    char text[32];
    snprintf(text, sizeof text, "%ld", value);
    // Numbers mark their comment with ";" in a conf too; shellLine() turns it into "#" when the
    // file is written.
    const int rc = storeText(section, key, text, comment, ';');
    return rc < 0 ? rc : 0;
} catch (...) {
    return -2;
}

int ini2::set(const char *section, const char *key, int value, const char *comment)
{
    return set(section, key, static_cast<long>(value), comment);
}

int ini2::set(const char *section, const char *key, double value, const char *comment)
try {
    if (!section || !key)
        return -2;
    // Large enough for any double: the biggest has 309 digits before the point, to which a sign,
    // the point, six decimals and the terminator are added.
    char text[512];
    // Six decimals are kept, so 0.1234567 is stored as 0.123457.
    snprintf(text, sizeof text, "%f", value);
    const int rc = storeText(section, key, text, comment, ';');
    return rc < 0 ? mapCode(rc) : 0;
} catch (...) {
    return -2;
}

int ini2::create(const char *section, const char *key, const char *value, const char *comment)
{
    if (!section || !key)
        return -2;
    // Asked before value is checked: with a null value a key that exists gives 0, and only a
    // missing one gives -2. The key must not be null here, because find() would then test the
    // section instead.
    if (find(section, key))
        return 0;
    if (!value)
        return -2;
    const int rc = set(section, key, value, comment);
    return rc < 0 ? rc : 1;
}

int ini2::create(const char *section, const char *key, long value, const char *comment)
{
    return createNumber(*this, section, key, value, comment);
}

int ini2::create(const char *section, const char *key, int value, const char *comment)
{
    return create(section, key, static_cast<long>(value), comment);
}

int ini2::create(const char *section, const char *key, double value, const char *comment)
{
    return createNumber(*this, section, key, value, comment);
}

int ini2::remove(const char *section, const char *key)
try {
    if (!section)
        return -2;
    if (!doc->si.SectionExists(section))
        return -62;
    if (key) {
        // Removing a missing key counts as done, whereas a missing section is reported as -62.
        if (!doc->si.GetValue(section, key, nullptr))
            return 0;
        // The last argument makes the parser drop the section together with its last key.
        return doc->si.Delete(section, key, true) ? 0 : -11;
    }
    doc->si.Delete(section, nullptr);
    return 0;
} catch (...) {
    return -11;
}

// ---------------------------------------------------------------------------
// Text and files
// ---------------------------------------------------------------------------

std::string ini2::serialise() const
{
    std::string text;
    doc->si.Save(text);
    return text;
}

char *ini2::fillWorkBuffer(const std::string &text, size_t maxChars)
{
    // Allocated at the first use and then reused, so text handed out earlier is overwritten by the
    // next getBuffer(), getSize() or findKey().
    if (work.size() < kWorkBufferSize)
        work.assign(kWorkBufferSize, '\0');
    // maxChars must stay below the buffer size to leave room for the terminator; longer text is
    // cut.
    const size_t n = std::min(text.size(), maxChars);
    memcpy(work.data(), text.data(), n);
    work[n] = '\0';
    return work.data();
}

char *ini2::getBuffer()
try {
    return fillWorkBuffer(serialise(), kWorkBufferSize - 1);
} catch (...) {
    return emptyText();
}

int ini2::getSize()
try {
    const char *text = fillWorkBuffer(serialise(), kMaxTextChars);
    // The terminator is counted: a text of 4 characters gives 5. The 1 returned after an exception
    // fits the empty text of getBuffer().
    return static_cast<int>(strlen(text)) + 1;
} catch (...) {
    return 1;
}

int ini2::load(const char *path)
try {
    // A null path uses the name kept from the last load() or write(). A new name is kept even when
    // the file then cannot be read.
    if (path)
        fileName = path;
    const std::string real = scannerPath(fileName);

    if (quoteMode) {
        std::ifstream in(real);
        if (!in.is_open())
            return -1;
        std::string text;
        std::string line;
        while (std::getline(in, line)) {
            text += normaliseLine(line);
            text += '\n';
        }
        if (in.bad()) {
            SetLastError(EIO);
            return -3;
        }
        // The old content goes only after the file has been read to its end, so a failed open or
        // read in quote mode leaves the document as it was.
        doc->si.Reset();
        return mapCode(doc->si.LoadData(text));
    }

    // Here the document is emptied before the file is opened, so a missing file leaves it empty.
    doc->si.Reset();
    // mapCode() looks at the last error to tell a missing file from other failures; clearing it
    // keeps an older error from being taken for this one.
    SetLastError(0);
    return mapCode(doc->si.LoadFile(real.c_str()));
} catch (...) {
    return -2;
}

int ini2::write(const char *path)
try {
    if (path)
        fileName = path;
    // Neither this call nor an earlier one named a file, so there is nowhere to write.
    if (fileName.empty()) {
        SetLastError(ENOENT);
        return -1;
    }
    const std::string real = scannerPath(fileName);
    mkdir_ex2(real.c_str());

    std::string text;
    if (doc->si.Save(text) < 0)
        return -3;
    if (quoteMode) {
        std::string shell;
        shell.reserve(text.size() + 64);
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            // The parser writes INI style, so its text is converted line by line; empty lines stay
            // as they are.
            shell += shellLine(text.substr(start, end - start));
            shell += '\n';
            start = end + 1;
        }
        text.swap(shell);
    }

    const int rc = writeFileAtomic(real, text);
    if (rc == 0)
        return 0;
    // Must come before mapCode(), which reads the last error to choose its result. A full medium
    // gives -3 there, while quote mode answers -1 for any failure of writeFileAtomic().
    SetLastError(-rc);
    if (quoteMode)
        return -1;
    return mapCode(SI_FILE);
} catch (...) {
    return -2;
}

const char *ini2::getFilename() const
{
    return fileName.c_str();
}

int ini2::useQuote(int quote)
{
    // Affects the line conversion of load() and write() and the checks in storeText(); the markers
    // and the comment character stay as init() set them.
    quoteMode = quote;
    return 0;
}

int ini2::mapCode(int parserCode) const
{
    if (parserCode == SI_OK)
        return 0;
    if (parserCode == SI_INSERTED || parserCode == SI_UPDATED)
        return 1;
    // The parser has one code for all file errors, so the last error decides: -1 for ENOENT and
    // EEXIST, -3 for the rest. Other negative codes pass through unchanged.
    if (parserCode == SI_FILE) {
        const int e = GetLastError();
        return (e == ENOENT || e == EEXIST) ? -1 : -3;
    }
    return parserCode;
}

// ---------------------------------------------------------------------------
// Names of sections and keys
// ---------------------------------------------------------------------------

std::vector<std::string> ini2::sectionNames() const
{
    CSimpleIniA::TNamesDepend list;
    doc->si.GetAllSections(list);
    // The parser lists names in its own sorted order; this brings back the order in which they
    // were loaded or added.
    list.sort(CSimpleIniA::Entry::LoadOrder());
    std::vector<std::string> names;
    // Copied into strings, because the parser's pointers do not outlast a reset or deletion of
    // their entries.
    for (const auto &e : list)
        names.emplace_back(e.pItem);
    return names;
}

std::vector<std::string> ini2::keyNames(const char *section) const
{
    CSimpleIniA::TNamesDepend list;
    std::vector<std::string> names;
    // A missing section gives an empty list, so callers can loop without checking first.
    if (!doc->si.GetAllKeys(section, list))
        return names;
    list.sort(CSimpleIniA::Entry::LoadOrder());
    for (const auto &e : list)
        names.emplace_back(e.pItem);
    return names;
}

// ---------------------------------------------------------------------------
// Iteration
// ---------------------------------------------------------------------------

int ini2::iterStart(void **handle)
try {
    if (!handle)
        return -2;
    auto *it = new IniIterator;
    it->snapshot = std::make_unique<ini2>();
    ini2 &snap = *it->snapshot;
    snap.fileName = fileName;
    snap.openMarker = openMarker;
    snap.closeMarker = closeMarker;
    // The snapshot reads values with its own readValue(), so it needs the same comment character
    // to cut them at the same place.
    snap.commentChar = commentChar;
    snap.quoteMode = quoteMode;
    snap.resolveMode = resolveMode;
    // From here on the walk no longer depends on this document, and the caller may set or remove
    // keys while it runs.
    snap.copyFrom(*this);
    *handle = it;
    return 0;
} catch (...) {
    return -2;
}

int ini2::iterate(void **handle, char *section, char *key, char *value, int all)
try {
    if (!handle)
        return -8;
    if (!section || !key || !value)
        return -2;

    // A null handle starts a walk: this call collects and orders all entries, and section is read
    // as the filter only now. Each call then hands out one entry and overwrites section. The call
    // after the last entry frees the state and sets the handle to null.
    if (!*handle) {
        const int rc = iterStart(handle);
        if (rc != 0)
            return rc;
        auto *it = static_cast<IniIterator *>(*handle);
        const ini2 &snap = *it->snapshot;

        std::vector<std::string> sections;
        // A name picks one section without regard to case. An empty name means the unnamed section
        // when all is 0, and every section otherwise.
        if (section[0] || !all) {
            for (const std::string &name : snap.sectionNames())
                if (stricmp(name.c_str(), section) == 0) {
                    sections.push_back(name);
                    break;
                }
        } else {
            sections = snap.sectionNames();
        }

        // Each entry is ordered by its section name and the offset of its
        // line from the section's header in the written text. One pass over
        // the written lines finds every header and every key line; the
        // entries then look their offsets up, so the walk stays linear in
        // the document's size.
        const std::string text = upper(snap.serialise());
        const std::unordered_map<std::string, WrittenSection> written = writtenLayout(text);
        for (const std::string &name : sections) {
            const auto found = written.find(upper(name));
            if (found == written.end() && !name.empty())
                continue;
            for (const std::string &k : snap.keyNames(name.c_str())) {
                // The fallback for a key that is not found among the written lines: the distance
                // from the header to the end of the text. It is larger than the offset of any line
                // found, so such keys come last in their section.
                size_t offset = text.size();
                if (found != written.end()) {
                    offset -= found->second.headerPos;
                    const auto line = found->second.keyOffsets.find(upper(k));
                    if (line != found->second.keyOffsets.end())
                        offset = line->second;
                }
                it->entries.push_back({offset, name, k});
            }
        }
        // Sections come in the byte order of their names, not in file order; within a section the
        // entries follow their lines. The stable sort keeps load order where offsets are equal.
        std::stable_sort(it->entries.begin(), it->entries.end(),
                         [](const IniIterator::Entry &a, const IniIterator::Entry &b) {
                             const int c = a.section.compare(b.section);
                             return c != 0 ? c < 0 : a.offset < b.offset;
                         });
        it->collected = true;
    }

    auto *it = static_cast<IniIterator *>(*handle);
    if (it->pos >= it->entries.size()) {
        delete it;
        *handle = nullptr;
        return 0;
    }
    const IniIterator::Entry &e = it->entries[it->pos++];
    copyName(section, e.section);
    copyName(key, e.key);
    // Looked up by the full names of the entry, since the copies in section and key may have been
    // cut to 255 characters.
    const char *raw = it->snapshot->doc->si.GetValue(e.section.c_str(), e.key.c_str(), "");
    it->snapshot->readValue(raw ? raw : "", value);
    return 0;
} catch (...) {
    return -2;
}

int ini2::iterateSect(void **handle, const char *pattern, char *name)
try {
    if (!handle || !pattern || !name)
        return -2;
    if (!*handle) {
        auto *it = new IniIterator;
        // The pattern may stand anywhere in the name and its case matters; an empty pattern
        // matches every section. Only the names are copied, so later changes to the document do
        // not alter this walk.
        for (const std::string &s : sectionNames())
            if (strstr(s.c_str(), pattern))
                it->names.push_back(s);
        // Plain text order: "eth10" comes before "eth2".
        std::sort(it->names.begin(), it->names.end());
        it->collected = true;
        *handle = it;
    }
    auto *it = static_cast<IniIterator *>(*handle);
    if (it->pos >= it->names.size()) {
        delete it;
        *handle = nullptr;
        return 0;
    }
    copyName(name, it->names[it->pos++]);
    return 0;
} catch (...) {
    return -2;
}

// For a walk given up early. One that ran to its end has already freed its state and set the
// handle to null, which gives -2 here.
int ini2::iterEnd(void **handle)
{
    if (!handle || !*handle)
        return -2;
    delete static_cast<IniIterator *>(*handle);
    *handle = nullptr;
    return 0;
}

int ini2::iterateCntSect(const char *pattern)
try {
    if (!pattern)
        return 0;
    int n = 0;
    // The same test as in iterateSect(), so this is the number of names such a walk would hand
    // out.
    for (const std::string &s : sectionNames())
        if (strstr(s.c_str(), pattern))
            ++n;
    return n;
} catch (...) {
    return 0;
}

// ---------------------------------------------------------------------------
// Names and numbers
// ---------------------------------------------------------------------------

char *ini2::index(char *buffer, const char *base, int number)
{
    if (!buffer || !base)
        return nullptr;
    // The buffer must hold 256 bytes; a longer name is cut. The base "eth" with 2 gives "eth2",
    // which getIndex() can take apart again.
    snprintf(buffer, 256, "%s%d", base, number);
    return buffer;
}

char *ini2::uuid(char *buffer, const char *prefix, long id)
{
    if (!buffer || !prefix)
        return nullptr;
    const size_t n = strlen(prefix);
    // prefix may be the buffer itself, hence memmove(). The text of the id then begins where the
    // prefix ended, over its terminator.
    memmove(buffer, prefix, n);
    uuidToStr(buffer + n, id);
    return buffer;
}

int ini2::getIndex(long *number, const char *text) const
{
    if (!number || !text)
        return -2;
    size_t i = strlen(text);
    std::string digits;
    // Collects the digits from the end backwards and steps over the closing marker: "eth12" and,
    // with "]" as the marker, "[eth12]" both give 12. The first character is not looked at, so a
    // lone "7" gives -1, as does "eth".
    while (i > 1) {
        const char c = text[i - 1];
        if (c >= '0' && c <= '9')
            digits.insert(digits.begin(), c);
        else if (c != closeMarker)
            break;
        --i;
    }
    if (digits.empty())
        return -1;
    *number = strtol(digits.c_str(), nullptr, 10);
    return 0;
}

int ini2::maxIndex(long *maximum, const char *name, const char *prefix)
{
    if (!maximum || !name)
        return -2;
    *maximum = 0;
    bool found = false;

    // With a prefix the keys of section name are searched; without one, the names of all sections
    // that contain name.
    if (prefix) {
        const size_t pl = strlen(prefix);
        const int rc = forEachEntry(*this, name, [&](const char *key, const char *) {
            bool counts = true;
            if (pl > 0) {
                const size_t kl = strlen(key);
                // The key must be longer than the prefix and go on with digits only: for "ip",
                // "IP3" counts but "ip" and "ip3a" do not. With an empty prefix any key that
                // getIndex() finds a number in counts.
                counts = kl > pl && strnicmp(key, prefix, pl) == 0;
                for (size_t i = pl; counts && i < kl; ++i)
                    counts = key[i] >= '0' && key[i] <= '9';
            }
            long n = 0;
            if (counts && getIndex(&n, key) == 0) {
                *maximum = std::max(*maximum, n);
                found = true;
            }
        });
        if (rc < 0)
            return rc;
    } else {
        void *it = nullptr;
        char sect[256];
        for (;;) {
            const int rc = iterateSect(&it, name, sect);
            if (rc < 0)
                return rc;
            if (!it)
                break;
            long n = 0;
            if (getIndex(&n, sect) == 0) {
                *maximum = std::max(*maximum, n);
                found = true;
            }
        }
    }
    // Tells a highest number of 0 from no number at all; *maximum is 0 in both cases.
    return found ? 0 : -61;
}

int ini2::indexCntSect(const char *base)
{
    if (!base)
        return 0;
    int n = 0;
    char name[256];
    for (int i = 0;; ++i) {
        index(name, base, i);
        const bool present = find(name) != 0;
        if (present)
            ++n;
        // Numbering may start at 0 or at 1, so a missing 0 does not end the search. "eth1" and
        // "eth2" give 2; a further "eth4" after the gap is not counted.
        if (i >= 1 && !present)
            break;
    }
    return n;
}

int ini2::count(const char *section) const
{
    if (!section)
        return 0;
    const int n = doc->si.GetSectionSize(section);
    // The parser gives a negative size for a missing section, which counts as empty here.
    return n < 0 ? 0 : n;
}

char *ini2::locale(char *buffer, const char *first, const char *second)
{
    if (!buffer || !first || !second)
        return nullptr;
    sprintf(buffer, "%s_%s", first, second);
    return buffer;
}

char *ini2::strToUpper(char *text)
{
    if (!text)
        return text;
    for (char *p = text; *p; ++p)
        *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    return text;
}

// ---------------------------------------------------------------------------
// Binary data
// ---------------------------------------------------------------------------

int ini2::setBlob(const char *section, const void *data, long size, const char *comment)
try {
    if (!section || !data || size < 0)
        return -2;
    // The old section goes first; otherwise a shorter blob would leave lines of the longer one
    // behind.
    doc->si.Delete(section, nullptr);
    char sizeText[32];
    snprintf(sizeText, sizeof sizeText, "%ld", size);
    const int rc = set(section, "size", sizeText, comment);
    if (rc < 0)
        return rc;

    const unsigned char *bytes = static_cast<const unsigned char *>(data);
    std::string line;
    // Sixteen bytes go on a line, under their offset in hex: 20 bytes give the keys "0000" and
    // "0010", the second with four bytes. getBlob() builds its keys in the same way, so both must
    // change together.
    for (long off = 0; off < size; off += 16) {
        line.clear();
        for (long j = off; j < size && j < off + 16; ++j) {
            char hex[4];
            // Two digits, a blank and the terminator fill the four characters. The fixed width of
            // three puts byte j at column 3 * j, where getBlob() looks for it.
            snprintf(hex, sizeof hex, "%02x ", bytes[j]);
            line += hex;
        }
        char key[24];
        snprintf(key, sizeof key, "%04lX", off);
        storeText(section, key, line.c_str(), nullptr, commentChar);
    }
    return 0;
} catch (...) {
    return -2;
}

int ini2::getBlob(const char *section, void *buffer, long *size)
{
    long stored = 0;
    // The stored size decides how many lines are read; without it the result is -62 or -63 and
    // neither buffer nor *size is touched.
    const int rc = get(section, "size", &stored, 0);
    if (rc != 0)
        return rc;
    if (!size)
        return -2;
    if (stored < 0)
        stored = 0;

    // *size comes in as the room in the buffer and goes out as the number of bytes copied.
    if (buffer && *size >= stored) {
        static const char zeros[] = "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00";
        unsigned char *out = static_cast<unsigned char *>(buffer);
        char line[1024];
        for (long off = 0; off < stored; off += 16) {
            char key[24];
            snprintf(key, sizeof key, "%04lX", off);
            strcpy(line, zeros);
            get(section, key, line, zeros);
            const size_t len = strlen(line);
            // The second limit keeps the last, shorter line from writing past the stored size.
            for (long j = 0; j < 16 && off + j < stored; ++j) {
                const size_t p = static_cast<size_t>(3 * j);
                // In "0a ff" byte 1 starts at column 3 and gives 15 * 16 + 15 = 255. Where a line
                // is too short, the missing digits count as 0; a missing line reads as zeros
                // through its default.
                const int hi = p < len ? hexNibble(line[p]) : 0;
                const int lo = p + 1 < len ? hexNibble(line[p + 1]) : 0;
                out[off + j] = static_cast<unsigned char>(hi * 16 + lo);
            }
        }
        *size = stored;
        return 0;
    }
    // A *size of 0 asks for the room needed and is no error; a buffer that is too small gives -8.
    // Both get the stored size plus one: for 20 bytes and room for 10 the answer is -8 with *size
    // 21.
    const bool query = *size == 0;
    *size = stored + 1;
    return query ? 0 : -8;
}

// ---------------------------------------------------------------------------
// Merging
// ---------------------------------------------------------------------------

int ini2::set(const ini2 &other, int overwrite)
try {
    bool failed = false;
    char value[1024];
    for (const std::string &sect : other.sectionNames()) {
        for (const std::string &key : other.keyNames(sect.c_str())) {
            const char *raw = other.doc->si.GetValue(sect.c_str(), key.c_str(), nullptr);
            if (!raw) {
                failed = true;
                continue;
            }
            // Copied as a reader would see it: the text after a comment character, trailing blanks
            // and anything past 1023 characters stay behind. The comments of the entries are not
            // taken over either.
            other.readValue(raw, value);
            const int rc = overwrite ? set(sect.c_str(), key.c_str(), value, nullptr)
                                     : create(sect.c_str(), key.c_str(), value, nullptr);
            // create() answers 0 for a key that is already there and 1 for a new one, and both are
            // fine. A refused entry does not stop the loop: the rest is still merged, and -11
            // comes at the end.
            if (!(rc == 0 || rc == 1 || (rc >= -13000 && rc <= -10000)))
                failed = true;
        }
    }
    return failed ? -11 : 0;
} catch (...) {
    return -11;
}

int ini2::merge(const ini2 &other)
{
    // Values already present win; only missing keys are added.
    return set(other, 0);
}

int ini2::set(const ini2 &other)
{
    // Values of the other document replace those of the same name here; keys found only here stay.
    return set(other, 1);
}

int ini2::inimerge(const char *first, const char *second, const char *target)
try {
    if (!first || !second)
        return -2;
    ini2 a;
    ini2 b;
    // A missing file counts as empty; a file that exists but cannot be read
    // must not be replaced by the other's content.
    int rc = a.load(first);
    if (rc < 0 && rc != -1)
        return rc;
    rc = b.load(second);
    if (rc < 0 && rc != -1)
        return rc;
    // The first file wins where both hold a key. The result is written even when some entries
    // could not be merged, and the merge error then takes precedence over the code of the write.
    const int merged = a.merge(b);
    const int written = a.write(target ? target : first);
    return merged != 0 ? merged : written;
} catch (...) {
    return -2;
}

int ini2::MakeFlatIni(const ini2 &source, ini2 &target)
try {
    char value[1024];
    for (const std::string &sect : source.sectionNames()) {
        for (const std::string &key : source.keyNames(sect.c_str())) {
            const char *raw = source.doc->si.GetValue(sect.c_str(), key.c_str(), "");
            source.readValue(raw ? raw : "", value);
            // Everything lands in the unnamed section, so when two sections share a key, the one
            // loaded later sets its value.
            target.set("", key.c_str(), value, nullptr);
        }
    }
    return 0;
} catch (...) {
    return -2;
}

// ---------------------------------------------------------------------------
// Comments and positions
// ---------------------------------------------------------------------------

int ini2::setComment(const char *section, const char *key, const char *comment)
try {
    if (!section || !key || !comment)
        return -2;
    const char *raw = doc->si.GetValue(section, key, nullptr);
    if (!raw)
        return -63;
    // raw points into the document and is no longer valid after the deletion below, so the value
    // is copied first.
    const std::string value(raw);
    // With false the section stays even when this was its only key.
    if (!doc->si.Delete(section, key, false))
        return -11;
    const std::string c = buildComment(comment, commentChar);
    // The key was just deleted, so the parser must report it as inserted; any other code means
    // that the entry was not stored anew.
    return storeRaw(section, key, value.c_str(), c.c_str()) == SI_INSERTED ? 0 : -16;
} catch (...) {
    return -2;
}

int ini2::findKey(const char *section, const char *key, char **text)
try {
    if (!section || !key || !text)
        return -2;
    // The result points into the shared work buffer, not to a copy, and lasts until the buffer is
    // next filled.
    char *buf = getBuffer();
    const std::vector<LineRef> lines = splitLines(buf);

    size_t i = 0;
    // An empty section name starts at the first line, where the unnamed section stands before any
    // header.
    if (*section) {
        while (i < lines.size()) {
            const std::string &l = lines[i].text;
            if (l.size() >= 2 && l.front() == '[' && l.back() == ']' &&
                stricmp(l.substr(1, l.size() - 2).c_str(), section) == 0)
                break;
            ++i;
        }
        if (i == lines.size())
            return -62;
        ++i;
    } else if (!doc->si.SectionExists("")) {
        return -62;
    }
    const size_t kl = strlen(key);
    for (; i < lines.size(); ++i) {
        const std::string &l = lines[i].text;
        // The next header ends the section, so a key of the same name further down is not found by
        // mistake.
        if (!l.empty() && l.front() == '[')
            break;
        // The "=" must follow the key at once, so "IP" does not match "IPX=1". This works because
        // the parser is set to write no blanks around it.
        if (l.size() > kl && l[kl] == '=' && strnicmp(l.c_str(), key, kl) == 0) {
            *text = buf + lines[i].pos;
            return 0;
        }
    }
    return -63;
} catch (...) {
    return -2;
}

int ini2::findKey2(ini2 *doc, const char *section, const char *key, char **text)
{
    if (!doc)
        return -2;
    return doc->findKey(section, key, text);
}

// ---------------------------------------------------------------------------
// Variables
// ---------------------------------------------------------------------------

int ini2::setResolveVarMode(int mode)
{
    resolveMode = mode;
    return 0;
}

int ini2::evalVars(const char *section, int *count)
try {
    if (!section || !count)
        return -2;
    resolveMode = 1;
    *count = 0;
    bool unresolved = false;
    const int rc = forEachEntry(*this, section, [&](const char *key, const char *value) {
        // Counts every entry, with or without a "%", since evalVars(section) takes its limit from
        // this number.
        ++*count;
        const std::string entry = std::string(key) + "=" + value;
        zqputenv(entry.c_str());
        // A "%" left in a value marks it as unresolved. The remaining entries are still put into
        // the environment, and -12990 is returned at the end.
        if (strchr(value, '%'))
            unresolved = true;
    });
    if (rc < 0)
        return rc;
    return unresolved ? -12990 : 0;
} catch (...) {
    return -2;
}

int ini2::evalVars(const char *section)
{
    int n = 0;
    int rc = evalVars(section, &n);
    // The number of entries limits the passes, so a value that keeps its "%" cannot repeat this
    // forever: with three entries there are at most three passes, counting the one above.
    for (int i = 1; i < n && rc == -12990; ++i)
        rc = evalVars(section, &n);
    return rc;
}
