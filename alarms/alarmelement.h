// Raised alarms: one occurrence of a descriptor for one facility instance.
#ifndef ALARMS_ALARMELEMENT_H
#define ALARMS_ALARMELEMENT_H

#include "alarmdescriptor.h"

class IAlarmElement {
public:
    virtual void setCreationTime(long t) = 0;
    virtual ~IAlarmElement() {}
    // A new copy, owned by the caller.
    virtual IAlarmElement* clone() const = 0;
    virtual int getFacilityNo() const = 0;
    virtual void print() const = 0;
    // Writes the alarm text record "Ae(...)" into buf, at most size bytes
    // including the NUL. True and the length in *written when it fitted
    // whole; otherwise false and size in *written.
    virtual bool serialize(char* buf, unsigned size, unsigned* written) const = 0;
    // The same with signed sizes; a size below 1 counts as 0.
    bool serialize(char* buf, int size, int* written) const;
    virtual long getCreationTime() const = 0;
    virtual long getConfirmTime() const = 0;
    virtual AM::IMPORTANCE getImportance() const = 0;
    virtual FACILITY getFacility() const = 0;
    virtual AM::PROBLEM getProblem() const = 0;
    virtual unsigned getSignature() const = 0;
    virtual int getAction() const = 0;
    virtual int getSound() const = 0;
    virtual const char* getMsg() const = 0;
    // Same descriptor object (by address) and facilityNo equal or -1.
    virtual bool IsIdentical(const BasicAlarmDescriptor& d, int facilityNo) const = 0;
    // Confirms an unconfirmed alarm whose action has bit 0 set; true when
    // it changed.
    virtual bool confirm() = 0;
    virtual bool isConfirmed() const = 0;
    virtual const BasicAlarmDescriptor* getAlarmDescriptor() const = 0;
};

class BasicAlarmElement : public IAlarmElement {
public:
    // The descriptor is referred to, not copied: it must outlive this
    // element and every copy of it.
    BasicAlarmElement(const BasicAlarmDescriptor& d, int facilityNo);
    BasicAlarmElement(const BasicAlarmElement& other) = default;
    BasicAlarmElement& operator=(const BasicAlarmElement& other) = default;

    void setCreationTime(long t) override { creationTime = t; }
    ~BasicAlarmElement() override {}
    IAlarmElement* clone() const override { return new BasicAlarmElement(*this); }
    int getFacilityNo() const override { return facilityNo; }
    void print() const override;
    bool serialize(char* buf, unsigned size, unsigned* written) const override;
    using IAlarmElement::serialize;
    long getCreationTime() const override { return creationTime; }
    long getConfirmTime() const override { return confirmTime; }
    AM::IMPORTANCE getImportance() const override { return descriptor->getImportance(); }
    FACILITY getFacility() const override { return descriptor->getFacility(); }
    AM::PROBLEM getProblem() const override { return descriptor->getProblem(); }
    unsigned getSignature() const override { return descriptor->getSignature(); }
    int getAction() const override { return descriptor->getAction(); }
    int getSound() const override { return descriptor->getSound(); }
    const char* getMsg() const override { return descriptor->getMsg(); }
    bool IsIdentical(const BasicAlarmDescriptor& d, int facilityNo) const override;
    bool confirm() override;
    bool isConfirmed() const override { return confirmTime != 0; }
    const BasicAlarmDescriptor* getAlarmDescriptor() const override { return descriptor; }

    // For the creator of a copy of an alarm read from elsewhere (an alarm
    // text record), which already carries its confirmation time.
    void setConfirmTime(long t) { confirmTime = t; }

private:
    const BasicAlarmDescriptor* descriptor;
    int facilityNo;
    long creationTime;
    long confirmTime;
};

#endif
