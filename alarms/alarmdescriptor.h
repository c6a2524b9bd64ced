// Alarm descriptors: how important an alarm is, which facility raises it,
// its problem code, its text, whether it must be confirmed and its sound.
#ifndef ALARMS_ALARMDESCRIPTOR_H
#define ALARMS_ALARMDESCRIPTOR_H

namespace AM {
// Descriptor layout version; 1 is BasicAlarmDescriptor.
typedef int AD_VERSION;
// Lower values are more important and sort first; 0 means no alarm.
// The controller raises 3 (error) and 4 (confirmable warning); the user
// interface also uses 5 (notice) and 6 (information).
typedef int IMPORTANCE;
// Problem code; controller modules put their negative codes here.
typedef int PROBLEM;
} // namespace AM

// Raising facility: a module's entity id in the controller, 257 for the
// firmware alarms of the user interface.
typedef int FACILITY;

class AlarmDescriptor {
public:
    AM::AD_VERSION version;

protected:
    // Only concrete descriptor layouts set a version; the version tells
    // the container which layout it is looking at.
    explicit AlarmDescriptor(AM::AD_VERSION v) : version(v) {}
};

class BasicAlarmDescriptor : public AlarmDescriptor {
public:
    // action bit 0: the user must confirm the alarm. msg is not owned.
    BasicAlarmDescriptor(AM::IMPORTANCE importance, FACILITY facility, AM::PROBLEM problem, const char* msg, int action,
                         int sound)
        : AlarmDescriptor(1), importance(importance), facility(facility), problem(problem), action(action),
          sound(sound), msg(msg)
    {}

    AM::IMPORTANCE getImportance() const { return importance; }
    FACILITY getFacility() const { return facility; }
    AM::PROBLEM getProblem() const { return problem; }
    int getAction() const { return action; }
    int getSound() const { return sound; }
    const char* getMsg() const { return msg; }

    // Importance in bits 28-31, low 12 bits of the facility in bits 16-27,
    // low 16 bits of the problem code in bits 0-15.
    unsigned getSignature() const { return makeSignature(importance, facility, problem); }

    static unsigned makeSignature(AM::IMPORTANCE importance, FACILITY facility, AM::PROBLEM problem)
    {
        return (static_cast<unsigned>(importance) << 28) | ((static_cast<unsigned>(facility) << 16) & 0x0FFFFFFFu) |
               (static_cast<unsigned>(problem) & 0xFFFFu);
    }

private:
    AM::IMPORTANCE importance;
    FACILITY facility;
    AM::PROBLEM problem;
    int action;
    int sound;
    const char* msg;
};

#endif
