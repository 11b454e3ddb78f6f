// The application camera against a session whose device side is replaced by a recorder: replies,
// states and play states are delivered through the session's own fan-out, as the SDK threads do.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>

#include "app/model/DataBase.h"
#include "app/model/MyDefCamera.h"
#include "platform/clock.h"
#include "platform/dispatch.h"
#include "platform/user_defaults.h"
#include "tests/app/model/test_util.h"
#include "tests/wait_until.h"

using namespace zo::model;
using Bytes = std::vector<uint8_t>;

namespace {

Bytes words(std::initializer_list<uint32_t> ws) {
  Bytes b;
  for (uint32_t w : ws)
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(w >> (8 * i)));
  return b;
}

// A camera whose session calls are recorded instead of reaching a device.
class FakeCamera : public MyDefCamera {
 public:
  static std::shared_ptr<FakeCamera> make(const std::string& uid) {
    return std::shared_ptr<FakeCamera>(new FakeCamera(uid));
  }
  struct Sent {
    int command;
    Bytes payload;
  };
  std::vector<Sent> sent() const {
    std::lock_guard<std::mutex> g(mutex);
    return sent_;
  }
  std::vector<std::string> actions() const {
    std::lock_guard<std::mutex> g(mutex);
    return actions_;
  }
  bool waitForActions(size_t n) const {
    return zo::test::waitUntil([&] { return actions().size() >= n; }, std::chrono::seconds(30),
                               std::chrono::milliseconds(1));
  }
  void clear() {
    std::lock_guard<std::mutex> g(mutex);
    sent_.clear();
    actions_.clear();
  }
  std::set<int> offered;
  std::atomic<int> chip{0};
  std::atomic<int> sendResult{0};  // what the session answers to every send
  std::function<void()> onStopRecording;

 protected:
  explicit FakeCamera(const std::string& uid) : MyDefCamera(uid, "admin", "pw") {}
  int sessionSend(int command, const uint8_t* data, int size) override {
    std::lock_guard<std::mutex> g(mutex);
    sent_.push_back({command, data ? Bytes(data, data + size) : Bytes()});
    actions_.push_back("send " + std::to_string(command));
    return sendResult.load();
  }
  bool sessionOffers(int command) const override { return offered.count(command) > 0; }
  int sessionChipVersion() const override { return chip; }
  void sessionStopLiveShow() override { note("stopLiveShow"); }
  void sessionStopPlayback() override { note("stopPlayback"); }
  void sessionStopRecording() override {
    if (onStopRecording) onStopRecording();
    note("stopRecording");
  }
  void sessionStopTalk() override { note("stopTalk"); }
  void sessionStopListening() override { note("stopListening"); }

 private:
  void note(const std::string& what) {
    std::lock_guard<std::mutex> g(mutex);
    actions_.push_back(what);
  }
  mutable std::mutex mutex;  // guards sent_ and actions_
  std::vector<Sent> sent_;
  std::vector<std::string> actions_;
};

// A page registered after the camera: it must find the camera's records already updated.
struct PageDelegate : CameraIOSessionProtocol {
  std::function<void(int)> onReply;
  void receiveIOCtrl(ZoCamera*, int type, const uint8_t*, int, int) override {
    if (onReply) onReply(type);
  }
};

class CameraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    zo::dispatch::setMainThread();
    zo::clock::setSource(&clock);
    store = DataBase::openAtPath(
        testutil::scratchDir(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
        "/mirvane.sqlite");
    ASSERT_TRUE(store);
    cam = FakeCamera::make("ABCD-123456-ABCDE");
    cam->setDataBase(store.get());
  }
  void TearDown() override {
    zo::dispatch::drainMain();
    cam.reset();
    zo::clock::setSource(nullptr);
  }
  // Moves the fake clock in steps and runs the main queue's due work after each.
  void advance(int64_t ms, int64_t step = 1000) {
    while (ms > 0) {
      int64_t d = std::min(ms, step);
      clock.advance(d);
      zo::dispatch::drainMain();
      ms -= d;
    }
  }
  static int64_t utcMs(int y, int mo, int d, int h, int mi, int s) {
    std::tm tm{};
    tm.tm_year = y - 1900, tm.tm_mon = mo - 1, tm.tm_mday = d, tm.tm_hour = h, tm.tm_min = mi, tm.tm_sec = s;
    return int64_t(timegm(&tm)) * 1000;
  }
  zo::clock::FakeSource clock{0, utcMs(2026, 3, 1, 10, 0, 0)};
  std::unique_ptr<DataBase> store;
  std::shared_ptr<FakeCamera> cam;
};

