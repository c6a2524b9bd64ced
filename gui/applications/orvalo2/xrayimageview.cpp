/*
 * Turns raw 16-bit samples into a grey picture in stages, each stage reading what the one before
 * left in the members: image, histogram, window, windowLut, displayLut, picture. loadImage() runs
 * only the first two, so calculateWindow() and then calculateLut() have to follow before a new
 * image shows its own window. applyImageOperation() is the way in for edits: it changes
 * imageOperations, recomputes the display table where needed and marks the pixmap outdated, and
 * pixmap() rebuilds on the next request. pictureOf() goes through the same colour table but keeps
 * no picture. Undo is a stack of operations, not of pictures; undo() only names the reversing step
 * and the caller applies it.
 */
#include "xrayimageview.h"

#include <QtDebug>

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <vector>
#include <cmath>

namespace {

const int HistogramFirst = 1;    // sample 0 is never counted
const int HistogramLast = 65520; // nor the samples above this one

inline const uint16_t *samples(const QImage &image, int y)
{
    return reinterpret_cast<const uint16_t *>(image.constScanLine(y));
}

// A 32-bit picture; on Linux its memory is asked for in huge pages, so that
// a plate's first picture does not wait for tens of thousands of page faults.
QImage newPicture(const QSize &size)
{
#ifdef MADV_HUGEPAGE
    // 2 MiB, both the alignment and the unit of size. std::aligned_alloc() wants a size that is a
    // multiple of the alignment, hence the rounding up below: 3000 x 2500 pixels need 30,000,000
    // bytes and get 15 such pages, 31,457,280 bytes. Smaller pictures take the ordinary path at
    // the end.
    const size_t HugePage = 2u << 20;
    const qsizetype bpl = static_cast<qsizetype>(size.width()) * 4;
    const size_t bytes = static_cast<size_t>(bpl) * static_cast<size_t>(size.height());
    if (size.width() > 0 && size.height() > 0 && bytes >= HugePage) {
        const size_t rounded = (bytes + HugePage - 1) / HugePage * HugePage;
        if (void *memory = std::aligned_alloc(HugePage, rounded)) {
            // Only advice to the kernel: if it is refused the memory still works with ordinary
            // pages, so the result is not checked.
            madvise(memory, rounded, MADV_HUGEPAGE);
            // The QImage borrows the memory and calls the lambda when its last copy goes, so the
            // block must come from an allocator that std::free() matches. The pixels are
            // uninitialised, and the caller has to write every one.
            return QImage(
                static_cast<uchar *>(memory), size.width(), size.height(), bpl, QImage::Format_RGB32,
                [](void *p) { std::free(p); }, memory);
        }
    }
#endif
    return QImage(size, QImage::Format_RGB32);
}

} // namespace

XrayImageView::XrayImageView() : windowLut(LutEntries), displayLut(LutEntries), histogram(LutEntries, 0u)
{
    // Gives both tables defined contents and raises the version to 1; m_coloursVersion starts at
    // the largest value, so the first colours() call builds its table.
    resetLut();
}

XrayImageView::~XrayImageView() = default;

bool XrayImageView::loadImage(const QString &path)
{
    // Everything happens on a local image, and the member is assigned only at the end, which is
    // what leaves the view untouched when loading fails.
    QImage loaded;
    if (!loaded.load(path, "pnghalvik")) {
        qDebug() << "loadImage"
                 << "Can not load image " << path;
        return false;
    }
    qDebug() << "loading Image " << path << "contains metakeys: " << loaded.textKeys();
    if (loaded.format() != QImage::Format_RGB16) {
        // Another kind of PNG: its grey (11 red, 16 green, 5 blue) as the
        // high byte of a 16-bit sample.
        loaded = loaded.convertToFormat(QImage::Format_RGB32);
        if (!loaded.isNull()) {
            QImage grey(loaded.size(), QImage::Format_RGB16);
            if (!grey.isNull()) {
                for (int y = 0; y < loaded.height(); ++y) {
                    const QRgb *in = reinterpret_cast<const QRgb *>(loaded.constScanLine(y));
                    uint16_t *out = reinterpret_cast<uint16_t *>(grey.scanLine(y));
                    // The weights add up to 32, so the quotient stays within 0 to 255: white gives
                    // 255 * 256 = 65280, and pure green 16 * 255 / 32 = 127, stored as 32512.
                    for (int x = 0; x < loaded.width(); ++x)
                        out[x] = static_cast<uint16_t>(
                            ((11 * qRed(in[x]) + 16 * qGreen(in[x]) + 5 * qBlue(in[x])) / 32) * 256);
                }
                loaded = grey;
            }
        }
    }
    image = loaded;
    calculateHistogram();
    qDebug() << "Loaded image " << path << "format" << image.format() << "size" << image.size();
    return true;
}

