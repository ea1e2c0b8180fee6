/*
 * Checks that AnyCancellable runs its cancel action at most once, whether through cancel(),
 * destruction, move assignment or cancel() racing on several threads. It also checks that a move
 * hands the action on without running it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/combine/AnyCancellable.h"

namespace platform::combine {
namespace {

TEST(AnyCancellableTest, cancelsOnceWhenCancelledReleasedOrReplaced) {
  int cancels = 0;
  {
    AnyCancellable released([&] { ++cancels; });
  }
  EXPECT_EQ(cancels, 1);
  AnyCancellable early([&] { ++cancels; });
  early.cancel();
  // The second cancel does nothing, so the count rises by one, not two.
  early.cancel();
  EXPECT_EQ(cancels, 2);
  AnyCancellable moved([&] { ++cancels; });
  AnyCancellable target(std::move(moved));
  EXPECT_EQ(cancels, 2) << "moving hands the action on";
  // Assignment runs the old action, which adds 1, while the new action adding 10 stays pending, so
  // the count is 3, not 13.
  target = AnyCancellable([&] { cancels += 10; });
  EXPECT_EQ(cancels, 3) << "replacing cancels the old action";
}

TEST(AnyCancellableTest, concurrentCancelsRunTheActionOnce) {
  std::atomic<int> cancels{0};
  AnyCancellable cancellable([&] { ++cancels; });
  std::vector<std::thread> threads;
  // All four threads call cancel on one object; the count staying at 1 shows only one of them runs
  // the action.
  for (int i = 0; i < 4; ++i) threads.emplace_back([&] { cancellable.cancel(); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(cancels.load(), 1);
}

}  // namespace
}  // namespace platform::combine
