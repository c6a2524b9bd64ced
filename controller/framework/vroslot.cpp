// Slot module base, slot list and transport module base.
#include "vroslot.h"

// The outputs are zeroed before the refusal, so a caller that ignores the result reads 0 and not
// stale values.
int VROSlot::getIpSize(long* width, long* height)
{
    if (width)
        *width = 0;
    if (height)
        *height = 0;
    return -21;
}

int VROSlot::getIpId(unsigned long* id)
{
    if (id)
        *id = 0;
    return -21;
}

// The base knows no separate scan phase: a slot that is not busy has finished.
int VROSlot::isScanFinished()
{
    return !isBusy();
}
int VROSlot::prepare()
{
    return 0;
}
int VROSlot::reject()
{
    return -21;
}
int VROSlot::off()
{
    return 0;
}
int VROSlot::Init(int)
{
    return 0;
}

// This condition is handed out only while the list is empty; otherwise getCondition returns that
// of a slot.
VROSlots::VROSlots()
{
    condition.code = -20;
    condition.entity[0] = 0;
    condition.entity[1] = 255;
    condition.entity[2] = 255;
    condition.entity[3] = ENTITY_SLOT;
}

// The list keeps the pointer without owning the slot, so the slot must outlive the list. It must
// not be null, as the loops below call each entry unchecked.
int VROSlots::append(VROSlot* s)
{
    if (count >= MAX_SLOTS)
        return -11;
    slots[count++] = s;
    return 0;
}

VROSlot* VROSlots::operator[](int i)
{
    return i >= 0 && i < count ? slots[i] : nullptr;
}

// Calls every slot, even after a failure, and succeeds if at least one returned 0. Results of -21,
// 0 and -21 give 0; three times -21 gives -11, so the slots' own codes are lost. An empty list
// also gives -11.
template <class Op> int VROSlots::forAll(Op op)
{
    bool anyOk = false;
    for (int i = 0; i < count; ++i)
        if (op(slots[i]) == 0)
            anyOk = true;
    return anyOk ? 0 : -11;
}

int VROSlots::setWarning(int code)
{
    for (int i = 0; i < count; ++i)
        slots[i]->setWarning(code);
    return 0;
}

int VROSlots::confirmWarning()
{
    for (int i = 0; i < count; ++i)
        slots[i]->confirmWarning();
    return 0;
}

// Returns the first negative warning in slot order; other values are passed over.
int VROSlots::hasWarning()
{
    for (int i = 0; i < count; ++i) {
        const int w = slots[i]->getWarning();
        if (w < 0)
            return w;
    }
    return 0;
}

// Tells whether any slot has an error, while haveError tells whether all have. For slots with 0
// and -5 this returns -5 and haveError 0; for -5 and -7 this returns -5 and haveError -7.
int VROSlots::hasError()
{
    for (int i = 0; i < count; ++i) {
        const int e = slots[i]->hasError();
        if (e < 0)
            return e;
    }
    return 0;
}

int VROSlots::haveError()
{
    int last = 0;
    for (int i = 0; i < count; ++i) {
        last = slots[i]->hasError();
        if (last == 0)
            return 0;
    }
    return last;
}

// One useless slot is enough here, whereas areUseless needs all of them. An empty list gives 0
// here but 1 there.
int VROSlots::isUseless()
{
    for (int i = 0; i < count; ++i)
        if (slots[i]->isUseless())
            return 1;
    return 0;
}

int VROSlots::areUseless()
{
    for (int i = 0; i < count; ++i)
        if (!slots[i]->isUseless())
            return 0;
    return 1;
}

