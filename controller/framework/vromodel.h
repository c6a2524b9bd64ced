// The model's binding of the framework: the object pool and the typed module
// pointers (declared by the framework, defined by the model) point at the
// modules of one model while it exists.
#ifndef CONTROLLER_FRAMEWORK_VROMODEL_H
#define CONTROLLER_FRAMEWORK_VROMODEL_H

#include <array>

class VROBase;
class VROSystem;
class VROSampler;
class VROIo;
class VRODisplay;
class VROStatistic;
class VROErasor;
class VROSlot;
class VROImagePool;
class VROScanManager;
class TestTool;

struct VROModelBinding {
    VROSystem* system = nullptr;
    VROSampler* sampler = nullptr;
    VROIo* io = nullptr;
    VRODisplay* display = nullptr;
    VROStatistic* statistic = nullptr;
    VROErasor* eraser = nullptr;
    VROSlot* slot = nullptr;
    VROImagePool* imagePool = nullptr;
    VROScanManager* scanManager = nullptr;
    TestTool* console = nullptr;
};

// Points objpool at the pool (size modules in execution order, the system
// module last) and the typed pointers at the binding's modules.
void bindModel(const VROModelBinding& binding, VROBase** pool, int size);
// Clears the pool and the typed pointers that still point at this model's.
void unbindModel(const VROModelBinding& binding, VROBase** pool);

// A model's object pool, bound while it exists: a model declares it after its
// modules, so that it is unbound when the model's destructor has run and
// before the modules go.
template <int N> class VROModelPool {
public:
    VROModelPool(const VROModelBinding& binding, const std::array<VROBase*, N>& order) : bound(binding), pool(order)
    {
        bindModel(bound, pool.data(), N);
    }
    ~VROModelPool() { unbindModel(bound, pool.data()); }
    VROModelPool(const VROModelPool&) = delete;
    VROModelPool& operator=(const VROModelPool&) = delete;

    VROBase** modules() { return pool.data(); }

private:
    VROModelBinding bound;
    std::array<VROBase*, N> pool;
};

#endif
