/*
 * Keeps patient and operator values out of texts bound for a log, in two separate ways.
 * maskPersonalData makes one pass over the text and copies it to the output: at a line start it
 * tries the line as INI, elsewhere it tries quoted strings as JSON keys, and it swaps the value of
 * a matching key for the mask. It uses no parser, so JSON that was cut short can still be masked.
 * describeForLog builds a new text instead, from the member names of parsed JSON or, failing that,
 * from INI section headings. The helpers work on indexes into the text and keep no state between
 * calls.
 */
#include "personaldata.h"

#include <strings.h>

#include <cctype>
#include <memory>

#include <json/reader.h>
#include <json/value.h>

// isPersonalDataKey walks this list until the null entry, so new keys go before it; without the
// null the walk would run past the array.
const char *const kPersonalDataKeys[] = {
    // Patient
    "PatientName",
    "PatientsName",
    "PatientID",
    "PatientBirthDate",
    "PatientsBirthDate",
    "PatientBirthTime",
    "PatientSex",
    "PatientsSex",
    "PatientAge",
    "PatientsAge",
    "PatientSize",
    "PatientWeight",
    "PatientAddress",
    "PatientTelephoneNumbers",
    "PatientComments",
    "PatientMotherBirthName",
    "OtherPatientIDs",
    "OtherPatientNames",
    "IssuerOfPatientID",
    "AccessionNumber",
    // Operators and physicians
    "OperatorsName",
    "OperatorName",
    "PerformingPhysicianName",
    "ReferringPhysicianName",
    "RequestingPhysician",
    "PhysiciansOfRecord",
    "NameOfPhysiciansReadingStudy",
    "Author",
    nullptr,
};

