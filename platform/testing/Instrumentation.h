#pragma once
// How much slower this build runs than the release build, for tests that
// bound processor time: the sanitizers instrument every memory access.

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
#define TESSALY_INSTRUMENTED 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
#define TESSALY_INSTRUMENTED 1
#endif
#endif

#if defined(__SANITIZE_THREAD__)
#define TESSALY_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TESSALY_THREAD_SANITIZER 1
#endif
#endif

namespace platform::testing {

#ifdef TESSALY_THREAD_SANITIZER
inline constexpr bool kThreadSanitizer = true;
#else
inline constexpr bool kThreadSanitizer = false;
#endif

// Whether a process may run out of descriptors here. Under the undefined
// behaviour sanitizer (the build defines TESSALY_UNDEFINED_SANITIZER) it may
// not: its vptr check opens a pipe to probe memory and reports every virtual
// call it cannot probe as a fault.
#ifdef TESSALY_UNDEFINED_SANITIZER
inline constexpr bool kDescriptorsMayRunOut = false;
#else
inline constexpr bool kDescriptorsMayRunOut = true;
#endif

#ifdef TESSALY_INSTRUMENTED
inline constexpr double kInstrumentedSlowdown = 10.0;
#else
inline constexpr double kInstrumentedSlowdown = 1.0;
#endif

// A processor-time budget measured on the release build, scaled for this one.
constexpr double processorBudget(double releaseSeconds) { return releaseSeconds * kInstrumentedSlowdown; }

}  // namespace platform::testing
