/*
 * Carries the bar's requests to the live page's controller by wrapping its MyDefCamera objects as
 * BarCamera. A wrapper shares ownership of the camera and reads the state flags from it at each
 * call, so it shows changes made elsewhere. Starts go to the controller, while stops go to its
 * cameras() object and then clear the flag here. The setters unwrap the camera again before
 * handing it back.
 */
#include "app/liveview/core/bar/LiveBarHost.h"

#include "app/model/MyDefCamera.h"

namespace zo::liveview {

LiveBarCamera::LiveBarCamera(std::shared_ptr<MyDefCamera> camera, LiveController& live)
    : camera_(std::move(camera)), live_(live) {}

std::string LiveBarCamera::uid() const { return camera_->uid(); }
bool LiveBarCamera::isNowLiveShow() const { return camera_->isNowLiveShow; }
bool LiveBarCamera::isTalking() const { return camera_->isTalking; }
bool LiveBarCamera::isListening() const { return camera_->isListening; }
bool LiveBarCamera::isRecording() const { return camera_->isRecording; }
// As the pane menu decides it, so that both refuse the same camera for the same time.
bool LiveBarCamera::isRestarting() { return live_.alertUnderWay(*camera_); }

void LiveBarCamera::startTalk() { live_.startTalkOn(camera_); }

// The flag is cleared here as well, so isTalking() reads false as soon as this returns.
void LiveBarCamera::stopTalk() {
  live_.cameras().stopTalk(camera_);
  camera_->isTalking = false;
}

void LiveBarCamera::startListening() { live_.startListeningOn(camera_); }

void LiveBarCamera::stopListening() {
  live_.cameras().stopListening(camera_);
  camera_->isListening = false;
}

void LiveBarCamera::setSoundGain(float gain) { camera_->setSoundGain(gain); }

LiveBarHost::LiveBarHost(LiveController& live, Chooser chooser) : live_(live), chooser_(std::move(chooser)) {}

// A new wrapper is made at each call, so two wrappers of one camera have different addresses:
// compare them by uid(), not by pointer. No camera gives null, which keeps the wrapper's unchecked
// uses of camera_ valid.
std::shared_ptr<BarCamera> LiveBarHost::wrap(const std::shared_ptr<MyDefCamera>& camera) {
  return camera ? std::make_shared<LiveBarCamera>(camera, live_) : nullptr;
}

std::shared_ptr<BarCamera> LiveBarHost::selectedCamera() { return wrap(live_.grid().selected().camera); }
std::shared_ptr<BarCamera> LiveBarHost::talkingCamera() { return wrap(live_.talkingCam()); }
std::shared_ptr<BarCamera> LiveBarHost::listeningCamera() { return wrap(live_.listeningCam()); }

// A null `camera` makes the cast null too, so null is passed on as the talker; a BarCamera of
// another class would end the same way.
void LiveBarHost::setTalkingCamera(std::shared_ptr<BarCamera> camera) {
  auto* live = dynamic_cast<LiveBarCamera*>(camera.get());
  live_.setTalkingCam(live ? live->camera() : nullptr);
}

void LiveBarHost::setListeningCamera(std::shared_ptr<BarCamera> camera) {
  auto* live = dynamic_cast<LiveBarCamera*>(camera.get());
  live_.setListeningCam(live ? live->camera() : nullptr);
}

void LiveBarHost::setSelectedPaneTalkIcon(bool on) {
  live_.setSelectedPaneIcons(on ? icons::kTalkOn : icons::kTalkOff, nullptr);
}

void LiveBarHost::setSelectedPaneListenIcon(bool on) {
  live_.setSelectedPaneIcons(nullptr, on ? icons::kListenOn : icons::kListenOff);
}

int LiveBarHost::largestGridMode() { return live_.largestGridMode(); }

// Calling an empty std::function throws, so a host built without this callback ignores the
// request.
void LiveBarHost::openGridChooser(int count) {
  if (chooser_.open) chooser_.open(count);
}

void LiveBarHost::closeGridChooser() {
  if (chooser_.close) chooser_.close();
}

}  // namespace zo::liveview
