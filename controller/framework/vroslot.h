// Slot module base, the slot list through which the system module drives all
// slots at once, and the transport module base.
#ifndef CONTROLLER_FRAMEWORK_VROSLOT_H
#define CONTROLLER_FRAMEWORK_VROSLOT_H

#include "vrobase.h"

// One plate input path (entity SLOT in the model). start, stop, suspend,
// resume and isBusy belong to the model.
class VROSlot : public VROBase {
public:
    VROSlot() {}
    // Both 0; -21 (no plate size available).
    virtual int getIpSize(long* width, long* height);
    // 0; -21.
    virtual int getIpId(unsigned long* id);
    virtual int isScanFinished();
    virtual int prepare();
    virtual int reject();
    virtual int off();
    virtual int start() = 0;
    virtual int stop() = 0;
    virtual int suspend() = 0;
    virtual int resume() = 0;
    int isBusy() override = 0;
    int Init(int) override;
    ~VROSlot() override {}
};

// At most six slots (not a module; a member of the system module).
class VROSlots {
public:
    enum { MAX_SLOTS = 6 };
    VROSlots();
    virtual ~VROSlots() {}
    virtual int setWarning(int code);
    virtual int confirmWarning();
    virtual int hasWarning();
    virtual int hasError();
    virtual int haveError();
    virtual int isUseless();
    virtual int areUseless();
    virtual COND_STRUCT* getCondition();
    virtual int setParams(ini2* settings);
    virtual int Init(int n);
    virtual int isBusy();
    virtual int isSlotBusy(int i);
    virtual int isScanFinished();
    virtual int prepare();
    virtual int reject();
    virtual int off();
    virtual int start();
    virtual int stop();
    virtual int suspend();
    virtual int resume();
    virtual int recover();
    virtual int setOpmode(int mode);

    // -11 when six slots are held.
    int append(VROSlot* s);
    // Null outside 0..count-1.
    VROSlot* operator[](int i);
    int getCount() const { return count; }

private:
    template <class Op> int forAll(Op op);

    VROSlot* slots[MAX_SLOTS] = {nullptr};
    int count = 0;
    COND_STRUCT condition;
};

// Condition that starts the transport; the base only stores it.
enum TRANSPORT_CONDITIONS {
    TRANSPORT_CONDITION_0 = 0,
    TRANSPORT_CONDITION_1 = 1,
    TRANSPORT_CONDITION_2 = 2,
    TRANSPORT_CONDITION_10 = 10,
};

// Transport (entity TRANSPORT in the model). setSpeed, getSpeed, start,
// stop, halt and isBusy belong to the model.
class VROTransport : public VROBase {
public:
    VROTransport() {}
    // Setter of the "Speed" property: setSpeed(v).
    virtual int setPropSpeed(int v);
    virtual int setMotorPara(double x, int n);
    virtual int setSpeedPara(double a, double b, double c);
    virtual void setDistance(double d);
    virtual void setMaintenanceTransport(int m);
    virtual void setDistanceToScan(double d);
    virtual void setImagePlateHeight(double h);
    virtual void setStartCondition(TRANSPORT_CONDITIONS c);
    virtual int setSpeed(double speed) = 0;
    virtual double getSpeed() = 0;
    virtual int getEndPos();
    virtual int getPos();
    virtual double getRealPos();
    virtual int prepare(int a, int b, int c);
    virtual int start(int n) = 0;
    virtual int stop(int n) = 0;
    virtual int halt() = 0;
    virtual int isBusy(int n) = 0;
    using VROBase::isBusy;
    virtual int isAtScanPosition(int n);
    ~VROTransport() override {}

    double getDistance() const { return distance; }
    double getMotorFactor() const { return motorFactor; }
    int getMotorDivisor() const { return motorDivisor; }
    double getDistanceToScan() const { return distanceToScan; }
    double getSpeedPara(int i) const { return i >= 0 && i < 3 ? speedPara[i] : 0.0; }
    double getImagePlateHeight() const { return imagePlateHeight; }
    int getMaintenanceTransport() const { return maintenanceTransport; }
    TRANSPORT_CONDITIONS getStartCondition() const { return startCondition; }

protected:
    double speed = 0;
    double distance = 0;
    double motorFactor = 0;
    int motorDivisor = 0;
    double distanceToScan = 0;
    double speedPara[3] = {0, 0, 0};
    double imagePlateHeight = 0;
    int pos = 0;
    double realPos = 0;
    int maintenanceTransport = 0;
    TRANSPORT_CONDITIONS startCondition = TRANSPORT_CONDITION_0;
    PropInfo propInfo[3];
};

#endif
