#include "pemomodel.h"

#include "simpemoboard.h"
#include "vroctrl.h"
#include "vroglobals.h"

PemoModel::PemoModel(const Options &o)
    : options(o), chain(o.board, o.streamThread, kCardFolder), pemoslot(255)
{
    VROBase *order[kPoolSize] = {&st,   &inout, &d,     &ent,       &pemoslot,  &trans,
                                 &eras, &s,     &keybd, &standalone, &scanMgr, &sys};
    for (int i = 0; i < kPoolSize; ++i)
        modules[i] = order[i];
    bindModel(binding(), modules, kPoolSize);
}

VROModelBinding PemoModel::binding()
{
    VROModelBinding b;
    b.system = &sys;
    b.sampler = &s;
    b.io = &inout;
    b.display = &d;
    b.statistic = &st;
    b.eraser = &eras;
    b.slot = &pemoslot;
    b.imagePool = &standalone;
    b.scanManager = &scanMgr;
    return b;
}

PemoModel::~PemoModel()
{
    // The stream sources run threads that reach the modules: they end
    // before the modules go.
    chain.stop(s);
    unbindModel(binding(), modules);
}

int PemoModel::connectObjects()
{
    ent.connect(&st);
    trans.connect(&st);
    eras.connect(&st);
    pemoslot.connect(&d, &st, &inout, &eras, &ent, &trans);
    sys.connect(&pemoslot);
    sys.connect(&st, &eras, &trans, &s, &inout, &d, &keybd, &standalone);
    sys.connect(&ent);

    chain.connect(s, &inout, &st, standalone);

    inout.execute();
    inout.execute();
    return 0;
}
