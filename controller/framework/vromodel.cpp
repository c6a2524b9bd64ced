// The model's binding of the object pool and the typed module pointers.
#include "vromodel.h"

#include "vroctrl.h"

void bindModel(const VROModelBinding& b, VROBase** pool, int size)
{
    // Only the address is kept, so the array must outlive the binding.
    objpool = pool;
    objpoolsize = size;
    ::sysctrl = b.system;
    ::sampler = b.sampler;
    ::mio = b.io;
    ::display = b.display;
    ::statistic = b.statistic;
    ::eraser = b.eraser;
    ::slot = b.slot;
    ::TCon = b.console;
    ::imagepool = b.imagePool;
    ::scanmgr = b.scanManager;
}

void unbindModel(const VROModelBinding& b, VROBase** pool)
{
    // If another pool has been bound since, it stays in place.
    if (objpool == pool) {
        objpool = nullptr;
        objpoolsize = 0;
    }
    // The system pointer stands for the whole set: when it still matches, all ten pointers are
    // cleared, otherwise none, so a later model with its own system module keeps its pointers.
    if (::sysctrl == b.system) {
        ::sysctrl = nullptr;
        ::sampler = nullptr;
        ::mio = nullptr;
        ::display = nullptr;
        ::statistic = nullptr;
        ::eraser = nullptr;
        ::slot = nullptr;
        ::TCon = nullptr;
        ::imagepool = nullptr;
        ::scanmgr = nullptr;
    }
}
