/*
 * Answers for a pool that keeps nothing: session and recovery calls return 0 without doing work,
 * while reading metadata, editing it or removing an image gives -13. The three list calls each
 * return a copy of the same map, which nothing here fills.
 */
#include "vroimagepool.h"

VROImagePool::VROImagePool() = default;

VROImagePool::~VROImagePool() = default;

int VROImagePool::connect(VROSampler*)
{
    return 0;
}

int VROImagePool::startImageSession()
{
    return 0;
}

int VROImagePool::setSessionMetadata(const char*, int)
{
    return 0;
}

int VROImagePool::getSessionMetadata(const char**, int*)
{
    return -13;
}

VROImagePool::ImageList VROImagePool::getSessionImages() const
{
    return images;
}

int VROImagePool::stopImageSession()
{
    return 0;
}

const char* VROImagePool::getSessionBeginTimeStamp() const
{
    return sessionBeginTimeStamp;
}

int VROImagePool::recoverImages()
{
    return 0;
}

int VROImagePool::hasRecoverImagesAbility()
{
    return 0;
}

VROImagePool::ImageList VROImagePool::getImages() const
{
    return images;
}

VROImagePool::ImageList VROImagePool::getLostImages() const
{
    return images;
}

int VROImagePool::getImageMetaData(long, const char**, int* len)
{
    // A caller that ignores the result still sees length zero; the text pointer is left unwritten.
    if (len)
        *len = 0;
    return -13;
}

int VROImagePool::removeImage(long)
{
    return -13;
}

int VROImagePool::changeImageMetaData(long, const char*, int)
{
    return -13;
}
