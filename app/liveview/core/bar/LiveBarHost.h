// The control bar's view of the live page, over the page's controller: the camera of the selected
// pane, the one talker and the one listener, the selected pane's talk and listen icons. The
// grid-size chooser itself is a widget; the page opens and closes it.
#pragma once

#include <functional>
#include <memory>

#include "app/liveview/core/LiveController.h"
#include "app/liveview/core/bar/ControlBarPorts.h"

namespace zo::liveview {

// A live camera as the bar uses it; talk and listening go through the page's controller, which
// turns back off a start that could not open its device.
class LiveBarCamera : public BarCamera {
 public:
  LiveBarCamera(std::shared_ptr<MyDefCamera> camera, LiveController& live);
  std::string uid() const override;
  bool isNowLiveShow() const override;
  bool isTalking() const override;
  bool isListening() const override;
  bool isRecording() const override;
  bool isRestarting() override;
  void startTalk() override;
  void stopTalk() override;
  void startListening() override;
  void stopListening() override;
  void setSoundGain(float gain) override;
  const std::shared_ptr<MyDefCamera>& camera() const { return camera_; }

 private:
  std::shared_ptr<MyDefCamera> camera_;
  LiveController& live_;
};

class LiveBarHost : public BarHost {
 public:
  struct Chooser {
    std::function<void(int count)> open;
    std::function<void()> close;
  };
  LiveBarHost(LiveController& live, Chooser chooser);

  std::shared_ptr<BarCamera> selectedCamera() override;
  std::shared_ptr<BarCamera> talkingCamera() override;
  void setTalkingCamera(std::shared_ptr<BarCamera> camera) override;
  std::shared_ptr<BarCamera> listeningCamera() override;
  void setListeningCamera(std::shared_ptr<BarCamera> camera) override;
  void setSelectedPaneTalkIcon(bool on) override;
  void setSelectedPaneListenIcon(bool on) override;
  int largestGridMode() override;
  void openGridChooser(int count) override;
  void closeGridChooser() override;

 private:
  std::shared_ptr<BarCamera> wrap(const std::shared_ptr<MyDefCamera>& camera);

  LiveController& live_;
  Chooser chooser_;
};

}  // namespace zo::liveview
