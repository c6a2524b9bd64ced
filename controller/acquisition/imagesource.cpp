/*
 * Feeds the capture side with 16-bit stream lines, either by programming the acquisition FPGA or
 * by a thread that builds lines itself. A simulator run goes set-up, start, thread: start copies
 * the run's settings before the thread exists, the thread opens an image, turns elapsed time into
 * a number of due lines and has them built and appended to the memory capture device. The virtual
 * open, read and close steps choose between the generated pattern and PNG rows, and a further
 * virtual question decides whether time counts at all. The line index, offsets and buffers belong
 * to the running thread, so it must be joined before they are changed or freed.
 */
#include "imagesource.h"

#include "acqlog.h"
#include "capturedevice.h"
#include "i2cdev.h"
#include "i2cdevices.h"
#include "samplestream.h"
#include "scannerpath.h"
#include "vroctrl.h"
#include "vroglobals.h"
#include "vroslot.h"
#include "zqtools.h"

#include <png.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

// ---- OrvaloGrabber ----------------------------------------------------------

int OrvaloGrabber::initFormat(int width, int height, int)
{
    // Only remembered here; setup() sends both to the FPGA, so this has to be called first or the
    // frame registers are written with 0.
    m_width = width;
    m_height = height;
    return 0;
}

int OrvaloGrabber::setup(VideoGeneratorConfig &config)
{
    struct Write {
        unsigned reg;
        int value;
    };
    // Stream control is written after this table, so the FPGA has every parameter before it; a
    // failing write returns early and leaves stream control unwritten.
    const Write words[] = {
        {FPGA_STREAM_THRESHOLD, config.Threshold},
        {FPGA_DUMMY_PIXEL_COUNT, config.DummyPixelCnt},
        {FPGA_DUMMY_PIXEL_VALUE, config.DummyPixelValue},
        {FPGA_FRAME_WIDTH, m_width},
        {FPGA_FRAME_HEIGHT, m_height},
    };
    for (const Write &w : words) {
        i2cDev cpu(I2C_ADDR_CPU_FPGA);
        int r = cpu.writew(w.reg, static_cast<unsigned short>(w.value), __func__, __LINE__);
        if (r < 0)
            return r;
    }
    i2cDev cpu(I2C_ADDR_CPU_FPGA);
    int r = cpu.writeb(FPGA_STREAM_CTRL, 3, __func__, __LINE__);
    return r < 0 ? r : 0;
}

int OrvaloGrabber::start()
{
    i2cDev cpu(I2C_ADDR_CPU_FPGA);
    cpu.writew(FPGA_STREAM_START, 1, __func__, __LINE__);
    return 0;
}

// ---- stream lines -----------------------------------------------------------

int createEmptyOrvaloLine(uint16_t *out, int pixelsPerLine)
{
    out[0] = STK_SOL;
    out[1] = static_cast<uint16_t>(pixelsPerLine < 0 ? 0 : pixelsPerLine);
    return 2;
}

int convertImageLineToOrvaloLine(uint16_t *out, const uint16_t *row, int width, int pixelsPerLine, int columnOffset)
{
    if (columnOffset < 0)
        columnOffset = 0;
    // With pixelsPerLine 1000, offset 200 and width 600, n is min(800, 600) = 600, the rest is 200
    // and the line takes 2 + 600 + 2 = 604 words. With width 900 the row is cut to 800 pixels and
    // no run of zeros follows, giving 802 words.
    int n = pixelsPerLine - columnOffset;
    if (width < n)
        n = width;
    int k = 0;
    out[k++] = STK_SOL;
    out[k++] = static_cast<uint16_t>(columnOffset);
    for (int i = 0; i < n; ++i)
        out[k++] = row[i] > 0xFFF8 ? 0xFFF8 : row[i];
    // n is negative when the offset lies beyond the line or the width is negative. It must be 0
    // before the subtraction below: a width of -5 would otherwise make the rest 805 instead of
    // 800.
    if (n < 0)
        n = 0;
    int rest = pixelsPerLine - columnOffset - n;
    if (rest > 0) {
        out[k++] = STK_RLEZ;
        out[k++] = static_cast<uint16_t>(rest);
    }
    return k;
}

// ---- OrvaloSimulator --------------------------------------------------------

OrvaloSimulator::~OrvaloSimulator()
{
    // Named with its class because virtual dispatch no longer reaches derived classes here. The
    // thread uses both buffers, so it is joined before they are freed.
    OrvaloSimulator::stop();
    freeBuffers();
}

