// The grid-size chooser's view of the live page, over the page's controller and its single-pane
// view.
#pragma once

#include "app/liveview/core/LiveController.h"
#include "app/liveview/core/bar/GridModeChooser.h"

namespace zo::liveview {

// Keeps no mode of its own: the remembered mode and the grid's mode are read from the controller
// at each call. Only a reference is held, so the controller must outlive this object.
class LiveGridModeHost : public GridModeHost {
 public:
  explicit LiveGridModeHost(LiveController& live) : live_(live) {}

  int rememberedMode() override { return int(live_.rememberedMode()); }
  void setRememberedMode(int mode) override { live_.setRememberedMode(mode); }
  int gridMode() override { return int(live_.grid().mode()); }
  void setGridMode(int mode) override { live_.showGridMode(mode); }
  // A negative position means that no pane is alone; 0 is a valid one, the first pane.
  bool paneShownAlone() override { return live_.grid().alonePosition() >= 0; }
  std::optional<GridCamera> firstPaneCamera() override;
  std::optional<GridCamera> singleViewCamera() override;
  std::optional<std::string> selectedPaneCameraUid() override;
  void clearSingleView() override { live_.clearSingleView(); }
  void clearPaneShownAlone() override { live_.clearPaneShownAlone(); }
  // The remembered mode is read at the call, so setRememberedMode has to come first, as it does
  // throughout applyGridMode.
  void relayGrid() override { live_.showGridMode(live_.rememberedMode()); }
  void resumeDecoding(const std::optional<std::string>& exceptUid) override {
    live_.resumeDecoding(exceptUid.value_or(""));
  }
  void restartLive() override { live_.startPlayWithLittleDelay(); }
  void takeFirstPaneAsSingleView() override;
  void saveRecordingToResume(const std::string& uid) override;
  void stopCameraLive(const std::string& uid) override;
  void showFirstPaneAlone() override { live_.showPaneAlone(0); }
  // The request names no camera: it is the same one restartLive makes.
  void startCameraLive(const std::string&) override { live_.startPlayWithLittleDelay(); }

 private:
  std::shared_ptr<MyDefCamera> cameraOf(const std::string& uid);
  LiveController& live_;
};

}  // namespace zo::liveview
