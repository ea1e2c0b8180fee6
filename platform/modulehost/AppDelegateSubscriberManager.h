#pragma once
// Runs an application-delegate callback through the subscriber chain, in
// chain order, calling every subscriber that answers it (none is skipped
// because an earlier one answered). How answers combine:
// - Launch callbacks (will- and did-finish-launching): true, whatever the
//   subscribers return. On the phone a false launch answer means "do not
//   open the launch's URL", but subscribers answer false to mean "nothing to
//   add" (the notification proxy does), so no subscriber can veto a link
//   launch: every answering subscriber is still called, in order.
// - Other Boolean callbacks: true when any answering subscriber returned
//   true; false when none returned true or none answers.
// - Supported orientations: the first answering subscriber's mask; without
//   one, all orientations but upside down (the phone's default).
// - Completion handlers: each answering subscriber gets a handler of its own;
//   the caller's handler runs once, after every answering subscriber has
//   called its handler, with the combined value (fetch results: new data over
//   failed over no data; Booleans: any true; restorable objects: all lists
//   joined, none when every subscriber gave none). A subscriber that never
//   calls its handler holds the caller's back; with no answering subscriber
//   the caller's handler is never called.
// The callbacks come from one list (platform/uikit/ApplicationDelegateCallbacks.h),
// whose Kind column names these rules: Launch, Question (other Booleans),
// Orientations, Completion, and Notice (every answering subscriber, nothing
// to combine). Main thread only, like the callbacks themselves.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dispatch/ThreadRestriction.h"
#include "platform/modulehost/AppDelegateSubscriber.h"

namespace platform {

class AppDelegateSubscriberManager {
public:
  using VoidCompletion = AppDelegateSubscriber::VoidCompletion;
  using FetchCompletion = AppDelegateSubscriber::FetchCompletion;
  using RestorationHandler = AppDelegateSubscriber::RestorationHandler;
  using BoolCompletion = AppDelegateSubscriber::BoolCompletion;

#define PLATFORM_DECLARE_MANAGER_CALLBACK(Kind, Result, name, Parameters, Arguments) \
  MAIN_THREAD_ONLY static Result name Parameters;
  PLATFORM_APPLICATION_DELEGATE_CALLBACKS(PLATFORM_DECLARE_MANAGER_CALLBACK)
#undef PLATFORM_DECLARE_MANAGER_CALLBACK
};

}  // namespace platform
