/*
 * Converts alarms to and from their text records, singly or as a list separated by bars. Reading
 * trims a record, checks its frame, splits it at the commas and range-checks each hexadecimal
 * field before anything reaches the caller. createElement then joins a parsed record with a
 * descriptor into a live element. Writing walks the alarms in list order and stops at the first
 * record that does not fit.
 */
#include "alarmrecord.h"

#include <cstring>

#include "alarmmanager.h"

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// A nonempty run of hexadecimal digits that fits in bits bits.
bool readHex(const char* p, std::size_t n, unsigned bits, unsigned long long* value)
{
    if (n == 0)
        return false;
    unsigned long long v = 0;
    for (std::size_t i = 0; i < n; ++i) {
        int d = hexDigit(p[i]);
        if (d < 0)
            return false;
        // Checks the top four bits before the shift would lose them. With 32 bits, FFFFFFFF passes
        // but a further digit fails; leading zeros may be of any number.
        if ((v >> (bits - 4)) != 0)
            return false;
        v = (v << 4) | static_cast<unsigned>(d);
    }
    *value = v;
    return true;
}

} // namespace

AlarmRecord AlarmRecord::fromElement(const IAlarmElement& e)
{
    AlarmRecord r;
    r.format = 1;
    r.signature = e.getSignature();
    r.facilityNo = e.getFacilityNo();
    r.action = e.getAction();
    r.sound = e.getSound();
    r.creationTime = e.getCreationTime();
    r.confirmTime = e.getConfirmTime();
    return r;
}

BasicAlarmElement* AlarmRecord::createElement(const BasicAlarmDescriptor& d) const
{
    BasicAlarmElement* e = new BasicAlarmElement(d, facilityNo);
    // The constructor stamps the current time and leaves the alarm unconfirmed, so both recorded
    // times are put back here. Action and sound come from the descriptor, not from the record.
    e->setCreationTime(creationTime);
    e->setConfirmTime(confirmTime);
    return e;
}

bool parseAlarmRecord(const char* text, std::size_t length, AlarmRecord* out)
{
    if (text == nullptr)
        return false;
    const char* b = text;
    const char* e = text + length;
    while (b < e && isBlank(*b))
        ++b;
    while (e > b && isBlank(e[-1]))
        --e;
    // The minimum of four keeps the two ends of the frame from overlapping. "Ae()" passes here and
    // fails later on its empty first field.
    if (e - b < 4 || std::strncmp(b, "Ae(", 3) != 0 || e[-1] != ')')
        return false;
    b += 3;
    --e;

    enum { FIELDS = 7 };
    // serialize writes the times with 32 bits, but up to 64 are accepted here.
    const unsigned widths[FIELDS] = {32, 32, 32, 32, 32, 64, 64};
    unsigned long long v[FIELDS] = {};
    const char* p = b;
    for (int i = 0; i < FIELDS; ++i) {
        if (i > 0) {
            if (p >= e || *p != ',')
                return false; // fewer than seven fields
            ++p;
        }
        const char* end = p;
        while (end < e && *end != ',')
            ++end;
        if (!readHex(p, static_cast<std::size_t>(end - p), widths[i], &v[i]))
            return false;
        p = end;
    }
    // Fields after the seventh are ignored.

    AlarmRecord r;
    r.format = static_cast<unsigned>(v[0]);
    r.signature = static_cast<unsigned>(v[1]);
    // Reverses the cast in serialize, so FFFFFFFF becomes -1 again.
    r.facilityNo = static_cast<int>(static_cast<unsigned>(v[2]));
    r.action = static_cast<int>(static_cast<unsigned>(v[3]));
    r.sound = static_cast<int>(static_cast<unsigned>(v[4]));
    r.creationTime = static_cast<long>(v[5]);
    r.confirmTime = static_cast<long>(v[6]);
    // Importance 0 stands for no alarm. As with every other failure, *out is left untouched.
    if (r.importance() == 0 || r.problem() == 0)
        return false;
    if (out != nullptr)
        *out = r;
    return true;
}

std::size_t parseAlarmList(const char* text, std::vector<AlarmRecord>* out, std::size_t* rejected)
{
    std::size_t taken = 0;
    std::size_t bad = 0;
    if (text != nullptr) {
        const char* p = text;
        for (;;) {
            const char* end = std::strchr(p, '|');
            std::size_t n = end != nullptr ? static_cast<std::size_t>(end - p) : std::strlen(p);
            std::size_t k = 0;
            while (k < n && isBlank(p[k]))
                ++k;
            // Blank entries count neither as taken nor as rejected, so a trailing bar is harmless.
            if (k < n) {
                AlarmRecord r;
                if (parseAlarmRecord(p, n, &r)) {
                    if (out != nullptr)
                        out->push_back(r);
                    ++taken;
                } else {
                    // A bad record is only counted; the ones after it are still read.
                    ++bad;
                }
            }
            if (end == nullptr)
                break;
            p = end + 1;
        }
    }
    if (rejected != nullptr)
        *rejected = bad;
    return taken;
}

unsigned writeAlarmList(IAlarmActions& alarms, char* buf, unsigned size)
{
    if (buf == nullptr || size == 0)
        return 0;
    buf[0] = '\0';
    unsigned len = 0;
    for (unsigned i = 0; i < alarms.size(); ++i) {
        IAlarmElement* e = alarms.at(i);
        if (e == nullptr)
            break;
        unsigned sep = len > 0 ? 1 : 0;
        // Leaves at least one byte for serialize after the separator.
        if (len + sep >= size)
            break;
        unsigned n = 0;
        if (!e->serialize(buf + len + sep, size - len - sep, &n)) {
            // A failed serialize may leave a cut-off record behind; this NUL ends the text after
            // the last whole one.
            buf[len] = '\0';
            break;
        }
        // The bar replaces the previous record's NUL only once the new record is complete. Records
        // of 30 and 32 characters give a length of 30, then 63.
        if (sep != 0)
            buf[len] = '|';
        len += sep + n;
    }
    return len;
}
