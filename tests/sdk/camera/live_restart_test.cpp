// Live view stopped and started again while the camera's replies to the earlier start are still on
// their way: the new start drains the channel and returns even while the camera keeps sending,
// a reply that answers the stopped start asks for no stream, only one reader takes the live
// channel at a time, and the stream of the new start comes.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>

#include "platform/dispatch.h"
#include "sdk/control/ZoFraming.h"
#include "tests/sdk/camera/camera_test_util.h"
#include "tests/wait_until.h"

namespace {

using namespace std::chrono_literals;
using zo::test::waitUntil;
const std::string kUid = "LIVR-000001-ABCDE";
constexpr int kCmdLiveStart = 0x1001, kCmdLiveStop = 0x1002;

// The in-memory stack with test handles: the camera's replies (channel 0 from the device end) can
// be held back and let through in order; the client's reads of the live channel are watched (how
// many began, and how many ran at once) and can be kept waiting at a gate before they read.
class WatchedStack : public ZoMemoryStack {
 public:
  void holdReplies() {
    std::lock_guard<std::mutex> g(m_);
    holding_ = true;
  }
  // Lets the first `n` held replies through, in order, and goes on holding; with n < 0 lets all
  // through and stops holding.
  void release(int n = -1) {
    std::vector<std::pair<int, std::vector<uint8_t>>> out;
    {
      std::lock_guard<std::mutex> g(m_);
      while (!held_.empty() && n-- != 0) {
        out.push_back(std::move(held_.front()));
        held_.erase(held_.begin());
      }
      if (n < 0) holding_ = false;
    }
    for (auto& [handle, bytes] : out) ZoMemoryStack::write(handle, 0, bytes.data(), int(bytes.size()));
  }
  size_t heldCount() {
    std::lock_guard<std::mutex> g(m_);
    return held_.size();
  }
  int liveReadsBegun() {
    std::lock_guard<std::mutex> g(m_);
    return readsBegun_;
  }
  int mostLiveReadersAtOnce() {
    std::lock_guard<std::mutex> g(m_);
    return mostAtOnce_;
  }
  void setLiveGate(bool open) {
    std::lock_guard<std::mutex> g(m_);
    gateOpen_ = open;
    cv_.notify_all();
  }
  bool waitLiveReadsBegun(int n, std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> g(m_);
    return cv_.wait_for(g, limit, [&] { return readsBegun_ >= n; });
  }

  int write(int handle, int channel, const uint8_t* data, int length) override {
    if (handle >= kDeviceHandleOffset && channel == 0 && length > 0) {
      std::lock_guard<std::mutex> g(m_);
      if (holding_) {
        held_.emplace_back(handle, std::vector<uint8_t>(data, data + length));
        return length;
      }
    }
    return ZoMemoryStack::write(handle, channel, data, length);
  }
  int read(int handle, int channel, uint8_t* buffer, int* length, uint32_t timeoutMs) override {
    bool watched = handle < kDeviceHandleOffset && channel == kZoChannelLive;
    if (watched) {
      std::unique_lock<std::mutex> g(m_);
      ++readsBegun_;
      mostAtOnce_ = std::max(mostAtOnce_, ++readersNow_);
      cv_.notify_all();
      cv_.wait(g, [&] { return gateOpen_; });
    }
    int r = ZoMemoryStack::read(handle, channel, buffer, length, timeoutMs);
    if (watched) {
      std::lock_guard<std::mutex> g(m_);
      --readersNow_;
    }
    return r;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool holding_ = false, gateOpen_ = true;
  std::vector<std::pair<int, std::vector<uint8_t>>> held_;
  int readsBegun_ = 0, readersNow_ = 0, mostAtOnce_ = 0;
};

// A camera streaming stream-size frames at 200 a second (nothing for a decoder to parse) behind
// the watched stack, and a logged-in client.
class LiveRestart : public ::testing::Test {
 protected:
  void SetUp() override {
    zo::dispatch::setMainThread();
    seedPrefix("LIVR", 1, 1);
    config_.uid = kUid;
    config_.pass = "123";
    config_.liveFps = 200;
    config_.liveSizeChangeEvery = 1;
    peer_ = std::make_unique<ZoCameraPeer>(stack_, config_, &stats_);
    stack_.setAcceptHandler([this](const std::string&, int device) {
      std::lock_guard<std::mutex> g(threadsMutex_);
      device_ = device;
      threads_.emplace_back([this, device] { peer_->serve(device, stop_); });
    });
    ZoP2P_SetStack(kZoTransportNative, &stack_);
    cam_ = std::make_unique<ZoCamera>(kUid, "admin", "123");
    cam_->registerIOSessionDelegate(&rec_);
    cam_->connect();
    ASSERT_TRUE(rec_.waitFor(ZO_CONNECT_LOGGED_IN, 10s));
  }
  void TearDown() override {
    stack_.release();
    stack_.setLiveGate(true);
    if (cam_) {
      cam_->stopLiveShow();
      cam_->disconnect();
      zo::dispatch::runMainUntil([] { return false; }, 50ms);
      cam_.reset();
    }
    stop_ = true;
    ZoP2P_SetStack(kZoTransportNative, nullptr);
    std::lock_guard<std::mutex> g(threadsMutex_);
    for (auto& t : threads_) t.join();
  }
  int commands(int id) {
    auto counts = peer_->commandCounts();
    auto it = counts.find(id);
    return it == counts.end() ? 0 : it->second;
  }
  size_t videoParams() { return peer_->videoParams().size(); }
  int repliesTaken(int id) {
    int n = 0;
    for (const auto& r : rec_.replies()) n += r.type == id;
    return n;
  }
  int streamInfoFrames() {
    int n = 0;
    for (const auto& r : rec_.replies()) n += r.type == int(kZoFrameMagicInfo);
    return n;
  }

