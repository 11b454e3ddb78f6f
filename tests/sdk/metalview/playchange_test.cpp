// The render hand-off: conversion, delivery to camera and player delegates, redelivery, sizes,
// stop, and delegate list changes while the render thread delivers.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sdk/metalview/ZoPlayChange.h"
#include "tests/platform/thread_wakeups.h"

namespace {

using namespace std::chrono_literals;

ZoCamera* const kCamera = reinterpret_cast<ZoCamera*>(0x1000);
ZoPlayer* const kPlayer = reinterpret_cast<ZoPlayer*>(0x2000);

struct Call {
  void* owner;
  ZoPixelBufferRef buffer;
  int width, height;
};

class Recorder : public CameraIOSessionProtocol {
 public:
  void CallBackVideo(ZoCamera* camera, const ZoPixelBufferRef& b, int w, int h) override {
    record({camera, b, w, h});
  }
  void CallBackLocalVideo(ZoPlayer* player, const ZoPixelBufferRef& b, int w, int h) override {
    record({player, b, w, h});
  }
  // Waits until at least n calls have arrived.
  bool waitFor(size_t n, std::chrono::milliseconds timeout = 30s) {
    std::unique_lock<std::mutex> g(m_);
    return cv_.wait_for(g, timeout, [&] { return calls_.size() >= n; });
  }
  std::vector<Call> calls() {
    std::lock_guard<std::mutex> g(m_);
    return calls_;
  }
  size_t count() {
    std::lock_guard<std::mutex> g(m_);
    return calls_.size();
  }

 private:
  void record(Call c) {
    std::lock_guard<std::mutex> g(m_);
    calls_.push_back(std::move(c));
    cv_.notify_all();
  }
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<Call> calls_;
};

// Keeps every distinct buffer it gets (redeliveries left out) until told to let the oldest go.
// It draws a camera's pictures at `drawn` when one is set.
class Keeper : public CameraIOSessionProtocol {
 public:
  void CallBackVideo(ZoCamera*, const ZoPixelBufferRef& b, int, int) override { keep(b); }
  ZoDrawnSize CallBackVideoDrawnSize(ZoCamera*) override { return {drawnWidth.load(), drawnHeight.load()}; }
  std::atomic<int> drawnWidth{-1}, drawnHeight{-1};
  void CallBackLocalVideo(ZoPlayer*, const ZoPixelBufferRef& b, int, int) override { keep(b); }
  bool waitFor(size_t n) {
    std::unique_lock<std::mutex> g(m_);
    return cv_.wait_for(g, 30s, [&] { return seen_.size() >= n; });
  }
  void letGo(size_t n) {
    std::lock_guard<std::mutex> g(m_);
    held_.erase(held_.begin(), held_.begin() + std::ptrdiff_t(std::min(n, held_.size())));
  }
  std::vector<int> seen() {
    std::lock_guard<std::mutex> g(m_);
    return seen_;
  }
  ZoPixelBufferRef newest() {
    std::lock_guard<std::mutex> g(m_);
    return held_.empty() ? nullptr : held_.back();
  }