void XrayImageView::calculateHistogram()
{
    histogramCount = 0;
    // Bin 0 and the bins above HistogramLast are not written again below, so this fill is what
    // keeps them at zero.
    std::fill(histogram.begin(), histogram.end(), 0u);
    if (image.isNull())
        return;
    // Every sample is counted, into four interleaved part histograms (so
    // that runs of equal samples do not wait on each other); the samples
    // that do not count are left out afterwards.
    std::vector<uint32_t> parts(4 * static_cast<size_t>(LutEntries), 0u);
    uint32_t *p0 = parts.data(), *p1 = p0 + LutEntries, *p2 = p1 + LutEntries, *p3 = p2 + LutEntries;
    const int width = image.width();
    for (int y = 0; y < image.height(); ++y) {
        const uint16_t *line = samples(image, y);
        int x = 0;
        for (; x + 4 <= width; x += 4) {
            ++p0[line[x]];
            ++p1[line[x + 1]];
            ++p2[line[x + 2]];
            ++p3[line[x + 3]];
        }
        // The one to three samples left over when the width is not a multiple of four.
        for (; x < width; ++x)
            ++p0[line[x]];
    }
    int64_t count = 0;
    uint32_t *bins = histogram.data();
    for (int v = HistogramFirst; v <= HistogramLast; ++v) {
        bins[v] = p0[v] + p1[v] + p2[v] + p3[v];
        count += bins[v];
    }
    // Summed in 64 bits and capped, because histogramCount is an int.
    histogramCount = static_cast<int>(std::min<int64_t>(count, INT32_MAX));
}

void XrayImageView::getMinMax(int lowPpm, int highPpm, int &min, int &max)
{
    // The number of pixels to cut off for a share in parts per million.
    auto target = [this](int ppm) {
        // At most 40 percent can be cut at either end, so the two cuts cannot meet in the middle
        // of a filled histogram. The added 1 makes a share of 0 stop at the first occupied bin:
        // 1000 counted pixels give a target of 1 for 0 ppm and 251 for 250000 ppm.
        const double share = std::min(ppm / 1000000.0, 0.4);
        return static_cast<int64_t>(histogramCount * share) + 1;
    };
    int lower = HistogramFirst;
    const int64_t lowTarget = target(lowPpm);
    if (lowTarget > 0) {
        // Walks up from the dark end until the running sum reaches the target. The bin that
        // reaches it becomes the limit, so it lies inside the window.
        lower = HistogramLast;
        int64_t sum = 0;
        for (int v = HistogramFirst; v <= HistogramLast; ++v) {
            sum += histogram[v];
            if (sum >= lowTarget) {
                lower = v;
                break;
            }
        }
    }
    int upper = HistogramLast;
    const int64_t highTarget = target(highPpm);
    if (highTarget > 0) {
        // The same walk from the bright end downwards.
        upper = HistogramFirst;
        int64_t sum = 0;
        for (int v = HistogramLast; v >= HistogramFirst; --v) {
            sum += histogram[v];
            if (sum >= highTarget) {
                upper = v;
                break;
            }
        }
    }
    // A nearly uniform image would give a window too narrow to stretch, so it is widened by 16 on
    // each side where there is room: limits of 30000 and 30000 become 29984 and 30016. The two
    // tests keep the results within 1 to 65520.
    if (upper - lower <= 15) {
        if (upper <= 65504)
            upper += 16;
        if (lower > 16)
            lower -= 16;
    }
    min = lower;
    max = upper;
}

