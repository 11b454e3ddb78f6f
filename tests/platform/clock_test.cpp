#include "platform/clock.h"

#include <gtest/gtest.h>

#include "tests/app/scoped_tz.h"

namespace {

TEST(Clock, RealClocksMoveForward) {
  int64_t a = zo::clock::monotonicMs();
  int64_t b = zo::clock::monotonicMs();
  EXPECT_LE(a, b);
  // Wall clock is near the epoch time of the real world (after 2020).
  EXPECT_GT(zo::clock::wallMs(), 1'577'836'800'000);
  EXPECT_NEAR(double(zo::clock::wallSeconds()), double(zo::clock::wallMs() / 1000), 2.0);
}

TEST(Clock, FakeSourceIsInstalledAndRemoved) {
  zo::clock::FakeSource fake(100, 5000);
  zo::clock::setSource(&fake);
  EXPECT_EQ(zo::clock::source().monotonicMs(), 100);
  fake.advance(250);
  EXPECT_EQ(zo::clock::source().monotonicMs(), 350);
  EXPECT_EQ(zo::clock::source().wallMs(), 5250);
  fake.setWallMs(1);  // a wall-clock step does not move the monotonic clock
  EXPECT_EQ(zo::clock::source().monotonicMs(), 350);
  zo::clock::setSource(nullptr);
  EXPECT_GT(zo::clock::source().wallMs(), 1'577'836'800'000);
}

// A zone changed while the process runs (the machine's zone set, or TZ as here) is what the next
// conversion uses, both ways; localtime_r alone keeps the zone it read first.
TEST(Clock, LocalTimeFollowsTheZoneAsItIsNow) {
  zo::test::ScopedTz zone("UTC");
  const std::time_t t = 1'700'000'000;  // 2023-11-14 22:13:20 UTC
  std::tm tm{};
  ASSERT_TRUE(zo::clock::localTime(t, tm));
  EXPECT_EQ(tm.tm_hour, 22);
  ::setenv("TZ", "JST-9", 1);
  ASSERT_TRUE(zo::clock::localTime(t, tm));
  EXPECT_EQ(tm.tm_mday, 15);
  EXPECT_EQ(tm.tm_hour, 7);
  EXPECT_EQ(tm.tm_gmtoff, 9 * 3600);
  // Back again, and the day's first second found from the new fields is in that zone too.
  ::setenv("TZ", "UTC", 1);
  ASSERT_TRUE(zo::clock::localTime(t, tm));
  EXPECT_EQ(tm.tm_hour, 22);
  tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
  tm.tm_isdst = -1;
  EXPECT_EQ(zo::clock::makeLocalTime(tm), 1'699'920'000);
}

}  // namespace
