// Rows of a scan preview screen's live picture that stand off its black
// background: how far the plate has come into view. Read by the demo's
// driver and the quick-scan walk of the program tests.
#pragma once

#include <QImage>

#include "scanpreview.h"
#include "scanpreviewscreen.h"

inline int previewRowsShown(const ScanPreviewScreen *s)
{
    if (!s || !s->preview())
        return 0;
    const QImage &image = s->preview()->previewImage();
    int rows = 0;
    for (int y = 0; y < image.height(); ++y) {
        const uchar *line = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x)
            if (line[x] > 8) {
                ++rows;
                break;
            }
    }
    return rows;
}