void XrayImageView::calculateWindow()
{
    // Fills windowLut only. displayLut still holds the old window until calculateLut() runs, and
    // the pixmap is not marked outdated here.
    qDebug() << "calculating histogram window";
    switch (imageOperations.windowing) {
    case Image::WindowingAutomatic:
        // low and high are fractions, passed on as parts per million: 0.25 becomes 250000.
        getMinMax(static_cast<int>(imageOperations.low * 1000000.0), static_cast<int>(imageOperations.high * 1000000.0),
                  windowMin, windowMax);
        break;
    case Image::WindowingMinMax:
        getMinMax(0, 0, windowMin, windowMax);
        break;
    default:
        // The whole sample range. 65536 is one past the last sample, so the ramp covers every
        // entry and the saturated part below is empty.
        windowMin = 0;
        windowMax = 65536;
        break;
    }
    // Equal limits would divide by zero. Otherwise the ramp runs from 0 at windowMin to 65535 at
    // windowMax: for 1000 to 3000 the scale is 32.7675, and sample 1500 becomes 16384.
    const double scale = windowMax != windowMin ? 65535.0 / (windowMax - windowMin) : 0.0;
    uint16_t *lut = windowLut.data();
    // The limits are plain public ints, so they are clamped to the table before they serve as loop
    // bounds. The three loops then write each entry below, inside and above the window.
    const int first = std::clamp(windowMin, 0, lutSize);
    const int end = std::clamp(windowMax, 0, lutSize);
    for (int v = 0; v < first; ++v)
        lut[v] = 0;
    for (int v = first; v < end; ++v)
        lut[v] = static_cast<uint16_t>(std::round((v - windowMin) * scale));
    for (int v = end; v < lutSize; ++v)
        lut[v] = 65535;
}

void XrayImageView::resetLut()
{
    qDebug() << "LUT reseted!";
    for (int v = 0; v < lutSize; ++v) {
        // Keeps the high byte, so sample 51200 is shown as 200. windowLut gets the same small
        // numbers here, while calculateLut() divides by 65535; calculateWindow() has to refill it
        // before the display curve is computed.
        displayLut[v] = static_cast<uint8_t>(v >> 8);
        windowLut[v] = static_cast<uint16_t>(v >> 8);
    }
    ++m_displayVersion;
}

void XrayImageView::calculateLut()
{
    const Image::OperationSet &ops = imageOperations;
    qDebug() << "calculating LUT!";
    qDebug() << "gamma=" << ops.gamma << "contrast=" << ops.contrast << "brightness" << ops.brightness
             << "invert=" << (ops.invert ? "true" : "false");
    // Contrast is an angle: 0.5 gives 45 degrees and a slope of 1, and 0 gives a flat line. The
    // first term of the offset makes the line turn about mid-grey, so at brightness 0.5 a contrast
    // of 0 shows every sample as 128.
    const double theta = ops.contrast * 0.5 * 3.1415926535;
    const double slope = std::tan(theta);
    // The brightness term vanishes at 0.5 and is positive below it, so a smaller brightness value
    // gives a lighter picture. With contrast 0.5, gamma 1 and brightness 0.25 the black end rises
    // from 0 to 135.
    const double offset = (1.0 - slope) * 32767.5 +
                          (std::cos(theta) + 1.0 / std::cos(theta)) * ((2.0 * (1.0 - ops.brightness) - 1.0) * 32767.5);
    // A gamma above 1 lifts the dark samples: with gamma 2 a window value of a quarter of the
    // range becomes a half. Gamma must not be 0, and applyImageOperation() accepts none below
    // 0.01.
    const double exponent = 1.0 / ops.gamma;
    for (int v = 0; v < lutSize; ++v) {
        const double p = std::pow(windowLut[v] / 65535.0, exponent);
        const double y = ((p * 65535.0) * slope + offset) / 65535.0 * 255.0;
        double n = std::round(y);
        // Steep slopes go far beyond the display range, and the clamp has to come before the
        // conversion to int.
        n = std::clamp(n, 0.0, 255.0);
        int grey = static_cast<int>(n);
        if (ops.invert)
            grey = 255 - grey;
        displayLut[v] = static_cast<uint8_t>(grey);
    }
    // Tells colours() and outside holders of a displayVersion() that their copies are stale. Code
    // that writes displayLut elsewhere has to raise it too.
    ++m_displayVersion;
}

const QRgb *XrayImageView::colours() const
{
    // Rebuilt only when the version has moved on, so repeated pictureOf() calls share one table.
    // The pointer leads into m_colours, whose contents change with the next rebuild.
    if (m_coloursVersion != m_displayVersion || m_colours.size() != lutSize) {
        m_colours.resize(lutSize);
        for (int v = 0; v < lutSize; ++v) {
            const uint32_t g = displayLut[v];
            m_colours[v] = 0xFF000000u | g << 16 | g << 8 | g;
        }
        m_coloursVersion = m_displayVersion;
    }
    return m_colours.constData();
}

