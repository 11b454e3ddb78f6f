// The pan-tilt-zoom handlers that the side panel under the device tree and the control-panel
// window share: the panels only report presses (pad index, function index, preset button and the
// selected preset row); these turn them into the camera's 0x8101 moves and 0x8103 preset commands
// for the camera of the grid's selected pane. Every press needs a logged-in application user;
// without one the login prompt opens and nothing is sent (the press is not replayed). Main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class MyDefCamera;

namespace zo {
class Scheduler;
}

namespace zo::liveview::ptz {

// Direction and function codes of the 0x8101 move (with the run mode sent alongside).
enum PTZCommandCode : int64_t {
  kStop = 0,
  kLeft = 1,
  kRight = 2,
  kUp = 3,
  kDown = 4,
  kZoomIn = 9,
  kZoomOut = 10,
  kFocusForward = 11,
  kFocusBack = 12,
  kIrisOpen = 13,
  kIrisClose = 14,
  kCentre = 20,
};

// Actions of the 0x8103 preset command.
enum PTZPresetAction : int64_t { kPresetCall = 23, kPresetSet = 24, kPresetDelete = 25 };

// Tag bases of the panels' buttons; a handler receives the tag minus its base.
enum PTZPanelTag : int { kPadTagBase = 10000, kFunctionTagBase = 11000, kPresetTagBase = 20000 };

constexpr int kPadButtons = 9;
constexpr int kFunctionButtons = 6;
constexpr int kPresetButtons = 3;
constexpr int kPresetRows = 256;
// The stop after a focus, zoom or iris move.
constexpr int64_t kFunctionStopMs = 150;

using Move = std::pair<int64_t, int64_t>;  // (code, run mode)

// The moves of pad index 0..8 (column + 3 × row, row 0 at the bottom); empty for any other index.
// A diagonal sends its horizontal move first.
std::vector<Move> padMoves(int index);
// The code of function index 0..5, or none.
std::optional<int64_t> functionCode(int index);
// The action of preset button 0..2, or none.
std::optional<int64_t> presetAction(int button);

class PtzControl {
 public:
  struct Setup {
    zo::Scheduler* scheduler = nullptr;
    // The camera of the grid's selected pane at this moment, or null.
    std::function<std::shared_ptr<MyDefCamera>()> selectedCamera;
    // "UserHasLogined"; when false, askLogin opens the login prompt.
    std::function<bool()> loggedIn;
    std::function<void()> askLogin;
  };
  explicit PtzControl(Setup setup);

  // Pad press: the move(s), no stop.
  void direction(int index);
  // Focus, zoom or iris press: the move, then 0.15 s later the stop (0, 0) to the same camera,
  // whatever pane is selected by then, even when this control is gone (a camera that is gone by
  // then gets nothing).
  void function(int index);
  // Preset button with the panel's selectRowNum (selected row + 1, 0 for none): the preset
  // number is the row.
  void preset(int button, int selectRowNum);
  // Quitting: `done` runs once every stop a function press scheduled has been sent (at once when
  // none is waiting), so a head is not left moving by a quit right after a press. The wait is
  // bounded by the stop's own delay.
  void whenStopsSent(std::function<void()> done);
  int stopsPending() const { return stops_->pending; }

 private:
  struct Stops {
    int pending = 0;
    std::vector<std::function<void()>> waiters;
  };
  bool gate();
  Setup s_;
  // Shared with the scheduled stops, which may outlive this control.
  std::shared_ptr<Stops> stops_ = std::make_shared<Stops>();
};

}  // namespace zo::liveview::ptz
