// The main thread's stall watch, fed beat times by hand.
#include <gtest/gtest.h>

#include <vector>

#include "app/shell/core/StallWatch.h"

namespace zo::shell {
namespace {

struct StallCase {
  const char* name;
  std::vector<int64_t> beats;     // the times the heartbeat ran, ms
  std::vector<int64_t> reported;  // what each beat answered
  int64_t longest;
};

TEST(StallWatch, ReportsOnlyStallsOverTheLimitAndKeepsTheLongest) {
  const int64_t b = StallWatch::kBeatMs;
  const StallCase cases[] = {
      {"beats on time", {0, b, 2 * b, 3 * b}, {0, 0, 0, 0}, 0},
      {"a little late is kept, not logged", {0, b + 120, 2 * b + 120}, {0, 0, 0}, 120},
      {"exactly the limit is not logged", {1000, 1000 + b + 300}, {0, 0}, 300},
      {"one over the limit is", {1000, 1000 + b + 301}, {0, 301}, 301},
      {"a long stall, then a shorter one",
       {0, b + 5000, 2 * b + 5000, 3 * b + 5400},
       {0, 5000, 0, 400},
       5000},
      {"the first beat only starts the count", {70000}, {0}, 0},
  };
  for (const StallCase& c : cases) {
    SCOPED_TRACE(c.name);
    StallWatch w;
    std::vector<int64_t> got;
    for (int64_t t : c.beats) got.push_back(w.beat(t));
    EXPECT_EQ(got, c.reported);
    EXPECT_EQ(w.longestMs(), c.longest);
  }
}

TEST(StallWatch, ResetForgetsTheLongestAndMeasuresFromThere) {
  StallWatch w;
  w.beat(0);
  EXPECT_EQ(w.beat(StallWatch::kBeatMs + 4000), 4000);
  // A scenario starts long after the last beat: the time before the reset is not its stall.
  w.reset(10000);
  EXPECT_EQ(w.longestMs(), 0);
  EXPECT_EQ(w.beat(10000 + StallWatch::kBeatMs + 10), 0);
  EXPECT_EQ(w.longestMs(), 10);
  EXPECT_EQ(w.beat(20000), 20000 - 10060 - StallWatch::kBeatMs);
}

}  // namespace
}  // namespace zo::shell
