// The page operations are defined with the class; this unit carries its
// meta-object.
#include "abstractpagewidget.h"
