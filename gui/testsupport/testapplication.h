// The application object of the user interface's test programs: it lives
// for the whole run, so tests can run event loops, post events to objects
// of other threads and install translators. Base is QCoreApplication for
// the tests without display, QApplication for those that paint.
#pragma once

#include <QObject>

#include "threadhandoff.h"

// Every event of every thread passes here: in builds with ThreadSanitizer
// the receiver takes over what the sender handed over before it posted.
template <typename Base> class TestApplication : public Base {
public:
    TestApplication(int &argc, char **argv) : Base(argc, argv) {}

    bool notify(QObject *receiver, QEvent *event) override
    {
        threadHandoffAcquire();
        const bool result = Base::notify(receiver, event);
        threadHandoffRelease();
        return result;
    }
};

#ifdef GUI_THREAD_SANITIZER
// The Qt and GLib libraries are not instrumented: what they allocate, free
// or write to file descriptors while they pass events between threads is
// left out of the race detection, which cannot see their locks. (Defined
// here once for each test program: only its main includes this header.)
extern "C" const char *__tsan_default_options()
{
    return "ignore_noninstrumented_modules=1";
}
#endif