TEST_F(CameraTest, BlockRunsFirstThenBookkeepingThenOtherDelegates) {
  std::vector<std::string> order;
  cam->camerarecIOCtrlBlock.set([&](MyDefCamera* c, int type, const uint8_t*, int size, int) {
    order.push_back("block");
    EXPECT_EQ(c, cam.get());
    EXPECT_EQ(type, 0x5105);
    EXPECT_EQ(size, 16);
    EXPECT_FALSE(c->audioAla_Param.get());  // not yet updated
  });
  PageDelegate page;
  page.onReply = [&](int) {
    order.push_back("page");
    auto p = cam->audioAla_Param.get();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->u32Sensi, 60u);
  };
  cam->registerIOSessionDelegate(&page);
  Bytes reply = words({0, 1, 60, 0});
  cam->callbackIOCtrl(0x5105, reply.data(), 16, 0);
  EXPECT_EQ(order, (std::vector<std::string>{"block", "page"}));

  // An event reported by a camera of another UID skips the block; the camera still handles it.
  order.clear();
  auto other = FakeCamera::make("WXYZ-654321-QWERT");
  Bytes ext = words({0, 1, 1});
  cam->receiveIOCtrl(other.get(), 0x5103, ext.data(), 12, 0);
  EXPECT_TRUE(order.empty());
  ASSERT_TRUE(cam->ext_Ala_Param.get());
  EXPECT_EQ(cam->ext_Ala_Param.get()->u32Mode, 1u);
  cam->unregisterIOSessionDelegate(&page);
}

TEST_F(CameraTest, StartLiveReplies) {
  auto listed = FakeCamera::make("ABCD-123456-ABCDE");  // the connect-list camera of this UID
  store->cameras_TbxSet().addObjectForItemArrayObject(listed);
  cam->chip = 1;
  struct Case {
    Bytes payload;
    int size;
    int status;
    bool ok;
  } cases[] = {
      {words({5, 1920, 1080}), 12, 0, true},
      {words({4, 4999, 1}), 12, 0, true},
      {words({4, 5000, 720}), 12, 0, false},
      {words({4, 0, 720}), 12, 0, false},
      {words({4, 1280, 5000}), 12, 0, false},
      {words({4, 1280, 720}), 11, 0, false},
      {words({4, 1280, 720}), 12, -1, false},
      {words({4, 1280, 720}), -1000, -1, false},
      {{}, 0, 0, false},
  };
  for (const auto& c : cases) {
    cam->clear();
    cam->isLiveShow = !c.ok;
    cam->isBeenToDouClickToLive = true;
    cam->isRecordToLiveShowRecording = true;
    cam->isRecording = true;
    cam->callbackIOCtrl(0x1001, c.payload.empty() ? nullptr : c.payload.data(), c.size, c.status);
    EXPECT_EQ(bool(cam->isLiveShow), c.ok) << c.size << " " << c.status;
    EXPECT_EQ(bool(cam->isNowLiveShow), c.ok);
    EXPECT_FALSE(cam->isBeenToDouClickToLive);
    EXPECT_EQ(bool(cam->isRecording), c.ok);  // a failed start ends a live-view recording
    if (!c.ok) {
      ASSERT_TRUE(cam->waitForActions(1));
      EXPECT_EQ(cam->actions(), std::vector<std::string>{"stopLiveShow"});
    }
  }
  // The first accepted reply set the listed camera's stream facts; the second overwrote them.
  EXPECT_EQ(listed->str_H264OrH265.get(), "4");
  EXPECT_EQ(listed->u32VideoWidth.load(), 4999u);
  EXPECT_EQ(listed->u32VideoHeight.load(), 1u);
  EXPECT_TRUE(listed->isChipV1);
  cam->callbackIOCtrl(0x1001, words({5, 640, 360}).data(), 12, 0);
  EXPECT_EQ(listed->str_H264OrH265.get(), "5");
  // A camera that is not on the connect list stores nothing there but is live.
  store->cameras_TbxSet().setItemArray({});
  cam->callbackIOCtrl(0x1001, words({4, 320, 240}).data(), 12, 0);
  EXPECT_EQ(listed->u32VideoWidth.load(), 640u);
  EXPECT_TRUE(cam->isLiveShow);
  // The reply of a start the live page stopped before it came does not make the camera play.
  cam->isLiveShow = cam->isNowLiveShow = false;
  cam->isCloseOnlinePlay = true;
  cam->callbackIOCtrl(0x1001, words({4, 320, 240}).data(), 12, 0);
  EXPECT_FALSE(cam->isLiveShow);
  EXPECT_FALSE(cam->isNowLiveShow);
}

