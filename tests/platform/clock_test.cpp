#include "platform/clock.h"

#include <gtest/gtest.h>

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

}  // namespace
