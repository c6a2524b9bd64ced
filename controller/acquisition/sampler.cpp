/*
 * Moves the sample stream of a scan from the capture device through a raw FIFO into a frame
 * processor, normally one that writes a temporary raw file. The capture thread polls the device
 * and passes frames to the filter, which is wired to the FIFO and the image finder, while the
 * queue thread drains the FIFO into the processor. start() and stop() do their work at once but
 * leave just a pending command behind, so getState() follows with the next execute(). The threads
 * report failures through postedError, which execute(), start() and stop() turn into the sampler's
 * error. On its state timeouts execute() also replays or removes the queued temporary files,
 * depending on transferMode; the file queue is guarded by tempFileLock.
 */
#include "sampler.h"

#include "acqlog.h"
#include "capturedevice.h"
#include "imagegenerator.h"
#include "ini2.h"
#include "scannerpath.h"
#include "vroglobals.h"
#include "zqtools.h"

#include <arpa/inet.h>
#include <json/json.h>

#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <thread>
#include <unistd.h>

namespace {
const char kStart[] = "virtual int VROSample2::start()";
const char kStop[] = "virtual int VROSample2::stop()";
const char kRequestStop[] = "virtual int VROSample2::requestStop()";
const char kNotifyIdle[] = "virtual int VROSample2::notifyIdle()";
const char kQueueThread[] = "static void* VROSample2::queue_thread(void*)";
const char kCaptureThread[] = "static void* VROSample2::capture_thread(void*)";

// The text of PathTempfile of an image-info record ("" when missing).
std::string recordTempFile(const Json::Value *record)
{
    if (!record || !record->isObject())
        return "";
    // The const operator[] gives a null value for a missing key instead of inserting one, but it
    // must not be used on a string or number, hence the isObject() tests before both lookups.
    const Json::Value &asi = (*record)["AdditionalScanInfo"];
    if (!asi.isObject())
        return "";
    const Json::Value &p = asi["PathTempfile"];
    return p.isString() ? p.asString() : "";
}

// A peer's numeric address (IPv4 or IPv6): the only form a destination that
// comes from the network may take, so the file it names stays in its folder.
bool isNumericAddress(const char *text)
{
    unsigned char buf[sizeof(struct in6_addr)];
    return inet_pton(AF_INET, text, buf) == 1 || inet_pton(AF_INET6, text, buf) == 1;
}
} // namespace

// The frame callback preProcess() gets no object argument and finds its sampler here. The instance
// constructed last is the one it uses.
VROSample2 *VROSample2::m_pThis = nullptr;

VROSample2::VROSample2()
{
    m_pThis = this;
    setEntity(ENTITY_IMAGER);
    setInstance(255);
    getEntityName(); // built once here, before any thread logs with it
    enableExtendedStateMachine();
    stateInit(SAMPLER_IDLE);
    initProps();
    imageFind.connect(&preview);
    previewOn = true;
    filter.connect(&rawfifo, &imageFind);
}

// The threads work on this object's FIFO, filter and processor, so they are joined before anything
// else goes. m_pThis is cleared only if it still points here, because a sampler built later may
// have taken it over.
VROSample2::~VROSample2()
{
    stopThreads();
    imageFind.stop();
    if (m_pThis == this)
        m_pThis = nullptr;
}

void VROSample2::slog(int level, const char *format, ...)
{
    if (!acqLogEnabled(level))
        return;
    char text[1024];
    int used = snprintf(text, sizeof text, "[%s] ", getEntityName());
    // If the prefix failed or was cut off, the message is written over it from the start of the
    // buffer. Otherwise it follows the prefix: after 10 characters of prefix, 1014 bytes remain,
    // including the terminator, and a longer message is truncated.
    if (used < 0 || used >= static_cast<int>(sizeof text))
        used = 0;
    va_list ap;
    va_start(ap, format);
    vsnprintf(text + used, sizeof text - static_cast<size_t>(used), format, ap);
    va_end(ap);
    // The finished text goes through "%s", so a percent sign in a logged name or error text is not
    // taken as a format a second time.
    acqlog(level, "%s", text);
}

const char *VROSample2::createStateName(int s)
{
    switch (s) {
    case SAMPLER_INIT:
        return "INIT";
    case SAMPLER_IDLE:
        return "IDLE";
    case SAMPLER_BUSY:
        return "BUSY";
    case SAMPLER_RUNNING:
        return "RUNNING";
    case SAMPLER_ERROR:
        return "ERROR";
    case SAMPLER_RECOVER:
        return "RECOVER";
    case SAMPLER_USELESS:
        return "USELESS";
    default:
        return VROBase::createStateName(s);
    }
}