TEST_F(CameraTest, StopLiveKeepsRunningWorkForARestart) {
  cam->isNeedToKeepCameraToReLiveShow = true;
  cam->isLiveShow = cam->isNowLiveShow = true;
  cam->isRecording = cam->isTalking = cam->isListening = true;
  cam->callbackIOCtrl(0x1002, nullptr, 0, 0);
  EXPECT_FALSE(cam->isNeedToKeepCameraToReLiveShow);
  EXPECT_FALSE(cam->isNowLiveShow);
  EXPECT_TRUE(cam->isLiveShow);  // only a manual close clears it
  EXPECT_TRUE(cam->isRecording);
  EXPECT_TRUE(cam->isTalking);
  EXPECT_TRUE(cam->isListening);

  cam->manualCloseLiveShow = true;
  cam->callbackIOCtrl(0x1002, nullptr, 0, 0);
  EXPECT_FALSE(cam->isLiveShow);
  EXPECT_FALSE(cam->isRecording);
  EXPECT_FALSE(cam->isTalking);
  EXPECT_FALSE(cam->isListening);
  ASSERT_TRUE(cam->waitForActions(3));
  auto a = cam->actions();
  std::sort(a.begin(), a.end());
  EXPECT_EQ(a, (std::vector<std::string>{"stopListening", "stopRecording", "stopTalk"}));

  cam->clear();
  cam->isLiveShow = true;
  cam->callbackIOCtrl(0x1002, nullptr, -1000, -1);  // a failed stop only stops again
  ASSERT_TRUE(cam->waitForActions(1));
  EXPECT_EQ(cam->actions(), std::vector<std::string>{"stopLiveShow"});
  EXPECT_TRUE(cam->isLiveShow);
}

// The stop-live reply ends a running recording through the finisher (the one save routine), which
// alone moves and indexes files; without a finisher the recorder is only stopped and no row is
// written (the part file stays, for the next start to report).
TEST_F(CameraTest, StopLiveHandsTheRecordingToTheFinisher) {
  struct Finisher : RecordingFinisher {
    std::vector<std::pair<RecordingEnd, bool>> calls;
    void finishRecording(const std::shared_ptr<MyDefCamera>& camera, RecordingEnd why, bool resume) override {
      EXPECT_TRUE(camera->isRecording);  // the finisher sees the recording it ends
      calls.push_back({why, resume});
    }
    void whenSaved(std::function<void()> done) override { done(); }
  };
  auto finisher = std::make_shared<Finisher>();
  cam->setRecordingFinisher(finisher);
  cam->manualCloseLiveShow = true;
  cam->isRecording = true;
  cam->callbackIOCtrl(0x1002, nullptr, 0, 0);
  ASSERT_EQ(finisher->calls.size(), 1u);
  EXPECT_EQ(finisher->calls[0], std::make_pair(RecordingEnd::StopLive, false));
  EXPECT_FALSE(cam->isRecording);
  cam->callbackIOCtrl(0x1002, nullptr, 0, 0);  // nothing records: nothing to finish
  EXPECT_EQ(finisher->calls.size(), 1u);

  finisher.reset();  // a finisher that is gone: the recorder is stopped, nothing indexed
  cam->clear();
  cam->isRecording = true;
  cam->localVidIntem.set(
      std::make_shared<LocalVideoItem>(cam->uid(), "20260301", "100000", "", 0, "mp4", false));
  cam->callbackIOCtrl(0x1002, nullptr, 0, 0);
  ASSERT_TRUE(cam->waitForActions(1));
  EXPECT_EQ(cam->actions(), std::vector<std::string>{"stopRecording"});
  EXPECT_FALSE(cam->isRecording);
  EXPECT_FALSE(cam->localVidIntem.get());
  EXPECT_TRUE(store->showAllLocalVideoItemModel().empty());
}