int OrvaloSimulator::setup(VideoGeneratorConfig &config)
{
    m_pixelsPerLine = config.PixelsPerLine < 0 ? 0 : config.PixelsPerLine;
    m_polygonSpeed = config.PentaRM;
    return 0;
}

void *OrvaloSimulator::thread(void *self)
{
    static_cast<OrvaloSimulator *>(self)->threadRunning();
    return nullptr;
}

int OrvaloSimulator::start()
{
    // Without a polygon speed there is no line time: refuse instead of
    // dividing by zero.
    if (m_polygonSpeed <= 0) {
        // This check precedes stop(), so a refused start leaves a run already in progress as it
        // is.
        acqlog(3, "%s no polygon speed set (PentaRM=%d), simulator not started", __PRETTY_FUNCTION__, m_polygonSpeed);
        return -11;
    }
    // A previous thread must be gone before the next line overwrites the settings it reads.
    stop();
    takeRunSettings();
    // Integer division, in the same unit as the elapsed time in threadRunning(): 6000 rpm gives
    // 10. Above 60000 rpm it gives 0, which the thread replaces by 1.
    m_lineTime = 60000 / m_polygonSpeed;
    // Set before the thread is created, since a thread that finds 0 here leaves its loop at once.
    m_run = 1;
    if (pthread_create(&m_thread, nullptr, &OrvaloSimulator::thread, this) != 0) {
        m_run = 0;
        acqlog(3, "%s simulator thread could not be started", __PRETTY_FUNCTION__);
        return -8;
    }
    m_hasThread = true;
    return 0;
}

int OrvaloSimulator::stop()
{
    m_run = 0;
    // A thread may be joined only once; the flag makes repeated calls, such as those from the
    // chain of destructors, harmless.
    if (m_hasThread) {
        pthread_join(m_thread, nullptr);
        m_hasThread = false;
    }
    return 0;
}

int OrvaloSimulator::isTransportRunning()
{
    return 1;
}

void OrvaloSimulator::takeRunSettings()
{
    m_runPixelsPerLine = m_pixelsPerLine;
    m_runOffsetX = gDemoImageOffsetX;
    m_runOffsetY = gDemoImageOffsetY;
    m_runDemoImage = pDemoImageName ? pDemoImageName : "";
}

void OrvaloSimulator::takeOffsets()
{
    // Negative offsets count as 0. Each opening of an image takes them again from the run's
    // copies, not from the globals.
    m_lineOffset = m_runOffsetY < 0 ? 0 : m_runOffsetY;
    m_columnOffset = m_runOffsetX < 0 ? 0 : m_runOffsetX;
}

void OrvaloSimulator::allocateBuffers()
{
    // Freeing first lets an image be opened again within a run without leaking the old buffers. A
    // failed allocation is handled in emitLines(): without the output buffer nothing is sent,
    // without the line buffer only empty lines are.
    freeBuffers();
    int w = m_imageWidth > 0 ? m_imageWidth : 1;
    m_line = static_cast<uint16_t *>(calloc(static_cast<size_t>(w), sizeof(uint16_t)));
    // Pixels per line + 100 words, and never less than an image line needs.
    m_outputSize = m_runPixelsPerLine + 100;
    m_output = static_cast<uint16_t *>(calloc(static_cast<size_t>(m_outputSize), sizeof(uint16_t)));
}

void OrvaloSimulator::freeBuffers()
{
    free(m_line);
    free(m_output);
    m_line = nullptr;
    m_output = nullptr;
    m_outputSize = 0;
}

void OrvaloSimulator::openTestPattern()
{
    m_imageWidth = 600;
    m_imageHeight = 800;
    takeOffsets();
    allocateBuffers();
    m_patternCounter = 0;
}

void OrvaloSimulator::closeTestPattern()
{
    freeBuffers();
}

void OrvaloSimulator::readTestPatternLine()
{
    if (!m_line)
        return;
    // A slanted ramp: one more per pixel, ten more per row. With a line offset of 100, the first
    // row starts at 1000 and the second at 1010; larger sums wrap at 16 bits.
    for (int i = 0; i < m_imageWidth; ++i)
        m_line[i] = static_cast<uint16_t>(m_patternCounter * 10 + m_lineOffset * 10 + i);
    ++m_patternCounter;
}

void OrvaloSimulator::openImage()
{
    openTestPattern();
}

void OrvaloSimulator::closeImage()
{
    closeTestPattern();
}

void OrvaloSimulator::readImageLine()
{
    readTestPatternLine();
}

