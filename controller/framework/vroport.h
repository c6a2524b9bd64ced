// Module bases of the plate entry port and of the eraser. The hardware
// behaviour belongs to the model; the bases give neutral defaults so that a
// model overrides only what its hardware has.
#ifndef CONTROLLER_FRAMEWORK_VROPORT_H
#define CONTROLLER_FRAMEWORK_VROPORT_H

#include "vrobase.h"

// Plate entry port (entity ENTRY in the model). A port without hardware
// counts as at home, prepared and holding a plate, and refuses off and
// reject with -21.
class VROPort : public VROBase {
public:
    VROPort() {}
    virtual int isHome();
    virtual int home();
    virtual int isPrepared();
    virtual int prepare();
    virtual int off();
    virtual int isPending();
    virtual int feedIn();
    virtual int feedOut();
    virtual int reject();
    virtual int isFoilIn();
    int isBusy() override;
    ~VROPort() override {}
};

// Lamp state codes the base reads.
enum {
    LAMP_IDLE = 2,
    LAMP_ON = 4,
    LAMP_FAILED = 100,
};

// Eraser with up to six lamps (entity ERASE in the model). With multi-lamp 0
// every lamp number counts as lamp 0, except in isOn.
class VROErasor : public VROBase {
public:
    VROErasor();
    virtual int switchLamp(int n, int on);
    virtual int Init();
    using VROBase::Init;
    virtual int setup(int eraseTime, int secondTime);
    virtual int enable(int n, int on);
    virtual int start(int n);
    virtual int recover(int n);
    using VROBase::recover;
    virtual int stop(int n);
    virtual int error(int n);
    virtual int hasError(int n);
    using VROBase::hasError;
    virtual int getTemp(int* temp);
    virtual int isEnabled(int n);
    virtual int isOn(int n);
    virtual int isBusy(int n);
    using VROBase::isBusy;
    virtual int endTime(unsigned long* end, int n);
    void initProps() override;
    int execute() override;
    ~VROErasor() override {}

    int getMultiLamp() const { return multiLamp; }
    long getLampState(int n) const { return n >= 0 && n < 6 ? lampState[n] : 0; }
    long getEraseTime() const { return eraseTime; }
    long getSecondTime() const { return secondTime; }
    int getEnableMask() const { return enableMask; }

protected:
    int multiLamp = 0;
    // Lamp states are longs so that they can back plain properties.
    long lampState[6] = {0, 0, 0, 0, 0, 0};
    unsigned long lampStart[6] = {0, 0, 0, 0, 0, 0};
    unsigned long modelTime[6] = {0, 0, 0, 0, 0, 0};
    long eraseTime = 1200;
    long secondTime = 300;
    int enableMask = 0;

private:
    int lampIndex(int n) const { return multiLamp ? n : 0; }
};

#endif
