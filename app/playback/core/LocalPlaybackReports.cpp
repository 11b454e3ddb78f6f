// What the players report to the local playback page: the opening, the pictures, the end, and sound
// outputs lost or missing.
#include <algorithm>

#include "app/playback/core/LocalPlaybackController.h"

namespace zo::playback {

void LocalPlaybackController::report(int k, const PlayerReport& r) {
  if (k < 0 || k >= kPaneCount) return;
  // A report of a run this pane no longer plays (a file replaced or stopped) changes nothing.
  if (pane(k).run == 0 || r.run != pane(k).run) return;
  switch (r.state) {
    case 0:
      onOpened(k, r);
      break;
    case 1:
      onFirstPicture(k, r);
      break;
    case 2:
      onPicture(k, r);
      break;
    case 3:
    case 4:
    case -1:
      onFinal(k, r);
      break;
    case 5:
      onSoundLost(k);
      break;
    case kNoSoundOutput:
      onNoSoundOutput(k);
      break;
    default:
      return;  // -4 is followed by -1
  }
  view_.panesChanged();
}

void LocalPlaybackController::onOpened(int k, const PlayerReport& r) {
  PaneState& p = paneAt(k);
  p.isFirstPlayTime = true;
  // A row whose start or end cannot be read has no recorded length; a length made from the one
  // time read would be any number. The file's own length, as the player found it, stands in.
  const bool rowTimes = p.item && p.item->startTime > 0 && p.item->endTime > 0;
  p.totalTime = rowTimes ? recordedLength(p.item->startTime, p.item->endTime) : std::max(r.total, 0);
  // Muted while the bar's sound is off; the first picture gives it the sound.
  setSound(k, !bar_.flag(BarButton::Sound));
}

void LocalPlaybackController::onFirstPicture(int k, const PlayerReport& r) {
  PaneState& p = paneAt(k);
  p.progressPerc = bar_.progressMinimum();
  p.videoWidth = r.width;
  p.videoHeight = r.height;
  view_.fitPicture(k);
  view_.showPicture(k, true);
  // A newly playing file takes the sound from the other panes.
  for (int other = 0; other < kPaneCount; ++other) {
    if (other == k) continue;
    paneAt(other).isOpenVoce = false;
    setSound(other, false);
  }
  p.isOpenVoce = true;
  p.isShowOpenVoce = true;
  setSound(k, true);
  player(k).setGain(p.voicePerc);
  p.starting = false;
  p.isPlaying = true;
  openGate();
  if (k == selected_) {
    bar_.setAvailable(BarButton::PauseOrPlay, true);
    bar_.setAvailable(BarButton::Photo, true);
    bar_.setFlag(BarButton::PauseOrPlay, true);
    bar_.setImage(BarButton::PauseOrPlay, "pausePlay");
    bar_.setFlag(BarButton::Sound, false);
    bar_.setImage(BarButton::Sound, "barV_Voice_open");
  }
}

void LocalPlaybackController::onPicture(int k, const PlayerReport& r) {
  PaneState& p = paneAt(k);
  if (p.isFirstPlayTime) {
    p.firstPlayTime = static_cast<int64_t>(r.curMs);
    p.isFirstPlayTime = false;
    p.endShowStr = lengthText(p.totalTime);
    p.devTransTotalTime = r.total;
    bar_.setProgressRange(0, 100);
  }
  const Elapsed e = elapsedSince(r.curMs, p.firstPlayTime);
  p.playTime = e.totalSeconds();
  // Played on from the second last dragged to: a drag there again must seek again.
  if (k == dragPane_ && p.playTime != dragTime_) dragPane_ = -1;
  if (k != selected_) return;
  if (pastRecordedLength(p.playTime, p.totalTime)) {
    stopPane(k);
    syncBar();
    return;
  }
  p.timeLabelStr = readoutText(e, p.endShowStr);
  bar_.setTimeText(p.timeLabelStr);
  if (!bar_.isProgressSliderMoving()) {
    bar_.setProgress(progressPercent(r.curMs, p.firstPlayTime, p.totalTime));
    p.progressPerc = bar_.progress();
  }
}

void LocalPlaybackController::onFinal(int k, const PlayerReport& r) {
  PaneState& p = paneAt(k);
  p.timeLabelStr.clear();
  p.progressPerc = bar_.progressMinimum();
  const bool failed = r.state == -1;
  const bool wasStarting = p.starting;
  p.starting = false;  // the gate is opened here, not by the teardown
  teardown(k);
  syncBar();
  if (!failed) {
    openGate();
    return;
  }
  view_.showTimedNotice(kBrokenFileNotice, kFailureNoticeMs / 1000.0, true);
  if (!gate_ && !wasStarting) return;
  closeGateFor(kFailureNoticeMs);  // the gate opens once the notice has gone
}

// The player let go of a sound output that went away; the file plays on without sound. The pane
// and the bar show the sound off, so that the next press of the sound button opens the output
// there is then; shown on, they would claim sound that is no longer heard.
void LocalPlaybackController::onSoundLost(int k) {
  // There was an output: a later one missing is news again.
  noOutputTold_ = false;
  if (turnSoundOff(k)) view_.showTimedNotice(kSoundOutputLostNotice, kSoundLostNoticeMs / 1000.0, false);
}

// A sound on (a press of the sound button, a file's first picture, the pane selected) found no
// output to open; the file plays on without sound, and the sound shows off. A machine with no
// sound device would meet this at every file: it is told once, and again only after a press of
// the sound button or an output that came and went.
void LocalPlaybackController::onNoSoundOutput(int k) {
  if (!turnSoundOff(k) || noOutputTold_) return;
  noOutputTold_ = true;
  view_.showTimedNotice(kNoSoundOutputNotice, kSoundLostNoticeMs / 1000.0, false);
}

// Turns pane k's sound off and, selected, the bar's sound button; whether its sound was wanted.
bool LocalPlaybackController::turnSoundOff(int k) {
  PaneState& p = paneAt(k);
  const bool wanted = p.isShowOpenVoce || p.isOpenVoce;
  p.isOpenVoce = p.isShowOpenVoce = false;
  setSound(k, false);
  if (k == selected_) {
    bar_.setFlag(BarButton::Sound, true);
    bar_.setImage(BarButton::Sound, "barV_Voice_close");
  }
  return wanted;
}

}  // namespace zo::playback
