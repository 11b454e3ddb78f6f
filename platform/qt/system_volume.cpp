/*
 * Turns the source's optional raw level into the float the client uses.
 */
#include "platform/qt/system_volume.h"

namespace zo::qt {

SystemVolume::SystemVolume(std::unique_ptr<VolumeSource> source) : source_(std::move(source)) {}

float SystemVolume::get() {
  std::optional<double> level = source_ ? source_->volume() : std::nullopt;
  if (!level) return 1.0f;
  // Written as a negation so that NaN, which fails both comparisons, also gives 0.
  if (!(*level >= 0.0 && *level <= 1.0)) return 0.0f;
  return static_cast<float>(*level);
}

}  // namespace zo::qt
