/*
 * Turns button indices from the panels into camera move and preset commands. Three pure tables map
 * an index to its codes and reject one that is out of range. A handler passes the login gate first
 * and then needs both a table entry and a selected camera; a miss at any of these sends nothing. A
 * focus, zoom or iris press also schedules its own stop, counted in a block that the scheduled
 * task co-owns and that whenStopsSent() waits on.
 */
#include "app/liveview/core/ptz/PtzControl.h"

#include "app/model/MyDefCamera.h"
#include "platform/scheduler.h"

namespace zo::liveview::ptz {

std::vector<Move> padMoves(int index) {
  switch (index) {
    case 0:
      return {{kLeft, 1}, {kDown, 1}};
    case 1:
      return {{kDown, 1}};
    case 2:
      return {{kRight, 1}, {kDown, 1}};
    case 3:
      return {{kLeft, 1}};
    case 4:
      return {{kCentre, 0}};
    case 5:
      return {{kRight, 1}};
    case 6:
      return {{kLeft, 1}, {kUp, 1}};
    case 7:
      return {{kUp, 1}};
    case 8:
      return {{kRight, 1}, {kUp, 1}};
    default:
      return {};
  }
}

std::optional<int64_t> functionCode(int index) {
  // Entries stand in button order. One left out at the end would be zero, which is kStop, and the
  // button would do nothing visible.
  static constexpr int64_t codes[kFunctionButtons] = {kFocusForward, kFocusBack, kZoomIn,
                                                      kZoomOut,      kIrisOpen,  kIrisClose};
  if (index < 0 || index >= kFunctionButtons) return std::nullopt;
  return codes[index];
}

std::optional<int64_t> presetAction(int button) {
  if (button < 0 || button >= kPresetButtons) return std::nullopt;
  // Relies on call, set and delete having consecutive codes: button 2 gives 23 + 2 = 25,
  // kPresetDelete.
  return kPresetCall + button;
}

PtzControl::PtzControl(Setup setup) : s_(std::move(setup)) {}

bool PtzControl::gate() {
  // A missing loggedIn callback counts as logged out.
  if (s_.loggedIn && s_.loggedIn()) return true;
  if (s_.askLogin) s_.askLogin();
  return false;
}

void PtzControl::direction(int index) {
  if (!gate()) return;
  for (const Move& m : padMoves(index))
    // Looked up again for each move, as the selection may change in between.
    if (auto cam = s_.selectedCamera ? s_.selectedCamera() : nullptr) cam->moveDirection(m.first, m.second);
}

void PtzControl::function(int index) {
  if (!gate()) return;
  const auto code = functionCode(index);
  if (!code) return;
  auto cam = s_.selectedCamera ? s_.selectedCamera() : nullptr;
  if (!cam) return;
  cam->moveDirection(*code, 0);
  // The stop goes to the camera that moved, never to whatever pane is selected 0.15 s later, and
  // also when the page has gone meanwhile: a head is never left moving.
  std::weak_ptr<MyDefCamera> target = cam;
  // The task captures this block and not the control, so it can still run after the control is
  // destroyed.
  std::shared_ptr<Stops> stops = stops_;
  ++stops->pending;
  s_.scheduler->after(kFunctionStopMs, [target, stops] {
    if (auto c = target.lock()) c->moveDirection(kStop, 0);
    // The count drops even when the camera is gone, or the waiters would never run. With two
    // presses close together the first stop leaves 1 pending and returns; the second releases the
    // waiters.
    if (--stops->pending > 0) return;
    // Moved out first, so a callback that presses again or registers a new waiter doesn't change
    // the list being walked.
    auto waiters = std::move(stops->waiters);
    stops->waiters.clear();
    for (auto& done : waiters) done();
  });
}

void PtzControl::whenStopsSent(std::function<void()> done) {
  if (!done) return;
  if (stops_->pending == 0) return done();
  stops_->waiters.push_back(std::move(done));
}

void PtzControl::preset(int button, int selectRowNum) {
  if (!gate()) return;
  const auto action = presetAction(button);
  // Rows 1 to 256 become preset numbers 0 to 255; 0, the value for no selection, is dropped here.
  if (!action || selectRowNum < 1 || selectRowNum > kPresetRows) return;
  if (auto cam = s_.selectedCamera ? s_.selectedCamera() : nullptr)
    cam->presetWithNumber(selectRowNum - 1, *action);
}

}  // namespace zo::liveview::ptz
