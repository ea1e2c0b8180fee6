#pragma once
// Thread markers: a restricted entry says so on its declaration, where
// scripts/check-code.py reads it from clang's AST and requires its code,
// wherever it is defined, to open with the matching check
// (platform/dispatch/ThreadChecker.h):
//
//   MAIN_THREAD_ONLY void show();      CHECK_ON_MAIN_THREAD();
//   NOT_ON_MAIN_THREAD void download(); CHECK_OFF_MAIN_THREAD();
//   SEQUENCE_ONLY void write();         CHECK_ON_SEQUENCE(checker_);
//
// A marker stands first in the declaration (before virtual, static or the
// return type). GCC does not know clang's annotations, and builds without.
#if defined(__clang__)
#define TESSALY_THREAD_MARKER(rule) [[clang::annotate(rule)]]
#else
#define TESSALY_THREAD_MARKER(rule)
#endif

#define MAIN_THREAD_ONLY TESSALY_THREAD_MARKER("tessaly.main_thread_only")
#define NOT_ON_MAIN_THREAD TESSALY_THREAD_MARKER("tessaly.not_on_main_thread")
#define SEQUENCE_ONLY TESSALY_THREAD_MARKER("tessaly.sequence_only")