 private:
  void keep(const ZoPixelBufferRef& b) {
    std::lock_guard<std::mutex> g(m_);
    if (!held_.empty() && held_.back() == b) return;  // a redelivery
    held_.push_back(b);
    seen_.push_back(b->luma()[0]);
    cv_.notify_all();
  }
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<ZoPixelBufferRef> held_;
  std::vector<int> seen_;
};

// A delegate that implements nothing.
class Silent : public CameraIOSessionProtocol {};

std::vector<uint8_t> flatPicture(int w, int h, uint8_t y, uint8_t cr, uint8_t cb) {
  std::vector<uint8_t> p(size_t(w) * h * 3 / 2);
  std::fill(p.begin(), p.begin() + size_t(w) * h, y);
  std::fill(p.begin() + size_t(w) * h, p.begin() + size_t(w) * h * 5 / 4, cr);
  std::fill(p.begin() + size_t(w) * h * 5 / 4, p.end(), cb);
  return p;
}

TEST(PlayChange, CameraDelegatesGetNv12InListOrderAndNewSizesGetNewBuffers) {
  Recorder a, b;
  Silent s;
  ZoPlayChange pc(kCamera);
  pc.setAddDelegate({&a, &s, &b});
  auto big = flatPicture(1280, 720, 0x40, 0x80, 0x10);
  pc.setYuvFrame(big.data(), 1280, 720);
  ASSERT_TRUE(a.waitFor(1));
  ASSERT_TRUE(b.waitFor(1));
  Call c = a.calls()[0];
  EXPECT_EQ(c.owner, kCamera);
  ASSERT_TRUE(c.buffer);
  EXPECT_EQ(c.buffer->width, 1280);
  EXPECT_EQ(c.buffer->height, 720);
  EXPECT_EQ(c.width, 1280);
  EXPECT_EQ(ZoPixelBufferBytesPerRow(*c.buffer, 1), 1280);
  EXPECT_EQ(c.buffer->luma()[0], 0x40);
  EXPECT_EQ(c.buffer->chroma()[0], 0x10);
  EXPECT_EQ(c.buffer->chroma()[1], 0x80);
  EXPECT_EQ(b.calls()[0].buffer, c.buffer);  // one buffer for the whole list

  auto small = flatPicture(640, 360, 0x41, 0x80, 0x10);
  pc.setYuvFrame(small.data(), 640, 360);
  for (int i = 0; i < 100; ++i) {
    auto calls = a.calls();
    if (calls.back().width == 640) break;
    a.waitFor(calls.size() + 1);
  }
  Call last = a.calls().back();
  ASSERT_TRUE(last.buffer);
  EXPECT_EQ(last.width, 640);
  EXPECT_EQ(last.buffer->width, 640);
  EXPECT_EQ(last.buffer->height, 360);
  EXPECT_EQ(last.buffer->data.size(), 640u * 360 * 3 / 2);
  // The 1280x720 buffer we still hold was not touched.
  EXPECT_EQ(c.buffer->luma()[0], 0x40);
}

TEST(PlayChange, PlayerDelegateAndRedeliveryOfTheLastPicture) {
  Recorder r;
  ZoPlayChange pc(kPlayer);
  pc.setDelegate(&r);
  auto p = flatPicture(32, 16, 1, 2, 3);
  pc.setYuvFrame(p.data(), 32, 16);
  // The held picture comes again while nothing new arrives (about every 0.2 s).
  ASSERT_TRUE(r.waitFor(3, 30s));
  auto calls = r.calls();
  EXPECT_EQ(calls[0].owner, kPlayer);
  EXPECT_EQ(pc.convertedCount(), 1u);  // converted once, handed on again
  EXPECT_EQ(calls[2].buffer, calls[0].buffer);
}

using zo::test::wakeupsOfThreads;

// A hand-off that never had a picture has nothing to redeliver: its render thread sleeps until one
// comes. Counted over the redeliveries of a second hand-off that holds a picture.
TEST(PlayChange, TheRenderThreadSleepsUntilTheFirstPicture) {
  Recorder idleRecorder, busy;
  ZoPlayChange idle(kPlayer);
  idle.setDelegate(&idleRecorder);
  auto idleThreads = wakeupsOfThreads("zo-render");
  // The thread names itself once it runs.
  for (auto until = std::chrono::steady_clock::now() + 30s;
       idleThreads.empty() && std::chrono::steady_clock::now() < until;
       idleThreads = wakeupsOfThreads("zo-render"))
    std::this_thread::yield();
  ASSERT_EQ(idleThreads.size(), 1u);
  const std::string idleTid = idleThreads.begin()->first;
  ZoPlayChange held(kPlayer);
  held.setDelegate(&busy);
  auto p = flatPicture(16, 16, 1, 2, 3);
  held.setYuvFrame(p.data(), 16, 16);
  ASSERT_TRUE(busy.waitFor(1, 30s));
  const long before = wakeupsOfThreads("zo-render")[idleTid];
  ASSERT_TRUE(busy.waitFor(6, 30s));  // five redeliveries, about a second
  EXPECT_LE(wakeupsOfThreads("zo-render")[idleTid] - before, 1);
  // The first picture still wakes it at once.
  idle.setYuvFrame(p.data(), 16, 16);
  EXPECT_TRUE(idleRecorder.waitFor(1, 30s));
}

TEST(PlayChange, HeldBuffersAreNeverRewritten) {
  // A receiver that keeps every buffer: the pool runs out and pictures wait, instead of being
  // written into a buffer somebody draws.
  Recorder r;
  ZoPlayChange pc(kPlayer);
  pc.setDelegate(&r);
  std::vector<ZoPixelBufferRef> held;
  for (int i = 0; i < 12; ++i) {
    auto p = flatPicture(16, 16, uint8_t(i), 0x80, 0x80);
    pc.setYuvFrame(p.data(), 16, 16);
    r.waitFor(size_t(i + 1), 60ms);
  }
  std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(r.waitFor(1, 30s));  // a loaded machine may not have delivered within the waits above
  auto calls = r.calls();
  ASSERT_FALSE(calls.empty());
  // Every delivered buffer still holds the picture it was delivered with: the first delivery of
  // a buffer fixes its content for as long as anybody holds it.
  std::vector<std::pair<const ZoPixelBuffer*, uint8_t>> seen;
  for (auto& c : calls) {
    ASSERT_TRUE(c.buffer);
    for (auto& s : seen) {
      if (s.first == c.buffer.get()) {
        EXPECT_EQ(s.second, c.buffer->luma()[0]);
      }
    }
    seen.push_back({c.buffer.get(), c.buffer->luma()[0]});
  }
}

// While receivers hold every buffer, a picture that waits for one does not keep the render thread
// busy: it looks again a few milliseconds later, or as soon as a newer picture comes.
TEST(PlayChange, APictureWaitingForABufferDoesNotSpinTheRenderThread) {
  Recorder r;
  ZoPlayChange pc(kPlayer);
  pc.setDelegate(&r);
  auto p = flatPicture(16, 16, 1, 0x80, 0x80);
  // The receiver keeps every picture it gets: after the pool's four, the fifth has no buffer.
  const auto soon = [](const std::function<bool()>& done) {
    for (auto until = std::chrono::steady_clock::now() + 30s;
         !done() && std::chrono::steady_clock::now() < until;)
      std::this_thread::yield();
    return done();
  };
  for (uint64_t i = 1; i <= 4; ++i) {
    pc.setYuvFrame(p.data(), 16, 16);
    ASSERT_TRUE(soon([&] { return pc.convertedCount() == i; }));
  }
  pc.setYuvFrame(p.data(), 16, 16);
  ASSERT_TRUE(soon([&] { return pc.starvedCount() > 0; }));
  const uint64_t before = pc.starvedCount();
  std::this_thread::sleep_for(100ms);  // a span to count the looks in, not a wait for an event
  // A look every 5 ms makes about 20; a spinning thread makes many thousands.
  EXPECT_LT(pc.starvedCount() - before, 60u);
  EXPECT_EQ(pc.convertedCount(), 4u);
}

// Pictures that come while the render thread is busy wait for it, oldest first, up to the owner's
// number; one more lets the oldest go. A camera keeps two (two pictures of one send cycle decoded
// back to back), a player one.
TEST(PlayChange, PicturesThatComeWhileTheRenderThreadIsBusyWaitInOrder) {
  struct Case {
    const char* owner;
    bool camera;
    std::vector<int> delivered;  // the pictures' luma values, in order, redeliveries left out
    uint64_t dropped;
  };
  const Case cases[] = {{"camera", true, {0, 2, 3}, 1}, {"player", false, {0, 3}, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.owner);
    // A delegate that holds the render thread in its first call until released.
    class Blocking : public Recorder {
     public:
      void CallBackVideo(ZoCamera* camera, const ZoPixelBufferRef& b, int w, int h) override {
        Recorder::CallBackVideo(camera, b, w, h);
        hold();
      }
      void CallBackLocalVideo(ZoPlayer* player, const ZoPixelBufferRef& b, int w, int h) override {
        Recorder::CallBackLocalVideo(player, b, w, h);
        hold();
      }
      void release() {
        std::lock_guard<std::mutex> g(m_);
        released_ = true;
        cv_.notify_all();
      }

     private:
      void hold() {
        std::unique_lock<std::mutex> g(m_);
        cv_.wait(g, [&] { return released_; });
      }
      std::mutex m_;
      std::condition_variable cv_;
      bool released_ = false;
    } r;
    auto made = c.camera ? std::make_unique<ZoPlayChange>(kCamera) : std::make_unique<ZoPlayChange>(kPlayer);
    ZoPlayChange& pc = *made;
    if (c.camera)
      pc.setAddDelegate({&r});
    else
      pc.setDelegate(&r);
    auto picture = [](int k) { return flatPicture(16, 16, uint8_t(k), 0x80, 0x80); };
    pc.setYuvFrame(picture(0).data(), 16, 16);
    ASSERT_TRUE(r.waitFor(1));  // the render thread now waits in the delegate
    for (int k = 1; k <= 3; ++k) pc.setYuvFrame(picture(k).data(), 16, 16);
    r.release();
    ASSERT_TRUE(r.waitFor(c.delivered.size()));
    for (auto until = std::chrono::steady_clock::now() + 30s;
         pc.convertedCount() < c.delivered.size() && std::chrono::steady_clock::now() < until;)
      r.waitFor(r.count() + 1, 50ms);
    pc.clearFrame();
    std::vector<int> seen;
    for (const Call& call : r.calls())
      if (seen.empty() || seen.back() != call.buffer->luma()[0]) seen.push_back(call.buffer->luma()[0]);
    EXPECT_EQ(seen, c.delivered);
    EXPECT_EQ(pc.droppedCount(), c.dropped);
    EXPECT_EQ(pc.convertedCount(), c.delivered.size());
  }
}

// A picture that found every buffer held waits as a copy; pictures that come after it and find a
// free buffer are converted at once, yet all are handed on in the order they came, each with its
// own content.
TEST(PlayChange, CopiesAndPicturesConvertedAtOnceKeepTheirOrder) {
  Keeper keeper;
  ZoPlayChange pc(kCamera);
  pc.setAddDelegate({&keeper});
  auto picture = [](int k) { return flatPicture(16, 16, uint8_t(10 + k), 0x80, 0x80); };
  for (int k = 0; k < 4; ++k) {
    pc.setYuvFrame(picture(k).data(), 16, 16);
    ASSERT_TRUE(keeper.waitFor(size_t(k) + 1));
  }
  // All four pooled buffers are held: the next picture waits as a copy.
  pc.setYuvFrame(picture(4).data(), 16, 16);
  for (auto until = std::chrono::steady_clock::now() + 30s;
       pc.starvedCount() == 0 && std::chrono::steady_clock::now() < until;)
    std::this_thread::yield();
  ASSERT_GT(pc.starvedCount(), 0u);
  // Two buffers free up; the next picture comes at once, most likely before the render thread
  // looks again, and takes one of them.
  keeper.letGo(2);
  pc.setYuvFrame(picture(5).data(), 16, 16);
  ASSERT_TRUE(keeper.waitFor(6));
  pc.clearFrame();
  EXPECT_EQ(keeper.seen(), (std::vector<int>{10, 11, 12, 13, 14, 15}));
  EXPECT_EQ(pc.convertedCount(), 6u);
  EXPECT_EQ(pc.droppedCount(), 0u);
}

// A picture handed in as planes with rows longer than the picture (as a decoder keeps them) is the
// same NV12 picture as the one handed in whole, whether a buffer was free for it at once or it
// waited as a copy. Odd sizes and rows shorter than the picture are not taken as planes.
TEST(PlayChange, PlanesWithLongerRowsMakeTheSamePictureAsTheWholeOne) {
  const int w = 16, h = 8, pad = 16;
  std::vector<uint8_t> whole(size_t(w) * h * 3 / 2);
  for (size_t i = 0; i < whole.size(); ++i) whole[i] = uint8_t(i * 7 + 3);
  // The same samples as planes: luma, Cb, Cr, with junk after every row.
  const uint8_t* cr = whole.data() + w * h;
  const uint8_t* cb = cr + (w / 2) * (h / 2);
  std::vector<uint8_t> y((w + pad) * h, 0xAA), u((w / 2 + pad) * (h / 2), 0xBB),
      v((w / 2 + pad) * (h / 2), 0xCC);
  for (int r = 0; r < h; ++r) std::copy_n(whole.data() + r * w, w, y.data() + r * (w + pad));
  for (int r = 0; r < h / 2; ++r) {
    std::copy_n(cb + r * (w / 2), w / 2, u.data() + r * (w / 2 + pad));
    std::copy_n(cr + r * (w / 2), w / 2, v.data() + r * (w / 2 + pad));
  }
  const uint8_t* planes[3] = {y.data(), u.data(), v.data()};
  const int strides[3] = {w + pad, w / 2 + pad, w / 2 + pad};

  Keeper reference;
  {
    ZoPlayChange pc(kPlayer);
    pc.setDelegate(&reference);
    pc.setYuvFrame(whole.data(), w, h);
    ASSERT_TRUE(reference.waitFor(1));
  }
  const std::vector<uint8_t> expected = reference.newest()->data;

  for (bool wait : {false, true}) {
    SCOPED_TRACE(wait ? "waited as a copy" : "converted at once");
    Keeper keeper;
    ZoPlayChange pc(kPlayer);
    pc.setDelegate(&keeper);
    size_t before = 0;
    if (wait) {
      // The receiver keeps the pool's four buffers: the planes find none free.
      const auto other = flatPicture(w, h, 1, 0x80, 0x80);
      for (before = 1; before <= 4; ++before) {
        pc.setYuvFrame(other.data(), w, h);
        ASSERT_TRUE(keeper.waitFor(before));
      }
      before = 4;
    }
    ASSERT_TRUE(pc.setYuvPlanes(planes, strides, w, h));
    if (wait) {
      for (auto until = std::chrono::steady_clock::now() + 30s;
           pc.starvedCount() == 0 && std::chrono::steady_clock::now() < until;)
        std::this_thread::yield();
      ASSERT_GT(pc.starvedCount(), 0u);
      keeper.letGo(1);
    }
    ASSERT_TRUE(keeper.waitFor(before + 1));
    pc.clearFrame();
    EXPECT_EQ(keeper.newest()->data, expected);
  }
  ZoPlayChange pc(kPlayer);
  EXPECT_FALSE(pc.setYuvPlanes(planes, strides, w - 1, h));
  EXPECT_FALSE(pc.setYuvPlanes(planes, strides, w, h - 1));
  const int narrow[3] = {w - 1, w / 2, w / 2};
  EXPECT_FALSE(pc.setYuvPlanes(planes, narrow, w, h));
}

TEST(PlayChange, ShrinkFactorKeepsThePictureAsLargeAsItIsDrawn) {
  struct Case {
    int width, height;
    ZoDrawnSize drawn;
    int factor;
  } cases[] = {
      {1280, 720, {254, 140}, 4}, {1280, 720, {320, 180}, 4},  {1280, 720, {321, 180}, 2},
      {1280, 720, {100, 50}, 8},  {1280, 720, {1000, 562}, 1}, {1920, 1080, {150, 84}, 4},
      {640, 360, {165, 93}, 2},   {704, 576, {170, 130}, 4},   {1282, 720, {100, 50}, 1},
      {1280, 720, {0, 0}, 1},     {1280, 720, {-1, -1}, 1},    {0, 720, {10, 10}, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ZoPlayChange::shrinkFactor(c.width, c.height, c.drawn), c.factor)
        << c.width << "x" << c.height << " drawn at " << c.drawn.width << "x" << c.drawn.height;
}

// A camera whose delegates draw its pictures small gets them made smaller, each sample the mean
// of its block, whether converted at once or waiting as a copy; a delegate that draws them at any
// size, or none that says how large it draws, keeps them whole. A player's pictures likewise.
TEST(PlayChange, PicturesDrawnSmallAreMadeSmallerFromBlockMeans) {
  // 64 x 32, every 4 x 4 block of each plane of one value; rows padded as a decoder's.
  const int w = 64, h = 32, f = 4, pad = 8;
  auto lumaOf = [](int bx, int by) { return uint8_t(20 + bx + 16 * by); };
  auto cbOf = [](int bx, int by) { return uint8_t(60 + bx + 16 * by); };
  auto crOf = [](int bx, int by) { return uint8_t(200 - bx - 16 * by); };
  std::vector<uint8_t> y(size_t(w + pad) * h), u(size_t(w / 2 + pad) * (h / 2)), v(u.size());
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) y[size_t(r) * (w + pad) + c] = lumaOf(c / f, r / f);
  for (int r = 0; r < h / 2; ++r)
    for (int c = 0; c < w / 2; ++c) {
      u[size_t(r) * (w / 2 + pad) + c] = cbOf(c / f, r / f);
      v[size_t(r) * (w / 2 + pad) + c] = crOf(c / f, r / f);
    }
  const uint8_t* planes[3] = {y.data(), u.data(), v.data()};
  const int strides[3] = {w + pad, w / 2 + pad, w / 2 + pad};
  auto isTheSmallerPicture = [&](const ZoPixelBufferRef& b) {
    if (!b || b->width != w / f || b->height != h / f || b->fullWidth() != w || b->fullHeight() != h ||
        !b->madeSmaller())
      return false;
    for (int r = 0; r < h / f; ++r)
      for (int c = 0; c < w / f; ++c)
        if (b->luma()[size_t(r) * (w / f) + c] != lumaOf(c, r)) return false;
    for (int r = 0; r < h / f / 2; ++r)
      for (int c = 0; c < w / f / 2; ++c) {
        const uint8_t* pair = b->chroma() + size_t(r) * (w / f) + 2 * c;
        if (pair[0] != cbOf(c, r) || pair[1] != crOf(c, r)) return false;
      }
    return true;
  };

  Keeper drawer;
  drawer.drawnWidth = 16;
  drawer.drawnHeight = 8;
  Silent silent;  // says nothing of sizes: does not hold the pictures whole
  ZoPlayChange pc(kCamera);
  pc.setAddDelegate({&silent, &drawer});
  // The sizes are learnt at a delivery: the first picture comes whole, the next ones smaller.
  ASSERT_TRUE(pc.setYuvPlanes(planes, strides, w, h));
  ASSERT_TRUE(drawer.waitFor(1));
  EXPECT_EQ(drawer.newest()->width, w);
  EXPECT_FALSE(drawer.newest()->madeSmaller());
  for (size_t k = 2; k <= 5; ++k) {
    ASSERT_TRUE(pc.setYuvPlanes(planes, strides, w, h));
    ASSERT_TRUE(drawer.waitFor(k));
    EXPECT_TRUE(isTheSmallerPicture(drawer.newest())) << "picture " << k;
  }
  // The four buffers of the smaller size are held: the next waits as a copy.
  ASSERT_TRUE(pc.setYuvPlanes(planes, strides, w, h));
  for (auto until = std::chrono::steady_clock::now() + 30s;
       pc.starvedCount() == 0 && std::chrono::steady_clock::now() < until;)
    std::this_thread::yield();
  ASSERT_GT(pc.starvedCount(), 0u);
  drawer.letGo(5);
  ASSERT_TRUE(drawer.waitFor(6));
  EXPECT_TRUE(isTheSmallerPicture(drawer.newest())) << "the copy";

  // Another delegate draws at any size: whole pictures again, from the picture after the next
  // delivery.
  Keeper whole;
  whole.drawnWidth = 0;
  whole.drawnHeight = 0;
  pc.setAddDelegate({&silent, &drawer, &whole});
  ASSERT_TRUE(pc.setYuvPlanes(planes, strides, w, h));
  ASSERT_TRUE(whole.waitFor(1));
  ASSERT_TRUE(pc.setYuvPlanes(planes, strides, w, h));
  ASSERT_TRUE(whole.waitFor(2));
  EXPECT_EQ(whole.newest()->width, w);
  EXPECT_FALSE(whole.newest()->madeSmaller());
  pc.clearFrame();

  // A player's delegate draws small too: the whole picture (luma, Cr, Cb) is made smaller the same.
  std::vector<uint8_t> yv12;
  for (int r = 0; r < h; ++r)
    yv12.insert(yv12.end(), &y[size_t(r) * (w + pad)], &y[size_t(r) * (w + pad)] + w);
  for (const auto* chroma : {&v, &u})
    for (int r = 0; r < h / 2; ++r)
      yv12.insert(yv12.end(), &(*chroma)[size_t(r) * (w / 2 + pad)],
                  &(*chroma)[size_t(r) * (w / 2 + pad)] + w / 2);
  Keeper pane;
  pane.drawnWidth = 16;
  pane.drawnHeight = 8;
  ZoPlayChange player(kPlayer);
  player.setDelegate(&pane);
  player.setYuvFrame(yv12.data(), w, h);
  ASSERT_TRUE(pane.waitFor(1));
  player.setYuvFrame(yv12.data(), w, h);
  ASSERT_TRUE(pane.waitFor(2));
  EXPECT_TRUE(isTheSmallerPicture(pane.newest())) << "the player's";
  player.clearFrame();
}

TEST(PlayChange, NothingIsDeliveredAfterClearFrame) {
  Recorder r;
  ZoPlayChange pc(kCamera);
  pc.setAddDelegate({&r});
  auto p = flatPicture(16, 16, 9, 9, 9);
  pc.setYuvFrame(p.data(), 16, 16);
  ASSERT_TRUE(r.waitFor(1));
  pc.clearFrame();
  EXPECT_FALSE(pc.isRunningRenderThread());
  size_t n = r.count();
  pc.setYuvFrame(p.data(), 16, 16);
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(r.count(), n);
}

TEST(PlayChange, RemovingAnUnknownDelegateStillClearsThePlayerDelegate) {
  Recorder r, other;
  ZoPlayChange pc(kPlayer);
  pc.setDelegate(&r);
  pc.setRemDelegate(&other);
  auto p = flatPicture(16, 16, 9, 9, 9);
  pc.setYuvFrame(p.data(), 16, 16);
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(r.count(), 0u);
}

TEST(PlayChange, RefusesPicturesOfImpossibleSizes) {
  Recorder r;
  ZoPlayChange pc(kCamera);
  pc.setAddDelegate({&r});
  uint8_t b[16] = {};
  pc.setYuvFrame(b, 0, 16);
  pc.setYuvFrame(b, 5001, 2);
  pc.setYuvFrame(nullptr, 16, 16);
  std::this_thread::sleep_for(250ms);
  EXPECT_EQ(r.count(), 0u);
}

// Delegates come and go on another thread while pictures are delivered. A removed delegate is
// destroyed right after setRemDelegate returns: any later call would touch freed memory.
TEST(PlayChange, DelegatesAddedAndRemovedDuringDelivery) {
  Recorder keeper;  // outlives the hand-off
  ZoPlayChange pc(kCamera);
  std::atomic<bool> stop{false};
  auto p = flatPicture(64, 32, 5, 6, 7);
  std::thread feeder([&] {
    while (!stop) {
      pc.setYuvFrame(p.data(), 64, 32);
      std::this_thread::sleep_for(1ms);
    }
  });
  size_t total = 0;
  for (int i = 0; i < 200; ++i) {
    auto d = std::make_unique<Recorder>();
    pc.setAddDelegate({&keeper, d.get()});
    std::this_thread::sleep_for(std::chrono::microseconds(200 * (i % 5)));
    pc.setRemDelegate(d.get());
    total += d->count();
    d.reset();
  }
  stop = true;
  feeder.join();
  EXPECT_GT(keeper.count(), 0u);
  (void)total;
}

}  // namespace
