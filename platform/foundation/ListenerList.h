#pragma once
// A list of listeners of one kind: the ListenerTable with a single key.
// Listeners run in registration order on the notifying thread, outside the
// list's lock, from a snapshot of the list; once a listener's Subscription's
// cancel returns, the listener does not run again (cancel waits for a call
// of it in flight on another thread; a listener may cancel itself). The
// Subscription may outlive the list. Safe from any thread.
#include <utility>
#include <variant>

#include "platform/foundation/ListenerTable.h"
#include "platform/foundation/Subscription.h"

namespace platform {

template <class... Args>
class ListenerList {
public:
  using Listener = typename ListenerTable<std::monostate, Args...>::Listener;

  Subscription add(Listener listener) { return table_.subscribe({}, std::move(listener)); }
  void notify(Args... args) const { table_.notifyAll(args...); }

private:
  ListenerTable<std::monostate, Args...> table_;
};

}  // namespace platform
