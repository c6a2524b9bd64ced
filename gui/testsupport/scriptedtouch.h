// A scripted touch device for the calibration tests: installed as the raw
// touch source, it answers each read with the next step of its script (a
// sample, or nothing waiting) and records what was asked of it. Open and
// configure can be made to fail. The handle it gives out is its own
// address; a read of another handle, of a closed or of an unconfigured
// device is counted as a bad read and answered with an error, as tslib
// must never be read then.
//
// sendTouchEvent() presses or lifts the finger on a widget at once, without
// an event-loop turn, so that a sampling timer runs only when it is fired.
#pragma once

#include <deque>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "rawtouch.h"

class ScriptedTouch : public RawTouchSource {
public:
    ScriptedTouch() { setRawTouchSource(this); }
    ~ScriptedTouch() override
    {
        if (rawTouchSource() == this)
            setRawTouchSource(nullptr);
    }
    ScriptedTouch(const ScriptedTouch &) = delete;
    ScriptedTouch &operator=(const ScriptedTouch &) = delete;

    // n samples at (x, y) with pressure; each further one moves by the
    // jitter (+j, -j, +j, ...) on both axes.
    void press(int x, int y, int n, int jitter = 0, unsigned pressure = 200)
    {
        for (int i = 0; i < n; ++i) {
            const int d = jitter == 0 ? 0 : (i % 2 == 0 ? jitter : -jitter);
            sample(x + d, y + d, pressure);
        }
    }
    void sample(int x, int y, unsigned pressure)
    {
        Step s;
        s.result = 1;
        s.sample.x = x;
        s.sample.y = y;
        s.sample.pressure = pressure;
        script.push_back(s);
    }
    // A read that finds nothing waiting.
    void nothing(int n = 1)
    {
        for (int i = 0; i < n; ++i)
            script.push_back(Step{});
    }
    // The lift of the finger: a sample without pressure.
    void lift() { sample(0, 0, 0); }

    tsdev *handle() { return reinterpret_cast<tsdev *>(this); }
    int left() const { return int(script.size()); }

    tsdev *open(const QString &path, bool nonBlockingOpen) override
    {
        openedPaths.append(path);
        nonBlocking = nonBlockingOpen;
        if (failOpen)
            return nullptr;
        isOpen = true;
        isConfigured = false;
        return handle();
    }
    int configure(tsdev *device) override
    {
        ++configureCalls;
        if (device != handle() || !isOpen)
            return -1;
        isConfigured = configureResult == 0;
        return configureResult;
    }
    int readRaw(tsdev *device, ts_sample *samples, int count) override
    {
        ++reads;
        if (device != handle() || !isOpen || !isConfigured || count < 1) {
            ++badReads;
            return -1;
        }
        if (script.empty())
            return 0;
        const Step s = script.front();
        script.pop_front();
        if (s.result == 1)
            samples[0] = s.sample;
        return s.result;
    }
    int close(tsdev *device) override
    {
        ++closeCalls;
        if (device != handle() || !isOpen)
            return -1;
        isOpen = false;
        return 0;
    }

    // Set by the test.
    bool failOpen = false;
    int configureResult = 0;

    // Recorded.
    QStringList openedPaths;
    bool nonBlocking = false;
    int configureCalls = 0;
    int closeCalls = 0;
    int reads = 0;
    int badReads = 0;
    bool isOpen = false;
    bool isConfigured = false;

private:
    struct Step {
        int result = 0;
        ts_sample sample{};
    };
    std::deque<Step> script;
};

// A press (MouseButtonPress) or lift (MouseButtonRelease) of the finger.
inline void sendTouchEvent(QWidget *widget, QEvent::Type type, const QPoint &at = QPoint(3, 3))
{
    QMouseEvent event(type, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}