void OrvaloSimulator::emitLines(int count)
{
    if (!m_output)
        return;
    for (int i = 0; i < count; ++i) {
        int words;
        // Exactly m_imageHeight indexes pass this test. With offset 100 and height 800, indexes 0
        // to 100 are empty, 101 to 900 carry the image and everything from 901 on is empty again.
        if (m_lineIndex > m_lineOffset && m_lineIndex <= m_lineOffset + m_imageHeight && m_line) {
            // No row number is passed: each call puts the next row into m_line, so it must be
            // called once per image line and in order.
            readImageLine();
            words = convertImageLineToOrvaloLine(m_output, m_line, m_imageWidth, m_runPixelsPerLine, m_columnOffset);
        } else {
            words = createEmptyOrvaloLine(m_output, m_runPixelsPerLine);
        }
        ++m_lineIndex;
        // The length is in bytes, two per word.
        MemoryMappedDevice::appendData(m_output, words * 2);
    }
}

void OrvaloSimulator::threadRunning()
{
    openImage();
    m_lineIndex = 0;
    unsigned long t = GetTime();
    const int lineTime = m_lineTime > 0 ? m_lineTime : 1;
    bool moving = false;
    while (m_run.load() > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        unsigned long now = GetTime();
        // The 32-bit unsigned difference stays right when the counter wraps: from 0xFFFFFFF6 to 10
        // is 20, giving 200 here.
        long elapsed = static_cast<long>(static_cast<uint32_t>(now - t)) * 10;
        t = now;
        if (!isTransportRunning()) {
            moving = false;
            continue; // the time standing still is not made up later
        }
        // The transport starting again after the whole image went by pulls
        // in the next plate of the same run (the system keeps the sampler
        // running when the plate comes before the run has ended): it gets
        // an image of its own. A transport halted and started within a
        // plate goes on with that plate's lines.
        if (!moving && m_lineIndex > m_lineOffset + m_imageHeight) {
            // PNG rows can only be read forwards, so the image is opened afresh to start at its
            // first row; resetting the index brings back the empty lines before it.
            closeImage();
            openImage();
            m_lineIndex = 0;
        }
        moving = true;
        int lines = 0;
        // Rounds up and yields at least one line: 200 elapsed with a line time of 15 gives 14
        // lines. The part left over is not carried into the next step.
        do {
            elapsed -= lineTime;
            ++lines;
        } while (elapsed > 0);
        emitLines(lines);
    }
    closeImage();
}

// ---- OrvaloSimulatorPNG -----------------------------------------------------

OrvaloSimulatorPNG::~OrvaloSimulatorPNG()
{
    // The thread calls the virtual operations of this class: end it first.
    OrvaloSimulator::stop();
    // Must follow the join, as the thread reads through these structures. The line buffers are
    // left to the base destructor.
    closePng();
}

bool OrvaloSimulatorPNG::isSafeImageName(const char *name)
{
    if (!name || !*name)
        return false;
    // Refuses "a/b.png" and "../b.png", and also a plain name with two dots in a row, such as
    // "a..b.png".
    return strchr(name, '/') == nullptr && strstr(name, "..") == nullptr;
}

namespace {

// libpng reports errors by longjmp; nothing in these frames has a destructor.
bool pngOpenStructs(FILE *f, png_structp *png, png_infop *info, png_infop *endInfo, const char *path)
{
    *png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!*png) {
        acqlog(3, "%s Can not create png read struct", "openImage");
        return false;
    }
    *info = png_create_info_struct(*png);
    *endInfo = *info ? png_create_info_struct(*png) : nullptr;
    if (!*info || !*endInfo) {
        acqlog(3, "%s Can not create png info struct", "openImage");
        return false;
    }
    if (setjmp(png_jmpbuf(*png))) {
        acqlog(3, "%s Error during init_io", "openImage");
        return false;
    }
    png_init_io(*png, f);
    // openPng() has already consumed the 8 signature bytes; without this libpng would look for
    // them again at the current position.
    png_set_sig_bytes(*png, 8);
    png_read_info(*png, *info);
    (void)path;
    return true;
}

bool pngReadRow(png_structp png, png_bytep row)
{
    // The jump target has to be set anew for each row, because a target set in a function that has
    // returned is no longer valid.
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_row(png, row, nullptr);
    return true;
}

} // namespace