// Separate passes let severity outrank slot order: if slot 0 has a warning and slot 3 is useless,
// slot 3's condition is returned. Without any finding it is that of slot 0, which exists because
// the empty list was handled first.
COND_STRUCT* VROSlots::getCondition()
{
    if (count == 0)
        return &condition;
    for (int i = 0; i < count; ++i)
        if (slots[i]->isUseless())
            return slots[i]->getCondition();
    for (int i = 0; i < count; ++i)
        if (slots[i]->hasError() != 0)
            return slots[i]->getCondition();
    for (int i = 0; i < count; ++i)
        if (slots[i]->getWarning() != 0)
            return slots[i]->getCondition();
    return slots[0]->getCondition();
}

int VROSlots::setParams(ini2* settings)
{
    for (int i = 0; i < count; ++i)
        slots[i]->setParams(settings);
    return 0;
}

int VROSlots::Init(int n)
{
    for (int i = 0; i < count; ++i)
        slots[i]->Init(n);
    return 0;
}

int VROSlots::setOpmode(int mode)
{
    for (int i = 0; i < count; ++i)
        slots[i]->setOpmode(mode);
    return 0;
}

int VROSlots::isBusy()
{
    for (int i = 0; i < count; ++i)
        if (slots[i]->isBusy())
            return 1;
    return 0;
}

int VROSlots::isSlotBusy(int i)
{
    if (i < 0 || i >= count)
        return -11;
    return slots[i]->isBusy();
}

// Holds only when every slot has finished, so an empty list counts as finished.
int VROSlots::isScanFinished()
{
    for (int i = 0; i < count; ++i)
        if (!slots[i]->isScanFinished())
            return 0;
    return 1;
}

int VROSlots::prepare()
{
    return forAll([](VROSlot* s) { return s->prepare(); });
}
int VROSlots::reject()
{
    return forAll([](VROSlot* s) { return s->reject(); });
}
int VROSlots::off()
{
    return forAll([](VROSlot* s) { return s->off(); });
}
int VROSlots::start()
{
    return forAll([](VROSlot* s) { return s->start(); });
}
int VROSlots::stop()
{
    return forAll([](VROSlot* s) { return s->stop(); });
}
int VROSlots::suspend()
{
    return forAll([](VROSlot* s) { return s->suspend(); });
}
int VROSlots::resume()
{
    return forAll([](VROSlot* s) { return s->resume(); });
}

// Slots without an error are left alone. The single results are dropped, so success shows only in
// a later hasError.
int VROSlots::recover()
{
    for (int i = 0; i < count; ++i)
        if (slots[i]->hasError() != 0)
            slots[i]->recover();
    return 0;
}

int VROTransport::setPropSpeed(int v)
{
    return setSpeed(static_cast<double>(v));
}

// The quotient is computed once here: x = 10 and n = 4 store a factor of 2.5 and a divisor of 4.
int VROTransport::setMotorPara(double x, int n)
{
    motorDivisor = n;
    // A divisor of 0 would give no usable factor; keep the factor at 0.
    motorFactor = n != 0 ? x / n : 0.0;
    return 0;
}

int VROTransport::setSpeedPara(double a, double b, double c)
{
    speedPara[0] = a;
    speedPara[1] = b;
    speedPara[2] = c;
    return 0;
}

void VROTransport::setDistance(double d)
{
    distance = d;
}
void VROTransport::setMaintenanceTransport(int m)
{
    maintenanceTransport = m;
}
void VROTransport::setDistanceToScan(double d)
{
    distanceToScan = d;
}
void VROTransport::setImagePlateHeight(double h)
{
    imagePlateHeight = h;
}
void VROTransport::setStartCondition(TRANSPORT_CONDITIONS c)
{
    startCondition = c;
}
int VROTransport::getEndPos()
{
    return 0;
}
int VROTransport::getPos()
{
    return pos;
}
double VROTransport::getRealPos()
{
    return realPos;
}
int VROTransport::prepare(int, int, int)
{
    return 0;
}
// The base has no position of its own to test and takes a busy transport as being at the scan
// position.
int VROTransport::isAtScanPosition(int n)
{
    return isBusy(n);
}
