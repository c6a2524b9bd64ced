// Scan set-up per mode: turns one scan mode and the device settings into
// the acquisition parameters (sampler configuration, transport speed,
// eraser times, image-find configuration).
//
// Until the full set-up is in place, a set-up checks that the mode exists
// and takes its name, so that the state machine can select and start modes.
#include "vrosystem.h"

int VROSystem::setup(int modeId, int, long, long)
{
    char name[1024] = "";
    std::string section = modeSection(modeId);
    int r = modes.get(section.c_str(), "ModeName", name, nullptr);
    if (r != 0) {
        slog(3, "%s mode {%08X} Error %d %s", __PRETTY_FUNCTION__, static_cast<unsigned>(modeId), r,
             "ModeName");
        return r;
    }
    modeName = name;
    ini2& m = modes;
    m.get(section.c_str(), "StartOnce", &startOnce, 0);
    if (getOpmode() == 11)
        startOnce = 0;
    return 0;
}
