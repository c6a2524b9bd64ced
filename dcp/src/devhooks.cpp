// Device hooks of the serving side: stubs until a program installs its own.
#include "dcpproto.h"

namespace {

int stub_set(DCDevice *, dctoken, DCValue *)
{
    return 0;
}

int stub_get(DCDevice *, dctoken, DCValue *)
{
    return 0;
}

dctoken stub_parsename(DCDevice *, dctoken, const char *)
{
    return 0;
}

// A stub device has no children, so a walk of it ends at once.
int stub_select(DCDevice *, dctoken, dctoken, dctoken *child)
{
    *child = 0;
    return DCWARN_PROPERTY_NIL;
}

int stub_getdesc(DCDevice *, dctoken, DCValue *)
{
    dcp_log(DCLOG_ERROR, "Not implemented on master side\n");
    return DCERR_PROPERTY_HANDLER;
}

const char *stub_getname(DCDevice *, dctoken)
{
    dcp_log(DCLOG_ERROR, "Not implemented on master side\n");
    return nullptr;
}

dctoken stub_getroot(DCDevice *)
{
    return 0;
}

const DCDeviceHooks *g_hooks = &dc_stub_hooks;

} // namespace

extern "C" {

const DCDeviceHooks dc_stub_hooks = {stub_set,     stub_get,     stub_parsename, stub_select,
                                     stub_getdesc, stub_getname, stub_getroot};

const DCDeviceHooks *dcSetDeviceHooks(const DCDeviceHooks *hooks)
{
    const DCDeviceHooks *prev = g_hooks;
    g_hooks = hooks ? hooks : &dc_stub_hooks;
    return prev;
}

const DCDeviceHooks *dc_device_hooks(void)
{
    return g_hooks;
}

} // extern "C"
