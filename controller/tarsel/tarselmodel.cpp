/*
 * Builds the set of modules, links them by address and publishes entries and slots through
 * globals. The constructor fills the globals, connectObjects() makes the links afterwards, and the
 * destructor undoes the publication.
 */
#include "tarselmodel.h"

#include "simtarselboard.h"
#include "vroctrl.h"
#include "vroglobals.h"

// The Tarsel's further entries and slots.
VROPort *entry1 = nullptr;
VROPort *entry2 = nullptr;
VROPort *entry3 = nullptr;
VROPort *entry4 = nullptr;
VROSlot *slot2 = nullptr;
VROSlot *slot3 = nullptr;
VROSlot *slot4 = nullptr;

TarselModel::TarselModel(const Options &o)
    : ScannerModel(o), modelPool({&sys, &s, &inout, &d, &st, &eras, &s1, &standalone, &scanMgr},
                                 {&st, &inout, &d, &e1, &e2, &e3, &e4, &s1, &s2, &s3, &s4, &trans, &eras, &s,
                                  &standalone, &scanMgr, &sys})
{
    entry1 = &e1;
    entry2 = &e2;
    entry3 = &e3;
    entry4 = &e4;
    slot2 = &s2;
    slot3 = &s3;
    slot4 = &s4;
}

TarselModel::~TarselModel()
{
    // The stream sources run threads that reach the modules: they end
    // before the modules go.
    chain.stop(s);
    // Cleared in the destructor body, while the members still exist, so the globals never point at
    // a destroyed entry or slot.
    entry1 = entry2 = entry3 = entry4 = nullptr;
    slot2 = slot3 = slot4 = nullptr;
}

int TarselModel::connectObjects()
{
    eras.connect(&st);
    for (TarselEntry *e : entries)
        e->connect(&st, &inout);
    // Slot i gets entry i, while display, statistic, I/O, eraser and transport are shared by the
    // four.
    for (int i = 0; i < kSlots; ++i)
        slots[i]->connect(&d, &st, &inout, &eras, &trans, entries[i]);
    trans.connect(&st, &inout);
    for (TarselSlot *sl : slots)
        sys.connect(sl);
    sys.connect(&st, &eras, &trans, &s, &inout, &d, nullptr, &standalone);

    chain.connect(s, &inout, &st, standalone);

    inout.execute();
    inout.execute();
    return 0;
}
