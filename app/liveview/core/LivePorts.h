// What the live view's core asks of the world besides its services: the cameras' commands, the
// widgets that show it, and the recording and grid operations other parts of the live view
// provide. Every interface has do-nothing defaults where that is safe, so a test or a stand-in only
// overrides what it watches.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/model/DevItem.h"

class MyDefCamera;

namespace zo::liveview {

// The commands the live view gives a camera. Every command that acts on the camera's session
// (connect, live video's start and stop, the decode flag, disconnect, talk and listening) goes to
// the camera's one serial queue and runs there in the order asked for: none overtakes another, and
// a camera that stops answering, or a start that waits for a stopped stream to fall quiet, never
// holds up the main thread. A camera's state is read on the caller's thread, where the pause of
// the sound played runs too.
class CameraCommands {
 public:
  virtual ~CameraCommands() = default;
  // A camera for a device the registry has none for, with the event hub attached.
  virtual std::shared_ptr<MyDefCamera> makeCamera(const std::string& uid, const std::string& user,
                                                  const std::string& password) = 0;
  virtual void connect(MyDefCamera& camera) = 0;
  virtual int connectState(const MyDefCamera& camera) = 0;
  virtual void startLiveShow(MyDefCamera& camera, int quality) = 0;  // 0 main stream, 1 sub stream
  virtual void setDecoding(MyDefCamera& camera, bool on) = 0;
  virtual void stopLiveShow(const std::shared_ptr<MyDefCamera>& camera) = 0;
  virtual void disconnectSession(const std::shared_ptr<MyDefCamera>& camera) = 0;
  // Talk and listening start on the camera's queue, since opening the microphone or the sound
  // output can take long (a sound server that hangs answers only at its time-out, 30 s). `done`
  // runs later on the main queue with whether it started: false with no microphone, or no sound
  // output to listen on. The camera's queue sets the camera's talkGeneration (listenGeneration) to
  // `generation` just before the start, so the reports of that talk (listening) carry it.
  using Started = std::function<void(bool started)>;
  virtual void startTalk(MyDefCamera& camera, uint64_t generation, Started done) = 0;
  virtual void stopTalk(const std::shared_ptr<MyDefCamera>& camera) = 0;
  virtual void startListening(MyDefCamera& camera, uint64_t generation, Started done) = 0;
  virtual void stopListening(const std::shared_ptr<MyDefCamera>& camera) = 0;
  virtual void pausePlayAudio(MyDefCamera& camera) = 0;
  virtual void resumePlayAudio(MyDefCamera& camera) = 0;
};

// Commands that reach no device: cameras stay in whatever state they report themselves (tests,
// fuzz targets, a page without the SDK).
class IdleCameraCommands : public CameraCommands {
 public:
  std::shared_ptr<MyDefCamera> makeCamera(const std::string& uid, const std::string& user,
                                          const std::string& password) override;
  void connect(MyDefCamera&) override {}
  int connectState(const MyDefCamera& camera) override;
  void startLiveShow(MyDefCamera&, int) override {}
  void setDecoding(MyDefCamera&, bool) override {}
  void stopLiveShow(const std::shared_ptr<MyDefCamera>&) override {}
  void disconnectSession(const std::shared_ptr<MyDefCamera>&) override {}
  void startTalk(MyDefCamera&, uint64_t, Started done) override {
    if (done) done(true);
  }
  void stopTalk(const std::shared_ptr<MyDefCamera>&) override {}
  void startListening(MyDefCamera&, uint64_t, Started done) override {
    if (done) done(true);
  }
  void stopListening(const std::shared_ptr<MyDefCamera>&) override {}
  void pausePlayAudio(MyDefCamera&) override {}
  void resumePlayAudio(MyDefCamera&) override {}
};

// The widgets of the live page. Main thread.
class LiveView {
 public:
  virtual ~LiveView() = default;
  // The tree's node states or nodes changed.
  virtual void reloadTree() {}
  // A pane's camera, label, icons or hidden picture changed.
  virtual void paneChanged(int64_t /*position*/) {}
  // The camera's video view goes into the pane at `position` (or, with -1, the hidden place of a
  // camera assigned beyond the visible panes); the camera's render hand-off is switched on.
  virtual void bindCamera(const std::shared_ptr<MyDefCamera>& /*camera*/, int64_t /*position*/) {}
  // The camera's video view leaves its pane.
  virtual void unbindCamera(const std::shared_ptr<MyDefCamera>& /*camera*/) {}
  // The control bar follows the selected pane.
  virtual void refreshBar() {}
  // The grid shows another mode or a pane alone, or the mode's layout again (laid out anew).
  virtual void gridModeChanged() {}
  // The pane's picture is fitted or filled again as its camera's `isAutoSizeModel` says.
  virtual void fitPane(int64_t /*position*/) {}
  // The long notice dialog with `message`.
  virtual void showLongNotice(const std::string& /*message*/) {}
  // The login dialog (the refused action is not repeated after it).
  virtual void presentLogin() {}
};

// The live view's recordings (filled by the recording part of the live view).
class LiveRecording {
 public:
  virtual ~LiveRecording() = default;
  // Ends the camera's running recording: the file is kept (and indexed) or dropped.
  virtual void stopRecordingForTheCamera(const std::shared_ptr<MyDefCamera>& /*camera*/) {}
  // Starts a new recording of the camera shown in the pane at `position`.
  virtual void startRecordWithTheCamera(const std::shared_ptr<MyDefCamera>& /*camera*/,
                                        int64_t /*position*/) {}
  // The recorder could not start: the half-written file goes, the recording state is cleared.
  virtual void recordFailed(const std::shared_ptr<MyDefCamera>& /*camera*/) {}
  // The tree menu's manual recording of a device ("开始设备手动录像", "停止设备手动录像") or of
  // every camera of a region ("开始区域手动录像", "停止区域手动录像").
  virtual void startManualRecording(const std::vector<std::shared_ptr<MyDefCamera>>& /*cameras*/) {}
  virtual void stopManualRecording(const std::vector<std::shared_ptr<MyDefCamera>>& /*cameras*/) {}
};

// The stream quality and picture fit of devices (filled by the grid part of the live view): the
// tree menu's "画质:高清" / "画质:流畅" and its fit and fill items, for one device or every device
// of a region.
class LiveQualityAndFit {
 public:
  virtual ~LiveQualityAndFit() = default;
  virtual void changeQuality(const std::vector<std::shared_ptr<DevItem>>& /*devices*/,
                             bool /*highDefinition*/, bool /*wholeRegion*/) {}
  virtual void changeFit(const std::vector<std::shared_ptr<DevItem>>& /*devices*/, bool /*fit*/,
                         bool /*wholeRegion*/) {}
};

}  // namespace zo::liveview
