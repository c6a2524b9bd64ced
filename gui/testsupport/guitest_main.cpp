// Entry point of the user interface's test programs: the Qt application
// object lives for the whole run, so tests can run event loops, post events
// to objects of other threads and install translators.
#include <QCoreApplication>

#include <gtest/gtest.h>

#include "threadhandoff.h"

namespace {

// Every event of every thread passes here: in builds with ThreadSanitizer
// the receiver takes over what the sender handed over before it posted.
class TestApplication : public QCoreApplication
{
public:
    TestApplication(int &argc, char **argv) : QCoreApplication(argc, argv) {}

    bool notify(QObject *receiver, QEvent *event) override
    {
        threadHandoffAcquire();
        const bool result = QCoreApplication::notify(receiver, event);
        threadHandoffRelease();
        return result;
    }
};

} // namespace

#ifdef GUI_THREAD_SANITIZER
// The Qt and GLib libraries are not instrumented: what they allocate, free
// or write to file descriptors while they pass events between threads is
// left out of the race detection, which cannot see their locks.
extern "C" const char *__tsan_default_options()
{
    return "ignore_noninstrumented_modules=1";
}
#endif

int main(int argc, char **argv)
{
    TestApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
