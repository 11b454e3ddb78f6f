/*
 * Turns clicks and slider moves on the live control bar into actions on the selected camera, and
 * keeps the button flags that the widget shows. A click flips its flag first and acts afterwards,
 * so talk, listen and record put the flag right again when they are refused. Slider moves wait on
 * one timer, and a non-zero `settleTimer_` means that a volume is still pending. The view may be
 * null: the flags are kept without it and shown when one is attached.
 */
#include "app/liveview/core/bar/ControlBarPresenter.h"

#include <cmath>
#include <string>

#include "app/liveview/core/geometry/ScreenLayout.h"

namespace zo::liveview {
namespace {

std::string quoted(const std::string& uid) { return "\"" + uid + "\""; }

bool sameCamera(const std::shared_ptr<BarCamera>& a, const std::shared_ptr<BarCamera>& b) {
  return a && b && a->uid() == b->uid();
}

float clampVolume(double v) {
  // NaN and infinities give full volume; they would otherwise slip past or distort the range test
  // below.
  if (!std::isfinite(v)) return 1.0f;
  return static_cast<float>(v < 0 ? 0 : v > 1 ? 1 : v);
}

}  // namespace

float storedLiveVolume(const zo::UserDefaults& defaults) {
  const auto value = defaults.object(kLiveShowVoiceNumber);
  if (!value) return 1.0f;
  // The stored value may be a floating-point number or an integer; a missing or unusable one gives
  // full volume.
  if (const double* d = std::get_if<double>(&value->value)) return clampVolume(*d);
  if (const auto i = value->asInteger()) return clampVolume(double(*i));
  return 1.0f;
}

ControlBarPresenter::ControlBarPresenter(zo::Scheduler& scheduler, zo::UserDefaults& defaults, BarHost& host,
                                         BarPrompts& prompts, BarRecordActions& record)
    : scheduler_(scheduler), defaults_(defaults), host_(host), prompts_(prompts), record_(record) {}

ControlBarPresenter::~ControlBarPresenter() {
  // The timer's callback holds `this`, so it must not outlive the presenter.
  if (settleTimer_) scheduler_.cancel(settleTimer_);
}

void ControlBarPresenter::attach(ControlBarView* view) {
  view_ = view;
  if (!view_) return;
  slider_ = storedLiveVolume(defaults_);
  view_->setSliderValue(slider_);
  for (int i = 0; i < kBarButtonCount; ++i)
    view_->showButtonSelected(static_cast<BarButton>(i + 1), flags_[i]);
  // A view attached while a slider move is still pending starts with its buttons disabled;
  // settling enables them.
  view_->setButtonsEnabled(settleTimer_ == 0);
}

void ControlBarPresenter::click(BarButton button) {
  const int i = index(button);
  if (i < 0 || i >= kBarButtonCount) return;
  flags_[i] = !flags_[i];
  if (view_) view_->showButtonSelected(button, flags_[i]);
  decide(button, flags_[i]);
}

// Sets the flag and the icon without going through decide, so correcting a button never triggers
// its action.
void ControlBarPresenter::reset(BarButton button, bool selected) {
  flags_[index(button)] = selected;
  if (view_) view_->showButtonSelected(button, selected);
}

void ControlBarPresenter::decide(BarButton button, bool selected) {
  switch (button) {
    case BarButton::kTalk:
      return talk(selected);
    case BarButton::kListen:
      return listen(selected);
    case BarButton::kRecord:
      return record(selected);
    case BarButton::kSnapshot:
      return snapshot(selected);
    case BarButton::kGridSize:
      // The chooser needs no application user.
      if (selected) {
        host_.openGridChooser(chooserChoiceCount(host_.largestGridMode()));
      } else {
        host_.closeGridChooser();
      }
      return;
  }
}

// Returns the selected camera if the action may go ahead, else null with the button already
// corrected, so callers just return. Logged out, the button goes back to what it was before the
// click: a refused "off" shows selected again. With an empty pane or without live video it ends up
// off.
std::shared_ptr<BarCamera> ControlBarPresenter::gate(BarButton button, bool on) {
  if (!prompts_.loggedIn()) {
    prompts_.promptLogin();
    reset(button, !on);
    return nullptr;
  }
  auto camera = host_.selectedCamera();
  if (!camera) {
    reset(button, false);
    return nullptr;
  }
  // Turning a button on needs live video; turning it off does not.
  if (on && !camera->isNowLiveShow()) {
    prompts_.toast(kNotConnectedNotice, kNotConnectedSeconds);
    reset(button, false);
    return nullptr;
  }
  return camera;
}

void ControlBarPresenter::talk(bool on) {
  const auto camera = gate(BarButton::kTalk, on);
  if (!camera) return;
  if (!on) {
    camera->stopTalk();
    // Compared by uid, so switching this camera off leaves another camera's hold on talk in place.
    if (sameCamera(host_.talkingCamera(), camera)) host_.setTalkingCamera(nullptr);
    host_.setSelectedPaneTalkIcon(false);
    return;
  }
  // Talk goes to one camera at a time, even when it is this one.
  if (const auto holder = host_.talkingCamera()) {
    reset(BarButton::kTalk, false);
    prompts_.longNotice(quoted(holder->uid()) + kTalkBusyNotice);
    return;
  }
  camera->startTalk();
  host_.setTalkingCamera(camera);
  host_.setSelectedPaneTalkIcon(true);
}

void ControlBarPresenter::listen(bool on) {
  const auto camera = gate(BarButton::kListen, on);
  if (!camera) return;
  if (!on) {
    camera->stopListening();
    if (sameCamera(host_.listeningCamera(), camera)) host_.setListeningCamera(nullptr);
    host_.setSelectedPaneListenIcon(false);
    return;
  }
  if (const auto holder = host_.listeningCamera()) {
    if (holder->isListening()) {
      reset(BarButton::kListen, false);
      prompts_.longNotice(quoted(holder->uid()) + kListenBusyNotice);
      return;
    }
    host_.setListeningCamera(nullptr);  // stopped on its own: released silently
  }
  // Set before the start, so that the sound begins at the stored volume. A slider move still
  // pending reaches this camera when it settles, as it is the listening camera by then.
  camera->setSoundGain(storedLiveVolume(defaults_));
  camera->startListening();
  host_.setListeningCamera(camera);
  host_.setSelectedPaneListenIcon(true);
}

void ControlBarPresenter::record(bool on) {
  const auto camera = gate(BarButton::kRecord, on);
  if (!camera) return;
  // A camera that is rebooting or being reset starts no recording (the click toggles it, so a
  // stale flag could start one too); one that runs can still be stopped.
  if (camera->isRestarting() && !camera->isRecording()) {
    prompts_.toast(kNotConnectedNotice, kNotConnectedSeconds);
    reset(BarButton::kRecord, false);
    return;
  }
  record_.recordVideoForLiveShowView();
}

// Does not use gate, and no path resets the flag: successive clicks alternate between on and off,
// and either kind can take a photo.
void ControlBarPresenter::snapshot(bool on) {
  if (!prompts_.loggedIn()) return prompts_.promptLogin();
  const auto camera = host_.selectedCamera();
  if (!camera) return;
  // Only the click that turns the button on checks for live video; the snapshot itself decides
  // what it can take. A camera rebooting or being reset gives none, whichever the click.
  if ((on && !camera->isNowLiveShow()) || camera->isRestarting())
    return prompts_.toast(kNotConnectedNotice, kNotConnectedSeconds);
  record_.takePhoto();
}

// Takes the three flags from the selected camera's real state, for instance after another pane is
// selected; an empty pane turns them off. The snapshot and grid-size flags are left alone.
void ControlBarPresenter::refresh() {
  const auto camera = host_.selectedCamera();
  reset(BarButton::kListen, camera && camera->isListening());
  reset(BarButton::kTalk, camera && camera->isTalking());
  reset(BarButton::kRecord, camera && camera->isRecording());
}

void ControlBarPresenter::resetGridSizeButton() {
  reset(BarButton::kGridSize, false);
  host_.closeGridChooser();
}

// Each move cancels the timer of the one before, so a drag applies and stores only its last value,
// kSliderSettleMs after it. The buttons stay disabled until then.
void ControlBarPresenter::sliderMoved(float value) {
  slider_ = clampVolume(value);
  if (view_) view_->setButtonsEnabled(false);
  if (settleTimer_) scheduler_.cancel(settleTimer_);
  settleTimer_ = scheduler_.after(kSliderSettleMs, [this] { settle(); });
}

// Ends a pending wait at once and does nothing without one. Logged out, it drops the volume change
// and only enables the buttons, where settle would open the login dialog.
void ControlBarPresenter::settleNow() {
  if (!settleTimer_) return;
  scheduler_.cancel(settleTimer_);
  settleTimer_ = 0;
  if (prompts_.loggedIn()) {
    settle();
  } else if (view_) {
    view_->setButtonsEnabled(true);
  }
}

void ControlBarPresenter::settle() {
  // Cleared first because the login prompt returns only once its dialog has closed; meanwhile the
  // old id would pass for a pending timer.
  settleTimer_ = 0;
  if (prompts_.loggedIn()) {
    // The listening camera need not be the selected one. With none listening, the volume is still
    // stored and the next listen starts with it.
    if (const auto listener = host_.listeningCamera()) listener->setSoundGain(slider_);
    defaults_.set(kLiveShowVoiceNumber, double(slider_));
  } else {
    prompts_.promptLogin();  // the slider keeps its position; the volume is not changed
  }
  if (view_) view_->setButtonsEnabled(true);
}

}  // namespace zo::liveview