TEST_F(CameraTest, RecordingTickerEndsSegmentsAfter300sOrAtTheEndOfTheDay) {
  std::atomic<int> ended{0};
  cam->finishRecordCauseTimeOutBlock.set([&](MyDefCamera*) { ++ended; });
  cam->startRecDate.set(clock.wallMs());  // 10:00:00
  cam->todayLastDate.set(utcMs(2026, 3, 1, 23, 59, 59));
  cam->setTimeRecTimer();
  advance(10, 10);
  EXPECT_TRUE(cam->timeRecTimerRunning());
  advance(299'000);  // ticks up to 10:04:59.010
  EXPECT_EQ(ended, 0);
  advance(1000);  // 10:05:00.010
  EXPECT_EQ(ended, 1);
  EXPECT_FALSE(cam->startRecDate.get());
  EXPECT_FALSE(cam->timeRecTimerRunning());
  advance(5000);
  EXPECT_EQ(ended, 1);

  clock.setWallMs(utcMs(2026, 3, 1, 23, 58, 0));
  cam->startRecDate.set(clock.wallMs());
  cam->setTimeRecTimer();
  advance(10, 10);
  advance(118'000);  // 23:59:58.010
  EXPECT_EQ(ended, 1);
  advance(1000);  // 23:59:59.010: the end of the day
  EXPECT_EQ(ended, 2);

  // Restarting replaces the running ticker; deleting stops it.
  cam->startRecDate.set(clock.wallMs());
  cam->setTimeRecTimer();
  cam->setTimeRecTimer();
  advance(10, 10);
  cam->deleteTimeRecTimer();
  advance(400'000, 10'000);
  EXPECT_EQ(ended, 2);
}

TEST_F(CameraTest, AlarmMessageTimerFiresOnceTenSecondsAfterTheLastStart) {
  std::atomic<int> fired{0};
  cam->dealFinishAlarmMsgBlock.set([&](MyDefCamera*) { ++fired; });
  cam->setIsDeviceAlarmMessageState(true);
  cam->setJudgeTimer();
  advance(10, 10);
  advance(4990);
  cam->setJudgeTimer();  // 5 s later
  advance(10, 10);
  advance(9900);  // 9.91 s after the second start
  EXPECT_EQ(fired, 0);
  EXPECT_TRUE(cam->isDeviceAlarmMessageState);
  advance(200, 100);
  EXPECT_EQ(fired, 1);
  EXPECT_FALSE(cam->isDeviceAlarmMessageState);
  advance(30000);
  EXPECT_EQ(fired, 1);
}

TEST_F(CameraTest, SessionStates) {
  std::vector<int> seen;
  cam->camerarecSessionStateBlock.set([&](MyDefCamera*, int s) { seen.push_back(s); });
  cam->isAlertState = kAlertStateRebooting;
  cam->callbackSessionState(4);
  ASSERT_TRUE(cam->waitForActions(1));
  EXPECT_EQ(cam->sent()[0].command, 0x7109);
  EXPECT_TRUE(cam->sent()[0].payload.empty());
  EXPECT_EQ(cam->isAlertState, 0);

  cam->clear();
  cam->isAfterConnectHasGetNewFishParam = true;
  cam->callbackSessionState(3);  // wrong password: nothing is stopped
  EXPECT_FALSE(cam->isAfterConnectHasGetNewFishParam);
  cam->callbackSessionState(5);
  ASSERT_TRUE(cam->waitForActions(2));
  EXPECT_EQ(cam->actions(), (std::vector<std::string>{"stopLiveShow", "stopPlayback"}));
  EXPECT_EQ(seen, (std::vector<int>{4, 3, 5}));
}

TEST_F(CameraTest, PlayStates) {
  cam->isBeenToDouClickToLive = true;
  cam->callbackPlayState(0, 1280, 720);
  EXPECT_TRUE(cam->isLiveShow);
  EXPECT_FALSE(cam->isBeenToDouClickToLive);
  cam->isOnLinePlayingBack = true;
  cam->isBeenToDouClickToLive = true;
  cam->callbackPlayState(-4, 0, 0);
  EXPECT_TRUE(cam->isLiveShow);  // remote playback leaves the live flags alone
  EXPECT_FALSE(cam->isBeenToDouClickToLive);
  cam->isOnLinePlayingBack = false;
  cam->callbackPlayState(-5, 0, 0);
  EXPECT_FALSE(cam->isLiveShow);
}

TEST_F(CameraTest, StoredRecords) {
  Bytes area7 = words({0, 7, 1, 0, 0, 10, 10, 50});
  cam->callbackIOCtrl(0x5101, area7.data(), 32, 0);
  EXPECT_FALSE(cam->gmMdParamArea1.get());
  Bytes area2 = words({0, 2, 1, 0, 0, 10, 10, 50});
  cam->callbackIOCtrl(0x5101, area2.data(), 32, 0);
  ASSERT_TRUE(cam->gmMdParamArea2.get());
  cam->callbackIOCtrl(0x5103, words({0, 1, 1}).data(), -1, 0);
  EXPECT_FALSE(cam->ext_Ala_Param.get());
  Bytes ntp = words({0, 1, 2});
  ntp.resize(76);
  cam->callbackIOCtrl(0x7109, ntp.data(), 76, 0);
  ASSERT_TRUE(cam->timeInfo.get());
  EXPECT_EQ(cam->timeInfo.get()->u32Interval, 2u);
  Bytes sound = {1, 2, 10, 0, 0, 0, 0, 0};
  cam->callbackIOCtrl(0x4185, sound.data(), 8, -1);  // failed: ignored
  EXPECT_FALSE(cam->ala_SoundModel.get());
  cam->callbackIOCtrl(0x4185, sound.data(), 8, 0);
  EXPECT_EQ(cam->ala_SoundModel.get()->TimeLast, 10);
  cam->isBeenToDouClickToLive = true;
  cam->callbackIOCtrl(0xF002, nullptr, -1000, -1);
  EXPECT_FALSE(cam->isBeenToDouClickToLive);
}

TEST_F(CameraTest, FishEyeReplyDecidesTheMotionCommand) {
  auto& defaults = zo::UserDefaults::standard();
  cam->offered = {0x4182};
  Bytes fish = words({1, 0, 0, 0, 0, 0});
  cam->callbackIOCtrl(0x4179, fish.data(), 24, 0);
  EXPECT_TRUE(cam->isFishDevice);
  EXPECT_TRUE(cam->isAfterConnectHasGetNewFishParam);
  EXPECT_TRUE(defaults.boolean("isFishDevice_ABCD-123456-ABCDE"));
  EXPECT_EQ(cam->motionCommand(), 0x5102);
  cam->callbackIOCtrl(0x4179, nullptr, -1000, -1);
  EXPECT_FALSE(cam->isFishDevice);
  EXPECT_FALSE(defaults.boolean("isFishDevice_ABCD-123456-ABCDE"));
  EXPECT_EQ(cam->motionCommand(), 0x4182);
  cam->offered.clear();
  EXPECT_EQ(cam->motionCommand(), 0x5102);
}

// A camera given its own user defaults keeps what it learns of the lens there, and decides by them.
TEST_F(CameraTest, FishEyeFlagGoesToTheCamerasOwnDefaults) {
  zo::UserDefaults own(::testing::TempDir() + "/camera_own_defaults.json");
  cam->setUserDefaults(&own);
  zo::UserDefaults::standard().set("isFishDevice_ABCD-123456-ABCDE", false);
  cam->offered = {0x4182};
  Bytes fish = words({1, 0, 0, 0, 0, 0});
  cam->callbackIOCtrl(0x4179, fish.data(), 24, 0);
  EXPECT_TRUE(own.boolean("isFishDevice_ABCD-123456-ABCDE"));
  EXPECT_FALSE(zo::UserDefaults::standard().boolean("isFishDevice_ABCD-123456-ABCDE"));
  EXPECT_EQ(cam->motionCommand(), 0x5102);
  own.set("isFishDevice_ABCD-123456-ABCDE", false);
  EXPECT_EQ(cam->motionCommand(), 0x4182);
}

// A reply shorter than its record is never stored as a record of zeros; a short fish-eye reply
// leaves the device an ordinary one, as a failed reply does.
TEST_F(CameraTest, ShortRepliesAreNotStored) {
  Bytes ntp = words({0, 1, 2});
  ntp.resize(76);
  cam->callbackIOCtrl(0x7109, ntp.data(), 75, 0);
  EXPECT_FALSE(cam->timeInfo.get());
  Bytes link = words({0, 1, 0, 1, 0, 0, 1, 10, 3, 9});
  cam->callbackIOCtrl(0x5107, link.data(), 39, 0);
  EXPECT_FALSE(cam->alarmLink_Param.get());
  Bytes sound = {1, 2, 10, 0, 0, 0, 0, 0};
  cam->callbackIOCtrl(0x4185, sound.data(), 8, 0);
  cam->callbackIOCtrl(0x4185, sound.data(), 7, 0);
  ASSERT_TRUE(cam->ala_SoundModel.get());
  EXPECT_EQ(cam->ala_SoundModel.get()->TimeLast, 10);

  zo::UserDefaults::standard().set("isFishDevice_ABCD-123456-ABCDE", true);
  Bytes fish = words({1, 0, 0, 0, 0, 0});
  cam->callbackIOCtrl(0x4179, fish.data(), 23, 0);
  EXPECT_FALSE(cam->isFishDevice);
  EXPECT_TRUE(cam->isAfterConnectHasGetNewFishParam);
  EXPECT_FALSE(cam->fishDevInfo.get());
  EXPECT_FALSE(zo::UserDefaults::standard().boolean("isFishDevice_ABCD-123456-ABCDE"));
}

TEST_F(CameraTest, PtzAndPresetPayloads) {
  cam->moveDirection(-1, 0);
  cam->moveDirection(3, -1);
  EXPECT_TRUE(cam->sent().empty());
  cam->moveDirection(0, 0);
  cam->isChipV1 = true;
  cam->moveDirection(2, 1);
  cam->presetWithNumber(-1, 23);
  auto s = cam->sent();
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0].command, 0x8101);
  EXPECT_EQ(s[0].payload, (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 50, 0, 50, 0}));
  EXPECT_EQ(s[1].payload, (Bytes{0, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 25, 0, 25, 0}));
  EXPECT_EQ(s[2].command, 0x8103);
  EXPECT_EQ(s[2].payload, words({0, 23, 0xFFFFFFFF}));
}

