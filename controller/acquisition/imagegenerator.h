// The image generator: turns one plate of a scan into its image file set.
//
// The image pool creates one generator per plate on its imaging thread,
// switches the reduced images on or off, hands over the plate's image-info
// record with Init() and calls generateImage() with the base path. The
// generator reads the plate's rows from the scan's temporary raw file, cuts
// the plate's columns out of each stream line, removes single-row flashes,
// bins and repeats rows as the scan mode says, and writes
//
//   <base>.png        16-bit grey PNG: tEXt chunks, pHYs from the pixel
//                     spacing, the metadata JSON in the iTXt chunk
//                     "HalvikHeaderJson" after the image data
//   <base>_thumb.png  8-bit inverted thumbnail (when enabled)
//   <base>_small.png  8-bit downsized copy (when enabled)
//   <base>.json       the final metadata, styled JSON (no zero byte at
//                     its end; readers accept one, as older files have)
//
// A set is either complete or absent: every image file is written under a
// temporary name in its folder (see createPartFile), synced, and renamed to
// its own name when whole; the side file comes last and marks the set as
// complete. A crash leaves at most temporary files and, between the renames,
// image files without their side file, which the storage's tidy-up at start
// (imageset.h) removes or completes. On any failure the files of the set
// that were begun are removed and the result is negative. A reduced image
// that fails is not recorded in the metadata, and does not fail the set.
//
// updateMetaData() replaces the metadata chunk of a stored image by the text
// of its side file; the pixel data stays byte for byte. changeMetaData()
// changes side file and PNG of a stored image together, or neither.
//
// Results: 0 or a negative code; no exception leaves any operation.
//   -1   temporary file or stored PNG cannot be opened
//   -8   out of memory
//   -11  the rows of the image cannot all be read (stream ended early,
//        no new data within the row timeout, read error, aborted);
//        a stored PNG that libpng cannot read
//   -16  an image file cannot be written
//   -50  null argument, no open image, or unusable image geometry/mode
//   -1014 stored PNG with height 0 (libpng itself already refuses such
//        a header, which gives -11)
//
// Threads: a generator belongs to one thread. Only the abort and
// end-of-stream callbacks are called from it and may read state of others.
#pragma once

#include "platefinder.h" // Image
#include "rawwordsource.h"

#include <json/json.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct png_struct_def;
struct png_info_def;

class ImageGenerator : public Image {
public:
    // Longest time the collector waits for rows that have not arrived yet
    // (counted from the last word that did arrive), and its polling step.
    static constexpr int kDefaultRowTimeoutMs = 20000;
    static constexpr int kRowWaitStepMs = 1000;
    // Words read per block from the temporary file.
    static constexpr size_t kReadWords = 512;

    ImageGenerator();
    ~ImageGenerator() override;
    ImageGenerator(const ImageGenerator &) = delete;
    ImageGenerator &operator=(const ImageGenerator &) = delete;

    // Takes a copy of the image-info record and reads mode and geometry.
    // 0; -50 when the mode's binning or row repetition is unusable
    // (generateImage then refuses as well).
    virtual int Init(Json::Value &metadata);
    virtual void enableThumbnailCreation(bool on);
    virtual void enableSmallImageCreation(bool on, int size);
    // Writes the file set for the base path (without extension).
    virtual int generateImage(const char *base);
    // Replaces the metadata chunk of the stored image named by a file of its
    // set (".png", ".json", ... or the base itself).
    virtual int updateMetaData(const char *name);
    // Gives the stored image named by a file of its set the metadata text:
    // the side file and the PNG's metadata chunk are both replaced, or
    // neither. 0, or a code of updateMetaData (-16 when a file cannot be
    // written or put in place).
    virtual int changeMetaData(const char *name, const std::string &text);
    // Writes the stored PNG with the text as its metadata chunk into a new
    // file beside it (*partName; the stored file is not touched): 0 or a
    // code of updateMetaData.
    int rewriteMetaData(const std::string &pngName, const std::string &text, std::string *partName);

    // ---- waiting for rows ----
    // True once the sampler has finished writing the temporary file.
    void setEndOfStream(std::function<bool()> ended) { m_endOfStream = std::move(ended); }
    // True when the generation is to be given up (the scan is stopping).
    void setAbort(std::function<bool()> abort) { m_abort = std::move(abort); }
    void setRowTimeout(int ms) { m_rowTimeoutMs = ms; }
    // Reads the stream from this source instead of "PathTempfile".
    void setWordSource(std::unique_ptr<RawWordSource> source) { m_source = std::move(source); }

    // ---- PNG writer of the full image ----
    int PNGwriteStart(const char *path);
    int PNGwriteRow(const uint16_t *row);
    int PNGwriteEnd();
    // Ends an open image without completing it, closes and removes its file.
    void PNGabort();

