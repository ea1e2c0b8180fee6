// Host threads and JavaScript threads on one key and one listener table at
// once. Run under ThreadSanitizer in CI: a race or a lock-order inversion
// fails there; a deadlock fails everywhere (the test never finishes).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/locking/Mutex.h"
#include "brownfield/BrownfieldMessaging.h"
#include "brownfield/BrownfieldMessagingInternal.h"
#include "brownfield/BrownfieldState.h"
#include "brownfield/BrownfieldStateInternal.h"
#include "tests/brownfield/BrownfieldFixture.h"

namespace tessaly {
namespace {

using platform::Json;

constexpr int kThreads = 4;
constexpr int kRounds = 200;

class BrownfieldConcurrencyTest : public ::testing::Test, protected testing::BrownfieldFixture {
protected:
  template <class Body>
  static void onThreads(Body body) {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) threads.emplace_back([t, &body] { body(t); });
    for (auto& thread : threads) thread.join();
  }
};

TEST_F(BrownfieldConcurrencyTest, hostAndJavaScriptShareOneKeyWithoutDeadlockOrRace) {
  std::atomic<int> changes{0}, recreated{0}, heard{0};
  auto objectEvents = host_->addSharedObjectListener([&](const platform::SharedObjectEvent&) { ++changes; });
  auto moduleEvents = host_->addEventListener("ExpoBrownfieldStateModule", [&](const platform::ModuleEvent& e) {
    if (e.name == "onKeyRecreated") ++recreated;
  });
  const Json kept = returned(js_.call("ExpoBrownfieldStateModule.getSharedState", Json::array({"shared"})));

  onThreads([&](int t) {
    for (int i = 0; i < kRounds; ++i) {
      switch ((t + i) % 6) {
        case 0: BrownfieldState::set("shared", Json(i)); break;
        case 1: BrownfieldState::get("shared"); break;
        case 2: {
          auto subscription = BrownfieldState::subscribe("shared", [&](const SharedValue&) { ++heard; });
          BrownfieldState::set("shared", Json(-i));
          break;  // released: cancelled on this thread
        }
        case 3: BrownfieldState::deleteKey("shared"); break;
        case 4: {
          const Json object = returned(js_.call("ExpoBrownfieldStateModule.getSharedState", Json::array({"shared"})));
          host_->callObjectFunction(object, "set", Json::array({i}));
          host_->callObjectFunction(kept, "get", Json::array());
          break;
        }
        case 5: js_.call("ExpoBrownfieldStateModule.deleteSharedState", Json::array({"shared"})); break;
      }
    }
  });
  EXPECT_GT(changes.load(), 0);
  EXPECT_GT(heard.load(), 0);
  EXPECT_GT(recreated.load(), 0);
  // Each delete is announced at most once: never more notices than deletes.
  EXPECT_LE(recreated.load(), kThreads * kRounds / 3);
}

TEST_F(BrownfieldConcurrencyTest, theModuleComesAndGoesWhileTheHostSendsAndReads) {
  // What JavaScript heard while it observed: each message whole, at most
  // once, and in the order its sender sent it; nothing after the listener's
  // removal returned.
  platform::Mutex mutex;
  std::vector<std::vector<Json>> heard;  // one list per observing round
  std::atomic<int> late{0};
  std::atomic<bool> started{false}, done{false};
  std::thread hooks([&] {
    // The module host's observing and lifecycle hooks, on a thread of their own.
    for (int i = 0; i < kRounds || !done; ++i) {
      auto closed = std::make_shared<std::atomic<bool>>(false);
      std::size_t round;
      {
        platform::MutexLock lock(mutex);
        round = heard.size();
        heard.emplace_back();
      }
      auto listener =
          host_->addEventListener("ExpoBrownfieldModule", [&, closed, round](const platform::ModuleEvent& e) {
            if (*closed) ++late;
            platform::MutexLock lock(mutex);
            heard[round].push_back(e.body);
          });
      started = true;
      BrownfieldStateInternal::shared().setExpoModule(i % 2 ? stateModule_ : nullptr);
      listener.cancel();
      *closed = true;
    }
  });
  while (!started) std::this_thread::yield();
  onThreads([&](int t) {
    for (int i = 0; i < kRounds; ++i) {
      BrownfieldMessaging::sendMessage({{"t", t}, {"i", i}});
      BrownfieldState::deleteKey("k" + std::to_string(t));
      BrownfieldState::set("k" + std::to_string(t), Json(i));
    }
  });
  done = true;
  hooks.join();

  EXPECT_EQ(late.load(), 0);
  for (const auto& round : heard) {
    std::vector<int> last(kThreads, -1);
    for (const Json& message : round) {
      ASSERT_EQ(message.size(), 2u) << message;
      const int t = message.at("t"), i = message.at("i");
      ASSERT_TRUE(t >= 0 && t < kThreads && i < kRounds) << message;
      EXPECT_GT(i, last[t]) << message;
      last[t] = i;
    }
  }
  // The last observer is gone: nothing holds the module any more.
  EXPECT_EQ(BrownfieldMessagingInternal::shared().expoModule(), nullptr);
  for (int t = 0; t < kThreads; ++t) {
    const auto value = BrownfieldState::get("k" + std::to_string(t));
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(*value, Json(kRounds - 1));
  }
}

TEST_F(BrownfieldConcurrencyTest, listenersComeAndGoDuringDeliveries) {
  std::atomic<int> calls{0};
  onThreads([&](int t) {
    for (int i = 0; i < kRounds; ++i) {
      if (t % 2 == 0) {
        const auto id = BrownfieldMessaging::addListener([&](const Json&) { ++calls; });
        BrownfieldMessaging::removeListener(id);
        BrownfieldMessaging::removeListener(id);
      } else {
        // A listener that removes itself while being called; another
        // thread's delivery may call it before its id is known here.
        struct Self {
          platform::Mutex mutex;
          std::string id;
        };
        auto self = std::make_shared<Self>();
        const auto id = BrownfieldMessaging::addListener([&calls, self](const Json&) {
          ++calls;
          std::string known;
          {
            platform::MutexLock lock(self->mutex);
            known = self->id;
          }
          if (!known.empty()) BrownfieldMessaging::removeListener(known);
        });
        {
          platform::MutexLock lock(self->mutex);
          self->id = id;
        }
        js_.call("ExpoBrownfieldModule.sendMessage", Json::array({{{"i", i}}}));
      }
    }
  });
  EXPECT_GE(calls.load(), kThreads / 2 * kRounds);
}

}  // namespace
}  // namespace tessaly
