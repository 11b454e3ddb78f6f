// The pane slot between a camera's render thread and the main queue: however fast pictures come
// and however slow the draw, at most one draw waits, pictures are drawn in order, and the newest
// picture is the one drawn last. A slot that keeps two hands both to one draw, oldest first.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/core/ZoPaneSlot.h"

namespace {

using zo::core::ZoPaneSlot;
using Task = std::function<void()>;

// A main queue run by the test thread; it notes the longest it has been.
class TestMainQueue {
 public:
  void post(Task task) {
    std::lock_guard<std::mutex> g(m_);
    tasks_.push_back(std::move(task));
    longest_ = std::max(longest_, tasks_.size());
    cv_.notify_all();
  }
  // Runs tasks until `done` holds with nothing queued.
  void runUntil(const std::function<bool()>& done) {
    for (;;) {
      Task task;
      {
        std::unique_lock<std::mutex> g(m_);
        cv_.wait_for(g, std::chrono::milliseconds(50), [&] { return !tasks_.empty(); });
        if (tasks_.empty()) {
          if (done()) return;
          continue;
        }
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
    }
  }
  size_t longest() {
    std::lock_guard<std::mutex> g(m_);
    return longest_;
  }
  size_t size() {
    std::lock_guard<std::mutex> g(m_);
    return tasks_.size();
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<Task> tasks_;
  size_t longest_ = 0;
};

ZoPixelBufferRef picture(int id) {
  auto p = std::make_shared<ZoPixelBuffer>();
  p->width = id;  // the picture's number
  return p;
}

TEST(PaneSlot, AThousandPicturesToASlowDrawLeaveOneDrawWaitingAndDrawTheNewestLast) {
  for (size_t keep : {1u, 2u}) {
    SCOPED_TRACE("keeping " + std::to_string(keep));
    TestMainQueue main;
    std::vector<int> drawn;  // main thread only
    auto slot = ZoPaneSlot::make([&](Task t) { main.post(std::move(t)); },
                                 [&](const ZoPixelBufferRef& p) {
                                   drawn.push_back(p->width);
                                   // A draw far slower than the pictures come.
                                   std::this_thread::sleep_for(std::chrono::microseconds(500));
                                 },
                                 keep);
    constexpr int kPictures = 1000;
    std::atomic<bool> rendered{false};
    std::thread render([&] {
      for (int i = 0; i < kPictures; ++i) slot->offer(picture(i));
      rendered = true;
    });
    main.runUntil([&] { return rendered.load() && !slot->drawPending(); });
    render.join();

    EXPECT_LE(main.longest(), 1u) << "more than one draw waited";
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(drawn.back(), kPictures - 1);
    for (size_t i = 1; i < drawn.size(); ++i) ASSERT_LT(drawn[i - 1], drawn[i]) << "drawn out of order";
    EXPECT_EQ(slot->replaced() + drawn.size(), uint64_t(kPictures));
  }
}

// Pictures that come while the main thread is busy: a slot keeping one draws the last of them, a
// slot keeping two the last two in order, and a draw with nothing more behind it draws alone. The
// newest picture offered again (the camera redelivers it while idle) pushes nothing out.
TEST(PaneSlot, OneDrawHandsOverTheKeptPicturesOldestFirst) {
  struct Case {
    size_t keep;
    std::vector<int> drawn;
    uint64_t replaced;
  };
  for (const Case& c : {Case{1, {3, 4}, 2}, Case{2, {2, 3, 4}, 1}, Case{0, {3, 4}, 2}}) {
    SCOPED_TRACE("keeping " + std::to_string(c.keep));
    TestMainQueue main;
    std::vector<int> drawn;
    auto slot = ZoPaneSlot::make([&](Task t) { main.post(std::move(t)); },
                                 [&](const ZoPixelBufferRef& p) { drawn.push_back(p->width); }, c.keep);
    const ZoPixelBufferRef third = picture(3);
    for (const ZoPixelBufferRef& p : {picture(1), picture(2), third}) slot->offer(p);
    slot->offer(third);  // offered again while it waits: nothing new
    EXPECT_EQ(main.size(), 1u);
    main.runUntil([] { return true; });
    slot->offer(picture(4));
    main.runUntil([] { return true; });
    EXPECT_EQ(drawn, c.drawn);
    EXPECT_EQ(slot->replaced(), c.replaced);
  }
}

TEST(PaneSlot, ClearedClosedOrDestroyedSlotsDrawNothing) {
  TestMainQueue main;
  int draws = 0;
  auto post = [&](Task t) { main.post(std::move(t)); };
  auto count = [&](const ZoPixelBufferRef&) { ++draws; };

  auto cleared = ZoPaneSlot::make(post, count);
  cleared->offer(picture(1));
  cleared->clear();  // the pane changed camera before the draw ran
  auto closed = ZoPaneSlot::make(post, count);
  closed->offer(picture(2));
  closed->close();
  closed->offer(picture(3));
  auto gone = ZoPaneSlot::make(post, count);
  gone->offer(picture(4));
  gone.reset();
  EXPECT_EQ(main.size(), 3u);
  main.runUntil([] { return true; });
  EXPECT_EQ(draws, 0);

  // A cleared slot draws again once a new picture comes.
  cleared->offer(picture(5));
  main.runUntil([] { return true; });
  EXPECT_EQ(draws, 1);
}

}  // namespace