    // ---- assembly ----
    int CollectandWriteImagebyLineWithOneRange();
    int PushLine(const uint16_t *row, int width, uint16_t *pair, bool second, int y);
    int GetDoseValue(const uint16_t *row, int width, int height, int y, int final);

    // ---- reduced images ----
    void initThumbnailImage(int width, int height);
    void thumbnailAddRow(const uint16_t *row);
    // Fills the lookup table from the relevant-pixel range.
    void buildLookupTable(bool inverted);
    int generatePngThumbnail(const char *path, int step);

    // ---- chunk checksum ----
    void make_crc_table();
    uint32_t update_crc(uint32_t crc, const unsigned char *bytes, size_t length);
    uint32_t crc(const unsigned char *bytes, size_t length);

    // Creates the file that becomes finalPath when it is whole: a new file
    // under a unique temporary name in the same folder (created exclusively,
    // never through a link), the folders made when missing. The stream, and
    // its name in *partName; null when it cannot be created.
    virtual FILE *createPartFile(const std::string &finalPath, std::string *partName);

    // ---- state for callers and tests ----
    const Json::Value &metadata() const { return m_meta; }
    int imageWidth() const;  // X_end - X_anf + 1
    int imageHeight() const; // Interpolate_y * (rows / Binning)
    int binning() const { return m_binning; }
    int interpolateY() const { return m_interpolateY; }
    int mirror() const { return m_mirror; }
    int deflash() const { return m_deflash; }
    uint16_t defPixelValue() const { return m_defPixel; }
    int windowX() const { return m_windowX; }
    int windowY() const { return m_windowY; }
    uint16_t largestPixel() const { return m_maxPix; }
    uint16_t smallestPixel() const { return m_minPix; }
    uint16_t averagePixel() const { return m_avgPix; }
    int downsizeFactor() const { return m_factor; }
    int thumbStep() const { return m_thumbStep; }
    int thumbWidth() const { return m_thumbW; }
    int thumbHeight() const { return m_thumbH; }
    const std::vector<uint16_t> &thumbBuffer() const { return m_thumb; }
    uint8_t lookup(uint16_t v) const { return m_lut[v]; }
    int rowsWritten() const { return m_rowsWritten; }

private:
    int collect();
    bool geometryUsable() const;
    // The PNG writer on an open stream; name is removed when the image is
    // given up.
    int beginImage(FILE *fp, const std::string &name);
    // Writes the reduced image into an open stream (closed here); name is
    // removed on failure.
    int writeReduced(FILE *fp, const std::string &name, int step);
    // Writes the reduced image of the step into a part file: its name, or
    // "" when it failed.
    std::string reducedPart(const std::string &finalPath, int step);
    void releaseRow(const uint16_t *row, int y, int width, uint16_t *pair, bool &second);

    // mode and geometry
    int m_binning = 1;
    int m_interpolateY = 1;
    int m_mirror = 0;
    int m_deflash = 5000;
    uint16_t m_defPixel = 0;
    int m_windowX = 80;
    int m_windowY = 80;
    bool m_modeValid = true;
    int m_xAnf = 0, m_yAnf = 0, m_xEnd = 0, m_yEnd = 0;
    int64_t m_filepos = 0;
    char m_tempFile[64] = {};
    Json::Value m_meta;

    // statistics
    uint16_t m_maxPix = 0;
    uint16_t m_minPix = 0xFFFF;
    uint16_t m_avgPix = 0;
    uint64_t m_sum = 0;

    // stream access
    std::unique_ptr<RawWordSource> m_source;
    std::function<bool()> m_endOfStream;
    std::function<bool()> m_abort;
    int m_rowTimeoutMs = kDefaultRowTimeoutMs;

    // PNG writer
    png_struct_def *m_png = nullptr;
    png_info_def *m_info = nullptr;
    FILE *m_file = nullptr;
    // m_file's buffer (kPngStreamBuffer bytes), kept until it is closed.
    std::vector<char> m_streamBuffer;
    // The row being written, in the file's byte order.
    std::vector<uint16_t> m_bigEndianRow;
    std::string m_pngPath;
    int m_rowsWritten = 0;
    int m_width = 0;
    int m_height = 0;

    // reduced images
    bool m_thumbOn = false;
    bool m_smallOn = false;
    int m_factor = 1;
    std::vector<uint16_t> m_thumb;
    int m_thumbW = 0, m_thumbH = 0, m_thumbStep = 1;
    int m_fullW = 0, m_fullH = 0;
    int m_rowsSeen = 0, m_rowsFilled = 0, m_rowsSampled = 0, m_colsSampled = 0;
    std::vector<uint8_t> m_lut;

    // CRC
    uint32_t m_crcTable[256] = {};
    bool m_crcTableMade = false;
};
