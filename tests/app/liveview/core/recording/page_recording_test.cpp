// The recording on the live page's controller: the control bar's record and snapshot buttons act
// on the selected pane's camera, the pane's record icon follows the recording, the tree menu's
// starts need a pane assignment, and a lost stream saves the segment through the one save routine.
#include "app/core/Ports.h"
#include "app/liveview/core/recording/PageRecordingHost.h"
#include "tests/app/liveview/core/live_fixture.h"
#include "tests/app/liveview/core/recording/recording_fixture.h"

namespace {

using livetest::uidOf;
using zo::liveview::LivePane;
namespace icons = zo::liveview::icons;

// The recorder of the fixture's fake devices, over the cameras of the page's database.
struct PageDevices : zo::liveview::testing::FakeDevices {
  DataBase* db = nullptr;
  std::shared_ptr<MyDefCamera> camera(const std::string& uid) override {
    return DataBase::cameraWithUid(db->cameras_TbxSet(), uid);
  }
};

// The device tables' port: every edit is taken (the quality switch rewrites the device's row).
struct TakingDeviceStore : zo::app::DeviceStore {
  bool existsInDevices(const std::string&) override { return true; }
  bool insertDevice(const zo::app::ShellDevice&) override { return false; }
  bool existsInNeedConnect(const std::string&) override { return true; }
  bool insertNeedConnect(const zo::app::ShellDevice&) override { return false; }
  int editDevice(const zo::app::ShellDevice&, const zo::app::ShellDevice&) override { return 1; }
};

class PageRecording : public livetest::LiveFixture {
 protected:
  void SetUp() override {
    LiveFixture::SetUp();
    clock.setWallMs(int64_t(1'772'000'000) * 1000);
    queue.attachClock(&clock);
    addDevice(uidOf(0), true, 0);
    addDevice(uidOf(1), true);  // no pane assignment
    LiveFixture::devices = &deviceRows;
    start();
    for (int i : {0, 1}) {
      report(uidOf(i), ZO_CONNECT_LOGGED_IN);
      reply(uidOf(i), 0x1001, startReply());
      cam(uidOf(i))->isLiveShow = true;
    }
    devices.db = db.get();
    host = std::make_unique<zo::liveview::PageRecordingHost>(*controller, &view);
    zo::liveview::RecordingSetup s;
    s.scheduler = &queue;
    s.clock = &clock;
    s.preferences = defaults.get();
    s.devices =
        std::shared_ptr<zo::liveview::RecordingDevices>(&devices, [](zo::liveview::RecordingDevices*) {});
    s.index = &index;
    s.host = host.get();
    s.recordingsRoot = (dir / "Movies").string();
    s.snapshotsRoot = (dir / "Pictures").string();
    s.writeSnapshot = [](const ZoRgbImage&, const std::string& path) {
      std::FILE* f = std::fopen(path.c_str(), "wb");
      return f && std::fclose(f) == 0;
    };
    s.log = [](const std::string&) {};
    s.background = [](std::function<void()> work) { work(); };  // nothing left to recover; answers on `queue`
    manager = zo::liveview::RecordingManager::create(std::move(s));
    host->setRecording(manager.get());
    controller->setRecording(manager.get());
    bar = std::make_unique<zo::liveview::SelectedPaneRecording>(*controller, *manager);
  }
  void TearDown() override {
    if (controller) controller->setRecording(nullptr);
    bar.reset();
    manager.reset();
    LiveFixture::TearDown();
  }
  LivePane& pane0() { return *controller->grid().pane(0); }
  void wait(int64_t ms) { queue.advance(ms); }

  zo::clock::FakeSource clock{0, 0};
  PageDevices devices;
  TakingDeviceStore deviceRows;
  zo::liveview::testing::FakeIndex index;
  std::unique_ptr<zo::liveview::PageRecordingHost> host;
  std::shared_ptr<zo::liveview::RecordingManager> manager;
  std::unique_ptr<zo::liveview::SelectedPaneRecording> bar;
};

TEST_F(PageRecording, TheBarRecordsTheSelectedPaneAndItsIconFollows) {
  ASSERT_TRUE(pane0().holds(uidOf(0)));
  ASSERT_TRUE(controller->grid().select(0));
  bar->recordVideoForLiveShowView();
  EXPECT_TRUE(manager->isRecording(uidOf(0)));
  EXPECT_EQ(pane0().recordIcon, icons::kRecordOn);
  wait(3'000);
  bar->recordVideoForLiveShowView();
  queue.runDue();
  EXPECT_FALSE(manager->isRecording(uidOf(0)));
  EXPECT_EQ(pane0().recordIcon, icons::kRecordOff);
  ASSERT_EQ(index.rows.size(), 1u);
  EXPECT_EQ(index.rows[0].uid, uidOf(0));

  // An empty pane selected: nothing records, no snapshot is taken.
  ASSERT_TRUE(controller->grid().select(1));
  ASSERT_FALSE(controller->grid().pane(1)->camera);
  bar->recordVideoForLiveShowView();
  bar->takePhoto();
  EXPECT_FALSE(manager->isRecording(uidOf(1)));
  EXPECT_FALSE(std::filesystem::exists(dir / "Pictures"));
}

TEST_F(PageRecording, TheTreeMenuNeedsAPaneAssignment) {
  manager->startRecordVideoWithTheDeviceItemUID(uidOf(1));
  EXPECT_FALSE(manager->isRecording(uidOf(1)));
  manager->startRecordVideoWithTheDeviceItemUID(uidOf(0));
  EXPECT_TRUE(manager->isRecording(uidOf(0)));
}

TEST_F(PageRecording, ALostStreamSavesTheSegmentAndTheIconGoesOff) {
  ASSERT_TRUE(controller->grid().select(0));
  bar->recordVideoForLiveShowView();
  wait(5'000);
  report(uidOf(0), ZO_CONNECT_STREAM_LOST);
  queue.runDue();
  EXPECT_FALSE(manager->isRecording(uidOf(0)));
  EXPECT_EQ(pane0().recordIcon, icons::kRecordOff);
  ASSERT_EQ(index.rows.size(), 1u);
  EXPECT_EQ(manager->savesRunning(), 0);
}

// The ends of a recording that come from elsewhere than its own stop, one after the other on the
// same camera: each saves the running segment once through the one save routine (one more row,
// no part file left) and turns the pane's icon off; a remote search taking the camera while
// another page is shown, and a quality switch, have it record again at its next first picture,
// once; the pane menu's "停止显示" does not.
TEST_F(PageRecording, EndsFromElsewhereSaveTheSegmentOnceAndResumeWhereTheyShould) {
  const std::string uid = uidOf(0);
  auto partFiles = [&] {
    int n = 0;
    for (const auto& f : std::filesystem::recursive_directory_iterator(dir / "Movies"))
      n += f.path().filename().string().front() == '.';
    return n;
  };
  auto firstPicture = [&] {
    play(uid, ZO_PLAY_FIRST_PICTURE);
    wait(1'000);
  };
  firstPicture();
  ASSERT_TRUE(controller->grid().select(0));
  bar->recordVideoForLiveShowView();
  ASSERT_TRUE(manager->isRecording(uid));
  struct Step {
    const char* what;
    std::function<void()> end;
    std::function<void()> back;  // what brings the camera's pictures back
    bool resumes;
  } steps[] = {
      {"a remote search while another page is shown",
       [&] {
         controller->viewWillDisappear();
         cam(uid)->endRecording(zo::model::RecordingEnd::RemoteSearch, true);
       },
       [&] {
         controller->viewWillAppear();
         firstPicture();
       },
       true},
      {"a quality switch (to the other stream)",
       [&] {
         auto node = controller->nodeOf(uid);
         controller->changeQuality(*node, node->video_quality != "0");
       },
       [&] {
         wait(2'000);  // the reconnect
         report(uid, ZO_CONNECT_LOGGED_IN);
         reply(uid, 0x1001, startReply(320, 180));
         firstPicture();
       },
       true},
      {"the pane menu's stop", [&] { controller->stopAndRemoveForLiveShowView(); }, [&] { firstPicture(); },
       false},
  };
  size_t rows = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    wait(5'000);
    step.end();
    // The stops and the disconnect the page gave run on the camera's own queue, a thread of the
    // fake's; the camera's later reports come after what they report.
    commands->drainQueues();
    wait(1'000);
    EXPECT_FALSE(manager->isRecording(uid));
    EXPECT_EQ(index.rows.size(), ++rows);
    EXPECT_EQ(partFiles(), 0);
    if (LivePane* pane = controller->grid().paneOf(uid)) {
      EXPECT_EQ(pane->recordIcon, icons::kRecordOff);
    }
    step.back();
    EXPECT_EQ(manager->isRecording(uid), step.resumes);
    firstPicture();  // a second first picture starts nothing more
    EXPECT_EQ(manager->isRecording(uid), step.resumes);
    EXPECT_EQ(index.rows.size(), rows);
  }
  EXPECT_EQ(manager->savesRunning(), 0);
}

// A camera lost while another page is shown saves its segment at once, not when the page comes
// back or the client quits (a crash meanwhile would leave only a part file), and records again
// once it is back and shown.
TEST_F(PageRecording, ACameraLostWhileAnotherPageIsShownSavesAtOnceAndResumesOnItsReturn) {
  const std::string uid = uidOf(0);
  for (int lost : {ZO_CONNECT_STREAM_LOST, ZO_CONNECT_DISCONNECTED}) {
    SCOPED_TRACE(lost);
    const size_t rows = index.rows.size();
    ASSERT_TRUE(controller->grid().select(0));
    bar->recordVideoForLiveShowView();
    ASSERT_TRUE(manager->isRecording(uid));
    controller->viewWillDisappear();
    wait(5'000);
    report(uid, lost);
    wait(1'000);
    EXPECT_FALSE(manager->isRecording(uid));
    EXPECT_EQ(index.rows.size(), rows + 1);
    EXPECT_EQ(manager->savesRunning(), 0);

    controller->viewWillAppear();
    report(uid, ZO_CONNECT_LOGGED_IN);
    reply(uid, 0x1001, startReply());
    play(uid, ZO_PLAY_FIRST_PICTURE);
    wait(1'000);
    EXPECT_TRUE(manager->isRecording(uid));
    bar->recordVideoForLiveShowView();  // stopped by hand: the next round starts afresh
    wait(1'000);
    ASSERT_FALSE(manager->isRecording(uid));
  }
}

}  // namespace