const QPixmap &XrayImageView::pixmap() const
{
    qDebug() << "pixmap";
    // The reference returned is to the member itself, so its contents change with a later rebuild;
    // a caller who needs this state must copy it.
    if (!pixmapOutdated)
        return cachedPixmap;
    if (image.format() == QImage::Format_RGB16) {
        // One look-up per pixel, through the display table widened to
        // opaque grey pixels.
        // The picture's memory is kept from one rebuild to the next: once
        // the pixmap lets go of it, it is written again in place.
        cachedPixmap = QPixmap();
        // Fresh memory is needed only on the first build or when the image size has changed.
        if (picture.size() != image.size() || picture.format() != QImage::Format_RGB32)
            picture = newPicture(image.size());
        if (!picture.isNull()) {
            // The table as it is now, whoever wrote it.
            m_coloursVersion = ~m_displayVersion;
            // The complement set above can never equal the current version, so this call always
            // rebuilds the table, even if the public displayLut was written without raising the
            // version.
            const QRgb *table = colours();
            const int width = image.width();
            for (int y = 0; y < image.height(); ++y) {
                const uint16_t *in = samples(image, y);
                QRgb *out = reinterpret_cast<QRgb *>(picture.scanLine(y));
                for (int x = 0; x < width; ++x)
                    out[x] = table[in[x]];
            }
        }
        cachedPixmap = QPixmap::fromImage(picture);
    } else {
        qDebug() << "cannot handle format " << image.format() << ". Only Format_RGB16 is valid";
        // An image that was never loaded has no valid format and ends here too, giving a null
        // pixmap.
        cachedPixmap = QPixmap::fromImage(image);
    }
    pixmapOutdated = false;
    return cachedPixmap;
}

QImage XrayImageView::pictureOf(const QRect &source, int step) const
{
    // Clipping first keeps every sample address below inside the image, even for a rectangle that
    // hangs over its edge.
    const QRect part = source & image.rect();
    if (part.isEmpty() || image.format() != QImage::Format_RGB16)
        return QImage();
    step = std::max(1, step);
    // Rounded up so that a partial last step still gives a pixel: 10 samples at step 4 give 3
    // pixels, from samples 0, 4 and 8. The last index stays below the clipped width.
    const int width = (part.width() + step - 1) / step;
    const int height = (part.height() + step - 1) / step;
    QImage out(width, height, QImage::Format_RGB32);
    if (out.isNull())
        return out;
    const QRgb *table = colours();
    for (int j = 0; j < height; ++j) {
        const uint16_t *in = samples(image, part.top() + j * step) + part.left();
        QRgb *line = reinterpret_cast<QRgb *>(out.scanLine(j));
        if (step == 1) {
            for (int i = 0; i < width; ++i)
                line[i] = table[in[i]];
        } else {
            for (int i = 0; i < width; ++i)
                line[i] = table[in[i * step]];
        }
    }
    return out;
}

QPixmap XrayImageView::toPixmap() const
{
    qDebug() << "toPixmap";
    // Qt converts the words as the 5-6-5 colours that Format_RGB16 stands for, so neither window
    // nor display curve takes part.
    return QPixmap::fromImage(image);
}

Image::Operation XrayImageView::applyImageOperation(Image::Operation op, bool addUndo)
{
    qDebug() << "applyImageOperation" << op.type;
    // Recorded before it is applied and whether or not its value is accepted below. undo() relies
    // on previousValue, which the caller must have filled in.
    if (addUndo)
        addToUndo(op);
    Image::Operation result;
    Image::OperationSet &ops = imageOperations;
    switch (op.type) {
    case Image::OperationMirrorH:
    case Image::OperationMirrorV:
    case Image::OperationRotate90CCW:
    case Image::OperationRotate180:
    case Image::OperationRotate90CW: {
        // Indexed by the distance from OperationMirrorH, so the five orientation operations must
        // stay consecutive in the enum and in the order of this table.
        static const int change[] = {4, 6, 1, 2, 3};
        ops.imageState = Image::composeStates(ops.imageState, change[op.type - Image::OperationMirrorH]);
        result = op;
        break;
    }
    case Image::OperationInvert:
    case Image::OperationGamma:
    case Image::OperationContrast:
    case Image::OperationBrightness:
        // Inversion toggles and ignores the value, so applying it twice restores the picture. A
        // value outside its range leaves the setting as it was, but the table is still recomputed
        // and the caller is still told to fetch the picture.
        if (op.type == Image::OperationInvert)
            ops.invert = !ops.invert;
        else if (op.type == Image::OperationGamma && op.value >= 0.01 && op.value <= 10.0)
            ops.gamma = op.value;
        else if (op.type == Image::OperationContrast && op.value >= 0.0 && op.value <= 100.0)
            ops.contrast = op.value;
        else if (op.type == Image::OperationBrightness && op.value >= 0.0 && op.value <= 100.0)
            ops.brightness = op.value;
        calculateLut();
        result.type = Image::OperationLutChanged;
        break;
    default:
        break;
    }
    dumpImageOperations(ops);
    // Orientation changes do not come through here, so turning an image costs no rebuild.
    if (result.type == Image::OperationLutChanged)
        pixmapOutdated = true;
    return result;
}

