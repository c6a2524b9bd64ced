// The metadata of the images on the scanner's memory card, kept between two
// browses of the card: a refresh fetches the metadata of new images only.
//
// The cache exists once (created on first use, kept until the program
// ends) and is used from the user interface thread only. It reaches the
// scanner through the command connector "Command"; each call blocks until
// the controller has answered.
#pragma once

#include <QList>
#include <QMap>

#include "imagedata.h"

class ScannerImageCache {
public:
    static ScannerImageCache *getInstance();

    // True when the card's image ids differ from the cached ids. A missing
    // connector or a failed list read answers false (nothing is known to
    // have changed).
    bool testIfChanged() const;
    // Rebuilds the cache from the card's image ids: cached records are kept,
    // new ids are fetched, ids no longer listed are dropped. A missing
    // connector or a failed list read leaves the cache as it was.
    void refresh();
    // Every cached record in ascending id order.
    QList<ImageData> getImageList() const;
    void invalidate(unsigned int id);
    void invalidateAll();
    void update(unsigned int id, const ImageData &record);

private:
    ScannerImageCache() = default;

    static ScannerImageCache *m_pInstance;
    QMap<unsigned int, ImageData> m_images;
};