void VROSample2::initProps()
{
    cleanUpProps();
    addProperty("opmode", &opmode);
    addProperty("state", &stateProp);
    addProperty("bufferlevel", &bufferlevel);
    addProperty("bufferbytes", &bufferbytes);
    addProperty("buffersize", &buffersize);
    addProperty("transmissiongoodput", &transmissiongoodput);
    addProperty("ADCOffset", &adcOffset);
    addProperty("AmbientLight", &ambientLight);
}

int VROSample2::setParams(ini2 *settings)
{
    if (!settings)
        return 0;
    // start() applies the block size and number just while the FIFO is not up, so a change made
    // after that has no effect on the FIFO already in use.
    settings->get("Fifo", "Blocksize", &blocksize, 16777200L);
    settings->get("Fifo", "Blocknum", &blocknum, 1L);
    settings->get("Fifo", "RemoveFiller", &removeFiller, 1L);
    settings->get("Sampling", "StreamWidth", &streamWidth, 1024L);
    settings->get("Sampling", "StreamHeight", &streamHeight, 20L);
    double mb = 1.5;
    settings->get("Sampling", "MaxDataRateForPreview", &mb, 1.5);
    double limit = mb * 1048576.0;
    // Clamped before the conversion, since a double outside the range of long has no defined
    // result. 1.5 gives 1572864 bytes, 2048 would give 2147483648 and becomes 2147483647, and
    // zero, a negative value or NaN gives 0.
    previewRateLimit = limit > 0 && limit < 2147483647.0 ? static_cast<long>(limit) : (limit > 0 ? 2147483647L : 0);
    settings->get("Sampling", "InvertPreview", &invertPreview, 0L);
    settings->get("Sampling", "MirrorPreview", &mirrorPreview, 1L);
    filter.setRemoveFiller(removeFiller != 0);
    return 0;
}

int VROSample2::connect(VROIo *i)
{
    io = i;
    return 0;
}

int VROSample2::connect(VROStatistic *s)
{
    statistic = s;
    return 0;
}

// ---- errors from the threads ------------------------------------------------

void VROSample2::postError(int c)
{
    // A thread leaves its code here instead of calling setError() itself. There is one slot: a
    // second code posted before the first is collected replaces it.
    postedError.store(c);
}

void VROSample2::raisePostedError()
{
    // Reading and clearing happen in one atomic step, so a code posted by a thread in between
    // cannot be wiped unseen, and a collected code is raised once.
    int c = postedError.exchange(0);
    if (c != 0)
        setError(c, 0);
}

int VROSample2::fail(int c)
{
    setError(c, 0);
    return c;
}

// ---- state machine ----------------------------------------------------------

int VROSample2::execute()
{
    // Done before the action is evaluated, so that a DO step already sees a thread's error and
    // goes to ERROR instead of taking a command.
    raisePostedError();
    StateAction a = getStateAction();
    switch (a) {
    case ENTRY:
        startStateTimeout(20);
        break;
    // The timer is armed again at the end of this branch. Without that the fill figures and the
    // temporary files would be handled once per state entry and then no more.
    case STATE_TIMEOUT:
        bufferlevel = rawfifo.fillPercent();
        bufferbytes = rawfifo.fill();
        buffersize = rawfifo.size();
        processTempfiles();
        startStateTimeout(20);
        break;
    case DO:
        // The commands are 1 from start(), 2 from stop() and 3 from recover(). In RUNNING and IDLE
        // an error is tested first, so a pending command is not looked at while an error is set.
        switch (getState()) {
        case SAMPLER_RUNNING:
            if (isErrorCode(getError()))
                stateTransition(SAMPLER_ERROR);
            else if (checkCommand(2))
                stateTransition(SAMPLER_IDLE);
            break;
        case SAMPLER_IDLE:
            if (isErrorCode(getError()))
                stateTransition(SAMPLER_ERROR);
            else if (checkCommand(1))
                stateTransition(SAMPLER_RUNNING);
            break;
        case SAMPLER_ERROR:
            if (checkCommand(3)) {
                // Cleared before the transition, or the first DO step in IDLE would see the old
                // code and go straight back to ERROR.
                setError(0, 0);
                stateTransition(SAMPLER_IDLE);
            }
            break;
        default:
            break;
        }
        break;
    default:
        break;
    }
    stateProp = getState();
    return 0;
}

