// The pane a double-clicked device goes to, its assignment row, and the start 0.3 s later.
#include <algorithm>
#include <cstdio>

#include "app/core/Notices.h"
#include "app/liveview/core/LiveController.h"
#include "app/model/MyDefCamera.h"

namespace zo::liveview {

namespace {
constexpr const char* kNotSupported = "当前配置不支持，请联系技术人员";
constexpr const char* kTotalMode = "Total_Picture_Number_Mode";
}  // namespace

void LiveController::doubleClickToStartPlayDevice(const std::string& uid) {
  if (!deps_.defaults.boolean("UserHasLogined")) {
    if (deps_.view) deps_.view->presentLogin();
    return;
  }
  if (!supportMetal_) {
    if (deps_.view) deps_.view->showLongNotice(kNotSupported);
    return;
  }
  auto camera = listed(uid);
  if (!camera || camera->isBeenToDouClickToLive) return;
  if (deps_.cameras.connectState(*camera) != ZO_CONNECT_LOGGED_IN) return;
  const bool singleView = grid_.mode() == 0 && singleLiveShowViewCam_ != nullptr;
  if (singleView && grid_.selected().camera && grid_.selected().camera->isLiveShow) return;
  if (hasAssignment(uid) && camera->isLiveShow) return;
  // A second double click while its hidden place waits for the start.
  for (const auto& [place, pending] : hiddenPlacesPending_)
    if (pending == uid) return;

  for (LivePane& pane : grid_.panes()) {
    if (!pane.camera) continue;
    if (pane.holds(uid)) {
      if (pane.camera->isLiveShow) return;  // already live there
      // Not live in that pane (a failed start, say): it leaves it and is placed again.
      if (hasAssignment(uid)) deleteAssignments({{"dev_uid", uid}});
      pane.camera.reset();
      pane.isNeedLiveShow = false;
      pane.resetIcons();
      paneChanged(pane);
    }
    camera->isCloseOnlinePlay = true;
    if (deps_.view) deps_.view->unbindCamera(camera);
    camera->isInChannelLiveShow = false;
  }

  // The pane: the selected one when empty, else the first free place among the preferred count.
  LivePane* chosen = nullptr;
  int64_t index = -1;
  if (!grid_.selected().camera) {
    chosen = &grid_.selected();
    index = chosen->position;
  } else {
    const int64_t n = preferredPaneCount(deps_.defaults.integer(kTotalMode));
    for (int64_t j = 0; j < n; ++j) {
      if (grid_.isVisible(j)) {
        if (!grid_.pane(j)->camera) {
          chosen = grid_.pane(j);
          index = j;
          break;
        }
      } else if (!hiddenPlacesPending_.count(j) &&
                 std::none_of(assignments_.begin(), assignments_.end(),
                              [&](const auto& a) { return a.index == j; })) {
        index = j;  // a hidden place
        break;
      }
    }
  }
  if (index < 0) return;  // every place taken
  // The device's other rows go before its own is written, so it comes back where it is shown.
  if (hasAssignment(uid)) deleteAssignments({{"dev_uid", uid}});
  if (std::any_of(assignments_.begin(), assignments_.end(), [&](const auto& a) { return a.index == index; }))
    deleteAssignments({{"num_inLiveShowV", index}});

  if (chosen) {
    douClickToLiveCam_ = camera;
    camera->isBeenToDouClickToLive = true;
    chosen->camera = camera;
    if (deps_.view) deps_.view->bindCamera(camera, index);
    camera->isInChannelLiveShow = true;
    paneChanged(*chosen);
  }
  std::weak_ptr<Alive> alive = alive_;
  std::weak_ptr<MyDefCamera> weak = camera;
  const bool visible = chosen != nullptr;
  if (!visible) hiddenPlacesPending_[index] = uid;
  deps_.scheduler.after(kDoubleClickStartMs, [this, alive, weak, index, visible] {
    if (alive.expired()) return;
    if (!visible) hiddenPlacesPending_.erase(index);
    auto cam = weak.lock();
    if (!cam) return;
    LivePane* pane = visible ? grid_.pane(index) : nullptr;
    // The operator took the device back within the 0.3 s: its pane emptied ("停止显示") or given to
    // another device, or the device disconnected. Started anyway, it played and decoded for no pane
    // and its row came back, so the pane stopped or the device disconnected showed it again.
    if (!listed(cam->uid()) || (visible && (!pane || !pane->holds(cam->uid())))) {
      cam->isBeenToDouClickToLive = false;
      if (douClickToLiveCam_ && douClickToLiveCam_->uid() == cam->uid()) douClickToLiveCam_.reset();
      return;
    }
    auto held = pane && pane->camera ? pane->camera : cam;
    makeFishDevToHighDefinition(*held);
    const int quality = held->isHighDefinition ? 0 : 1;
    if (!visible) {
      if (deps_.view) deps_.view->bindCamera(cam, -1);
      cam->isInChannelLiveShow = true;
    }
    // A camera at a hidden place plays without decoding: its pictures would go nowhere. The flag
    // comes after the start, which turns decoding on.
    sendLiveStart(*cam, quality);
    deps_.cameras.setDecoding(*cam, visible);
    cam->nowPlayIndex = static_cast<int>(index);
    cam->isLiveShow = true;
    if (pane && pane->camera) {
      pane->isNeedLiveShow = true;
      pane->camera->nowSingleShowViewNeedLiveShow = true;
      setPaneTitle(*pane, pane->camera->uid());
      paneChanged(*pane);
    } else {
      cam->nowSingleShowViewNeedLiveShow = true;
    }
    if (!hasAssignment(cam->uid())) {
      // The pane plays either way; a row the database does not take is said, since the pane
      // would be empty at the next start.
      if (!deps_.db.insertIntoInLiveShowViewDevicesListWithAnDeviceUID(cam->uid(),
                                                                       static_cast<long>(index))) {
        std::fprintf(stderr, "liveview: the pane of %s was not stored\n", cam->uid().c_str());
        if (deps_.notices) deps_.notices->showFor(this, kPaneNotStoredSeconds, false, kPaneNotStored);
      }
      reloadAssignments();
    }
  });
}

}  // namespace zo::liveview