void XrayImageView::addToUndo(const Image::Operation &op)
{
    // An empty operation on the stack would make one undo step do nothing.
    if (op.type != Image::OperationNone)
        undoStack.append(op);
}

Image::Operation XrayImageView::undo()
{
    Image::Operation result;
    if (undoStack.isEmpty())
        return result;
    // The entry leaves the stack at once, so the caller has to apply the result. Applying it with
    // addUndo set would push it again, and the next undo would bring the edit back.
    const Image::Operation last = undoStack.takeLast();
    switch (last.type) {
    case Image::OperationRotate90CCW:
        result.type = Image::OperationRotate90CW;
        break;
    case Image::OperationRotate90CW:
        result.type = Image::OperationRotate90CCW;
        break;
    // Mirrors, the half turn and inversion reverse themselves. The value operations keep their
    // type and go back through the value: a gamma step from 1.0 to 1.8 comes back as a gamma
    // operation with 1.0.
    case Image::OperationMirrorH:
    case Image::OperationMirrorV:
    case Image::OperationRotate180:
    case Image::OperationInvert:
    case Image::OperationGamma:
    case Image::OperationContrast:
    case Image::OperationBrightness:
        result.type = last.type;
        break;
    default:
        break;
    }
    result.value = last.previousValue;
    result.previousValue = last.previousValue;
    return result;
}

bool XrayImageView::isUndoStackEmpty() const
{
    return undoStack.isEmpty();
}

bool XrayImageView::isOriginal() const
{
    return userIndex < 0 && undoStack.isEmpty();
}

int XrayImageView::getAverageBorderColor() const
{
    if (image.format() != QImage::Format_RGB16 || image.width() <= 0 || image.height() <= 0)
        return 0;
    const int w = image.width(), h = image.height();
    uint64_t sum = 0;
    for (int y = 0; y < h; ++y) {
        const uint16_t *line = samples(image, y);
        // The corners are read once here and once in the row loop below, and the divisor 2 * (w +
        // h) counts them twice as well: a 4 x 3 image gives 14 readings from 10 border pixels.
        sum += displayLut[line[0]] + displayLut[line[w - 1]];
    }
    const uint16_t *first = samples(image, 0);
    const uint16_t *last = samples(image, h - 1);
    for (int x = 0; x < w; ++x)
        sum += displayLut[first[x]] + displayLut[last[x]];
    return static_cast<int>(sum / (2u * static_cast<uint64_t>(w + h))) & 0xFF;
}

int XrayImageView::objectSpecificOperation()
{
    qDebug() << "objectSpecificOperation";
    // Compares the stored width and height without regard to imageState; a square image is left as
    // it is.
    return image.height() > image.width() ? Image::OperationRotate90CW : Image::OperationNone;
}

void XrayImageView::dumpImageOperations(const Image::OperationSet &set) const
{
    // States above 3 are the mirrored ones. A vertical mirror has no flag of its own, being
    // applied as change 6, so mirrorV is printed as a constant 0.
    qDebug() << "dumpImageOperations"
             << " rotation=" << Image::rotationAngleFromImageState(set.imageState)
             << " mirrorH=" << (set.imageState > 3 ? 1 : 0) << " mirrorV=" << 0
             << " invert=" << (set.invert ? "true" : "false");
    qDebug() << "dumpImageOperations"
             << " gamma=" << set.gamma << " brightness=" << set.brightness << " contrast=" << set.contrast;
    qDebug() << "dumpImageOperations"
             << " windowing=" << set.windowing << " low=" << set.low << "high=" << set.high;
    qDebug() << "ImageState: " << set.imageState;
}
