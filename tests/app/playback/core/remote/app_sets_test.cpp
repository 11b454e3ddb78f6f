// The page's controller over the application's own cameras and camera sets: two cameras that
// showed live video are searched (one of them twice), the page is left, and each lands once in
// the set the live view restarts; a camera recording live video when it is searched has its
// recording filed by the camera's recording finisher, as a remote search's end.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/model/DataBase.h"
#include "app/model/MyDefCamera.h"
#include "app/model/RecordingFinisher.h"
#include "app/playback/core/remote/AppRemoteCamera.h"
#include "app/playback/core/remote/RemotePlaybackController.h"
#include "platform/manual_scheduler.h"
#include "tests/app/playback/core/remote/remote_fakes.h"

namespace zo::remote {
namespace {

// The live view's save routine as the cameras see it: the ends it was asked for.
struct FinisherLog : zo::model::RecordingFinisher {
  void finishRecording(const std::shared_ptr<MyDefCamera>& camera, zo::model::RecordingEnd why,
                       bool resume) override {
    ends.push_back({camera->uid(), why, resume});
  }
  void whenSaved(std::function<void()> done) override { done(); }
  struct End {
    std::string uid;
    zo::model::RecordingEnd why;
    bool resume;
  };
  std::vector<End> ends;
};

// Three logged-in cameras showing live video, in a database of their own, and the page's
// controller over the application's camera sets.
class AppCameraSets : public ::testing::Test {
 protected:
  void SetUp() override {
    auto dir = std::filesystem::path(::testing::TempDir()) /
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    db = DataBase::openAtPath((dir / "mirvane.sqlite").string());
    ASSERT_TRUE(db);
    for (const char* uid : {"SIMR-000001-AAAAA", "SIMR-000002-BBBBB", "SIMR-000003-CCCCC"}) {
      auto cam = MyDefCamera::create(uid, "admin", "");
      cam->setConnectState(ZO_CONNECT_LOGGED_IN);
      cam->isLiveShow = true;
      db->cameras_TbxSet().addObjectForItemArrayObject(cam);
      db->LiveShowCameras_TbxSet().addObjectForItemArrayObject(cam);
      cams.push_back(cam);
    }
    sets = std::make_unique<AppRemoteCameraSets>(*db);
    RemotePlaybackController::Deps deps;
    deps.scheduler = &queue;
    deps.cameras = sets.get();
    controller = std::make_unique<RemotePlaybackController>(deps, view);
    controller->appear();
  }
  void TearDown() override {
    controller.reset();
    for (auto& c : cams) c->delete_camera();
  }
  void search(int i) {
    controller->search({true, cams[i]->uid(), "2026-05-03", "00:00:00", "23:59:59", false});
  }

  std::unique_ptr<DataBase> db;
  std::vector<std::shared_ptr<MyDefCamera>> cams;
  zo::ManualScheduler queue;
  std::vector<std::string> log;
  test::RecordingView view{&log};
  std::unique_ptr<AppRemoteCameraSets> sets;
  std::unique_ptr<RemotePlaybackController> controller;
};

TEST_F(AppCameraSets, LeavingPutsEachSearchedLiveCameraInTheRestartSetOnce) {
  for (int i : {0, 1, 0}) search(i);
  EXPECT_TRUE(cams[0]->isCloseOnlinePlay);
  EXPECT_TRUE(cams[0]->isSerachingOnlinePlayBack);
  EXPECT_FALSE(cams[1]->isSerachingOnlinePlayBack);  // its search ended with the next one
  cams[0]->isOnLinePlayingBack = true;

  controller->setAllCameraIfIsOnLinePlayingBack();
  EXPECT_FALSE(cams[0]->isOnLinePlayingBack);
  controller->setCanRightMouseDown(false);
  controller->stopNowDevicePlayBack();
  controller->startAllDevicesLiveShow();
  auto restart = db->onlineSearchArr_TbxSet().itemArray();
  EXPECT_EQ(restart, (std::vector<std::shared_ptr<MyDefCamera>>{cams[0], cams[1]}));
  EXPECT_EQ(controller->searchedCount(), 0u);
}

// A camera whose live video had been asked for but not yet shown is given back from the connect
// list; the live view's set still lacks it.
TEST_F(AppCameraSets, ACameraNotYetShownIsGivenBackFromTheConnectList) {
  db->LiveShowCameras_TbxSet().removeObjectForItemArrayObject(cams[2]);
  search(2);
  controller->setCanRightMouseDown(false);
  controller->startAllDevicesLiveShow();
  EXPECT_EQ(db->onlineSearchArr_TbxSet().itemArray(), (std::vector<std::shared_ptr<MyDefCamera>>{cams[2]}));
  EXPECT_EQ(DataBase::cameraWithUid(db->LiveShowCameras_TbxSet(), cams[2]->uid()), nullptr);
}

TEST_F(AppCameraSets, ASearchEndsALiveRecordingThroughTheFinisherOnly) {
  auto finisher = std::make_shared<FinisherLog>();
  cams[1]->isRecording = true;
  cams[1]->setRecordingFinisher(finisher);
  search(0);  // not recording: nothing to end
  search(1);
  ASSERT_EQ(finisher->ends.size(), 1u);
  EXPECT_EQ(finisher->ends[0].uid, cams[1]->uid());
  EXPECT_EQ(finisher->ends[0].why, zo::model::RecordingEnd::RemoteSearch);
  EXPECT_TRUE(finisher->ends[0].resume);  // it goes on once the camera is back in the live view
  // The finisher owns the stop: the camera's own flag is left for it to clear once it has saved.
  EXPECT_TRUE(cams[1]->isRecording);
}

}  // namespace
}  // namespace zo::remote
