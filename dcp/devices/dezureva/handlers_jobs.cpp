// Scan-job handlers.
#include "handlers.h"

namespace dezureva {

int get_SmEnabled(RemoteDevice*, DCValue*) { return notAvailable("get_SmEnabled"); }

int set_SmEnabled(RemoteDevice*, DCValue*) { return notAvailable("set_SmEnabled"); }

int get_SmActiveJob(RemoteDevice*, DCValue*) { return notAvailable("get_SmActiveJob"); }

int set_SmActiveJob(RemoteDevice*, DCValue*) { return notAvailable("set_SmActiveJob"); }

int set_SmJobAdd(RemoteDevice*, DCValue*) { return notAvailable("set_SmJobAdd"); }

int set_SmJobRemove(RemoteDevice*, DCValue*) { return notAvailable("set_SmJobRemove"); }

int set_SmJobState(RemoteDevice*, DCValue*) { return notAvailable("set_SmJobState"); }

int get_SmJobCount(RemoteDevice*, DCValue*) { return notAvailable("get_SmJobCount"); }

int get_SmJobList(RemoteDevice*, DCValue*) { return notAvailable("get_SmJobList"); }

} // namespace dezureva
