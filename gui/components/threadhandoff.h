// Marks for ThreadSanitizer where data passes from one thread to another
// through Qt's event queue (queued signals, queued or blocking invokeMethod,
// posted events).
//
// The Qt libraries are not built with ThreadSanitizer, so it cannot see the
// locks inside them and takes every such hand-over for a race. In builds
// with ThreadSanitizer the sender calls threadHandoffRelease() before it
// posts, and the receiving side calls threadHandoffAcquire() before it uses
// what it got (the test programs' application object does so before it
// delivers any event, and releases again after it). One shared mark stands
// for all hand-overs. In other builds both functions are empty. A functor
// posted with invokeMethod is copied by the post itself, after the mark: it
// captures nothing that the receiver reads.
#pragma once

#if defined(__SANITIZE_THREAD__)
#define GUI_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define GUI_THREAD_SANITIZER 1
#endif
#endif

#ifdef GUI_THREAD_SANITIZER
extern "C" void __tsan_acquire(void *addr);
extern "C" void __tsan_release(void *addr);
inline char threadHandoffMark;
#endif

inline void threadHandoffRelease()
{
#ifdef GUI_THREAD_SANITIZER
    __tsan_release(&threadHandoffMark);
#endif
}

inline void threadHandoffAcquire()
{
#ifdef GUI_THREAD_SANITIZER
    __tsan_acquire(&threadHandoffMark);
#endif
}
