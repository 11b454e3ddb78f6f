// One camera's picture tap: registered on the camera, it hands each decoded picture to the slot of
// the pane the camera is shown in (the slot keeps the newest and asks for one draw at a time). A
// camera shown in no pane hands its pictures nowhere.
#pragma once

#include <memory>
#include <mutex>

#include "app/core/ZoPaneSlot.h"
#include "sdk/control/ZoCamera.h"

class MyDefCamera;

namespace zo::liveview {

class LiveVideoTap : private CameraIOSessionProtocol {
 public:
  // Switches the camera's render hand-off on and registers the tap.
  explicit LiveVideoTap(std::shared_ptr<MyDefCamera> camera);
  // Unregisters the tap; returns once no picture is being handed over.
  ~LiveVideoTap() override;
  LiveVideoTap(const LiveVideoTap&) = delete;
  LiveVideoTap& operator=(const LiveVideoTap&) = delete;

  // Main thread: the pictures go to `slot` from now on (null: nowhere).
  void sendTo(std::shared_ptr<zo::core::ZoPaneSlot> slot);
  bool sendsTo(const zo::core::ZoPaneSlot* slot) const;

 private:
  void CallBackVideo(ZoCamera* camera, const ZoPixelBufferRef& buffer, int width, int height) override;
  // The pane's drawn size; nothing while the pictures go nowhere.
  ZoDrawnSize CallBackVideoDrawnSize(ZoCamera* camera) override;

  std::shared_ptr<MyDefCamera> camera_;
  mutable std::mutex mutex_;  // guards slot_ (the camera's render thread reads it)
  std::shared_ptr<zo::core::ZoPaneSlot> slot_;
};

}  // namespace zo::liveview
