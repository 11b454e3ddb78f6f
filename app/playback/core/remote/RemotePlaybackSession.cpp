// The playback half of the remote page: starting a recording from the list, the play states and
// times the camera reports, pause, seek, sound, the control replies and stopping.
#include <algorithm>
#include <cmath>
#include <utility>
#include <variant>

#include "app/playback/core/remote/RemotePlaybackController.h"
#include "app/playback/core/remote/RemoteWire.h"
#include "sdk/control/ZoStamp.h"

namespace zo::remote {

namespace {
int controlCommand(const RemoteCamera& camera) {
  for (int c : kControlCommands)
    if (camera.offers(c)) return c;
  return kControlCommandFallback;
}
}  // namespace

void RemotePlaybackController::doubleClickRow(int row, int selectedRow) {
  if (row < 0) return;
  if (deps_.videoSupported && !deps_.videoSupported()) {
    view_.longNotice(text::kNoVideoSurface);
    return;
  }
  if (!camera_ || camera_->connectState() != ZO_CONNECT_LOGGED_IN) {
    if (camera_ && deps_.networkReachable && !deps_.networkReachable()) {
      view_.longNotice(text::kNoNetwork);
      stopPlayback(false, true);
      return;
    }
    view_.longNotice(text::kOffline);
    return;
  }
  const auto& items = list_.shown();
  if (items.empty()) return;
  if (dealingStart_ || cannotDoubleClick_) return;  // a start is under way
  const size_t index = selectedRow >= 0 && size_t(selectedRow) < items.size() ? size_t(selectedRow) : 0;
  playing_ = items[index];
  startPlaying();
}

void RemotePlaybackController::startPlaying() {
  // Nothing here waits for the camera: the camera stops and starts on its own queue, and the
  // flag keeps a second double click out until the device answers or the first picture comes.
  OnlineVideoItem item = *playing_;
  stopPlayback(false, false);
  dealingStart_ = true;
  playing_ = item;
  view_.bindPane(camera_->uid());
  camera_->startPlayback(OnlineVideoItem::getTimeDay(item.startTime));
  camera_->setSoundOn(!view_.isSoundOffSelected());
  camera_->setSoundGain(volume());
  setReadoutText(std::string("00:00:00/") + durationText(item.durationSeconds()));
  showOpening();
  armStartTimeout();
  if (deps_.playbackStarted) deps_.playbackStarted();
}

void RemotePlaybackController::armStartTimeout() {
  if (startTimeout_) deps_.scheduler->cancel(startTimeout_);
  startTimeout_ = later(kStartTimeoutMs, [this] {
    startTimeout_ = 0;
    if (!dealingStart_ && !cannotDoubleClick_) return;
    // Pictures came without an answer: the recording plays, only the flags were left set.
    const bool pictured = isPlaying_;
    startSettled();
    if (pictured) return;
    // Nothing plays: the recording is let go (a download of it may open); a double click on the
    // list tries it again.
    stopPlayback(false, true);
    view_.notice(text::kStartNoAnswer);
  });
}

void RemotePlaybackController::startSettled() {
  if (startTimeout_) deps_.scheduler->cancel(startTimeout_), startTimeout_ = 0;
  dealingStart_ = false;
  cannotDoubleClick_ = false;
  view_.setPauseButtonBlocked(false);
}

void RemotePlaybackController::stopPlayback(bool clearList, bool forget) {
  // A start under way ends here too: its late answer or silence changes nothing.
  startSettled();
  view_.setPaneVisible(false);
  view_.bindPane({});
  if (camera_) camera_->stopPlayback();
  if (forget) playing_.reset();
  isPlaying_ = isPaused_ = false;
  watchPictures();
  view_.setPauseImage(false);
  view_.setProgress(0);
  setReadoutText(text::kReadoutIdle);
  showOpening();
  if (clearList) {
    list_.clear();
    showList();
  }
}

void RemotePlaybackController::stopNowDevicePlayBack() {
  stopPlayback(false, true);
  if (searchTimeout_) endSearch(nullptr);
  camera_.reset();
}

void RemotePlaybackController::setReadoutText(const std::string& text) {
  readout_ = text;
  view_.setReadout(text);
}

void RemotePlaybackController::showOpening() { view_.setOpening(playing_.has_value() && !isPlaying_); }

void RemotePlaybackController::watchPictures() {
  quietChecks_ = playingChecks_ = 0;
  pictureSeen_ = false;
  setStalled(false);
  if (!isPlaying_ || !nowActive_) {
    if (pictureWatch_) deps_.scheduler->cancel(pictureWatch_), pictureWatch_ = 0;
    return;
  }
  if (pictureWatch_) return;
  std::weak_ptr<bool> alive = alive_;
  pictureWatch_ = deps_.scheduler->every(kPictureCheckMs, false, [this, alive] {
    if (auto a = alive.lock(); a && *a) checkPictures();
  });
}

void RemotePlaybackController::pictureShown() {
  pictureSeen_ = true;
  quietChecks_ = 0;
  setStalled(false);
}

// Playing, kStallMs without a picture are a stall. Paused, kStallMs in which every check found new
// pictures mean the camera never took the pause (it answered with result 0, or the command was
// lost) and plays on: the button shows it playing again, so that its next click pauses. A pause the
// camera takes lets through only the pictures already under way.
void RemotePlaybackController::checkPictures() {
  const bool seen = std::exchange(pictureSeen_, false);
  if (!isPaused_) {
    if (++quietChecks_ * kPictureCheckMs >= kStallMs) setStalled(true);
    return;
  }
  playingChecks_ = seen ? playingChecks_ + 1 : 0;
  if (playingChecks_ * kPictureCheckMs < kStallMs) return;
  isPaused_ = false;
  playingChecks_ = 0;
  view_.setPauseImage(true);
}

void RemotePlaybackController::setStalled(bool on) {
  if (stalled_ == on) return;
  stalled_ = on;
  view_.setPaneNotice(on ? text::kNoVideo : "");
}

void RemotePlaybackController::onPlayState(const zo::app::PlayStateEvent& e) {
  // Only the page's own camera: a late end marker of another camera stops nothing here.
  if (!isOwnCamera(e.uid) || !playing_) return;
  switch (e.state) {
    case ZO_PLAY_FIRST_PICTURE:
      if (!nowActive_) {
        startPlayInBackground_ = true;
        sendPauseOrResume();
        camera_->setDecoding(false);
      }
      view_.setPaneVisible(true);
      view_.setPauseImage(true);
      isFirstPlayTime_ = true;
      isPlaying_ = true;
      showOpening();
      watchPictures();
      break;
    case ZO_PLAY_PLAYBACK_END:
      stopPlayback(false, true);
      break;
    default:
      break;
  }
}

void RemotePlaybackController::onPlayTime(const zo::app::PlayTimeEvent& e) {
  if (!isOwnCamera(e.uid) || !playing_) return;
  // A time comes with each picture drawn.
  if (isPlaying_) pictureShown();
  const int32_t t = e.timeMs;
  if (isFirstPlayTime_) {
    firstPlayTime_ = t;
    isFirstPlayTime_ = false;
    totalTime_ = playing_->durationSeconds();
    endShowStr_ = durationText(totalTime_);
  }
  // The stamps pass 2^31 (a negative int here) and start again from 0: see zoStampDiffMs.
  const int32_t d = zoStampDiffMs(uint32_t(t), uint32_t(firstPlayTime_));
  if (endShowStr_.empty() || d < 0) return;
  dealingStart_ = false;
  if (!cannotDoubleClick_ && startTimeout_) deps_.scheduler->cancel(startTimeout_), startTimeout_ = 0;
  const int64_t elapsed = d / 1000;
  // Past the recording's length the read-out and the slider stay where they are.
  if (totalTime_ > 0 && elapsed > totalTime_) return;
  setReadoutText(durationText(elapsed) + "/" + endShowStr_);
  if (!view_.isProgressSliderMoving())
    view_.setProgress(totalTime_ > 0 ? double(d) / 1000.0 / double(totalTime_) * 100.0 : 0.0);
}

void RemotePlaybackController::onControlReply(const zo::app::ReplyEvent& e) {
  const uint8_t* data = e.payload.empty() ? nullptr : e.payload.data();
  const int size = std::min<int>(e.size, static_cast<int>(e.payload.size()));
  switch (readControlReply(data, e.size < 0 ? e.size : size, e.status)) {
    case ControlReply::Failed:
      unblockAfterReply(true);
      break;
    case ControlReply::Taken:
      unblockAfterReply(false);
      break;
    case ControlReply::Ignored:
      break;
  }
}

void RemotePlaybackController::unblockAfterReply(bool stopToo) {
  later(kControlReplyDelayMs, [this, stopToo] {
    startSettled();
    // A refused start or request leaves nothing playing, and no recording held as if it did.
    if (stopToo) stopPlayback(false, true);
  });
}

void RemotePlaybackController::sendPauseOrResume() {
  if (!camera_ || !playing_) return;
  camera_->send(controlCommand(*camera_),
                playbackControlRequest(PlaybackAction::PauseOrResume,
                                       OnlineVideoItem::getTimeDay(playing_->startTime)));
}

void RemotePlaybackController::pauseButton(bool wasSelected) {
  if (!isPlaying_) return;
  sendPauseOrResume();
  isPaused_ = wasSelected;
  watchPictures();
}

// Also a recording not showing pictures yet: a start the device is slow to answer, or answered
// without pictures, would otherwise go on under a stop the page ignored and show up later.
void RemotePlaybackController::stopButton() {
  if (isPlaying_ || playing_ || dealingStart_ || cannotDoubleClick_) stopPlayback(false, true);
}

void RemotePlaybackController::soundButton(bool wasSelected) {
  if (camera_) camera_->setSoundOn(wasSelected);
}

// The camera let go of a sound output that went away while its recording played; the pictures go
// on. The button shows the sound off, so that its next press turns the sound on again on the output
// there is then; shown on, it would claim sound that is no longer heard.
void RemotePlaybackController::onSoundDeviceLost(const zo::app::SoundDeviceLostEvent& e) {
  if (e.talk || !isOwnCamera(e.uid) || !playing_) return;
  camera_->setSoundOn(false);
  if (view_.isSoundOffSelected()) return;
  view_.setSoundOffSelected(true);
  view_.notice(text::kSoundOutputLost);
}

void RemotePlaybackController::volumeRested(double value) {
  float gain = float(std::clamp(std::isfinite(value) ? value : 1.0, 0.0, 1.0));
  if (camera_) camera_->setSoundGain(gain);
  if (deps_.preferences) deps_.preferences->set(kVolumeKey, double(gain));
}

float RemotePlaybackController::volume() const {
  if (!deps_.preferences || !deps_.preferences->contains(kVolumeKey)) return 1.0f;
  auto value = deps_.preferences->object(kVolumeKey);
  const double* d = value ? std::get_if<double>(&value->value) : nullptr;
  std::optional<int64_t> i = value ? value->asInteger() : std::nullopt;
  double v = d ? *d : i ? double(*i) : 1.0;
  return std::isfinite(v) && v >= 0.0 && v <= 1.0 ? float(v) : 1.0f;
}

void RemotePlaybackController::progressRested(double value) {
  if (!isPlaying_ || !camera_ || !playing_) {
    view_.setProgress(0);
    return;
  }
  const ZoTimeDay start = OnlineVideoItem::getTimeDay(playing_->startTime);
  SeekChoice choice = seekForSliderValue(value);
  if (!choice.restart) {
    camera_->send(camera_->offers(kSeekCommand) ? kSeekCommand : kSeekCommandFallback,
                  playbackSeekRequest(choice.percent, start));
    return;
  }
  // Dragged to the start: the recording starts again from its beginning.
  view_.setPauseButtonBlocked(true);
  cannotDoubleClick_ = true;
  camera_->stopPlayback();
  isPlaying_ = isPaused_ = false;
  showOpening();
  watchPictures();
  camera_->startPlayback(start);
  camera_->setSoundOn(!view_.isSoundOffSelected());
  armStartTimeout();
}

void RemotePlaybackController::pauseForBackground() {
  nowActive_ = false;
  watchPictures();
  if (isPlaying_ && !isPaused_) {
    sendPauseOrResume();
    if (camera_) camera_->setDecoding(false);
  }
}

void RemotePlaybackController::resumeForActive() {
  nowActive_ = true;
  watchPictures();
  if (camera_) camera_->setDecoding(true);
  if (startPlayInBackground_) {
    sendPauseOrResume();
    startPlayInBackground_ = false;
  } else if (isPlaying_ && !isPaused_) {
    sendPauseOrResume();
  }
}

}  // namespace zo::remote