TEST_F(CameraTest, TimeSyncSendsTheLocalClock) {
  clock.setWallMs(utcMs(2026, 12, 31, 23, 59, 58));
  cam->syncWithPhoneTime();
  ASSERT_EQ(cam->sent().size(), 1u);
  EXPECT_EQ(cam->sent()[0].command, 0x7108);
  EXPECT_EQ(cam->sent()[0].payload, words({2026, 12, 31, 23, 59, 58}));
}

TEST_F(CameraTest, MotionAndAlarmWrappers) {
  cam->turnOnMotionDetection(50);
  cam->turnOffMotionDetection(50);
  cam->setupAudoAlarmWithSensi(10, true);
  cam->setupExternalAlarmParamWithSwitchOn(true, true);
  EXPECT_TRUE(cam->sent().empty());  // nothing read yet: nothing sent

  cam->requestMdParamAreas();
  auto reqs = cam->sent();
  ASSERT_EQ(reqs.size(), 4u);
  for (uint32_t a = 1; a <= 4; ++a) EXPECT_EQ(reqs[a - 1].payload, (words({0, a, 0, 0, 0, 0, 0, 0})));
  for (uint32_t a = 1; a <= 4; ++a) {
    Bytes area = words({0, a, 1, 0, 0, 100, 100, 75});
    cam->callbackIOCtrl(0x5101, area.data(), 32, 0);
  }
  cam->clear();
  cam->turnOnMotionDetection(101);  // keeps the stored sensitivity
  EXPECT_EQ(cam->sent()[0].payload, (words({0, 1, 1, 0, 0, 100, 100, 75})));
  cam->clear();
  cam->setupMotionSensi(50, false);
  ASSERT_EQ(cam->sent().size(), 1u);
  EXPECT_EQ(cam->sent()[0].payload, (words({0, 1, 1, 0, 0, 100, 100, 50})));
  cam->clear();
  cam->setupMotionSensi(101, false);
  auto off = cam->sent();
  ASSERT_EQ(off.size(), 4u);
  EXPECT_EQ(off[0].payload, (words({0, 1, 1, 0, 0, 100, 100, 50})));
  EXPECT_EQ(off[3].payload, (words({0, 4, 0, 0, 0, 100, 100, 75})));
  EXPECT_EQ(off[3].command, 0x5102);

  cam->clear();
  cam->requestAllInfosOfAlarmLinkage();
  EXPECT_FALSE(cam->supportAlarmSound);
  ASSERT_EQ(cam->sent().size(), 1u);
  EXPECT_EQ(cam->sent()[0].payload, Bytes(40, 0));
  cam->offered = {0x4185};
  cam->requestAlarmSoundInfos();
  EXPECT_TRUE(cam->supportAlarmSound);
  EXPECT_EQ(cam->sent().back().command, 0x4185);
  cam->clear();
  cam->requestAudibleAlarm();
  cam->requestExternalAlarmParam();
  EXPECT_EQ(cam->sent()[0].payload, Bytes(16, 0));
  EXPECT_EQ(cam->sent()[1].payload, Bytes(12, 0));
}

