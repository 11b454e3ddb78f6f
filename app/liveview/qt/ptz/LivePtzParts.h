// The live page's pan-tilt-zoom: the handlers both panels share, acting on the camera of the
// grid's selected pane behind the application user's login, and the side panel under the device
// tree. Made by the page with one line and kept for its life. Main thread.
//
//   ptzParts_ = std::make_unique<LivePtzParts>(services_, *core_, this, leftColumn);
#pragma once

#include <QJsonObject>
#include <QPointer>
#include <memory>

#include "app/core/AppServices.h"
#include "app/liveview/core/LivePorts.h"
#include "app/liveview/core/ptz/PtzControl.h"
#include "app/liveview/qt/ptz/ControlPanelWindowController.h"
#include "app/liveview/qt/ptz/LiveShowTempTwoBottomView.h"

namespace zo::liveview {

class LiveController;

class LivePtzParts {
 public:
  // The side panel is made as a child of `parent`; `view` opens the login prompt (may be null).
  LivePtzParts(zo::app::AppServices& services, LiveController& core, LiveView* view, QWidget* parent);
  ~LivePtzParts();

  ptz::PtzControl& control() { return *control_; }
  LiveShowTempTwoBottomView* sidePanel() const { return side_; }
  // The control-panel window "控制面板" over the same handlers: opened centred on `mainWindow`
  // unless one is open; closed by its own button or by leaving full screen.
  void openControlPanel(QWidget* mainWindow);
  void closeControlPanel() { panel_.close(); }
  ControlPanelWindowController* controlPanel() const { return panel_.window(); }
  // For zo-drive's `shot`: the side panel's state ("collapsed", "pad", "presets"), height and
  // selected preset row number (0 for none); "controlPanel", the window's tab ("pad", "presets")
  // and selected row while it is open.
  QJsonObject shotSection() const;

 private:
  std::unique_ptr<ptz::PtzControl> control_;
  QPointer<LiveShowTempTwoBottomView> side_;
  ControlPanelHolder panel_;
};

}  // namespace zo::liveview
