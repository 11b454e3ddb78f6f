/*
 * Ties one PtzControl to its two views: the side panel, built at once, and the control-panel
 * window, opened on request. Both get blocks made from the same control, and the destructor takes
 * those blocks back before the control goes. The panels' state can also be read out as JSON.
 */
#include "app/liveview/qt/ptz/LivePtzParts.h"

#include "app/liveview/core/LiveController.h"
#include "app/shell/core/UserGate.h"

namespace zo::liveview {

LivePtzParts::LivePtzParts(zo::app::AppServices& services, LiveController& core, LiveView* view,
                           QWidget* parent) {
  ptz::PtzControl::Setup setup;
  setup.scheduler = services.scheduler;
  // Asks the grid at each call, so the control follows the selection; core is held by reference
  // and must outlive control_.
  setup.selectedCamera = [&core] { return core.grid().selected().camera; };
  zo::UserDefaults* preferences = services.preferences;
  // Without preferences the user counts as not logged in.
  setup.loggedIn = [preferences] { return preferences && preferences->boolean(zo::shell::kUserHasLogined); };
  setup.askLogin = [view] {
    if (view) view->presentLogin();
  };
  control_ = std::make_unique<ptz::PtzControl>(std::move(setup));
  side_ = new LiveShowTempTwoBottomView(parent);
  side_->blocks = ptzBlocksFor(*control_);
}

QJsonObject LivePtzParts::shotSection() const {
  if (!side_) return {};
  const ptz::SidePanel& s = side_->state();
  const char* state = s.state() == ptz::SidePanel::State::PadOpen       ? "pad"
                      : s.state() == ptz::SidePanel::State::PresetsOpen ? "presets"
                                                                        : "collapsed";
  QJsonObject out{
      {"sidePanel",
       QJsonObject{{"state", state}, {"height", s.height()}, {"selectRowNum", s.selectRowNum()}}}};
  if (ControlPanelWindowController* w = panel_.window()) {
    const ptz::ControlPanel& c = w->state();
    out["controlPanel"] =
        QJsonObject{{"tab", c.page() == ptz::ControlPanel::Page::Presets ? "presets" : "pad"},
                    {"selectRowNum", c.selectRowNum()}};
  }
  return out;
}

void LivePtzParts::openControlPanel(QWidget* mainWindow) { panel_.open(mainWindow, ptzBlocksFor(*control_)); }

LivePtzParts::~LivePtzParts() {
  // The panel may outlive these parts as a child of its parent: its presses then go nowhere.
  if (side_) side_->blocks = {};
  // The blocks go first because close() only schedules the window's deletion: it can still exist
  // once control_ is destroyed.
  if (ControlPanelWindowController* w = panel_.window()) w->blocks = {};
  panel_.close();
}

}  // namespace zo::liveview