TEST_F(CameraTest, WifiRequestsFollowTheCapabilities) {
  cam->requestCurrentWifiParam();
  cam->requestWifiList();
  EXPECT_EQ(cam->sent()[0].command, 0x4103);
  EXPECT_EQ(cam->sent()[1].command, 0x4105);
  auto previous = std::make_shared<WifiList>();
  cam->myWifi_list.set(previous);
  cam->offered = {0x417C};  // without 0x417D the basic forms stay
  cam->clear();
  cam->requestWifiList();
  EXPECT_EQ(cam->sent()[0].command, 0x4105);
  EXPECT_EQ(cam->myWifi_list.get(), previous);
  cam->offered = {0x417A, 0x417C, 0x417D};
  cam->clear();
  cam->requestCurrentWifiParam();
  cam->requestWifiList();
  EXPECT_EQ(cam->sent()[0].command, 0x417A);
  EXPECT_EQ(cam->sent()[1].command, 0x417C);
  EXPECT_FALSE(cam->myWifi_list.get());
  EXPECT_TRUE(cam->wifiArr_For_EXT256.get()->empty());
}

// Every wrapper hands on what the session made of its command: 0 when queued, the session's -1
// when refused, and -1 when a record it needs is missing and nothing was sent.
TEST_F(CameraTest, WrappersReturnTheSessionsResult) {
  struct Case {
    const char* name;
    std::function<int()> call;
    bool needsRecords;  // sends nothing until the motion, audio and external records are held
  };
  auto area = std::make_shared<AlarmLinkageParam>();
  std::vector<Case> cases = {
      {"moveDirection", [&] { return cam->moveDirection(1, 0); }, false},
      {"presetWithNumber", [&] { return cam->presetWithNumber(1, 0); }, false},
      {"requestCurrentWifiParam", [&] { return cam->requestCurrentWifiParam(); }, false},
      {"requestWifiList", [&] { return cam->requestWifiList(); }, false},
      {"requestWithCommand", [&] { return cam->requestWithCommand(0x7109, nullptr, 0); }, false},
      {"requestMdParamAreas", [&] { return cam->requestMdParamAreas(); }, false},
      {"requestAudibleAlarm", [&] { return cam->requestAudibleAlarm(); }, false},
      {"requestExternalAlarmParam", [&] { return cam->requestExternalAlarmParam(); }, false},
      {"requestAllInfosOfAlarmLinkage", [&] { return cam->requestAllInfosOfAlarmLinkage(); }, false},
      {"requestAlarmLinkageInfos", [&] { return cam->requestAlarmLinkageInfos(); }, false},
      {"linkage set", [&] { return cam->setUpAllInfosOfAlarmLinkageWithSelfAlarmLinkParam(area); }, false},
      {"syncWithPhoneTime", [&] { return cam->syncWithPhoneTime(); }, false},
      {"turnOnMotionDetection", [&] { return cam->turnOnMotionDetection(50); }, true},
      {"turnOffMotionDetection", [&] { return cam->turnOffMotionDetection(50); }, true},
      {"setupMotionSensi", [&] { return cam->setupMotionSensi(101, false); }, true},
      {"setupAudoAlarmWithSensi", [&] { return cam->setupAudoAlarmWithSensi(10, true); }, true},
      {"external set", [&] { return cam->setupExternalAlarmParamWithSwitchOn(true, false); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cam->clear();
    cam->sendResult = 0;
    if (c.needsRecords) {
      EXPECT_EQ(c.call(), -1);
      EXPECT_TRUE(cam->sent().empty());
    } else {
      EXPECT_EQ(c.call(), 0);
      EXPECT_FALSE(cam->sent().empty());
      cam->sendResult = -1;
      EXPECT_EQ(c.call(), -1);
    }
  }
  // Records held: the sets send, and a refusal of any of several commands is reported.
  Bytes first = words({0, 1, 1, 0, 0, 100, 100, 75});
  cam->callbackIOCtrl(0x5101, first.data(), 32, 0);
  Bytes audio(16, 0), external(12, 0);
  cam->callbackIOCtrl(0x5105, audio.data(), int(audio.size()), 0);
  cam->callbackIOCtrl(0x5103, external.data(), int(external.size()), 0);
  for (const auto& c : cases) {
    if (!c.needsRecords) continue;
    SCOPED_TRACE(c.name);
    cam->sendResult = 0;
    EXPECT_EQ(c.call(), 0);
    cam->sendResult = -1;
    EXPECT_EQ(c.call(), -1);
  }
  // The alarm-sound request is not sent to a device that does not offer it.
  cam->sendResult = 0;
  EXPECT_EQ(cam->requestAlarmSoundInfos(), -1);
  cam->offered = {0x4185};
  EXPECT_EQ(cam->requestAlarmSoundInfos(), 0);
  EXPECT_EQ(cam->setUpAllInfosOfAlarmLinkageWithSelfAlarmSoundMdoel(nullptr), -1);
}

// The password sent is kept with the camera until the device answers: a success makes it the
// camera's and the device's rows' password (both tables, that device only), a failure drops it.
TEST_F(CameraTest, PasswordChangeIsAppliedByItsSuccessReply) {
  auto row = [](const std::string& uid) {
    return DevItem(uid, "", "cam", "pw", "admin", "pw", "", 0, "", false, "区域", true);
  };
  for (const std::string uid : {"ABCD-123456-ABCDE", "OTHR-000001-ABCDE"}) {
    ASSERT_TRUE(store->insertIntoDevicesListWithAnDevice(row(uid)));
    ASSERT_TRUE(store->insertIntoNeedConnectedDevicesListWithAnDevice(row(uid)));
  }
  // Older form: 264 bytes with the old user name and password.
  EXPECT_EQ(cam->changePassword("n3w"), 0);
  ASSERT_EQ(cam->sent().size(), 1u);
  EXPECT_EQ(cam->sent()[0].command, 0x7106);
  EXPECT_EQ(cam->sent()[0].payload.size(), 264u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(cam->sent()[0].payload.data()) + 196), "cHc=");  // "pw"
  EXPECT_EQ(cam->pendingPassword(), "n3w");
  EXPECT_EQ(cam->password(), "pw");
  EXPECT_TRUE(store->changePwd_Arr_TbxSet().findFirst([](const MyDefCamera&) { return true; }));
  cam->callbackIOCtrl(0x7106, nullptr, 0, 0);
  EXPECT_EQ(cam->password(), "n3w");
  EXPECT_FALSE(cam->pendingPassword());
  const std::string path = store->path();
  EXPECT_EQ(testutil::sqliteShell(path, "select dev_uid, dev_pwd from tab_Devices order by dev_uid"),
            "ABCD-123456-ABCDE|n3w\nOTHR-000001-ABCDE|pw\n");
  EXPECT_EQ(
      testutil::sqliteShell(path, "select dev_uid, dev_pwd from tab_DevicesNeedConnect order by dev_uid"),
      "ABCD-123456-ABCDE|n3w\nOTHR-000001-ABCDE|pw\n");

  // A refusal drops the pending password; a later success has nothing to apply.
  cam->clear();
  cam->offered = {0x4166, 0x417D};
  EXPECT_EQ(cam->changePassword("again"), 0);
  EXPECT_EQ(cam->sent()[0].command, 0x4166);
  EXPECT_EQ(cam->sent()[0].payload.size(), 688u);
  cam->callbackIOCtrl(0x4166, nullptr, 0, -1);
  cam->callbackIOCtrl(0x4166, nullptr, 0, 0);
  EXPECT_EQ(cam->password(), "n3w");

  // Texts that do not fit are never sent (255 bytes fit the extended password field and every
  // login; 256 to 258 would fit the field but no login, 259 not even the field; 45 bytes fit the
  // older field, 46 do not); a refused send keeps nothing pending.
  cam->clear();
  EXPECT_TRUE(cam->passwordFits(std::string(255, 'p')));
  EXPECT_FALSE(cam->passwordFits(std::string(256, 'p')));
  EXPECT_EQ(cam->changePassword(std::string(258, 'p')), -1);
  EXPECT_EQ(cam->changePassword(std::string(259, 'p')), -1);
  cam->offered.clear();
  EXPECT_TRUE(cam->passwordFits(std::string(45, 'p')));
  EXPECT_EQ(cam->changePassword(std::string(46, 'p')), -1);
  EXPECT_TRUE(cam->sent().empty());
  cam->sendResult = -1;
  EXPECT_EQ(cam->changePassword("x"), -1);
  EXPECT_FALSE(cam->pendingPassword());
}

// An answer carries only a status: a second change sent while the first is unanswered (the page
// gave up waiting and the operator tried again) could not be told from the first, and the answer to
// the first would store the second password, which the device never took: the application could
// not log in again. So one change is on its way at a time; its answer, or a new login (which
// proves the stored password), lets the next one go.
TEST_F(CameraTest, OnePasswordChangeOnItsWayAtATime) {
  enum class Then { Nothing, Taken, Refused, LoggedInAgain };
  struct Case {
    const char* what;
    Then then;        // what settles the first change before the second is tried
    bool secondSent;  // the second change goes out
    std::string stored;
  } cases[] = {
      {"the first unanswered", Then::Nothing, false, "B"},
      {"the first taken", Then::Taken, true, "C"},
      {"the first refused", Then::Refused, true, "C"},
      {"the first lost with its session", Then::LoggedInAgain, true, "C"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    cam = FakeCamera::make("ABCD-123456-ABCDE");
    ASSERT_EQ(cam->changePassword("B"), 0);
    if (c.then == Then::Taken) cam->callbackIOCtrl(0x7106, nullptr, 0, 0);
    if (c.then == Then::Refused) cam->callbackIOCtrl(0x7106, nullptr, 0, -1);
    if (c.then == Then::LoggedInAgain) {
      cam->callbackSessionState(0);
      cam->callbackSessionState(4);
      EXPECT_FALSE(cam->pendingPassword());
      // The login's own time request goes out from the camera's queue: out before the count below.
      auto timeAsked = [&] {
        for (const auto& s : cam->sent())
          if (s.command == 0x7109) return true;
        return false;
      };
      for (int i = 0; i < 30000 && !timeAsked(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      ASSERT_TRUE(timeAsked());
    }
    cam->clear();
    EXPECT_EQ(cam->changePassword("C"), c.secondSent ? 0 : -1);
    EXPECT_EQ(cam->sent().size(), c.secondSent ? 1u : 0u);
    EXPECT_EQ(cam->pendingPassword(), c.secondSent ? "C" : "B");
    // The device answers what it was sent last.
    cam->callbackIOCtrl(0x7106, nullptr, 0, 0);
    EXPECT_EQ(cam->password(), c.stored);
    EXPECT_FALSE(cam->pendingPassword());
  }
}

// SDK threads deliver replies, states and play states while the main thread reads the flags and
// records and changes the connect-list set.
TEST_F(CameraTest, EventsFromSdkThreadsWhileTheMainThreadReads) {
  store->cameras_TbxSet().addObjectForItemArrayObject(cam);
  std::atomic<bool> stop{false};
  std::atomic<int> blocks{0};
  cam->camerarecIOCtrlBlock.set([&](MyDefCamera*, int, const uint8_t*, int, int) { ++blocks; });
  std::vector<std::thread> sdk;
  for (int t = 0; t < 2; ++t)
    sdk.emplace_back([&, t] {
      Bytes live = words({4, 1280, 720});
      Bytes area = words({0, uint32_t(1 + t), 1, 0, 0, 10, 10, 50});
      Bytes ntp(76, 0);
      for (int i = 0; i < 300; ++i) {
        cam->callbackIOCtrl(0x1001, live.data(), 12, 0);
        cam->callbackIOCtrl(0x5101, area.data(), 32, 0);
        cam->callbackIOCtrl(0x7109, ntp.data(), 76, 0);
        cam->callbackPlayState(i % 2 ? 0 : -4, 0, 0);
        cam->callbackSessionState(3);
      }
    });
  int reads = 0;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!stop && std::chrono::steady_clock::now() < until) {
    reads += cam->isLiveShow + cam->isNowLiveShow;
    if (auto a = cam->gmMdParamArea1.get()) reads += a->u32Sensi;
    if (auto n = cam->timeInfo.get()) reads += n->u32Enable;
    (void)cam->str_H264OrH265.get();
    cam->camerarecIOCtrlBlock.set([&](MyDefCamera*, int, const uint8_t*, int, int) { ++blocks; });
    store->cameras_TbxSet().setItemArray({cam});
    if (blocks >= 2 * 300 * 3) stop = true;
  }
  for (auto& t : sdk) t.join();
  EXPECT_EQ(blocks, 2 * 300 * 3);
  EXPECT_GE(reads, 0);
}

}  // namespace
