// The page's controller over the application's own cameras and camera sets: two cameras that
// showed live video are searched (one of them twice), the page is left, and each lands once in
// the set the live view restarts.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/model/DataBase.h"
#include "app/model/MyDefCamera.h"
#include "app/playback/core/remote/AppRemoteCamera.h"
#include "app/playback/core/remote/RemotePlaybackController.h"
#include "platform/manual_scheduler.h"
#include "tests/app/playback/core/remote/remote_fakes.h"

namespace zo::remote {
namespace {

TEST(AppCameraSets, LeavingPutsEachSearchedLiveCameraInTheRestartSetOnce) {
  auto dir = std::filesystem::path(::testing::TempDir()) / "app_sets";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  auto db = DataBase::openAtPath((dir / "mirvane.sqlite").string());
  ASSERT_TRUE(db);
  std::vector<std::shared_ptr<MyDefCamera>> cams;
  for (const char* uid : {"SIMR-000001-AAAAA", "SIMR-000002-BBBBB", "SIMR-000003-CCCCC"}) {
    auto cam = MyDefCamera::create(uid, "admin", "");
    cam->setConnectState(ZO_CONNECT_LOGGED_IN);
    cam->isLiveShow = true;
    db->cameras_TbxSet().addObjectForItemArrayObject(cam);
    db->LiveShowCameras_TbxSet().addObjectForItemArrayObject(cam);
    cams.push_back(cam);
  }
  zo::ManualScheduler queue;
  std::vector<std::string> log;
  test::RecordingView view(&log);
  AppRemoteCameraSets sets(*db);
  RemotePlaybackController::Deps deps;
  deps.scheduler = &queue;
  deps.cameras = &sets;
  RemotePlaybackController controller(deps, view);
  controller.appear();
  for (int i : {0, 1, 0})
    controller.search({true, cams[i]->uid(), "2026-05-03", "00:00:00", "23:59:59", false});
  EXPECT_TRUE(cams[0]->isCloseOnlinePlay);
  EXPECT_TRUE(cams[0]->isSerachingOnlinePlayBack);
  EXPECT_FALSE(cams[1]->isSerachingOnlinePlayBack);  // its search ended with the next one
  cams[0]->isOnLinePlayingBack = true;

  controller.setAllCameraIfIsOnLinePlayingBack();
  EXPECT_FALSE(cams[0]->isOnLinePlayingBack);
  controller.setCanRightMouseDown(false);
  controller.stopNowDevicePlayBack();
  controller.startAllDevicesLiveShow();
  auto restart = db->onlineSearchArr_TbxSet().itemArray();
  EXPECT_EQ(restart, (std::vector<std::shared_ptr<MyDefCamera>>{cams[0], cams[1]}));
  EXPECT_EQ(controller.searchedCount(), 0u);
  for (auto& c : cams) c->delete_camera();
}

}  // namespace
}  // namespace zo::remote
