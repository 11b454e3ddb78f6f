// One camera's events into the hub: registered as a delegate of its camera, it copies each event
// into a value on the reporting thread and posts it once on the main queue, where the value goes
// to the hub's live-view stage, then to the camera's own reaction, then to every other page.
// Play times are merged: only the newest is posted, with at most one post pending per camera.
//
// Dropping the adapter unregisters it (the camera waits for a report in progress on another
// thread); events it has posted and not yet run are dropped with it. Main thread.
#pragma once

#include <memory>
#include <string>

#include "app/core/CameraEvents.h"
#include "platform/scheduler.h"
#include "sdk/control/ZoCamera.h"

namespace zo::app {

// What the camera does with its own events: records on the reporting thread (so a page finds
// them stored when the event reaches it), flags and stops on the main thread between the live
// view's step and the other pages'. Every method has a do-nothing default.
class CameraReaction {
 public:
  virtual ~CameraReaction() = default;
  // Reporting thread: parses and stores the reply's record; returns it (see ReplyEvent::record).
  virtual std::any storeReplyRecord(int /*command*/, const uint8_t* /*data*/, int /*size*/, int /*status*/) {
    return {};
  }
  // Reporting thread: the talk (or listening) running now, by the number its start was given; a
  // sound-device report carries it, so that it can be told from one started later.
  virtual uint64_t soundGeneration(bool /*talk*/) { return 0; }
  // Main thread.
  virtual void reactToConnectState(const ConnectStateEvent&) {}
  virtual void reactToPlayState(const PlayStateEvent&) {}
  virtual void reactToReply(const ReplyEvent&) {}
  virtual void reactToSoundDeviceLost(const SoundDeviceLostEvent&) {}
};

class CameraEventAdapter : private CameraIOSessionProtocol {
 public:
  // `reaction` may be empty; it is held weakly, so a camera that is gone is not called.
  CameraEventAdapter(ZoCamera& camera, CameraEvents& hub, zo::Scheduler& mainQueue,
                     std::weak_ptr<CameraReaction> reaction = {});
  ~CameraEventAdapter() override;
  CameraEventAdapter(const CameraEventAdapter&) = delete;
  CameraEventAdapter& operator=(const CameraEventAdapter&) = delete;

  // Registers with the camera as a delegate (after those already registered).
  void attach();
  // Unregisters; returns once no report into this adapter runs on another thread.
  void detach();

  // The delegate side, for a camera that hands its events on itself (the application camera
  // registers the adapter in its own place).
  CameraIOSessionProtocol& delegate() { return *this; }

  struct State;

 private:
  void receiveIOCtrl(ZoCamera* camera, int type, const uint8_t* data, int size, int status) override;
  void receiveSessionState(ZoCamera* camera, int status) override;
  void receivePlayState(ZoCamera* camera, int state, int width, int height) override;
  void receivePlayUTC(ZoCamera* camera, int timeMs) override;
  void receiveDownloadState(ZoCamera* camera, int total, int curSize, int state,
                            const std::string& path) override;
  void CallBackVideoInfo(ZoCamera* camera, int frameCount, int frameBit) override;
  void CallBackAudioSendState(ZoCamera* camera, int total, int curSize, int state,
                              const std::string& path) override;
  void receiveSoundDeviceLost(ZoCamera* camera, bool talk) override;

  ZoCamera& camera_;
  std::shared_ptr<State> state_;
  bool attached_ = false;
};

}  // namespace zo::app
