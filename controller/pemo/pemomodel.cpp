/*
 * Hands the modules pointers to one another and ends the capture chain before they are destroyed.
 */
#include "pemomodel.h"

#include "simpemoboard.h"
#include "vroctrl.h"
#include "vroglobals.h"

PemoModel::PemoModel(const Options &o)
    : ScannerModel(o), pemoslot(255),
      modelPool({&sys, &s, &inout, &d, &st, &eras, &pemoslot, &standalone, &scanMgr},
                {&st, &inout, &d, &ent, &pemoslot, &trans, &eras, &s, &keybd, &standalone, &scanMgr, &sys})
{}

PemoModel::~PemoModel()
{
    // The stream sources run threads that reach the modules: they end
    // before the modules go.
    chain.stop(s);
}

int PemoModel::connectObjects()
{
    ent.connect(&st);
    trans.connect(&st);
    eras.connect(&st);
    // Until this call PemoSlot::execute() returns at once, because it tests its entry, transport,
    // eraser, io and display pointers for null.
    pemoslot.connect(&d, &st, &inout, &eras, &ent, &trans);
    sys.connect(&pemoslot);
    sys.connect(&st, &eras, &trans, &s, &inout, &d, &keybd, &standalone);
    sys.connect(&ent);

    chain.connect(s, &inout, &st, standalone);

    inout.execute();
    inout.execute();
    return 0;
}
