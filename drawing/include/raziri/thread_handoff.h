// Hand-offs from one thread to another through Qt's queue of posted events, told to
// ThreadSanitizer. Qt is not instrumented, so the tool cannot see that posting an event orders
// everything the posting thread did before it with everything the receiver does with it: the
// poster announces the hand-off just before it posts, the receiver takes it over before it looks
// at the event or at anything the poster prepared: every receiver of posted events, and every
// event filter of the whole application, which sees them first. A token names the hand-off (the
// event, or the object a queued call is made on). In every other build both are nothing.
#pragma once

#if defined(__SANITIZE_THREAD__)
#define RAZIRI_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define RAZIRI_THREAD_SANITIZER 1
#endif
#endif

#ifdef RAZIRI_THREAD_SANITIZER
#include <sanitizer/tsan_interface.h>
#endif

// On the posting thread, just before the post.
inline void AnnounceHandOff([[maybe_unused]] const void* token)
{
#ifdef RAZIRI_THREAD_SANITIZER
    __tsan_release(const_cast<void*>(token));
#endif
}

// On the receiving thread, before anything else.
inline void TakeOverHandOff([[maybe_unused]] const void* token)
{
#ifdef RAZIRI_THREAD_SANITIZER
    __tsan_acquire(const_cast<void*>(token));
#endif
}
