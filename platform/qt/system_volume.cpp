#include "platform/qt/system_volume.h"

#include <cstdio>

namespace zo::qt {

namespace {
// Below this the level is treated as silence: the device is muted and keeps its level.
constexpr double kMuteBelow = 0.001;
}  // namespace

SystemVolume::SystemVolume(std::unique_ptr<Mixer> mixer) : mixer_(std::move(mixer)) {
  if (!mixer_) mixer_ = std::make_unique<NullMixer>();
}

float SystemVolume::get() {
  std::optional<double> level = mixer_->volume();
  if (!level) {
    std::fprintf(stdout, "No volume returned for the default output device\n");
    return 0.0f;
  }
  if (*level < 0.0 || *level > 1.0) return 0.0f;
  return static_cast<float>(*level);
}

bool SystemVolume::set(float value) {
  if (!(value >= 0.0f && value <= 1.0f)) return false;  // also refuses NaN
  bool wrote = false;
  if (static_cast<double>(value) < kMuteBelow) {
    if (mixer_->hasMute()) wrote = mixer_->setMute(true);
  } else {
    wrote = mixer_->setVolume(value);
    if (wrote && mixer_->hasMute()) mixer_->setMute(false);
  }
  if (wrote) changedByUs_ = true;
  return wrote;
}

bool SystemVolume::restoreIfChanged(float saved) {
  if (!changedByUs_) return false;
  bool wrote = set(saved);
  changedByUs_ = false;
  return wrote;
}

}  // namespace zo::qt
