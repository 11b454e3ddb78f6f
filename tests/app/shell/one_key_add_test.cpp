#include <gtest/gtest.h>

#include <thread>

#include "app/shell/core/ManualScheduler.h"
#include "app/shell/core/MemoryStores.h"
#include "app/shell/core/OneKeyAdd.h"
#include "app/shell/core/Texts.h"
#include "fakes.h"

namespace zo::shell::testing {
namespace {

// A search whose answers the test sends, from threads of its own like the SDK's receive threads.
class ScriptedSearch : public LanSearch {
 public:
  struct Shared {
    std::function<void(const SearchAnswer&)> onAnswer;
    int starts = 0, stops = 0;
  };
  explicit ScriptedSearch(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
  void start(std::function<void(const SearchAnswer&)> onAnswer) override {
    shared_->onAnswer = std::move(onAnswer);
    ++shared_->starts;
  }
  void stop() override { ++shared_->stops; }

 private:
  std::shared_ptr<Shared> shared_;
};

class OneKeyAddTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OneKeyAdd::Hooks hooks;
    hooks.liveIsCurrent = [this] { return liveIsCurrent; };
    hooks.timedNotice = [this](double s, bool canTouch, const std::string& text) {
      notices.push_back(text);
      noticeSeconds = s;
      noticeCanTouch = canTouch;
    };
    add = std::make_unique<OneKeyAdd>(
        scheduler, [this] { return std::make_unique<ScriptedSearch>(search); }, store, live, hooks);
  }
  // Two receive threads answer at the same moment, each with every camera.
  void answerFromTwoThreads(const std::vector<std::string>& uids) {
    auto send = [&] {
      for (const std::string& uid : uids)
        search->onAnswer(SearchAnswer{uid, "192.168.1.9", 32108, "cam", "1.0"});
    };
    std::thread broadcast(send), multicast(send);
    broadcast.join();
    multicast.join();
  }

  ManualScheduler scheduler;
  std::shared_ptr<ScriptedSearch::Shared> search = std::make_shared<ScriptedSearch::Shared>();
  MemoryDeviceStore store;
  FakeLive live;
  bool liveIsCurrent = true;
  std::vector<std::string> notices;
  double noticeSeconds = 0;
  bool noticeCanTouch = true;
  std::unique_ptr<OneKeyAdd> add;
};

TEST_F(OneKeyAddTest, AddsEachNewCameraOnceEvenWhenAnsweredTwiceAtOnce) {
  store.insertDevice(OneKeyAdd::recordFor("KNOWN-000001-AAAAA"));
  add->searchAllDevides();
  EXPECT_EQ(notices, std::vector<std::string>{text::kOneKeyAdding});
  EXPECT_DOUBLE_EQ(noticeSeconds, 5.0);
  EXPECT_FALSE(noticeCanTouch);
  EXPECT_TRUE(live.noticeOfOneKeyAdd);
  EXPECT_TRUE(live.oneKeyAdding);
  scheduler.runDue();
  ASSERT_EQ(search->starts, 1);

  answerFromTwoThreads({"ABCD-123456-ABCDE", "KNOWN-000001-AAAAA", "WXYZ-654321-ZZZZZ"});
  scheduler.runDue();
  EXPECT_EQ(add->deviceListArr().size(), 3u);
  ASSERT_EQ(store.devices.size(), 3u);      // the known one and two new
  ASSERT_EQ(store.needConnect.size(), 2u);  // the known device is not marked for connection
  const ShellDevice& d = store.devices[1];
  EXPECT_EQ(d.dev_uid, "ABCD-123456-ABCDE");
  EXPECT_EQ(d.fatherRegion, "区域");
  EXPECT_EQ(d.view_acc, "admin");
  EXPECT_EQ(d.dev_pwd, "kevro");
  EXPECT_EQ(d.view_pwd, "kevro");
  EXPECT_TRUE(d.dev_nickname.empty() && d.dev_name.empty() && d.regionName.empty());
  EXPECT_EQ(d.video_quality, 1);
  EXPECT_FALSE(d.isTheRegion);

  scheduler.advance(OneKeyAdd::kSearchMs);
  EXPECT_EQ(search->stops, 1);
  EXPECT_FALSE(live.oneKeyAdding);
  EXPECT_FALSE(live.noticeOfOneKeyAdd);
  scheduler.runDue();
  EXPECT_EQ(live.refreshes, std::vector<bool>{true});  // the live view is shown: load and connect now

  // Late answers are dropped.
  search->onAnswer(SearchAnswer{"LATE-111111-LLLLL", "", 0, "", ""});
  scheduler.runDue();
  EXPECT_EQ(store.devices.size(), 3u);
}

// A LAN answer is untrusted: a UID that no camera can have (a path, a byte outside letters, digits
// and dashes, longer than a camera keeps) is neither stored nor marked for connection, so it never
// becomes a device row or a storage folder; the usable answers around it are added as usual.
TEST_F(OneKeyAddTest, AnswersWithUnusableUidsAreNotStored) {
  add->searchAllDevides();
  scheduler.runDue();
  answerFromTwoThreads({"../../etc/x", "ABCD-123456-ABCDE", "ABCDEFGHIJKLMNOPQRSTUVWXYZ-123456789", "",
                        "AB CD-123456", std::string("ABCD\0-123456", 12), "WXYZ-654321-ZZZZZ"});
  scheduler.runDue();
  std::vector<std::string> stored, marked;
  for (const ShellDevice& d : store.devices) stored.push_back(d.dev_uid);
  for (const ShellDevice& d : store.needConnect) marked.push_back(d.dev_uid);
  const std::vector<std::string> usable{"ABCD-123456-ABCDE", "WXYZ-654321-ZZZZZ"};
  EXPECT_EQ(stored, usable);
  EXPECT_EQ(marked, usable);
}

TEST_F(OneKeyAddTest, ASecondClickWhileRunningOrSettlingDoesNothing) {
  add->searchAllDevides();
  scheduler.runDue();
  add->searchAllDevides();
  EXPECT_EQ(notices.size(), 1u);
  scheduler.advance(OneKeyAdd::kSearchMs + OneKeyAdd::kSettleMs - 1);
  add->searchAllDevides();
  EXPECT_EQ(notices.size(), 1u);
  scheduler.advance(1);
  EXPECT_FALSE(add->busy());
  add->searchAllDevides();
  EXPECT_EQ(notices.size(), 2u);
  scheduler.runDue();
  EXPECT_EQ(search->starts, 2);
  EXPECT_TRUE(add->deviceListArr().empty());
}

TEST_F(OneKeyAddTest, FromAnotherPageTheDevicesAreLoadedNowAndConnectedLater) {
  liveIsCurrent = false;
  add->searchAllDevides();
  scheduler.runDue();
  search->onAnswer(SearchAnswer{"ABCD-123456-ABCDE", "", 0, "", ""});
  scheduler.advance(OneKeyAdd::kSearchMs);
  EXPECT_EQ(store.devices.size(), 1u);
  EXPECT_TRUE(live.needRefresh);
  EXPECT_EQ(live.refreshes, std::vector<bool>{false});
}

}  // namespace
}  // namespace zo::shell::testing
