// Module object access handlers.
#include "handlers.h"

namespace dezureva {

int npObjSelect = 0;
int npObjPropSelect = 0;


int get_objCnt(RemoteDevice*, DCValue*) { return notAvailable("get_objCnt"); }

int get_objPropCnt(RemoteDevice*, DCValue*) { return notAvailable("get_objPropCnt"); }

int get_objRev(RemoteDevice*, DCValue*) { return notAvailable("get_objRev"); }

int get_objType(RemoteDevice*, DCValue*) { return notAvailable("get_objType"); }

int get_objPropType(RemoteDevice*, DCValue*) { return notAvailable("get_objPropType"); }

int get_objProperty(RemoteDevice*, DCValue*) { return notAvailable("get_objProperty"); }

int set_objProperty(RemoteDevice*, DCValue*) { return notAvailable("set_objProperty"); }

int get_objPropSelectByName(RemoteDevice*, DCValue*) { return notAvailable("get_objPropSelectByName"); }

int set_objPropSelectByName(RemoteDevice*, DCValue*) { return notAvailable("set_objPropSelectByName"); }

int get_objPropInfo(RemoteDevice*, DCValue*) { return notAvailable("get_objPropInfo"); }

} // namespace dezureva
