// Raw touch samples straight from the touch device, for the touch
// calibration, beside the window system's own touch input: open the device,
// configure it, read one raw (uncalibrated) sample at a time, close it. The
// program reads through tslib; tests install a scripted source of their own.
//
// Device handles are tslib's opaque tsdev pointers; a source other than
// tslib hands out handles of its own and is the only one that reads them.
// After a failed configure a handle may only be closed, never read (tslib
// crashes reading an unconfigured device).
//
// The touch device and the calibration file are named by the environment as
// for tslib ("TSLIB_TSDEVICE", "TSLIB_CALIBFILE"); without it they are the
// system's fixed paths, placed below SCANNER_ROOT when one is set.
//
// Once a new calibration is written, the window system's touch input must
// read it again: restartTouchInput(). In Qt 6 there is no window server
// whose closeMouse() and openMouse() would do that; touch input through
// tslib is the input handler of Qt's "tslib" generic plug-in, so the
// restart deletes the handler it made before (if any) and makes a new one,
// which opens the device and reads the calibration file anew. On the device
// the touch input is therefore started through restartTouchInput() (not
// through QT_QPA_GENERIC_PLUGINS), so that a restart replaces it. Tests
// install a hook of their own instead.
//
// Event-loop thread only.
#pragma once

#include <functional>

#include <QString>

#include <tslib.h>

class RawTouchSource {
public:
    virtual ~RawTouchSource() = default;
    // ts_open: a handle, or null when the device cannot be opened.
    virtual tsdev *open(const QString &path, bool nonBlocking) = 0;
    // ts_config: 0 when the device can be read, else non-zero.
    virtual int configure(tsdev *device) = 0;
    // ts_read_raw: the number of samples read (0 when none waits; negative
    // on an error).
    virtual int readRaw(tsdev *device, ts_sample *samples, int count) = 0;
    // ts_close.
    virtual int close(tsdev *device) = 0;
};

// The source in use: tslib unless a test installed another one.
RawTouchSource *rawTouchSource();
// Installs a source (not owned); null brings back tslib.
void setRawTouchSource(RawTouchSource *source);

// "TSLIB_TSDEVICE", else "/dev/touchscreen/ucb1x00" (below SCANNER_ROOT).
QString touchDevicePath();
// "TSLIB_CALIBFILE", else "/etc/pointercal" (below SCANNER_ROOT).
QString touchCalibrationPath();

// Restarts the window system's touch input (see above), or runs the hook
// installed in its place.
void restartTouchInput();
// An empty hook brings back the restart of the tslib input handler.
void setTouchInputRestartHook(std::function<void()> hook);
