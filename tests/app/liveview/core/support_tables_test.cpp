// The model-number and system-version comparisons, with the examples they were written for.
#include <gtest/gtest.h>

#include <tuple>

#include "app/liveview/core/SupportTables.h"

namespace {

using namespace zo::liveview;

TEST(SupportTables, VersionsAreComparedComponentByComponent) {
  // A higher first component does not make up for a lower second: 11.0 fails because 0 is below
  // 11, while 10.16 passes. "10" lacks the second component and fails; the unreadable third one in
  // 10.11.x does no harm.
  const std::pair<const char*, bool> versions[] = {
      {"10.11", true}, {"10.15.4", true}, {"10.16", true}, {"10.10.5", false}, {"11.0", false},
      {"12.6", false}, {"14.1", false},   {"", false},     {"10", false},      {"10.11.x", true},
  };
  for (auto [v, want] : versions) EXPECT_EQ(versionReaches(v, "10.11"), want) << v;
  // An empty minimum counts as not reached, rather than as no minimum at all.
  EXPECT_FALSE(versionReaches("10.11", ""));
}

// Here too each part has to hold: 8,5 falls short of 9,1 despite its larger second part.
TEST(SupportTables, ModelNumbersNeedBothParts) {
  EXPECT_TRUE(modelReaches("9,1", "9,1"));
  EXPECT_FALSE(modelReaches("9,0", "9,1"));
  EXPECT_FALSE(modelReaches("8,5", "9,1"));
  // Twenty digits exceed a 64-bit integer.
  EXPECT_TRUE(modelReaches("99999999999999999999,1", "9,1"));  // saturates, never wraps
  EXPECT_FALSE(modelReaches("", "9,1"));
  // Model numbers of the examples against their minimums.
  const std::tuple<const char*, const char*, bool> examples[] = {
      {"11,1", "9,1", true}, {"9,2", "10,1", false}, {"16,1", "15,1", true}, {"14,2", "15,1", false},
      {"4,1", "5,1", false}, {"6,1", "6,1", true},   {"5,2", "8,1", false},  {"8,1", "8,1", true},
  };
  for (auto [model, minimum, want] : examples) EXPECT_EQ(modelReaches(model, minimum), want) << model;
}

}  // namespace