int VROSample2::recover()
{
    // Outside ERROR the request is ignored; storing 3 there would overwrite a start or stop that
    // execute() has not taken yet.
    if (getState() == SAMPLER_ERROR)
        pendingCommand = 3;
    return 0;
}

int VROSample2::isBusy()
{
    // bufferlevel is the percentage taken at the last state timeout, not the present fill, so the
    // answer can lag behind the FIFO by one timeout period.
    return bufferlevel > 0 ? 1 : 0;
}

int VROSample2::isRunning()
{
    return getState() == SAMPLER_RUNNING ? 1 : 0;
}

int VROSample2::getBufferLevel()
{
    return static_cast<int>(bufferlevel);
}

// ---- run --------------------------------------------------------------------

int VROSample2::start()
{
    // The order matters: device, FIFO, filter, processor and configuration are ready before the
    // threads run, and the source starts last. A failure on the way returns without undoing the
    // earlier steps; stop() does that, and it also works from IDLE when the device is open.
    slog(7, "%s", kStart);
    // A run that stop() has ended is still RUNNING until the next step takes
    // the stop: a start then (the next plate right behind the last one)
    // begins a new run, it is not the old one continuing.
    if (getState() == SAMPLER_RUNNING && pendingCommand != 2) {
        slog(4, "%s already in state RUNNING, continuing ...", kStart);
        return 0;
    }
    raisePostedError();
    if (isErrorCode(getError())) {
        // This one code does not block a new run and is cleared here. Other error codes refuse the
        // start with -11 until they are cleared, as the recover() command does.
        if (getError() == -1024) {
            setError(0, 0);
        } else {
            slog(3, "%s Sampler in error-state", kStart);
            return -11;
        }
    }
    if (!videoDevice) {
        slog(3, "%s no video device is set", kStart);
        return fail(-1023);
    }
    if (!videoGenerator) {
        slog(3, "%s no video generator is set", kStart);
        return fail(-1023);
    }
    if (videoDevice->open() < 0) {
        slog(3, "Opening video device failed: %s", strerror(errno));
        return fail(-1023);
    }
    // The FIFO is set up once and reused by later runs. The sizes are tested as signed numbers
    // first, because a negative one would turn into a huge value in the cast to unsigned.
    if (!rawfifo.up()) {
        if (blocksize <= 0 || blocknum <= 0 ||
            rawfifo.init(static_cast<unsigned>(blocksize), static_cast<unsigned>(blocknum), false) != 0)
            return fail(-8);
        slog(5, "%s initialized Fifo with %d blocks a %d byte", kStart, static_cast<int>(blocknum),
             static_cast<int>(blocksize));
    }
    filter.setOpmode(static_cast<int>(opmode));
    filter.setRemoveFiller(removeFiller != 0);
    const char *opened = nullptr;
    if (frameProcessor) {
        slog(7, "%s connecting to %s", kStart, destination);
        // The files of the internal storage (modes 1 and 2) hold what a
        // crash left to be recovered; they are not overwritten.
        if (TempFileProcessor *p = dynamic_cast<TempFileProcessor *>(frameProcessor))
            p->setKeepFilledFiles(transferMode != 0);
        if (frameProcessor->open(destination) < 0) {
            slog(3, "Opening stream data processor failed: %s", strerror(errno));
            return fail(-1023);
        }
        slog(7, "%s connection ready", kStart);
        // The name the processor reports goes to the file queue and to the image finder alike,
        // since the clean-up later matches the name in an image record against the queued names by
        // plain string equality. It stays null without a processor, and then the finder gets the
        // destination.
        opened = frameProcessor->destination();
        // Every run's file is queued, also one without a configuration, so
        // that the clean-up finds it.
        if (opened) {
            std::lock_guard<std::mutex> lock(tempFileLock);
            tempFileQueue.push_back(opened);
        }
    }
    slog(7, "%s ImageFindConf size %d bytes", kStart, imageFindConf.getSize());
    // Sent before the capture thread runs, so the configuration enters the stream ahead of the
    // run's first frame.
    if (imageFindConf.size() > 0 && imageFindConf.c_str() && imageFindConf.c_str()[0]) {
        // A configuration that cannot be sent would leave the finder and the
        // generator with the previous scan's settings.
        if (int rc = filter.sendConfig(imageFindConf.c_str()); rc < 0)
            return fail(rc);
        slog(7, "%s ImageFindConf sent to fifo: %d bytes", kStart,
             static_cast<int>(configBlockTextSize(strlen(imageFindConf.c_str()))));
        imageFind.setFileName(opened ? opened : destination);
        if (imageFind.start() < 0) {
            slog(3, "Could not start stream ImageFind3");
            return fail(-1023);
        }
    }
    // Both loops run before the device and the source are started, so the queue thread is already
    // there to drain the FIFO when the first frame comes in.
    startThreads();
    if (videoDevice->captureStart() < 0) {
        slog(3, "Could not start stream capture");
        return fail(-1023);
    }
    if (videoGenerator->start() < 0) {
        slog(3, "Could not start stream source");
        return fail(-1023);
    }
    // Reached when every step above has succeeded; execute() then makes the move to RUNNING. If a
    // stop() is still waiting to be taken, this replaces its 2 and the state simply stays RUNNING
    // for the new run.
    pendingCommand = 1;
    return 0;
}

