// The module pointers the framework declares for the server and the service
// console (vroctrl.h): one definition for every program. The model fills
// them when it binds its modules; without a model they stay null.
#include "vroctrl.h"

VROSystem* sysctrl = nullptr;
VROSampler* sampler = nullptr;
VROIo* mio = nullptr;
VRODisplay* display = nullptr;
VROStatistic* statistic = nullptr;
VROErasor* eraser = nullptr;
VROSlot* slot = nullptr;
TestTool* TCon = nullptr;
VROImagePool* imagepool = nullptr;
VROScanManager* scanmgr = nullptr;
