/*
 * Reads and writes output levels in the user defaults, clamping both ways, so that even an
 * out-of-range stored value is returned within 0 to 1.
 */
#include "app/shell/core/VoiceLevels.h"

#include <algorithm>
#include <cmath>

namespace zo::shell {

namespace {
// NaN and the infinities give full level, as std::clamp would let a NaN through; 1.7 gives 1 and
// -0.2 gives 0.
float clampLevel(double v) { return std::isfinite(v) ? float(std::clamp(v, 0.0, 1.0)) : 1.0f; }
}  // namespace

float storedVoiceLevel(const zo::UserDefaults& defaults, const char* key) {
  std::optional<DefaultsValue> v = defaults.object(key);
  if (!v) return 1.0f;
  if (auto* d = std::get_if<double>(&v->value)) return clampLevel(*d);
  if (auto* i = std::get_if<int64_t>(&v->value)) return clampLevel(double(*i));
  return 1.0f;
}

void storeVoiceLevel(zo::UserDefaults& defaults, const char* key, float level) {
  defaults.set(key, double(clampLevel(level)));
}

}  // namespace zo::shell