  WatchedStack stack_;
  ZoCameraPeerConfig config_;
  ZoCameraPeerStats stats_;
  std::unique_ptr<ZoCameraPeer> peer_;
  std::atomic<bool> stop_{false};
  std::atomic<int> device_{-1};  // the device end of the last session opened
  std::mutex threadsMutex_;
  std::vector<std::thread> threads_;
  StateRecorder rec_;
  std::unique_ptr<ZoCamera> cam_;
};

// Which reply of the stopped start is still on its way when the next start begins.
struct HeldCase {
  const char* name;
  bool liveStartSent;  // the set-video reply came and the live start went out before the stop
  int liveStarts;      // live start requests the camera sees in all: the warm-up's, then these
};

class LiveRestartHeld : public LiveRestart, public ::testing::WithParamInterface<HeldCase> {};

TEST_P(LiveRestartHeld, AnEarlierStartsReplyStartsNothing) {
  const HeldCase& c = GetParam();
  // A first start and stop, so that the next starts drain the channel.
  cam_->startLiveShow(0);
  ASSERT_TRUE(waitUntil([&] { return streamInfoFrames() > 0; }, 10s, 2ms)) << "the warm-up stream";
  cam_->stopLiveShow();
  ASSERT_TRUE(waitUntil([&] { return repliesTaken(kCmdLiveStop) == 1; }, 10s, 2ms));

  // The start to be stopped: its replies are held from the set-video reply on (with
  // liveStartSent, from the live start reply on).
  stack_.holdReplies();
  cam_->startLiveShow(0);
  ASSERT_TRUE(waitUntil([&] { return videoParams() == 2 && stack_.heldCount() == 1; }, 10s, 2ms))
      << stack_.heldCount();
  if (c.liveStartSent) {
    stack_.release(1);
    ASSERT_TRUE(waitUntil([&] { return commands(kCmdLiveStart) == 2 && stack_.heldCount() == 1; }, 10s, 2ms));
  }
  cam_->stopLiveShow();
  ASSERT_TRUE(waitUntil([&] { return commands(kCmdLiveStop) == 2 && stack_.heldCount() == 2; }, 10s, 2ms));

  // The next start: its drain waits at the gate in its first read while the stopped start's
  // replies come and are handled (the stop's reply, the last of them, reaches the delegates).
  stack_.setLiveGate(false);
  int readsBefore = stack_.liveReadsBegun();
  auto started = std::async(std::launch::async, [&] { cam_->startLiveShow(0); });
  ASSERT_TRUE(stack_.waitLiveReadsBegun(readsBefore + 1, 10s)) << "the start drains the channel";
  stack_.release();
  ASSERT_TRUE(waitUntil([&] { return repliesTaken(kCmdLiveStop) == 2; }, 10s, 2ms));
  stack_.setLiveGate(true);
  bool returned = started.wait_for(20s) == std::future_status::ready;
  if (!returned) cam_->stopLiveShow();  // the camera falls quiet, so the drain can end
  started.wait();
  ASSERT_TRUE(returned) << "the start never came back from its drain";

  // The camera was asked for the stream once for this start, and it comes.
  ASSERT_TRUE(waitUntil([&] { return videoParams() == 3; }, 10s, 2ms));
  int infoBefore = streamInfoFrames();
  ASSERT_TRUE(waitUntil([&] { return commands(kCmdLiveStart) >= c.liveStarts; }, 10s, 2ms));
  EXPECT_TRUE(waitUntil([&] { return streamInfoFrames() >= infoBefore + 2; }, 10s, 2ms))
      << "the stream comes back";
  EXPECT_EQ(commands(kCmdLiveStart), c.liveStarts) << "a live start answered the stopped start";
  EXPECT_EQ(stack_.mostLiveReadersAtOnce(), 1) << "two threads read the live channel at once";
}

INSTANTIATE_TEST_SUITE_P(StoppedStart, LiveRestartHeld,
                         ::testing::Values(HeldCase{"SetVideoReplyLate", false, 2},
                                           HeldCase{"LiveStartReplyLate", true, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// A camera that goes on sending after the stop (it never acts on it): the next start still
// returns, after about as long as its drain takes on a quiet channel.
TEST_F(LiveRestart, StartReturnsWhileTheCameraKeepsSending) {
  cam_->startLiveShow(0);
  ASSERT_TRUE(waitUntil([&] { return streamInfoFrames() > 0; }, 10s, 2ms));
  cam_->stopLiveShow();
  ASSERT_TRUE(waitUntil([&] { return commands(kCmdLiveStop) == 1; }, 10s, 2ms));
  std::atomic<bool> sending{true};
  std::thread camera([&] {
    // Stream-size frames as the camera sends them, one every 2 ms, from the device end.
    uint8_t frame[kZoFrameHeaderSize + 8] = {};
    ZoFrameHeader h;
    h.magic = kZoFrameMagicInfo;
    h.length = 8;
    h.encode(frame);
    int device = device_;
    while (sending) {
      stack_.write(device, kZoChannelLive, frame, int(sizeof frame));
      std::this_thread::sleep_for(2ms);
    }
  });
  auto started = std::async(std::launch::async, [&] { cam_->startLiveShow(0); });
  bool returned = started.wait_for(20s) == std::future_status::ready;
  sending = false;
  started.wait();
  camera.join();
  EXPECT_TRUE(returned) << "the start never came back from its drain";
}

// The stopped stream's last frame cut by the next start's drain: the drain ends with only part of
// the frame read, and the rest comes after it (a camera that acted on the stop late, or a frame
// still on its way). The new stream's reader passes over the rest to the next whole frame. Before,
// it read the rest as a frame header, found no frame there and closed the session: the stream
// never came back.
TEST_F(LiveRestart, AFrameCutByTheDrainIsPassedOver) {
  cam_->startLiveShow(0);
  ASSERT_TRUE(waitUntil([&] { return streamInfoFrames() > 0; }, 10s, 2ms));
  cam_->stopLiveShow();
  ASSERT_TRUE(waitUntil([&] { return repliesTaken(kCmdLiveStop) == 1; }, 10s, 2ms));

  // A video frame of 3000 bytes whose first 1000 bytes have come; the drain reads them.
  std::vector<uint8_t> frame(kZoFrameHeaderSize + 3000, 0x5A);
  ZoFrameHeader h;
  h.length = 3000;
  h.encode(frame.data());
  const size_t cut = kZoFrameHeaderSize + 1000;
  stack_.write(device_, kZoChannelLive, frame.data(), int(cut));
  stack_.holdReplies();  // the new stream waits until the rest of the frame is in the channel
  cam_->startLiveShow(0);
  stack_.write(device_, kZoChannelLive, frame.data() + cut, int(frame.size() - cut));
  int infoBefore = streamInfoFrames();
  stack_.release();

  EXPECT_TRUE(waitUntil([&] { return streamInfoFrames() >= infoBefore + 2; }, 10s, 2ms))
      << "the stream comes back";
  auto states = rec_.states();
  EXPECT_EQ(std::count(states.begin(), states.end(), int(ZO_CONNECT_STREAM_LOST)), 0)
      << "the rest of the cut frame was read as a frame";
}

}  // namespace