namespace {

const char *const kMask = "****";

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

size_t skipSpaces(const std::string &t, size_t i)
{
    while (i < t.size() && isSpace(t[i]))
        ++i;
    return i;
}

// Index just past the JSON string that begins at t[i] == '"'; a string that
// is not closed ends before the line break (a JSON string holds none) or
// at the end of the text.
size_t endOfString(const std::string &t, size_t i)
{
    // A backslash skips the character after it, so the inner quote in "a\"b" does not end the
    // string.
    for (++i; i < t.size(); ++i) {
        if (t[i] == '\n')
            return i;
        if (t[i] == '\\')
            ++i;
        else if (t[i] == '"')
            return i + 1;
    }
    return t.size();
}

// Index just past the JSON value that begins at t[i].
size_t endOfValue(const std::string &t, size_t i)
{
    if (i >= t.size())
        return i;
    if (t[i] == '"')
        return endOfString(t, i);
    if (t[i] == '[' || t[i] == '{') {
        // Depth counts both kinds of bracket together. The opening one makes it 1, and the value
        // ends where it is back at 0; text that stops earlier gives the end of the text.
        int depth = 0;
        while (i < t.size()) {
            const char c = t[i];
            if (c == '"') {
                // Strings are jumped over whole, so the bracket inside ["]",1] is not counted.
                i = endOfString(t, i);
                continue;
            }
            if (c == '[' || c == '{')
                ++depth;
            else if ((c == ']' || c == '}') && --depth == 0)
                return i + 1;
            ++i;
        }
        return i;
    }
    // A number or bare word ends before a comma, a closing bracket or a blank: for 42} the result
    // is the index of the brace.
    while (i < t.size() && t[i] != ',' && t[i] != '}' && t[i] != ']' && !isSpace(t[i]))
        ++i;
    return i;
}

bool isBlobLineKey(const std::string &key)
{
    if (key.size() != 4)
        return false;
    for (char c : key)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

std::string trimmed(const std::string &t, size_t begin, size_t end)
{
    while (begin < end && (t[begin] == ' ' || t[begin] == '\t'))
        ++begin;
    while (end > begin && (t[end - 1] == ' ' || t[end - 1] == '\t'))
        --end;
    return t.substr(begin, end - begin);
}

// The key of an INI "key=value" line that begins at t[i] and ends at eol,
// when the line is one (else empty); *eq is the index of its "=".
std::string iniKey(const std::string &t, size_t i, size_t eol, size_t *eq)
{
    // The search does not stop at the line's end, so an "=" found on a later line is refused by
    // the check against eol.
    const size_t at = t.find('=', i);
    if (at == std::string::npos || at >= eol)
        return std::string();
    const std::string key = trimmed(t, i, at);
    // JSON punctuation in the key means the "=" sits inside JSON text: "PatientID":"a=b" would
    // give a key with quotes and a colon, and is left to the JSON branch of maskPersonalData.
    if (key.empty() || key[0] == '[' || key[0] == ';' || key[0] == '#' ||
        key.find_first_of("\"{}[]:,") != std::string::npos)
        return std::string();
    *eq = at;
    return key;
}

} // namespace

bool isPersonalDataKey(const std::string &key)
{
    // The whole name has to match: "patientid" does, "PatientID2" does not.
    for (const char *const *k = kPersonalDataKeys; *k; ++k)
        if (strcasecmp(key.c_str(), *k) == 0)
            return true;
    return false;
}

std::string maskPersonalData(const std::string &text)
{
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    bool lineStart = true;
    while (i < text.size()) {
        if (lineStart) {
            lineStart = false;
            size_t eol = text.find('\n', i);
            if (eol == std::string::npos)
                eol = text.size();
            size_t eq = 0;
            const std::string key = iniKey(text, i, eol, &eq);
            if (!key.empty() && (isPersonalDataKey(key) || isBlobLineKey(key))) {
                out.append(text, i, eq + 1 - i);
                out += kMask;
                // The line break is not consumed here. The next round copies it and sets lineStart
                // again, so the following line is tried as INI too.
                i = eol;
                continue;
            }
        }
        const char c = text[i];
        if (c == '"') {
            const size_t end = endOfString(text, i);
            out.append(text, i, end - i);
            // The length check keeps a lone quote at the end of the text from counting as its own
            // closing quote.
            const bool closed = end - i >= 2 && text[end - 1] == '"';
            const std::string token = closed ? text.substr(i + 1, end - i - 2) : std::string();
            i = end;
            if (closed && isPersonalDataKey(token)) {
                size_t j = skipSpaces(text, i);
                // Only a colon makes the string a key; the same word as a value, as in
                // ["PatientID"], stays.
                if (j < text.size() && text[j] == ':') {
                    j = skipSpaces(text, j + 1);
                    out.append(text, i, j - i);
                    out += '"';
                    out += kMask;
                    out += '"';
                    // The value is skipped whole, nested members included. {"PatientID": 42}
                    // becomes {"PatientID": "****"}; if the text ends after the colon, the mask is
                    // still written.
                    i = endOfValue(text, j);
                }
            }
            continue;
        }
        if (c == '\n')
            lineStart = true;
        out += c;
        ++i;
    }
    return out;
}

std::string describeForLog(const std::string &text)
{
    std::string out = std::to_string(text.size()) + " bytes";
    Json::Value doc;
    std::string errors;
    const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    // Text that fails to parse, or whose top level is no object, goes on to the INI scan.
    // getMemberNames may not be called on an array or a plain value, so isObject comes first.
    if (!text.empty() && reader->parse(text.data(), text.data() + text.size(), &doc, &errors) && doc.isObject()) {
        const Json::Value::Members names = doc.getMemberNames();
        for (size_t i = 0; i < names.size(); ++i)
            out += (i == 0 ? ", members " : ", ") + names[i];
        return out;
    }
    // INI: the section names only (a key of a blob section is data).
    bool first = true;
    for (size_t begin = 0; begin < text.size();) {
        size_t end = text.find('\n', begin);
        if (end == std::string::npos)
            end = text.size();
        const size_t open = skipSpaces(text, begin);
        const size_t close = text.find(']', open);
        // skipSpaces and find can both run past this line, so both indexes are compared with its
        // end. A heading may be indented: "  [Image]" gives Image.
        if (open < end && text[open] == '[' && close != std::string::npos && close < end) {
            out += (first ? ", sections " : ", ") + text.substr(open + 1, close - open - 1);
            first = false;
        }
        begin = end + 1;
    }
    return out;
}
