// Interface of the image pool module: image sessions, session metadata,
// the image lists, per-image metadata, removal and recovery of the images
// of a broken-off session. The defaults here are those of a pool without
// storage; the standalone image pool on the SD card overrides them.
#ifndef CONTROLLER_FRAMEWORK_VROIMAGEPOOL_H
#define CONTROLLER_FRAMEWORK_VROIMAGEPOOL_H

#include <map>
#include <string>

#include "vrobase.h"

class VROSampler;

class VROImagePool : public VROBase {
public:
    // Image id to the path of the image's JSON side file, ascending by id.
    typedef std::map<long, std::string> ImageList;

    VROImagePool();
    ~VROImagePool() override;

    virtual int connect(VROSampler* sampler);
    virtual int startImageSession();
    virtual int setSessionMetadata(const char* text, int len);
    virtual int getSessionMetadata(const char** text, int* len);
    virtual ImageList getSessionImages() const;
    virtual int stopImageSession();
    virtual const char* getSessionBeginTimeStamp() const;
    virtual int recoverImages();
    virtual int hasRecoverImagesAbility();
    virtual ImageList getImages() const;
    virtual ImageList getLostImages() const;
    virtual int getImageMetaData(long id, const char** text, int* len);
    virtual int removeImage(long id);
    virtual int changeImageMetaData(long id, const char* text, int len);

    // Next image id: 1, 2, 3, ... never reused while the program runs.
    long getNextMapIndex() { return ++idCounter; }

protected:
    ImageList images;
    char sessionBeginTimeStamp[32] = {0};
    long idCounter = 0;
};

#endif
