// The pictures waiting for a grid's next paint: each pane's pictures are drawn in order, one a
// paint, nothing but the oldest of a backlog is lost, and the paint comes sooner while a pane
// has pictures waiting behind another.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/core/ZoPanePictureQueue.h"

namespace {

using zo::core::ZoPanePictureQueue;

ZoPixelBufferRef picture(int tag) {
  auto b = std::make_shared<ZoPixelBuffer>();
  b->width = tag;  // tells the pictures apart
  return b;
}

// One pane fed a script: 'o' offers a new picture, 'a' offers the last one again, 'p' is a paint.
// Gives the pictures each paint took ('-' for none), and the interval asked for after each step.
struct Outcome {
  std::string taken, intervals;
  uint64_t dropped = 0;
};

Outcome play(const std::string& script) {
  ZoPanePictureQueue q;
  q.resize(1);
  Outcome r;
  int next = 0;
  ZoPixelBufferRef last;
  for (char c : script) {
    if (c == 'o') q.offer(0, last = picture(++next));
    if (c == 'a') q.offer(0, last);
    if (c == 'p') {
      ZoPixelBufferRef got = q.take(0);
      r.taken += got ? char('0' + got->width) : '-';
    }
    r.intervals += q.intervalMs() == ZoPanePictureQueue::kCatchUpIntervalMs ? 'c' : '.';
  }
  r.dropped = q.dropped();
  EXPECT_EQ(q.dropped(0), r.dropped) << script;
  return r;
}

TEST(PanePictureQueue, DrawsEachPanesPicturesInOrderOneAPaint) {
  struct Case {
    const char* name;
    const char* script;
    const char* taken;
    const char* intervals;
    uint64_t dropped;
  } cases[] = {
      {"one picture a paint", "opopop", "123", "......", 0},
      {"two together: both drawn, the second a paint later, sooner", "oopp", "12", ".c..", 0},
      {"three together: the oldest goes", "ooopp", "23", ".cc..", 1},
      {"a paint without a new picture takes none", "opp", "1-", "...", 0},
      {"the same picture again is not new", "oapa", "1", "....", 0},
  };
  for (const Case& c : cases) {
    const Outcome r = play(c.script);
    EXPECT_EQ(r.taken, c.taken) << c.name;
    EXPECT_EQ(r.intervals, c.intervals) << c.name;
    EXPECT_EQ(r.dropped, c.dropped) << c.name;
  }
}

TEST(PanePictureQueue, PanesKeepTheirOwnPicturesAndDropForgetsThem) {
  ZoPanePictureQueue q;
  q.resize(3);
  EXPECT_FALSE(q.offer(3, picture(1)));  // no such pane
  EXPECT_FALSE(q.offer(0, nullptr));
  EXPECT_FALSE(q.waiting());
  const ZoPixelBufferRef a = picture(1), b = picture(2);
  EXPECT_TRUE(q.offer(0, a));
  EXPECT_TRUE(q.offer(2, b));
  EXPECT_TRUE(q.hasWaiting(2));
  EXPECT_FALSE(q.hasWaiting(1));
  EXPECT_EQ(q.take(2), b);
  EXPECT_EQ(q.take(1), nullptr);
  q.drop(0);
  EXPECT_FALSE(q.waiting());
  EXPECT_TRUE(q.offer(0, a));  // after a drop the pane's last picture is new again
  q.resize(1);
  EXPECT_EQ(q.take(0), a);
  EXPECT_EQ(q.take(2), nullptr);  // gone with its pane
}

// A surface that stops painting keeps each pane's newest picture only.
TEST(PanePictureQueue, TakeNewestLetsTheOlderPicturesGo) {
  ZoPanePictureQueue q;
  q.resize(2);
  const ZoPixelBufferRef a = picture(1), b = picture(2);
  q.offer(0, a);
  q.offer(0, b);
  EXPECT_EQ(q.takeNewest(0), b);
  EXPECT_EQ(a.use_count(), 1);
  EXPECT_FALSE(q.waiting());
  EXPECT_EQ(q.dropped(), 1u);
  EXPECT_EQ(q.dropped(0), 1u);  // counted for its own pane
  EXPECT_EQ(q.dropped(1), 0u);
  EXPECT_EQ(q.dropped(2), 0u);
  EXPECT_EQ(q.takeNewest(1), nullptr);
  EXPECT_EQ(q.takeNewest(2), nullptr);
}

}  // namespace