// On failure the file and structures stay in the members; the caller has to call closePng() before
// going on.
bool OrvaloSimulatorPNG::openPng(const char *path)
{
    m_file = fopen(path, "rb");
    if (!m_file) {
        acqlog(3, "%s Can not load png file %s", "openImage", path);
        return false;
    }
    unsigned char sig[8];
    if (fread(sig, 1, 8, m_file) != 8 || png_sig_cmp(sig, 0, 8) != 0) {
        acqlog(3, "%s File %s is not recognized as png file", "openImage", path);
        return false;
    }
    png_structp png = nullptr;
    png_infop info = nullptr, endInfo = nullptr;
    bool ok = pngOpenStructs(m_file, &png, &info, &endInfo, path);
    // Stored before the result is checked, so closePng() also releases a half-built set.
    m_png = png;
    m_info = info;
    m_endInfo = endInfo;
    if (!ok)
        return false;
    png_uint_32 width = png_get_image_width(png, info);
    png_uint_32 height = png_get_image_height(png, info);
    int depth = png_get_bit_depth(png, info);
    int colour = png_get_color_type(png, info);
    int interlace = png_get_interlace_type(png, info);
    if (height == 0 || height > 0x7FFFFFFF) {
        acqlog(3, "%s No valide png file with the height %d", "openImage", static_cast<int>(height));
        return false;
    }
    // One 16-bit value per pixel and row by row: grey, 16 bits, not
    // interlaced, so that a row never exceeds the line buffer.
    if (depth != 16 || colour != PNG_COLOR_TYPE_GRAY || interlace != PNG_INTERLACE_NONE || width == 0 || width > 0xFFFF)
        return false;
    // PNG stores 16-bit samples high byte first; swapping gives the words a little-endian
    // processor expects.
    png_set_swap(png);
    m_imageWidth = static_cast<int>(width);
    m_imageHeight = static_cast<int>(height);
    m_rowsRead = 0;
    return true;
}

// Can be called in any state, also after a partial openPng() or twice in a row: null members are
// skipped and everything is null afterwards.
void OrvaloSimulatorPNG::closePng()
{
    if (m_png) {
        png_structp png = static_cast<png_structp>(m_png);
        png_infop info = static_cast<png_infop>(m_info);
        png_infop endInfo = static_cast<png_infop>(m_endInfo);
        png_destroy_read_struct(&png, info ? &info : nullptr, endInfo ? &endInfo : nullptr);
    }
    m_png = m_info = m_endInfo = nullptr;
    if (m_file)
        fclose(m_file);
    m_file = nullptr;
}

void OrvaloSimulatorPNG::openImage()
{
    acqlog(8, "%s entry", "openImage");
    // Decided anew at each opening. Reading and closing follow this flag, so it must not change
    // while an image is open.
    m_testPattern = false;
    const char *name = m_runDemoImage.c_str();
    if (!*name) {
        acqlog(4, "%s demo image name missing", "openImage");
        m_testPattern = true;
    } else if (!isSafeImageName(name)) {
        acqlog(3, "%s demo image name %s refused: not a file of the card's folder", "openImage", name);
        m_testPattern = true;
    } else {
        std::string fixed = std::string("/mnt/card/") + name;
        std::string path = scannerPath(fixed);
        struct stat st;
        if (stat(path.c_str(), &st) != 0) {
            acqlog(4, "%s demo image %s does not exist", "openImage", fixed.c_str());
            m_testPattern = true;
        } else {
            acqlog(5, "%s load %s as demo image", "openImage", fixed.c_str());
            acqlog(7, "%s open png file %s for creating demo image", "openImage", fixed.c_str());
            if (!openPng(path.c_str())) {
                // Releases what the failed attempt left behind, since closeImage() will take the
                // test-pattern path and never reach closePng().
                closePng();
                m_testPattern = true;
            }
        }
    }
    if (m_testPattern) {
        openTestPattern();
        return;
    }
    // Follows openPng(), because the line buffer is sized by the image width found there.
    takeOffsets();
    allocateBuffers();
}

void OrvaloSimulatorPNG::readImageLine()
{
    if (m_testPattern) {
        readTestPatternLine();
        return;
    }
    if (!m_png || !m_line || m_rowsRead >= m_imageHeight)
        return;
    if (pngReadRow(static_cast<png_structp>(m_png), reinterpret_cast<png_bytep>(m_line)))
        ++m_rowsRead;
    else
        memset(m_line, 0, static_cast<size_t>(m_imageWidth) * 2);
}

void OrvaloSimulatorPNG::closeImage()
{
    if (m_testPattern) {
        closeTestPattern();
        return;
    }
    // Ending the read early is fine: the structures are destroyed without
    // reading the rest of the file.
    closePng();
    freeBuffers();
}

// ---- OrvaloTradeshowSimulator -----------------------------------------------

int OrvaloTradeshowSimulator::isTransportRunning()
{
    VROTransport *t = dynamic_cast<VROTransport *>(vroctrl::getSystemObject(ENTITY_TRANSPORT));
    // The cast also gives null when there is no such object; the image then plays as if the
    // transport always moved.
    if (!t)
        return 1;
    return t->isBusy(0);
}
