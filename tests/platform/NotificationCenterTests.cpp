/*
 * Tests the block-based API of NotificationCenter. Observers register with a name, an optional
 * sender and a delivery queue. A post runs posting-thread observers inline and queues main-queue
 * ones until the environment settles. Removal works through tokens, subscriptions and targets.
 * Each test records deliveries and calls env_.settle() to drain the main queue before checking
 * what ran.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/testing/TestEnvironment.h"

namespace platform {
namespace {

class NotificationCenterTest : public ::testing::Test {
protected:
  // Registers an observer that appends tag, name and the userInfo written as JSON, so one string
  // tells who heard which post with what payload.
  NotificationObserver observe(const std::string& name, const void* object, DeliveryQueue queue,
                               const std::string& tag) {
    return center_.addObserver(name, object, queue, [this, tag](const Notification& n) {
      seen_.push_back(tag + ":" + n.name + ":" + writeJson(n.userInfo));
    });
  }

  testing::TestEnvironment env_;
  NotificationCenter center_;
  std::vector<std::string> seen_;
};

TEST_F(NotificationCenterTest, postingThreadObserversRunInlineMainQueueObserversLaterInOrder) {
  observe("N", nullptr, DeliveryQueue::MainQueue, "main1");
  observe("N", nullptr, DeliveryQueue::PostingThread, "inline");
  observe("N", nullptr, DeliveryQueue::MainQueue, "main2");
  center_.post("N", nullptr, Json{{"k", 1}});
  // Only the posting-thread observer has run during post, though it was registered second.
  EXPECT_EQ(seen_, std::vector<std::string>{"inline:N:{\"k\":1}"});
  env_.settle();
  // After settle, the main-queue observers follow in the order they were registered.
  EXPECT_EQ(seen_, (std::vector<std::string>{"inline:N:{\"k\":1}", "main1:N:{\"k\":1}", "main2:N:{\"k\":1}"}));
}

TEST_F(NotificationCenterTest, aPostFromAnotherThreadReachesMainQueueObserversOnTheMainThread) {
  std::thread::id mainRan, inlineRan;
  center_.addObserver("N", nullptr, DeliveryQueue::MainQueue,
                      [&](const Notification&) { mainRan = std::this_thread::get_id(); });
  center_.addObserver("N", nullptr, DeliveryQueue::PostingThread,
                      [&](const Notification&) { inlineRan = std::this_thread::get_id(); });
  std::thread::id poster;
  std::thread([&] {
    poster = std::this_thread::get_id();
    center_.post("N");
  }).join();
  EXPECT_EQ(inlineRan, poster);
  // The main-queue observer has not run yet: its delivery waits on the main queue even though the
  // post came from another thread.
  EXPECT_EQ(mainRan, std::thread::id{});
  env_.settle();
  EXPECT_EQ(mainRan, std::this_thread::get_id());
  EXPECT_TRUE(MainThread::isCurrent());
}

TEST_F(NotificationCenterTest, namesAndSendersFilter) {
  int sender = 0, other = 0;
  observe("N", nullptr, DeliveryQueue::PostingThread, "anySender");
  observe("N", &sender, DeliveryQueue::PostingThread, "sender");
  observe("", nullptr, DeliveryQueue::PostingThread, "anyName");
  center_.post("N", &other);
  center_.post("M", &sender);
  center_.post("N", &sender);
  // An empty name matches any name and a null sender matches any sender. The post from other
  // reaches anySender and anyName, the M post reaches only anyName, and the N post from sender
  // reaches all three, each in registration order.
  EXPECT_EQ(seen_, (std::vector<std::string>{"anySender:N:{}", "anyName:N:{}", "anyName:M:{}", "anySender:N:{}",
                                             "sender:N:{}", "anyName:N:{}"}));
}

TEST_F(NotificationCenterTest, removalDropsDeliveriesStillQueued) {
  auto token = observe("N", nullptr, DeliveryQueue::MainQueue, "main");
  center_.post("N");
  center_.post("N");
  // Both deliveries are already queued; removing the token drops them rather than letting them
  // run.
  center_.removeObserver(token);
  EXPECT_FALSE(token->isRegistered());
  env_.settle();
  EXPECT_TRUE(seen_.empty());
  EXPECT_EQ(center_.observerCount(), 0u);
}

TEST_F(NotificationCenterTest, aSubscriptionRemovesItsObserverWhenDestroyed) {
  {
    auto subscription = center_.observe("N", nullptr, DeliveryQueue::MainQueue,
                                        [&](const Notification&) { seen_.push_back("main"); });
    center_.post("N");
    EXPECT_EQ(center_.observerCount(), 1u);
  }
  // Leaving the scope destroyed the subscription, which removed its observer and the delivery
  // still queued for it.
  env_.settle();
  EXPECT_TRUE(seen_.empty());
  EXPECT_EQ(center_.observerCount(), 0u);

  // One that outlives its center cancels without it.
  auto center = std::make_unique<NotificationCenter>();
  auto outliving = center->observe("N", nullptr, DeliveryQueue::PostingThread, [](const Notification&) {});
  center.reset();
  // cancel after the center was destroyed must not touch the center.
  outliving.cancel();
}

TEST_F(NotificationCenterTest, aBlockThatRemovesItsOwnObserverRunsOnce) {
  NotificationObserver token;
  int runs = 0;
  token = center_.addObserver("N", nullptr, DeliveryQueue::MainQueue, [&](const Notification&) {
    ++runs;
    // The second post's delivery is already queued when this runs; removal drops it, so runs stays
    // at one.
    center_.removeObserver(token);
  });
  center_.post("N");
  center_.post("N");
  env_.settle();
  EXPECT_EQ(runs, 1);
}

TEST_F(NotificationCenterTest, targetObserversEndWithTheirTargetOrItsRemoval) {
  auto target = std::make_shared<int>(0);
  auto other = std::make_shared<int>(0);
  center_.addObserver(target, "N", nullptr, DeliveryQueue::MainQueue, [&](const Notification&) { seen_.push_back("t"); });
  center_.addObserver(other, "N", nullptr, DeliveryQueue::PostingThread, [&](const Notification&) { seen_.push_back("o"); });
  center_.post("N");
  target.reset();  // gone before its queued delivery runs
  env_.settle();
  // Removing by target pointer ends the other observer, so the second post reaches no one.
  center_.removeObserver(other.get());
  center_.post("N");
  env_.settle();
  EXPECT_EQ(seen_, std::vector<std::string>{"o"});
  EXPECT_EQ(center_.observerCount(), 1u);  // the dead target's entry stays until removed, as on the phone
}

}  // namespace
}  // namespace platform