// Blocks until both threads are joined, which includes the queue thread writing out what the FIFO
// still holds. The processor is therefore closed after stopThreads(); closing it earlier would
// take it away from the thread that is still draining into it.
int VROSample2::stop()
{
    slog(7, "%s", kStop);
    // A run started in this tick is still in IDLE: it is stopped all the
    // same, and so is a start that failed after it had opened the device
    // (else the next start() finds the device open and fails too).
    const bool deviceOpen = videoDevice && videoDevice->isOpen();
    if (getState() == SAMPLER_IDLE && pendingCommand != 1 && !hasCaptureThread && !hasQueueThread && !deviceOpen) {
        slog(4, "%s already stopped.", kStop);
        return 0;
    }
    if (videoDevice)
        videoDevice->captureStop();
    stopThreads();
    if (videoDevice)
        videoDevice->close();
    if (videoGenerator)
        videoGenerator->stop();
    imageFind.stop();
    slog(7, "%s after imageFind.stop()", kStop);
    if (frameProcessor)
        frameProcessor->close();
    // Collects an error that a thread posted during the drain. In that case no stop command is
    // left, because execute() leaves RUNNING through the error instead.
    raisePostedError();
    if (isErrorCode(getError())) {
        slog(3, "%s Sampler in error-state", kStop);
        return -11;
    }
    pendingCommand = 2;
    slog(7, "%s done.", kStop);
    return 0;
}

int VROSample2::halt()
{
    int r = stop();
    // Closed whatever stop() returned, so a replay ends even when the run itself finished with an
    // error.
    reader.close();
    return r;
}

int VROSample2::requestStop()
{
    if (getState() != SAMPLER_RUNNING) {
        slog(7, "%s state!=S_RUNNING, skipped", kRequestStop);
        return 0;
    }
    slog(7, "%s sending stopRequest()-Token due to ScanOnce Flag", kRequestStop);
    // Ends nothing here: the token is handed to the filter, while the threads, the device and the
    // state stay as they are until stop() is called.
    return filter.sendToken(STK_SCAN_END);
}

int VROSample2::notifyIdle()
{
    slog(7, "%s", kNotifyIdle);
    if (getState() != SAMPLER_RUNNING) {
        slog(7, "%s state!=S_RUNNING, skipped", kNotifyIdle);
        return 0;
    }
    return filter.sendToken(STK_EOT);
}

int VROSample2::setDestination(const char *name)
{
    if (!name)
        name = "";
    if (transferMode == 0 && *name && !isNumericAddress(name)) {
        // In mode 0 the name comes from the network (the connected peer):
        // only its numeric address may name a file.
        slog(3, "%s destination %.60s refused: not a numeric peer address", "setDestination", name);
        // Emptied so that a refused name does not leave the previous peer's destination in place
        // for the next start().
        destination[0] = 0;
        return -11;
    }
    // strncpy() adds no terminator when the name has 125 characters or more, so the one at index
    // 125 is set by hand; longer names are cut to 125 characters.
    strncpy(destination, name, 125);
    destination[125] = 0;
    return 0;
}

int VROSample2::getTransferMode()
{
    return transferMode;
}

int VROSample2::setTransferMode(int mode)
{
    slog(7, "%s changing mode from %d to %d", "setTransferMode", transferMode.load(), mode);
    // Modes 1 and 2 share tempFileState but give its numbers different meanings: 1 is a running
    // replay in one and waiting for the finder in the other. The cycle therefore starts again at 0
    // and the reader is closed. The queued files stay and are handled by the new mode.
    if (transferMode == 1 && mode == 2) {
        tempFileState = 0;
        reader.close();
    }
    transferMode = mode;
    return 0;
}

