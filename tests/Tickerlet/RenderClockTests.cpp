/*
 * Checks the render clock helpers secondsUntil and countdownInterval, and the ScopedRenderTime
 * override that currentDateMs reports. A fixed kNow and the int64 extremes pin truncation toward
 * zero, saturation where the difference would overflow, and the restore order of nested overrides.
 */
#include <limits>

#include <gtest/gtest.h>

#include "Tickerlet/RenderClock.h"

namespace tickerlet {
namespace {

constexpr std::int64_t kNow = 1'700'000'000'000;
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

TEST(RenderClockTest, secondsUntilTruncatesTowardZeroBothWays) {
  struct Case {
    std::int64_t nowMs;
    std::int64_t endMs;
    std::int64_t seconds;
  };
  // Truncation, not flooring: kNow-1999 gives -1 seconds where a floor would give -2, and ±999 ms
  // gives 0.
  const Case cases[] = {
      {kNow, kNow + 1999, 1},  {kNow, kNow - 1999, -1}, {kNow, kNow + 999, 0},
      {kNow, kNow - 999, 0},   {kNow, kNow, 0},         {kNow, kNow + 5400000, 5400},
      {kNow, 0, -kNow / 1000}, {-1, kMax, kMax / 1000},  // the difference leaves the range: saturated
      {1, kMin, kMin / 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.nowMs << " -> " << c.endMs);
    ScopedRenderTime time(c.nowMs);
    EXPECT_EQ(secondsUntil(c.endMs), c.seconds);
  }
}

TEST(RenderClockTest, countdownEndsOnAWholeSecondAndHoldsAtZeroWhenPast) {
  ScopedRenderTime time(kNow);
  // The end is cut down to a whole second: kNow plus 5,400,999 ms ends at kNow plus 5,400,000.
  EXPECT_EQ(countdownInterval(kNow + 90 * 60 * 1000 + 999).endMs, kNow + 90 * 60 * 1000);
  EXPECT_EQ(countdownInterval(kNow + 90 * 60 * 1000 + 999).startMs, kNow);
  // Ends in the past, and ends less than a second ahead such as kNow+500, collapse to an empty
  // interval at now.
  for (std::int64_t end : {kNow - 5000, std::int64_t{0}, kMin, kNow + 500}) {
    SCOPED_TRACE(end);
    const CountdownInterval interval = countdownInterval(end);
    EXPECT_EQ(interval.startMs, kNow);
    EXPECT_EQ(interval.endMs, kNow);
  }
  EXPECT_EQ(countdownInterval(kMax).endMs, kNow + (kMax - kNow) / 1000 * 1000);  // no wrap at the far end
}

TEST(RenderClockTest, renderTimeIsScopedAndNests) {
  {
    ScopedRenderTime outer(1000);
    {
      ScopedRenderTime inner(2000);
      EXPECT_EQ(currentDateMs(), 2000);
    }
    EXPECT_EQ(currentDateMs(), 1000);
  }
  // Once both scopes end, the real clock, which is past kNow, is read again.
  EXPECT_GT(currentDateMs(), kNow);  // back on the real clock
}

}  // namespace
}  // namespace tickerlet
