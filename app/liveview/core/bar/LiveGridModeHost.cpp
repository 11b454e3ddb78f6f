/*
 * Answers applyGridMode's questions about cameras and carries out its stop. The answers are
 * copies, so a GridCamera keeps the flags it was read with even after the camera is stopped.
 * takeFirstPaneAsSingleView changes nothing, so a singleViewCamera call after it still finds the
 * former camera, the one that may have to be stopped.
 */
#include "app/liveview/core/bar/LiveGridModeHost.h"

#include "app/model/MyDefCamera.h"

namespace zo::liveview {

namespace {
std::optional<GridCamera> gridCamera(LiveController& live, const std::shared_ptr<MyDefCamera>& camera) {
  if (!camera) return std::nullopt;
  const MyDefCamera& c = *camera;
  return GridCamera{c.uid(),       live.cameras().connectState(c) == ZO_CONNECT_LOGGED_IN,
                    c.isLiveShow,  c.isNowLiveShow,
                    c.isRecording, c.isListening};
}
}  // namespace

// A missing pane and a pane without a camera both give no value.
std::optional<GridCamera> LiveGridModeHost::firstPaneCamera() {
  const LivePane* pane = live_.grid().pane(0);
  return pane ? gridCamera(live_, pane->camera) : std::nullopt;
}

std::optional<GridCamera> LiveGridModeHost::singleViewCamera() {
  return gridCamera(live_, live_.singleViewCam());
}

std::optional<std::string> LiveGridModeHost::selectedPaneCameraUid() {
  const auto& camera = live_.grid().selected().camera;
  return camera ? std::optional<std::string>(camera->uid()) : std::nullopt;
}

// The panes are searched first; the single-view camera is the fallback when no pane is found for
// `uid`.
std::shared_ptr<MyDefCamera> LiveGridModeHost::cameraOf(const std::string& uid) {
  if (LivePane* pane = live_.grid().paneOf(uid)) return pane->camera;
  if (live_.singleViewCam() && live_.singleViewCam()->uid() == uid) return live_.singleViewCam();
  return nullptr;
}

// Pane 0 becomes the single-view pane, with its camera, when it is shown alone (showFirstPaneAlone).
void LiveGridModeHost::takeFirstPaneAsSingleView() {}

// The stop that follows (stopCameraLive) saves the running recording and marks it to resume.
void LiveGridModeHost::saveRecordingToResume(const std::string&) {}

// An unknown uid does nothing. The pane passed on is null when the camera was found only as the
// single-view one.
void LiveGridModeHost::stopCameraLive(const std::string& uid) {
  if (auto camera = cameraOf(uid)) live_.stopForSingleView(camera, live_.grid().paneOf(uid));
}

}  // namespace zo::liveview