DynamicCString &VROSample2::getImageFindConf()
{
    return imageFindConf;
}

// ---- threads ----------------------------------------------------------------

int VROSample2::preProcess(void *data, int len)
{
    // Runs on the capture thread, called from within getFrame(). Its result goes back to the
    // device code.
    VROSample2 *s = m_pThis;
    if (!s)
        return -1024;
    return s->filter.preProcessFrame(data, len);
}

void *VROSample2::capture_thread(void *self)
{
    VROSample2 *s = static_cast<VROSample2 *>(self);
    s->slog(5, "%s started with PID %d", kCaptureThread, static_cast<int>(getpid()));
    s->capture();
    return nullptr;
}

void *VROSample2::queue_thread(void *self)
{
    VROSample2 *s = static_cast<VROSample2 *>(self);
    s->slog(5, "%s started with PID %d", kQueueThread, static_cast<int>(getpid()));
    s->queue();
    return nullptr;
}

void VROSample2::capture()
{
    int polls = 0;
    // captureCtrl is 1 while the loop shall run, 0 when it is asked to end, and -1 once it has
    // ended. The loop does not sleep itself, so its pace is set by hasFrame().
    while (captureCtrl.load() > 0) {
        ++polls;
        int r = videoDevice ? videoDevice->hasFrame() : -1;
        if (r > 0) {
            int g = videoDevice->getFrame(&VROSample2::preProcess);
            // -4 ends the loop without posting an error, whereas another non-zero result is posted
            // and the polling goes on until someone stops it.
            if (g == -4) {
                slog(3, "------ Frame %d ERROR ------ capture driver not running anymore", polls);
                captureCtrl = 0;
            } else if (g != 0) {
                slog(3, "------ Frame %d ERROR ------ capture drivers reports %d", polls, g);
                postError(g);
            }
        } else if (r < 0) {
            // Saved first, because the logging calls below may change errno before it is printed.
            int e = errno;
            slog(3, "Polling frame %d: error %d (%s)", polls, e, strerror(e));
            slog(3, "aborting capturing");
            postError(-1023);
            captureCtrl = 0;
            if (videoDevice) {
                videoDevice->captureStop();
                videoDevice->close();
            }
        }
    }
    // Set after the last use of the device in this thread: the queue thread's failure path waits
    // for this -1, and startThreads() takes it as the sign that the thread can be joined.
    captureCtrl = -1;
    slog(7, "%s terminated", "void VROSample2::capture()");
}

