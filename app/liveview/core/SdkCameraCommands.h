// The live view's camera commands over the SDK's session: what waits for the camera's threads
// runs on the camera's own serial queue (the one its own stops use), the rest on the caller's.
#pragma once

#include "app/liveview/core/LivePorts.h"
#include "platform/scheduler.h"

namespace zo::app {
class CameraEvents;
}

namespace zo::liveview {

class SdkCameraCommands : public CameraCommands {
 public:
  // Cameras made here hand their events to `hub` on `mainQueue` (none: no events).
  SdkCameraCommands(zo::app::CameraEvents* hub, zo::Scheduler* mainQueue)
      : hub_(hub), mainQueue_(mainQueue) {}

  std::shared_ptr<MyDefCamera> makeCamera(const std::string& uid, const std::string& user,
                                          const std::string& password) override;
  void connect(MyDefCamera& camera) override;
  int connectState(const MyDefCamera& camera) override;
  void startLiveShow(MyDefCamera& camera, int quality) override;
  void setDecoding(MyDefCamera& camera, bool on) override;
  void stopLiveShow(const std::shared_ptr<MyDefCamera>& camera) override;
  void disconnectSession(const std::shared_ptr<MyDefCamera>& camera) override;
  void startTalk(MyDefCamera& camera, uint64_t generation, Started done) override;
  void stopTalk(const std::shared_ptr<MyDefCamera>& camera) override;
  void startListening(MyDefCamera& camera, uint64_t generation, Started done) override;
  void stopListening(const std::shared_ptr<MyDefCamera>& camera) override;
  void pausePlayAudio(MyDefCamera& camera) override;
  void resumePlayAudio(MyDefCamera& camera) override;

 private:
  zo::app::CameraEvents* hub_;
  zo::Scheduler* mainQueue_;
  // Hands `started` to `done` on the main queue (none: at once, on the caller's thread).
  static void answer(zo::Scheduler* mainQueue, const Started& done, bool started);
};

}  // namespace zo::liveview
