#pragma once
// Clang's thread-safety attributes, spelled as macros so that GCC builds see
// nothing. The clang build compiles with -Wthread-safety and checks that every
// access to a GUARDED_BY member holds its lock, that REQUIRES helpers are
// called with it held and that EXCLUDES functions are called without it.
// Use them with platform::Mutex (platform/locking/Mutex.h): std::mutex
// carries no annotations in libstdc++.

#if defined(__clang__)
#define TESSALY_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define TESSALY_THREAD_ANNOTATION(x)
#endif

#define CAPABILITY(x) TESSALY_THREAD_ANNOTATION(capability(x))
#define SCOPED_CAPABILITY TESSALY_THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(x) TESSALY_THREAD_ANNOTATION(guarded_by(x))
#define PT_GUARDED_BY(x) TESSALY_THREAD_ANNOTATION(pt_guarded_by(x))
#define ACQUIRED_BEFORE(...) TESSALY_THREAD_ANNOTATION(acquired_before(__VA_ARGS__))
#define ACQUIRED_AFTER(...) TESSALY_THREAD_ANNOTATION(acquired_after(__VA_ARGS__))
#define REQUIRES(...) TESSALY_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define ACQUIRE(...) TESSALY_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) TESSALY_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define TRY_ACQUIRE(...) TESSALY_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#define EXCLUDES(...) TESSALY_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define ASSERT_CAPABILITY(x) TESSALY_THREAD_ANNOTATION(assert_capability(x))
#define RETURN_CAPABILITY(x) TESSALY_THREAD_ANNOTATION(lock_returned(x))
#define NO_THREAD_SAFETY_ANALYSIS TESSALY_THREAD_ANNOTATION(no_thread_safety_analysis)
