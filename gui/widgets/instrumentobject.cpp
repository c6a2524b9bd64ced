#include "instrumentobject.h"

InstrumentObject::~InstrumentObject() = default;
