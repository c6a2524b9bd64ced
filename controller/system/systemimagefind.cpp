// The image-find configuration that the set-up builds at its end and
// stores in the sampler's buffer: the system gathers what it carries (the
// selected mode, the geometry of the set-up, the device identity and the
// connected client's session data) and the configuration builder writes it.
#include <cstring>
#include <string>

#include "dynamiccstring.h"
#include "imagefindconf.h"
#include "vroglobals.h"
#include "vroimagepool.h"
#include "vrosampler.h"
#include "vrosystem.h"

#include <cstring>

void VROSystem::gatherImageFindInput(long pixLine, const char* section, ImageFindConfInput& in)
{
    in.modeId = mode;
    in.section = section ? section : "";
    in.modeKeys.clear();
    if (section) {
        void* it = nullptr;
        char sect[256];
        char key[256];
        char value[1024];
        snprintf(sect, sizeof sect, "%s", section);
        while (modes.iterate(&it, sect, key, value, 0) == 0 && it)
            in.modeKeys.emplace_back(key, value);
    }
    in.pixLine = pixLine;
    in.slotCount = slots.getCount();
    in.samplePixSizeX = samplePixSizeX;
    in.samplePixSizeY = samplePixSizeY;
    in.ipHeight = ipHeight;
    in.ipWidth = ipWidth;
    in.imageWriteMode = imageWriteMode;
    in.deviceId = gDeviceId;
    in.userId.reset();
    in.appId.reset();
    in.imageId.reset();
    if (pUserId)
        in.userId = std::string(pUserId);
    if (pAppId)
        in.appId = std::string(pAppId);
    if (pImageId)
        in.imageId = std::string(pImageId);
    in.extHeader = (pExtHeader && ExtHeaderSize > 0) ? std::string(pExtHeader, ExtHeaderSize) : std::string();
    in.plateIdKnown = false;
    unsigned long plateId = 0;
    if (slots.getCount() == 1 && slots[0]->getIpId(&plateId) == 0) {
        in.plateIdKnown = true;
        in.plateId = plateId;
    }
    const char* meta = nullptr;
    int metaLength = 0;
    in.sessionMetadata.reset();
    imagePool->getSessionMetadata(&meta, &metaLength);
    // The pool's length counts the terminating zero: take the text up to it.
    if (meta)
        in.sessionMetadata = std::string(meta, metaLength > 0 ? strnlen(meta, static_cast<size_t>(metaLength)) : 0);
    in.imageCreationMode = gImageCreationMode != 0;
    in.sessionBegin = imagePool->getSessionBeginTimeStamp();
    in.firmwareName = pFirmwareName ? pFirmwareName : "";
    in.firmwareVersion = gFwVersion;
    in.format = imgFindMetaFormat;
}

int VROSystem::CreateImageFindConfig(long pixLine, char* section)
{
    ImageFindConfInput in;
    gatherImageFindInput(pixLine, section, in);
    std::string text;
    int r = ::CreateImageFindConfig(in, text);
    DynamicCString& conf = sampler->getImageFindConf();
    conf.clear();
    if (r != 0)
        return r;
    return conf.set(text.data(), static_cast<int>(text.size()));
}

int VROSystem::CreateImageFindConfigAsIni2(long pixLine, char* section, ini2& out)
{
    ImageFindConfInput in;
    gatherImageFindInput(pixLine, section, in);
    return ::CreateImageFindConfigAsIni2(in, out);
}

int VROSystem::CreateImageFindConfigAsJson(long pixLine, char* section, Json::Value& out)
{
    ImageFindConfInput in;
    gatherImageFindInput(pixLine, section, in);
    return ::CreateImageFindConfigAsJson(in, out);
}
