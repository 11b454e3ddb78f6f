// Talk and listening of the live page's cameras: started from the bar, or again with a stream that
// comes back. A start is shown at once; whether the microphone or the sound output could open is
// known only later, from the camera's queue, and a start that could not is undone then.
#include "app/core/Notices.h"
#include "app/liveview/core/LiveController.h"
#include "app/liveview/core/bar/ControlBarPresenter.h"
#include "app/model/MyDefCamera.h"

namespace zo::liveview {

void LiveController::startTalkOn(const std::shared_ptr<MyDefCamera>& camera) { startSound(camera, true); }

void LiveController::startListeningOn(const std::shared_ptr<MyDefCamera>& camera) {
  startSound(camera, false);
}

void LiveController::startSound(const std::shared_ptr<MyDefCamera>& camera, bool talk) {
  (talk ? camera->isTalking : camera->isListening) = true;
  (talk ? talkingCam_ : listeningCam_) = camera;
  const uint64_t serial = ++(talk ? talkStarts_ : listenStarts_);
  std::weak_ptr<Alive> alive = alive_;
  std::weak_ptr<MyDefCamera> weak = camera;
  auto answer = [this, alive, weak, talk, serial](bool started) {
    if (started || !alive.lock()) return;
    if (auto cam = weak.lock()) soundDidNotStart(*cam, talk, serial);
  };
  if (talk) {
    deps_.cameras.startTalk(*camera, serial, std::move(answer));
  } else {
    deps_.cameras.startListening(*camera, serial, std::move(answer));
  }
}

// A later start has its own answer, and a stop since has already turned the camera off: either
// way this answer changes nothing.
void LiveController::soundDidNotStart(MyDefCamera& camera, bool talk, uint64_t serial) {
  std::shared_ptr<MyDefCamera>& holder = talk ? talkingCam_ : listeningCam_;
  auto& on = talk ? camera.isTalking : camera.isListening;
  if (serial != (talk ? talkStarts_ : listenStarts_) || !on || holder.get() != &camera) return;
  soundOff(camera, talk, talk ? kNoMicrophoneNotice : kNoSoundOutputNotice);
}

// Talk or listening whose device went away ends on the camera as a stop from the bar would, so that
// asking for it again opens the device there is then; shown on, it would claim sound that is no
// longer captured or heard. One already stopped is left as it is, and so is one started since the
// report was raised: it opened the device there was at its own start.
void LiveController::soundDeviceLost(MyDefCamera& camera, bool talk, uint64_t generation) {
  std::shared_ptr<MyDefCamera>& holder = talk ? talkingCam_ : listeningCam_;
  const bool on = talk ? camera.isTalking : camera.isListening;
  if (!on && holder.get() != &camera) return;
  if (generation != (talk ? talkStarts_ : listenStarts_)) return;
  if (talk) {
    deps_.cameras.stopTalk(self(camera));
  } else {
    deps_.cameras.stopListening(self(camera));
    camera.isPauseAudioWhenLeaveLiveShowIsRecording = false;
  }
  soundOff(camera, talk, talk ? kMicrophoneLostNotice : kSoundOutputLostNotice);
}

void LiveController::soundOff(MyDefCamera& camera, bool talk, const char* notice) {
  (talk ? camera.isTalking : camera.isListening) = false;
  std::shared_ptr<MyDefCamera>& holder = talk ? talkingCam_ : listeningCam_;
  if (holder.get() == &camera) holder.reset();
  for (LivePane& pane : grid_.panes()) {
    if (pane.camera.get() != &camera) continue;
    (talk ? pane.talkIcon : pane.listenIcon) = talk ? icons::kTalkOff : icons::kListenOff;
    paneChanged(pane);
  }
  if (deps_.notices) deps_.notices->showFor(this, kDeviceMissingSeconds, false, notice);
  if (deps_.view) deps_.view->refreshBar();
}

// Talk and listening the camera had before its stream broke come back with it. Each is held by one
// camera at most, and a camera that already listens is not started again. One that cannot start
// (the microphone or the sound output has gone meanwhile) goes off again with its notice.
void LiveController::resumeTalkAndListen(MyDefCamera& camera) {
  if (!talkingCam_ && camera.needForCameraNextTimeToTalking && onScreen_ && !camera.isTalking)
    startTalkOn(self(camera));
  camera.needForCameraNextTimeToTalking = false;
  if (!listeningCam_ && camera.needForCameraNextTimeToListening && !camera.isListening) {
    startListeningOn(self(camera));
    if (!onScreen_) {
      deps_.cameras.pausePlayAudio(camera);
      camera.isPauseAudioWhenLeaveLiveShowIsRecording = true;
    }
  }
  camera.needForCameraNextTimeToListening = false;
}

// A stream stopped for a while (the quality switch's reconnect, a pane shown alone): talk and
// listening end with it, and are marked to come back once the camera plays again. Without the mark
// the operator found them off after a quality switch, and nothing said why.
void LiveController::talkAndListenUntilLive(const std::shared_ptr<MyDefCamera>& camera) {
  if (camera->isTalking) camera->needForCameraNextTimeToTalking = true;
  if (camera->isListening) camera->needForCameraNextTimeToListening = true;
  talkAndListenEnd(camera);
}

void LiveController::userLoggedOut() {
  // Copies: ending talk or listening releases the holder itself.
  if (auto talker = talkingCam_) talkAndListenEnd(talker);
  if (auto listener = listeningCam_) talkAndListenEnd(listener);
  auto forget = [](MyDefCamera& camera) {
    camera.needForCameraNextTimeToTalking = false;
    camera.needForCameraNextTimeToListening = false;
  };
  for (const auto& camera : deps_.db.cameras_TbxSet().itemArray()) forget(*camera);
  for (LivePane& pane : grid_.panes())
    if (pane.camera) forget(*pane.camera);
}

}  // namespace zo::liveview
