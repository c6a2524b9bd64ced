/*
 * Implements one raised alarm as a reference to a descriptor plus its own facility number and two
 * times. The descriptor supplies importance, problem, action, sound and text. A confirmation time
 * of zero means unconfirmed, and confirm replaces it with the current time. serialize and print
 * then turn this state into a text record or a console line.
 */
#include "alarmelement.h"

#include <cstdio>
#include <cstring>
#include <ctime>

BasicAlarmElement::BasicAlarmElement(const BasicAlarmDescriptor& d, int facilityNo)
    : descriptor(&d), facilityNo(facilityNo), creationTime(static_cast<long>(time(nullptr))), confirmTime(0)
{}

bool BasicAlarmElement::IsIdentical(const BasicAlarmDescriptor& d, int no) const
{
    // Compares addresses, so an equal descriptor stored elsewhere does not match.
    return descriptor == &d && (no == -1 || no == facilityNo);
}

bool BasicAlarmElement::confirm()
{
    // A second confirmation is refused, which keeps the first time.
    if (isConfirmed() || (getAction() & 1) == 0)
        return false;
    confirmTime = static_cast<long>(time(nullptr));
    return true;
}

namespace {

// The times travel in the record as 32-bit fields, whatever the width of
// long on the machine that writes it.
unsigned long time32(long t)
{
    // Narrowing first matters where long has 64 bits: -1 becomes FFFFFFFF, not sixteen F digits.
    return static_cast<unsigned long>(static_cast<unsigned>(t));
}

} // namespace

bool BasicAlarmElement::serialize(char* buf, unsigned size, unsigned* written) const
{
    if (buf == nullptr)
        size = 0;
    int n = snprintf(buf, size, "Ae(%X,%08X,%X,%X,%X,%lX,%lX)", 1u, getSignature(), static_cast<unsigned>(facilityNo),
                     static_cast<unsigned>(getAction()), static_cast<unsigned>(getSound()), time32(creationTime),
                     time32(confirmTime));
    // snprintf returns the length it needed without the NUL, so n equal to size already means the
    // last character was cut.
    bool fits = n >= 0 && static_cast<unsigned>(n) < size;
    if (written != nullptr)
        *written = fits ? static_cast<unsigned>(n) : size;
    return fits;
}

void BasicAlarmElement::print() const
{
    // ctime form, line feed included; at most 50 characters of it.
    char when[51] = "";
    char text[64];
    time_t t = static_cast<time_t>(creationTime);
    if (ctime_r(&t, text) != nullptr) {
        size_t n = strnlen(text, sizeof when - 1);
        memcpy(when, text, n);
        when[n] = '\0';
    }
    const char* msg = getMsg();
    printf("%08X-%d %s %s", getSignature(), facilityNo, msg != nullptr ? msg : "", when);
}

bool IAlarmElement::serialize(char* buf, int size, int* written) const
{
    unsigned n = 0;
    bool fits = serialize(buf, size > 0 ? static_cast<unsigned>(size) : 0u, &n);
    if (written != nullptr)
        *written = static_cast<int>(n);
    return fits;
}
