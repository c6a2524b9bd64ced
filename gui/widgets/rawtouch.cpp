/*
 * Supplies raw touch samples through a replaceable source, tslib by default, and restarts Qt's
 * touch input on request. The installed source and the restart hook live in function-local
 * statics, so the whole process shares them. Device and calibration paths are worked out on each
 * call, so a restart picks up a changed environment.
 */
#include "rawtouch.h"

#include <QByteArray>
#include <QDebug>
#include <QFile>
#include <QGenericPluginFactory>
#include <QObject>
#include <QPointer>

#include "scannerpath.h"

namespace {

class TslibSource : public RawTouchSource {
public:
    tsdev *open(const QString &path, bool nonBlocking) override
    {
        return ts_open(QFile::encodeName(path).constData(), nonBlocking ? 1 : 0);
    }
    int configure(tsdev *device) override { return ts_config(device); }
    int readRaw(tsdev *device, ts_sample *samples, int count) override { return ts_read_raw(device, samples, count); }
    int close(tsdev *device) override { return ts_close(device); }
};

TslibSource &tslib()
{
    static TslibSource source;
    return source;
}

RawTouchSource *&installed()
{
    static RawTouchSource *source = nullptr;
    return source;
}

std::function<void()> &restartHook()
{
    static std::function<void()> hook;
    return hook;
}

// A variable that is set but empty counts as unset and gives the fixed path, mapped by
// scannerPath().
QString fromEnvironment(const char *name, const char *fixedPath)
{
    const QByteArray value = qgetenv(name);
    if (!value.isEmpty())
        return QFile::decodeName(value);
    return QString::fromStdString(scannerPath(fixedPath));
}

// The input handler of Qt's tslib plug-in made by the last restart.
void restartTslibInputHandler()
{
    static QPointer<QObject> handler;
    // The old handler goes first, so two never read the device together. QPointer turns null if Qt
    // has deleted the handler already, and deleting null does nothing.
    delete handler.data();
    handler = QGenericPluginFactory::create(QStringLiteral("tslib"), touchDevicePath());
    if (handler)
        qDebug() << "restartTouchInput: tslib input handler made anew";
    else
        qDebug() << "restartTouchInput: no tslib input plug-in, touch input not restarted";
}

} // namespace

RawTouchSource *rawTouchSource()
{
    RawTouchSource *source = installed();
    return source ? source : &tslib();
}

// Null brings tslib back. The source is not owned and has to outlive its use here.
void setRawTouchSource(RawTouchSource *source)
{
    installed() = source;
}

QString touchDevicePath()
{
    return fromEnvironment("TSLIB_TSDEVICE", "/dev/touchscreen/ucb1x00");
}

QString touchCalibrationPath()
{
    return fromEnvironment("TSLIB_CALIBFILE", "/etc/pointercal");
}

void restartTouchInput()
{
    if (restartHook())
        restartHook()();
    else
        restartTslibInputHandler();
}

// An empty function restores the plug-in restart.
void setTouchInputRestartHook(std::function<void()> hook)
{
    restartHook() = std::move(hook);
}