void VROSample2::queue()
{
    GoodPut meter(10);
    while (queueCtrl.load() >= 0) {
        // The control word is read before the fill: once it says "drain and
        // end" (stop() sets it after the capture thread was joined), every
        // byte of the run is in the FIFO, so an empty FIFO really is the end.
        const int ctrl = queueCtrl.load();
        // Without a processor nothing is drained: the thread sleeps in steps of 10 ms and ends as
        // soon as the control word is 0, whatever the FIFO holds.
        if (rawfifo.fill() == 0 || !frameProcessor) {
            if (ctrl == 0)
                queueCtrl = -1;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        // The flag is true once the run is being drained, which tells the processor that no
        // further bytes will follow those now in the FIFO.
        int r = frameProcessor->process(rawfifo, ctrl == 0);
        if (r >= 0) {
            if (meter.add(static_cast<unsigned>(r)))
                slog(5, "Transfered %ld KB/s", static_cast<long>(meter.get()));
            continue;
        }
        slog(3, "%s processing Fifo failed with %d (0x%08X) queue_thread_ctrl=%d fifo=%d, %d bytes", "queue", r,
             static_cast<unsigned>(r), queueCtrl.load(), static_cast<int>(rawfifo.fill()),
             static_cast<int>(rawfifo.size()));
        frameProcessor->close();
        // Changes 1 to 0 but leaves a -1 alone. A plain store of 0 could overwrite the -1 of a
        // capture loop that has just ended, and the wait below would then go on for a loop that no
        // longer runs.
        int c = captureCtrl.load();
        if (c > 0)
            captureCtrl.compare_exchange_strong(c, 0);
        // Wait for a capture loop that still runs (it ends within one poll).
        while (captureCtrl.load() >= 0 && hasCaptureThread)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        queueCtrl = -1;
        // Posted last, so that whoever collects the error finds both loops already finished and
        // startThreads() can replace them.
        postError(r);
    }
    queueCtrl = -1;
    slog(7, "%s terminated", "void VROSample2::queue()");
}

void VROSample2::startThreads()
{
    slog(7, "%s", "start_thread");
    // Threads whose loop has ended (a failed processor ends both) are
    // collected here, and new ones take their place.
    if (hasQueueThread && queueCtrl.load() < 0) {
        pthread_join(queueThread, nullptr);
        hasQueueThread = false;
    }
    if (hasCaptureThread && captureCtrl.load() < 0) {
        pthread_join(captureThread, nullptr);
        hasCaptureThread = false;
    }
    if (hasQueueThread) {
        slog(7, "%s queue_thread exists - nothing to do", "start_thread");
    } else {
        // Set before the thread is created; a new thread that still found -1 here would leave its
        // loop at once.
        queueCtrl = 1;
        if (pthread_create(&queueThread, nullptr, &VROSample2::queue_thread, this) == 0) {
            hasQueueThread = true;
            slog(6, "start queue_thread OK");
        } else {
            queueCtrl = -1;
            slog(3, "start queue_thread failed");
        }
    }
    if (hasCaptureThread) {
        slog(7, "%s capture_thread exists - nothing to do", "start_thread");
    } else {
        captureCtrl = 1;
        // Set before the thread runs, so the queue thread's wait for it is
        // right from the start.
        hasCaptureThread = true;
        if (pthread_create(&captureThread, nullptr, &VROSample2::capture_thread, this) == 0) {
            slog(6, "start capture_thread OK");
        } else {
            hasCaptureThread = false;
            captureCtrl = -1;
            slog(3, "start capture_thread failed");
        }
    }
}

// The order is fixed: the capture thread, which fills the FIFO, is joined before the queue thread
// is told to drain and end. With no threads left nothing is joined, so the destructor can call
// this after stop().
void VROSample2::stopThreads()
{
    slog(7, "%s waiting for threads to join", "stop_thread");
    slog(5, "%s waiting for threads to join", "stop_thread");
    slog(5, "waiting for capture thread");
    int c = captureCtrl.load();
    if (c > 0)
        captureCtrl.compare_exchange_strong(c, 0);
    if (hasCaptureThread) {
        pthread_join(captureThread, nullptr);
        hasCaptureThread = false;
    }
    slog(5, "capture thread joined");
    slog(5, "waiting for queue thread");
    // As above, a -1 from a loop that ended by itself is kept. For a running loop 0 means finish
    // the remaining bytes first: with 500 bytes left it goes on processing until the fill is 0 and
    // then sets -1.
    int q = queueCtrl.load();
    if (q > 0)
        queueCtrl.compare_exchange_strong(q, 0);
    if (hasQueueThread) {
        pthread_join(queueThread, nullptr);
        hasQueueThread = false;
    }
    slog(5, "queue thread joined");
    slog(7, "%s threads joined", "stop_thread");
}

// ---- preview and replay reads ---------------------------------------------

int VROSample2::setPreviewSize(int width, int lines, int scale)
{
    prevWidth = width;
    prevLines = lines;
    prevScale = scale;
    return 0;
}

int VROSample2::setPreviewMirrored(int mirrored)
{
    mirrorPreview = mirrored;
    return mirrored;
}

int VROSample2::previewFifoRead(char **out, unsigned int want, unsigned int *got)
{
    return preview.FifoReadPrescanlines(out, want, got);
}

int VROSample2::previewFifoRelease(char **p)
{
    return preview.FifoReleasePrescanlines(p);
}

int VROSample2::setPanelPreviewSize(int width, int lines)
{
    panelWidth = width;
    panelLines = lines;
    return 0;
}

int VROSample2::panelPreviewFifoRead(char **out, unsigned int want, unsigned int *got)
{
    return panelPreview.FifoReadPrescanlines(out, want, got);
}

int VROSample2::panelPreviewFifoRelease(char **p)
{
    return panelPreview.FifoReleasePrescanlines(p);
}

int VROSample2::FifoRead(char **out, unsigned int want, unsigned int *got)
{
    // Outside mode 1 there is no replay, which is reported as a successful read of nothing: result
    // 0, a null block and a length of 0. Callers have to look at the length, not just at the
    // result.
    if (transferMode != 1) {
        if (got)
            *got = 0;
        if (out)
            *out = nullptr;
        return 0;
    }
    int r = reader.FifoRead(out, want, got);
    if (r == 0 && got)
        replayBytes += *got;
    unsigned long now = vroGetTime();
    // The unsigned 32-bit difference stays right when the clock value wraps: from 4294967000 to
    // 100 it gives 396. The interval is tested in this call alone, so without reads the figure is
    // not refreshed.
    if (static_cast<uint32_t>(now - lastThroughputLog) > 1000) {
        transmissiongoodput = static_cast<long>(replayBytes / 10240);
        slog(5, "Transfered %ld KB/s", transmissiongoodput);
        replayBytes = 0;
        lastThroughputLog = now;
    }
    return r;
}

int VROSample2::FifoRelease(char **p)
{
    if (transferMode != 1)
        return 0;
    return reader.FifoRelease(p);
}

// ---- image-info handoff -----------------------------------------------------

bool VROSample2::hasImages() const
{
    return !const_cast<ImageFind3 &>(imageFind).empty();
}

MetaDescriptor VROSample2::nextImageInfo()
{
    // Looks at the front record without removing it. The descriptor is built on the pointer to
    // that record, which stays in the finder's queue until destroyActualImageInfo() or
    // clearImageInfos() takes it out.
    Json::Value *record = imageFind.front();
    if (!record)
        return emptyDescriptor;
    return MetaDescriptor(record, MetaDescriptor::META_JSON);
}

int VROSample2::nextImageInfo(void **object)
{
    MetaDescriptor d = nextImageInfo();
    if (object)
        *object = d.object();
    return d.objectType();
}

void VROSample2::clearImageInfos()
{
    imageFind.clear();
}

void VROSample2::destroyActualImageInfo()
{
    Json::Value *record = imageFind.front();
    // Copied out of the record now, because the record is popped at the end. Without a record the
    // name is empty.
    std::string name = recordTempFile(record);
    slog(5, "%s: destroying image info from temp file %s", "destroyActualImageInfo", name.c_str());
    if (transferMode == 2) {
        std::lock_guard<std::mutex> lock(tempFileLock);
        // Only files older than a queued one go: a record whose file is not
        // (or no longer) queued removes nothing, and a file being written
        // always stays.
        bool known = false;
        for (const std::string &f : tempFileQueue)
            known = known || f == name;
        if (!known && !tempFileQueue.empty())
            slog(4, "%s: temp file %s of the image is not queued, nothing removed", "destroyActualImageInfo",
                 name.c_str());
        // With a, b and c queued and a record naming c, this removes a and b and keeps c, which
        // further images may still need. It stops early at a file that is being written.
        while (known && !tempFileQueue.empty() && tempFileQueue.front() != name &&
               !writingLocked(tempFileQueue.front())) {
            // The name is passed as a reference to the queue's own element, so the file has to be
            // removed before pop_front() destroys that string.
            removeTempFile(tempFileQueue.front(), "destroyActualImageInfo");
            tempFileQueue.pop_front();
        }
    }
    if (record)
        imageFind.pop();
}

// ---- temporary files --------------------------------------------------------

void VROSample2::removeTempFile(const std::string &name, const char *who)
{
    slog(5, "%s: removing temp file %s", who, name.c_str());
    removeRawFile(name);
}

std::deque<std::string> VROSample2::tempFiles() const
{
    // The caller gets a copy made under the lock and can go through it while start() or the
    // clean-up changes the queue.
    std::lock_guard<std::mutex> lock(tempFileLock);
    return tempFileQueue;
}

bool VROSample2::writingLocked(const std::string &name) const
{
    // The caller must hold tempFileLock, as the fallback reads the queue; locking here again would
    // deadlock on the non-recursive mutex. With another kind of processor, the newest queued file
    // counts as being written for as long as the queue thread has not been joined.
    TempFileProcessor *p = dynamic_cast<TempFileProcessor *>(frameProcessor);
    if (p)
        return p->isWriting(name);
    return hasQueueThread && !tempFileQueue.empty() && tempFileQueue.back() == name;
}

bool VROSample2::isTempFileComplete(const std::string &name) const
{
    std::lock_guard<std::mutex> lock(tempFileLock);
    // Complete means no longer being written. Whether the file exists or was ever queued is not
    // tested here.
    return !writingLocked(name);
}

void VROSample2::processTempfiles()
{
    // In mode 0 nothing is done here, so the queued files are left alone.
    if (transferMode == 1)
        runTempFileReader();
    else if (transferMode == 2)
        runImageCreation();
}

void VROSample2::runTempFileReader()
{
    static const char who[] = "runTempFileReader";
    // Two thresholds keep the replay from toggling around one level: at 85 percent it is
    // suspended, at 50 it stays suspended, and at 10 it resumes. It thus gives way while the
    // capture FIFO is filling up.
    if (reader.isBusy()) {
        if (bufferlevel > 80 && !reader.isSuspended())
            reader.suspend();
        else if (bufferlevel <= 10 && reader.isSuspended())
            reader.resume();
    }
    std::lock_guard<std::mutex> lock(tempFileLock);
    // One step is taken per timeout: 0 starts the front file, 1 watches its replay, 2 waits for
    // the reader and removes the file. With a and b queued, a is started, then stopped because b
    // follows, then removed, and b is started after that.
    switch (tempFileState) {
    case 0:
        if (!tempFileQueue.empty() && !reader.isBusy()) {
            reader.open(tempFileQueue.front().c_str());
            int r = reader.start();
            if (r != 0) {
                slog(3, "%s Temp file reader can not be started (err=%d)", who, r);
                // A file that cannot be replayed must not block the later
                // ones: it is given up and removed.
                removeTempFile(tempFileQueue.front(), who);
                tempFileQueue.pop_front();
                break;
            }
            tempFileState = 1;
        }
        break;
    case 1:
        if (!reader.isBusy()) {
            // The replay ended without being stopped (the reader was closed,
            // as halt() does): the file is given up like a finished one, so
            // that the later files are still replayed.
            slog(5, "%s: replay of %s ended early", who, tempFileQueue.empty() ? "" : tempFileQueue.front().c_str());
            tempFileState = 2;
        } else if ((tempFileQueue.size() > 1 || getState() == SAMPLER_IDLE) && !tempFileQueue.empty() &&
                   !writingLocked(tempFileQueue.front())) {
            // Requested when the front file cannot grow any more: a newer file is queued or the
            // sampler is idle, and nobody writes it. The reader may stay busy for a while after
            // that, so the removal is left to state 2.
            reader.stop();
            tempFileState = 2;
        }
        break;
    case 2:
        if (!reader.isBusy()) {
            // A file still being written is never removed: state 0 replays
            // it instead.
            if (!tempFileQueue.empty() && !writingLocked(tempFileQueue.front())) {
                // A copy, since the name is still compared and logged before the queue's element
                // goes. A front image record that refers to this file is dropped with it, as its
                // data would no longer be there.
                std::string name = tempFileQueue.front();
                Json::Value *record = imageFind.front();
                if (record && recordTempFile(record) == name) {
                    slog(5, "%s: skipping image #%d from tempfile %s", who, 1, name.c_str());
                    imageFind.pop();
                }
                removeTempFile(name, who);
                tempFileQueue.pop_front();
            }
            tempFileState = 0;
        }
        break;
    default:
        slog(4, "%sreader is in an undefined state with the number = %d", who, tempFileState);
        break;
    }
}

void VROSample2::runImageCreation()
{
    static const char who[] = "runImageCreation";
    std::lock_guard<std::mutex> lock(tempFileLock);
    switch (tempFileState) {
    case 0:
        if (!tempFileQueue.empty())
            tempFileState = 1;
        break;
    case 1:
        // Both conditions are needed: waiting image records may still refer to the files, and
        // outside IDLE a run may still be adding to them. Older files of a longer run are already
        // removed by destroyActualImageInfo().
        if (imageFind.empty() && getState() == SAMPLER_IDLE)
            tempFileState = 2;
        break;
    case 2:
        // A run started meanwhile keeps its file: the removal stops there.
        while (!tempFileQueue.empty() && !writingLocked(tempFileQueue.front())) {
            removeTempFile(tempFileQueue.front(), who);
            tempFileQueue.pop_front();
        }
        tempFileState = 0;
        break;
    default:
        slog(4, "%s is in an undefined state with the number = %d", who, tempFileState);
        break;
    }
}

// The metadata is read at each call of the returned function, not when it is created, so the
// generator may receive its record later. Both pointers are plain captures: the sampler and the
// generator must outlive the function.
std::function<bool()> sampledEndOfStream(VROSample2 *source, const ImageGenerator *g)
{
    // The image assembly reads the temporary file while the sampler may
    // still write it.
    return [source, g] { return source->isTempFileComplete(recordTempFile(&g->metadata())); };
}

std::function<std::unique_ptr<ImageGenerator>()> tempFileGeneratorFactory(VROSample2 *source)
{
    return [source]() {
        std::unique_ptr<ImageGenerator> generator(new ImageGenerator());
        // The generator holds a function that points back to itself. That pointer stays valid when
        // the unique_ptr is moved to the caller, since the object keeps its place on the heap and
        // the function goes away with it.
        generator->setEndOfStream(sampledEndOfStream(source, generator.get()));
        return generator;
    };
}
