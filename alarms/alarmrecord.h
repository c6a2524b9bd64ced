// The alarm text record: the one-line form in which an alarm travels from
// the controller to the user interface,
//   Ae(format,signature,facilityNo,action,sound,creationTime,confirmTime)
// all fields upper-case hexadecimal, the format being 1. A list of alarms
// is its records in container order joined by "|"; no alarms is the empty
// text.
#ifndef ALARMS_ALARMRECORD_H
#define ALARMS_ALARMRECORD_H

#include <cstddef>
#include <vector>

#include "alarmdescriptor.h"
#include "alarmelement.h"

class IAlarmActions;

struct AlarmRecord {
    unsigned format = 0;
    unsigned signature = 0;
    int facilityNo = 0;
    int action = 0;
    int sound = 0;
    long creationTime = 0;
    long confirmTime = 0;

    // The keys as the signature carries them: importance 0-15, facility
    // 0-4095, problem 0-65535 (the low 16 bits of the raiser's code).
    AM::IMPORTANCE importance() const { return static_cast<int>(signature >> 28); }
    FACILITY facility() const { return static_cast<int>((signature >> 16) & 0xFFFu); }
    AM::PROBLEM problem() const { return static_cast<int>(signature & 0xFFFFu); }

    static AlarmRecord fromElement(const IAlarmElement& e);
    // A new element on d (which must outlive it) with this record's
    // facilityNo, creation and confirmation times; the caller owns it.
    BasicAlarmElement* createElement(const BasicAlarmDescriptor& d) const;

    bool operator==(const AlarmRecord& o) const
    {
        return format == o.format && signature == o.signature && facilityNo == o.facilityNo && action == o.action &&
               sound == o.sound && creationTime == o.creationTime && confirmTime == o.confirmTime;
    }
    bool operator!=(const AlarmRecord& o) const { return !(*this == o); }
};

// Reads one record of length characters (blanks around it allowed).
// Rejected, with *out untouched: no "Ae(" prefix or ")" suffix, fewer than
// seven fields, a field that is empty, not hexadecimal or too wide (32
// bits, the two times 64 bits), importance or problem 0. Fields after the
// seventh are ignored.
bool parseAlarmRecord(const char* text, std::size_t length, AlarmRecord* out);

// Reads a list text (NUL-terminated); appends the good records to *out
// and skips the rejected ones, whose number goes to *rejected. Empty parts
// between separators are neither. Returns the number of records appended.
std::size_t parseAlarmList(const char* text, std::vector<AlarmRecord>* out, std::size_t* rejected = nullptr);

// Writes the list of alarms of the container into buf (size bytes with
// the NUL). A record goes in only when it fits whole with its separator
// and the NUL; the first one that does not ends the list. Returns the
// length of the text.
unsigned writeAlarmList(IAlarmActions& alarms, char* buf, unsigned size);

#endif
